// The water's parts worked out by hand: the sine table, the wave and bump
// pictures of a clock, the noise map's range, the grid's row spacing, which
// side a camera sees, and that a mission without water draws and reflects
// nothing.
#include "render/water.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/rand.h"
#include "core/settings.h"
#include "render/view.h"
#include "render/viewer.h"
#include "terrain/env.h"

namespace {

const int32_t U = 65536;
const int N = WATER_MAP * WATER_MAP;

TEST(WaterTables, SineTableTruncatesSixtyFourTimesTheSine)
{
    int8_t s[256];
    water_BuildSine(s);
    // sin(45 degrees) x 64 = 45.25; sin(65 x 2 pi / 256) x 64 = 63.98.
    const struct
    {
        int j, v;
    } rows[] = { { 0, 0 }, { 32, 45 }, { 64, 64 }, { 65, 63 }, { 128, 0 }, { 160, -45 }, { 192, -64 } };
    for (const auto& r : rows) EXPECT_EQ(s[r.j], r.v) << r.j;
}

TEST(WaterTables, NoiseSpansTheBytesAndLeavesGeneratorAAlone)
{
    math_SeedRandom(1234);
    const uint32_t before = RandomStateA;
    std::vector<uint8_t> noise(N);
    water_BuildNoise(noise.data());
    EXPECT_EQ(RandomStateA, before) << "the game's own sequence is not moved on";
    int lo = 255, hi = 0;
    for (uint8_t b : noise) {
        lo = std::min<int>(lo, b);
        hi = std::max<int>(hi, b);
    }
    EXPECT_EQ(lo, 0);
    // (max - min) << 8 over (max - min) x (1 + 1/256): 255 at the top.
    EXPECT_EQ(hi, 255);
}

TEST(WaterTables, WavesAndBumpsOfAClock)
{
    int8_t sine[256];
    water_BuildSine(sine);
    std::vector<uint32_t> waves(N), bumps(N);
    struct Case
    {
        uint8_t noise;
        int32_t t;
        uint32_t wave;
    } cases[] = {
        // Level water: height 128, grey c = 128, alpha 255 - (128 x 128 >> 9) = 223.
        { 0, 0, 0xDF808080u },
        // Clock 64 (half clock 32): index 64, height 192, c = 64, alpha 255 - 8.
        { 0, 64, 0xF7404040u },
        // Odd noise moves twice as fast: 1 + 2 x 16 x 2 = 65, sine 63, c = 65.
        { 1, 32, 0xF7414141u },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> noise(N, c.noise);
        water_MakeWaves(noise.data(), sine, c.t, waves.data(), bumps.data());
        EXPECT_EQ(waves[0], c.wave) << (int)c.noise << " " << c.t;
        EXPECT_EQ(waves[N - 1], c.wave);
        // A flat picture has no slope: du = dv = 128.
        EXPECT_EQ(bumps[77], 0x008080FFu);
    }
    // One raised texel: the bump map leans toward it from the left and above.
    std::vector<uint8_t> noise(N, 0);
    for (int y = 60; y < 68; y++)
        for (int x = 60; x < 68; x++) noise[y * WATER_MAP + x] = 64; // sine 64: the crest
    water_MakeWaves(noise.data(), sine, 0, waves.data(), bumps.data());
    const uint32_t left = bumps[64 * WATER_MAP + 58], inside = bumps[64 * WATER_MAP + 64];
    EXPECT_NE(left, 0x008080FFu) << "a slope at the raised patch's edge";
    EXPECT_EQ(inside & 0xFF, 0xFFu);
}

// The pictures texel by texel as defined: the sine of each noise value moved
// on by the clock, its 2 x 2 mean (wrapping) taken three times, the height's
// distance from level as grey and alpha, and the slopes toward the left and
// upper neighbours. Written out directly, without the row walks of the
// per-frame code, on a random noise map at clocks that move both speeds
// through a whole turn of the table.
TEST(WaterTables, WavesAndBumpsMatchTheTexelByTexelDefinition)
{
    const int S = WATER_MAP;
    int8_t sine[256];
    water_BuildSine(sine);
    std::vector<uint8_t> noise(N);
    uint32_t seed = 12345;
    for (uint8_t& n : noise) {
        seed = seed * 1103515245u + 12345u;
        n = (uint8_t)(seed >> 16);
    }
    auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    std::vector<uint32_t> waves(N), bumps(N);
    for (int32_t t : { 0, 1, 2, 3, 77, 128, 255, 256, 1001, 70000 }) {
        std::vector<int32_t> a(N), b(N);
        for (int i = 0; i < N; i++) {
            const int32_t n = noise[i], speed = (n & 1) + 1;
            a[i] = clamp(sine[(n + speed * (t >> 1) * 2) % 256] + 128);
        }
        for (int pass = 0; pass < 3; pass++) {
            for (int y = 0; y < S; y++)
                for (int x = 0; x < S; x++)
                    b[y * S + x] = (a[y * S + x] + a[y * S + (x + 1) % S] + a[(y + 1) % S * S + x]
                                       + a[(y + 1) % S * S + (x + 1) % S])
                        / 4;
            a = b;
        }
        for (int i = 0; i < N; i++) a[i] = std::max(0, 128 - std::abs(a[i] - 128));
        water_MakeWaves(noise.data(), sine, t, waves.data(), bumps.data());
        int wrong = 0;
        for (int y = 0; y < S; y++)
            for (int x = 0; x < S; x++) {
                const int32_t c = a[y * S + x];
                const uint32_t wave = (uint32_t)(255 - c * c / 512) << 24 | (uint32_t)c * 0x010101u;
                const int32_t du = clamp((c - a[y * S + (x + S - 1) % S]) * 2 + 128);
                const int32_t dv = clamp((c - a[(y + S - 1) % S * S + x]) * 2 + 128);
                const uint32_t bump = (uint32_t)du << 16 | (uint32_t)dv << 8 | 0xFFu;
                if (waves[y * S + x] != wave || bumps[y * S + x] != bump) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "clock " << t << " texel " << x << "," << y << ": wave " << std::hex
                                      << waves[y * S + x] << " for " << wave << ", bump " << bumps[y * S + x]
                                      << " for " << bump;
                }
            }
        EXPECT_EQ(wrong, 0) << "clock " << t;
    }
}

