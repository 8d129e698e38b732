// The tile-strip table (".TSD"): any input leaves every entry of the
// material table a valid material code, and the writer's output of that
// table reads back to the same table.
#include <cstdlib>
#include <cstring>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "terrain/trnmaps.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("strip.TSD", data, size);
    polytrn_LoadTileStripTable(path.c_str());
    uint8_t table[256];
    std::memcpy(table, Terrain.materialTable, sizeof table);
    for (uint8_t code : table)
        if (code >= TERRAIN_MATERIALS) abort();
    std::string again = fuzz_ScratchDir() + "/again.TSD";
    if (polytrn_WriteTsd(again.c_str(), table) != 0) abort();
    polytrn_LoadTileStripTable(again.c_str());
    if (std::memcmp(table, Terrain.materialTable, sizeof table) != 0) abort();
    return 0;
}
