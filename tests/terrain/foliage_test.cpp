// Terrain foliage without a device: the masks of the foliage codes, the slot
// counts of a set's buffers, the placement of a leaf's instances (from its
// key alone, on the mask map, away from tile overrides, in the colour modes),
// the fill's slot eviction, the near-leaf collection and the draw's fade.
#include "terrain/foliage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/str.h"
#include "render/models/gpmfile.h"
#include "terrain/trndraw.h"
#include "terrain/trnstate.h"

namespace {

const int32_t kKey = 0x02000200; // the leaf at the corner of the sector (0, 0), rows and columns 512

class FoliageTest : public ::testing::Test
{
protected:
    ModelHeader header {};
    // A three-vertex model: a foot at the origin, one vertex exactly at
    // height 0.125 and one above it.
    ModelVertexM verts[3] = {
        { { 0.0f, 0.0f, 0.0f }, { 0, 1, 0 }, { 0.0f, 1.0f }, {} },
        { { 0.5f, 0.125f, 0.0f }, { 0, 1, 0 }, { 1.0f, 1.0f }, {} },
        { { 0.0f, 0.5f, 0.25f }, { 0, 1, 0 }, { 0.5f, 0.0f }, {} },
    };
    uint16_t tri[3] = { 0, 1, 2 };
    uint8_t mask = 0x1; // a one-texel foliage map: set 0 everywhere
    std::vector<uint32_t> colours;
    TileOverride over {};

    void SetUp() override
    {
        polytrn_ClearState(&Terrain);
        std::memset(FoliageTypes, 0, sizeof FoliageTypes);
        std::memset(FoliageBuffers, 0, sizeof FoliageBuffers);
        FoliageDef defs[FOLIAGE_SETS] = {};
        str_Copy(defs[0].graphic, sizeof defs[0].graphic, "fgrass.3di");
        defs[0].colorLower = 0;
        defs[0].colorUpper = 1;
        defs[0].match[0] = 1;
        defs[0].match[2] = 5;
        str_Copy(defs[1].graphic, sizeof defs[1].graphic, "freeds.3di");
        defs[1].match[3] = 5;
        defs[2].match[0] = 1; // no model: never placed
        foliage_SetDefinitions(defs);
        FoliageType& t = FoliageTypes[0];
        t.model = &header;
        t.vertices = verts;
        t.vertexCount = 3;
        t.indices = tri;
        t.indexCount = 3;
        Terrain.foliageMap = &mask;
        Terrain.foliageWidth = 1;
        Terrain.foliageExp = 0;
        FoliageBuffers[0].set = 0;
    }
    void TearDown() override
    {
        polytrn_ClearState(&Terrain);
        std::memset(FoliageTypes, 0, sizeof FoliageTypes);
        foliage_SetDefinitions(nullptr);
    }

