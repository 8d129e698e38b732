// The view set-up on the recording device: viewport depth ranges, the
// perspective and orthographic projections against hand-worked matrices,
// fog kinds, tint and flash colours, the scene lights, shadow texture
// matrices and the staged projectors; and a read-back of the perspective on
// the OpenGL device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "render/view.h"
#include "support/gfxtest.h"
#include "terrain/trnquery.h"

namespace {

class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        dev = gfxtest_OpenDevice(window, &profile, 1024, 768);
        ASSERT_NE(dev, nullptr);
        render_ResetViewState(1000.0f);
    }
    void TearDown() override { gfxtest_End(); }

    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state)
    {
        D3DMATRIX m;
        memset(&m, 0, sizeof m);
        EXPECT_EQ(dev->GetTransform(state, &m), D3D_OK);
        return m;
    }
    BOOL Enabled(DWORD light)
    {
        BOOL on = 7;
        EXPECT_EQ(dev->GetLightEnable(light, &on), D3D_OK);
        return on;
    }

    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
};

void ExpectMatrix(const float (*got)[4], const double (*want)[4], double tol)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(got[i][j], want[i][j], tol) << "element " << i + 1 << j + 1;
}

TEST_F(ViewTest, PerspectiveCameraFromTheViewportAndTheHorizontalFieldOfView)
{
    render_SetViewport(0, 0, 1024, 768);
    D3DVIEWPORT8 vp;
    ASSERT_EQ(dev->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 1024u);
    EXPECT_EQ(vp.Height, 768u);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 0.999969482421875f);

    // The camera stands at (1, 2, 3) looking down +Z.
    Matrix4 view;
    math_Matrix4Identity(&view);
    view.m[3][0] = -1.0f;
    view.m[3][1] = -2.0f;
    view.m[3][2] = -3.0f;
    render_SetCamera(&view, 90.0f);

    // tan(45) = 1, so tan(fovY / 2) = 768 / 1024 = 0.75: y scale 4/3, x scale
    // (4/3) / aspect = 1; depth zf / (zf - zn) = 1000 / 999.8.
    const double yScale = 1.0 / 0.75, zn = 0.2, zf = 1000.0;
    const double want[4][4] = { { 1.0, 0, 0, 0 }, { 0, yScale, 0, 0 }, { 0, 0, zf / (zf - zn), 1.0 },
        { 0, 0, -zn * zf / (zf - zn), 0 } };
    D3DMATRIX proj = Transform(D3DTS_PROJECTION);
    ExpectMatrix(proj.m, want, 1e-6);
    ExpectMatrix(RenderView.projection.m, want, 1e-6);
    const double fovY = 2.0 * std::atan(1.0 / proj.m[1][1]) * 180.0 / M_PI;
    EXPECT_NEAR(fovY, 73.7398, 1e-3);
    EXPECT_NEAR(proj.m[1][1] / proj.m[0][0], 4.0 / 3.0, 1e-6);

    EXPECT_EQ(Transform(D3DTS_VIEW).m[3][1], -2.0f);
    EXPECT_FLOAT_EQ(RenderView.camera.m[3][2], 3.0f);
    // The world origin lies 3 units behind the camera: its w is -3.
    EXPECT_NEAR(RenderView.viewProjection.m[3][3], -3.0, 1e-6);
    EXPECT_EQ(RenderView.viewProjectionT.m[3][2], RenderView.viewProjection.m[2][3]);
    // Without a device that asks for it, texture matrix 2 is the identity.
    EXPECT_EQ(TexMatrixTable[2].m[0][0], 1.0f);
    EXPECT_EQ(TexMatrixTable[2].m[3][2], 0.0f);

    // The terrain looks from the camera in world axes: render (x, y, z) is
    // world (z, -x, y); the axes are right and up at 2^22.
    EXPECT_EQ(TerrainQueryCamera.position.x, 3 * 65536);
    EXPECT_EQ(TerrainQueryCamera.position.y, -65536);
    EXPECT_EQ(TerrainQueryCamera.position.z, 2 * 65536);
    EXPECT_EQ(TerrainQueryCamera.axisA.y, -4194304);
    EXPECT_EQ(TerrainQueryCamera.axisA.x, 0);
    EXPECT_EQ(TerrainQueryCamera.axisB.z, 4194304);

    // A wide sub-view: width x 2 doubles the aspect and halves tan(fovY / 2).
    render_SetCameraScaled(&view, 90.0f, 2.0f, 1.0f);
    EXPECT_NEAR(Transform(D3DTS_PROJECTION).m[1][1], 1.0 / 0.375, 1e-5);

    // A viewport of no size keeps the last projection instead of NaNs.
    const float before = Transform(D3DTS_PROJECTION).m[1][1];
    render_SetCameraScaled(&view, 90.0f, 0.0f, 1.0f);
    EXPECT_EQ(Transform(D3DTS_PROJECTION).m[1][1], before);

    render_SetViewportNear(8, 4, 32, 16);
    ASSERT_EQ(dev->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.X, 8u);
    EXPECT_EQ(vp.MaxZ, 0.1f);
    EXPECT_EQ(RenderView.maxDepth, 0.1f);
}

