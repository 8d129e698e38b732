// The per-pixel light set-up of one light: the three texture transforms that
// project the light maps (worked by hand from the light's place and reach),
// the material colour or shader constant, and which material a first light
// and a later one draw with.
#include "render/lightpass.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/mathrender.h"
#include "gfx/gcube.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "render/lightfixture.h"
#include "render/lightsel.h"
#include "render/view.h"
#include "terrain/env.h"
#include "terrain/light.h"

namespace {

class LightPass : public LightDeviceTest
{
protected:
    void SetUp() override
    {
        LightDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(LightMapSet.falloff[0], nullptr);
        ASSERT_NE(LightMapSet.shaded[0], nullptr);
        // The camera stands at render (1, 2, 3) looking down render Z: a
        // camera-space point c is the world point c + (1, 2, 3).
        Matrix4 view;
        math_Matrix4Translation(&view, -1.0f, -2.0f, -3.0f);
        render_SetViewport(0, 0, 640, 480);
        render_SetCamera(&view, 90.0f);
    }
    void TearDown() override
    {
        env_SetDefaults();
        LightDeviceTest::TearDown();
    }
    // World (10, -4, 2) is render (4, 2, 10); radius 5: d = 0.1 per unit.
    int32_t Light(uint32_t colour)
    {
        const FixedVec p = { 10 << 16, -4 << 16, 2 << 16 };
        return light_Add(&p, 5 << 16, colour, LIGHT_STEADY, -1);
    }
    // A camera-space point through texture matrix entry.
    static Vec4 Through(int entry, float x, float y, float z)
    {
        Matrix4 m;
        std::memcpy(&m, &TexMatrixTable[entry], sizeof m);
        const Vec3 v { x, y, z };
        Vec4 out;
        math_Vec3Transform4(&m, &v, &out);
        return out;
    }
    uint32_t State(D3DRENDERSTATETYPE s)
    {
        DWORD v = 0;
        dev->GetRenderState(s, &v);
        return v;
    }
};

#define EXPECT_UV(v, U, V)                                                                                   \
    do {                                                                                                     \
        EXPECT_NEAR((v).x, U, 1e-5f);                                                                        \
        EXPECT_NEAR((v).y, V, 1e-5f);                                                                        \
    } while (0)

TEST_F(LightPass, TransformsPutTheLightAtTheMapCentreAndItsReachAtTheEdge)
{
    const int32_t h = Light(0xFFFFFF);
    ASSERT_NE(h, 0);
    light_SetupProjection(h, 1);
    // The light itself, at camera-space (3, 0, 7): the middle of both maps.
    EXPECT_UV(Through(LIGHT_TEXMATRIX_FLAT, 3, 0, 7), 0.5f, 0.5f);
    EXPECT_UV(Through(LIGHT_TEXMATRIX_HEIGHT, 3, 0, 7), 0.5f, 0.5f);
    // A radius to the right (+X) and behind (+Z): the maps' far edges.
    EXPECT_UV(Through(LIGHT_TEXMATRIX_FLAT, 8, 0, 7), 1.0f, 0.5f);
    EXPECT_UV(Through(LIGHT_TEXMATRIX_FLAT, 3, 0, 12), 0.5f, 1.0f);
    EXPECT_UV(Through(LIGHT_TEXMATRIX_FLAT, 0.5f, 5, 4.5f), 0.25f, 0.25f);
    // Height only moves the vertical map: 2.5 below is a quarter in.
    EXPECT_UV(Through(LIGHT_TEXMATRIX_FLAT, 3, -2.5f, 7), 0.5f, 0.5f);
    EXPECT_UV(Through(LIGHT_TEXMATRIX_HEIGHT, 3, -2.5f, 7), 0.25f, 0.5f);

    // The shader path adds the light vector, (Z, X, Y) from the point to
    // the light, 0.1 per unit.
    light_SetupProjectionShader(h, 1);
    const Vec4 v = Through(LIGHT_TEXMATRIX_VECTOR, 4, -2, 9); // world (5, 0, 12)
    EXPECT_NEAR(v.x, -0.2f, 1e-5f);
    EXPECT_NEAR(v.y, -0.1f, 1e-5f);
    EXPECT_NEAR(v.z, 0.2f, 1e-5f);
    EXPECT_UV(Through(LIGHT_TEXMATRIX_FLAT, 8, 0, 7), 1.0f, 0.5f);
}

TEST_F(LightPass, ColourIsTheLightTimesItsScalesAndTheTint)
{
    const int32_t h = Light(0x804020); // 0.5, 0.25, 0.125
    ASSERT_NE(h, 0);
    // Inverse terrain colour 0x80FF40: tint 1.0, 1.9921875, 0.5.
    EnvSettings.terrainInverse = 0x80FF40;
    light_TickFades();
    light_SetIntensity(h, 0.5f);
    light_SetupProjection(h, 1);
    D3DMATERIAL8 m;
    ASSERT_EQ(dev->GetMaterial(&m), D3D_OK);
    // 0.5 x 0.66 x (0.25, 0.24902, 0.03125)
    EXPECT_NEAR(m.Ambient.r, 0.0825f, 1e-5f);
    EXPECT_NEAR(m.Ambient.g, 0.0821777f, 1e-5f);
    EXPECT_NEAR(m.Ambient.b, 0.0103125f, 1e-5f);
    EXPECT_EQ(m.Ambient.a, 1.0f);
    EXPECT_EQ(m.Diffuse.r + m.Diffuse.g + m.Diffuse.b + m.Emissive.r + m.Specular.r, 0.0f);
    EXPECT_EQ(m.Diffuse.a, 1.0f);

    // The shader takes the colour whole.
    light_SetupProjectionShader(h, 0);
    float c0[4] = {};
    ASSERT_EQ(dev->GetPixelShaderConstant(0, c0, 1), D3D_OK);
    EXPECT_NEAR(c0[0], 0.25f, 1e-6f);
    EXPECT_NEAR(c0[1], 0.2490234f, 1e-6f);
    EXPECT_NEAR(c0[2], 0.03125f, 1e-6f);
    EXPECT_EQ(c0[3], 1.0f);
}

TEST_F(LightPass, TheFirstLightReplacesAndTheOthersAdd)
{
    const int32_t h = Light(0xFFFFFF);
    ASSERT_NE(h, 0);
    for (int shader = 0; shader < 2; shader++) {
        shader ? light_SetupProjectionShader(h, 1) : light_SetupProjection(h, 1);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u) << shader;
        shader ? light_SetupProjectionShader(h, 0) : light_SetupProjection(h, 0);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u) << shader;
        EXPECT_EQ(State(D3DRS_SRCBLEND), (uint32_t)D3DBLEND_ONE) << shader;
        EXPECT_EQ(State(D3DRS_DESTBLEND), (uint32_t)D3DBLEND_ONE) << shader;
    }
}

