// The AI helicopter's states on the flat fixture ground (height 0): the
// route step flies toward its point at its patrol altitude over the flight
// floor, never under the floor plus its least height, or at the point's own
// height when the definition says so (never under the ground); it halves its
// speed near the point. Landing sets it down and parks it; out of hit points
// it falls while above the ground and is a wreck on it.
#include <gtest/gtest.h>

#include "ai/aivair.h"
#include "ai/aivbrain.h"
#include "support/aivdef.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const int32_t kGunship = 2093;

class AivHeliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        aiveh_ResetAll();
        ASSERT_TRUE(aivtest_WriteKeyed("hband.aip", "type HELO\r\ndefault_state HELO_FOLLOWWP\r\npatrol_speed 100\r\n"
                                                    "patrol_altitude 40\r\nmin_agl 10\r\npatrol_climb 4\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("hlow.aip", "type HELO\r\ndefault_state HELO_FOLLOWWP\r\npatrol_speed 100\r\n"
                                                   "patrol_altitude 5\r\nmin_agl 10\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("hwp.aip", "type HELO\r\ndefault_state HELO_FOLLOWWP\r\npatrol_speed 100\r\n"
                                                  "use_waypoint_z 1\r\n"));
        WorldTick.tickCount = 0;
    }
    void TearDown() override
    {
        aiveh_ResetAll();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    AiVehicleBrain* Heli(const char* aip, int32_t z)
    {
        Dcb* o = devtest_Put(MItems, MItemCount, &MItemCount, kGunship);
        o->place = Orient { U(10), U(-10), z, 0, 0, 0 };
        o->hit_points = 100;
        AiVehicleBrain* b = aiveh_AttachBrain(o, aip);
        EXPECT_TRUE(b);
        if (b) {
            b->patrol_speed = b->def->tail[AIH_PATROL_SPEED];
            b->think_interval = 16;
        }
        return b;
    }
    static void PointAt(AiVehicleBrain* b, int32_t x, int32_t y, int32_t z)
    {
        b->order_kind = AIORDER_KIND_POINT;
        b->order_point = FixedVec { x, y, z };
        b->order_radius = U(5);
    }
};

TEST_F(AivHeliTest, TheRouteStepFliesWithinTheAltitudeBand)
{
    const struct
    {
        const char* aip;
        int32_t pointZ, height;
        const char* why;
    } cases[] = {
        { "hband.aip", U(300), U(40), "its patrol altitude over the floor, not the point's height" },
        { "hlow.aip", U(300), U(10), "an altitude under the least height gives the least height" },
        { "hwp.aip", U(25), U(25), "the point's own height" },
        { "hwp.aip", U(-8), 0, "but never under the ground" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        aiveh_ResetAll();
        MItemCount = 0;
        AiVehicleBrain* b = Heli(c.aip, U(30));
        PointAt(b, U(400), U(-10), c.pointZ);
        aiveh_HeloFollowOrder(b);
        EXPECT_EQ(b->steer.height, c.height);
        EXPECT_EQ(b->steer.heading, 0) << "toward the point, east";
        EXPECT_EQ(b->steer.speed, b->patrol_speed) << "far off: full speed";
    }
    // Near the point it slows to half.
    AiVehicleBrain* b = Heli("hband.aip", U(30));
    PointAt(b, U(20), U(-10), U(30));
    aiveh_HeloFollowOrder(b);
    EXPECT_EQ(b->steer.speed, b->patrol_speed / 2);
}

TEST_F(AivHeliTest, ALandingHelicopterSetsDownAndParks)
{
    AiVehicleBrain* b = Heli("hband.aip", U(3));
    Dcb* o = b->owner;
    aiveh_SetOrder(b, AIORDER_LAND);
    aiveh_ApplyStateChange(o);
    ASSERT_EQ(b->current_state, AIST_HELO_LAND);
    EXPECT_EQ(b->steer.height, 0) << "down to the ground";
    EXPECT_EQ(b->steer.speed, 0);
    EXPECT_EQ(b->think_interval, 8);
    AiStateHandlers[AIST_HELO_LAND].update(o);
    EXPECT_EQ(b->steer.climb, 0x842) << "slowly for the last 5.0";
    o->place.z = 0;
    AiStateHandlers[AIST_HELO_LAND].update(o);
    EXPECT_EQ(b->next_state, AIST_HELO_PRETTY) << "touched down: parked";
    aiveh_ApplyStateChange(o);
    EXPECT_EQ(b->think_interval, 64);
}

TEST_F(AivHeliTest, WithoutHitPointsItFallsInTheAirAndIsAWreckOnTheGround)
{
    AiVehicleBrain* b = Heli("hband.aip", U(30));
    Dcb* o = b->owner;
    o->hit_points = 0;
    AiStateHandlers[AIST_HELO_FOLLOWWP].update(o);
    aiveh_Tick();
    ASSERT_EQ(b->current_state, AIST_HELO_DYING) << "above the ground: it falls";
    AiStateHandlers[AIST_HELO_DYING].update(o);
    EXPECT_EQ(b->steer.height, -1);
    EXPECT_EQ(b->steer.climb, 2 * 0x538) << "faster at every think";
    o->place.z = 0;
    AiStateHandlers[AIST_HELO_DYING].update(o);
    aiveh_Tick();
    EXPECT_EQ(b->current_state, AIST_HELO_DEAD) << "on the ground: a wreck";
    EXPECT_NE(o->flags & DCB_NOT_ALIVE, 0u);
    const int32_t z = o->place.z;
    aiveh_HeloMove(o);
    EXPECT_EQ(o->place.z, z) << "a wreck does not fly";
}

} // namespace
