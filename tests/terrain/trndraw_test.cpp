// The terrain's quadtree and its per-view selection: the tree's shape, the
// 121 sectors, the far limit, the frustum, the morph value, the list caps and
// the light colours (plain arithmetic), then one view drawn on the
// recording device.
#include "terrain/trndraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/svclog.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "render/lightsel.h"
#include "render/view.h"
#include "support/gfxtest.h"
#include "terrain/env.h"
#include "terrain/lod.h"
#include "terrain/lodwrite.h"
#include "terrain/stripcache.h"
#include "terrain/tilecache.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/frustum.h"

namespace {

class TerrainSelect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        polytrn_ClearState(&Terrain);
        Terrain.detail.lodScale = 1.0f;
        TerrainSel = TerrainSelection {};
        polytrn_BuildQuadtree(1024, 64);
        ASSERT_NE(TerrainQuadRoot, nullptr);
    }
    void TearDown() override
    {
        polytrn_FreeQuadtree();
        polytrn_ClearState(&Terrain);
    }
    // A view from (x, y, z) looking along +z (render axes), detail 1.
    static TerrainView View(float x, float y, float z, float far)
    {
        TerrainView v {};
        math_Matrix4Translation(&v.view, -x, -y, -z);
        v.cameraX = x;
        v.cameraY = y;
        v.cameraZ = z;
        v.fov = 90.0f;
        v.detail = 1.0f;
        v.farDistance = far;
        v.depthLimit = 100;
        return v;
    }
    // Readies the selection for quad_Select on one node without a full collection.
    static void Prepare(const TerrainView& v)
    {
        TerrainSel.view = v;
        TerrainSel.farLimit = v.farDistance;
        polytrn_SetFrustum(v.fov);
    }
    // The first 64-cell node of the first quadrant (rows and columns 0-63).
    static const TerrainQuadNode* Tile()
    {
        const TerrainQuadNode* n = TerrainQuadRoot;
        while (n->size > 64)
            n = n->children[0];
        return n;
    }
};

TEST_F(TerrainSelect, TheTreeHalvesDownToSixteenCells)
{
    const TerrainQuadNode* r = TerrainQuadRoot;
    EXPECT_EQ(r->size, 1024);
    EXPECT_EQ(r->tileLevel, 0);
    // children: (row, column), (row + half, column), (row, column + half), both
    const int32_t origins[4][2] = { { 0, 0 }, { 512, 0 }, { 0, 512 }, { 512, 512 } };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r->children[i]->rowOrigin, origins[i][0]);
        EXPECT_EQ(r->children[i]->columnOrigin, origins[i][1]);
        EXPECT_EQ(r->children[i]->depth, 1);
        // inside its 512-cell sector every quadrant starts at 0
        EXPECT_EQ(r->children[i]->row0, 0.0f);
        EXPECT_EQ(r->children[i]->column1, 512.0f);
    }
    const TerrainQuadNode* t = Tile();
    EXPECT_EQ(t->depth, 4);
    EXPECT_EQ(t->tileLevel, 1);
    EXPECT_EQ(t->leaf, 0);
    const TerrainQuadNode* leaf = t->children[3]->children[3];
    EXPECT_EQ(leaf->size, 16);
    EXPECT_EQ(leaf->leaf, 1);
    EXPECT_EQ(leaf->children[0], nullptr);
    EXPECT_EQ(leaf->rowOrigin, 48);
    // radius to the corner of a flat 64-cell box: 32 x sqrt(2)
    EXPECT_NEAR(t->radius, 45.254834f, 1e-4f);
}

TEST_F(TerrainSelect, ATreeThatWouldNotFitIsNotBuilt)
{
    polytrn_BuildQuadtree(2048, 64);
    EXPECT_EQ(TerrainQuadRoot, nullptr);
    polytrn_BuildQuadtree(1024, 8);
    EXPECT_EQ(TerrainQuadRoot, nullptr);
    TerrainView v = View(256, 10, 256, 2000);
    polytrn_CollectView(&v);
    EXPECT_EQ(TerrainSel.drawCount, 0) << "no tree, nothing selected";
}

