// The water wakes: the ring table's growth, fade and removal worked out by
// hand, the snapped positions, the ring mesh, and on the recording device the
// draws of the rings and of the shared user-primitive pool, the buffers
// given up and made again around a device reset.
#include "terrain/wake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"
#include "gfx/tex.h"
#include "render/render.h"
#include "render/view.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "terrain/env.h"
#include "terrain/fx.h"

namespace {

// Checks the wakes at three levels: the ring table alone, read straight out of WakeRings after
// counted updates; the mesh builders, which fill plain vectors; and the drawing, on a recording
// device whose calls are compared as text. The table tests and the draw tests share the global
// WakeRings, so both fixtures reset it before and after each test. Rings appear only once the
// textures are loaded, and the user-primitive pool only after wake_Init. Positions are 16.16 fixed
// point, with U as one world unit.
const int32_t U = 65536;

class WakeTable : public ::testing::Test
{
protected:
    void SetUp() override { wake_Reset(); }
    void TearDown() override { wake_Reset(); }
    // Scans the whole table instead of stopping at the first free entry, so a ring left behind a
    // gap would still be counted.
    static int32_t Active()
    {
        int32_t n = 0;
        for (const WakeRing& r : WakeRings) n += r.active != 0;
        return n;
    }
    static void Updates(int32_t n)
    {
        for (int32_t i = 0; i < n; i++) wake_Update();
    }
};

TEST_F(WakeTable, PositionsSnapDownToTwoUnits)
{
    // Snapping rounds toward minus infinity, not toward zero: -0.5 and -0.01 both become -2, while
    // 5.99 becomes 4. Exact multiples of two stay put, negative ones included.
    struct Case
    {
        int32_t x, y, wantX, wantY;
    } cases[] = {
        { (int32_t)(3.5 * U), (int32_t)(-0.5 * U), 2 * U, -2 * U },
        { 0, 1, 0, 0 },
        { 2 * U, -2 * U, 2 * U, -2 * U },
        { (int32_t)(-0.01 * U), (int32_t)(5.99 * U), -2 * U, 4 * U },
    };
    for (const Case& c : cases) {
        // An emptied table puts the new ring in entry 0, where the checks look.
        wake_Reset();
        wake_Add(c.x, c.y, 1.0f);
        EXPECT_EQ(WakeRings[0].active, 1u);
        EXPECT_EQ(WakeRings[0].x, c.wantX) << c.x;
        EXPECT_EQ(WakeRings[0].y, c.wantY) << c.y;
        EXPECT_EQ(WakeRings[0].age, 0);
    }
}

TEST_F(WakeTable, ARingGrowsForTwelveUpdatesFadesForTwentyAndEnds)
{
    // Strength 1.0: a / 12 while growing, (32 - a) x 0.05 while fading.
    struct Step
    {
        // The cases sit on both sides of the peak: update 12 gives 12 / 12 = 1.0 and update 13
        // gives (32 - 13) x 0.05 = 0.95.
        int32_t updates;
        float value;
    } steps[] = { { 1, 1.0f / 12 }, { 6, 0.5f }, { 11, 11.0f / 12 }, { 12, 1.0f }, { 13, 0.95f }, { 22, 0.5f },
        { 31, 0.05f } };
    for (const Step& s : steps) {
        wake_Reset();
        wake_Add(0, 0, 1.0f);
        Updates(s.updates);
        EXPECT_NEAR(WakeRings[0].value, s.value, 1e-6f) << s.updates << " updates";
        EXPECT_EQ(WakeRings[0].age, s.updates);
    }
    wake_Reset();
    wake_Add(0, 0, 1.0f);
    // At age 32 the fade reaches (32 - 32) x 0.05 = 0, and the ring leaves the table instead of
    // staying at zero opacity.
    Updates(32);
    EXPECT_EQ(Active(), 0) << "gone after the thirty-second update";
    // A weaker ring keeps the same life at a lower opacity: 6 x 0.5 / 12.
    wake_Add(0, 0, 0.5f);
    Updates(6);
    EXPECT_NEAR(WakeRings[0].value, 0.25f, 1e-6f);
}

TEST_F(WakeTable, AnEndedRingMakesRoomAndTheRingsBehindItAgeOnce)
{
    // Rings two units apart keep distinct x values after snapping, so x tells which ring sits in
    // which entry.
    for (int32_t i = 0; i < WAKE_RINGS; i++) wake_Add(i * 2 * U, 0, 1.0f);
    EXPECT_EQ(Active(), WAKE_RINGS);
    wake_Add(-100 * U, 0, 1.0f);
    EXPECT_EQ(WakeRings[WAKE_RINGS - 1].x, (WAKE_RINGS - 1) * 2 * U) << "a full table ignores a new ring";
    // One update short of the end, so the next wake_Update removes this ring while all the others
    // go from age 0 to 1.
    WakeRings[0].age = WAKE_LIFE - 1;
    wake_Update();
    EXPECT_EQ(Active(), WAKE_RINGS - 1);
    EXPECT_EQ(WakeRings[WAKE_RINGS - 1].active, 0u) << "the last entry is free";
    // The ring that moved into the first place was processed once, like every other.
    EXPECT_EQ(WakeRings[0].x, 2 * U);
    // An age of 0 would mean a ring was skipped when the entries moved down, and 2 that it was
    // processed twice.
    for (int32_t i = 0; i < WAKE_RINGS - 1; i++) ASSERT_EQ(WakeRings[i].age, 1) << i;
    wake_Add(-100 * U, 0, 1.0f);
    EXPECT_EQ(WakeRings[WAKE_RINGS - 1].x, -100 * U) << "the free place takes the next ring";

    // Two neighbours ending together both go.
    wake_Reset();
    for (int32_t i = 0; i < 4; i++) wake_Add(i * 2 * U, 0, 1.0f);
    // When entry 1 ends, the ring from entry 2 takes its place and must end in the same update. A
    // loop that went straight on to the next index would miss it. The survivors are the rings at x
    // = 0 and x = 6.
    WakeRings[1].age = WakeRings[2].age = WAKE_LIFE - 1;
    wake_Update();
    EXPECT_EQ(Active(), 2);
    EXPECT_EQ(WakeRings[0].x, 0);
    EXPECT_EQ(WakeRings[1].x, 6 * U);
}

TEST(WakeMesh, NineRingsOfNineteenSpokesInEightByEighteenCells)
{
    // The radii checked here fit (ring + 0.1) x 2.5, and 18 steps of 20 degrees make the full
    // turn, so spoke 9 points straight back.
    std::vector<WakeVertex> v(WAKE_VERTICES);
    wake_BuildVertices(v.data());
    // Ring 0 spoke 0: radius 0.25 straight ahead (+z).
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.25f);
    // Ring 8 spoke 9: radius 8.1 x 2.5 = 20.25, half a turn round.
    const WakeVertex& rim = v[8 * 19 + 9];
    // Needs a tolerance because the float sine of half a turn is not exactly zero.
    EXPECT_NEAR(rim.x, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rim.z, -20.25f);
    EXPECT_FLOAT_EQ(rim.y, 0.0f);
    EXPECT_FLOAT_EQ(rim.tu0, 0.5f);
    EXPECT_FLOAT_EQ(rim.tv0, 1.0f);
    EXPECT_FLOAT_EQ(rim.tu1, 2.0f);
    EXPECT_EQ(rim.diffuse, 0xFF606060u);
    EXPECT_EQ(rim.specular, 0u);
    // Ring 4 spoke 18 closes the ring on spoke 0: radius 4.1 x 2.5 = 10.25.
    EXPECT_NEAR(v[4 * 19 + 18].x, v[4 * 19].x, 1e-4f);
    EXPECT_FLOAT_EQ(v[4 * 19].z, 10.25f);
    std::vector<uint16_t> idx(WAKE_INDICES);
    wake_BuildIndices(idx.data());
    // A cell with first corner d uses d, d + 19, d + 20 and then d, d + 20, d + 1. The row stride
    // is 19, not 18, because the closing spoke has vertices of its own.
    const uint16_t first[6] = { 0, 19, 20, 0, 20, 1 };
    const uint16_t last[6] = { 150, 169, 170, 150, 170, 151 }; // cell (7, 17): d = 19 x 7 + 17
    EXPECT_EQ(0, memcmp(idx.data(), first, sizeof first));
    EXPECT_EQ(0, memcmp(idx.data() + WAKE_INDICES - 6, last, sizeof last));
}

