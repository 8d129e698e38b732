// The AI helicopter's states on the flat fixture ground (height 0): the
// route step flies toward its point at its patrol altitude over the flight
// floor, never under the floor plus its least height, or at the point's own
// height when the definition says so (never under the ground); it halves its
// speed near the point. Landing sets it down and parks it; out of hit points
// it falls while above the ground and is a wreck on it.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aivair.h"
#include "ai/aivbrain.h"
#include "ai/aivevade.h"
#include "ai/aivwing.h"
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

// Evasion: the manoeuvre by where the threat is, off the nose in 256ths of a
// turn, and the side it lies on. Facing east (yaw 0); the threat 50 units off
// at the bearing given.
TEST_F(AivHeliTest, AnAttackedHelicopterBreaksRunsOrHoversByWhereItsThreatIs)
{
    const double kQuarter = 0x3FFFFFC0, kRun = 0x7F49F420;
    const struct
    {
        double degrees; // bearing of the threat, counter-clockwise
        int32_t code;
        double turn; // wanted heading off the yaw
    } cases[] = {
        { 0, AIEVADE_BREAK_TURN, kQuarter }, // straight ahead: side flag 0, turn left
        { 10, AIEVADE_BREAK_TURN, kQuarter }, // 7/256
        { -10, AIEVADE_BREAK_TURN, -kQuarter }, // the other side
        { 30, AIEVADE_BREAK, kQuarter }, // 21/256
        { -60, AIEVADE_RUN, -kRun }, // 42/256
        { 80, AIEVADE_RUN, kRun }, // 56/256
        { 120, AIEVADE_HOVER, 0 }, // 85/256: behind
        { 180, AIEVADE_HOVER, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        aiveh_ResetAll();
        AiVehicleBrain* b = Heli("hband.aip", U(40));
        ASSERT_TRUE(b);
        Dcb* o = b->owner;
        Dcb* threat = devtest_Put(MItems, MItemCount, &MItemCount, kGunship);
        const double a = c.degrees * M_PI / 180.0;
        threat->place = Orient { o->place.x + (int32_t)(50 * 65536 * std::cos(a)),
            o->place.y + (int32_t)(50 * 65536 * std::sin(a)), o->place.z, 0, 0, 0 };
        b->attacker = threat;
        b->steer.heading = 0;
        aiveh_HeloEvadeEnter(o);
        EXPECT_EQ(b->side->word[0], c.code);
        if (c.code != AIEVADE_HOVER)
            EXPECT_EQ((int32_t)(uint32_t)b->steer.heading, (int32_t)(uint32_t)(int64_t)c.turn);
        EXPECT_EQ(o->ai_data ? o->ai_data->alert_level : b->alert, 2);
    }
}

// A break ends after 248 ticks of thinks 16 apart, then the evasion is over:
// combat for a fighting helicopter, its route for one that never fights.
// A threat straight ahead: after 186 ticks it turns back to face it; after
// 372 the break is over.
TEST_F(AivHeliTest, EvasionEndsInCombatOrBackOnTheRoute)
{
    for (int noAction = 0; noAction < 2; noAction++) {
        aiveh_ResetAll();
        AiVehicleBrain* b = Heli("hband.aip", U(40));
        ASSERT_TRUE(b);
        Dcb* o = b->owner;
        AiDef* d = const_cast<AiDef*>(b->def);
        d->combat_flags = noAction ? AICF_NO_ACTION : 0;
        b->default_state = b->current_state = AIST_HELO_FOLLOWWP;
        Dcb* threat = devtest_Put(MItems, MItemCount, &MItemCount, kGunship);
        threat->place = Orient { o->place.x + U(60), o->place.y, o->place.z, 0, 0, 0 };
        b->attacker = threat;
        b->current_state = b->next_state = AIST_HELO_EVADE;
        aiveh_HeloEvadeEnter(o);
        ASSERT_EQ(b->side->word[0], AIEVADE_BREAK_TURN);
        int32_t thinks = 0;
        while (b->next_state == AIST_HELO_EVADE && thinks < 100) {
            aiveh_HeloEvadeUpdate(o);
            thinks++;
            if (b->side->word[2] == 192) {
                EXPECT_EQ(b->steer.heading, 0) << "faces the threat due east again";
            }
        }
        // 372 / 16 = 23.25: 24 thinks fly it, the 25th ends it.
        EXPECT_EQ(thinks, 25);
        EXPECT_EQ(b->next_state, noAction ? AIST_HELO_FOLLOWWP : AIST_HELO_COMBAT);
        EXPECT_EQ(b->side->word[0], AIEVADE_HOVER) << "the row is hover and face from now on";
        aiveh_HeloEvadeExit(o);
        EXPECT_EQ(b->steer.yaw_rate, 0);
    }
}

// Sent home, it flies to where it started and lands there.
TEST_F(AivHeliTest, ReturningToBaseFliesHomeAndLands)
{
    AiVehicleBrain* b = Heli("hband.aip", U(40));
    ASSERT_TRUE(b);
    Dcb* o = b->owner;
    b->net_place = Orient { U(100), U(-10), 0, 0, 0, 0 };
    b->current_state = AIST_HELO_RETURNTOBASE;
    aiveh_HeloReturnEnter(o);
    aiveh_HeloReturnUpdate(o);
    EXPECT_EQ(b->steer.x, U(100));
    EXPECT_EQ(b->steer.heading, 0) << "due east, home";
    EXPECT_EQ(b->steer.speed, b->patrol_speed);
    EXPECT_EQ(b->steer.height, U(40));
    o->place.x = U(95);
    aiveh_HeloReturnUpdate(o);
    EXPECT_EQ(b->next_state, AIST_HELO_LAND) << "within 10 units of home";
}

// The wingman escorts the first other helicopter of his team: steering on
// it, above it and slower within 200 units.
TEST_F(AivHeliTest, AWingmanKeepsStationOnHisLeader)
{
    ASSERT_TRUE(aivtest_WriteKeyed("hwing.aip", "type HELO\r\ndefault_state HELO_WINGMAN\r\npatrol_speed 100\r\n"
                                                "combat_speed 300\r\npatrol_altitude 40\r\nmin_agl 10\r\n"));
    AiVehicleBrain* lead = Heli("hband.aip", U(40));
    AiVehicleBrain* wing = Heli("hwing.aip", U(40));
    ASSERT_TRUE(lead && wing);
    lead->owner->team = wing->owner->team = 3;
    wing->combat_speed = wing->def->tail[AIH_COMBAT_SPEED];
    ASSERT_GT(wing->combat_speed, 300);
    aiveh_MakeWingman(wing->owner, wing);
    ASSERT_EQ(AiWingmanOwner, wing->owner);
    lead->owner->place.x = U(60);
    lead->steer.speed = 200;
    lead->steer.height = U(50);
    wing->current_state = AIST_HELO_WINGMAN;
    aiveh_HeloWingmanUpdate(wing->owner);
    EXPECT_EQ(AiWingman.kind, AIWING_ESCORT);
    EXPECT_EQ(AiWingman.followed, lead->owner);
    EXPECT_EQ(wing->steer.x, U(60));
    EXPECT_EQ(wing->steer.speed, 170) << "0.85 of the leader's";
    EXPECT_EQ(wing->steer.height, U(75)) << "25 over the leader's";
    // Far off he closes at combat speed.
    lead->owner->place.x = U(600);
    aiveh_HeloWingmanUpdate(wing->owner);
    EXPECT_EQ(wing->steer.speed, wing->combat_speed);
    // The leader gone: he follows the player (none here: he holds his place).
    lead->owner->flags |= DCB_NOT_ALIVE;
    aiveh_HeloWingmanUpdate(wing->owner);
    EXPECT_EQ(AiWingman.followed, nullptr);
    // Orders: 19 holds at his start; the record's owner alone takes them.
    AiMessage m = {};
    m.code = 19;
    EXPECT_EQ(aiveh_WingmanMessage(wing->owner, &m), 1);
    EXPECT_EQ(AiWingman.kind, AIWING_HOLD);
    EXPECT_EQ(aiveh_WingmanMessage(lead->owner, &m), 0);
}

} // namespace
