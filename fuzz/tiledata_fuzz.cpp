// Tile-data chunks as a client receives them: the input is split into
// chunks by a leading length byte each; every chunk is accepted or refused
// without reading past it, and the list received never holds more overrides
// than its header announced. What a client accepted, written again as a
// host would, reads back the same.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "terrain/tiledata.h"
#include "terrain/trnmaps.h"
#include "terrain/trnstate.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        // An exact-size copy, so a read past the chunk is a read past the block.
        std::vector<uint8_t> chunk(data + at, data + at + take);
        polytrn_ReadTileDataChunk(chunk.empty() ? nullptr : chunk.data(), (int32_t)chunk.size());
        at += take;
        if (Terrain.overrideCount < 0 || Terrain.overrideCount > polytrn_TileDataExpected()) abort();
        if (Terrain.overrideCount > 0 && !Terrain.overrides) abort();
    }
    const int32_t count = Terrain.overrideCount;
    if (count > 0) {
        const std::vector<TileOverride> held(Terrain.overrides, Terrain.overrides + count);
        std::vector<uint8_t> buffer(64);
        int16_t cursor = 0;
        int32_t written = 0;
        std::vector<std::vector<uint8_t>> sent;
        while (polytrn_WriteTileDataChunk(buffer.data(), (int32_t)buffer.size(), &cursor, &written) == 0) {
            if (written < TILEDATA_HEAD || written > (int32_t)buffer.size()) abort();
            sent.emplace_back(buffer.begin(), buffer.begin() + written);
            if (sent.size() > 40000) abort();
        }
        for (const auto& c : sent)
            if (polytrn_ReadTileDataChunk(c.data(), (int32_t)c.size()) != 0) abort();
        // The header announced the received count, not the first header's.
        if (Terrain.overrideCount != count) abort();
        if (memcmp(held.data(), Terrain.overrides, held.size() * sizeof(TileOverride)) != 0) abort();
    }
    polytrn_FreeMaps();
    return 0;
}