TEST_F(TerrainSelect, ElevenByElevenSectorsAndFlatTilesWhereTheMapIsEmpty)
{
    // The sector map is all 0: every sector draws flat tiles unless clipped.
    TerrainView v = View(256, 10, 256, 2000);
    polytrn_CollectView(&v);
    EXPECT_EQ(TerrainSel.sectorsScanned, 121);
    ASSERT_GT(TerrainSel.drawCount, 0);
    for (int32_t i = 0; i < TerrainSel.drawCount; i++)
        EXPECT_NE(TerrainSel.draw[i].key & TRN_KEY_FLAT, 0) << i;
    v.clip = 1;
    polytrn_CollectView(&v);
    EXPECT_EQ(TerrainSel.sectorsScanned, 121);
    EXPECT_EQ(TerrainSel.drawCount, 0);
    // A sector with terrain draws from its quadrant's node: slot 4 is rows
    // and columns 512-1023.
    for (auto& row : Terrain.SectorMap)
        for (int32_t& s : row)
            s = 4;
    polytrn_CollectView(&v);
    ASSERT_GT(TerrainSel.drawCount, 0);
    EXPECT_EQ(TerrainSel.draw[0].key & TRN_KEY_FLAT, 0);
    EXPECT_EQ(TerrainSel.draw[0].key & 0x02000200, 0x02000200) << std::hex << TerrainSel.draw[0].key;
}

TEST_F(TerrainSelect, ANodeExactlyAtTheFarLimitIsDrawn)
{
    const TerrainQuadNode* t = Tile();
    // The node's centre straight ahead on the view axis, 1000 units away.
    const int32_t sx = -32, sz = 1000 - 32;
    const float cz = (float)sz + t->centreColumn;
    TerrainView v = View(0, 0, 0, cz - t->radius);
    Prepare(v);
    quad_Select(t, sx, sz, 0, 0, 0);
    EXPECT_EQ(TerrainSel.drawCount, 1);
    TerrainSel.drawCount = 0;
    TerrainSel.farLimit = std::nextafter(cz - t->radius, 0.0f);
    quad_Select(t, sx, sz, 0, 0, 0);
    EXPECT_EQ(TerrainSel.drawCount, 0) << "just past the far limit";
}

TEST_F(TerrainSelect, NodesBehindOrBesideTheFrustumAreNotDrawn)
{
    const TerrainQuadNode* t = Tile();
    Prepare(View(0, 0, 0, 5000));
    const struct
    {
        int32_t sx, sz, drawn;
    } cases[] = {
        { -32, 500, 1 }, // ahead
        { -32, -500, 0 }, // behind the camera
        { 1000, 200, 0 }, // far outside the 45-degree side plane
        { -1100, 200, 0 },
        { 150, 200, 1 }, // straddles the side plane: the box test keeps it
    };
    for (const auto& c : cases) {
        TerrainSel.drawCount = 0;
        quad_Select(t, c.sx, c.sz, 0, 0, 0);
        EXPECT_EQ(TerrainSel.drawCount, c.drawn) << c.sx << " " << c.sz;
    }
}

TEST_F(TerrainSelect, MorphFollowsTheDistanceBeyondFullDetail)
{
    const TerrainQuadNode* t = Tile();
    // Camera inside the node's row range at its centre height, so D is the
    // distance along z to the near face; D' = D - 16; full detail ends at
    // 0.7 x 64 = 44.8 units.
    const struct
    {
        float dPrime;
        int32_t morph;
    } cases[] = {
        { 10.0f, 0 }, // nearer than full detail: clamped to 0
        { 60.0f, 5 }, // 16 x 15.2 / 44.8 = 5.43
        { 80.0f, 12 }, // 16 x 35.2 / 44.8 = 12.57
        { 100.0f, 15 }, // 19.7 clamped
    };
    for (const auto& c : cases) {
        const float z = -(c.dPrime + 16.0f);
        Prepare(View(32, 0, z, 5000));
        TerrainSel.drawCount = 0;
        quad_Select(t, 0, 0, 0, 0, 0);
        ASSERT_EQ(TerrainSel.drawCount, 1) << c.dPrime;
        EXPECT_EQ(TerrainSel.draw[0].morph, c.morph) << c.dPrime;
        EXPECT_EQ(TerrainSel.draw[0].depth, 4);
        EXPECT_EQ(TerrainSel.draw[0].key, 0);
    }
}

