// The wind (angle, speed per tick, drift) and the pool of rain and snow drops.
#include "terrain/weather.h"

#include <gtest/gtest.h>

#include "core/rand.h"
#include "terrain/env.h"

namespace {

// Checks the wind's fixed-point values and how weather_Tick moves, ends and spawns drops.
// Everything lives in the globals WeatherWind, WeatherDrops and EnvSettings, so SetUp puts them
// back to a known state and seeds the generator before each test. A test picks a kind, sets a wind
// if it needs one, and ticks with the view position. Within a tick the living drops are handled
// before new ones appear, so a fresh drop stays at its spawn height until the next tick.
class WeatherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        math_InitSinTable();
        env_SetDefaults();
        weather_Clear();
        weather_SetKind(WEATHER_NONE);
        math_SeedRandom(12345);
    }
    static int Active()
    {
        int n = 0;
        for (const WeatherDrop& d : WeatherDrops)
            n += d.active != 0;
        return n;
    }
};

TEST_F(WeatherTest, AWindFromTheEastDriftsAlongMinusX)
{
    // The compass names where the wind comes from, so the drift points the opposite way. The angle
    // is 90 degrees less the compass, with the full turn spread over 32 bits: 180 gives -90, which
    // wraps to 0xC0000000.
    weather_SetWind(90, 234);
    EXPECT_EQ(WeatherWind.compass, 90);
    EXPECT_EQ(WeatherWind.angle, 0u);
    EXPECT_EQ(WeatherWind.speedPerTick, 65536) << "speed 234 is one unit a tick";
    EXPECT_EQ(WeatherWind.driftX, -65536);
    EXPECT_EQ(WeatherWind.driftY, 0);
    EXPECT_EQ(WeatherWind.halfDrift[0], 0);
    // Half the x drift is stored at index 1, not index 0.
    EXPECT_EQ(WeatherWind.halfDrift[1], -32768);
    EXPECT_EQ(WeatherWind.halfDrift[2], 0);
    // From the north (compass 0, angle a quarter turn) it blows toward -y.
    weather_SetWind(0, 234);
    EXPECT_EQ(WeatherWind.angle, 0x40000000u);
    EXPECT_EQ(WeatherWind.driftX, 0);
    EXPECT_EQ(WeatherWind.driftY, -65536);
    weather_SetWind(180, 234);
    EXPECT_EQ(WeatherWind.angle, 0xC0000000u);
    EXPECT_EQ(WeatherWind.driftY, 65536);
}

TEST_F(WeatherTest, SpeedPerTickDividesBy60By60By65In64Bits)
{
    const struct
    {
        // The speed is multiplied in before the divisions, so 31 gives 8682 and not 31 x 280 =
        // 8680. The divisors multiply to 234000, which makes 234 come out at exactly 65536.
        int32_t speed, perTick;
    } cases[] = {
        { 0, 0 },
        { 1, 280 }, // 65536000 / 60 = 1092266, / 60 = 18204, / 65 = 280
        { 31, 8682 },
        { 234, 65536 },
        { 10000, 2800683 }, // 6.5e11 before the divisions: 32 bits would wrap
        { -234, -65536 }, // truncated toward zero
    };
    for (const auto& c : cases) {
        weather_SetWind(90, c.speed);
        EXPECT_EQ(WeatherWind.speedPerTick, c.perTick) << c.speed;
    }
}

TEST_F(WeatherTest, ARandomWindDrawsFromGeneratorAAndDriftsAlongItsCompass)
{
    math_SeedRandom(777);
    // Draws the two numbers first, then reseeds so that weather_RandomWind gets the same pair.
    // With 16 bits each, the compass falls in 0 to 359 and the speed in 0 to 31.
    const int32_t r1 = math_Random() & 0xFFFF, r2 = math_Random() & 0xFFFF;
    math_SeedRandom(777);
    weather_RandomWind();
    const int32_t compass = (r1 * 360) >> 16;
    EXPECT_EQ(WeatherWind.compass, compass);
    EXPECT_EQ(WeatherWind.speed, r2 >> 11);
    // A copy, because the weather_SetWind call below overwrites the global.
    const WeatherWindState random = WeatherWind;
    weather_SetWind(compass, r2 >> 11);
    // The mission's wind drifts the other way.
    EXPECT_EQ(random.angle, WeatherWind.angle);
    EXPECT_NEAR(random.driftX, -WeatherWind.driftX, 1);
    EXPECT_NEAR(random.driftY, -WeatherWind.driftY, 1);
}

