// The LOD stream reader: LSB-first fields bounded by the block, the index
// pass over "CPT0" and chunked files, vertex and strip decoding, and the
// encoder's stream read back against the height field it came from.
#include "terrain/lod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "terrain/lodwrite.h"

namespace {

// Fixture files are built field by field; the bit order itself is pinned by
// hand-written bytes in the first test.
struct Builder
{
    std::vector<uint8_t> bytes;
    LodBitWriter w {&bytes, 0};
    explicit Builder(const char* kind, int levels)
    {
        bytes.assign(LOD_HEADER, 0);
        memcpy(bytes.data(), kind, 4);
        bytes[6] = (uint8_t)levels;
    }
    void Put(uint32_t v, int width) { lodwrite_Put(&w, v, width); }
    void Tag(const char* tag)
    {
        lodwrite_AlignDword(&w);
        bytes.insert(bytes.end(), tag, tag + 4);
    }
    // A tile with the given vertices {a, b} and strips {indices}, run R.
    void Tile(int width, bool end, int run, const std::vector<std::pair<int, int>>& verts,
              const std::vector<std::vector<int>>& strips)
    {
        lodwrite_AlignDword(&w);
        Put(0x3FF, 10); // spare fields: any value
        Put(0x155, 10);
        Put((uint32_t)verts.size(), 16);
        Put((uint32_t)width, 4);
        Put((uint32_t)strips.size(), 7);
        Put(end ? 1 : 0, 1);
        Put((uint32_t)run, 8);
        for (auto& v : verts) {
            Put((uint32_t)v.first, width);
            Put((uint32_t)v.second, width);
        }
        lodwrite_AlignDword(&w);
        for (auto& s : strips) {
            lodwrite_AlignByte(&w);
            Put((uint32_t)s.size(), 16);
            Put(7, 15);
            Put(1, 1);
            for (size_t g = 0; g < s.size(); g += (size_t)run) {
                Put(4, 4); // K
                Put(0, 12); // B
                for (size_t i = g; i < s.size() && i < g + (size_t)run; i++)
                    Put((uint32_t)s[i], 4);
            }
        }
    }
};

class LodTest : public ::testing::Test
{
protected:
    std::vector<uint16_t> heights = std::vector<uint16_t>(LOD_GRID * LOD_GRID, 0);
    std::vector<uint8_t> file;
    void SetUp() override
    {
        lod_Prepare(LOD_GRID, LOD_MIN_TILE, heights.data());
    }
    int Index(std::vector<uint8_t> bytes)
    {
        file = std::move(bytes);
        return lod_Index(file.data(), (int32_t)file.size());
    }
    // A rough height field (with the one sample given raised to the top)
    // encoded at a tolerance of one unit and indexed.
    void EncodeRough(int32_t raisedAt = -1)
    {
        for (int32_t r = 0; r < LOD_GRID; r++)
            for (int32_t c = 0; c < LOD_GRID; c++)
                heights[r * LOD_GRID + c] = (uint16_t)(((r * 37) ^ (c * 11)) & 0x3FFF);
        if (raisedAt >= 0) heights[raisedAt] = 0xFFFF;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(lodwrite_Encode(heights.data(), 256, &bytes), 0);
        ASSERT_EQ(Index(bytes), 0);
    }
};

TEST(LodBits, FieldsAreLsbFirstAndNoReadPassesTheBlockEnd)
{
    // Exactly two bytes on the heap so a read past them is caught.
    std::vector<uint8_t> block = {0x34, 0x12};
    BitStream s;
    bits_Attach(&s, block.data(), (int32_t)block.size());
    EXPECT_EQ(bits_Read(&s, 12), 0x234u);
    EXPECT_EQ(bits_Read(&s, 4), 0x1u);
    EXPECT_EQ(s.bytePos, 2);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(bits_Read(&s, 1), 0u);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.bytePos, 2);