    struct Placed
    {
        std::vector<FoliageVertex> v = std::vector<FoliageVertex>(FOLIAGE_INSTANCES * 3);
        std::vector<uint16_t> i = std::vector<uint16_t>(FOLIAGE_INSTANCES * 3);
        int32_t indices = -1, vertices = -1, strip = -1;
    };
    Placed Place(int32_t key, int32_t set = 0)
    {
        Placed p;
        FoliageBufferSet b {};
        b.set = set;
        foliage_Place(&b, key, p.v.data(), p.i.data(), &p.indices, &p.vertices, &p.strip);
        return p;
    }
};

TEST_F(FoliageTest, ACodeGivesTheSetsWithAModelThatListIt)
{
    EXPECT_EQ(foliage_MaskForCode(0), 0);
    EXPECT_EQ(foliage_MaskForCode(1), 0x1) << "set 2 lists it but has no model";
    EXPECT_EQ(foliage_MaskForCode(5), 0x3);
    EXPECT_EQ(foliage_MaskForCode(7), 0);
}

TEST_F(FoliageTest, ASlotHoldsThirtySixInstancesBelowTheSixteenBitLimit)
{
    // 3 vertices: 108 a slot, 65534 / 108 = 606 slots, at most 128.
    foliage_CreateBuffers(&FoliageBuffers[0], 0);
    EXPECT_EQ(FoliageBuffers[0].verticesPerSlot, 108);
    EXPECT_EQ(FoliageBuffers[0].indicesPerSlot, 108);
    EXPECT_EQ(FoliageBuffers[0].slotCount, FOLIAGE_SLOTS);
    EXPECT_EQ(FoliageBuffers[0].slots[FOLIAGE_SLOTS - 1].key, -1);
    // 24 vertices (a tuft of three double-sided quads): 864 a slot, 75 slots.
    FoliageTypes[0].vertexCount = 24;
    foliage_CreateBuffers(&FoliageBuffers[0], 0);
    EXPECT_EQ(FoliageBuffers[0].slotCount, 75);
    // 36 x 1821 = 65556 vertices would not fit one slot: none.
    FoliageTypes[0].vertexCount = 1821;
    foliage_CreateBuffers(&FoliageBuffers[0], 0);
    EXPECT_EQ(FoliageBuffers[0].slotCount, 0);
    foliage_CreateBuffers(&FoliageBuffers[1], 1);
    EXPECT_EQ(FoliageBuffers[1].slotCount, 0) << "set 1's model did not load";
    EXPECT_EQ(FoliageBuffers[1].set, 1);
}

TEST_F(FoliageTest, ALeafIsPlacedFromItsKeyAlone)
{
    const Placed a = Place(kKey);
    ASSERT_EQ(a.vertices, FOLIAGE_INSTANCES * 3);
    EXPECT_EQ(a.indices, FOLIAGE_INSTANCES * 3);
    EXPECT_EQ(a.strip, 0);
    // The first three generator values of key 0x02000200 (seed 0xA55B1EED +
    // key) are 57977, 43685, 37939: the first foot lies at column offset
    // 1 + 57977 x 1.8 / 65536 = 2.5924 and row offset 1 + 43685 x 1.8 /
    // 65536 = 2.1998 (render x is the row, z the column; no height field: 0).
    EXPECT_NEAR(a.v[0].z, 2.5923858f, 1e-4f);
    EXPECT_NEAR(a.v[0].x, 2.1998443f, 1e-4f);
    EXPECT_EQ(a.v[0].y, 0.0f);
    // The second instance, one grid step along the columns: 3110, 14169.
    EXPECT_NEAR(a.v[3].z, 3.6854187f, 1e-4f);
    EXPECT_NEAR(a.v[3].x, 1.3891632f, 1e-4f);
    // Heights are halved, texture coordinates copied, indices moved on by
    // the model's vertex count an instance.
    EXPECT_NEAR(a.v[2].y, 0.25f, 1e-6f);
    EXPECT_EQ(a.v[2].u, 0.5f);
    EXPECT_EQ(a.i[3], 3);
    EXPECT_EQ(a.i[107], 107);
    // The same key, the same leaf.
    const Placed b = Place(kKey);
    EXPECT_EQ(std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(FoliageVertex)), 0);
    EXPECT_NE(std::memcmp(a.v.data(), Place(0x02100200).v.data(), sizeof(FoliageVertex)), 0);
}

TEST_F(FoliageTest, NothingGrowsOnAFlatTileOffTheMaskOrByAnOverride)
{
    const Placed flat = Place(kKey | FOLIAGE_KEY_FLAT);
    EXPECT_EQ(flat.vertices, 0);
    EXPECT_EQ(flat.indices, 0);
    EXPECT_EQ(Place(kKey, 1).vertices, 0) << "set 1 has no model";
    mask = 0x2;
    EXPECT_EQ(Place(kKey).vertices, 0) << "the map carries set 1 only";
    mask = 0x1;
    // An override square over the leaf's corner (x 0..16, v 0..16 of sector
    // 0): every instance lies within 2 units of it.
    over.x = 0;
    over.w = 0;
    Terrain.overrides = &over;
    Terrain.overrideCount = 1;
    EXPECT_EQ(Place(kKey).vertices, 0);
    // Set apart 40 units: the leaf grows again; force on ignores the square.
    over.x = 40 << 16;
    EXPECT_EQ(Place(kKey).vertices, FOLIAGE_INSTANCES * 3);
    over.x = 0;
    FoliageDefs[0].attrib = FOLIAGE_ATTRIB_FORCEON;
    EXPECT_EQ(Place(kKey).vertices, FOLIAGE_INSTANCES * 3);
}

