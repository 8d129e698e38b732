// The terrain queries over hand-made maps: sector lookup and outside answers,
// exact and bilinear heights with the quadrant locks, the coarse height, the
// line-of-sight and segment marches with their refinement, material with
// overrides, shadow factor, colours and foliage masks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/files_env.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"

namespace {

constexpr int32_t U = 0x10000; // one world unit

class TrnQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        polytrn_FreeMaps();
        polytrn_ClearState(&Terrain);
        heights.assign(1 << 20, 0);
        // Sector (0, 0) is quadrant 0, (1, 0) quadrant 2 (right half),
        // (0, 1) quadrant 1 (lower half), (1, 1) quadrant 3.
        Terrain.SectorMap[0][0] = 1;
        Terrain.SectorMap[0][1] = 3;
        Terrain.SectorMap[1][0] = 2;
        Terrain.SectorMap[1][1] = 4;
        Terrain.heightField = heights.data();
    }
    void TearDown() override
    {
        // the maps below are the test's own, not heap blocks
        polytrn_ClearState(&Terrain);
    }
    void Set(int r, int c, int32_t s) { heights[(size_t)(r * 1024 + c)] = (uint16_t)s; }
    // Rebuilds the pyramid over the test's field (heap block, freed here).
    void Pyramid()
    {
        uint16_t* mine = Terrain.heightField;
        ASSERT_EQ(polytrn_BuildPyramid(), 0);
        Terrain.heightField = mine;
    }
    void FreePyramid()
    {
        Terrain.heightField = nullptr;
        polytrn_FreeMaps();
        Terrain.heightField = heights.data();
    }
    // World point of cell (row, column) of quadrant 0 plus fractions.
    static int32_t X(int c, int32_t f = 0) { return c * U + f; }
    static int32_t Y(int r, int32_t f = 0) { return -(r * U + f); }

    std::vector<uint16_t> heights;
};

TEST_F(TrnQueryTest, PointsOutsideTheSectorMapAnswerOutside)
{
    std::fill(heights.begin(), heights.end(), 1000);
    uint8_t mat[1] = { 3 };
    Terrain.materialMap = mat;
    Terrain.materialWidth = 1;
    // sector x 2 is 0; beyond the map clamps to column 15, also 0
    const int32_t outside[][2]
        = { { 2 << 25, Y(5) }, { 0x7FFF0000, Y(5) }, { X(5), -(3 << 25) }, { X(5), -(2 << 25) - U } };
    for (const auto& p : outside) {
        EXPECT_EQ(polytrn_HeightAt(p[0], p[1]), 0);
        EXPECT_EQ(polytrn_HeightAtSmooth(p[0], p[1]), 0);
        EXPECT_EQ(polytrn_MaterialAt(p[0], p[1]), TSD_UNDERWATER);
        int32_t dx = 77, dv = 88;
        polytrn_HeightGradientAt(p[0], p[1], &dx, &dv);
        EXPECT_EQ(dx, 77);
        EXPECT_EQ(dv, 88);
    }
    // negative x clamps to sector column 0, which has terrain
    EXPECT_EQ(polytrn_HeightAt(-(5 << 25), Y(5)), 1000 << 8);
    EXPECT_EQ(polytrn_MaterialAt(X(1), Y(1)), 3);
    Terrain.materialMap = nullptr;
    EXPECT_EQ(polytrn_MaterialAt(X(1), Y(1)), TSD_DIRT);
    EXPECT_EQ(polytrn_MaterialAt(2 << 25, Y(1)), TSD_DIRT);
}

TEST_F(TrnQueryTest, WithoutAHeightFieldEveryQueryAnswersOutside)
{
    Terrain.heightField = nullptr;
    EXPECT_EQ(polytrn_HeightAt(X(3), Y(3)), 0);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(3), Y(3)), 0);
    EXPECT_EQ(polytrn_HeightAtCell(X(3), 3 * U), 0);
    EXPECT_EQ(polytrn_CoarseHeightAt(X(30), Y(30)), 0);
    TerrainLastStep[0] = 12345;
    FixedVec a { X(10), Y(10), 5 * U }, b { X(300), Y(200), -5 * U }, hit { 1, 2, 3 };
    EXPECT_EQ(polytrn_LineOfSight(&a, &b, &hit), 0);
    EXPECT_EQ(hit.x, a.x);
    EXPECT_EQ(hit.y, a.y);
    EXPECT_EQ(hit.z, a.z);
    hit = { 1, 2, 3 };
    EXPECT_EQ(polytrn_SegmentIntersect(&a, &b, &hit), 0);
    EXPECT_EQ(hit.x, a.x);
    EXPECT_EQ(hit.y, a.y);
    EXPECT_EQ(TerrainLastStep[0], 0);
}

