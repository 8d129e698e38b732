// The sky's bodies: the generator and the star field, the glare's sight
// history and its white-out and dimming, the sun's reflection point and the
// light points' reach.
#include "render/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "gfx/tex.h"
#include "platform/d3d8/d3d8test.h"
#include "render/models/gpmfile.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "terrain/env.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/frustum.h"

namespace {

const int32_t U = 0x10000;

class SkyTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    ModelHeader dummy {}; // a model with no level: handles are set, nothing is drawn

    void SetUp() override
    {
        math_InitSinTable();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        env_SetDefaults();
        const uint32_t random = SkyBodies.random;
        SkyBodies = SkyState {};
        SkyBodies.random = random;
        memset(&WorldView, 0, sizeof WorldView);
        WorldView.camera.z = 10 * U;
    }
    void TearDown() override
    {
        SkyBodies.sun = SkyBodies.glare = SkyBodies.star = SkyBodies.glow = nullptr;
        gfxtest_End();
    }
    // The camera turned straight at the sun.
    static void FaceTheSun()
    {
        int32_t d[3];
        tex_GetSunDirectionFixed(d);
        const double yaw = std::atan2((double)d[1], (double)d[0]);
        const double pitch = std::atan2((double)d[2], std::hypot((double)d[0], (double)d[1]));
        WorldView.camera.yaw = (BinAngle)(int64_t)std::llround(yaw / (2 * M_PI) * 4294967296.0);
        WorldView.camera.pitch = (BinAngle)(int64_t)std::llround(pitch / (2 * M_PI) * 4294967296.0);
    }
    static int32_t TintQuads(size_t mark, uint32_t* colour)
    {
        int32_t n = 0;
        for (const CapturedDraw& d : capture_Since(mark))
            if (d.type == D3DPT_TRIANGLESTRIP && d.vertices.size() == 4) {
                n++;
                *colour = d.vertices[0].diffuse;
            }
        return n;
    }
};

TEST_F(SkyTest, TheGeneratorStepsFromItsSeedAndTheFirstStarIsItsFirstDraws)
{
    // x = rotl(rotl(x, 11) + x, 4) XOR 1 from 0xA55B1EED, low 16 bits.
    SkyBodies.random = (uint32_t)SKY_RANDOM_SEED;
    EXPECT_EQ(sky_Random(), 0xC176);
    EXPECT_EQ(sky_Random(), 0x89F3);
    EXPECT_EQ(sky_Random(), 0x78DF);
    SkyBodies.random = (uint32_t)SKY_RANDOM_SEED;
    sky_InitStars();
    const StarRecord& s = SkyBodies.stars[0];
    EXPECT_EQ(s.x, (0xC176 - 0x8000) * 512);
    EXPECT_EQ(s.y, (0x89F3 - 0x8000) * 512);
    // ((r + 0x20000) << 6) less an eighth of |x| + |y|: 139.37 units up.
    EXPECT_EQ(s.z, 9133440);
}

TEST_F(SkyTest, EveryStarLiesInTheDomeWithItsTwinkle)
{
    sky_InitStars();
    for (const StarRecord& s : SkyBodies.stars) {
        EXPECT_LT(std::abs(s.x), 256 * U + 1);
        EXPECT_LT(std::abs(s.y), 256 * U + 1);
        EXPECT_GE(s.z, 64 * U); // 128 up, less at most 64 toward the horizon
        EXPECT_LE(s.z, 192 * U);
        EXPECT_GE(s.scale, 0x3000);
        EXPECT_LE(s.scale, 0x33FF);
        EXPECT_TRUE(s.twinkle == 31 || s.twinkle == 15 || s.twinkle == 7 || s.twinkle == 3) << s.twinkle;
        EXPECT_GE(s.base, 1);
        EXPECT_LE(s.base, 255 - s.twinkle);
        const double len = std::sqrt((double)s.dx * s.dx + (double)s.dy * s.dy + (double)s.dz * s.dz);
        // The engine's normaliser keeps 8 bits of the length of these short
        // (>> 8) vectors.
        EXPECT_NEAR(len, 65536.0, 700.0);
    }
}

TEST_F(SkyTest, TheGlareFollowsTheSightOfTheSun)
{
    // Flat ground at height 0 under the sight lines.
    std::vector<uint16_t> heights(1 << 20, 0);
    polytrn_ClearState(&Terrain);
    Terrain.SectorMap[0][0] = 1;
    Terrain.SectorMap[0][1] = 3;
    Terrain.SectorMap[1][0] = 2;
    Terrain.SectorMap[1][1] = 4;
    Terrain.heightField = heights.data();
    SkyBodies.glare = &dummy;
    FaceTheSun();
    // In the open the level climbs 16 a frame to 256.
    for (int i = 0; i < 15; i++)
        sky_DrawGlareModel();
    EXPECT_EQ(SkyBodies.sunGlare.level, 240);
    sky_DrawGlareModel();
    EXPECT_EQ(SkyBodies.sunGlare.level, 256);
    // Under the ground the sun is hidden: down 16 a frame, gone after 16.
    WorldView.camera.z = -50 * U;
    for (int i = 0; i < 15; i++)
        sky_DrawGlareModel();
    EXPECT_EQ(SkyBodies.sunGlare.level, 16);
    sky_DrawGlareModel();
    EXPECT_EQ(SkyBodies.sunGlare.level, 0);
    polytrn_ClearState(&Terrain);
}