TEST_F(WeatherTest, WithoutAKindNothingMovesOrSpawns)
{
    // A live drop placed by hand, in a wind that would carry it if a kind were set.
    WeatherDrops[7] = { 0, 0, 50 << 16, 0, 1 };
    weather_SetWind(90, 234);
    weather_Tick(0, 0, 0);
    EXPECT_EQ(Active(), 1);
    EXPECT_EQ(WeatherDrops[7].z, 50 << 16);
    EXPECT_EQ(WeatherDrops[7].x, 0);
}

TEST_F(WeatherTest, RainSpawnsFiveAPassAroundTheViewAndFalls)
{
    weather_SetKind(WEATHER_RAIN);
    weather_SetWind(90, 234);
    const int32_t vx = 100 << 16, vy = -50 << 16, vz = 20 << 16;
    weather_Tick(vx, vy, vz);
    ASSERT_EQ(Active(), 5) << "at most five even with 1024 free";
    for (int i = 0; i < 5; i++) {
        const WeatherDrop& d = WeatherDrops[i];
        EXPECT_EQ(d.z, vz + 0x100000) << "16 units above the view";
        EXPECT_LE(std::abs(d.x - vx), 64 << 16);
        EXPECT_LE(std::abs(d.y - vy), 64 << 16);
    }
    const WeatherDrop first = WeatherDrops[0];
    weather_Tick(vx, vy, vz);
    EXPECT_EQ(Active(), 10);
    // 20480 is 0.3125 units a tick; the drop has fallen once in two ticks.
    EXPECT_EQ(WeatherDrops[0].z, first.z - 20480);
    EXPECT_EQ(WeatherDrops[0].x, first.x - 65536) << "the drift carries it";
    EXPECT_EQ(WeatherDrops[0].y, first.y);
}

TEST_F(WeatherTest, SnowSpawnsOneAPassAndFallsSlowly)
{
    weather_SetKind(WEATHER_SNOW);
    weather_Tick(0, 0, 0);
    weather_Tick(0, 0, 0);
    EXPECT_EQ(Active(), 2);
    // Snow falls 2048 a tick, a tenth of the rain's 20480.
    EXPECT_EQ(WeatherDrops[0].z, 0x100000 - 2048);
}

TEST_F(WeatherTest, ADropAtTheFloorGoesOutAndIsNotRespawnedInThatPass)
{
    EnvSettings.waterHeight = 3 << 16;
    weather_SetKind(WEATHER_RAIN);
    WeatherDrops[0] = { 0, 0, (3 << 16) + 1024, 0, 1 }; // at the floor
    WeatherDrops[1] = { 0, 0, (3 << 16) + 1025, 0, 1 }; // just above
    weather_Tick(0, 0, 0);
    EXPECT_EQ(WeatherDrops[0].active, 0);
    EXPECT_EQ(WeatherDrops[1].active, 1);
    // The floor is tested before the move, so this drop takes its full step and ends the pass
    // below the water height.
    EXPECT_EQ(WeatherDrops[1].z, (3 << 16) + 1025 - 20480);
    EXPECT_EQ(Active(), 1 + 5);
    EXPECT_EQ(WeatherDrops[2].active, 1) << "the five new drops take the next free slots";
    EXPECT_EQ(WeatherDrops[6].active, 1);
}

TEST_F(WeatherTest, ClearEmptiesThePoolAndStopsTheWind)
{
    weather_SetKind(WEATHER_RAIN);
    // A slanted wind and one tick of rain give both the drift and the pool something to clear.
    weather_SetWind(45, 100);
    weather_Tick(0, 0, 0);
    weather_Clear();
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(WeatherWind.speed, 0);
    EXPECT_EQ(WeatherWind.driftX, 0);
    EXPECT_EQ(WeatherWind.halfDrift[2], 0);
}

} // namespace