TEST_F(TrnQueryTest, SectorsPickTheirQuadrants)
{
    Set(7, 9, 11);
    Set(7, 512 + 9, 22);
    Set(512 + 7, 9, 33);
    Set(512 + 7, 512 + 9, 44);
    EXPECT_EQ(polytrn_HeightAt(X(9, 0x1234), Y(7, 0xFFFF)), 11 << 8);
    EXPECT_EQ(polytrn_HeightAt(X(512 + 9), Y(7)), 22 << 8);
    EXPECT_EQ(polytrn_HeightAt(X(9), Y(512 + 7)), 33 << 8);
    EXPECT_EQ(polytrn_HeightAt(X(512 + 9), Y(512 + 7)), 44 << 8);
    // with wrap the map repeats every 16 sectors
    Terrain.sectorMaskX = 0;
    EXPECT_EQ(polytrn_HeightAt((16 << 25) + X(9), Y(7)), 11 << 8);
    // the origin moves the map
    Terrain.sectorOriginX = 1;
    EXPECT_EQ(polytrn_HeightAt((1 << 25) + X(9), Y(7)), 11 << 8);
}

TEST_F(TrnQueryTest, SmoothHeightIsExactAtCornersAndTheMeanInTheMiddle)
{
    Set(20, 10, 100);
    Set(20, 11, 200);
    Set(21, 10, 300);
    Set(21, 11, 401);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(10), Y(20)), 100 << 8);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(11), Y(20)), 200 << 8);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(10), Y(21)), 300 << 8);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(11), Y(21)), 401 << 8);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(10, 0x8000), Y(20, 0x8000)), (100 + 200 + 300 + 401) * 256 / 4);
    // HeightAtCell takes map coordinates and agrees at the same points
    EXPECT_EQ(polytrn_HeightAtCell(X(10), 20 * U), 100 << 8);
    // its own arithmetic truncates: left 2 x 100 + 200 / 2 = 400, right
    // 2 x 200 + 201 / 2 = 601 (of 601.5), (400 + 201 / 2) << 7
    EXPECT_EQ(polytrn_HeightAtCell(X(10, 0x8000), 20 * U + 0x8000), (400 + 100) << 7);
    // both axes wrap at 1024 cells, with no sector map and no locks
    Set(1023, 1023, 100);
    Set(1023, 0, 300);
    Set(0, 1023, 100);
    Set(0, 0, 300);
    EXPECT_EQ(polytrn_HeightAtCell(X(1023, 0x8000), 1023 * U + 0x8000), 200 << 8);
    EXPECT_EQ(polytrn_HeightAtCell(X(2047), -U), 100 << 8);
}

TEST_F(TrnQueryTest, QuadrantLocksWrapTheNeighbourInsideTheQuadrant)
{
    Set(40, 511, 0);
    Set(40, 0, 1000);
    Set(40, 512, 5000);
    Set(511, 30, 0);
    Set(0, 30, 2000);
    Set(512, 30, 6000);
    int32_t x = X(511, 0x8000), y = Y(40);
    EXPECT_EQ(polytrn_HeightAtSmooth(x, y), 5000 * 256 / 2);
    Terrain.def.lockTopLeft[0] = 1;
    EXPECT_EQ(polytrn_HeightAtSmooth(x, y), 1000 * 256 / 2);
    EXPECT_EQ(polytrn_HeightAtSmooth(X(30), Y(511, 0x8000)), 6000 * 256 / 2);
    Terrain.def.lockTopLeft[1] = 1;
    EXPECT_EQ(polytrn_HeightAtSmooth(X(30), Y(511, 0x8000)), 2000 * 256 / 2);
    // the gradient's neighbours follow the same locks
    Set(40, 510, 300);
    int32_t dx = 0, dv = 0;
    polytrn_HeightGradientAt(X(511), Y(40), &dx, &dv);
    EXPECT_EQ(dx, 1000 - 300);
    Terrain.def.lockTopLeft[0] = 0;
    polytrn_HeightGradientAt(X(511), Y(40), &dx, &dv);
    EXPECT_EQ(dx, 5000 - 300);
    Set(39, 511, 50);
    Set(41, 511, 80);
    polytrn_HeightGradientAt(X(511), Y(40), &dx, &dv);
    EXPECT_EQ(dv, 80 - 50);
}

