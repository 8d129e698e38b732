// ".trn"/".env" definition keys: any file is read into the definition without
// writing past a name, a sector row or the four foliage blocks; a definition
// the checks pass completes to a sector map of slots 0-4, and its key lines
// read back to the same map.
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "terrain/polytrn.h"

static bool Terminated(const char* s, size_t cap)
{
    return memchr(s, 0, cap) != nullptr;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_WriteInput("keys.trn", data, size);
    polytrn_BeginDefinition();
    cfg_ReadDefFile(path.c_str(), polytrn_DefLineCallback, 0);
    const TerrainDef& d = PolytrnDef;
    if (d.foliageCount < 0 || d.foliageCount > TERRAIN_FOLIAGE_DEFS) abort();
    if (!Terminated(d.colorMapFile, sizeof d.colorMapFile) || !Terminated(d.tileStripTableFile, sizeof d.tileStripTableFile))
        abort();
    for (const FoliageDef& f : d.foliage)
        if (!Terminated(f.graphic, sizeof f.graphic) || !Terminated(f.stampdownFile, sizeof f.stampdownFile)) abort();
    if (polytrn_CheckDefinition(&d) != nullptr) return 0;
    polytrn_CompleteSectorMap();
    TerrainDef first = PolytrnDef;
    for (const auto& row : first.sectors)
        for (int32_t slot : row)
            if (slot < 0 || slot > 4) abort();
    ByteBuffer out;
    bytebuf_Init(&out);
    polytrn_WriteDefinition(&first, &out);
    const std::string again = fuzz_WriteInput("again.trn", bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    polytrn_BeginDefinition();
    cfg_ReadDefFile(again.c_str(), polytrn_DefLineCallback, 0);
    polytrn_CompleteSectorMap();
    if (memcmp(PolytrnDef.sectors, first.sectors, sizeof first.sectors) != 0) abort();
    return 0;
}
