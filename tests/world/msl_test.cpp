// Missiles and artillery with the game's own ammunition rows; the target
// scan is replaced by a test function that counts its calls.
#include "world/msl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "hud/hitind.h"
#include "soldiers/player.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"
#include "world/tick.h"

namespace {

// Steps missile seekers, lofted missiles and artillery markers by hand and compares the state they
// leave, with the target search swapped for a function that returns whatever s_found holds. The
// fixture installs that function, stands up people and launches rounds; a test then edits the
// round's state, steps it once or many times and reads the state again. msl_GetState fills a local
// copy, so an edit counts only after msl_SetState, and the copy is stale after the next step. The
// last tests pass the same state through the network handler as bytes, in both directions.
enum
{
    RIFLEMAN = 1001,
    CRATE = 2001,
};

// The scan function receives nothing but the missile, so its count and its answer live at file
// scope; SetUp clears both to keep one test's values out of the next.
int s_scans;
Dcb* s_found;
Dcb* CountingScan(Dcb*)
{
    s_scans++;
    return s_found;
}

Orient s_aim;
// Reports a fixed point and no target object, so a lofted missile steers by s_aim alone. Set s_aim
// before the missile's first step.
void AimAt(Dcb*, int32_t, Orient* place, Dcb** target)
{
    *place = s_aim;
    *target = nullptr;
}

class MslTest : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        s_scans = 0;
        s_found = nullptr;
        MslScan = CountingScan;
    }
    void TearDown() override
    {
        // The hook is a global and outlives the fixture, so it is taken out before the next test.
        MslScan = nullptr;
        devtest_End();
    }
    // The 100 hit points make this a target a seeker will hold; ADeadTargetIsReleased sets them to
    // 0 to get the opposite.
    Dcb* Person(int32_t slot, double x, double y, double z)
    {
        Dcb* p = devtest_Put(OItems, slot, &OItemCount, RIFLEMAN);
        p->place = Orient { U(x), U(y), U(z), 0, 0, 0 };
        p->hit_points = 100;
        return p;
    }
    Dcb* Launch(const char* ammo, Dcb* shooter = nullptr)
    {
        // The round starts 50 up with all angles zero, so it faces along +x and a target's bearing
        // is simply the angle of its x and y.
        Orient at = { 0, 0, U(50), 0, 0, 0 };
        return devtest_Launch(ammo, at, shooter);
    }
};

// A seeker launched 5 ticks ago, locked on t, 5 ticks from its next search.
void Lock(Dcb* r, Dcb* t)
{
    r->think_timer -= 5;
    MissileState s;
    msl_GetState(r, &s);
    // Plain assignment drops any other flag, such as MSL_SPENT. MSL_INIT stays set because a
    // seeker past its first update has it.
    s.seeker_flags = MSL_INIT | MSL_LOCKED;
    s.target = t;
    // Five differs from both values the tests look for afterwards, 0 for a lost lock and 15 for a
    // held one, so an untouched counter cannot pass for either.
    s.rescan = 5;
    msl_SetState(r, &s);
}

// The first update only sets MSL_INIT and a rescan of 15. Updates 2 to 15 take the counter down to
// 1, and the search comes on update 16.
TEST_F(MslTest, ASeekerWithoutALaunchersTargetSearchesEveryFifteenTicks)
{
    Dcb* launcher = Person(0, 0, 0, 0);
    Dcb* r = Launch("stinger", launcher);
    MissileState s;
    round_UpdateAll();
    msl_GetState(r, &s);
    EXPECT_EQ(s.seeker_flags & (MSL_LOCKED | MSL_INIT), MSL_INIT);
    EXPECT_EQ(s.rescan, 15);
    for (int tick = 2; tick <= 15; tick++) round_UpdateAll();
    EXPECT_EQ(s_scans, 0);
    round_UpdateAll(); // 15 ticks after the first
    EXPECT_EQ(s_scans, 1);
    // Thirty more updates bring searches at 31 and 46, hence three in all; ending the loop at 45
    // would give two.
    for (int tick = 17; tick <= 46; tick++) round_UpdateAll();
    EXPECT_EQ(s_scans, 3);
}

