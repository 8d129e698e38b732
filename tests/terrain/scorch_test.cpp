// Scorch marks: a mark empties the tile cache entries it touches (edges
// count), a full list takes no more, a reset forgets every mark, and a mark
// is painted into a composed tile where its world rectangle falls.
#include "terrain/scorch.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/gtex.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "terrain/tilecache.h"
#include "terrain/trnstate.h"

namespace {

class ScorchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        polytrn_ClearState(&Terrain);
        TileCache = TileCacheState {};
        tilecache_MarkAllEmpty();
        scorch_Clear();
    }
    void TearDown() override { scorch_Clear(); }
};

// Level 4 tile at columns 64-127, rows 0-63 of the sector at column offset
// 512: world x 576-640, y -64 to 0.
const int32_t kKey = 64 << 16;

TEST_F(ScorchTest, AMarkEmptiesTheTilesItTouches)
{
    const struct
    {
        int32_t x, y, hw, hh;
        bool emptied;
    } cases[] = {
        { 600, -10, 4, 2, true }, // inside
        { 572, -10, 4, 4, true }, // its right edge touches x 576
        { 571, -10, 4, 4, false },
        { 600, 4, 4, 4, true }, // its low edge touches y 0
        { 600, -69, 4, 4, false }, // ends just below y -64
        { 700, -10, 4, 4, false },
    };
    for (const auto& c : cases) {
        tilecache_MarkAllEmpty();
        ASSERT_GE(tilecache_Compose(4, kKey, 0, 512, 1), 0);
        const int32_t before = Scorches.count;
        polytrn_AddScorchMark(0, c.x << 16, c.y << 16, c.hw << 16, c.hh << 16);
        EXPECT_EQ(Scorches.count, before + 1);
        EXPECT_EQ(tilecache_Find(4, kKey, 0, 512) < 0, c.emptied) << c.x << " " << c.y;
    }
    const ScorchMark& m = Scorches.marks[0];
    EXPECT_EQ(m.x0, 596 << 16);
    EXPECT_EQ(m.y0, -12 << 16);
    EXPECT_EQ(m.x1, 604 << 16);
    EXPECT_EQ(m.y1, -8 << 16);
}

TEST_F(ScorchTest, AFullListChangesNothingAndAResetForgetsEveryMark)
{
    Scorches.count = SCORCH_MAX - 1;
    polytrn_AddScorchMark(4, 1000 << 16, 1000 << 16, 1 << 16, 1 << 16);
    EXPECT_EQ(Scorches.count, SCORCH_MAX);
    ASSERT_GE(tilecache_Compose(4, kKey, 0, 512, 1), 0);
    polytrn_AddScorchMark(0, 600 << 16, -10 << 16, 4 << 16, 4 << 16);
    EXPECT_EQ(Scorches.count, SCORCH_MAX);
    EXPECT_GE(tilecache_Find(4, kKey, 0, 512), 0) << "the 4097th mark does not touch the cache";
    polytrn_ResetTileCache();
    EXPECT_EQ(Scorches.count, 0);
}

// A joining player's copy of the host's marks: chunks of 4 + 17 x n bytes,
// written from a cursor until there is nothing more, read in order into a
// list that replaces the copy's own and recomposes the tiles under it.
std::vector<std::vector<uint8_t>> WriteAll(int32_t size)
{
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> buffer((size_t)size);
    int32_t cursor = 0, written = 0;
    while (scorch_WriteChunk(buffer.data(), size, &cursor, &written) == 0 && chunks.size() < 100)
        chunks.emplace_back(buffer.begin(), buffer.begin() + written);
    return chunks;
}

