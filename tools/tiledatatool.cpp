// tiledatatool: the tile-data chunks a network host sends its clients.
//
//   tiledatatool chunks FILE.TIL SIZE [OUTDIR]
//       splits the file's overrides into chunks of at most SIZE bytes as the
//       host does, prints one line a chunk and, with OUTDIR, writes each as
//       OUTDIR/chunkN.bin
//   tiledatatool print CHUNK...
//       prints what chunk files carry, and whether a client reading them in
//       order accepts each
//   tiledatatool scorch CHUNK...
//       the same for the scorch-mark chunks of a join
//
// Exit codes: 0 done, 1 a file could not be read, written or parsed (print:
// a chunk was refused), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "terrain/polytrn.h"
#include "terrain/scorch.h"
#include "terrain/tiledata.h"
#include "terrain/trnstate.h"
#include "toolsupport.h"

static const char* const kTool = "tiledatatool";

static int Usage()
{
    fprintf(stderr, "usage: tiledatatool chunks FILE.TIL SIZE [OUTDIR]\n"
                    "       tiledatatool print CHUNK...\n"
                    "       tiledatatool scorch CHUNK...\n");
    return 2;
}

static void Print(int32_t n, const uint8_t* chunk, int32_t size, const char* verdict)
{
    char line[4096];
    polytrn_DescribeTileDataChunk(chunk, size, line, sizeof line);
    printf("chunk %d, %d bytes%s: %s\n", (int)n, (int)size, verdict, line);
}

static int Chunks(int argc, char** argv)
{
    if (argc < 4 || argc > 5) return Usage();
    char* end = nullptr;
    const long size = strtol(argv[3], &end, 10);
    if (!end || *end || size < TILEDATA_HEAD || size > 65536) return tool_Fail(kTool, "SIZE must be 4..65536");
    if (!tool_Init()) return 1;
    std::string bytes;
    if (!tool_ReadFile(argv[2], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    TileOverride* list = nullptr;
    int32_t count = 0;
    if (polytrn_ParseTileInfo((const uint8_t*)bytes.data(), bytes.size(), &list, &count) != 0)
        return tool_Fail(kTool, std::string(argv[2]) + " is no tile-info file");
    if (count > TILEDATA_MAX_OVERRIDES) return tool_Fail(kTool, "too many overrides to send");
    // An empty list still goes (as a header); the writer needs a list to go.
    static TileOverride none;
    Terrain.overrides = list ? list : &none;
    Terrain.overrideCount = count;
    std::vector<uint8_t> buffer((size_t)size);
    int16_t cursor = 0;
    int32_t written = 0, n = 0;
    int rc = 0;
    while (polytrn_WriteTileDataChunk(buffer.data(), (int32_t)size, &cursor, &written) == 0) {
        Print(n, buffer.data(), written, "");
        if (argc == 5) {
            const std::string path = std::string(argv[4]) + "/chunk" + std::to_string(n) + ".bin";
            if (!tool_WriteFile(tool_GamePath(path.c_str()), buffer.data(), (size_t)written)) {
                rc = tool_FailWrite(kTool, path);
                break;
            }
        }
        // A buffer too small for one override never moves the cursor on.
        if (++n > 65536) break;
    }
    printf("%d chunks for %d overrides\n", (int)n, (int)count);
    Terrain.overrides = nullptr;
    Terrain.overrideCount = 0;
    if (list) mem_Free(list);
    return rc;
}

static int PrintChunks(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    int rc = 0;
    for (int i = 2; i < argc; i++) {
        std::string bytes;
        if (!tool_ReadFile(argv[i], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[i]);
        // Bounded: a chunk travels in one network message.
        if (bytes.size() > (1u << 20)) return tool_Fail(kTool, std::string(argv[i]) + " is too large");
        const uint8_t* p = (const uint8_t*)bytes.data();
        const int32_t n = (int32_t)bytes.size();
        const bool accepted = polytrn_ReadTileDataChunk(p, n) == 0;
        Print(i - 2, p, n, accepted ? "" : " (refused)");
        if (!accepted) rc = 1;
    }
    printf("a client holds %d of %d overrides\n", (int)Terrain.overrideCount, (int)polytrn_TileDataExpected());
    return rc;
}

static int PrintScorch(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    int rc = 0;
    char line[1 << 16];
    for (int i = 2; i < argc; i++) {
        std::string bytes;
        if (!tool_ReadFile(argv[i], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[i]);
        if (bytes.size() > (1u << 20)) return tool_Fail(kTool, std::string(argv[i]) + " is too large");
        const uint8_t* p = (const uint8_t*)bytes.data();
        const int32_t n = (int32_t)bytes.size();
        const char* why = nullptr;
        const bool accepted = scorch_ReadChunk(p, n, &why) == 0;
        scorch_DescribeChunk(p, n, line, sizeof line);
        printf("chunk %d, %d bytes%s%s%s: %s\n", i - 2, (int)n, accepted ? "" : " (refused: ", accepted ? "" : why,
            accepted ? "" : ")", line);
        if (!accepted) rc = 1;
    }
    printf("a client holds %d scorch marks\n", (int)Scorches.count);
    return rc;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (strcmp(argv[1], "chunks") == 0) return Chunks(argc, argv);
    if (strcmp(argv[1], "print") == 0) return PrintChunks(argc, argv);
    if (strcmp(argv[1], "scorch") == 0) return PrintScorch(argc, argv);
    return Usage();
}
