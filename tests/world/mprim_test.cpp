// Mission primitives on the world's records: the lift's rise and fall, AI
// settings from action records (with the pinned record bytes) and the squib
// charge's step count.
#include "world/mprim.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/aivbrain.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "soldiers/persontick.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

// The fixture puts one lift in the moving pool and one possible rider in the object pool, each
// with a nonzero type_index so its slot counts as live. Heights are 16.16 fixed point, so 3 << 16
// is 3.0. Starting away from zero lets the tests tell travel from absolute height.
class Lift : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        lift = &MItems[0];
        lift->type_index = 1;
        lift->place.z = 3 << 16;
        rider = &OItems[0];
        rider->type_index = 1;
        OItemCount = 1;
        MItemCount = 1;
        lift_Init(lift);
        svclog_Clear();
    }
    void TearDown() override
    {
        world_Clear();
        dcb_FreePools();
    }
    Dcb* lift = nullptr;
    Dcb* rider = nullptr;
};

TEST_F(Lift, ARiderTakesItUpAFourthOfAUnitEverySixteenTicksToEightUnits)
{
    rider->support = lift;
    // The link runs from rider to lift, so the lift has to find its rider during its own tick.
    // That first tick only records the rider in lift->support, which is why every later distance
    // counts one tick fewer than the calls made.
    lift_Move(lift); // sees the rider; moves from the next tick
    EXPECT_EQ(lift->place.z, 3 << 16);
    EXPECT_EQ(lift->support, rider);
    for (int t = 0; t < 16; t++)
        lift_Move(lift);
    // Sixteen moving ticks of 1024 add 16384, a quarter of 65536.
    EXPECT_EQ(lift->place.z, (3 << 16) + 16384);
    EXPECT_EQ(lift->velocity.z, 1024);
    // prev_place trails place by exactly the one step just taken, matching velocity.z.
    EXPECT_EQ(lift->prev_place.z, lift->place.z - 1024);
    // 512 ticks of 1/64 make 8.0; then it stops there.
    for (int t = 16; t < 600; t++)
        lift_Move(lift);
    EXPECT_EQ(lift->place.z, (3 + 8) << 16);
    // class_words_a[0] holds travel above the start, not height: 0x80000 is 8.0 while place.z
    // stands at 11.0.
    EXPECT_EQ(lift->class_words_a[0], 0x80000);
    EXPECT_EQ(lift->velocity.z, 0);
    EXPECT_EQ(lift->class_words_b[0], LIFT_STOPPED);
}

TEST_F(Lift, WithoutARiderItSinksBackToItsStartAndStops)
{
    rider->support = lift;
    // One call to notice the rider and 100 to climb: 100 x 1024 = 102400, a little over 1.5 units,
    // so the lift is still on its way up when the rider leaves.
    for (int t = 0; t < 101; t++)
        lift_Move(lift);
    EXPECT_EQ(lift->place.z, (3 << 16) + 100 * 1024);
    rider->support = nullptr;
    // The 400 calls only have to be enough for the whole descent. The test pins where the lift
    // ends, exactly on its start with no overshoot, and not how fast it sinks.
    for (int t = 0; t < 400; t++)
        lift_Move(lift);
    EXPECT_EQ(lift->place.z, 3 << 16);
    EXPECT_EQ(lift->class_words_a[0], 0);
    EXPECT_EQ(lift->class_words_b[0], LIFT_STOPPED);
    EXPECT_EQ(lift->support, nullptr);
}

TEST_F(Lift, ANewLiftStaysWhereItIsAndABadStateStops)
{
    for (int t = 0; t < 10; t++)
        lift_Move(lift);
    EXPECT_EQ(lift->place.z, 3 << 16);
    // 77 is no lift state. lift_Move must answer it by stopping in place, without changing the
    // height.
    lift->class_words_b[0] = 77;
    lift_Move(lift);
    EXPECT_EQ(lift->place.z, 3 << 16);
    EXPECT_EQ(lift->class_words_b[0], LIFT_STOPPED);
}

