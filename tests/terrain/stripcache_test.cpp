// The per-level tile caches on the recording device: slot counts under the
// 16-bit index limit, least-recently-used fill within a budget, the morph's
// strip, and slots left empty when a buffer cannot be locked.
#include "terrain/stripcache.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/ghw.h"
#include "support/gfxtest.h"
#include "terrain/lodwrite.h"

namespace {

TEST(StripCacheSlots, SlotsStopBeforeSixteenBitIndicesRunOut)
{
    struct Row
    {
        int32_t level, limit, maxVertices, slots;
    } rows[] = {
        {0, 44, 4, 3}, // 3 tiles wanted at level 0
        {1, 44, 4, 12},
        {2, 22, 4, 22}, // capped by the limit
        {3, 44, 4, 44},
        {4, 44, 20000, 3}, // 60,000 < 65,535 but 80,000 is not
        {2, 44, 1489, 44}, // 65,516
        {2, 44, 1490, 43}, // 44 would be 65,560
        {0, 44, 65535, 0}, // a level that cannot hold one tile has no cache
        {0, 44, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(stripcache_SlotCount(r.level, r.limit, r.maxVertices), r.slots)
            << r.level << " " << r.limit << " " << r.maxVertices;
}

class StripCacheTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
    std::vector<uint16_t> heights = std::vector<uint16_t>(LOD_GRID * LOD_GRID, 0);
    std::vector<uint8_t> stream;

    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        dev = gfxtest_OpenDevice(window, &profile, 64, 48);
        ASSERT_NE(dev, nullptr);
        // A flat field: a tile of level L keeps its corners, a point every
        // 64 cells along its edges and its centre, 4 x 16 / 2^L + 1 vertices
        // (65 at level 0, 33 at level 1), and each of its 8 triangle lists is
        // the fan of 4 x 16 / 2^L triangles from the centre (96 indices at
        // level 1, 768 a tile).
        lod_Prepare(LOD_GRID, LOD_MIN_TILE, heights.data());
        ASSERT_EQ(lodwrite_Encode(heights.data(), 0, &stream), 0);
        ASSERT_EQ(lod_Index(stream.data(), (int32_t)stream.size()), 0);
        ASSERT_EQ(stripcache_CreateAll(1.0f), 0);
    }
    void TearDown() override
    {
        stripcache_ReleaseAll();
        lod_Close();
        gfxtest_End();
    }
    static int32_t Key(int32_t row, int32_t column) { return (column << 16) | row; }
    static bool Cached(int32_t level, int32_t key)
    {
        TileDrawRange r;
        return stripcache_Lookup(level, key, 0, &r) == 0;
    }
};

TEST_F(StripCacheTest, TheSlotLimitFollowsTheLodFactor)
{
    struct Row
    {
        float factor;
        int32_t limit;
    } rows[] = {{0.33f, 22}, {0.66f, 33}, {0.99f, 43}, {1.32f, 44}, {-1.0f, 12}}; // (detail + 1) x 0.33
    for (const Row& r : rows) {
        ASSERT_EQ(stripcache_CreateAll(r.factor), 0);
        EXPECT_EQ(StripCaches.slotLimit, r.limit) << r.factor;
        EXPECT_EQ(StripCaches.caches[0].slotCount, 3);
        EXPECT_EQ(StripCaches.caches[3].slotCount, r.limit);
    }
    // Levels the stream does not have get no cache.
    EXPECT_EQ(StripCaches.caches[5].slotCount, 0);
    EXPECT_EQ(StripCaches.caches[5].vertexBuffer, nullptr);
    EXPECT_EQ(stripcache_Request(5, nullptr, 0, 999), 0);
    int32_t key = 0;
    EXPECT_EQ(stripcache_Request(5, &key, 1, 999), 0);
    EXPECT_EQ(stripcache_Request(8, &key, 1, 999), 0);
    EXPECT_EQ(stripcache_Request(-1, &key, 1, 999), 0);
}

TEST_F(StripCacheTest, ADuplicateKeyDecodesOnceAndTheBudgetBoundsTheDecodes)
{
    const int32_t keys[] = {Key(0, 0), Key(0, 0), Key(512, 0)};
    EXPECT_EQ(stripcache_Request(1, keys, 3, 999), 2);
    EXPECT_EQ(stripcache_Request(1, keys, 3, 999), 0);
    EXPECT_EQ(StripCaches.caches[1].decodedTotal, 2);

    const int32_t more[] = {Key(0, 512), Key(512, 512)};
    EXPECT_EQ(stripcache_Request(1, more, 2, 1), 1);
    EXPECT_TRUE(Cached(1, more[0]));
    EXPECT_FALSE(Cached(1, more[1]));
}

TEST_F(StripCacheTest, TheLeastRecentlyUsedSlotIsTakenEvenWhenUsedThisCall)
{
    // Level 0 has 3 slots; every key decodes its single tile.
    const int32_t a = Key(0, 0), b = Key(0, 512), c = Key(512, 0), d = Key(512, 512);
    const int32_t abc[] = {a, b, c};
    ASSERT_EQ(stripcache_Request(0, abc, 3, 999), 3);
    ASSERT_EQ(stripcache_Request(0, &a, 1, 999), 0);
    ASSERT_EQ(stripcache_Request(0, &d, 1, 999), 1);
    EXPECT_FALSE(Cached(0, b)); // b was the oldest
    TileDrawRange r;
    ASSERT_EQ(stripcache_Lookup(0, d, 0, &r), 0);
    EXPECT_EQ(r.baseVertex, 1 * 65); // b's slot

    // a, c and d all requested now: the first of the equally old goes.
    const int32_t all[] = {a, c, d, b};
    ASSERT_EQ(stripcache_Request(0, all, 4, 999), 1);
    EXPECT_FALSE(Cached(0, a));
    EXPECT_TRUE(Cached(0, b));
}

TEST_F(StripCacheTest, TheMorphPicksOneOfEightStrips)
{
    const int32_t keys[] = {Key(0, 0), Key(0, 512)};
    ASSERT_EQ(stripcache_Request(1, keys, 2, 999), 2);
    struct Row
    {
        int32_t morph, strip;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {14, 7}, {15, 7}};
    for (const Row& row : rows) {
        TileDrawRange r;
        ASSERT_EQ(stripcache_Lookup(1, keys[1], row.morph, &r), 0);
        // Slot 1 of the level: 768 indices a slot, 96 a list.
        EXPECT_EQ(r.firstIndex, 768 + 96 * row.strip) << row.morph;
        EXPECT_EQ(r.indexCount, 96);
        EXPECT_EQ(r.vertexSpan, 33);
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.baseVertex, 33);
        EXPECT_EQ(r.vertexBuffer, StripCaches.caches[1].vertexBuffer);
        EXPECT_EQ(r.indexBuffer, StripCaches.caches[1].indexBuffer);
    }
    TileDrawRange r;
    EXPECT_EQ(stripcache_Lookup(1, Key(512, 512), 0, &r), -1);
    EXPECT_EQ(stripcache_Lookup(8, keys[0], 0, &r), -1);
}

