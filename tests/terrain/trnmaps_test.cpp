// The terrain's maps from their files: the height field and its smoothing,
// the min/max pyramid, the shadow march and its cache, material and foliage
// maps, the colour map, the tile-strip table, and the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/loaderr.h"
#include "core/mem.h"
#include "core/str.h"
#include "gfx/gtex.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/imgtest.h"
#include "support/testfs.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"

namespace {

// Terrain is global state that outlives a test, so this fixture empties it both before and after
// each one. A test stages file names and settings in def, and the loaders read them from Terrain
// only after polytrn_CopyDefToState has copied them across.
class TrnMapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("trnmaps");
        // The maps are freed first, while Terrain still holds their pointers. Clearing the state
        // first would lose the pointers and leak the blocks.
        polytrn_FreeMaps();
        polytrn_ClearState(&Terrain);
        polytrn_ClearDef(&def);
        sys_ClearLoadErrors();
    }
    void TearDown() override
    {
        polytrn_FreeMaps();
        polytrn_ClearState(&Terrain);
        sys_ClearLoadErrors();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    // The field arrives as a bare pointer, so nothing checks its size here: it must be an array of
    // TERRAIN_NAME_LEN characters.
    void SetName(char* field, const char* name) { str_Copy(field, TERRAIN_NAME_LEN, Path(name).c_str()); }
    // A failed ASSERT in a void helper returns from the helper only. The calling test runs on, so
    // later failures may merely follow from a file that was not written.
    void WriteBytes(const char* name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(test_WriteFile(Path(name), std::string(bytes.begin(), bytes.end())));
    }
    // A 32-bit uncompressed TGA, bottom-up, written byte by byte here: the
    // 18-byte header, then B, G, R, A from the last row up.
    void WriteTga(const char* name, int w, int h, uint32_t (*pixel)(int x, int y))
    {
        // Width and height go in low byte first, so 1024 becomes 0, 4. The last byte, 8, declares
        // eight alpha bits and leaves the top-down flag clear, which is why the loop below starts
        // at the bottom row.
        std::vector<uint8_t> b = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8),
            (uint8_t)h, (uint8_t)(h >> 8), 32, 8 };
        for (int y = h - 1; y >= 0; y--)
            for (int x = 0; x < w; x++) {
                // The pixel is packed as ARGB, so taking its bytes from the low end gives the
                // file's order: 0xFF102030 is written as 30 20 10 FF.
                uint32_t p = pixel(x, y);
                b.push_back((uint8_t)p);
                b.push_back((uint8_t)(p >> 8));
                b.push_back((uint8_t)(p >> 16));
                b.push_back((uint8_t)(p >> 24));
            }
        WriteBytes(name, b);
    }
    // Copies the whole of def, not just the depth fields. Other map names must therefore be set in
    // def before this call; after it, a test has to change Terrain.def itself or copy again.
    void LoadDepth(const std::vector<uint8_t>& depth, int32_t scale)
    {
        WriteBytes("depth.raw", depth);
        SetName(def.depthMapFile, "depth.raw");
        def.scale = scale;
        polytrn_CopyDefToState(&Terrain, &def);
        ASSERT_EQ(polytrn_LoadHeightField(), 0);
    }
    int32_t H(int r, int c) const { return Terrain.heightField[r * 1024 + c]; }
    // Matches a substring of any recorded error, so an entry left by an earlier step also counts.
    // Clear the list between two checks in one test.
    bool HasLoadError(const char* detail)
    {
        for (int32_t i = 0; i < sys_LoadErrorCount(); i++)
            if (std::strstr(sys_LoadErrorText(i), detail)) return true;
        return false;
    }

    std::string dir;
    TerrainDef def;
};

// 255 x 128 = 32640. The smoothing weights add up to 16 and are divided out again, so smoothed
// cells and untouched margin cells must agree. The sampled rows and columns include both sides of
// the quadrant border at 511 and 512.
TEST_F(TrnMapsTest, FullDepthMapAtScale128IsFlatAt32640)
{
    LoadDepth(std::vector<uint8_t>(1 << 20, 255), 128);
    for (int i : { 0, 1, 2, 300, 499, 500, 511, 512, 514, 1000, 1023 })
        for (int j : { 0, 3, 257, 511, 512, 700, 1023 })
            ASSERT_EQ(H(i, j), 32640) << i << "," << j;
    EXPECT_EQ(sys_LoadErrorCount(), 0);
}