TEST_F(Lift, EventsSetTheThinkTimerByRole)
{
    LocalServer = 1;
    lift_Event(lift, 0, 0);
    EXPECT_EQ(lift->think_timer, 62);
    LocalServer = 0;
    lift_Event(lift, 4, 0);
    EXPECT_EQ(lift->think_timer, 15);
    // LocalServer is a global that neither SetUp nor TearDown touches, so the test puts 1 back for
    // whatever runs next.
    LocalServer = 1;
}

class AiSetting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        o = &OItems[0];
        o->type_index = 1;
        ai = dcb_AllocAiData(o);
        ASSERT_NE(ai, nullptr);
        svclog_Clear();
    }
    void TearDown() override
    {
        world_Clear();
        dcb_FreePools();
    }
    // Builds an action record of kind 21 and applies it to the object. Settings that need only one
    // value leave second and third at 0.
    void Set(int32_t setting, int32_t value, int32_t second = 0, int32_t third = 0)
    {
        const MissionActionRecord a = { 21, setting, value, second, third };
        dcb_AiSetting(&a, o);
    }
    Dcb* o = nullptr;
    ItemAiData* ai = nullptr;
};

TEST_F(AiSetting, SettingsStoreTheirValues)
{
    Set(1, 7);
    EXPECT_EQ(ai->ai_byte[0], 7);
    // Degrees become a 65536-part circle: 90 / 360 x 65536 = 16384.
    Set(7, 90);
    EXPECT_EQ(ai->facing, 16384);
    // The stored skill is 100 minus the value, so 30 gives 70, and 130 stops at 0 instead of going
    // to -30.
    Set(8, 30);
    EXPECT_EQ(ai->skill[0], 70);
    Set(8, 130);
    EXPECT_EQ(ai->skill[0], 0);
    Set(8, 0); // 0 leaves it
    EXPECT_EQ(ai->skill[0], 0);
    // A percentage becomes a 16.16 fraction: 50 gives 32768, which is 0.5.
    Set(9, 50);
    EXPECT_EQ(ai->ratio[0], 32768);
    // Times are stored as ticks at 62 to the unit: 2, 3 and 4 give 124, 186 and 248. The third one
    // goes to time[3], not time[2].
    Set(10, 2);
    Set(11, 3);
    Set(12, 4);
    EXPECT_EQ(ai->time[0], 124);
    EXPECT_EQ(ai->time[1], 186);
    EXPECT_EQ(ai->time[3], 248);
    // This angle uses a 256-part circle, unlike facing: 180 / 360 x 256 = 128.
    Set(13, 180);
    EXPECT_EQ(ai->turn_angle, 128);
    Set(41, 3);
    EXPECT_EQ(ai->distance[0], 3 << 16);
    Set(42, 4, 5);
    EXPECT_EQ(ai->distance[1], 4 << 16);
    EXPECT_EQ(ai->distance[2], 5 << 16);
    // For settings 5, 22 and 6 the setting number picks the alert level (2, 1 and 0); the value
    // passed is 0 each time.
    Set(5, 0);
    EXPECT_EQ(ai->alert_level, 2);
    Set(22, 0);
    EXPECT_EQ(ai->alert_level, 1);
    Set(6, 0);
    EXPECT_EQ(ai->alert_level, 0);
    Set(43, 1);
    EXPECT_TRUE(o->flags & DCB_INDESTRUCTIBLE);
    Set(43, 0);
    EXPECT_FALSE(o->flags & DCB_INDESTRUCTIBLE);
}