TEST_F(MslTest, AFlareFoundByTheSearchDecoysTheSeeker)
{
    Dcb* launcher = Person(0, 0, 0, 0);
    Dcb* r = Launch("stinger", launcher);
    Orient at = { U(300), U(40), U(80), 0, 0, 0 };
    Dcb* flare = devtest_Launch("airflare", at, nullptr);
    ASSERT_TRUE(round_IsAirFlare(flare));
    // The first update must come before the edit below, since it sets rescan to 15 and would
    // overwrite the 1.
    round_UpdateAll();
    MissileState s;
    msl_GetState(r, &s);
    s.rescan = 1;
    msl_SetState(r, &s);
    s_found = flare;
    // Steps the seeker alone. round_UpdateAll would update the flare as well, and the aim could
    // then differ from flare->place.
    msl_MoveSeeker(r);
    msl_GetState(r, &s);
    EXPECT_EQ(s_scans, 1);
    // A decoy gives the seeker a place to fly to but no target object, so the pointer stays null
    // while aim takes the flare's coordinates.
    EXPECT_EQ(s.target, nullptr);
    EXPECT_EQ(s.seeker_flags & MSL_LOCKED, 0);
    EXPECT_EQ(s.aim.x, flare->place.x);
    EXPECT_EQ(s.aim.z, flare->place.z);
    EXPECT_EQ(s.rescan, 15);
}

// The seeker's own heat search finds a burning flare ahead of it (a flare
// has no hit points; it counts while it is in the air; the round's own
// words are no target restrictions), and a flare off to the side of its
// boresight is not seen.
TEST_F(MslTest, TheHeatSearchSeesABurningFlareInItsCone)
{
    Dcb* r = Launch("stinger", Person(0, 0, 0, 0));
    r->place = Orient { 0, 0, U(50), 0, 0, 0 };
    // 2 to the side at 100 ahead is about 1.1 degrees, well inside the boresight angle of 5.
    Orient ahead = { U(100), U(2), U(50), 0, 0, 0 };
    Dcb* flare = devtest_Launch("airflare", ahead, nullptr);
    ASSERT_TRUE(round_IsAirFlare(flare));
    round_UpdateAll(); // the flare takes its decoy entry
    flare->heat_signature = 400; // as one dropped by an aircraft burns
    ASSERT_EQ(flare->hit_points, 0);
    EXPECT_EQ(msl_HeatScan(r), flare);
    flare->place.y = U(60); // 31 degrees off the boresight of 5
    EXPECT_EQ(msl_HeatScan(r), nullptr);
}

// One bearing and what a single step should make of it. The two flags give three outcomes: lock
// held, lock lost with the missile still searching (both false, as at 45 degrees), and missile
// given up.
struct LockCase
{
    const char* what;
    double degrees; // bearing of the target from the missile's heading
    bool locked;
    bool spent;
};

TEST_F(MslTest, ALockIsLostBeyondEightTimesTheBoresightAndBehindTheMissileIsSpent)
{
    // boresight_maxang 5: the lock holds to 40 degrees; past 90 the target
    // is behind and the missile gives up.
    const LockCase cases[] = {
        { "ahead", 0, true, false },
        { "30 degrees", 30, true, false },
        { "45 degrees", 45, false, false },
        { "120 degrees", 120, false, true },
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh round, because a spent or unlocked missile from the row before
        // would carry its flags along.
        round_ClearAll();
        Dcb* r = Launch("stinger", Person(0, 0, 0, 0));
        double a = c.degrees * 3.14159265358979 / 180;
        // Target and missile share the height 50, so the bearing is the whole angle between them:
        // 30 degrees puts the target at about (86.6, 50, 50).
        Dcb* t = Person(1, 100 * std::cos(a), 100 * std::sin(a), 50);
        Lock(r, t);
        MissileState s;
        msl_MoveSeeker(r);
        msl_GetState(r, &s);
        EXPECT_EQ((s.seeker_flags & MSL_LOCKED) != 0, c.locked);
        EXPECT_EQ(s.target == t, c.locked);
        EXPECT_EQ((s.seeker_flags & MSL_SPENT) != 0, c.spent);
        // Giving up shows in two places, MSL_SPENT in the missile's state and ROUND_GO_OFF in the
        // round's flags, and they must agree.
        EXPECT_EQ((round_Flags(r) & ROUND_GO_OFF) != 0, c.spent);
        if (!c.locked) {
            EXPECT_EQ(s.rescan, 0) << "searches again at once";
        } else if (c.degrees > 2) {
            EXPECT_EQ(s.rescan, 15);
        }
    }
}