// Each 512 x 512 quadrant is smoothed on its own with a 3 x 3 kernel: 4 in the centre, 2 at the
// sides, 1 at the corners. Rows and columns 0, 1 and 500 to 511 of a quadrant keep their raw
// value, here 16 x 16 = 256.
TEST_F(TrnMapsTest, SmoothingSpreadsAnInteriorByteButKeepsTheMarginSpikes)
{
    std::vector<uint8_t> depth(1 << 20, 0);
    depth[(512 + 100) * 1024 + 512 + 100] = 16; // interior of the lower-right quadrant
    depth[(512 + 1) * 1024 + 512 + 200] = 16; // row 1 of the same quadrant
    depth[(512 + 300) * 1024 + 512 + 505] = 16; // inside the 12-cell high margin
    LoadDepth(depth, 16);
    // (kernel weight x 16 x 16) >> 4 = 16 x weight
    EXPECT_EQ(H(612, 612), 64);
    // Side neighbours have weight 2 and give 32, the diagonal one has weight 1 and gives 16, and
    // two cells away the kernel no longer reaches the spike.
    EXPECT_EQ(H(611, 612), 32);
    EXPECT_EQ(H(612, 613), 32);
    EXPECT_EQ(H(613, 613), 16);
    EXPECT_EQ(H(614, 612), 0);
    EXPECT_EQ(H(513, 712), 256); // the spike stays
    EXPECT_EQ(H(512, 712), 0); // row 0 is margin too
    // The spike lies directly above this cell, at weight 2: 256 x 2 / 16 = 32.
    EXPECT_EQ(H(514, 712), 32); // row 2 is smoothed and sees it
    EXPECT_EQ(H(812, 1017), 256);
    EXPECT_EQ(H(812, 1011), 0); // column 499 of the quadrant, smoothed, two away
    EXPECT_EQ(H(812, 1016), 0); // margin, not smoothed
}

// The cells checked all lie in quadrant margins, so smoothing does not blend the last filled row
// with the zeros after it. An inner cell of row 9 would instead get 12/16 of 5120, which is 3840.
TEST_F(TrnMapsTest, ShortDepthMapIsZeroFilledWithALoadError)
{
    std::vector<uint8_t> depth(1024 * 10, 40); // ten rows
    LoadDepth(depth, 128);
    EXPECT_EQ(H(0, 5), 40 * 128);
    EXPECT_EQ(H(9, 1023), 40 * 128);
    EXPECT_EQ(H(10, 0), 0);
    EXPECT_EQ(H(1023, 1023), 0);
    EXPECT_TRUE(HasLoadError("depthmap"));
}

// Unlike a short file, an absent one is an accepted case: the call succeeds, the field is still
// allocated and zeroed, and no load error is recorded.
TEST_F(TrnMapsTest, MissingDepthMapLeavesAFlatFieldWithoutError)
{
    SetName(def.depthMapFile, "none.raw");
    polytrn_CopyDefToState(&Terrain, &def);
    ASSERT_EQ(polytrn_LoadHeightField(), 0);
    ASSERT_NE(Terrain.heightField, nullptr);
    EXPECT_EQ(H(77, 99), 0);
    EXPECT_EQ(sys_LoadErrorCount(), 0);
}