TEST_F(TerrainSelect, NearNodesSubdivideAndFarOnesDoNot)
{
    // A 512-cell quadrant seen from 2000 units stays whole (D' >= 0.7 x 512);
    // from its edge it splits down to 64-cell tiles.
    const TerrainQuadNode* q = TerrainQuadRoot->children[0];
    Prepare(View(256, 0, -2000, 5000));
    quad_Select(q, 0, 0, 0, 0, 0);
    ASSERT_EQ(TerrainSel.drawCount, 1);
    EXPECT_EQ(TerrainSel.draw[0].depth, 1);
    TerrainSel.drawCount = 0;
    Prepare(View(256, 0, -1, 5000));
    quad_Select(q, 0, 0, 0, 0, 0);
    ASSERT_GT(TerrainSel.drawCount, 1);
    bool sawTile = false;
    for (int32_t i = 0; i < TerrainSel.drawCount; i++)
        sawTile = sawTile || TerrainSel.draw[i].depth == 4;
    EXPECT_TRUE(sawTile);
    // A depth limit of 2 stops the split there.
    TerrainSel.drawCount = 0;
    TerrainView v = View(256, 0, -1, 5000);
    v.depthLimit = 2;
    Prepare(v);
    quad_Select(q, 0, 0, 0, 0, 0);
    for (int32_t i = 0; i < TerrainSel.drawCount; i++)
        EXPECT_LE(TerrainSel.draw[i].depth, 2);
}

TEST_F(TerrainSelect, ListsStopAtTheirCaps)
{
    // Very high detail splits every sector into 64 tiles: far more than 224.
    TerrainView v = View(2816, 10, 2816, 3000);
    v.detail = 100.0f;
    polytrn_CollectView(&v);
    EXPECT_EQ(TerrainSel.drawCount, TRN_DRAW_MAX);
    EXPECT_GT(TerrainSel.visibleCount[4], TRN_DRAW_MAX) << "tiles past the cap are counted, not drawn";
    EXPECT_EQ(TerrainSel.requestCount[4], TRN_REQUEST_MAX);
    // Request mode: each key once, within the budget.
    TerrainSel.requestBudget = 5;
    std::memset(TerrainSel.requestCount, 0, sizeof TerrainSel.requestCount);
    TerrainSel.prefetchCount = 0;
    polytrn_SelectSectors(1, 0);
    EXPECT_EQ(TerrainSel.requestCount[4], 5);
    EXPECT_EQ(TerrainSel.prefetchCount, TRN_PREFETCH_MAX);
    EXPECT_EQ(TerrainSel.requestBudget, 0);
}

TEST_F(TerrainSelect, BoundsCoverTheTerrainInView)
{
    for (auto& row : Terrain.SectorMap)
        for (int32_t& s : row)
            s = 1;
    TerrainView v = View(256, 10, 256, 2000);
    polytrn_CollectBounds(&v);
    EXPECT_EQ(TerrainSel.drawCount, 0);
    EXPECT_LE(TerrainSel.boundsMin[2], 256.0f);
    EXPECT_GE(TerrainSel.boundsMax[2], 2000.0f);
    EXPECT_EQ(TerrainSel.boundsMin[1], 0.0f) << "no pyramid: flat ground";
}

TEST(TerrainLightColours, SunAndSkyMakeTheLevelColoursAndTheFactor)
{
    // sun red 255, sky blue 128: totals (0.707, 0, 128/255); the factor is
    // 255 x sky / total per channel, 255 where the total is 0.
    polytrn_SetLightColors(0xFF0000, 0x000080);
    for (const auto& level : TerrainLightColors) {
        EXPECT_NEAR(level[0], 0.707f, 1e-5f);
        EXPECT_EQ(level[1], 0.0f);
        EXPECT_NEAR(level[2], 128.0f / 255.0f, 1e-5f);
        EXPECT_EQ(level[3], 1.0f);
    }
    EXPECT_EQ(TerrainTextureFactor, 0xFF00FFFFu);
    polytrn_SetLightColors(0x808080, 0x404040);
    // 64/255 / (128/255 x 0.707 + 64/255) = 0.4142 -> 105
    EXPECT_EQ(TerrainTextureFactor, 0xFF696969u);
}

} // namespace