    // Crossing a byte boundary, then aligning: 3 bits of 0x34 (100), then
    // 8 bits = 0b0100'0110 = 0x46.
    bits_Seek(&s, 0, 0);
    EXPECT_EQ(bits_Read(&s, 3), 4u);
    EXPECT_EQ(bits_Read(&s, 8), 0x46u);
    bits_AlignByte(&s);
    EXPECT_EQ(s.bytePos, 2);
    bits_Seek(&s, 0, 9); // folded into the byte position
    EXPECT_EQ(s.bytePos, 1);
    EXPECT_EQ(s.bitPos, 1);
    EXPECT_EQ(bits_Read(&s, 8), 0u);
    EXPECT_EQ(s.failed, 1);
}

TEST_F(LodTest, OneTileWithTheEndFlagServesEveryCellOfItsLevel)
{
    Builder b("CPT0", 1);
    b.Tile(11, true, 4, {{0, 0}, {1024, 0}, {0, 1024}, {1024, 1024}}, {{0, 1, 2, 3}});
    ASSERT_EQ(Index(b.bytes), 0);
    ASSERT_TRUE(lod_LevelPresent(0));
    EXPECT_FALSE(lod_LevelPresent(1));
    const LodLevel* lv = lod_LevelRecord(0);
    EXPECT_EQ(lv->tileSize, 1024);
    EXPECT_EQ(lv->tileCount, 1);
    EXPECT_EQ(lv->singleTile, 1);
    EXPECT_EQ(lod_MaxVertices(0), 4);
    EXPECT_EQ(lod_MaxIndices(0), 4);
    LodVertex v[4];
    for (int32_t key : {0, 1023, 1023 << 16, (512 << 16) | 700, (1023 << 16) | 1023}) {
        EXPECT_EQ(lod_TileIndex(lv, key), 0) << key;
        EXPECT_EQ(lod_DecodeVertices(lv, key, v, 4), 4) << key;
    }
}

TEST_F(LodTest, ALevelCountOfSevenUsesFiveLevels)
{
    Builder b("CPT0", 7);
    for (int L = 0; L < 7; L++)
        b.Tile(11, true, 1, {{0, 0}}, {});
    ASSERT_EQ(Index(b.bytes), 0);
    for (int L = 0; L < LOD_LEVELS; L++)
        EXPECT_EQ(lod_LevelPresent(L), L < 5) << L;
    EXPECT_EQ(lod_LevelRecord(4)->tileSize, 64);
    EXPECT_EQ(lod_LevelRecord(4)->tileCount, 256);
}

TEST_F(LodTest, ADepthChunkReplacesTheHeightsAndOtherTagsAreSkipped)
{
    Builder b("CHNK", 1);
    b.Tag("JUNK");
    b.Tag("DPTH");
    size_t at = b.bytes.size();
    b.bytes.resize(at + LOD_DEPTH_CHUNK, 0);
    b.bytes[at + 2 * 5] = 0x34; // sample 5 = 0x1234
    b.bytes[at + 2 * 5 + 1] = 0x12;
    b.bytes[at + 2 * (LOD_GRID * LOD_GRID - 1) + 1] = 0x80; // last sample 0x8000
    b.Tag("POLY");
    b.Tile(11, true, 1, {{5, 0}}, {});
    heights[7] = 99; // the depth map's value goes
    ASSERT_EQ(Index(b.bytes), 0);
    EXPECT_EQ(heights[5], 0x1234);
    EXPECT_EQ(heights[7], 0);
    EXPECT_EQ(heights[LOD_GRID * LOD_GRID - 1], 0x8000);
    LodVertex v;
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(0), 0, &v, 1), 1);
    EXPECT_FLOAT_EQ(v.y, 18.203125f); // 0x1234 / 256
}

TEST_F(LodTest, ChunkWalksAndTileWalksStopAtTheBlockEnd)
{
    Builder noPoly("CHNK", 1);
    noPoly.Tag("JUNK");
    EXPECT_EQ(Index(noPoly.bytes), -1);

    // Level 0 whole, level 1 cut inside its third tile: level 0 stays.
    Builder b("CPT0", 2);
    b.Tile(11, true, 1, {{0, 0}}, {});
    for (int t = 0; t < 3; t++)
        b.Tile(10, false, 1, {{1, 2}, {3, 4}}, {{0, 1}});
    b.bytes.resize(b.bytes.size() - 2);
    EXPECT_EQ(Index(b.bytes), -1);
    EXPECT_TRUE(lod_LevelPresent(0));
    EXPECT_FALSE(lod_LevelPresent(1));

    EXPECT_EQ(Index(std::vector<uint8_t>(100, 0)), -1); // shorter than the header
}