// Heights are reduced to bytes by dividing by 128, the minimum rounded down and the maximum
// rounded up, so a byte pair always encloses the true heights. The two odd samples sit in opposite
// corners, where smoothing leaves them alone.
TEST_F(TrnMapsTest, PyramidRootHoldsTheFieldsByteMinimumAndMaximum)
{
    std::vector<uint8_t> depth(1 << 20, 100);
    depth[0] = 3; // corner margin: unsmoothed
    depth[1023 * 1024 + 1023] = 250;
    LoadDepth(depth, 128);
    ASSERT_EQ(polytrn_BuildPyramid(), 0);
    // Level 0 is 512 pairs wide and each level halves that, so level 9 is a single pair.
    // pyramidLevel counts from the finest level, pyramidByDepth from the root.
    const uint8_t* root = Terrain.pyramidLevel[9];
    EXPECT_EQ(root, Terrain.pyramid + TERRAIN_PYRAMID_BYTES - 4);
    EXPECT_EQ(root, Terrain.pyramidByDepth[0]);
    EXPECT_EQ(root[0], (3 * 128) >> 7);
    EXPECT_EQ(root[1], (250 * 128 + 127) >> 7);
    // level 0 covers 3 x 3 samples: pair (0, 0) sees sample (2, 2) too
    const uint8_t* l0 = Terrain.pyramidLevel[0];
    EXPECT_EQ(l0[0], 3);
    EXPECT_EQ(l0[1], 100);
    // pair (511, 511) wraps to row and column 0
    EXPECT_EQ(l0[2 * (511 * 512 + 511)], 3);
    // The last pair covers samples 1022, 1023 and, wrapped, 0 on both axes. It therefore sees both
    // corners, 3 and 250.
    EXPECT_EQ(l0[2 * (511 * 512 + 511) + 1], 250);
}

// The progress hook is a plain function without arguments, so the count has to live outside the
// test. The test resets it before each march.
static int s_marchColumns;
static void CountColumn()
{
    s_marchColumns++;
}

// Heights are in 1/256 units. A ray drops one unit while moving 0.7 cells along plus x, so the
// shadow of the 200-unit column falls by about 1.43 units per cell: 200 - 10 / 0.7 = 185.7 after
// ten cells, and level with the 100-unit ground after 70.
TEST_F(TrnMapsTest, ShadowMarchRisesBehindAColumnAlongPlusXOnly)
{
    std::vector<uint16_t> heights(1 << 20, 100 * 256), shadow(1 << 20);
    heights[500 * 1024 + 500] = 200 * 256;
    s_marchColumns = 0;
    TerrainShadowProgress = CountColumn;
    polytrn_MarchShadows(heights.data(), shadow.data());
    // The hook is global as well, so it is taken out again before other tests run a march.
    TerrainShadowProgress = nullptr;
    EXPECT_EQ(s_marchColumns, 1024);
    auto S = [&](int r, int c) { return (int32_t)shadow[r * 1024 + c]; };
    EXPECT_GT(S(500, 510), 180 * 256); // ~185.7 units ten cells behind
    EXPECT_LT(S(500, 510), 190 * 256);
    EXPECT_GT(S(500, 550), 120 * 256); // ~128.6 units fifty cells behind
    EXPECT_LE(S(500, 600), 101 * 256); // back on the ground after 70 cells
    EXPECT_LE(S(500, 490), 101 * 256); // in front of it only the ground
    EXPECT_LE(S(499, 510), 101 * 256); // the next row is not shaded
    EXPECT_LE(S(501, 510), 101 * 256);
}

// The march step by step as its rule gives it: for each start column, each
// row, 256 steps of a ray that marks what it passes once it has met the
// ground. Only the rows asked for are marched.
static void MarchRowsOneRayAtATime(
    const uint16_t* heights, uint16_t* shadow, const std::vector<int>& rows)
{
    // A row takes 1024 x 256 steps, hence the short list of rows. The order of the loops does not
    // matter, because rows are independent and each cell keeps the maximum over its rays.
    for (int i = 0; i < 1024; i++)
        for (int j : rows) {
            // 0xB33300 is 256 steps of 0xB333, so the ray starts that far back and its last step
            // lands exactly on column i as z reaches 0.
            int32_t x = i * 65536 - 0xB33300, z = 0x1000000;
            bool touched = false;
            for (int n = 0; n < 256; n++) {
                x += 0xB333;
                // Stepping before the test keeps the height within 16 bits: the first value
                // compared is 255 units, or 0xFF00, whereas the starting 256 units would not fit.
                z -= 0x10000;
                // The mask wraps columns left of the map to the right edge. For i = 0 the first
                // step is at about -178.5, which shifts down to -179 and becomes column 845.
                const int32_t c = (x >> 16) & 1023, s = z >> 8;
                if (heights[j * 1024 + c] >= s) touched = true;
                // Several rays cross a column, and one ray can land in it twice because a step is
                // shorter than a cell. Keeping the larger value makes the result independent of
                // their order.
                if (touched && shadow[j * 1024 + c] < s) shadow[j * 1024 + c] = (uint16_t)s;
            }
        }
}