TEST_F(TrnQueryTest, CoarseHeightIsTheBlockMaximumAboveTheGround)
{
    std::fill(heights.begin(), heights.end(), 12800); // 50 units
    Set(100, 100, 25600);
    Pyramid();
    // far from the peak: the block maxima (12800 + 127) >> 7 = 100 -> 50 units
    EXPECT_EQ(polytrn_CoarseHeightAt(X(300), Y(300)), 100 << 15);
    // a point whose four blocks all hold the peak's block gets its maximum
    int32_t h = polytrn_CoarseHeightAt(X(100), Y(100));
    EXPECT_GE(h, 50 * U);
    EXPECT_LE(h, 100 * U);
    EXPECT_GE(h, polytrn_HeightAt(X(100), Y(100)) / 2);
    EXPECT_EQ(polytrn_CoarseHeightAt(3 << 25, Y(300)), 0); // moved 16 units back: sector 2
    FreePyramid();
}

TEST_F(TrnQueryTest, LineOfSightOverBlocksAndTheSea)
{
    std::fill(heights.begin(), heights.end(), 10 * 256); // 10 units everywhere
    // a 60-unit wall, columns 196-207: the 4-cell blocks 200-203 hold only wall
    for (int r = 0; r < 1024; r++)
        for (int c = 196; c <= 207; c++)
            Set(r, c, 60 * 256);
    Pyramid();
    FixedVec a { X(100), Y(50), 30 * U }, b { X(300), Y(50), 30 * U }, hit;
    EXPECT_EQ(polytrn_LineOfSight(&a, &b, &hit), 0);
    EXPECT_GE(hit.x, X(195)); // blocks are counted from x + 1 unit
    EXPECT_LE(hit.x, X(204));
    EXPECT_EQ(hit.z, 30 * U);
    a.z = b.z = 70 * U;
    EXPECT_EQ(polytrn_LineOfSight(&a, &b, nullptr), 1);
    // beside the wall and above the ground: clear
    FixedVec c { X(20), Y(50), 20 * U }, d { X(180), Y(400), 20 * U };
    EXPECT_EQ(polytrn_LineOfSight(&c, &d, nullptr), 1);
    // off the terrain only the sea (z <= 0) blocks
    FixedVec e { (2 << 25) + X(10), Y(10), 5 * U }, f { (2 << 25) + X(400), Y(10), 5 * U };
    EXPECT_EQ(polytrn_LineOfSight(&e, &f, nullptr), 1);
    f.z = -5 * U;
    EXPECT_EQ(polytrn_LineOfSight(&e, &f, &hit), 0);
    EXPECT_LE(hit.z, 0);
    // short segments compare each end with its cell
    FixedVec s0 { X(50), Y(50), 5 * U }, s1 { X(51), Y(50), 20 * U };
    EXPECT_EQ(polytrn_LineOfSight(&s0, &s1, &hit), 0);
    EXPECT_EQ(hit.x, s0.x);
    EXPECT_EQ(hit.y, s0.y);
    EXPECT_EQ(hit.z, s0.z);
    s0.z = 11 * U;
    EXPECT_EQ(polytrn_LineOfSight(&s0, &s1, nullptr), 1);
    FreePyramid();
}