TEST_F(AiSetting, OptionBitsFollowTheirValue)
{
    struct Case
    {
        int32_t setting;
        uint32_t bit;
    } cases[] = { { 2, 0x2 }, { 3, 0x10 }, { 4, 0x20 }, { 14, 0x100 }, { 15, 0x1 }, { 16, 0x200 },
        { 17, 0x400 }, { 18, 0x800 }, { 19, 0x200000 }, { 20, 0x8000 }, { 23, 0x40000 }, { 24, 0x80000 },
        { 25, 0x100000 } };
    // Each bit is tried from both sides. Starting from 0 shows that a nonzero value sets that bit
    // alone, and starting from all ones shows that 0 clears it without disturbing its neighbours.
    for (const Case& c : cases) {
        ai->options = 0;
        Set(c.setting, 5);
        EXPECT_EQ(ai->options, c.bit) << c.setting;
        ai->options = ~0u;
        Set(c.setting, 0);
        EXPECT_EQ(ai->options, ~c.bit) << c.setting;
    }
    // Setting 21 trades one bit for another even with a value of 0: 0x20000 goes off and 0x10000
    // comes on.
    ai->options = 0x20000;
    Set(21, 0);
    EXPECT_EQ(ai->options, 0x10000u);
}

TEST_F(AiSetting, VehicleControlRatesAndAZeroTimeKeepsTheOldRate)
{
    // 65536 / 2.0 x 0.016 = 524.288
    EXPECT_EQ(mprim_ControlRate(2 << 16, 9), 524);
    // 65536 / 65536.0 x 0.016 truncates to 0, which becomes 1.
    EXPECT_EQ(mprim_ControlRate(INT32_MAX, 9), 1);
    // A time of 0 can't be divided by, so the second argument, the old rate, comes back unchanged.
    EXPECT_EQ(mprim_ControlRate(0, 9), 9);
    // The minimum of 1 doesn't apply to negative times: 65536 / -1.0 x 0.016 = -1048.576,
    // truncated toward zero.
    EXPECT_EQ(mprim_ControlRate(-(1 << 16), 9), -1048);
}

// The vehicle settings act on the object's own brain from the pool.
class VehicleSetting : public AiSetting
{
protected:
    AiVehicleBrain* b = nullptr;
    // The base setup must run first, because it creates the object that the brain is tied to. The
    // tie goes both ways, owner and vehicle_brain, and the settings depend on both.
    void SetUp() override
    {
        AiSetting::SetUp();
        aiveh_ResetAll();
        b = &AiBrains[3];
        b->owner = o;
        b->current_state = b->next_state = b->default_state = AIST_HELO_FOLLOWWP;
        o->vehicle_brain = b;
    }
    void TearDown() override
    {
        aiveh_ResetAll();
        AiSetting::TearDown();
    }
};

TEST_F(VehicleSetting, WinchChannelsTakeTheirModeAndRate)
{
    // Setting 34: channel = value - 1, mode = second, rate from the time
    // (2.0 s: 65536 / 2.0 x 0.016 = 524).
    Set(34, 1, 1, 2 << 16);
    EXPECT_EQ(b->winch_mode[0], 1);
    EXPECT_EQ(b->winch_rate[0], 524);
    Set(34, 2, -1, 4 << 16);
    EXPECT_EQ(b->winch_mode[1], -1);
    EXPECT_EQ(b->winch_rate[1], 262);
    // No channel 3, no mode 2; a zero time keeps the channel's rate.
    Set(34, 3, 1, 1 << 16);
    // A bad mode refuses the whole record. Had the time still been used, 1.0 s would have changed
    // the rate from 524 to 1048.
    Set(34, 1, 2, 1 << 16);
    EXPECT_EQ(b->winch_mode[0], 1);
    EXPECT_EQ(b->winch_rate[0], 524);
    Set(34, 1, 0, 0);
    EXPECT_EQ(b->winch_mode[0], 0);
    EXPECT_EQ(b->winch_rate[0], 524);
    // Another object's brain (the pool was reset under the link) is none.
    b->owner = nullptr;
    Set(34, 1, 1, 2 << 16);
    EXPECT_EQ(b->winch_mode[0], 0);
}