TEST_F(TrnMapsTest, ShadowMarchMatchesOneRayAtATimeOnRandomFields)
{
    // A fixed seed repeats the same fields on each run, so a reported field, row and column can be
    // reproduced.
    std::mt19937 rng(20261216);
    std::vector<uint16_t> heights(1 << 20), shadow(1 << 20), expected(1 << 20);
    for (int field = 0; field < 4; field++) {
        // Rows of every kind: noise over the whole range or low, a flat
        // floor with lone peaks, the top value (a ray meets it on its
        // first step), heights exactly on a ray's steps and empty rows.
        for (int r = 0; r < 1024; r++) {
            uint16_t* row = heights.data() + r * 1024;
            const int kind = (int)(rng() % 6);
            const uint32_t floor = rng() % 4096;
            for (int c = 0; c < 1024; c++) {
                switch (kind) {
                case 0: row[c] = (uint16_t)rng(); break;
                // Heights under 3000 are below 12 units, so a ray can meet them only in its last
                // twelve steps.
                case 1: row[c] = (uint16_t)(rng() % 3000); break;
                // The largest sum is 4095 + 59999 = 64094, so a peak does not overflow 16 bits and
                // wrap to a low value.
                case 2: row[c] = (uint16_t)(rng() % 64 == 0 ? floor + rng() % 60000 : floor); break;
                case 3: row[c] = rng() % 200 == 0 ? 65535 : 0; break;
                // Multiples of 256 equal a ray's height exactly at some step, which tells a
                // meeting at "greater or equal" from one at "greater".
                case 4: row[c] = (uint16_t)(rng() % 8 == 0 ? (rng() % 256) * 256 : 0); break;
                default: row[c] = 0; break;
                }
            }
        }
        std::vector<int> rows = { 0, 1023 };
        // A row drawn twice does no harm, since marching it again leaves the same maxima.
        for (int k = 0; k < 30; k++)
            rows.push_back((int)(rng() % 1024));
        polytrn_MarchShadows(heights.data(), shadow.data());
        // Only the expected map is cleared. shadow still holds the previous field's result, so the
        // comparison also requires the march to start from zero by itself.
        std::fill(expected.begin(), expected.end(), 0);
        MarchRowsOneRayAtATime(heights.data(), expected.data(), rows);
        for (int r : rows)
            for (int c = 0; c < 1024; c++)
                ASSERT_EQ(shadow[r * 1024 + c], expected[r * 1024 + c]) << "field " << field << " row " << r
                                                                        << " column " << c;
    }
}

TEST_F(TrnMapsTest, ShadowCacheReadsBackWithinTheDroppedBitsAndAWrongOneIsRebuilt)
{
    std::vector<uint8_t> depth(1 << 20, 20);
    for (int r = 0; r < 1024; r++)
        depth[r * 1024 + 300] = 200;
    LoadDepth(depth, 128);
    const std::string cache = Path("mission.smp");
    ASSERT_EQ(polytrn_BuildShadowMap(cache.c_str(), 1), 0);
    // A copy is needed because the later builds replace the contents of Terrain.shadowMap.
    std::vector<uint16_t> marched(Terrain.shadowMap, Terrain.shadowMap + (1 << 20));
    ASSERT_TRUE(test_FileExists(cache));
    ASSERT_EQ(polytrn_BuildShadowMap(cache.c_str(), 0), 0);
    int32_t worst = 0;
    for (int i = 0; i < 1 << 20; i++) {
        // The cached value may only be lower than the marched one, and by at most 127: the seven
        // low bits are dropped, not rounded.
        int32_t d = marched[i] - Terrain.shadowMap[i];
        worst = d > worst ? d : worst;
        ASSERT_GE(d, 0);
    }
    EXPECT_LE(worst, 127);
    // A cache of another size (and plain junk) is rebuilt by the march.
    std::vector<uint8_t> idx(16 * 16, 9);
    uint32_t pal[256] = {};
    ASSERT_EQ(imgtest_WritePal8(cache, idx, 16, 16, pal), 0);
    ASSERT_EQ(polytrn_BuildShadowMap(cache.c_str(), 0), 0);
    // Here the match must be exact. Values read from a cache could differ in their low bits, so
    // equality points to a fresh march.
    EXPECT_EQ(0, std::memcmp(marched.data(), Terrain.shadowMap, 2 << 20));
    WriteBytes("mission.smp", { 'j', 'u', 'n', 'k' });
    ASSERT_EQ(polytrn_BuildShadowMap(cache.c_str(), 0), 0);
    EXPECT_EQ(0, std::memcmp(marched.data(), Terrain.shadowMap, 2 << 20));
}

