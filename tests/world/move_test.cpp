// The scenery movers, one tick at a time, with expected values worked out by
// hand from the movers' rules.
#include "world/move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/netgame.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/worldhooks.h"

namespace {

// The hooks are plain functions with no context argument, so what they record lives in file-level
// variables. SetUp zeroes these two counters, which lets a test compare them with absolute
// numbers.
int s_broadcasts;
int s_impacts;
void CountBroadcast(Dcb*, int32_t)
{
    s_broadcasts++;
}
void CountImpact(Dcb*)
{
    s_impacts++;
}

class MoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        math_InitSinTable();
        // The fixture's members have no initialisers, so both are cleared here. The def pointer
        // has to be set after the memset, which would otherwise wipe it.
        memset(&o, 0, sizeof o);
        memset(&def, 0, sizeof def);
        o.def = &def;
        WorldHook = WorldHooks {};
        s_broadcasts = s_impacts = 0;
    }
    void TearDown() override
    {
        WorldHook = WorldHooks {};
        // These are globals that outlive the fixture, and some tests raise LocalServer, so they
        // are put back for whatever runs next.
        LocalServer = NetGame = 0;
    }
    Dcb o;
    ItemDef def;
};

TEST_F(MoveTest, ADoorPartOpensInEightTicksAndIsBroadcastOnce)
{
    LocalServer = 1;
    WorldHook.sendObjectPartState = CountBroadcast;
    DoorPart p = {};
    p.state = DOOR_OPENING;
    p.rate = 0x2000;
    p.object = &o;
    // Seven steps of 0x2000 make 0xE000, still short of the full 0x10000, and the eighth reaches
    // it exactly.
    for (int tick = 1; tick <= 7; tick++)
        door_UpdateParts(&p);
    EXPECT_EQ(p.state, DOOR_OPENING);
    EXPECT_EQ(p.progress, 0xE000);
    door_UpdateParts(&p);
    EXPECT_EQ(p.state, DOOR_OPEN);
    EXPECT_EQ(p.progress, 0x10000);
    // One more tick on a part that is already open must not announce it again, so the count below
    // stays at 1.
    door_UpdateParts(&p);
    EXPECT_EQ(s_broadcasts, 1);
    p.state = DOOR_CLOSING;
    // Progress runs 0x10000, 0xA000, 0x4000, and the third step would give -0x2000.
    p.rate = 0x6000; // 3 ticks, the last one clamped at 0
    for (int tick = 0; tick < 3; tick++)
        door_UpdateParts(&p);
    EXPECT_EQ(p.state, DOOR_CLOSED);
    EXPECT_EQ(p.progress, 0);
    EXPECT_EQ(s_broadcasts, 2);
    LocalServer = 0; // a client never broadcasts
    p.state = DOOR_OPENING;
    // A full-range rate finishes the opening in a single tick, the moment at which a server would
    // have broadcast.
    p.rate = 0x10000;
    door_UpdateParts(&p);
    EXPECT_EQ(s_broadcasts, 2);
}

TEST_F(MoveTest, ALocomotiveRunsAlongY)
{
    const struct
    {
        uint32_t yaw;
        uint32_t forced;
        int32_t vy;
    } cases[] = {
        { 2386092800u, 0xC0000000u, -1024 }, // 200 degrees
        { 119304640u, 0x40000000u, 1024 }, // 10 degrees
    };
    for (const auto& c : cases) {
        o.place = Orient { 0, 0, 0, c.yaw, 0, 0 };
        // Speed and wanted speed are equal, so the approach changes nothing and the velocity is
        // simply 0x10000 / 64 = 1024. Its sign follows the quarter turn the yaw is forced to.
        dcb_Speed(&o) = 0x10000;
        dcb_WantSpeed(&o) = 0x10000;
        move_Locomotive(&o);
        EXPECT_EQ(o.place.yaw, c.forced);
        EXPECT_EQ(o.velocity.y, c.vy);
        EXPECT_EQ(o.place.y, c.vy);
    }
}

TEST_F(MoveTest, ALocomotiveApproachesItsWantedSpeedFasterWhenDead)
{
    // This is the speed step per tick. Alive, the speed goes from 0 to 100; dead, the step is
    // doubled and it goes from 100 to 300.
    def.class_params[0] = 100;
    dcb_WantSpeed(&o) = 1000;
    move_Locomotive(&o);
    EXPECT_EQ(dcb_Speed(&o), 100);
    o.flags = DCB_NOT_ALIVE;
    move_Locomotive(&o);
    EXPECT_EQ(dcb_Speed(&o), 300);
    Dcb puller = {};
    puller.velocity.y = 77;
    o.puller = &puller;
    // With its own speed and wanted speed at zero, any movement must come from the puller's
    // velocity.
    dcb_Speed(&o) = 0;
    dcb_WantSpeed(&o) = 0;
    o.place.y = 0;
    move_Locomotive(&o);
    EXPECT_EQ(o.place.y, 77);
}