TEST(WaterGrid, RowsCloseUpWithDistanceFromAbove)
{
    const struct
    {
        float depth;
        int32_t side, step;
    } rows[] = { { 50, 0, 9 }, { 10, 0, 9 }, { 100, 0, 5 }, { 200, 0, 2 }, { 250, 0, 2 }, { 5000, 0, 2 },
        { 50, 1, 4 }, { 250, 1, 4 } };
    for (const auto& r : rows) EXPECT_EQ(water_RowStep(r.depth, r.side), r.step) << r.depth << " " << r.side;
}

TEST(WaterGrid, TheCameraSeesTheSurfaceFromOneSideOrNone)
{
    const int32_t level = 16 * U;
    const struct
    {
        int32_t camera, level, above, below;
    } rows[] = { { 20 * U, level, 1, 0 }, { 10 * U, level, 0, 1 }, { level, level, 0, 0 }, { 20 * U, 0, 0, 0 },
        { -5 * U, 0, 0, 0 } };
    for (const auto& r : rows) {
        EXPECT_EQ(water_SideVisible(0, r.camera, r.level), r.above) << r.camera << " " << r.level;
        EXPECT_EQ(water_SideVisible(1, r.camera, r.level), r.below) << r.camera << " " << r.level;
    }
}

TEST(WaterDraw, NoWaterDrawsAndReflectsNothing)
{
    env_SetDefaults();
    EnvSettings.waterHeight = 0;
    Water.quality = 2;
    const int32_t surfaces = Water.surfaces, reflections = Water.reflections;
    math_Matrix4Identity(&RenderView.camera);
    RenderView.camera.m[3][1] = 30.0f;
    water_Draw(0);
    water_Draw(1);
    Orient camera = { 0, 0, 30 * U, 0, 0, 0 };
    water_RenderReflection(&camera);
    EXPECT_EQ(Water.surfaces, surfaces);
    EXPECT_EQ(Water.reflections, reflections);
    Water.quality = 0;
}

} // namespace