// The shader's stage 0 turns the light vector into a unit one through the
// normaliser cube; stage 1 reads the caller's bump map on the vertices' own
// second coordinates, whatever coordinates the stage had before.
TEST_F(LightPass, TheShaderPathNormalisesTheLightVectorOnStageZero)
{
    tex_CreateEnvCubes();
    const GEnvCube* normalizer = tex_GetNormalizerCube();
    ASSERT_NE(normalizer, nullptr);
    ASSERT_NE(normalizer->cubeTexture, nullptr);
    const int32_t h = Light(0xFFFFFF);
    ghw_SetTexCoordGen(1, 12, nullptr);
    light_SetupProjectionShader(h, 1);
    IDirect3DBaseTexture8* t0 = nullptr;
    ASSERT_EQ(dev->GetTexture(0, &t0), D3D_OK);
    EXPECT_EQ(t0, (IDirect3DBaseTexture8*)normalizer->cubeTexture);
    if (t0) t0->Release();
    DWORD index = 99, flags = 99;
    dev->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &index);
    dev->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(flags, (DWORD)D3DTTFF_DISABLE);
    tex_DestroyEnvCubes();
}

TEST_F(LightPass, NoLightOrNoReachSetsNothing)
{
    const size_t first = d3dtest_CallCount(dev);
    std::memset(&TexMatrixTable[LIGHT_TEXMATRIX_FLAT], 0, sizeof(D3DMATRIX));
    for (int32_t h : { 0, 0x8123, 0x7FFF }) {
        light_SetupProjection(h, 1);
        light_SetupProjectionShader(h, 1);
    }
    const FixedVec p = { 0, 0, 0 };
    const int32_t none = light_Add(&p, 0, 0xFFFFFF, LIGHT_STEADY, -1);
    light_SetupProjection(none, 1);
    EXPECT_EQ(d3dtest_CallCount(dev), first);
    EXPECT_EQ(TexMatrixTable[LIGHT_TEXMATRIX_FLAT].m[3][3], 0.0f);
}

} // namespace