TEST_F(TrnQueryTest, SegmentTestFindsTheGroundCellByCell)
{
    std::fill(heights.begin(), heights.end(), 10 * 256);
    Set(50, 150, 40 * 256); // one raised cell
    // the march looks at the sample nearest each step (coordinates + half a cell)
    FixedVec a { X(100), Y(50), 20 * U }, b { X(200), Y(50), 20 * U };
    EXPECT_EQ(polytrn_SegmentClear(&a, &b), 0);
    FixedVec miss { X(100), Y(60), 20 * U }, miss2 { X(200), Y(60), 20 * U };
    EXPECT_EQ(polytrn_SegmentClear(&miss, &miss2), 1);
    // a short segment wholly below the ground is "clear": both ends on one side
    FixedVec u0 { X(300), Y(300), 2 * U }, u1 { X(300, 0x100), Y(300), 3 * U }, hit;
    EXPECT_EQ(polytrn_SegmentTest(&u0, &u1, &hit), 1);
    EXPECT_EQ(hit.z, 10 * U);
    u1.z = 12 * U;
    EXPECT_EQ(polytrn_SegmentTest(&u0, &u1, &hit), 0);
    EXPECT_EQ(hit.x, u0.x);
    EXPECT_EQ(TerrainLastStep[0], 0);
}

TEST_F(TrnQueryTest, SegmentIntersectionLandsWithinASixteenthOfAStep)
{
    // a flat field and a slope rising one unit per cell along x
    struct Case
    {
        bool slope;
        int32_t z0, z1;
    } cases[] = { { false, 30, -10 }, { false, 50, 0 }, { true, 300, 0 }, { true, 250, 100 } };
    for (const Case& k : cases) {
        for (int r = 0; r < 512; r++)
            for (int c = 0; c < 512; c++)
                Set(r, c, k.slope ? c * 256 : 10 * 256);
        FixedVec a { X(5, 0x3000), Y(70, 0x7000), k.z0 * U }, b { X(400, 0x1234), Y(90, 0x100), k.z1 * U },
            hit;
        ASSERT_EQ(polytrn_SegmentIntersect(&a, &b, &hit), 0);
        // the last step is the march's; a sixteenth of it bounds the error
        // along the segment, so in height against the surface
        int64_t stepZ = std::llabs((int64_t)TerrainLastStep[2]);
        int64_t stepX = std::llabs((int64_t)TerrainLastStep[0]);
        int64_t ground = polytrn_HeightAtSmooth(hit.x, hit.y);
        int64_t slack = (stepZ + (k.slope ? stepX : 0)) / 16 + 2;
        EXPECT_LE(std::llabs(hit.z - ground), slack) << k.z0 << " " << k.slope;
        // and the point is on the segment
        double t = (double)(hit.x - a.x) / (double)(b.x - a.x);
        EXPECT_NEAR((double)hit.z, a.z + t * (b.z - a.z), (double)stepZ / 16 + 64);
    }
}

TEST_F(TrnQueryTest, MaterialOverridesAreTestedInFileOrder)
{
    uint8_t mat[16];
    std::memset(mat, TSD_GRASS, sizeof mat);
    mat[1] = TSD_STONE; // 4 x 4 map: one entry per 256 cells
    Terrain.materialMap = mat;
    Terrain.materialWidth = 4;
    Terrain.materialExp = 2;
    EXPECT_EQ(polytrn_MaterialAt(X(100), Y(100)), TSD_GRASS);
    EXPECT_EQ(polytrn_MaterialAt(X(300), Y(100)), TSD_STONE);
    Terrain.materialTable[5] = TSD_SAND;
    Terrain.materialTable[6] = TSD_MUD;
    TileOverride o[2] = {};
    o[0] = { X(96), -Y(112), 5, 0, { 0, 0 } }; // covers x 96..112, v 96..112... see w below
    // w is the square's y word: it covers v from -w to -w + 16 units
    o[0].w = -X(96);
    o[1] = { X(100), -X(100), 6, 0, { 0, 0 } };
    Terrain.overrides = o;
    Terrain.overrideCount = 2;
    EXPECT_EQ(polytrn_MaterialAt(X(104), Y(104)), TSD_SAND); // both hold it: the first wins
    EXPECT_EQ(polytrn_MaterialAt(X(114), Y(114)), TSD_MUD);
    EXPECT_EQ(polytrn_MaterialAt(X(112), Y(112)), TSD_SAND); // edges are inside
    EXPECT_EQ(polytrn_MaterialAt(X(117), Y(104)), TSD_GRASS);
    EXPECT_EQ(polytrn_TileOverrideNear(X(115), 104 * U, 0), 1);
    EXPECT_EQ(polytrn_TileOverrideNear(X(118), 90 * U, 0), 0);
    EXPECT_EQ(polytrn_TileOverrideNear(X(118), 90 * U, 5 * U), 0);
    EXPECT_EQ(polytrn_TileOverrideNear(X(118), 90 * U, 6 * U), 1);
    Terrain.overrides = nullptr;
    Terrain.overrideCount = 0;
    Terrain.materialMap = nullptr;
}