TEST_F(StripCacheTest, ASlotWhoseBufferCannotBeLockedStaysEmpty)
{
    const int32_t a = Key(0, 0), b = Key(512, 0);
    ASSERT_EQ(stripcache_Request(1, &a, 1, 999), 1);
    ASSERT_TRUE(Cached(1, a));
    // Fill every other slot so the next request takes a's slot again.
    std::vector<int32_t> others;
    for (int32_t i = 1; i < StripCaches.caches[1].slotCount; i++)
        others.push_back(Key(0, 16 * i)); // more positions over the same tile
    ASSERT_EQ(stripcache_Request(1, others.data(), (int32_t)others.size(), 999), (int32_t)others.size());

    d3dtest_FailNext(dev, D3DOP_Lock, D3DERR_INVALIDCALL, 1);
    EXPECT_EQ(stripcache_Request(1, &b, 1, 999), 1); // counted as a decode
    EXPECT_FALSE(Cached(1, b));
    EXPECT_FALSE(Cached(1, a)); // not drawn with the stale geometry either
    EXPECT_EQ(StripCaches.caches[1].slots[0].key, -1);
    // Asked again, the tile decodes.
    EXPECT_EQ(stripcache_Request(1, &b, 1, 999), 1);
    EXPECT_TRUE(Cached(1, b));
}

TEST_F(StripCacheTest, ReleaseDropsTheCachesAndRecreateBringsThemBackEmpty)
{
    ASSERT_EQ(stripcache_CreateAll(0.66f), 0);
    const int32_t a = Key(0, 0);
    ASSERT_EQ(stripcache_Request(2, &a, 1, 999), 1);
    stripcache_ReleaseAll();
    EXPECT_EQ(StripCaches.caches[2].vertexBuffer, nullptr);
    EXPECT_EQ(stripcache_Request(2, &a, 1, 999), 0);
    EXPECT_FALSE(Cached(2, a));
    ASSERT_EQ(stripcache_RecreateAll(), 0);
    EXPECT_EQ(StripCaches.slotLimit, 33);
    EXPECT_FALSE(Cached(2, a));
    EXPECT_EQ(stripcache_Request(2, &a, 1, 999), 1);
}

TEST_F(StripCacheTest, AFailedBufferLeavesTheLevelWithoutACache)
{
    d3dtest_FailNext(dev, D3DOP_CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY, 1);
    ASSERT_EQ(stripcache_CreateAll(1.0f), 0);
    EXPECT_EQ(StripCaches.caches[0].slotCount, 0);
    EXPECT_EQ(StripCaches.caches[0].indexBuffer, nullptr);
    EXPECT_EQ(StripCaches.caches[1].slotCount, 12);
}

} // namespace