TEST_F(LodTest, VerticesTakeTheirPlaceHeightAndTextureFromTheKey)
{
    Builder b("CPT0", 1);
    // W = 11: a = 256, b = 512 (T = 1024).
    b.Tile(11, true, 1, {{256, 512}}, {});
    ASSERT_EQ(Index(b.bytes), 0);
    const int32_t row = 8, column = 40;
    heights[(row + 512) * LOD_GRID + column + 256] = 0x0280; // 2.5 units
    LodVertex v;
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(0), (column << 16) | row, &v, 1), 1);
    EXPECT_FLOAT_EQ(v.x, 8 + 512.0f);
    EXPECT_FLOAT_EQ(v.z, 40 + 256.0f);
    EXPECT_FLOAT_EQ(v.y, 2.5f);
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v.u0, 0.25f);
    EXPECT_FLOAT_EQ(v.v0, 0.5f);
    EXPECT_FLOAT_EQ(v.u1, (40 + 256) * 0.25f); // density 128 / 512
    EXPECT_FLOAT_EQ(v.v1, (8 + 512) * 0.25f);

    // Flat tiles: no height, no tile texture; the detail set stays.
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(0), LOD_KEY_FLAT | (column << 16) | row, &v, 1), 1);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.u0, 0.0f);
    EXPECT_EQ(v.v0, 0.0f);
    EXPECT_FLOAT_EQ(v.u1, (40 + 256) * 0.25f);

    // Tile textures of 128 texels whose edge texels sit on the tile's edges:
    // a quarter of the way across is texel 0.5 + 0.25 x 127 = 32.25 of 128,
    // half way 64 of 128. A flat tile keeps 0.
    lod_SetTileTexels(128);
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(0), (column << 16) | row, &v, 1), 1);
    EXPECT_FLOAT_EQ(v.u0, 32.25f / 128.0f);
    EXPECT_FLOAT_EQ(v.v0, 0.5f);
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(0), LOD_KEY_FLAT | (column << 16) | row, &v, 1), 1);
    EXPECT_EQ(v.u0, 0.0f);
    lod_SetTileTexels(0);

    // No room for the tile's vertices: refused.
    EXPECT_EQ(lod_DecodeVertices(lod_LevelRecord(0), 0, &v, 0), -1);
}

TEST_F(LodTest, WidthZeroPutsEveryVertexOnTheCorner)
{
    Builder b("CPT0", 1);
    b.Tile(0, true, 1, {{0, 0}, {0, 0}, {0, 0}}, {});
    ASSERT_EQ(Index(b.bytes), 0);
    heights[600 * LOD_GRID + 100] = 0x0100;
    LodVertex v[3];
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(0), (100 << 16) | 600, v, 3), 3);
    for (const LodVertex& x : v) {
        EXPECT_FLOAT_EQ(x.x, 600 - 512.0f);
        EXPECT_FLOAT_EQ(x.z, 100.0f);
        EXPECT_FLOAT_EQ(x.y, 1.0f);
        EXPECT_EQ(x.u0, 0.0f);
    }
}

TEST_F(LodTest, TheRightEdgeReadsItsQuadrantOnlyWhenTheColumnIsLocked)
{
    // Level 1 (T = 512), four tiles; the top-right one has a vertex at
    // a = 512, so column + a = 1024.
    Builder b("CPT0", 2);
    b.Tile(11, true, 1, {{0, 0}}, {});
    for (int t = 0; t < 4; t++)
        b.Tile(10, false, 1, {{512, 0}}, {});
    ASSERT_EQ(Index(b.bytes), 0);
    heights[0] = 0x0100; // column 0: 1 unit
    heights[512] = 0x0300; // column 512: 3 units
    const int32_t key = 512 << 16;
    LodVertex v;
    int32_t locks[4][2] = {};
    locks[1][0] = 1; // top-right x lock
    lod_SetLocks(locks);
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(1), key, &v, 1), 1);
    EXPECT_FLOAT_EQ(v.y, 3.0f);
    locks[1][0] = 0;
    locks[0][0] = locks[2][0] = locks[3][0] = 1; // other quadrants do not count
    lod_SetLocks(locks);
    ASSERT_EQ(lod_DecodeVertices(lod_LevelRecord(1), key, &v, 1), 1);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
}

