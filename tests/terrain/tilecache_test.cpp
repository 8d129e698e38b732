// The tile-texture cache: 72 targets of the tile size, a hit keeps its entry,
// a miss takes the oldest entry not used in the last two frames (or none),
// flat tiles share one entry, and a changed rectangle empties what it
// touches. The device tests read the recorded target creation and clears.
#include "terrain/tilecache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gdraw.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "render/models/gpmfile.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/itemdef.h"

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
    // offset), v 0: world x 576-640, y -64-0 (16.16 below)
    tilecache_Compose(4, Key(1), 0, 512, 1);
    tilecache_Compose(4, Key(2), 0, 512, 1); // x 640-704
    polytrn_InvalidateTileRect(560 << 16, -20 << 16, 570 << 16, -10 << 16);
    EXPECT_GE(tilecache_Find(4, Key(1), 0, 512), 0) << "ends before the tile";
    polytrn_InvalidateTileRect(570 << 16, -20 << 16, 576 << 16, -10 << 16); // touching counts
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

// ---- overlay quads ------------------------------------------------------------------

namespace {

TEST(TileOverlayQuad, EachOrientationMirrorsThenTurnsThenShiftsHalfATexel)
{
    // Atlas 256 x 128: half a texel is 1/512 across and 1/256 down. The atlas
    // rectangle (0.25, 0.5)-(0.5, 0.75); corners in strip order TL, TR, BL, BR.
    polytrn_ClearState(&Terrain);
    Terrain.atlas.width = 256;
    Terrain.atlas.height = 128;
    const float hu = 1.0f / 512.0f, hv = 1.0f / 256.0f;
    const float a = 0.25f, b = 0.5f, c = 0.5f, d = 0.75f; // u0, u1, v0, v1
    const struct
    {
        int32_t orientation;
        float uv[4][2]; // before the shift
        float du, dv;
    } cases[] = {
        { 0, { { a, c }, { b, c }, { a, d }, { b, d } }, hu, hv },
        { 1, { { b, c }, { a, c }, { b, d }, { a, d } }, -hu, hv }, // mirrored left-right
        { 2, { { a, d }, { b, d }, { a, c }, { b, c } }, hu, -hv }, // top-bottom
        { 3, { { b, d }, { a, d }, { b, c }, { a, c } }, -hu, -hv },
        // quarter turns: TL takes TR's, TR takes BR's, BR takes BL's, BL takes TL's
        { 4, { { b, c }, { b, d }, { a, c }, { a, d } }, -hu, hv },
        { 5, { { a, c }, { a, d }, { b, c }, { b, d } }, hu, hv },
        { 6, { { b, d }, { b, c }, { a, d }, { a, c } }, -hu, -hv },
        { 7, { { a, d }, { a, c }, { b, d }, { b, c } }, hu, -hv },
    };
    const float screen[4] = { 8.0f, 16.0f, 40.0f, 48.0f };
    const float tex[4] = { a, c, b, d };
    const float xy[4][2] = { { 8, 16 }, { 40, 16 }, { 8, 48 }, { 40, 48 } };
    for (const auto& k : cases) {
        GScreenVertex v[4];
        tilecache_QuadVertices(screen, tex, 0xFF336699u, k.orientation, v);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(v[i].x, xy[i][0]);
            EXPECT_EQ(v[i].y, xy[i][1]);
            EXPECT_EQ(v[i].z, 0.5f);
            EXPECT_EQ(v[i].rhw, 1.0f);
            EXPECT_EQ(v[i].diffuse, 0xFF336699u);
            EXPECT_EQ(v[i].specular, 0xFF000000u);
            EXPECT_FLOAT_EQ(v[i].tu0, k.uv[i][0] + k.du) << k.orientation << " corner " << i;
            EXPECT_FLOAT_EQ(v[i].tv0, k.uv[i][1] + k.dv) << k.orientation << " corner " << i;
        }
    }
}

} // namespace