namespace {

TEST(TerrainClip, TheGeneratedCoordinateIsTheHeightAboveTheClipLine)
{
    // A camera 10 units up at the origin, unrotated: a camera-space point
    // (x, y, z) is at world height 10 + y, so u = 10 + y + 0.45 - clip height.
    Matrix4 camera;
    math_Matrix4Translation(&camera, 0.0f, 10.0f, 0.0f);
    Matrix4 m;
    polytrn_ClipTexMatrix(&camera, 4.0f, &m);
    const struct
    {
        float y, u;
    } cases[] = { { 0.0f, 6.45f }, { -6.45f, 0.0f }, { -6.0f, 0.45f }, { 3.0f, 9.45f } };
    for (const auto& c : cases) {
        const float p[4] = { 7.0f, c.y, -3.0f, 1.0f };
        float u = 0.0f, w = 0.0f;
        for (int k = 0; k < 4; k++) {
            u += p[k] * m.m[k][0];
            w += p[k] * m.m[k][3];
        }
        EXPECT_NEAR(u, c.u, 1e-5f) << c.y;
        EXPECT_NEAR(w, 1.0f, 1e-6f);
    }
}

} // namespace

// ---- on the recording device: selection, composition and drawing together ----

namespace {

class TerrainDraw : public GfxDeviceTest
{
protected:
    IDirect3DDevice8* dev = nullptr;
    std::vector<uint16_t> heights = std::vector<uint16_t>(LOD_GRID * LOD_GRID, 0);
    std::vector<uint8_t> stream;

    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 64, 48);
        ASSERT_NE(dev, nullptr);
        polytrn_ClearState(&Terrain);
        Terrain.detail.lodScale = 1.0f;
        Terrain.tileTextureSize = 128;
        Terrain.largeTargetSize = 256;
        for (auto& row : Terrain.SectorMap)
            for (int32_t& s : row)
                s = 1;
        lod_Prepare(LOD_GRID, LOD_MIN_TILE, heights.data());
        ASSERT_EQ(lodwrite_Encode(heights.data(), 0, &stream), 0);
        ASSERT_EQ(lod_Index(stream.data(), (int32_t)stream.size()), 0);
        ASSERT_EQ(stripcache_CreateAll(1.0f), 0);
        TerrainSel = TerrainSelection {};
        TileCache = TileCacheState {};
        tilecache_CreateTargets();
        polytrn_BuildQuadtree(1024, 64);
    }
    void TearDown() override
    {
        polytrn_FreeQuadtree();
        tilecache_ReleaseTargets();
        stripcache_ReleaseAll();
        lod_Close();
        polytrn_ClearState(&Terrain);
        GfxDeviceTest::TearDown();
    }
    // 20 units over (256, 256) of the first quadrant, looking along +z.
    static TerrainView OverTheQuadrant()
    {
        TerrainView v {};
        math_Matrix4Translation(&v.view, -256.0f, -20.0f, -256.0f);
        v.cameraX = 256.0f;
        v.cameraY = 20.0f;
        v.cameraZ = 256.0f;
        v.fov = 90.0f;
        v.detail = 1.0f;
        v.farDistance = 600.0f;
        v.depthLimit = 100;
        return v;
    }
};

TEST_F(TerrainDraw, EachDecodedTileIsOneIndexedDrawWithItsComposedTexture)
{
    TerrainView v = OverTheQuadrant();
    polytrn_CollectView(&v);
    ASSERT_GT(TerrainSel.drawCount, 0);
    const int32_t composed = TileCache.composed;
    EXPECT_EQ(composed, TerrainSel.drawCount < TILECACHE_ENTRIES ? TerrainSel.drawCount : TILECACHE_ENTRIES);
    const size_t before = gfxtest_Calls(dev).size();
    polytrn_DrawTerrain(&TerrainSel.view);
    const auto draws = gfxtest_CallsSince(dev, before, D3DOP_DrawIndexedPrimitive);
    EXPECT_GT(TerrainSel.drawnTiles, 0);
    EXPECT_EQ((int32_t)draws.size(), TerrainSel.drawnTiles);
    // The same view next frame reuses every texture.
    polytrn_CollectView(&v);
    EXPECT_EQ(TileCache.composed, composed);
}

} // namespace

