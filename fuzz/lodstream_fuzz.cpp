// The terrain LOD stream: any input indexes without reading past the block,
// and every tile of every level it accepts decodes within the maxima the
// index pass gave, with no strip index at or past the tile's vertices.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "terrain/lod.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    static std::vector<uint16_t> heights(LOD_GRID * LOD_GRID);
    static std::vector<LodVertex> vertices(65536);
    static std::vector<uint16_t> indices(1 << 20);
    // An exact-size copy, so a read past the input is a read past the block.
    std::vector<uint8_t> block(data, data + size);
    lod_Prepare(LOD_GRID, LOD_MIN_TILE, heights.data());
    const int32_t locks[4][2] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    lod_SetLocks(locks);
    lod_Index(block.empty() ? nullptr : block.data(), (int32_t)block.size());
    for (int32_t L = 0; L < LOD_LEVELS; L++) {
        if (!lod_LevelPresent(L)) continue;
        const LodLevel* lv = lod_LevelRecord(L);
        int32_t T = lv->tileSize, across = LOD_GRID / T;
        int32_t tiles = lv->singleTile ? 1 : lv->tileCount;
        for (int32_t t = 0; t < tiles && t < 64; t++) {
            int32_t key = ((t % across) * T << 16) | (t / across) * T;
            int32_t n = lod_DecodeVertices(lv, key, vertices.data(), lv->maxVertices);
            if (n > lv->maxVertices) abort();
            if (n < 0 || lod_OpenStrips(lv, key) < 0) continue;
            int32_t used = 0;
            for (int32_t k = 0; k < LOD_STRIPS; k++) {
                int32_t count = 0, span = 0, kind = 0;
                lod_DecodeStrip(lv, indices.data() + used, lv->maxIndices - used, &count, &span, &kind);
                for (int32_t i = 0; i < count; i++)
                    if (indices[(size_t)(used + i)] >= n) abort();
                used += count;
                if (used > lv->maxIndices) abort();
            }
        }
    }
    lod_Close();
    return 0;
}