TEST_F(ViewTest, DepthSlicesShiftBothPlanesWhenTheDeviceAsksForThem)
{
    RenderView.wantsDepthSlices = 1;
    render_SetViewport(0, 0, 100, 100);
    Matrix4 view;
    math_Matrix4Identity(&view);
    render_SetNearPlane(1.0f);
    EXPECT_EQ(render_SetFarPlane(101.0f), 1000.0f);
    render_SetCamera(&view, 90.0f);
    // Slice 3: planes 1 + 3/2048 and 101 + 3/2048; depth = zf / (zf - zn).
    const double zn = 1.0 + 3.0 / 2048.0, zf = 101.0 + 3.0 / 2048.0;
    EXPECT_NEAR(RenderView.depthSlice[3].m[2][2], zf / 100.0, 1e-6);
    EXPECT_NEAR(RenderView.depthSlice[3].m[3][2], -zn * zf / 100.0, 1e-5);
    EXPECT_NEAR(RenderView.depthSlice[0].m[2][2], 1.01, 1e-6);
    RenderView.wantsDepthSlices = 0;
}

TEST_F(ViewTest, OrthographicCamerasForShadowMapsAndMapViews)
{
    const Vec3 down = { 0.0f, 0.0f, 1.0f };
    render_SetOrthoCamera(&down, 4.0f);
    D3DMATRIX proj = Transform(D3DTS_PROJECTION);
    const double shadow[4][4] = { { 0.25, 0, 0, 0 }, { 0, 0.25, 0, 0 }, { 0, 0, 0.0002, 0 }, { 0, 0, -0.00004, 1 } };
    ExpectMatrix(proj.m, shadow, 1e-9);
    // Depth 0 at 0.2 units and 1 at 5000.2.
    EXPECT_NEAR(0.2 * proj.m[2][2] + proj.m[3][2], 0.0, 1e-9);
    EXPECT_NEAR(5000.2 * proj.m[2][2] + proj.m[3][2], 1.0, 1e-6);
    EXPECT_EQ(Transform(D3DTS_VIEW).m[3][2], 8.0f);
    EXPECT_EQ(RenderView.camera.m[3][2], 0.0f) << "the camera is taken before it steps back";

    const Vec3 north = { 0.0f, 2.0f, 0.0f };
    render_SetTopDownCamera(&north, 10.0f);
    D3DMATRIX v = Transform(D3DTS_VIEW);
    const double wantView[4][4] = { { 0, -1, 0, 0 }, { 0, 0, 1, 0 }, { 1, 0, 0, 0 }, { 0, 0, 0.1, 1 } };
    ExpectMatrix(v.m, wantView, 1e-7);
    proj = Transform(D3DTS_PROJECTION);
    EXPECT_FLOAT_EQ(proj.m[0][0], 0.1f);
    EXPECT_NEAR(0.1 * proj.m[2][2] + proj.m[3][2], 0.0, 1e-9);
    EXPECT_NEAR(2000.1 * proj.m[2][2] + proj.m[3][2], 1.0, 1e-6);
}

TEST_F(ViewTest, FogKindsChooseTheStart)
{
    struct Case
    {
        int32_t kind;
        float start, end, wantStart;
        int32_t vertexMode;
    };
    const Case cases[] = {
        { 2, 0.5f, 400.0f, 200.0f, D3DFOG_LINEAR },
        { 3, 0.5f, 400.0f, 100.0f, D3DFOG_LINEAR },
        { 1, 50.0f, 400.0f, 50.0f, D3DFOG_LINEAR },
        { 0, 0.5f, 400.0f, 0.5f, D3DFOG_EXP },
    };
    for (const Case& c : cases) {
        render_SetFog(c.start, c.end, c.kind);
        EXPECT_EQ(RenderView.fogStart, c.wantStart) << c.kind;
        EXPECT_EQ(RenderView.fogEnd, 400.0f) << c.kind;
        EXPECT_EQ(GhwDrawSettings.fogBank[0].vertexMode, c.vertexMode) << c.kind;
        if (c.vertexMode == D3DFOG_LINEAR) {
            EXPECT_EQ(GhwDrawSettings.fogBank[0].start, c.wantStart) << c.kind;
        }
    }
}

