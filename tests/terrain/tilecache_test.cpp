// The tile-texture cache: 72 targets of the tile size, a hit keeps its entry,
// a miss takes the oldest entry not used in the last two frames (or none),
// flat tiles share one entry, and a changed rectangle empties what it
// touches. The device tests read the recorded target creation and clears.
#include "terrain/tilecache.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/gtarget.h"
#include "support/gfxtest.h"
#include "terrain/trnstate.h"

namespace {

class TileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        polytrn_ClearState(&Terrain);
        TileCache = TileCacheState {};
        tilecache_MarkAllEmpty();
    }
};

// Tile i of level 4: 64-cell tiles along the columns of the first quadrant.
int32_t Key(int32_t i)
{
    return ((i & 7) * 64) << 16 | ((i >> 3) & 7) * 64;
}

TEST_F(TileCacheTest, AMissTakesTheOldestEntryOlderThanTheLastFrame)
{
    for (int32_t i = 0; i < TILECACHE_ENTRIES; i++)
        EXPECT_EQ(tilecache_Compose(4, Key(i), 0, 512 * (i / 64), 10), i) << i;
    // All 72 were used this frame: a new tile has no texture, now or next frame.
    EXPECT_EQ(tilecache_Compose(4, Key(0), 512, 0, 10), -1);
    EXPECT_EQ(tilecache_Compose(4, Key(0), 512, 0, 11), -1);
    // A hit refreshes its entry; two frames on, the others may be taken,
    // oldest first, but not the one just refreshed.
    EXPECT_EQ(tilecache_Compose(4, Key(0), 0, 0, 11), 0);
    const int32_t taken = tilecache_Compose(4, Key(0), 512, 0, 12);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(tilecache_Find(4, Key(0), 512, 0), 1);
    EXPECT_EQ(tilecache_Find(4, Key(1), 0, 0), -1) << "its old tile is gone";
    EXPECT_EQ(tilecache_Find(4, Key(0), 0, 0), 0);
}

TEST_F(TileCacheTest, FlatTilesShareOneEntryAndTheKeyHoldsEveryPart)
{
    const int32_t a = tilecache_Compose(1, (int32_t)(0x80000000u | 0u), 512, 1024, 3);
    const int32_t b = tilecache_Compose(4, (int32_t)(0x80000000u | 64u), -512, 0, 3);
    EXPECT_GE(a, 0);
    EXPECT_EQ(a, b);
    // Same key, another depth or sector: another entry.
    const int32_t c = tilecache_Compose(4, Key(3), 0, 0, 3);
    EXPECT_NE(tilecache_Compose(3, Key(3), 0, 0, 3), c);
    EXPECT_NE(tilecache_Compose(4, Key(3), 512, 0, 3), c);
    EXPECT_NE(tilecache_Compose(4, Key(3), 0, 512, 3), c);
    EXPECT_EQ(tilecache_Compose(4, Key(3), 0, 0, 3), c);
}

TEST_F(TileCacheTest, AChangedRectangleEmptiesTheTilesItTouches)
{
    // tile at columns 64-127, rows 0-63 of the sector at x 512 (column
    // offset), v 0: world x 576-640, v 0-64
    tilecache_Compose(4, Key(1), 0, 512, 1);
    tilecache_Compose(4, Key(2), 0, 512, 1); // x 640-704
    polytrn_InvalidateTileRect(560.0f, 10.0f, 570.0f, 20.0f);
    EXPECT_GE(tilecache_Find(4, Key(1), 0, 512), 0) << "ends before the tile";
    polytrn_InvalidateTileRect(570.0f, 10.0f, 576.0f, 20.0f); // touching counts
    EXPECT_EQ(tilecache_Find(4, Key(1), 0, 512), -1);
    EXPECT_GE(tilecache_Find(4, Key(2), 0, 512), 0);
    polytrn_ResetTileCache();
    EXPECT_EQ(tilecache_Find(4, Key(2), 0, 512), -1);
    EXPECT_EQ(TileCache.entries[5].depth, -1);
    EXPECT_EQ(TileCache.entries[5].sectorX, TILECACHE_EMPTY_OFFSET);
}

class TileCacheDevice : public GfxDeviceTest
{
};

TEST_F(TileCacheDevice, TargetsOfTheTileSizeClearedToTheirKey)
{
    const struct
    {
        int32_t tile, large;
    } sizes[] = { { 128, 256 }, { 256, 512 } };
    for (const auto& s : sizes) {
        IDirect3DDevice8* d = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(d, nullptr);
        polytrn_ClearState(&Terrain);
        Terrain.tileTextureSize = s.tile;
        Terrain.largeTargetSize = s.large;
        TileCache = TileCacheState {};
        tilecache_CreateTargets();
        int32_t made = 0;
        for (const TileCacheEntry& e : TileCache.entries)
            if (e.target && e.target->width == s.tile && e.target->height == s.tile) made++;
        EXPECT_EQ(made, TILECACHE_ENTRIES);
        ASSERT_NE(TileCache.large, nullptr);
        EXPECT_EQ(TileCache.large->width, s.large);
        const size_t before = gfxtest_Calls(d).size();
        const int32_t key = 0x01400080; // column 320, row 128
        ASSERT_GE(tilecache_Compose(3, key, 0, 0, 5), 0);
        const auto clears = gfxtest_CallsSince(d, before, D3DOP_Clear);
        ASSERT_FALSE(clears.empty());
        // 0xFF00E000 | 0x01400080 = 0xFF40E080, depth 0.99998
        EXPECT_NE(clears[0].find(",4282441856,"), std::string::npos) << clears[0];
        EXPECT_NE(clears[0].find("0.99998"), std::string::npos) << clears[0];
        tilecache_ReleaseTargets();
        EXPECT_EQ(TileCache.entries[0].target, nullptr);
        gfxtest_End();
        window = gfxtest_Begin();
    }
}

} // namespace