class WakeDraw : public GfxDeviceTest
{
protected:
    IDirect3DDevice8* dev = nullptr;
    void SetUp() override
    {
        filestest_Setup();
        GfxDeviceTest::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 64, 48);
        ASSERT_NE(dev, nullptr);
        tex_Reset();
        render_ResetState();
        env_SetDefaults();
        wake_Reset();
    }
    // Gives up the wake buffers and textures before the base fixture's teardown. The pictures are
    // deleted because a later run would otherwise find them and fail the checks that expect no
    // material.
    void TearDown() override
    {
        wake_Release();
        wake_ReleaseTextures();
        wake_Reset();
        tex_Reset();
        std::remove("wake5.tga");
        std::remove("wakegrad.tga");
        GfxDeviceTest::TearDown();
    }
    // Writes 32 bits a pixel so that the half alpha of 0x80 is stored too. A failed ASSERT here
    // leaves only this helper, not the calling test.
    static void WritePicture(const char* name)
    {
        ImageBuffer img = {};
        ASSERT_EQ(tex_AllocImage(&img, 2, 2), 0);
        for (int i = 0; i < 4; i++) img.pixels[i] = 0x80FFFFFFu;
        ASSERT_EQ(tga_Write(&img, name, 32), 0);
        tex_FreeImage(&img);
    }
    // Joins the calls one to a line, so a single string comparison checks their number, order and
    // arguments.
    std::string CallsSince(size_t first, D3DRecOp op)
    {
        std::string all;
        for (const std::string& c : gfxtest_CallsSince(dev, first, op)) all += c + "\n";
        return all;
    }
};

