// AI aircraft movement on the flat fixture ground (height 0): a helicopter
// sits at its ground level while its rotor spins up (1153, 1317 or 1537
// ticks by its rotor acceleration), a parked one spins down and stays put,
// its rotor feeds one downwash volume; in flight it turns within its turn
// rate, climbs toward its height target within its climb limit, comes to an
// exact stop when told to stop and raises its gear in 42 ticks; a client's
// copy glides a sixteenth of the way to the server's placement a tick.
#include "ai/aivair.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/aivbrain.h"
#include "support/aivdef.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "terrain/fx.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const int32_t kGunship = 2093;

class AivAirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        aiveh_ResetAll();
        fx_ResetDownwash();
        ASSERT_TRUE(aivtest_WriteKeyed("mheli.aip",
            "type HELO\r\ndefault_state HELO_FOLLOWWP\r\nturn_rate 45\r\npatrol_speed 100\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("mpark.aip", "type HELO\r\ndefault_state HELO_PRETTY\r\n"));
        WorldTick.tickCount = 0;
    }
    void TearDown() override
    {
        fx_ResetDownwash();
        aiveh_ResetAll();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    Dcb* Heli(const char* aip, int32_t z)
    {
        Dcb* o = devtest_Put(MItems, MItemCount, &MItemCount, kGunship);
        o->place = Orient { U(10), U(-10), z, 0, 0, 0 };
        o->move_fn = o->def->move_fn;
        o->radius = U(5);
        o->hit_points = 100;
        *aiveh_Rotor(o) = AivehRotor {}; // a new object's words
        EXPECT_TRUE(aiveh_AttachBrain(o, aip));
        return o;
    }
    // A helicopter whose rotor is already at full speed, hovering.
    Dcb* Flying(int32_t z)
    {
        Dcb* o = Heli("mheli.aip", z);
        AivehRotor* r = aiveh_Rotor(o);
        r->acceleration = 186413;
        r->speed = AIVEH_ROTOR_FULL;
        AiVehicleBrain* b = aiveh_Brain(o);
        b->steer.height = z;
        b->steer.heading = 0;
        b->steer.climb = U(1);
        return o;
    }
    void Ticks(Dcb* o, int n)
    {
        for (int i = 0; i < n; i++) {
            o->move_fn(o);
            WorldTick.tickCount++;
        }
    }
};

TEST_F(AivAirTest, ARotorAtRestHoldsTheHelicopterOnTheGroundUntilItIsUpToSpeed)
{
    const struct
    {
        int32_t acceleration, ticks;
    } cases[] = { { 186413, 1153 }, { 163110, 1317 }, { 139809, 1537 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acceleration);
        aiveh_ResetAll();
        MItemCount = 0;
        Dcb* o = Heli("mheli.aip", U(30)); // placed in the air
        ASSERT_EQ(o->move_fn, (DcbMoveFn)aiveh_HeloMove);
        AiVehicleBrain* b = aiveh_Brain(o);
        b->steer.height = U(20);
        b->steer.climb = U(1);
        aiveh_Rotor(o)->acceleration = c.acceleration;
        Ticks(o, c.ticks - 1);
        EXPECT_EQ(o->place.z, 0) << "set down at its ground level";
        EXPECT_LT(aiveh_Rotor(o)->speed, AIVEH_ROTOR_FULL);
        Ticks(o, 2);
        EXPECT_EQ(aiveh_Rotor(o)->speed, AIVEH_ROTOR_FULL);
        EXPECT_GT(o->place.z, 0) << "and lifts off once the rotor is at full speed";
    }
}

TEST_F(AivAirTest, AParkedHelicopterSpinsDownOnTheGround)
{
    Dcb* o = Heli("mpark.aip", U(3));
    aiveh_Rotor(o)->speed = AIVEH_ROTOR_FULL;
    Ticks(o, 1);
    EXPECT_EQ(aiveh_Rotor(o)->speed, AIVEH_ROTOR_FULL - AIVEH_ROTOR_SPINDOWN);
    EXPECT_EQ(o->place.z, 0) << "pinned from the first tick";
    Ticks(o, 5000);
    EXPECT_EQ(aiveh_Rotor(o)->speed, 0) << "not below 0";
    EXPECT_EQ(o->place.x, U(10));
}

TEST_F(AivAirTest, TheRotorFeedsOneDownwashVolumeAtTheHelicopter)
{
    Dcb* o = Flying(U(40));
    Ticks(o, 1);
    EXPECT_EQ(DownwashCount, 1);
    Ticks(o, 1);
    EXPECT_EQ(DownwashCount, 1) << "refreshed, not created again";
    const DownwashVolume& v = DownwashVolumes[0];
    EXPECT_EQ(v.owner, o);
    EXPECT_EQ(v.strength, AIVEH_ROTOR_FULL / 3276) << "a rotor at full speed: about 1.0";
    EXPECT_EQ(v.reach, AIVEH_WASH_REACH);
    // A new mission empties the table: the old handle names nothing of ours.
    fx_ResetDownwash();
    Ticks(o, 1);
    EXPECT_EQ(DownwashCount, 1);
    EXPECT_EQ(DownwashVolumes[0].owner, o);
}

TEST_F(AivAirTest, InFlightItTurnsWithinItsRateAndClimbsWithinItsLimit)
{
    Dcb* o = Flying(U(40));
    AiVehicleBrain* b = aiveh_Brain(o);
    const int32_t turn = b->def->tail[AIH_TURN_RATE];
    b->steer.heading = 0x40000000; // north, a quarter turn away
    b->steer.height = U(80);
    b->steer.climb = 0x1000;
    Ticks(o, 1);
    EXPECT_EQ((int32_t)o->place.yaw, turn) << "at most one turn step a tick";
    for (int i = 0; i < 400; i++) {
        Ticks(o, 1);
        ASSERT_LE(o->velocity.z, 0x1000) << "the climb limit holds, tick " << i;
    }
    EXPECT_GT(o->place.z, U(40) + 300 * 0x800) << "it climbs toward its height";
    EXPECT_NEAR((double)o->place.yaw, (double)0x40000000u, 8.0) << "and has turned to its heading";
}

TEST_F(AivAirTest, ToldToStopItDriftsToAnExactStopAndItsGearGoesUp)
{
    Dcb* o = Flying(U(40));
    AiVehicleBrain* b = aiveh_Brain(o);
    b->steer.speed = b->def->tail[AIH_PATROL_SPEED];
    Ticks(o, 300);
    EXPECT_GT(std::abs(o->velocity.x), 0x1000) << "under way";
    EXPECT_EQ(aiveh_Rotor(o)->gear, 0xFFFF) << "the gear is up in flight";
    EXPECT_NE(o->flags & DCB_AIRBORNE, 0u);
    b->steer.speed = 0;
    Ticks(o, 3000);
    EXPECT_EQ(o->velocity.x, 0);
    EXPECT_EQ(o->velocity.y, 0);
    const Orient at = o->place;
    Ticks(o, 10);
    EXPECT_EQ(o->place.x, at.x);
    EXPECT_EQ(o->place.y, at.y);

    // Gear: 1598 a tick, up from 0 in 42 ticks of flight.
    Dcb* g = Flying(U(40));
    Ticks(g, 41);
    EXPECT_LT(aiveh_Rotor(g)->gear, 0xFFFF);
    Ticks(g, 1);
    EXPECT_EQ(aiveh_Rotor(g)->gear, 0xFFFF);
}

TEST_F(AivAirTest, AClientsCopyGlidesTowardTheServersPlacement)
{
    Dcb* o = Flying(U(40));
    AiVehicleBrain* b = aiveh_Brain(o);
    b->net_place = Orient { U(10) + 0x10000 * 16, U(-10), U(40), 0, 0, 0 };
    worldtest_SetRole(1, 0, 0);
    Ticks(o, 1);
    EXPECT_EQ(o->place.x, U(10) + 0x10000) << "a sixteenth of the way";
    EXPECT_EQ(o->place.z, U(40));
    // The server's place is carried on by the velocity it sent, and the
    // turret turns toward the sent aim, both ways.
    o->place = b->net_place;
    o->velocity = FixedVec { 0x1000, 0, -0x800 };
    b->turret_yaw = b->turret_pitch = 0;
    b->turret_target_yaw = -0x10000000;
    b->turret_target_pitch = 0x10000000;
    const Orient sent = b->net_place;
    Ticks(o, 1);
    EXPECT_EQ(b->net_place.x, sent.x + 0x1000);
    EXPECT_EQ(b->net_place.z, sent.z - 0x800);
    EXPECT_EQ(o->place.x, sent.x + 0x100);
    EXPECT_EQ(o->place.z, sent.z - 0x80);
    EXPECT_EQ(b->turret_yaw, -0x1000000);
    EXPECT_EQ(b->turret_pitch, 0x1000000);
}

} // namespace