TEST_F(ScorchTest, TheHostsMarksReachAJoiningCopyWholeAndInOrder)
{
    polytrn_AddScorchMark(4, 600 << 16, -10 << 16, 12 << 16, 20 << 16);
    polytrn_AddScorchMark(1, -5 << 16, 7 << 16, 1 << 16, 1 << 16);
    polytrn_AddScorchMark(2, 30 << 16, 30 << 16, 4 << 16, 4 << 16);
    const std::vector<ScorchMark> host(Scorches.marks, Scorches.marks + 3);
    // 4 + 2 x 17 bytes: two marks, then one.
    const auto chunks = WriteAll(38);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size(), 38u);
    EXPECT_EQ(chunks[1].size(), 21u);
    EXPECT_EQ(chunks[1][0], 2) << "the second starts at mark 2";
    EXPECT_EQ(chunks[1][2], 3) << "of 3";
    EXPECT_EQ(chunks[0][4], 4) << "slot first";
    EXPECT_EQ(chunks[0][5] | chunks[0][6] << 8 | chunks[0][7] << 16 | chunks[0][8] << 24, 588 << 16) << "then x0";

    // The copy had marks of its own and a composed tile under the first.
    scorch_Clear();
    polytrn_AddScorchMark(0, 5000 << 16, 5000 << 16, 1 << 16, 1 << 16);
    ASSERT_GE(tilecache_Compose(4, kKey, 0, 512, 1), 0);
    const char* why = nullptr;
    EXPECT_EQ(scorch_ReadChunk(chunks[1].data(), (int32_t)chunks[1].size(), &why), 1) << "not before the first";
    EXPECT_STREQ(why, "out of order");
    ASSERT_EQ(scorch_ReadChunk(chunks[0].data(), (int32_t)chunks[0].size(), &why), 0) << why;
    EXPECT_LT(tilecache_Find(4, kKey, 0, 512), 0) << "the tile under a received mark is composed again";
    EXPECT_EQ(scorch_ReadChunk(chunks[0].data() + 0, 21, &why), 0) << "a first chunk again starts over";
    EXPECT_EQ(Scorches.count, 1);
    ASSERT_EQ(scorch_ReadChunk(chunks[0].data(), (int32_t)chunks[0].size(), &why), 0);
    ASSERT_EQ(scorch_ReadChunk(chunks[1].data(), (int32_t)chunks[1].size(), &why), 0);
    ASSERT_EQ(Scorches.count, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Scorches.marks[i].slot, host[i].slot);
        EXPECT_EQ(Scorches.marks[i].x0, host[i].x0);
        EXPECT_EQ(Scorches.marks[i].y0, host[i].y0);
        EXPECT_EQ(Scorches.marks[i].x1, host[i].x1);
        EXPECT_EQ(Scorches.marks[i].y1, host[i].y1);
    }
    EXPECT_EQ(scorch_ReadChunk(chunks[1].data(), (int32_t)chunks[1].size(), &why), 1) << "twice is a gap";

    // No marks at all still go once, and empty the copy's list.
    scorch_Clear();
    const auto none = WriteAll(200);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].size(), 4u);
    polytrn_AddScorchMark(0, 0, 0, 1 << 16, 1 << 16);
    EXPECT_EQ(scorch_ReadChunk(none[0].data(), 4, nullptr), 0);
    EXPECT_EQ(Scorches.count, 0);
    // A buffer without room for a mark sends nothing of a list with marks.
    polytrn_AddScorchMark(0, 0, 0, 1 << 16, 1 << 16);
    EXPECT_TRUE(WriteAll(20).empty());
}

TEST_F(ScorchTest, AMalformedChunkIsRefusedAndChangesNothing)
{
    auto chunk = [](int first, int total, std::vector<std::vector<int32_t>> marks) {
        std::vector<uint8_t> b = { (uint8_t)first, (uint8_t)(first >> 8), (uint8_t)total, (uint8_t)(total >> 8) };
        for (const auto& m : marks) {
            b.push_back((uint8_t)m[0]);
            for (int k = 1; k < 5; k++)
                for (int j = 0; j < 4; j++)
                    b.push_back((uint8_t)((uint32_t)(m[k] << 16) >> (8 * j)));
        }
        return b;
    };
    polytrn_AddScorchMark(3, 0, 0, 1 << 16, 1 << 16);
    const struct
    {
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        { { 0, 0, 1 }, "short" },
        { [&] { auto b = chunk(0, 1, { { 0, 0, 0, 1, 1 } }); b.pop_back(); return b; }(), "a mark cut short" },
        { chunk(0, 4097, {}), "too many marks" },
        { chunk(0, 1, { { 0, 0, 0, 1, 1 }, { 0, 0, 0, 1, 1 } }), "marks past the total" },
        { chunk(0, 1, { { 5, 0, 0, 1, 1 } }), "bad slot" },
        { chunk(0, 1, { { 0, 2, 0, 1, 1 } }), "corners the wrong way round" },
        { chunk(0, 1, { { 0, 0, 2, 1, 1 } }), "corners the wrong way round" },
        { chunk(3, 9, { { 0, 0, 0, 1, 1 } }), "out of order" },
    };
    for (const auto& c : cases) {
        const char* why = nullptr;
        EXPECT_EQ(scorch_ReadChunk(c.bytes.data(), (int32_t)c.bytes.size(), &why), 1) << c.why;
        EXPECT_STREQ(why, c.why);
        ASSERT_EQ(Scorches.count, 1) << c.why;
        EXPECT_EQ(Scorches.marks[0].slot, 3);
    }
    EXPECT_EQ(scorch_ReadChunk(nullptr, 40, nullptr), 1);
}