// The exponent is the base-2 logarithm of the side, as in 256 to 8. A side of 2048 is a square
// power of two but is refused too. The refused sizes follow accepted ones without a reset, so they
// also show that the previous map and exponent are dropped.
TEST_F(TrnMapsTest, MaterialMapNeedsASquarePowerOfTwoSide)
{
    struct Case
    {
        int w, h;
        bool map;
        int exp;
    } cases[] = { { 256, 256, true, 8 }, { 1024, 1024, true, 10 }, { 1, 1, true, 0 }, { 64, 32, false, 0 },
        { 48, 48, false, 0 }, { 2048, 2048, false, 0 } };
    uint32_t pal[256] = {};
    for (const Case& c : cases) {
        std::vector<uint8_t> idx((size_t)(c.w * c.h), 4);
        ASSERT_EQ(imgtest_WritePal8(Path("mat.pcx"), idx, c.w, c.h, pal), 0);
        SetName(def.charMapFile, "mat.pcx");
        polytrn_CopyDefToState(&Terrain, &def);
        polytrn_LoadMaterialMap();
        EXPECT_EQ(Terrain.materialMap != nullptr, c.map) << c.w << "x" << c.h;
        EXPECT_EQ(Terrain.materialExp, c.exp);
        if (c.map) {
            EXPECT_EQ(Terrain.materialMap[c.w * c.h - 1], 4);
        }
    }
    SetName(def.charMapFile, "absent.pcx");
    polytrn_CopyDefToState(&Terrain, &def);
    polytrn_LoadMaterialMap();
    EXPECT_EQ(Terrain.materialMap, nullptr);
    // The list was not cleared since the start of the test, so this covers the refused sizes as
    // well as the absent file.
    EXPECT_EQ(sys_LoadErrorCount(), 0);
}

// Set i contributes bit i. Code 1 is listed by set 0 alone and gives 1; code 2 is in sets 0 and 1
// and gives 1 | 2 = 3; code 3 belongs only to the set without a graphic and gives 0.
TEST_F(TrnMapsTest, FoliageMapHoldsTheMasksOfTheSetsThatListEachCode)
{
    std::vector<uint8_t> idx(4 * 4, 0);
    idx[1] = 1;
    idx[2] = 2;
    idx[3] = 3;
    uint32_t pal[256] = {};
    ASSERT_EQ(imgtest_WritePal8(Path("fol.pcx"), idx, 4, 4, pal), 0);
    SetName(def.foliageMapFile, "fol.pcx");
    def.foliageCount = 3;
    str_Copy(def.foliage[0].graphic, TERRAIN_NAME_LEN, "bush");
    def.foliage[0].match[0] = 1;
    def.foliage[0].match[1] = 2;
    str_Copy(def.foliage[1].graphic, TERRAIN_NAME_LEN, "tree");
    // The code stands in slot 3 with the slots before it left unset, so the search must look at
    // every slot and not stop at the first gap.
    def.foliage[1].match[3] = 2;
    def.foliage[2].match[0] = 3; // no model: never placed
    polytrn_CopyDefToState(&Terrain, &def);
    polytrn_LoadFoliageMap();
    ASSERT_NE(Terrain.foliageMap, nullptr);
    EXPECT_EQ(Terrain.foliageExp, 2);
    EXPECT_EQ(Terrain.foliageMap[0], 0);
    EXPECT_EQ(Terrain.foliageMap[1], 1);
    EXPECT_EQ(Terrain.foliageMap[2], 3);
    EXPECT_EQ(Terrain.foliageMap[3], 0);
}

