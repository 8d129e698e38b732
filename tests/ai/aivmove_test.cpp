// AI ground vehicle and boat movement on the flat fixture ground: a car
// turns toward its heading within its turn rate and speeds up by 1/64 of
// the difference a tick, rolls to a stop, stays on flat ground level and
// is wrecked by a hard landing; a boat rides the water surface (a level
// boat stays level), drives up onto land only at the land's height, and a
// parked one that is no boat does not move; a client moves nothing.
#include "ai/aivmove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/aivbrain.h"
#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/devfixture.h"
#include "support/aivdef.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

class AivMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        aiveh_ResetAll();
        ASSERT_TRUE(aivtest_WriteKeyed("mcar.aip", "type GROUND\r\nturn_rate 45\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("mboat.aip", "type GROUND\r\nsubtype BOAT\r\nturn_rate 20\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("mbarge.aip", "type GROUND\r\ndefault_state GROUND_PRETTY\r\n"));
        savedWater = EnvSettings.waterHeight;
        WorldTick.tickCount = 0;
    }
    void TearDown() override
    {
        EnvSettings.waterHeight = savedWater;
        aiveh_ResetAll();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    Dcb* Vehicle(int32_t shortId, const char* aip, int32_t x, int32_t y, int32_t z)
    {
        Dcb* o = devtest_Put(MItems, MItemCount, &MItemCount, shortId);
        o->place = Orient { x, y, z, 0, 0, 0 };
        o->move_fn = o->def->move_fn;
        o->radius = U(2);
        EXPECT_TRUE(aiveh_AttachBrain(o, aip));
        return o;
    }
    void Ticks(Dcb* o, int n)
    {
        for (int i = 0; i < n; i++) {
            o->move_fn(o);
            WorldTick.tickCount++;
        }
    }
    int32_t savedWater = 0;
};

TEST_F(AivMoveTest, ACarTurnsWithinItsRateAndSpeedsUpByAFraction)
{
    Dcb* car = Vehicle(2090, "mcar.aip", U(10), U(-10), 0);
    ASSERT_EQ(car->move_fn, (DcbMoveFn)aiveh_GroundMove);
    AiVehicleBrain* b = aiveh_Brain(car);
    const int32_t turn = b->def->tail[AIG_TURN_RATE];
    b->steer.heading = 0x40000000; // north
    b->steer.speed = 0x4000; // 0.25 units a tick
    Ticks(car, 1);
    EXPECT_EQ((int32_t)car->place.yaw, turn) << "at most one turn step a tick";
    EXPECT_LE(dcb_Speed(car), 128) << "at most 128 more a tick";
    EXPECT_GT(dcb_Speed(car), 100);
    EXPECT_EQ(car->prev_place.yaw, 0u);
    Ticks(car, 400);
    EXPECT_NEAR((double)car->place.yaw, (double)0x40000000, 0x400000) << "facing north";
    EXPECT_NEAR(dcb_Speed(car), 0x4000, 160) << "at its speed (the ground fit takes a little off)";
    EXPECT_GT(car->place.y, U(-10) + U(40)) << "it drove north";
    EXPECT_EQ(car->place.z, 0) << "on the flat ground";
    EXPECT_LT(std::abs((int32_t)car->place.pitch), 0x1000000);

    // With no speed asked for it rolls to a stop without turning.
    b->steer.speed = 0;
    b->steer.heading = 0;
    const uint32_t yaw = car->place.yaw;
    Ticks(car, 1);
    EXPECT_EQ(car->place.yaw, yaw);
    Ticks(car, 600);
    EXPECT_EQ(dcb_Speed(car), 0);
    EXPECT_EQ(car->velocity.x, 0);
}

TEST_F(AivMoveTest, AHardLandingWrecksTheCar)
{
    // Just under the ground, falling faster than 7680 a tick.
    Dcb* car = Vehicle(2090, "mcar.aip", U(10), U(-10), -0x1000);
    car->velocity.z = -9000;
    WorldTick.tickCount = (uint32_t)(-dcb_NetIndex(car)) & 3; // the ground fit's tick
    Ticks(car, 1);
    ASSERT_EQ(AiQueueCount, 1);
    EXPECT_EQ(AiQueue[0].code, AIMSG_DEAD);
    EXPECT_GT(car->place.z, -0x3000) << "set onto the ground, then one tick of its fall";
}

TEST_F(AivMoveTest, ABoatRidesTheWaterAndALevelBoatStaysLevel)
{
    EnvSettings.waterHeight = U(5);
    Dcb* boat = Vehicle(2092, "mboat.aip", 0, 0, U(5));
    ASSERT_EQ(boat->move_fn, (DcbMoveFn)aiveh_BoatMove);
    Ticks(boat, 1);
    EXPECT_EQ(boat->place.z, U(5) - 1024) << "tick 0 at x + y = 0";
    AiVehicleBrain* b = aiveh_Brain(boat);
    b->steer.heading = 0x20000000;
    b->steer.speed = 0x3000;
    int32_t lowest = INT32_MAX, highest = INT32_MIN, rolled = 0;
    for (int i = 0; i < 300; i++) {
        Ticks(boat, 1);
        lowest = std::min(lowest, boat->place.z);
        highest = std::max(highest, boat->place.z);
        rolled |= boat->place.roll != 0;
    }
    EXPECT_GE(lowest, U(5) - 2248);
    EXPECT_LE(highest, U(5) + 200);
    EXPECT_TRUE(rolled) << "it heels and rolls on the swell";
    EXPECT_GT(boat->place.x, U(5));
    EXPECT_GT(boat->place.y, U(5));

    Dcb* level = Vehicle(2092, "mboat.aip", U(3), 0, U(5));
    level->move_fn = aiveh_LevelBoatMove;
    aiveh_Brain(level)->steer = b->steer;
    for (int i = 0; i < 100; i++) {
        Ticks(level, 1);
        ASSERT_EQ(level->place.pitch, 0u);
        ASSERT_EQ(level->place.roll, 0u);
    }

    // Over land (the water below the ground) the boat is at the ground.
    EnvSettings.waterHeight = U(-5);
    Ticks(boat, 1);
    EXPECT_EQ(boat->place.z, 0);
}

TEST_F(AivMoveTest, AParkedVehicleThatIsNoBoatAndAClientsCopyStayPut)
{
    EnvSettings.waterHeight = U(5);
    Dcb* barge = Vehicle(2092, "mbarge.aip", 0, 0, U(7));
    AiVehicleBrain* b = aiveh_Brain(barge);
    ASSERT_EQ(b->current_state, AIST_GROUND_PRETTY);
    b->steer.speed = 0x3000;
    Ticks(barge, 10);
    EXPECT_EQ(barge->place.z, U(7));
    EXPECT_EQ(barge->place.x, 0);

    Dcb* car = Vehicle(2090, "mcar.aip", U(10), U(-10), 0);
    aiveh_Brain(car)->steer.speed = 0x4000;
    worldtest_SetRole(1, 0, 0);
    Ticks(car, 10);
    EXPECT_EQ(car->place.x, U(10));
    EXPECT_EQ(car->prev_place.x, U(10));
}

} // namespace
