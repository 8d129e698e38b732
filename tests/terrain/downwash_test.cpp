// Rotor downwash volumes: the push at a point (values worked by hand from the
// volume's geometry), the decay of a volume left alone, the table's limit,
// the nearest-volume searches and a particle carried by the column.
#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "core/rand.h"
#include "core/settings.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

// A rotor transform: up axis along `up` (2^22 = 1.0), hub at (x, y, z) units.
FixedMatrix Rotor(int32_t x, int32_t y, int32_t z, int upAxis = 2)
{
    FixedMatrix m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = MATH_ONE;
    if (upAxis == 0) {
        // The rotor tipped onto its side: local up points along world x.
        m.m[0][0] = 0;
        m.m[2][0] = -MATH_ONE;
        m.m[2][2] = 0;
        m.m[0][2] = MATH_ONE;
    }
    m.m[0][3] = x * U;
    m.m[1][3] = y * U;
    m.m[2][3] = z * U;
    return m;
}

class DownwashTest : public ::testing::Test
{
protected:
    Dcb heli = {};
    int32_t handle = 0;

    void SetUp() override
    {
        WorldTick.tickCount = 100;
        GamePaused = 0;
        CinePlaying = 0;
        GameSettings.rotorwash = 0;
        EnvSettings.waterHeight = 0;
        fx_ResetDownwash();
        // A helicopter's volume: core 12, radius 15 (influence 45), reach 30.
        handle = fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x10000);
        const FixedMatrix m = Rotor(100, 50, 40);
        fx_UpdateDownwash(handle, &heli, &m, 0x1E0000, 0x10000);
    }
    void TearDown() override
    {
        GameSettings.rotorwash = 0;
        fx_ResetDownwash();
    }
};

TEST_F(DownwashTest, ThePushFallsFromTheAxisToTheInfluenceRadius)
{
    // push = trunc(65536 - 65536 d / 45), direction = offset x (2^32 / d) >> 16
    // with the quotient truncated: 2^32 / 9 units = 7281, 9 x 7281 = 65529.
    struct Case
    {
        int32_t x, y, z; // units
        int32_t push;
        FixedVec direction;
    };
    const Case cases[] = {
        { 100, 50, 30, 65536, { 0, 0, 0 } }, // on the axis under the hub
        { 109, 50, 30, 52428, { 65529, 0, 0 } }, // 9 out: 52428.8
        { 100, 77, 40, 26214, { 0, 65529, 0 } }, // 27 out, level with the hub: 26214.4
        { 112, 66, 20, 36408, { 39312, 52416, 0 } }, // 20 out (12, 16): 2^32 / 20 units = 3276
        { 145, 50, 40, 0, { 0, 0, 0 } }, // exactly at the influence radius
        { 130, 90, 30, 0, { 0, 0, 0 } }, // 50 out
        { 100, 50, 116, 0, { 0, 0, 0 } }, // on the axis but above the box (hub + 75)
    };
    for (const Case& c : cases) {
        const FixedVec at = { c.x * U, c.y * U, c.z * U };
        FixedVec dir = { 1, 1, 1 };
        EXPECT_EQ(fx_DownwashAt(&at, &dir), c.push) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(dir.x, c.direction.x) << c.x << " " << c.y;
        EXPECT_EQ(dir.y, c.direction.y) << c.x << " " << c.y;
        EXPECT_EQ(dir.z, c.direction.z) << c.x << " " << c.y;
    }
}