namespace {

TEST(TerrainViewBounds, WaterIsSeenWhenItReachesTheGroundInView)
{
    polytrn_ClearState(&Terrain);
    Terrain.detail.lodScale = 1.0f;
    for (auto& row : Terrain.SectorMap)
        for (int32_t& s : row)
            s = 1;
    TerrainSel = TerrainSelection {};
    polytrn_BuildQuadtree(1024, 64);
    // The current camera: 20 units up over (256, 256), looking along +z.
    math_Matrix4Translation(&RenderView.view, -256.0f, -20.0f, -256.0f);
    math_Matrix4Translation(&RenderView.camera, 256.0f, 20.0f, 256.0f);
    math_Matrix4Identity(&RenderView.projection);
    const int32_t savedWater = EnvSettings.waterHeight, savedFog = EnvSettings.fogDistance;
    EnvSettings.fogDistance = 600 << 16;
    const struct
    {
        int32_t water, forced, visible;
    } cases[] = { { 0, 0, 1 }, { -0x10000, 0, 0 }, { -0x10000, 1, 1 } }; // flat ground at height 0
    for (const auto& c : cases) {
        EnvSettings.waterHeight = c.water;
        TerrainWaterForced = c.forced;
        polytrn_ComputeViewBounds();
        EXPECT_EQ(TerrainViewLow, 0);
        EXPECT_EQ(TerrainViewHigh, 0);
        EXPECT_EQ(TerrainWaterVisible, c.visible) << c.water << " " << c.forced;
    }
    EnvSettings.waterHeight = savedWater;
    EnvSettings.fogDistance = savedFog;
    TerrainWaterForced = 0;
    polytrn_FreeQuadtree();
    polytrn_ClearState(&Terrain);
}

} // namespace

// ---- the tile passes: lights, unlit tiles and the clip pass ----------------------

namespace {

// Draws and device materials into the service log beside the light set-ups'
// lines, so one text shows the order of a tile's passes.
void LogPass(const D3DRecCall* call)
{
    if (call->result != D3D_OK) return;
    if (call->op == D3DOP_DrawIndexedPrimitive) {
        svclog_Add("draw");
    } else if (call->op == D3DOP_SetMaterial) {
        D3DMATERIAL8 m;
        if (ghw_GetDevice()->GetMaterial(&m) == D3D_OK)
            svclog_Add("ambient %.4f %.4f %.4f", m.Ambient.r, m.Ambient.g, m.Ambient.b);
    } else if (call->op == D3DOP_SetPixelShaderConstant && call->a[0] == 0) {
        float c[4];
        if (ghw_GetDevice()->GetPixelShaderConstant(0, c, 1) == D3D_OK)
            svclog_Add("c0 %.4f %.4f %.4f", c[0], c[1], c[2]);
    }
}

class TerrainPasses : public TerrainDraw
{
protected:
    TerrainSelEntry tile {};
    Dcb building {};