TEST_F(VehicleSetting, HoldAndModeReachTheBrain)
{
    // Settings 32 and 33 set and clear hold by their number alone: 32 with 0 gives 1, and 33 with
    // 7 gives 0.
    Set(32, 0);
    EXPECT_EQ(b->hold, 1);
    Set(33, 7);
    EXPECT_EQ(b->hold, 0);
    // Setting 44: the state asked for and fallen back to, of the vehicle's
    // own kind; another kind's state and the dying states are refused.
    struct Case
    {
        int32_t value, next;
    } cases[] = {
        { AIST_HELO_RETURNTOBASE, AIST_HELO_RETURNTOBASE },
        { AIST_GROUND_FOLLOWWP, AIST_HELO_FOLLOWWP },
        { AIST_HELO_DYING, AIST_HELO_FOLLOWWP },
        { AIST_HELO_DEAD, AIST_HELO_FOLLOWWP },
        { 0, AIST_HELO_FOLLOWWP },
        { 99, AIST_HELO_FOLLOWWP },
        { -1, AIST_HELO_FOLLOWWP },
    };
    for (const Case& c : cases) {
        b->next_state = b->default_state = AIST_HELO_FOLLOWWP;
        Set(44, c.value);
        EXPECT_EQ(b->next_state, c.next) << c.value;
        EXPECT_EQ(b->default_state, c.next) << c.value;
    }
    // A ground vehicle takes the ground states.
    b->current_state = b->next_state = AIST_GROUND_FOLLOWWP;
    Set(44, AIST_GROUND_PRETTY);
    EXPECT_EQ(b->next_state, AIST_GROUND_PRETTY);
    Set(44, AIST_HELO_LAND);
    EXPECT_EQ(b->next_state, AIST_GROUND_PRETTY);
}

TEST_F(AiSetting, PersonMoverIsTakenOnlyByPeople)
{
    ItemDef def = {};
    def.kind = ITEM_PERSON;
    def.move_fn = move_Empty;
    o->def = &def;
    o->move_fn = move_Empty;
    o->move_word = 5;
    Set(40, 1);
    EXPECT_EQ(o->move_fn, org_Tick);
    Set(40, 0);
    EXPECT_EQ(o->move_fn, move_Empty);
    EXPECT_EQ(o->move_word, 0);
    def.kind = ITEM_VEHICLE;
    Set(40, 1);
    EXPECT_EQ(o->move_fn, move_Empty) << "a vehicle keeps its own mover";
    // def is local to this test while the object lives on until TearDown, so the pointer is
    // dropped before def goes out of scope.
    o->def = nullptr;
}

TEST_F(AiSetting, ObjectsWithoutAiDataAndUnknownSettingsAreLeftAlone)
{
    Dcb plain = {};
    const MissionActionRecord a = { 21, 43, 1, 0, 0 };
    dcb_AiSetting(&a, &plain);
    EXPECT_EQ(plain.flags, 0u);
    dcb_AiSetting(nullptr, o);
    // Comparing the whole structure with a snapshot catches a stray write to any field, not just
    // the ones a setting is known to use.
    const ItemAiData before = *ai;
    for (int32_t s : { 0, 31, 35, 39, 47, -1, 1000000 }) {
        Set(s, 1);
        EXPECT_EQ(memcmp(&before, ai, sizeof before), 0) << s;
    }
}

TEST(ActionRecord, ReadsFiveLittleEndianWords)
{
    // The third word, all 0xFF, checks that values are read as signed, and the 2 in the last
    // word's third byte checks the byte order: it must read as 0x20000.
    const uint8_t bytes[20] = { 21, 0, 0, 0, 34, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 2, 0 };
    MissionActionRecord a;
    ASSERT_EQ(mprim_ReadAction(bytes, sizeof bytes, &a), 0);
    EXPECT_EQ(a.kind, 21);
    EXPECT_EQ(a.setting, 34);
    EXPECT_EQ(a.value, -1);
    EXPECT_EQ(a.second, 1);
    EXPECT_EQ(a.third, 0x20000);
    uint8_t back[20];
    mprim_WriteAction(&a, back);
    EXPECT_EQ(memcmp(back, bytes, 20), 0);
    // A record takes 20 bytes, so 19 is refused, as is a null buffer.
    EXPECT_EQ(mprim_ReadAction(bytes, 19, &a), -1);
    EXPECT_EQ(mprim_ReadAction(nullptr, 20, &a), -1);
}