TEST_F(MslTest, ADeadTargetIsReleased)
{
    Dcb* r = Launch("stinger", Person(0, 0, 0, 0));
    Dcb* t = Person(1, 100, 0, 50);
    // The target is dead ahead, where the test above shows a live one is kept, so the zero hit
    // points alone cause the release.
    t->hit_points = 0;
    Lock(r, t);
    MissileState s;
    msl_MoveSeeker(r);
    msl_GetState(r, &s);
    EXPECT_EQ(s.target, nullptr);
    EXPECT_EQ(s.seeker_flags & MSL_LOCKED, 0);
}

// A missile homing on the player's body reports itself each frame on his
// threat ring; one homing on someone else does not.
TEST_F(MslTest, AMissileHomingOnThePlayerShowsAsABlip)
{
    Dcb* other = Person(2, 100, 0, 50);
    Dcb* me = Person(1, 100, 10, 50);
    // LocalPlayer is global, so its body is put back at the end. The checks between are EXPECTs,
    // which do not leave the function early, so the restore is reached even when one fails.
    Dcb* const saved = LocalPlayer.body;
    LocalPlayer.body = me;
    hud_ClearMapBlips();
    Dcb* r = Launch("stinger", Person(0, 0, 0, 0));
    Lock(r, other);
    msl_MoveSeeker(r);
    EXPECT_EQ(hud_MapBlipCount(), 0);
    Lock(r, me);
    msl_MoveSeeker(r);
    EXPECT_EQ(hud_MapBlipCount(), 1);
    msl_MoveSeeker(r); // the next frame's report refreshes the same blip
    EXPECT_EQ(hud_MapBlipCount(), 1);
    hud_ClearMapBlips();
    LocalPlayer.body = saved;
}

// A distance to the aim point and the range the missile should store for it; the rows lie below,
// inside and above the limits.
struct RangeCase
{
    double distance;
    double range;
};

TEST_F(MslTest, TheLoftedRangeIsClampedTo300To1000)
{
    const RangeCase cases[] = { { 200, 300 }, { 600, 600 }, { 1500, 1000 } };
    int32_t heli = devtest_Item(CRATE);
    ItemDefs[heli].move_param = MOVE_PARAM_HLBN;
    // The missile asks its launcher's item definition for the aim point, so putting AimAt there
    // lets each row choose the distance.
    ItemDefs[heli].target_handler = AimAt;
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.distance);
        round_ClearAll();
        Dcb* launcher = devtest_Put(MItems, 0, &MItemCount, CRATE);
        // The aim point has the missile's own height, so the distance lies wholly along x.
        s_aim = Orient { U(c.distance), 0, U(50), 0, 0, 0 };
        Dcb* r = Launch("hellfire", launcher);
        MissileState s;
        for (int i = 0; i < 6; i++) msl_MoveHellfire(r);
        msl_GetState(r, &s);
        EXPECT_EQ(s.phase, 0) << "six quiet ticks";
        msl_MoveHellfire(r);
        msl_GetState(r, &s);
        EXPECT_EQ(s.phase, 1);
        // Only range is clamped; base_aim keeps the true point. For 1500 the range is 1000,
        // base_aim[0] stays 1500 and the aim height is 50 + 500 = 550.
        EXPECT_EQ(s.range, U(c.range));
        EXPECT_EQ(s.base_aim[0], U(c.distance));
        EXPECT_EQ(s.aim.z, U(50) + U(c.range) / 2) << "phase 1 lofts by half the range";
    }
}