TEST_F(MoveTest, AParachuteTipsOverInItsLast218Ticks)
{
    o.think_timer = 219;
    o.place.z = 0x100000;
    move_Parachute(&o);
    EXPECT_EQ(o.place.pitch, 0x40000000u);
    EXPECT_EQ(o.place.z, 0x100000 - 0xC00);
    o.think_timer = 218;
    move_Parachute(&o);
    // 218 x 0x4B0000 is just under the quarter turn 0x40000000, while 219 steps would exceed it,
    // so the tipping starts without a visible jump. From here it also sinks by 0x400 a tick
    // instead of 0xC00.
    EXPECT_EQ(o.place.pitch, 218u * 0x4B0000u);
    EXPECT_EQ(o.place.z, 0x100000 - 0xC00 - 0x400);
    o.place.z = -16 * 0x10000;
    move_Parachute(&o);
    EXPECT_EQ(o.think_timer, 0x0FFFFFFF);
}

TEST_F(MoveTest, ARiderFollowsItsSupportAndFallsWhenItDies)
{
    Dcb support = {};
    support.prev_place = Orient { 0, 0, 0, 0, 0, 0 };
    // The support's move from the origin is added to the rider: (5, 0, 0) + (1, 2, 3) = (6, 2, 3)
    // units.
    support.place = Orient { 0x10000, 0x20000, 0x30000, 0, 0, 0 };
    o.place = Orient { 0x50000, 0, 0, 0, 0, 0 };
    o.support = &support;
    o.move_fn = move_RideSupport;
    move_RideSupport(&o);
    EXPECT_EQ(o.place.x, 0x60000);
    EXPECT_EQ(o.place.y, 0x20000);
    EXPECT_EQ(o.place.z, 0x30000);
    EXPECT_EQ(o.prev_place.x, 0x50000);
    // A quarter turn of the support carries the rider round it.
    support.prev_place = support.place;
    // The rider stands 5 units along x from the support. A quarter turn makes that 5 units along
    // y, so he ends at (1, 7); the tolerance of 4 raw units allows for rounding in the rotation.
    support.place.yaw = 0x40000000u;
    move_RideSupport(&o);
    EXPECT_NEAR(o.place.x, 0x10000, 4);
    EXPECT_NEAR(o.place.y, 0x20000 + 0x50000, 4);
    EXPECT_EQ(o.place.yaw, 0x40000000u);

    support.prev_place = support.place;
    support.flags = DCB_NOT_ALIVE;
    // A nonzero value, so that the reset to 0 on the change to move_Fall can be seen.
    o.move_word = 9;
    move_RideSupport(&o);
    EXPECT_EQ(o.move_fn, move_Fall);
    EXPECT_EQ(o.move_word, 0);
    EXPECT_EQ(o.velocity.z, -0x4000);
    EXPECT_EQ(o.support, nullptr);
    EXPECT_EQ(o.bounce_count, 1);
}

TEST_F(MoveTest, ACargoCarCopiesItsPuller)
{
    Dcb puller = {};
    puller.velocity.y = 500;
    o.puller = &puller;
    // A leftover sideways speed, which must be replaced by the puller's zero rather than kept.
    o.velocity.x = 9;
    move_Cargo(&o);
    EXPECT_EQ(o.place.y, 500);
    EXPECT_EQ(o.velocity.x, 0);
    EXPECT_EQ(o.velocity.y, 500);
    o.puller = nullptr;
    o.place.y = 0;
    move_Cargo(&o);
    EXPECT_EQ(o.place.roll, 4u * 0x400000u); // 4 x cos(0)
}

TEST_F(MoveTest, AFallingGullBouncesOnceWithItsImpactSound)
{
    WorldHook.playImpactSound = CountImpact;
    o.flags = DCB_NOT_ALIVE;
    o.place.z = 0x1000 + 0x100;
    o.class_block.class_word[4] = -0x2000; // fall speed
    move_Gull(&o);
    EXPECT_EQ(s_impacts, 1);
    EXPECT_EQ(o.place.z, 0x1000);
    // The fall speed first gains 167, then turns round at an eighth: -8359 / -8 = 1044 after
    // truncation. The gull is now rising, so the next tick makes no second impact.
    EXPECT_EQ(o.class_block.class_word[4], (-0x2000 - 167) / -8);
    move_Gull(&o);
    EXPECT_EQ(s_impacts, 1);
}

TEST_F(MoveTest, ApproachTakesTheTargetWithinAStep)
{
    EXPECT_EQ(move_Approach(0, 10, 4), 4);
    // The gap of 2 is smaller than the step of 4, so the result is the target itself and not 12.
    EXPECT_EQ(move_Approach(8, 10, 4), 10);
    EXPECT_EQ(move_Approach(10, -10, 4), 6);
    // Across the wrap at zero the gap is only 0x200, so a step of 0x80 goes upwards.
    EXPECT_EQ(move_ApproachAngle(0xFFFFFF00u, 0x100u, 0x80u), 0xFFFFFF80u); // the short way round
}