TEST_F(LodTest, StripsComeInGroupsOfTheRunLength)
{
    // R = 2, M = 5: groups of 2, 2 and 1 index. Packed by hand after the
    // tile's vertex block (N = 9, W = 0, so it ends after 56 bits):
    //   M = 5 (16), span = 9 (15), kind = 0 (1);
    //   K = 4, B = 1: 2, 3 -> 3, 4; K = 4, B = 0: 0, 8 -> 0, 8; K = 2, B = 5: 1 -> 6.
    std::vector<uint8_t> bytes(LOD_HEADER, 0);
    memcpy(bytes.data(), "CPT0", 4);
    bytes[6] = 1;
    // tile header: 20 spare bits 0, N = 9, W = 0, S = 1, end = 1, R = 2:
    // bits 20-35 N, 36-39 W, 40-46 S, 47 end, 48-55 R.
    const uint8_t head[] = {0x00, 0x00, 0x90, 0x00, 0x00, 0x81, 0x02, 0x00};
    bytes.insert(bytes.end(), head, head + sizeof head);
    const uint8_t strip[] = {
        0x05, 0x00, // M = 5
        0x09, 0x00, // span 9, kind 0
        0x14, 0x00, 0x32, // K 4, B 1 (0x001 << 4 | 4 = 0x14, 0x00), then 2 | 3 << 4
        0x04, 0x00, 0x80, // K 4, B 0, then 0 | 8 << 4
        0x52, 0x00, 0x01, // K 2, B 5 (0x005 << 4 | 2 = 0x52, 0x00), then 1
        0x00,
    };
    bytes.insert(bytes.end(), strip, strip + sizeof strip);
    ASSERT_EQ(Index(bytes), 0);
    EXPECT_EQ(lod_MaxIndices(0), 5);
    ASSERT_EQ(lod_OpenStrips(lod_LevelRecord(0), 0), 0);
    EXPECT_EQ(LodStream.runLength, 2);
    uint16_t idx[8] = {};
    int32_t count = -1, span = -1, kind = -1;
    ASSERT_EQ(lod_DecodeStrip(lod_LevelRecord(0), idx, 8, &count, &span, &kind), 5);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(span, 9);
    EXPECT_EQ(kind, 0);
    const uint16_t want[] = {3, 4, 0, 8, 6};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(idx[i], want[i]) << i;

    // The same strip with N = 8: index 8 reaches past the tile's vertices
    // and the strip is dropped.
    bytes[LOD_HEADER + 2] = 0x80;
    ASSERT_EQ(Index(bytes), 0);
    ASSERT_EQ(lod_OpenStrips(lod_LevelRecord(0), 0), 0);
    EXPECT_EQ(lod_DecodeStrip(lod_LevelRecord(0), idx, 8, &count, &span, &kind), -1);
    EXPECT_EQ(count, 0);

    // R = 0 with indices to read would loop for ever: the tile is refused.
    bytes[LOD_HEADER + 6] = 0;
    EXPECT_EQ(Index(bytes), -1);
    EXPECT_FALSE(lod_LevelPresent(0));
}