TEST_F(DownwashTest, TheColumnFollowsTheRotorAxis)
{
    // The rotor on its side blows toward -x. A point 10 down that axis and 9
    // across in y is 9 from the axis (52428). The point 10 straight below
    // the hub lies on the line through the hub across the axis: its offset
    // from the axis is all in z, and only the horizontal offset counts.
    const FixedMatrix m = Rotor(100, 50, 40, 0);
    fx_UpdateDownwash(handle, &heli, &m, 0x1E0000, 0x10000);
    const FixedVec across = { 90 * U, 59 * U, 40 * U };
    FixedVec dir;
    EXPECT_EQ(fx_DownwashAt(&across, &dir), 52428);
    EXPECT_EQ(dir.y, 65529);
    const FixedVec below = { 100 * U, 50 * U, 30 * U };
    EXPECT_EQ(fx_DownwashAt(&below, &dir), 65536);
    EXPECT_EQ(dir.x, 0);
    // Upright again, the first point is 10 and 9 out: sqrt(181) units =
    // 881696 (16.16, rounded down), push 65536 - 65536 x 881696 / 45 units.
    const FixedMatrix upright = Rotor(100, 50, 40);
    fx_UpdateDownwash(handle, &heli, &upright, 0x1E0000, 0x10000);
    EXPECT_EQ(fx_DownwashAt(&across, &dir), 45942);
}

TEST_F(DownwashTest, AVolumeLeftAloneHalvesUntilItStopsActing)
{
    // Refreshed at update 100: the same strength through 115, then halves.
    const FixedVec under = { 100 * U, 50 * U, 30 * U };
    for (uint32_t t = 101; t <= 115; t++) {
        WorldTick.tickCount = t;
        fx_TickDownwashVolumes();
    }
    EXPECT_EQ(DownwashVolumes[0].strength, 0x10000);
    const int32_t expected[] = { 0x8000, 0x4000, 0x2000, 0x1000, 0x1000 };
    for (uint32_t t = 116; t <= 120; t++) {
        WorldTick.tickCount = t;
        fx_TickDownwashVolumes();
        EXPECT_EQ(DownwashVolumes[0].strength, expected[t - 116]) << "update " << t;
    }
    EXPECT_EQ(fx_DownwashAt(&under, nullptr), 0) << "below 8192 the volume no longer pushes";
    // Paused, nothing decays; a refresh brings it back.
    fx_ResetDownwash();
    handle = fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x10000);
    GamePaused = 1;
    WorldTick.tickCount = 200;
    fx_TickDownwashVolumes();
    GamePaused = 0;
    EXPECT_EQ(DownwashVolumes[0].strength, 0x10000);
}

TEST_F(DownwashTest, TheTableHoldsAHundredAndTwentyEightAndIgnoresStrangers)
{
    EXPECT_EQ(handle, 0x8000);
    for (int i = 1; i < DOWNWASH_VOLUMES; i++)
        EXPECT_EQ(fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x10000), 0x8000 | i);
    EXPECT_EQ(fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x10000), 0) << "a full table";
    EXPECT_EQ(DownwashCount, DOWNWASH_VOLUMES);
    // Another owner, a handle without its bit and one past the count change nothing.
    Dcb other = {};
    const FixedMatrix away = Rotor(0, 0, 0);
    fx_UpdateDownwash(0x8000, &other, &away, 0, 1);
    fx_UpdateDownwash(0, &heli, &away, 0, 1);
    EXPECT_EQ(DownwashVolumes[0].strength, 0x10000);
    EXPECT_EQ(DownwashVolumes[0].hub.x, 100 * U);
    fx_ResetDownwash();
    handle = fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x10000);
    fx_UpdateDownwash(0x8001, &heli, &away, 0, 1);
    EXPECT_EQ(DownwashVolumes[0].strength, 0x10000);
    EXPECT_EQ(DownwashVolumes[1].strength, 0);
}