TEST_F(MslTest, ALoftedMissileWithoutALauncherIsSpentAtOnce)
{
    Dcb* r = Launch("hellfire", nullptr);
    // One step is enough: the six quiet ticks do not delay the giving up.
    msl_MoveHellfire(r);
    MissileState s;
    msl_GetState(r, &s);
    EXPECT_NE(s.seeker_flags & MSL_SPENT, 0);
}

TEST_F(MslTest, ArtilleryDropsTenShellsFrom700UpAtMostOneIn32Ticks)
{
    Orient at = { 0, 0, 0, 0, 0, 0x00050000 }; // roll bits 16-20: 5
    Dcb* marker = devtest_Launch("artillery", at, nullptr);
    ASSERT_EQ(marker->move_fn, msl_MoveArty);
    ArtyState a;
    msl_GetArty(marker, &a);
    EXPECT_EQ(a.shells, 10);
    EXPECT_EQ(a.delay, 124);
    EXPECT_EQ(a.shellAmmo, devtest_Ammo("ARTYRND"));
    // With no delay, the first tick whose low five bits are 5.
    marker->class_block.class_word[4] = 0;
    int32_t shellAmmo = devtest_Ammo("ARTYRND");
    int firstAt = -1, shells = 0;
    // Ticks 5, 37, 69 and so on match, 32 of them below 1000, so the count stops at ten because
    // the marker runs out and not because time does. The tenth cannot fall before tick 293.
    for (uint32_t t = 0; t < 1000; t++) {
        WorldTick.tickCount = t;
        // Only the marker is stepped. The shells never move, so they stay in the pool to be
        // counted and keep their exact starting height.
        msl_MoveArty(marker);
        int n = 0;
        for (int32_t slot = 0; slot < ROUND_TABLE; slot++)
            if (Dcb& e = round_GetPool()[slot]; round_IsLive(&e) && round_AmmoIndex(&e) == shellAmmo) n++;
        // True only on the tick that adds the first shell; later shells are counted but not
        // inspected.
        if (n > shells && firstAt < 0) {
            firstAt = (int)t;
            for (int32_t slot = 0; slot < ROUND_TABLE; slot++)
                if (Dcb& e = round_GetPool()[slot]; round_IsLive(&e) && round_AmmoIndex(&e) == shellAmmo) {
                    // pitch word 0 draws 1 then 32785: 1 x 50 is a tiny offset
                    EXPECT_LE(std::abs(e.place.x), 50);
                    EXPECT_LE(std::abs(e.place.y), 50);
                    EXPECT_EQ(e.place.z, U(700));
                    EXPECT_EQ(e.place.pitch, 0xC0000040u) << "straight down";
                    EXPECT_LT(e.velocity.z, 0);
                }
        }
        shells = n;
    }
    EXPECT_EQ(firstAt, 5);
    EXPECT_EQ(shells, 10);
    msl_GetArty(marker, &a);
    EXPECT_EQ(a.shells, 0);
}

// The handler's result, or the bytes it used.
int32_t State(Dcb* o, int32_t mode, int32_t value, uint8_t* bytes, int32_t length)
{
    int32_t used = 0;
    // Any failure becomes -1, which leaves 0 free to mean that the message was accepted or ignored
    // without using a byte.
    return netstate_Run(msl_NetState, bytes, length, o, mode, value, nullptr, &used) != 0 ? -1 : used;
}