TEST_F(SkyTest, LookingIntoTheSunWhitesOutTheScreenAndDimsTheScene)
{
    SkyBodies.sun = &dummy;
    SkyBodies.sunGlare.level = 256;
    FaceTheSun();
    int32_t white = 0, dim = 0;
    sky_GlareAmount(0, &white, &dim);
    // 192 and 40 straight at it (the sine table's rounding costs a step).
    EXPECT_NEAR(white, 192, 1);
    EXPECT_NEAR(dim, 40, 1);
    size_t mark = capture_Mark();
    sky_DrawGlare();
    uint32_t colour = 0;
    EXPECT_EQ(TintQuads(mark, &colour), 1);
    EXPECT_NEAR((double)(colour >> 24), 192.0, 1.0);
    EXPECT_EQ(colour & 0xFFFFFF, 0xFFFFFFu);
    // 0x404040 less (40 x 3 / 2) a channel: 0x040404.
    EXPECT_NEAR((double)(EnvSettings.glareDimming.target & 0xFF), 4.0, 2.0);
    EXPECT_EQ(EnvSettings.glareDimming.target & 0xFF, EnvSettings.glareDimming.target >> 16);

    // Turned away, and facing it under a fully covered sky, there is
    // nothing, and the dimming goes back.
    for (int covered = 0; covered < 2; covered++) {
        FaceTheSun();
        if (covered)
            EnvSettings.sunCover = 100 * U;
        else
            WorldView.camera.yaw += 0x80000000u;
        sky_GlareAmount(0, &white, &dim);
        EXPECT_EQ(white, 0) << covered;
        EXPECT_EQ(dim, 0) << covered;
        mark = capture_Mark();
        sky_DrawGlare();
        EXPECT_EQ(TintQuads(mark, &colour), 0) << covered;
        EXPECT_EQ(EnvSettings.glareDimming.target, 0x404040u) << covered;
    }
}

TEST_F(SkyTest, TheSunsReflectionLiesOnTheWaterOnlyForACameraAboveIt)
{
    EnvSettings.waterHeight = 4 * U;
    FixedVec p {};
    WorldView.camera.z = 3 * U;
    EXPECT_EQ(sky_SunWaterPoint(0, &p), 0) << "under the water";
    WorldView.camera.z = 4 * U;
    EXPECT_EQ(sky_SunWaterPoint(0, &p), 0) << "on the water";
    WorldView.camera.z = 10 * U;
    ASSERT_EQ(sky_SunWaterPoint(0, &p), 1);
    EXPECT_NEAR(p.z, 4 * U, 2);
    // On the line from the camera mirrored in the water (2 units under it)
    // to the point 2048 units toward the sun: it rises 6 of its
    // 12 + 2048 d.z units to the water, so it has gone 6 / (12 + 2048 d.z)
    // of its 2048 h units across toward the sun.
    int32_t d[3];
    tex_GetSunDirectionFixed(d);
    const double h = std::hypot((double)d[0], (double)d[1]) / U, dz = (double)d[2] / U;
    const double away = std::hypot((double)p.x, (double)p.y) / U;
    EXPECT_NEAR(away, 6.0 / (12.0 + 2048.0 * dz) * 2048.0 * h, 0.001);
    EXPECT_GT((double)p.x * d[0] + (double)p.y * d[1], 0.0);
}

TEST_F(SkyTest, ALightPointGlowsOutTo48Units)
{
    SkyBodies.glow = &dummy;
    ModelNode nodes[2] {};
    nodes[0].kind = 'L';
    nodes[1].kind = 'L';
    nodes[1].unread29[0] = 1; // not a glowing point
    ModelHeader model {};
    model.nodes = nodes;
    model.nodeCount = 2;
    Dcb o {};
    const struct
    {
        int32_t up; // above the camera, 16.16
        int seen;
    } cases[] = { { 48 * U, 1 }, { 48 * U + U / 100, 0 }, { U / 8, 1 } };
    for (const auto& c : cases) {
        nodes[0].unread29[1] = 0;
        nodes[1].unread29[1] = 0;
        o.place = Orient { 0, 0, WorldView.camera.z + c.up, 0, 0, 0 };
        sky_DrawLightPoints(&o, &model);
        EXPECT_EQ(nodes[0].unread29[1], c.seen) << c.up;
        EXPECT_EQ(nodes[1].unread29[1], 0);
    }
}

} // namespace