TEST_F(WakeDraw, EachRingIsOneDrawOfTheWholeMeshAtTheWaterHeight)
{
    wake_Init();
    EnvSettings.waterHeight = 26 * U;
    // Both positions are already even, so snapping does not move them.
    wake_Add(10 * U, 4 * U, 1.0f);
    wake_Add(-6 * U, 0, 1.0f);
    wake_Update();
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    size_t n = d3dtest_CallCount(dev);
    wake_DrawAll();
    EXPECT_EQ(wake_DrawnLastFrame(), 0) << "no wake material: nothing is drawn";
    EXPECT_EQ(CallsSince(n, D3DOP_DrawIndexedPrimitive), "");
    // The two pictures the material needs, in the working folder.
    WritePicture("wake5.tga");
    wake_LoadTextures();
    // Taken afresh before each wake_DrawAll, so that only the calls of that pass are compared.
    n = d3dtest_CallCount(dev);
    wake_DrawAll();
    EXPECT_EQ(wake_DrawnLastFrame(), 0) << "one picture missing: still nothing";
    WritePicture("wakegrad.tga");
    wake_LoadTextures();
    n = d3dtest_CallCount(dev);
    wake_DrawAll();
    dev->EndScene();
    EXPECT_EQ(wake_DrawnLastFrame(), 2);
    // 171 vertices, 288 triangles, once a ring.
    const std::string draws = CallsSince(n, D3DOP_DrawIndexedPrimitive);
    // The leading 4 is D3DPT_TRIANGLELIST, and 8 x 18 cells of two triangles make the 288.
    EXPECT_EQ(draws, "DrawIndexedPrimitive(4,0,171,0,288,0)\nDrawIndexedPrimitive(4,0,171,0,288,0)\n");
    // The second ring at world (-6, 0) stands at render (0, 26, -6).
    D3DMATRIX world;
    // The device still holds the transform of the last ring drawn, hence the second one. World x
    // ends up in render z, and the water height in render y.
    ASSERT_EQ(dev->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_FLOAT_EQ(world.m[3][0], 0.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 26.0f);
    EXPECT_FLOAT_EQ(world.m[3][2], -6.0f);
    // Its opacity is the device material's diffuse alpha: 1 / 12 after one update.
    D3DMATERIAL8 mat;
    ASSERT_EQ(dev->GetMaterial(&mat), D3D_OK);
    EXPECT_NEAR(mat.Diffuse.a, 1.0f / 12, 1e-6f);
    EXPECT_FLOAT_EQ(mat.Ambient.r, 0.4f);
}

TEST_F(WakeDraw, UserPrimitivesGoThroughTheSharedPool)
{
    // One vertex more than the pool holds, so the oversized case still has real memory behind its
    // count.
    std::vector<WakeVertex> v(WAKE_POOL_VERTICES + 1);
    EXPECT_EQ(fx_DrawUserPrimitives(D3DPT_TRIANGLESTRIP, v.data(), 10), 0) << "no pool before wake_Init";
    wake_Init();
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    struct Case
    {
        // Ten vertices make 10 / 2 = 5 separate lines, 10 - 1 = 9 joined ones, 10 / 3 = 3 separate
        // triangles with one vertex left over, and 10 - 2 = 8 in a strip or fan. Point lists,
        // unknown types, too few vertices and more than the pool holds all return 0.
        int32_t type, count, primitives;
    } cases[] = { { D3DPT_LINELIST, 10, 5 }, { D3DPT_LINESTRIP, 10, 9 }, { D3DPT_TRIANGLELIST, 10, 3 },
        { D3DPT_TRIANGLESTRIP, 10, 8 }, { D3DPT_TRIANGLEFAN, 10, 8 }, { D3DPT_POINTLIST, 10, 0 }, { 9, 10, 0 },
        { D3DPT_TRIANGLESTRIP, 2, 0 }, { D3DPT_TRIANGLELIST, WAKE_POOL_VERTICES + 1, 0 } };
    for (const Case& c : cases) {
        const size_t n = d3dtest_CallCount(dev);
        EXPECT_EQ(fx_DrawUserPrimitives(c.type, v.data(), c.count), c.primitives) << c.type << " " << c.count;
        const std::string draws = CallsSince(n, D3DOP_DrawPrimitive);
        // The return value must agree with the device: a draw is recorded exactly when primitives
        // are reported.
        EXPECT_EQ(draws.empty(), c.primitives == 0) << draws;
    }
    dev->EndScene();
}

TEST_F(WakeDraw, ADeviceResetGivesUpTheMeshAndPoolsAndMakesThemAgain)
{
    wake_Init();
    // Direct3D 8 refuses a reset while resources in the default pool are alive, so that pool is
    // the one counted.
    const int live = d3dtest_LiveResources(dev, D3DPOOL_DEFAULT);
    fx_ReleaseDeviceObjects();
    // A bound rather than an equality, since the call may release other default-pool objects as
    // well.
    EXPECT_LE(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), live - 4) << "ring mesh and pool buffers";
    fx_RestoreDeviceObjects();
    EXPECT_GE(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), live);
    std::vector<WakeVertex> v(4);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(fx_DrawUserPrimitives(D3DPT_TRIANGLESTRIP, v.data(), 4), 2) << "the pool is back";
    dev->EndScene();
}

} // namespace