TEST_F(TrnQueryTest, ShadowFactorRisesOverEightUnitsBelowTheShadowSurface)
{
    std::vector<uint16_t> shadow(1 << 20, 100 * 256);
    Terrain.shadowMap = shadow.data();
    const int32_t cases[][2] = { { 101, 0 }, { 100, 0 }, { 96, 0x8000 }, { 92, 0x10000 }, { 50, 0x10000 } };
    for (const auto& c : cases)
        EXPECT_EQ(polytrn_ShadowFactorAt(X(30), Y(30), c[0] * U), c[1]) << c[0];
    EXPECT_EQ(polytrn_ShadowFactorAt(2 << 25, Y(30), 0), 0);
    // sector (1, 0) reads the right half of the shadow map
    shadow[30 * 1024 + 512 + 30] = 200 * 256;
    EXPECT_EQ(polytrn_ShadowFactorAt((1 << 25) + X(30), Y(30), 192 * U), 0x10000);
    EXPECT_EQ(polytrn_ShadowFactorAt(X(30), Y(30), 192 * U), 0);
    Terrain.shadowMap = nullptr;
}

TEST_F(TrnQueryTest, ColoursAndFoliageMasks)
{
    std::vector<uint32_t> colors(1 << 20, 0);
    colors[10 * 1024 + 20] = 0x80804020;
    Terrain.colorMap = colors.data();
    Terrain.terrainColor = 0xFF808080;
    EXPECT_EQ(polytrn_ColorAt(X(20), Y(10)), 0x80804020u);
    EXPECT_EQ(polytrn_ColorAt(X(1024 + 20), Y(1024 + 10)), 0x80804020u); // repeats every 1024 units
    EXPECT_EQ(polytrn_LitColorAt(X(20), Y(10)), 0x80804020u);
    Terrain.terrainColor = 0xFFFFFFFF;
    EXPECT_EQ(polytrn_LitColorAt(X(20), Y(10)), 0x80FF7F3Fu);
    Terrain.colorMap = nullptr;

    EXPECT_EQ(polytrn_FoliageMaskAt(X(1), Y(1)), 0);
    uint8_t fol[4] = { 1, 2, 4, 8 }; // 2 x 2: quadrant-sized entries
    Terrain.foliageMap = fol;
    Terrain.foliageWidth = 2;
    Terrain.foliageExp = 1;
    EXPECT_EQ(polytrn_FoliageMaskAt(X(1), Y(1)), 1);
    EXPECT_EQ(polytrn_FoliageMaskAt(X(512 + 1), Y(1)), 2);
    EXPECT_EQ(polytrn_FoliageMaskAt(X(1), Y(512 + 1)), 4);
    EXPECT_EQ(polytrn_FoliageMaskAt(2 << 25, Y(1)), 0);
    EXPECT_EQ(polytrn_FoliageMaskAtCell(X(1024 + 600), Y(600)), 8);
    Terrain.foliageMap = nullptr;
}

TEST_F(TrnQueryTest, PointVisibleFromCameraTriesTheOffsetPoints)
{
    std::fill(heights.begin(), heights.end(), 10 * 256);
    for (int r = 0; r < 1024; r++)
        for (int c = 196; c <= 207; c++)
            Set(r, c, 60 * 256);
    Pyramid();
    TerrainCamera cam { { X(100), Y(50), 30 * U }, { 0, 0, 1 << 22 }, { 0, 1 << 22, 0 } };
    FixedVec behind { X(300), Y(50), 10 * U }, before { X(150), Y(50), 10 * U };
    EXPECT_EQ(polytrn_PointVisibleFrom(&cam, &before, 2 * U), 1);
    EXPECT_EQ(polytrn_PointVisibleFrom(&cam, &behind, 2 * U), 0);
    // a tall object behind the wall shows its top
    EXPECT_EQ(polytrn_PointVisibleFrom(&cam, &behind, 100 * U), 1);
    FreePyramid();
}

} // namespace