TEST_F(TrnMapsTest, TileStripTableMapsKindsToMaterials)
{
    ASSERT_TRUE(test_WriteFile(Path("strip.TSD"),
        "INDEX_5 TSD_GRASS\r\nindex_7 tsd_snow\r\nINDEX_256 TSD_MUD\r\nINDEX_-1 TSD_MUD\r\n"
        "INDEX_9 TSD_NOSUCH\r\nINDEX_x TSD_MUD\r\nOTHER_4 TSD_MUD\r\nINDEX_255 TSD_FLESH\r\nINDEX_12\r\n"));
    // A leftover entry that must be gone afterwards: the loader clears the table first, and the
    // line with the unknown material does not fill entry 9.
    Terrain.materialTable[9] = 4;
    polytrn_LoadTileStripTable(Path("strip.TSD").c_str());
    uint8_t want[256] = {};
    want[5] = TSD_GRASS;
    want[7] = TSD_SNOW;
    want[255] = TSD_FLESH;
    // Comparing the whole table also catches a bad line that lands elsewhere, such as index 256
    // wrapping round to entry 0.
    EXPECT_EQ(0, std::memcmp(want, Terrain.materialTable, 256));
    EXPECT_EQ(polytrn_MaterialCode("tsd_hmetal"), 18);
}

// Entries of 0 get no line, and the others are written in rising index order. Reading the file
// back restores the zeros because the loader clears the table first.
TEST_F(TrnMapsTest, TsdWriterWritesTheLinesTheReaderTakes)
{
    uint8_t table[256] = {};
    table[5] = TSD_GRASS;
    table[200] = TSD_WOOD;
    ASSERT_EQ(polytrn_WriteTsd(Path("w.TSD").c_str(), table), 0);
    EXPECT_EQ(test_ReadFile(Path("w.TSD")), "INDEX_5 TSD_GRASS\r\nINDEX_200 TSD_WOOD\r\n");
    polytrn_LoadTileStripTable(Path("w.TSD").c_str());
    EXPECT_EQ(0, std::memcmp(table, Terrain.materialTable, 256));
}

// Green follows x and blue follows y, so swapped axes or flipped rows would show. Alpha varies
// too, which makes the premultiplication visible.
static uint32_t ColorPixel(int x, int y)
{
    return (uint32_t)((x + y) & 255) << 24 | 0x80 << 16 | (uint32_t)(x & 255) << 8 | (uint32_t)(y & 255);
}
static uint32_t SmallPixel(int, int)
{
    return 0xFF102030;
}

TEST_F(TrnMapsTest, ColourMapIsPremultipliedAndItsCoarseCopyAveragesWithWater)
{
    WriteTga("color.tga", 1024, 1024, ColorPixel);
    SetName(def.colorMapFile, "color.tga");
    std::vector<uint8_t> depth(1 << 20, 200);
    depth[0] = 0; // row 0 of coarse texel (0, 0) under water
    LoadDepth(depth, 128);
    // White gives a light factor of 255. In the coarse sums below, the shift by 12 divides by 16
    // samples and by 256: a dry texel gets 16 x 128 x 255 >> 12 = 127, the partly flooded one 1792
    // x 255 >> 12 = 111.
    Terrain.terrainColor = 0xFFFFFFFF;
    ASSERT_EQ(polytrn_InitMaps(50 << 16, 0), 0); // water at 50 units: depth byte 100
    ASSERT_NE(Terrain.colorMap, nullptr);
    // pixel (x 300, y 10): A = 310 & 255 = 54, R 0x80, G 44, B 10
    uint32_t a = 54;
    EXPECT_EQ(Terrain.colorMap[10 * 1024 + 300],
        a << 24 | (0x80 * a >> 8) << 16 | (44 * a >> 8) << 8 | (10 * a >> 8));
    // World y runs opposite to the map's rows, so row 10 is reached at y = -10 units.
    EXPECT_EQ(polytrn_ColorAt(300 << 16, -(10 << 16)), Terrain.colorMap[10 * 1024 + 300]);
    // coarse (0, 1): sixteen dry samples; R = 16 x 0x80 x 255 >> 12
    EXPECT_EQ((Terrain.coarseColorMap[1] >> 16) & 255, (16u * 0x80 * 255) >> 12);
    // coarse (0, 0): the byte at row 0, column 0 decides its first row of
    // samples: four under water (R / 4 + 32), twelve dry
    EXPECT_EQ((Terrain.coarseColorMap[0] >> 16) & 255, ((4u * (0x20 + 32) + 12u * 0x80) * 255) >> 12);
    EXPECT_EQ(TerrainChecks.scale, 128);
    EXPECT_EQ(sys_LoadErrorCount(), 0);
}