// The count is the distance divided by the step, rounded down (11.0 / 2.0 gives 5), held between 1
// and INT32_MAX. The last case needs the 64-bit distance: 2^50 steps of 1 would not fit the
// result.
TEST(Squib, StepCounts)
{
    struct Case
    {
        int64_t distance;
        int32_t step, want;
    } cases[] = {
        { 10 << 16, 2 << 16, 5 },
        { 11 << 16, 2 << 16, 5 },
        { 1 << 15, 2 << 16, 1 }, // shorter than a step: one step
        { 10 << 16, 0, 1 }, // a step of 0 takes one step
        { 10 << 16, -5, 1 },
        { 0, 1 << 16, 1 },
        { (int64_t)1 << 50, 1, INT32_MAX },
    };
    for (const Case& c : cases)
        EXPECT_EQ(squib_StepCount(c.distance, c.step), c.want) << c.distance << " " << c.step;
}

} // namespace

namespace {

// Two squib markers 10.0 apart, the first naming the second by its number,
// with steps of 2.0 every 4 ticks: five impacts, then event 4 at the second.
class SquibRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        memset(defs, 0, sizeof defs);
        // The global tables point into this fixture's own arrays, so TearDown has to detach them
        // before the fixture goes away. Entry 1 is used in both tables, matching the markers'
        // type_index of 1.
        ItemDefs = defs;
        ItemDefCount = 2;
        defs[1].kind = ITEM_MARKER;
        str_Copy(defs[1].ammo_marker3, sizeof defs[1].ammo_marker3, "squibround");
        defs[1].class_params[0] = 4; // sqb_rate: ticks a shot
        defs[1].class_params[1] = 2 << 16; // sqb_distance
        memset(ammo, 0, sizeof ammo);
        str_Copy(ammo[1].name, sizeof ammo[1].name, "squibround");
        savedAmmo = AmmoDefs;
        savedAmmoCount = AmmoDefCount;
        AmmoDefs = ammo;
        AmmoDefCount = 2;
        for (int i = 0; i < 3; i++) {
            Dcb* m = &MarkerItems[i];
            m->type_index = 1;
            m->def = &defs[1];
            m->mission_id = 601 + i;
            // Multiplication binds before the shift, so the markers stand at y = 0.0, 10.0 and
            // 20.0.
            m->place = { 0, 10 * i << 16, 0, 0, 0, 0 };
            m->event_handler = squib_Event;
            squib_Init(m);
        }
        MarkerItems[0].class_words_b[1] = 602; // fires at the second
        MarkerItems[1].class_words_b[1] = 603; // whose number is the third's
        MarkerCount = 3;
        LocalServer = 1;
        RoundImpactCount = 0;
        WorldTick.tickCount = 100;
    }
    void TearDown() override
    {
        AmmoDefs = savedAmmo;
        AmmoDefCount = savedAmmoCount;
        ItemDefs = nullptr;
        ItemDefCount = 0;
        RoundImpactCount = 0;
        world_Clear();
        dcb_FreePools();
    }
    // Ticks the moving pool as the world does.
    void Tick(int n)
    {
        // MItemCount is read again on every pass of the inner loop, so a charge created by another
        // charge's move is ticked within the same tick. The impact counts below rely on this.
        for (int t = 0; t < n; t++) {
            for (int32_t i = 0; i < MItemCount; i++)
                if (MItems[i].type_index && MItems[i].move_fn) MItems[i].move_fn(&MItems[i]);
            WorldTick.tickCount++;
        }
    }
    ItemDef defs[2];
    AmmoDef ammo[2];
    AmmoDef* savedAmmo = nullptr;
    int32_t savedAmmoCount = 0;
};