TEST_F(MslTest, TheLinkedStateIsPackedFieldByField)
{
    Dcb* r = Launch("stinger");
    MissileState s;
    msl_GetState(r, &s);
    s.target = Person(5, 10, 0, 0);
    s.phase = 2;
    // Three different values show field order, sign and byte order: -1 packs as four FF bytes and
    // 0x10000 as 00 00 01 00.
    s.aim = Orient { 1, -1, 0x10000, 0, 0, 0 };
    s.base_aim[0] = 7;
    s.base_aim[1] = 8;
    s.base_aim[2] = 9;
    msl_SetState(r, &s);
    uint8_t out[16];
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, MSL_STATE_SPENT, out, 16), 1);
    EXPECT_EQ(out[0], 0);
    // The target travels as its slot number, 5, in four bytes with the low byte first.
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, MSL_STATE_LOCKED, out, 16), 4);
    EXPECT_EQ(memcmp(out, "\x05\x00\x00\x00", 4), 0);
    // Four bytes of phase and twelve of aim. The decoy message is the aim part alone, hence phase
    // + 4 below.
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, MSL_STATE_PHASE, out, 16), 16);
    const uint8_t phase[16] = { 2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0 };
    EXPECT_EQ(memcmp(out, phase, 16), 0);
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, MSL_STATE_DECOYED, out, 16), 12);
    EXPECT_EQ(memcmp(out, phase + 4, 12), 0);
    // The launch message goes from client to server: the server packs nothing, the client packs
    // its three base_aim words.
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, MSL_STATE_LAUNCH, out, 16), 0);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_PACK, MSL_STATE_LAUNCH, out, 16), 12);
    EXPECT_EQ(memcmp(out, "\x07\x00\x00\x00\x08\x00\x00\x00\x09\x00\x00\x00", 12), 0);
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, MSL_STATE_PHASE, out, 15), -1) << "no room";
    EXPECT_EQ(State(r, NETSTATE_SERVER_PACK, 3, out, 16), -1);
    EXPECT_EQ(State(r, 7, MSL_STATE_SPENT, out, 16), -1);
}

TEST_F(MslTest, AClientTakesOnlyWellFormedStatesWithAnObjectInUse)
{
    Dcb* r = Launch("stinger");
    Person(5, 10, 0, 0);
    worldtest_SetRole(1, 0, 0);
    MissileState s;
    uint8_t lock[4] = { 5, 0, 0, 0 };
    uint8_t far[4] = { 0xA0, 0x0F, 0, 0 }; // 4000: past every pool
    uint8_t empty[4] = { 6, 0, 0, 0 }; // a free slot
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_LOCKED, far, 4), -1);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_LOCKED, empty, 4), -1);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_LOCKED, lock, 3), -1);
    // None of the three refused messages may leave a half-applied lock behind.
    msl_GetState(r, &s);
    EXPECT_EQ(s.target, nullptr);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_LOCKED, lock, 4), 4);
    msl_GetState(r, &s);
    EXPECT_EQ(s.target, &OItems[5]);
    EXPECT_EQ(s.rescan, -1);

    uint8_t aim[12] = { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0 };
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_DECOYED, aim, 11), -1);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_DECOYED, aim, 12), 12);
    msl_GetState(r, &s);
    // Being decoyed replaces the lock taken above: the target is dropped and the received point
    // becomes the aim.
    EXPECT_EQ(s.target, nullptr);
    EXPECT_EQ(s.aim.y, 2);
    uint8_t phase[16] = { 9, 0, 0, 0 };
    // The length is right, so the phase number alone causes the refusal.
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_PHASE, phase, 16), -1) << "no phase 9";
    uint8_t zero[1] = { 0 };
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_SPENT, zero, 0), -1);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_SPENT, zero, 1), 1);
    EXPECT_NE(round_Flags(r) & ROUND_GO_OFF, 0u);
    // A message for the other side is passed over with 0 bytes used, which is not an error.
    EXPECT_EQ(State(r, NETSTATE_SERVER_UNPACK, MSL_STATE_SPENT, zero, 1), 0);

    worldtest_SetRole(1, 1, 1);
    EXPECT_EQ(State(r, NETSTATE_CLIENT_UNPACK, MSL_STATE_LOCKED, lock, 4), 0) << "the server ignores it";
}

} // namespace