TEST_F(TrnMapsTest, ColourMapOfAnotherSizeOrMissingGivesItsLoadError)
{
    LoadDepth(std::vector<uint8_t>(1 << 20, 1), 128);
    WriteTga("small.tga", 512, 512, SmallPixel);
    // LoadDepth has already copied def, so the name goes straight into Terrain.def; a change to
    // def would not be seen.
    SetName(Terrain.def.colorMapFile, "small.tga");
    EXPECT_EQ(polytrn_InitMaps(0, 0), -1);
    EXPECT_TRUE(HasLoadError("colortga"));
    EXPECT_EQ(Terrain.colorMap, nullptr);
    sys_ClearLoadErrors();
    SetName(Terrain.def.colorMapFile, "absent.tga");
    EXPECT_EQ(polytrn_InitMaps(0, 0), -1);
    EXPECT_TRUE(HasLoadError("colormap"));
}

TEST_F(TrnMapsTest, WritersAndTheToolLoaderMakeAWholeTerrain)
{
    std::vector<uint8_t> depth(1 << 20);
    // i >> 12 is the row divided by 4, so each value fills four whole rows and the last one, 255,
    // still fits a byte.
    for (int i = 0; i < 1 << 20; i++)
        depth[i] = (uint8_t)(i >> 12);
    ASSERT_EQ(polytrn_WriteDepthMap(Path("t.raw").c_str(), depth.data()), 0);
    EXPECT_EQ(test_ReadFile(Path("t.raw")), std::string(depth.begin(), depth.end()));
    std::vector<uint32_t> color(1 << 20, 0xFF406080);
    ASSERT_EQ(polytrn_WriteColorTga(Path("t.tga").c_str(), color.data(), 1024, 1024), 0);
    std::vector<uint8_t> mat(64 * 64, TSD_SAND);
    ASSERT_EQ(polytrn_WriteIndexPcx(Path("t.pcx").c_str(), mat.data(), 64), 0);
    SetName(def.depthMapFile, "t.raw");
    SetName(def.colorMapFile, "t.tga");
    SetName(def.charMapFile, "t.pcx");
    // Only sector (0, 0) gets terrain. Row 700 below lies in the next sector down, so its height
    // is 0 whatever the depth file holds.
    def.sectors[0][0] = 1;
    ASSERT_EQ(polytrn_LoadMapsFromDef(&def, nullptr, 0), 0);
    EXPECT_EQ(polytrn_HeightAt(5 << 16, -(700 << 16)) >> 8, 0);
    // Rows 400 to 403 all hold 100, so the neighbours of row 402 are equal and smoothing leaves
    // exactly 100 x 128, or 50 units.
    EXPECT_EQ(polytrn_HeightAt(5 << 16, -(402 << 16)), (402 >> 2) * 128 << 8);
    EXPECT_EQ(polytrn_MaterialAt(5 << 16, -(402 << 16)), TSD_SAND);
    EXPECT_EQ(polytrn_ColorAt(0, 0),
        0xFFu << 24 | (0x40 * 255 >> 8) << 16 | (0x60 * 255 >> 8) << 8 | (0x80 * 255 >> 8));
    for (int kind = 0; kind <= TERRAIN_MAP_COLOR; kind++) {
        std::string out = Path("map.png");
        ASSERT_EQ(polytrn_WriteMapPng(kind, out.c_str()), 0) << kind;
        std::string png = test_ReadFile(out);
        // The size is checked first because substr throws when its start lies past the end. The
        // comparison then skips byte 0, as a PNG signature begins with a non-text byte before its
        // three letters.
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
    }
    EXPECT_EQ(polytrn_MapKindByName("Smoothed"), TERRAIN_MAP_SMOOTH);
    EXPECT_EQ(polytrn_MapKindByName("color"), TERRAIN_MAP_COLOR);
    EXPECT_EQ(polytrn_MapKindByName("sky"), -1);
}