    void SetUp() override
    {
        TerrainDraw::SetUp();
        if (HasFatalFailure()) return;
        TerrainView v = OverTheQuadrant();
        polytrn_CollectView(&v);
        // One decoded tile alone in the draw list.
        bool found = false;
        for (int32_t i = 0; i < TerrainSel.drawCount && !found; i++) {
            TileDrawRange r;
            if (stripcache_Lookup(
                    TerrainSel.draw[i].depth, TerrainSel.draw[i].key, TerrainSel.draw[i].morph, &r)
                    == 0
                && r.indexCount >= 3) {
                tile = TerrainSel.draw[i];
                found = true;
            }
        }
        ASSERT_TRUE(found);
        TerrainSel.draw[0] = tile;
        TerrainSel.drawCount = 1;
        Terrain.multiTexture = 1;
        light_ClearTable();
        light_SetChannelScale(0x404040);
        // sun 0x808080, sky 0x404040: each level 128/255 x 0.707 + 64/255
        polytrn_SetLightColors(0x808080, 0x404040);
        ASSERT_EQ(ghw_BeginScene(), 0);
        svclog_Clear();
    }
    void TearDown() override
    {
        ghw_EndScene();
        d3dtest_SetCallObserver(nullptr);
        light_ClearTable();
        TerrainDraw::TearDown();
    }
    // A light over the tile's centre, `away` units off it along world x.
    int32_t LightOverTile(int32_t away)
    {
        const TerrainQuadNode* n = tile.node;
        const float x = (float)tile.sectorZ + n->centreColumn + (float)away;
        const float y = -((float)tile.sectorX + n->centreRow);
        const FixedVec p = { (int32_t)(x * 65536.0f), (int32_t)(y * 65536.0f), 0 };
        return light_Add(&p, 16 << 16, 0xFFFFFF, LIGHT_STEADY, -1);
    }
    std::string Passes(const TerrainView& v)
    {
        svclog_Clear();
        d3dtest_SetCallObserver(LogPass);
        polytrn_DrawTerrain(&v);
        d3dtest_SetCallObserver(nullptr);
        return svclog_Text();
    }
};

const char* const kLevel = "ambient 0.6059 0.6059 0.6059\n"; // 0.50196 x 0.707 + 0.25098

TEST_F(TerrainPasses, ALitTileDrawsOncePerLightThenTheBaseAndTheCombine)
{
    const int32_t near = LightOverTile(0), far = LightOverTile(3);
    ASSERT_NE(near, 0);
    ASSERT_NE(far, 0);
    // A light bound to a building room that is not the current context is
    // chosen for the box but does not light the tile.
    const int32_t roomLight = LightOverTile(1);
    light_SetBuilding(roomLight, &building, 2);
    // The far light at half strength tells the two set-ups apart: white
    // (255/256) x the tint 1.0, x 0.33 in the fixed-function material.
    light_SetIntensity(far, 0.5f);
    LightTint[0] = LightTint[1] = LightTint[2] = 1.0f;
    const struct
    {
        int32_t pixelShader;
        const char* nearSetup;
        const char* farSetup;
    } paths[] = { { 0, "ambient 0.3287 0.3287 0.3287\n", "ambient 0.1644 0.1644 0.1644\n" },
        { 1, "c0 0.9961 0.9961 0.9961\n", "c0 0.4980 0.4980 0.4980\n" } };
    for (const auto& p : paths) {
        Terrain.pixelShader = p.pixelShader;
        const std::string want = std::string(p.nearSetup) + "draw\n" + p.farSetup
            + "draw\nambient 1.0000 1.0000 1.0000\ndraw\n" + kLevel + "draw\n";
        EXPECT_EQ(Passes(TerrainSel.view), want) << p.pixelShader;
        EXPECT_EQ(TerrainSel.drawnTiles, 1);
        // The combine is lit by its ambient colour: the shader pass before it
        // turned lighting off.
        DWORD lighting = 0;
        ghw_GetDevice()->GetRenderState(D3DRS_LIGHTING, &lighting);
        EXPECT_EQ(lighting, (DWORD)TRUE) << p.pixelShader;
    }
    // Keeping the caller's material: the same draws, only the lights' own set-ups.
    Terrain.pixelShader = 0;
    TerrainView keep = TerrainSel.view;
    keep.keepMaterial = 1;
    EXPECT_EQ(Passes(keep),
        "ambient 0.3287 0.3287 0.3287\ndraw\nambient 0.1644 0.1644 0.1644\ndraw\ndraw\ndraw\n");
}

TEST_F(TerrainPasses, AnUnlitTileIsOneDrawInTheLevelsLightColour)
{
    // No light at all; then a light elsewhere on the map; then one over the
    // tile on a device without the multi-texture path.
    EXPECT_EQ(Passes(TerrainSel.view), std::string(kLevel) + "draw\n");
    const FixedVec far = { 5000 << 16, 5000 << 16, 0 };
    ASSERT_NE(light_Add(&far, 16 << 16, 0xFFFFFF, LIGHT_STEADY, -1), 0);
    EXPECT_EQ(Passes(TerrainSel.view), std::string(kLevel) + "draw\n");
    ASSERT_NE(LightOverTile(0), 0);
    Terrain.multiTexture = 0;
    EXPECT_EQ(Passes(TerrainSel.view), std::string(kLevel) + "draw\n");
    // A kept material gets no ambient either.
    TerrainView keep = TerrainSel.view;
    keep.keepMaterial = 1;
    EXPECT_EQ(Passes(keep), "draw\n");
}

TEST_F(TerrainPasses, TheClipPassDrawsLitTilesOnceWithTheClipTexture)
{
    const uint32_t texels[16] = { 0x00808080, 0x00808080, 0xFF808080, 0xFF808080 };
    Terrain.clipTex = gtex_CreateFromPixels("PolyTrnClip", texels, 4, 4, 0, 0);
    ASSERT_NE(Terrain.clipTex, nullptr);
    ASSERT_NE(LightOverTile(0), 0);
    TerrainView v = TerrainSel.view;
    v.clip = 1;
    v.clipHeight = 3.0f;
    // Even a kept material is the clip material here.
    for (int32_t keep : { 0, 1 }) {
        v.keepMaterial = keep;
        const size_t before = gfxtest_Calls(dev).size();
        EXPECT_EQ(Passes(v), std::string(kLevel) + "draw\n") << keep;
        // The clip texture on stage 1 and the alpha test on while the tile is drawn.
        bool clipBound = false, alphaTest = false;
        for (size_t i = before; const D3DRecCall* c = d3dtest_Call(dev, i); i++) {
            if (c->op == D3DOP_SetTexture && c->a[0] == 1
                && c->a[1] == d3dtest_ResourceId(Terrain.clipTex->deviceTexture))
                clipBound = true;
            if (c->op == D3DOP_SetRenderState && c->a[0] == D3DRS_ALPHATESTENABLE) alphaTest = c->a[1] != 0;
            if (c->op == D3DOP_DrawIndexedPrimitive) {
                EXPECT_TRUE(clipBound) << keep;
                EXPECT_TRUE(alphaTest) << keep;
            }
        }
        EXPECT_FALSE(alphaTest) << "switched off after the tile";
        EXPECT_EQ(TexSlotTable[TRN_SLOT_CLIP], Terrain.clipTex);
    }
    gtex_Destroy(Terrain.clipTex);
    Terrain.clipTex = nullptr;
}

} // namespace