TEST_F(FoliageTest, TheColourModesOfLowAndHighVertices)
{
    // A colour map of 0x80102030 lit by a terrain colour of 0x80 a channel
    // (1.0): every sample round a vertex is the same.
    colours.assign((size_t)TERRAIN_GRID * TERRAIN_GRID, 0x80102030u);
    Terrain.colorMap = colours.data();
    Terrain.terrainColor = 0xFF808080u;
    struct Case
    {
        int32_t lower, upper;
        uint32_t foot, edge, top; // heights 0, 0.125 (still low) and 0.5
    };
    const Case cases[] = {
        { 0, 1, 0x00102030u, 0x00102030u, 0xFF485058u }, // G; G / 2 + 0x404040
        { 2, 7, 0xFF808080u, 0xFF808080u, 0xFFFF2020u }, // a grey of the alpha; any other: red
    };
    for (const Case& c : cases) {
        FoliageDefs[0].colorLower = c.lower;
        FoliageDefs[0].colorUpper = c.upper;
        const Placed p = Place(kKey);
        EXPECT_EQ(p.v[0].colour, c.foot) << c.lower;
        EXPECT_EQ(p.v[1].colour, c.edge) << c.lower;
        EXPECT_EQ(p.v[2].colour, c.top) << c.upper;
    }
    Terrain.colorMap = nullptr;
}

TEST_F(FoliageTest, AFullSetEvictsTheLongestUnrequestedLeaves)
{
    // No device: locks fail, but the slots still take their keys.
    FoliageBufferSet& b = FoliageBuffers[0];
    b.slotCount = 2;
    b.slots[0].key = b.slots[1].key = -1;
    const int32_t abc[] = { 10, 11, 12, 11 };
    EXPECT_EQ(foliage_Fill(&b, abc, 4), 3);
    EXPECT_EQ(b.slots[0].key, 12) << "the third leaf evicts the first of the same fill";
    EXPECT_EQ(b.slots[1].key, 11);
    const int32_t again[] = { 11 };
    EXPECT_EQ(foliage_Fill(&b, again, 1), 0) << "a resident leaf is not placed again";
    EXPECT_EQ(b.slots[1].requested, 1);
    const int32_t next[] = { 13 };
    EXPECT_EQ(foliage_Fill(&b, next, 1), 1);
    EXPECT_EQ(b.slots[0].key, 13) << "12 was requested longest ago";
    FoliageDraw d;
    EXPECT_EQ(foliage_Lookup(0, 12, &d), -1);
    EXPECT_EQ(foliage_Lookup(2, 13, &d), -1) << "an inactive set";
    EXPECT_EQ(foliage_Lookup(FOLIAGE_SETS, 13, &d), -1);
}

TEST_F(FoliageTest, FarLeavesAreNotCollectedAndFadeOut)
{
    // A leaf of sector (0, 0): rows 0..16, columns 30..46 units from a camera
    // at the origin, 2 units above its centre height: 30.07 units away.
    TerrainQuadNode leaf {};
    leaf.leaf = 1;
    leaf.depth = 6;
    leaf.rowOrigin = 512;
    leaf.columnOrigin = 512 + 30;
    leaf.row0 = 0;
    leaf.row1 = 16;
    leaf.column0 = 30;
    leaf.column1 = 46;
    leaf.centreHeight = 2;
    TerrainSel.view = TerrainView {};
    foliage_ClearCells();
    Terrain.detail.foliageLevel = 2;
    foliage_CollectCells(&leaf, 0, 0, 0);
    ASSERT_EQ(FoliageCellCount, 1);
    EXPECT_EQ(FoliageKeyCount, 1);
    EXPECT_EQ(FoliageKeys[0], 0x021E0200);
    EXPECT_NEAR(FoliageCells[0].distance, 30.0666f, 1e-3f);
    // Drawn from 28 units on at 1 - (d - 28) x 0.025.
    EXPECT_NEAR(foliage_Alpha(FoliageCells[0].distance), 0.94834f, 1e-4f);
    EXPECT_EQ(foliage_Alpha(20.0f), 1.0f);
    // At foliage level 1 the distance doubles to 60: beyond 48.
    foliage_ClearCells();
    Terrain.detail.foliageLevel = 1;
    foliage_CollectCells(&leaf, 0, 0, 0);
    EXPECT_EQ(FoliageCellCount, 0);
    // A flat sector's leaf round the camera is collected with the flat bit;
    // it places nothing.
    Terrain.detail.foliageLevel = 2;
    TerrainSel.view.cameraX = -505.0f;
    TerrainSel.view.cameraZ = 530.0f;
    leaf.column0 = 10;
    leaf.column1 = 26;
    leaf.columnOrigin = 512 + 10;
    foliage_CollectCells(&leaf, -512, 512, 1);
    ASSERT_EQ(FoliageCellCount, 1);
    EXPECT_EQ((uint32_t)FoliageKeys[0], 0x860A7E00u) << "sector columns 1, rows -1 in the key's halves";
    EXPECT_EQ(Place(FoliageKeys[0]).vertices, 0);
}

} // namespace