// Quadrant q of the colour image: 0 top-left, 1 bottom-left, 2 top-right,
// 3 bottom-right (rows grow downwards).
static uint32_t QuadrantPixel(int x, int y)
{
    static const uint32_t colours[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    // The lower half sets bit 0 and the right half bit 1, so (600, 100) gives index 2, blue. This
    // is the numbering of Terrain.colorTex.
    return colours[(y >= 512 ? 1 : 0) | (x >= 512 ? 2 : 0)];
}

class TrnMapsDeviceTest : public TrnMapsTest
{
protected:
    void SetUp() override
    {
        TrnMapsTest::SetUp();
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        ASSERT_NE(gfxtest_OpenDevice(window, &profile, 640, 480), nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of setup: the textures go while their device still
        // exists, then the device and window, then the base fixture's maps.
        polytrn_FreeMapTextures();
        gfxtest_End();
        TrnMapsTest::TearDown();
    }
    // Reads texel i, counted row by row, and the caller must keep i inside the texture. On a
    // missing texture or failed read it returns a marker whose colour and alpha match none of the
    // values the tests expect, so the check fails instead of crashing.
    static uint32_t Texel(GTexture* t, int i)
    {
        int32_t w = 0, h = 0;
        if (!t || gtex_GetSize(t, &w, &h) != 0) return 0xDEADBEEF;
        std::vector<uint32_t> px((size_t)(w * h));
        if (gtex_ReadPixels(t, px.data(), 0) != 0) return 0xDEADBEEF;
        return px[(size_t)i];
    }
    HWND window = nullptr;
    D3DRecProfile profile;
};

TEST_F(TrnMapsDeviceTest, QuadrantTexturesServeTheirSectorSlots)
{
    WriteTga("quad.tga", 1024, 1024, QuadrantPixel);
    SetName(def.colorMapFile, "quad.tga");
    LoadDepth(std::vector<uint8_t>(1 << 20, 9), 128);
    for (int shader = 0; shader < 2; shader++) {
        Terrain.pixelShader = shader;
        ASSERT_EQ(polytrn_InitMaps(0, 1), 0);
        // Alpha is left out, as only RGB is compared. Even an exact texture would differ slightly,
        // since premultiplying by 255 turns 255 into 254.
        const uint32_t want[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF };
        for (int q = 0; q < 4; q++) {
            ASSERT_NE(Terrain.colorTex[q], nullptr);
            EXPECT_TRUE(gfxtest_NearRgb(Texel(Terrain.colorTex[q], 100 * 512 + 100), want[q], 17)) << q;
        }
        EXPECT_EQ(Terrain.colorTex[0], gtex_Find("Colormap0"));
        // the generated textures: a 4 x 4 clip pattern and a checkerboard
        EXPECT_EQ(Texel(Terrain.clipTex, 2) >> 24, 0xFFu);
        EXPECT_EQ(Texel(Terrain.clipTex, 1) >> 24, 0u);
        EXPECT_TRUE(gfxtest_NearRgb(Texel(Terrain.tempTex, 0), 0xFFC040, 17));
        EXPECT_TRUE(gfxtest_NearRgb(Texel(Terrain.tempTex, 1), 0xFF40C0, 17));
        EXPECT_NE(Terrain.noiseTex, nullptr);
        EXPECT_NE(Terrain.depthSpinTex, nullptr);
        // Freeing must clear the pointers and also remove the textures from the lookup by name, so
        // that the second pass, with the other pixelShader setting, builds its own.
        polytrn_FreeMapTextures();
        EXPECT_EQ(Terrain.colorTex[0], nullptr);
        EXPECT_EQ(gtex_Find("Colormap0"), nullptr);
    }
}

} // namespace