// Explosion kinds: the mark's size and slot by kind, none for the others.
TEST_F(ScorchTest, AnExplosionKindGivesItsMarkSizeAndSlot)
{
    const struct
    {
        int32_t kind;
        int32_t hw, hh; // 16.16; 0: no mark
        int32_t slot; // -1: one of 0..2
    } cases[] = {
        { 1, 0x4000, 0x4000, -1 },
        { 2, 0x40000, 0x40000, -1 },
        { 7, 0x40000, 0x40000, -1 },
        { 8, 0xC0000, 0x140000, 4 },
        { 0, 0, 0, 0 },
        { 3, 0, 0, 0 },
        { 9, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        scorch_Clear();
        polytrn_AddScorchByKind(100 << 16, 200 << 16, c.kind);
        if (!c.hw) {
            EXPECT_EQ(Scorches.count, 0) << c.kind;
            continue;
        }
        ASSERT_EQ(Scorches.count, 1) << c.kind;
        const ScorchMark& m = Scorches.marks[0];
        EXPECT_EQ(m.x0, (100 << 16) - c.hw) << c.kind;
        EXPECT_EQ(m.x1, (100 << 16) + c.hw) << c.kind;
        EXPECT_EQ(m.y0, (200 << 16) - c.hh) << c.kind;
        EXPECT_EQ(m.y1, (200 << 16) + c.hh) << c.kind;
        if (c.slot < 0) {
            EXPECT_GE(m.slot, 0);
            EXPECT_LE(m.slot, 2);
        } else {
            EXPECT_EQ(m.slot, c.slot);
        }
    }
}

class ScorchPaint : public GfxDeviceTest
{
};

TEST_F(ScorchPaint, AMarkIsPaintedWhereItLiesOnTheTile)
{
    IDirect3DDevice8* d = gfxtest_OpenDevice(window, &profile, 640, 480);
    ASSERT_NE(d, nullptr);
    polytrn_ClearState(&Terrain);
    Terrain.tileTextureSize = 128;
    Terrain.largeTargetSize = 256;
    TileCache = TileCacheState {};
    tilecache_CreateTargets();
    const uint32_t black[4] = { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 };
    Terrain.scorchTex[1] = gtex_CreateFromPixels("trscrch2.tga", black, 2, 2, 0, 0);
    ASSERT_NE(Terrain.scorchTex[1], nullptr);
    scorch_Clear();
    // (596, -12)-(604, -8) on the tile x 576-640, y -64 to 0 at 128 pixels,
    // the first and last pixels' centres (0 and 127) on the tile's edges:
    // 127 / 64 pixels a unit, x from 20 x 127 / 64 = 39.6875 to 28 x 127 / 64
    // = 55.5625; y -12 is 12 units below the tile's top edge, row 23.8125,
    // and y -8 row 15.875.
    polytrn_AddScorchMark(1, 600 << 16, -10 << 16, 4 << 16, 2 << 16);
    // Slot 3 has no texture: its mark is not painted.
    polytrn_AddScorchMark(3, 600 << 16, -10 << 16, 4 << 16, 2 << 16);
    const size_t mark = capture_Mark();
    ASSERT_GE(tilecache_Compose(4, kKey, 0, 512, 1), 0);
    const auto draws = capture_Since(mark);
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 39.6875f);
    EXPECT_FLOAT_EQ(v[0].y, 23.8125f);
    EXPECT_FLOAT_EQ(v[3].x, 55.5625f);
    EXPECT_FLOAT_EQ(v[3].y, 15.875f);
    EXPECT_EQ(v[0].tu0, 0.0f);
    EXPECT_EQ(v[0].tv0, 0.0f);
    EXPECT_EQ(v[3].tu0, 1.0f);
    EXPECT_EQ(v[3].tv0, 1.0f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu) << "white without the texture-doubling flag";
    // A flat tile's shared texture carries no marks.
    const size_t flatMark = capture_Mark();
    ASSERT_GE(tilecache_Compose(4, (int32_t)0x80000000u | kKey, 0, 512, 1), 0);
    EXPECT_TRUE(capture_Since(flatMark).empty());
    tilecache_ReleaseTargets();
    gtex_Destroy(Terrain.scorchTex[1]);
    Terrain.scorchTex[1] = nullptr;
    scorch_Clear();
}

} // namespace