// ---- composition layers on the recording device ------------------------------------

namespace {

class TileLayers : public GfxDeviceTest
{
protected:
    IDirect3DDevice8* dev = nullptr;
    std::vector<uint8_t> pools;

    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
        polytrn_ClearState(&Terrain);
        Terrain.tileTextureSize = 128;
        Terrain.largeTargetSize = 256;
        TileCache = TileCacheState {};
        tilecache_CreateTargets();
        ASSERT_NE(TileCache.large, nullptr);
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    }
    void TearDown() override
    {
        dcb_FreePools();
        tilecache_ReleaseTargets();
        if (Terrain.noiseTex) gtex_Destroy(Terrain.noiseTex);
        polytrn_ClearState(&Terrain);
        GfxDeviceTest::TearDown();
    }
    // The 2-D draws of composing one tile (level 4, rows and columns 64-127
    // of the sector at the origin: world x 64-128, y -128 to -64).
    // Tiles are composed before the frame's scene: the device must still
    // take every draw.
    std::vector<CapturedDraw> Compose(uint32_t frame)
    {
        tilecache_MarkAllEmpty();
        const size_t mark = capture_Mark();
        EXPECT_GE(tilecache_Compose(4, 64 << 16 | 64, 0, 0, frame), 0);
        for (size_t i = mark; const D3DRecCall* c = d3dtest_Call(dev, i); i++)
            if (c->op == D3DOP_DrawPrimitive) {
                EXPECT_EQ(c->result, D3D_OK) << "draw " << i;
            }
        EXPECT_FALSE(ghw_InScene());
        return capture_Since(mark);
    }
};

TEST_F(TileLayers, TheNoiseLayerIsDrawnInEverySecondMission)
{
    const uint32_t grey[4] = { 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080 };
    Terrain.noiseTex = gtex_CreateFromPixels("PolyTrnNoise", grey, 2, 2, 0, 0);
    ASSERT_NE(Terrain.noiseTex, nullptr);
    // The flag starts set at program start; the first mission start's reset
    // clears it, the next one sets it again.
    TileCache.noise = 1;
    const int32_t expected[] = { 0, 1, 0 };
    for (int32_t mission = 0; mission < 3; mission++) {
        polytrn_ResetTileCache();
        EXPECT_EQ(TileCache.noise, expected[mission]);
        const auto draws = Compose(10 + mission);
        ASSERT_EQ((int32_t)draws.size(), expected[mission]) << mission;
        if (!expected[mission]) continue;
        // One noise texel a pixel over (-0.5, -0.5)-(T - 0.5, T - 0.5), white
        // without the texture-doubling flag. The noise runs on from the tile
        // before it, which shares its edge texel: the second tile of a row
        // starts at noise texel 127, texel 1 of the 2 x 2 texture, and spans
        // 128 texels, to 129 (coordinate 64.5).
        const auto& v = draws[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].x, -0.5f);
        EXPECT_EQ(v[0].y, -0.5f);
        EXPECT_EQ(v[3].x, 127.5f);
        EXPECT_EQ(v[3].y, 127.5f);
        EXPECT_EQ(v[0].tu0, 0.5f);
        EXPECT_EQ(v[0].tv0, 0.5f);
        EXPECT_EQ(v[3].tu0, 64.5f);
        EXPECT_EQ(v[3].tv0, 64.5f);
        EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
    }
    Terrain.textureDoubling = 1;
    polytrn_ResetTileCache();
    const auto draws = Compose(20);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFF808080u);
}