TEST_F(LodTest, TheEncodersStreamKeepsTheHeightFieldAtEveryVertex)
{
    ASSERT_NO_FATAL_FAILURE(EncodeRough(300 * LOD_GRID + 700));
    static LodVertex v[LODWRITE_MAX_VERTICES];
    static uint16_t idx[65536];
    for (int32_t L = 0; L < LODWRITE_LEVELS; L++) {
        const LodLevel* lv = lod_LevelRecord(L);
        ASSERT_TRUE(lod_LevelPresent(L));
        EXPECT_EQ(lv->tileCount, 1 << (2 * L)) << L;
        EXPECT_EQ(lv->singleTile, L == 0 ? 1 : 0);
        EXPECT_LE(lv->maxVertices, LODWRITE_MAX_VERTICES);
        int32_t T = LOD_GRID >> L;
        for (int32_t t = 0; t < lv->tileCount; t += 7) {
            int32_t row = (t / (LOD_GRID / T)) * T, column = (t % (LOD_GRID / T)) * T;
            int32_t key = (column << 16) | row;
            int32_t n = lod_DecodeVertices(lv, key, v, LODWRITE_MAX_VERTICES);
            ASSERT_GT(n, 3);
            for (int32_t i = 0; i < n; i++) {
                int32_t a = (int32_t)(v[i].z - (float)(column & 511));
                int32_t bb = (int32_t)(v[i].x - (float)(row & 511));
                ASSERT_TRUE(a >= 0 && a <= T && bb >= 0 && bb <= T);
                uint16_t want = heights[((row + bb) & 1023) * LOD_GRID + ((column + a) & 1023)];
                ASSERT_FLOAT_EQ(v[i].y, want / 256.0f) << L << " " << t << " " << i;
            }
            ASSERT_EQ(lod_OpenStrips(lv, key), 0);
            int32_t used = 0;
            for (int k = 0; k < LOD_STRIPS; k++) {
                int32_t count, span, kind;
                ASSERT_GT(lod_DecodeStrip(lv, idx + used, 65536 - used, &count, &span, &kind), 0) << k;
                EXPECT_LE(span, n);
                EXPECT_EQ(kind, 0);
                used += count;
            }
            EXPECT_LE(used, lv->maxIndices);
        }
    }
}

// The ground faces up: every triangle of every list runs clockwise seen
// from above (render x along the rows, z along the columns, y up), the side a
// left-handed device draws with its default culling. (In a strip every second
// triangle would take its corners the other way round.)
TEST_F(LodTest, EveryStripsTrianglesFaceUp)
{
    ASSERT_NO_FATAL_FAILURE(EncodeRough());
    static LodVertex v[LODWRITE_MAX_VERTICES];
    static uint16_t idx[65536];
    for (int32_t L = 0; L < LODWRITE_LEVELS; L++) {
        const LodLevel* lv = lod_LevelRecord(L);
        const int32_t n = lod_DecodeVertices(lv, 0, v, LODWRITE_MAX_VERTICES);
        ASSERT_GT(n, 3) << L;
        ASSERT_EQ(lod_OpenStrips(lv, 0), 0);
        for (int k = 0; k < LOD_STRIPS; k++) {
            int32_t count = 0, span = 0, kind = 0;
            ASSERT_GT(lod_DecodeStrip(lv, idx, 65536, &count, &span, &kind), 0) << L << " " << k;
            int32_t faces = 0;
            const int32_t step = kind ? 1 : 3, flip = kind ? 1 : 0;
            for (int32_t t = 0; t + 2 < count; t += step) {
                const int32_t odd = t & flip;
                const LodVertex& a = v[idx[t]];
                const LodVertex& b = v[idx[t + 1 + odd]];
                const LodVertex& c = v[idx[t + 2 - odd]];
                // (b - a) x (c - a) on the x-z plane, x as the first axis:
                // below 0 is clockwise with x to the right and z up.
                const float area = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
                if (area == 0.0f) continue; // the two repeated indices joining rows
                ASSERT_LT(area, 0.0f) << "level " << L << " strip " << k << " triangle " << t;
                faces++;
            }
            EXPECT_GT(faces, 0) << L << " " << k;
        }
    }
}

TEST_F(LodTest, AFlatHeightFieldThinsEveryTileToItsCentreAndEdgePoints)
{
    // A tile of level L keeps its centre and a point every 64 cells along
    // its edges (the corners of the smallest tiles), 4 x 16 / 2^L of them;
    // each of the 8 lists fans from the centre to them.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(lodwrite_Encode(heights.data(), 0, &bytes), 0);
    ASSERT_EQ(Index(bytes), 0);
    for (int32_t L = 0; L < LODWRITE_LEVELS; L++) {
        const int32_t edge = 4 * (16 >> L);
        EXPECT_EQ(lod_MaxVertices(L), edge + 1) << L;
        EXPECT_EQ(lod_MaxIndices(L), 8 * 3 * edge) << L;
    }
    // One raised sample inside a tile keeps its whole inner grid (31 x 31);
    // its flat edges keep their corners only.
    heights[300 * LOD_GRID + 700] = 0x4000;
    ASSERT_EQ(lodwrite_Encode(heights.data(), 0, &bytes), 0);
    ASSERT_EQ(Index(bytes), 0);
    EXPECT_EQ(lod_MaxVertices(4), 31 * 31 + 4);
}

