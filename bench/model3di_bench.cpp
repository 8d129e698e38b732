// Reading a model through the 3DI reader against reading the same file's
// bytes with read(): the reader's cost over the disk's. BM_ReadModelVsRead
// times the two side by side in one run and reports model_over_read, the
// ratio of their median times (1.0 = the reader costs what read() does). The model is a grid
// of 32,761 vertices, as large as one model may be (32,766).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tools/toolsupport.h"
#include "core/bytebuf.h"
#include "paired.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"

static const std::string& ModelPath()
{
    static std::string path;
    if (!path.empty()) return path;
    const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) abort();
    const int side = 181;
    std::vector<GpmSourceVertex> v;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            v.push_back(GpmSourceVertex {
                { (float)x, (float)y, (float)((x * y) % 7) }, { 0, 0, 1 }, { x / 180.0f, y / 180.0f } });
    std::vector<uint32_t> idx;
    for (int y = 0; y + 1 < side; y++)
        for (int x = 0; x + 1 < side; x++) {
            uint32_t a = (uint32_t)(y * side + x), b = a + 1, c = a + side, d = c + 1;
            idx.insert(idx.end(), { a, b, d, a, d, c });
        }
    GpmSourceMesh mesh { "GRID", v.data(), (int32_t)v.size(), idx.data(), (int32_t)idx.size(), "grid.tga" };
    GpmSourceLod lod { &mesh, 1 };
    GpmModelSource src { &lod, 1 };
    ByteBuffer b;
    bytebuf_Init(&b);
    if (gpm_BuildSegmented(&src, &b, nullptr, 0) != 0) abort();
    path = dir + "/grid.3di";
    if (!tool_WriteFile(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))) abort();
    bytebuf_Release(&b);
    return path;
}

static void BM_ReadModel(benchmark::State& state)
{
    const std::string& path = ModelPath();
    for (auto _ : state) {
        ModelResource res {};
        if (gpm_ReadModel(&res, path.c_str()) != 0) abort();
        benchmark::DoNotOptimize(res.vertexSum);
        gpm_FreeModel(&res);
    }
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMicrosecond);

// The baseline: the same bytes with open() and read() into a buffer.
static ssize_t ReadBytes(const std::string& path, std::vector<char>* buf)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) abort();
    ssize_t total = 0, n;
    while ((n = read(fd, buf->data() + total, buf->size() - (size_t)total)) > 0)
        total += n;
    close(fd);
    return total;
}

static void BM_ReadFileBytes(benchmark::State& state)
{
    const std::string& path = ModelPath();
    std::vector<char> buf(8u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBytes(path, &buf));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMicrosecond);

// Each round reads the bytes and the model once; `name` is the ratio's.
static void PairedModelAndRead(
    benchmark::State& state, const std::string& path, size_t bufSize, const char* name, bool threadTime)
{
    std::vector<char> buf(bufSize);
    PairedTimes t = bench_Paired(
        state, [&] { benchmark::DoNotOptimize(ReadBytes(path, &buf)); },
        [&] {
            ModelResource res {};
            if (gpm_ReadModel(&res, path.c_str()) != 0) abort();
            benchmark::DoNotOptimize(res.vertexSum);
            gpm_FreeModel(&res);
        },
        threadTime);
    bench_Report(state, t, "read", "model", name);
}

static void BM_ReadModelVsRead(benchmark::State& state)
{
    PairedModelAndRead(state, ModelPath(), 8u << 20, "model_over_read", false);
}
BENCHMARK(BM_ReadModelVsRead)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

#if defined(KVQ_MODELTOOL)
// The starter's house (564 vertices, one door), built by the model tool
// with its line of models/starter.txt into the scratch folder.
static const std::string& StarterModelPath()
{
    static std::string path;
    if (!path.empty()) return path;
    const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) abort();
    std::ifstream list(KVQ_MODELS_DIR "/starter.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string output, tool, verb, source, rest;
        words >> output >> tool >> verb >> source;
        if (output != "house.3di") continue;
        std::getline(words, rest);
        const std::string out = dir + "/" + output;
        const std::string cmd = std::string(KVQ_MODELTOOL) + " " + verb + " " KVQ_MODELS_DIR "/" + source + " "
            + out + " " + rest + " >/dev/null";
        if (system(cmd.c_str()) != 0) abort();
        path = out;
        return path;
    }
    abort();
}

// The starter's model through the reader against read() of its bytes, side
// by side in one run on the thread's processor time:
// starter_model_over_read is the reader's median time over read()'s.
static void BM_StarterModelVsRead(benchmark::State& state)
{
    PairedModelAndRead(state, StarterModelPath(), 1u << 20, "starter_model_over_read", true);
}
BENCHMARK(BM_StarterModelVsRead)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
#endif