TEST_F(TileLayers, ObjectShadowsNeedTheSettingAndAnObjectOnTheTile)
{
    static ItemDef def {};
    static ModelHeader model {};
    model.radius = 2 << 16;
    Dcb& o = DItems[0];
    o.type_index = 1;
    o.def = &def;
    o.model = &model;
    o.place.x = 90 << 16;
    o.place.y = -100 << 16;
    DItemCount = 1;
    TileCache.noise = 0;
    const struct
    {
        int32_t quality, object, shadows;
    } cases[] = { { 0, 1, 0 }, { 1, 0, 0 }, { 1, 1, 1 }, { 3, 1, 1 } };
    for (const auto& c : cases) {
        Terrain.detail.shadowQuality = c.quality;
        o.type_index = c.object;
        const int32_t before = TileCache.shadowTiles;
        const auto draws = Compose(5);
        EXPECT_EQ(TileCache.shadowTiles - before, c.shadows) << c.quality << " " << c.object;
        // With shadows: the shadow target's rectangle in the texture-factor
        // colour, then the blend into the tile.
        EXPECT_EQ((int32_t)draws.size(), c.shadows ? 2 : 0) << c.quality << " " << c.object;
    }
    DItems[0] = Dcb {};
}

TEST_F(TileLayers, ShadowCandidatesAreInUseVisibleKindsTouchingTheTile)
{
    // Tile: world x 64-128, y -128 to -64. Each object has a 2-unit model.
    static ItemDef plain {}, attrib {}, husks {}, kinds[3] {};
    attrib.attrib = 0x4000000;
    husks.husk_sub_parts = 2;
    kinds[0].id = 4098;
    kinds[1].id = 4099;
    kinds[2].id = 4103;
    static ModelHeader model {}, husk {};
    model.radius = husk.radius = 2 << 16;
    const struct
    {
        bool moving;
        const ItemDef* def;
        uint32_t flags;
        int32_t x, y;
        bool candidate;
    } cases[] = {
        { false, &plain, 0, 90, -100, true },
        { false, &plain, DCB_INACTIVE, 90, -100, false },
        { false, &attrib, 0, 90, -100, false },
        { false, &husks, 0, 90, -100, false },
        { false, &plain, 0, 62, -100, true }, // its square touches x 64
        { false, &plain, 0, 61, -100, false },
        { false, &plain, 0, 90, -62, true }, // touches y -64
        { false, &plain, 0, 90, -131, false },
        { true, &kinds[0], 0, 90, -100, true },
        { true, &kinds[1], 0, 90, -100, false },
        { true, &kinds[2], 0, 90, -100, true },
        { true, &plain, 0, 90, -100, false },
    };
    int32_t statics = 0, moving = 0;
    std::vector<const Dcb*> want;
    for (const auto& c : cases) {
        Dcb& o = c.moving ? MItems[moving++] : DItems[statics++];
        o.type_index = 1;
        o.def = (ItemDef*)c.def;
        o.flags = c.flags;
        o.model = &model;
        o.place.x = c.x << 16;
        o.place.y = c.y << 16;
        if (c.candidate) want.push_back(&o);
    }
    DItemCount = statics;
    MItemCount = moving;
    // A destroyed object shadows with its husk model when it has one.
    DItems[0].flags = DCB_HUSK;
    DItems[0].husk_model = &husk;
    husk.radius = 0;
    DItems[4].flags = DCB_HUSK; // no husk model: the model's radius still
    const Dcb* out[TILECACHE_SHADOW_CANDIDATES];
    const int32_t n = tilecache_ShadowCandidates(4, 64 << 16 | 64, 0, 0, out, TILECACHE_SHADOW_CANDIDATES);
    ASSERT_EQ(n, (int32_t)want.size());
    for (int32_t i = 0; i < n; i++)
        EXPECT_EQ(out[i], want[(size_t)i]) << i;
    // At most the capacity.
    EXPECT_EQ(tilecache_ShadowCandidates(4, 64 << 16 | 64, 0, 0, out, 2), 2);
    for (int32_t i = 0; i < statics; i++)
        DItems[i] = Dcb {};
    for (int32_t i = 0; i < moving; i++)
        MItems[i] = Dcb {};
}

} // namespace