// ---- the sky pass ------------------------------------------------------------------

namespace {

TEST_F(TerrainDraw, TheSkyPassTakesTheViewportAndCameraOfTheLastFrustum)
{
    // A 100 x 60 view at (10, 20), 90 degrees, looking along world x from 40 up.
    ViewParams p {};
    p.camera.z = 40 << 16;
    p.screenWidth = 640;
    p.screenHeight = 480;
    p.left = 10;
    p.top = 20;
    p.right = 109;
    p.bottom = 79;
    p.fov = 90 << 16;
    // Before any view is built the pass leaves the device's view alone.
    WorldView = ViewFrustum {};
    size_t before = gfxtest_Calls(dev).size();
    polytrn_SetViewAndDrawSky(0);
    EXPECT_TRUE(gfxtest_CallsSince(dev, before, D3DOP_SetViewport).empty());
    ViewFrustum f {};
    world_BuildViewFrustum(&f, &p);
    before = gfxtest_Calls(dev).size();
    const int32_t passes = TerrainSel.skyPasses;
    polytrn_SetViewAndDrawSky(0);
    EXPECT_EQ(TerrainSel.skyPasses, passes + 1);
    const auto viewports = gfxtest_CallsSince(dev, before, D3DOP_SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_NE(viewports[0].find("10,20,100,60"), std::string::npos) << viewports[0];
    EXPECT_EQ(0, std::memcmp(&RenderView.view, &f.renderView, sizeof f.renderView));
    // 90 degrees across 100 pixels: an x scale of 1, y 100 / 60.
    EXPECT_NEAR(RenderView.projection.m[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(RenderView.projection.m[1][1], 100.0f / 60.0f, 1e-4f);
    // The scaled form scales the aspect the camera takes.
    polytrn_PrepareSkyScaled(2.0f, 1.0f);
    EXPECT_NEAR(RenderView.projection.m[1][1], 200.0f / 60.0f, 1e-4f);
}

} // namespace
