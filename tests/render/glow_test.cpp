// Light glows: the three layers of one light (places, sizes, colours, the
// fade of layers nearer than their half size), the 100-unit reach, the
// building-room filter and the 192-vertex batch.
#include "render/glow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/mathrender.h"
#include "render/lightfixture.h"
#include "render/lightsel.h"
#include "render/view.h"
#include "render/vis.h"
#include "terrain/light.h"
#include "world/dcb.h"

namespace {

class Glow : public LightDeviceTest
{
protected:
    void SetUp() override
    {
        LightDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(LightMapSet.coneTexGen, nullptr);
        light_SetPassMode(0);
        // The camera at the origin looking along world x (render Z).
        Matrix4 view;
        math_Matrix4Identity(&view);
        render_SetViewport(0, 0, 640, 480);
        render_SetCamera(&view, 90.0f);
        LightFrameCounter = 0;
    }
    // A white light at world (x, y, z) units, 16.16 offsets allowed.
    int32_t Light(int32_t x, int32_t y, int32_t z, int32_t radius)
    {
        const FixedVec p = { x, y, z };
        return light_Add(&p, radius, 0xFFFFFF, LIGHT_STEADY, -1);
    }
    // The primitive counts of the glow draws since first.
    std::vector<uint32_t> Draws(size_t first)
    {
        std::vector<uint32_t> out;
        for (size_t i = first; const D3DRecCall* c = d3dtest_Call(dev, i); i++)
            if (c->op == D3DOP_DrawPrimitiveUP) out.push_back(c->a[1]);
        return out;
    }
};

uint32_t Grey(int g)
{
    return 0xFF000000u | (uint32_t)g * 0x010101u;
}

TEST_F(Glow, ThreeLayersStepTowardTheCameraEachSmaller)
{
    // 20 units ahead, radius 4: half size 2, step 0.4; frame 0 shimmers
    // +1/128 along world x (render Z).
    const int32_t h = Light(20 << 16, 0, 0, 4 << 16);
    ASSERT_NE(h, 0);
    GlowVertex v[GLOW_LIGHT_VERTICES];
    ASSERT_EQ(light_GlowVertices(light_Entry(h), 0, v), 18);
    const float z0 = 20.0078125f;
    const struct
    {
        float z, half;
    } layers[3] = { { z0 - 0.4f, 2.0f }, { z0 - 1.2f, 1.32f }, { z0 - 2.0f, 0.8712f } };
    // Two triangles a layer: (0,0) (1,0) (0,1) and (1,0) (1,1) (0,1).
    const float uv[6][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (int l = 0; l < 3; l++)
        for (int k = 0; k < 6; k++) {
            const GlowVertex& g = v[6 * l + k];
            SCOPED_TRACE(testing::Message() << "layer " << l << " corner " << k);
            EXPECT_NEAR(g.x, (2 * uv[k][0] - 1) * layers[l].half, 1e-4f);
            EXPECT_NEAR(g.y, (1 - 2 * uv[k][1]) * layers[l].half, 1e-4f);
            EXPECT_NEAR(g.z, layers[l].z, 1e-4f);
            EXPECT_EQ(g.u, uv[k][0]);
            EXPECT_EQ(g.v, uv[k][1]);
            EXPECT_EQ(g.u2, 0.5f);
            EXPECT_EQ(g.v2, 0.5f);
            EXPECT_EQ(g.specular, 0u);
            // 255/256 x 0.0625 = 0.06226, 15.9 of 255, whole: no fade this far.
            EXPECT_EQ(g.diffuse, Grey(15));
        }

    // Frame 2 shimmers along world y instead (render -X); a kind-A light's
    // glow sits half a radius lower.
    light_SetFlags(h, LIGHT_KIND_A, 0);
    ASSERT_EQ(light_GlowVertices(light_Entry(h), 2, v), 18);
    // The light at render (-1/128, -2, 20): the first step is 0.4 along
    // (1/128, 2, -20) / 20.09975.
    const float k = 0.4f / 20.09975f;
    EXPECT_NEAR(v[0].x, -0.0078125f + 0.0078125f * k - 2.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, -2.0f + 2.0f * k + 2.0f, 1e-4f);
    EXPECT_NEAR(v[0].z, 20.0f - 20.0f * k, 1e-4f);
}

TEST_F(Glow, LayersNearerThanTheirHalfSizeFade)
{
    // 8 units ahead, radius 20: half size 10, step 2. A strong light
    // (intensity 16) makes the base colour 255/256.
    const int32_t h = Light(8 << 16, 0, 0, 20 << 16);
    light_SetIntensity(h, 16.0f);
    GlowVertex v[GLOW_LIGHT_VERTICES];
    ASSERT_EQ(light_GlowVertices(light_Entry(h), 0, v), 18);
    // Depths 6.0078 and 2.0078 over 10, then behind the camera (0).
    const int want[3] = { (int)(0.99609375 * 0.60078125 * 255), (int)(0.99609375 * 0.20078125 * 255), 0 };
    for (int l = 0; l < 3; l++)
        EXPECT_NEAR((int)(v[6 * l].diffuse & 0xFF), want[l], 1) << l;
    EXPECT_EQ(v[0].diffuse >> 24, 0xFFu);
    // A colour that is no number glows black rather than anything at all.
    light_SetIntensity(h, NAN);
    ASSERT_EQ(light_GlowVertices(light_Entry(h), 0, v), 18);
    EXPECT_EQ(v[0].diffuse, 0xFF000000u);
}

TEST_F(Glow, OnlyLitLightsInFrontWithinAHundredUnitsGlow)
{
    GlowVertex v[GLOW_LIGHT_VERTICES];
    // (60, 80) after frame 0's shimmer: exactly 100 units away.
    EXPECT_EQ(light_GlowVertices(light_Entry(Light((60 << 16) - 512, 80 << 16, 0, 1 << 16)), 0, v), 18);
    // 80.0125 across: 100.01 units.
    EXPECT_EQ(
        light_GlowVertices(light_Entry(Light((60 << 16) - 512, (80 << 16) + 820, 0, 1 << 16)), 0, v), 0);
    // Behind the camera, at the near plane, at the camera itself.
    EXPECT_EQ(light_GlowVertices(light_Entry(Light(-5 << 16, 0, 0, 1 << 16)), 0, v), 0);
    EXPECT_EQ(light_GlowVertices(light_Entry(Light((int32_t)(0.2 * 65536) - 512, 0, 0, 1 << 16)), 0, v), 0);
    EXPECT_EQ(light_GlowVertices(light_Entry(Light(-512, 0, 0, 1 << 16)), 0, v), 0);
    // Switched off, removed, no reach.
    const int32_t h = Light(10 << 16, 0, 0, 1 << 16);
    EXPECT_EQ(light_GlowVertices(light_Entry(h), 0, v), 18);
    light_SetIntensity(h, 0.0f);
    EXPECT_EQ(light_GlowVertices(light_Entry(h), 0, v), 0);
    light_Remove(h);
    EXPECT_EQ(light_GlowVertices(light_Entry(h), 0, v), 0);
    EXPECT_EQ(light_GlowVertices(light_Entry(Light(10 << 16, 0, 0, 0)), 0, v), 0);
}

TEST_F(Glow, DistanceByHand)
{
    const FixedVec o = { 0, 0, 0 };
    const struct
    {
        FixedVec at;
        int32_t want;
    } cases[] = {
        { { 3 << 16, 4 << 16, 0 }, 5 << 16 }, // below 128 squared units: the fine root
        { { 60 << 16, 0, 80 << 16 }, 100 << 16 },
        { { 0, -(60 << 16), (80 << 16) + 820 }, 25602 << 8 }, // 100.01: whole 1/256ths above 128
        { { 1 << 16, 1 << 16, 0 }, 92672 }, // sqrt 2 = 1.41406 in 1/4096ths
        { { INT32_MAX, 0, 0 }, 0x7FFFFF00 }, // 32768 units: still a distance
        { { 0, 0, 0 }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(light_GlowDistance(&c.at, &o), c.want) << c.at.x << " " << c.at.y << " " << c.at.z;
    const FixedVec far = { INT32_MIN, 0, 0 }, back = { INT32_MAX, 0, 0 };
    EXPECT_EQ(light_GlowDistance(&far, &back), INT32_MAX);
}

TEST_F(Glow, ElevenLightsDrawAsAFullBatchAndARest)
{
    for (int i = 0; i < 11; i++)
        ASSERT_NE(Light(20 << 16, (i - 5) << 16, 0, 1 << 16), 0);
    size_t first = d3dtest_CallCount(dev);
    light_DrawGlows(0);
    // 33 layers: 32 fill 192 vertices (64 triangles), one is left.
    EXPECT_EQ(Draws(first), (std::vector<uint32_t> { 64, 2 }));
    // Suppressed lights draw nothing.
    light_SetPassMode(1);
    first = d3dtest_CallCount(dev);
    light_DrawGlows(0);
    EXPECT_EQ(d3dtest_CallCount(dev), first);
}

TEST_F(Glow, TheFilterDropsLightsOfUnseenRooms)
{
    ASSERT_EQ(dcb_AllocPools(), 0);
    memset(&VisState, 0, sizeof VisState);
    VisState.words[0] = 1u << 2; // the first building: room 2 seen
    const int32_t seen = Light(20 << 16, 0, 0, 1 << 16), unseen = Light(20 << 16, 2 << 16, 0, 1 << 16);
    light_SetBuilding(seen, &DItems[0], 2);
    light_SetBuilding(unseen, &DItems[0], 3);
    size_t first = d3dtest_CallCount(dev);
    light_DrawGlows(1);
    EXPECT_EQ(Draws(first), (std::vector<uint32_t> { 6 })) << "one light's three layers";
    first = d3dtest_CallCount(dev);
    light_DrawGlows(0);
    EXPECT_EQ(Draws(first), (std::vector<uint32_t> { 12 }));
    memset(&VisState, 0, sizeof VisState);
    dcb_FreePools();
}

} // namespace