TEST_F(DownwashTest, TheNearestVolumeIsBelowNoHubAndWithinRange)
{
    // 4 and 3 across, 10 below: sqrt(16 + 9 + 25) units in steps of 1/32.
    const FixedVec below = { 104 * U, 53 * U, 30 * U };
    EXPECT_EQ(fx_NearestDownwash(&below, 20 * U), &DownwashVolumes[0]);
    EXPECT_EQ(fx_NearestDownwash(&below, 3 * U), nullptr) << "4 across is out of range";
    const FixedVec above = { 104 * U, 53 * U, 45 * U };
    EXPECT_EQ(fx_NearestDownwash(&above, 20 * U), nullptr) << "above the hub";
    // Too far below for its strength: strength x range (1.0 x 8) < 20 / 2.
    const FixedVec deep = { 104 * U, 53 * U, 20 * U };
    EXPECT_EQ(fx_NearestDownwash(&deep, 8 * U), nullptr);

    const FixedVec near = { 103 * U, 54 * U, 40 * U };
    EXPECT_EQ(fx_FindDownwash(&near), 0x8000);
    const FixedVec outside = { 200 * U, 54 * U, 40 * U };
    EXPECT_EQ(fx_FindDownwash(&outside), 0);
    DownwashCurrent = 0x8005;
    EXPECT_EQ(fx_FindDownwash(&outside), 0x8005) << "the volume spawning now is answered first";
    DownwashCurrent = 0;
}

TEST_F(DownwashTest, AParticleInTheColumnIsPushedDownAndOut)
{
    const FixedMatrix m = Rotor(0, 0, 40);
    fx_UpdateDownwash(handle, &heli, &m, 0x1E0000, 0x10000);
    FixedVec p = { 3 * U, 4 * U, 30 * U }, v = { 0, 0, 0 };
    fx_PushInDownwash(handle, &p, &v);
    EXPECT_EQ(v.z, 0) << "the surface-effects setting is off";
    GameSettings.rotorwash = 1;
    // In the core, 5 out (unit offset 3/5, 4/5 = 39321, 52428) and 10 below
    // the hub: G = 10 x 256 / 30 = 85, V.z -= (256 - 85) x 8; above the
    // ground V.x, V.y += offset x strength >> 24.
    fx_PushInDownwash(handle, &p, &v);
    EXPECT_EQ(p.z, 30 * U - 4096);
    EXPECT_EQ(v.x, 153);
    EXPECT_EQ(v.y, 204);
    EXPECT_EQ(v.z, -1368);
    // In the outer ring, 13 out: 2^32 / 13 units = 5041, unit x 65533;
    // V.x -= V.x / 16 + 65533 / 128, V.z += 128.
    p = { 13 * U, 0, 20 * U };
    v = { 0x1000, 0, 0 };
    fx_PushInDownwash(handle, &p, &v);
    EXPECT_EQ(v.x, 0x1000 - 256 - 511);
    EXPECT_EQ(v.z, 128);
    // Near the ground (height 0 without terrain) the particle lands on the
    // floor 1.75 above it and is blown out four times harder.
    p = { 3 * U, 4 * U, 0x1C000 }; // 1.75 units, 38.25 below the hub: G > 255
    v = { 0, 0, -100 };
    fx_PushInDownwash(handle, &p, &v);
    EXPECT_EQ(p.z, 0x1C000);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(v.x, 39321 >> 6);
    EXPECT_EQ(v.y, 52428 >> 6);
}

} // namespace

namespace {

// A rotor at full strength 10 units over the ground puts out surface puffs
// every tick; each picks a random point of the disc and a random depth, 16
// bits of chance times a 16.16 length, which must not overflow on the way.
TEST_F(DownwashTest, SurfacePuffsOfAFullRotorNearTheGroundRunForManyTicks)
{
    GameSettings.rotorwash = 1;
    TerrainQueryCamera.position = FixedVec { 0, 0, 20 * U };
    const FixedMatrix m = Rotor(0, 0, 10);
    math_SeedRandom4(1);
    for (int32_t t = 0; t < 200; t++) {
        fx_UpdateDownwash(handle, &heli, &m, 0x1E0000, 0x10000);
        fx_TickDownwashVolumes();
    }
    EXPECT_EQ(DownwashVolumes[handle & ~DOWNWASH_HANDLE].strength, 0x10000) << "refreshed every tick";
}

} // namespace