TEST_F(MoveTest, ASearchlightReversesItsSweepWhenTheTurnIsDone)
{
    LocalServer = 1;
    def.class_params[1] = 800; // turn step in whole-unit angle steps
    int32_t* w = o.class_block.class_word;
    w[0] = 0x10000000; // sweep centre
    w[1] = 0x1000; // rest pitch
    w[2] = 0x100000; // half-width
    // A wanted yaw equal to the current one counts as a finished turn, which triggers the reversal
    // on this very tick.
    dcb_WantYaw(&o) = (int32_t)o.place.yaw; // already there
    move_Searchlight(&o);
    // The sign of the half-width holds the sweep's direction. Once negated it is added to the
    // centre to give the next wanted yaw.
    EXPECT_EQ(w[2], -0x100000);
    EXPECT_EQ(dcb_WantYaw(&o), 0x10000000 - 0x100000);
    EXPECT_EQ(w[4], 0x1000);
}

std::vector<std::string> s_spawned;
void RecordNodes(Dcb*, const char* effect, const char* node)
{
    s_spawned.push_back(std::string(effect) + "@" + node);
}
int32_t s_progress;
int32_t Progress(Dcb*)
{
    return s_progress;
}

TEST_F(MoveTest, TheEffectCarrierPlaysEachDeathEffectOnceAsTheDeathProgresses)
{
    WorldHook.spawnAtModelNodes = RecordNodes;
    WorldHook.deathProgress = Progress;
    s_spawned.clear();
    // The last field is the share of the death at which the row plays. Progress 0x8000 is 0.5 and
    // passes only 0.25; 0xF000 is about 0.94 and passes 0.75 too.
    def.deathfx[0] = ItemDeathFx { 1, "smoke", "TOP", 0.25f };
    def.deathfx[1] = ItemDeathFx { 1, "fire", "BASE", 0.75f };
    o.flags = DCB_NOT_ALIVE | DCB_HUSK;
    o.husk_model = (ModelHeader*)&def; // any husk: the rows play until the end
    s_progress = 0x8000; // half way
    move_EffectCarrier(&o);
    // Repeated at the same progress to show that a row already played is not spawned again.
    move_EffectCarrier(&o);
    ASSERT_EQ(s_spawned.size(), 1u);
    EXPECT_EQ(s_spawned[0], "smoke@TOP");
    s_progress = 0xF000;
    move_EffectCarrier(&o);
    ASSERT_EQ(s_spawned.size(), 2u);
    EXPECT_EQ(s_spawned[1], "fire@BASE");
    // The low bits of attach_slot remember the played rows, and with both rows done both bits are
    // set.
    EXPECT_EQ(o.attach_slot & 0x3, 0x3);
}

int32_t s_heights;
int32_t PartHeight(Dcb*, int32_t)
{
    s_heights++;
    // Four units up, far from the ground, so a hidden part wrongly consulted would keep the far
    // end from counting as down.
    return 0x40000;
}

TEST_F(MoveTest, ATowerSectionWithEveryPartHiddenHasItsFarEndAtItsBase)
{
    WorldHook.partHeight = PartHeight;
    s_heights = 0;
    def.husk_sub_parts = 3;
    o.part_mask = 0xF; // parts 0..3 hidden
    o.place.z = 0x4000; // on the ground
    o.velocity.z = 0;
    move_TowerSection(&o);
    EXPECT_EQ(s_heights, 0);
    // The base landed this tick and its far end, the base itself, is down:
    // the section lies down and starts to burn.
    EXPECT_EQ(o.move_fn, move_TowerSectionBurn);
}

TEST_F(MoveTest, AnAnimalWalksAndADeadOneRollsOver)
{
    def.class_params[0] = 0x10000;
    def.class_params[1] = 0;
    move_Animal(&o); // state 0: walking
    EXPECT_EQ(dcb_Speed(&o), 0x8000);
    // 0x8000 / 64 = 0x200 along x, since yaw 0 points along +x.
    EXPECT_EQ(o.velocity.x, 0x8000 / 64); // speed along yaw 0, divided by 64
    EXPECT_EQ(o.place.z, 0x1000);
    EXPECT_EQ(o.class_block.class_word[0], 0x40000);
    o.flags = DCB_NOT_ALIVE;
    // Thirty ticks are enough for the roll to reach a quarter turn; the test checks only where it
    // ends, not its rate.
    for (int i = 0; i < 30; i++)
        move_Animal(&o);
    EXPECT_EQ(o.place.roll, 0x40000000u);
    EXPECT_EQ(o.class_block.class_word[0], 0);
}

} // namespace