TEST_F(SquibRun, AChargeWalksItsImpactsToTheTargetAndPassesTheEventOn)
{
    squib_Event(&MarkerItems[0], DCBEV_DESTROYED, 0);
    ASSERT_EQ(MItemCount, 1);
    Dcb* charge = &MItems[0];
    ASSERT_EQ(charge->move_fn, squib_Move);
    EXPECT_EQ(MarkerItems[0].think_timer, 0x7FFFFFF);
    // 10.0 / 2.0 gives five shots, at y = 0, 2, 4, 6 and 8. The target's own position is not among
    // them; the impact at 10 belongs to the next charge.
    EXPECT_EQ(*squib_Words(charge).stepsLeft, 5);
    Tick(1);
    ASSERT_EQ(RoundImpactCount, 1); // the first shot at once
    EXPECT_EQ(RoundImpacts[0].ammo, &ammo[1]);
    EXPECT_EQ(RoundImpacts[0].y, 0);
    Tick(4);
    ASSERT_EQ(RoundImpactCount, 2);
    EXPECT_EQ(RoundImpacts[1].y, 2 << 16);
    // This runs ticks 105 to 120. The first charge fires at 108, 112 and 116, and the second at
    // 116 and 120, which brings the count from 2 to 7.
    Tick(16);
    // Ticks 100..116 fire the first charge's five; the target is a squib of
    // its own (its definition names an ammunition), so event 4 went to it
    // and its charge fires at once toward its number, the third marker.
    ASSERT_EQ(RoundImpactCount, 7);
    EXPECT_EQ(RoundImpacts[4].y, 8 << 16);
    EXPECT_EQ(RoundImpacts[5].y, 10 << 16);
    EXPECT_EQ(charge->type_index, 0);
    EXPECT_EQ(charge->removed_index, 257);
    EXPECT_EQ(MarkerItems[1].think_timer, 0x7FFFFFF);
    EXPECT_EQ(MItems[1].move_fn, squib_Move); // the first slot is not reused
    // Ticks 121 to 140 hold the second charge's last three shots, at 124, 128 and 132.
    Tick(20);
    EXPECT_EQ(RoundImpactCount, 10);
    EXPECT_EQ(RoundImpacts[9].y, 18 << 16);
    // The third marker names none: the chain ends there.
    EXPECT_EQ(MarkerItems[2].think_timer, 0x7FFFFFF);
    Tick(40);
    EXPECT_EQ(RoundImpactCount, 10);
}

TEST_F(SquibRun, AStepOfZeroFiresOnceAndNoTargetOrAmmunitionFiresNothing)
{
    // All three markers share this definition, so the zero step reaches every charge in the chain.
    defs[1].class_params[1] = 0;
    squib_Event(&MarkerItems[0], DCBEV_DESTROYED, 0);
    Tick(40);
    EXPECT_EQ(RoundImpactCount, 2); // each charge of the chain fires once
    RoundImpactCount = 0;
    MarkerItems[1].class_words_b[1] = 999; // names no marker
    // The first run left this timer at 0x7FFFFFF, so it is put back to 0 before the marker is
    // fired again.
    MarkerItems[1].think_timer = 0;
    // The ammunition name is still good at this point, so only the missing target can stop this
    // charge. The next two events have a real target and fail on the ammunition instead.
    squib_Event(&MarkerItems[1], DCBEV_DESTROYED, 0);
    str_Copy(defs[1].ammo_marker3, sizeof defs[1].ammo_marker3, "nothing");
    squib_Event(&MarkerItems[0], DCBEV_DESTROYED, 0);
    squib_Event(&MarkerItems[0], DCBEV_THINK, 0);
    Tick(40);
    EXPECT_EQ(RoundImpactCount, 0);
}

} // namespace