// Tiles of any two levels that meet share the points along their common
// edge, and every list of a tile (any morph) keeps all of its edge points:
// the ground has no cracks where the detail changes. Checked on a rough
// field at every tile of levels 1 to 3 against the level 4 tiles along its
// four sides.
TEST_F(LodTest, TilesOfEveryLevelAndMorphMeetAtTheSameEdgePoints)
{
    ASSERT_NO_FATAL_FAILURE(EncodeRough());
    static LodVertex v[LODWRITE_MAX_VERTICES];
    static uint16_t idx[65536];
    // The points (map row x 2048 + map column) on a tile's border, and
    // whether every list of the tile uses all of them.
    auto border = [&](int32_t L, int32_t row, int32_t column, std::vector<int32_t>* out, bool* allLists) {
        const LodLevel* lv = lod_LevelRecord(L);
        const int32_t T = LOD_GRID >> L;
        const int32_t n = lod_DecodeVertices(lv, (column << 16) | row, v, LODWRITE_MAX_VERTICES);
        ASSERT_GT(n, 3);
        std::vector<int32_t> edge;
        for (int32_t i = 0; i < n; i++) {
            const int32_t b = (int32_t)v[i].x - (row & 511), a = (int32_t)v[i].z - (column & 511);
            if (a == 0 || b == 0 || a == T || b == T) {
                edge.push_back(i);
                out->push_back((row + b) * 2048 + column + a);
            }
        }
        ASSERT_EQ(lod_OpenStrips(lv, (column << 16) | row), 0);
        *allLists = true;
        for (int k = 0; k < LOD_STRIPS; k++) {
            int32_t count = 0, span = 0, kind = 0;
            ASSERT_GT(lod_DecodeStrip(lv, idx, 65536, &count, &span, &kind), 0);
            std::vector<bool> used((size_t)n, false);
            for (int32_t i = 0; i < count; i++)
                used[idx[i]] = true;
            for (int32_t i : edge)
                *allLists = *allLists && used[(size_t)i];
        }
    };
    int32_t checked = 0;
    for (int32_t L = 1; L <= 3; L++) {
        const int32_t T = LOD_GRID >> L;
        for (int32_t row = 0; row < LOD_GRID; row += T)
            for (int32_t column = 0; column < LOD_GRID; column += T) {
                std::vector<int32_t> coarse, fine;
                bool all = false;
                border(L, row, column, &coarse, &all);
                EXPECT_TRUE(all) << "level " << L << " at " << row << ", " << column;
                // The level 4 tiles inside along the border: their points on
                // the coarse tile's border are the coarse tile's.
                for (int32_t r = row; r < row + T; r += 64)
                    for (int32_t c = column; c < column + T; c += 64) {
                        if (r != row && c != column && r + 64 != row + T && c + 64 != column + T) continue;
                        std::vector<int32_t> points;
                        bool fineAll = false;
                        border(4, r, c, &points, &fineAll);
                        EXPECT_TRUE(fineAll);
                        for (int32_t p : points) {
                            const int32_t pr = p / 2048, pc = p % 2048;
                            if (pr == row || pr == row + T || pc == column || pc == column + T) fine.push_back(p);
                        }
                    }
                std::sort(coarse.begin(), coarse.end());
                std::sort(fine.begin(), fine.end());
                fine.erase(std::unique(fine.begin(), fine.end()), fine.end());
                EXPECT_EQ(coarse, fine) << "level " << L << " at " << row << ", " << column;
                checked++;
            }
    }
    EXPECT_EQ(checked, 4 + 16 + 64);
}

} // namespace