TEST_F(ViewTest, TintAndFlashColours)
{
    EXPECT_EQ(RenderTintColour, 0x00FFFFFFu);
    // Bytes below 64 are 6-bit values x 4; 64 and more give 255.
    const uint32_t cases[][2] = { { 0x404040, 0xFFFFFF }, { 0x102040, 0x4080FF }, { 0x3F00FF, 0xFC00FF },
        { 0xFF000000, 0x000000 } };
    for (const auto& c : cases) {
        render_SetTintColour(c[0]);
        EXPECT_EQ(RenderTintColour, c[1]) << std::hex << c[0];
    }
    render_SetTintColour(0x102040);
    EXPECT_FLOAT_EQ(MaterialColourTable[RENDER_COLOUR_TINT][0], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(MaterialColourTable[RENDER_COLOUR_TINT][2], 1.0f);
    EXPECT_EQ(MaterialColourTable[RENDER_COLOUR_TINT][3], 0.0f);

    render_SetFlashColours(0xFF8000, 0x0000FF);
    EXPECT_EQ(MaterialColourTable[RENDER_COLOUR_FLASH1][0], 1.0f);
    EXPECT_FLOAT_EQ(MaterialColourTable[RENDER_COLOUR_FLASH1][1], 128.0f / 255.0f);
    EXPECT_EQ(MaterialColourTable[RENDER_COLOUR_FLASH2][2], 1.0f);
    EXPECT_EQ(MaterialColourTable[RENDER_COLOUR_FLASH2][3], 0.0f);
}

TEST_F(ViewTest, SceneLightsKeyFillAndHemisphere)
{
    SceneLightSet s = {};
    s.keyOn = 1;
    s.key[0] = 1.0f;
    s.key[1] = 0.5f;
    s.key[2] = 0.25f;
    s.key[3] = 9.0f;
    s.fillOn = 0;
    s.sky[0] = 1.0f;
    s.sky[1] = 0.5f;
    s.sky[3] = 7.0f;
    s.ground[1] = 0.5f;
    s.ground[2] = 1.0f;
    s.hemisphere = 2.0f; // held to 1
    render_SetSceneLights(&s);

    D3DLIGHT8 l;
    ASSERT_EQ(dev->GetLight(0, &l), D3D_OK);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(l.Diffuse.g, 0.5f);
    EXPECT_EQ(l.Diffuse.a, 0.0f) << "the key alpha is forced to 0";
    EXPECT_NEAR(l.Direction.x, 0.173646, 1e-6);
    EXPECT_NEAR(l.Direction.y, -0.696367, 1e-6);
    EXPECT_EQ(l.Range, 100000.0f);
    EXPECT_EQ(l.Attenuation0, 1.0f);
    EXPECT_TRUE(Enabled(0));
    EXPECT_FALSE(Enabled(1));
    EXPECT_EQ(MaterialColourTable[RENDER_COLOUR_KEY][2], 0.25f);

    // Ambient (0.5, 0.5, 0.5); light 2 = sky - ambient, light 3 = ground - ambient.
    EXPECT_EQ(RenderSceneLights.ambient[0], 0.5f);
    EXPECT_EQ(RenderSceneLights.ambient[3], 0.0f) << "the sky alpha is forced to 0";
    ASSERT_EQ(dev->GetLight(2, &l), D3D_OK);
    EXPECT_EQ(l.Diffuse.r, 0.5f);
    EXPECT_EQ(l.Diffuse.b, -0.5f);
    EXPECT_EQ(l.Direction.y, -1.0f);
    ASSERT_EQ(dev->GetLight(3, &l), D3D_OK);
    EXPECT_EQ(l.Diffuse.r, -0.5f);
    EXPECT_EQ(l.Direction.y, 1.0f);
    EXPECT_TRUE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
    EXPECT_EQ(RenderSceneColours.upper[0], 1.0f);
    EXPECT_EQ(RenderSceneColours.lower[2], 1.0f);
    // 1 x 255, 0.5 x 255 = 127.5, 0.25 x 255 = 63.75 (integer parts).
    EXPECT_EQ(RenderSceneColours.keyFactor, 0xFF7F3Fu);
    EXPECT_EQ(RenderSceneColours.hemisphereFactor, 0x7F0000u);

    // Strength 0 and the key light off; fill on.
    s.keyOn = 0;
    s.fillOn = 1;
    s.fill[0] = 0.25f;
    s.hemisphere = 0.0f;
    render_SetSceneLights(&s);
    EXPECT_FALSE(Enabled(0));
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_FALSE(Enabled(3));
    ASSERT_EQ(dev->GetLight(1, &l), D3D_OK);
    // normalise(-0.15, -1, -1.2): length sqrt(0.0225 + 1 + 1.44) = 1.569235
    EXPECT_NEAR(l.Direction.z, -1.2 / 1.569235, 1e-5);
    EXPECT_EQ(MaterialColourTable[RENDER_COLOUR_KEY][0], 0.0f);
    EXPECT_EQ(RenderSceneColours.key[0], 0.0f);
    EXPECT_EQ(RenderSceneColours.keyFactor, 0xFF7F3Fu) << "the record's key colour even when off";
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(RenderSceneColours.upper[k], RenderSceneLights.ambient[k]);
        EXPECT_EQ(RenderSceneColours.lower[k], RenderSceneLights.ambient[k]);
    }

    render_LightsOff();
    EXPECT_FALSE(Enabled(1));
    render_LightingOff();
    DWORD lighting = 7;
    ASSERT_EQ(dev->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
    EXPECT_EQ(lighting, 0u);
}

TEST_F(ViewTest, ShadowTextureMatricesMapTheCasterSquare)
{
    // Looking down +Z: the basis is the identity; half size 1 gives s = 0.5
    // and the centre (2, 0, 0) maps to the middle of the map.
    const Vec3 dir = { 0.0f, 0.0f, 1.0f };
    const Vec3 centre = { 2.0f, 0.0f, 0.0f };
    Matrix4 m1, m2;
    render_BuildShadowTexMatrices(&m1, &m2, &dir, 1.0f, &centre, &dir, 0);
    const double want1[4][4] = { { 0.5, 0, 0, 0 }, { 0, -0.5, 0, 0 }, { 0, 0, 0.5, 0 }, { -0.5, 0.5, 0, 1 } };
    ExpectMatrix(m1.m, want1, 1e-7);
    // Depth: u from direction 2's depth column, v from direction 1's scaled by
    // s x 0.333 again: 0.5 x 0.5 x 0.333 = 0.08325.
    const double want2[4][4] = { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0.5, 0.08325, 0, 0 }, { 0.5, 0.5, 0, 0 } };
    ExpectMatrix(m2.m, want2, 1e-7);

    // Camera-space pair into texture matrices 10 and 11, world-space pair
    // into vertex constants 32-39 (transposed, one column a register).
    Matrix4 view;
    math_Matrix4Identity(&view);
    view.m[3][0] = -2.0f; // the camera stands at the caster
    render_SetViewport(0, 0, 64, 48);
    render_SetCamera(&view, 90.0f);
    render_SetShadowTexMatrices(&dir, 1.0f, &centre, &dir);
    EXPECT_FLOAT_EQ(TexMatrixTable[10].m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(TexMatrixTable[11].m[2][1], 0.08325f);
    float c[8][4];
    ASSERT_EQ(dev->GetVertexShaderConstant(32, c, 8), D3D_OK);
    EXPECT_FLOAT_EQ(c[0][0], 0.5f);
    EXPECT_FLOAT_EQ(c[0][3], -0.5f);
    EXPECT_FLOAT_EQ(c[1][1], -0.5f);
    EXPECT_FLOAT_EQ(c[5][2], 0.08325f);
}

TEST_F(ViewTest, ProjectorsAreStagedInObjectSpaceWithinTheTable)
{
    static Projector projectors[40];
    memset(projectors, 0, sizeof projectors);
    for (Projector& p : projectors) {
        p.direction[0] = 1.0f;
        for (int k = 0; k < 4; k++)
            p.matrix[k * 5] = 1.0f;
        p.matrix[12] = 11.0f; // placed at x = 11
    }
    RenderModel level = {};
    level.projectorCount = 2;
    level.projectors = projectors;
    ModelHeader model = {};
    model.lods[0] = &level;

    // The object stands at x = 10, turned a quarter about Y: object x is world -z.
    Matrix4 object = {};
    object.m[0][2] = -1.0f;
    object.m[1][1] = 1.0f;
    object.m[2][0] = 1.0f;
    object.m[3][0] = 10.0f;
    object.m[3][3] = 1.0f;
    render_ClearObjectLightInfo();
    render_StageObjectLightInfo(&model, &object);
    ASSERT_EQ(RenderStagedCount, 2);
    const StagedProjector& e = RenderStagedProjectors[1];
    // The inverse rotation takes world x to object z.
    EXPECT_NEAR(e.direction.x, 0.0f, 1e-6);
    EXPECT_NEAR(e.direction.z, 1.0f, 1e-6);
    // A world point goes back into the object, then through the projector:
    // translation (10, 0, 0) undone is (0, 0, -10) in object axes, then + 11 along x.
    const double want[4][4] = { { 0, 0, 1, 0 }, { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 11, 0, -10, 1 } };
    ExpectMatrix(e.placement.m, want, 1e-5);
    EXPECT_EQ(e.record.matrix[12], 11.0f);

    level.projectorCount = 40;
    render_StageObjectLightInfo(&model, &object);
    EXPECT_EQ(RenderStagedCount, RENDER_STAGED_PROJECTORS) << "the rest are dropped";
    render_ClearObjectLightInfo();
    EXPECT_EQ(RenderStagedCount, 0);
}

TEST_F(ViewTest, WorldMatrixGlobalAlphaAndCullFlip)
{
    Matrix4 w;
    math_Matrix4Translation(&w, 4.0f, 5.0f, 6.0f);
    render_SetWorldMatrix(&w);
    EXPECT_EQ(Transform(D3DTS_WORLD).m[3][1], 5.0f);
    render_SetGlobalAlpha(0.25f);
    EXPECT_EQ(RenderView.globalAlpha, 0.25f);
    render_ResetViewState(0.5f);
    EXPECT_EQ(RenderView.globalAlpha, 1.0f);
    EXPECT_EQ(RenderView.farPlane, 1.0f);
    render_SetCullFlip(1);
    EXPECT_EQ(RenderView.cullFlip, 1);
    EXPECT_EQ(Ghw.m_CullFlip, 1);
    render_SetCullFlip(0);
}

// The OpenGL device draws through the perspective the camera set: a strip at
// depth 2 from x = 0 to 1 covers, at 90 degrees across a square view, the
// screen from its middle to a quarter of the width right of it (x / z = 0.5).
TEST(ViewGLTest, ThePerspectiveReachesTheRasteriser)
{
    HWND window = gfxtest_Begin();
    ASSERT_NE(window, nullptr);
    d3dtest_SetBackend(D3DBACKEND_GL);
    ASSERT_EQ(ghw_OpenD3D(), 0) << "no OpenGL 3.3 context (reason on stderr)";
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 64, 64, 1, 1, 3, 0), 0);
    IDirect3DDevice8* dev = ghw_GetDevice();
    render_ResetViewState(100.0f);
    render_SetViewport(0, 0, 64, 64);
    Matrix4 m;
    math_Matrix4Identity(&m);
    render_SetCamera(&m, 90.0f);
    render_SetWorldMatrix(&m);
    render_LightingOff();
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct Vertex
    {
        float x, y, z;
        uint32_t colour;
    };
    const uint32_t red = 0xFFFF0000;
    const Vertex strip[6] = { { 0, -5, 2, red }, { 1, -5, 2, red }, { 0, 5, 2, red }, { 1, -5, 2, red },
        { 1, 5, 2, red }, { 0, 5, 2, red } };
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, strip, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    uint32_t pixels[64 * 64];
    ASSERT_EQ(d3dtest_ReadBackBuffer(dev, pixels), 0);
    // Pixels 32 to 47 of a row are inside; 30 and 49 outside.
    for (int y : { 5, 32, 60 }) {
        EXPECT_TRUE(gfxtest_NearRgb(pixels[y * 64 + 33], 0xFF0000, 8)) << y;
        EXPECT_TRUE(gfxtest_NearRgb(pixels[y * 64 + 46], 0xFF0000, 8)) << y;
        EXPECT_TRUE(gfxtest_NearRgb(pixels[y * 64 + 30], 0x000000, 8)) << y;
        EXPECT_TRUE(gfxtest_NearRgb(pixels[y * 64 + 49], 0x000000, 8)) << y;
    }
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
    gfxtest_End();
}

} // namespace
