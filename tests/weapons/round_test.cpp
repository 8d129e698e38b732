// The ring of rounds in flight: creation from an ammunition row, the tick
// that moves and ends them, and the decoy ring.
#include "weapons/round.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/devfixture.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"

namespace {

class RoundTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(devtest_Start(), 0); }
    void TearDown() override { devtest_End(); }
};

TEST_F(RoundTest, ARoundTakesItsSpeedTimersAndItemFromItsAmmunition)
{
    Dcb thrower = {};
    thrower.side = 1;
    Orient at = { U(1), U(2), U(3), 0x40000000, 0, 0 }; // along +y
    RoundLaunch l = {};
    l.place = at;
    l.shooter = &thrower;
    l.ammoIndex = devtest_Ammo("grenade");
    Dcb* r = round_Create(&l);
    ASSERT_NE(r, nullptr);
    // 15 units a second: 15 x 65536 / 62 = 15855 a tick.
    EXPECT_NEAR(r->velocity.y, 15855, 2);
    EXPECT_NEAR(r->velocity.x, 0, 2);
    EXPECT_EQ(r->think_timer, 310);
    EXPECT_EQ(round_StartTimer(r), 310);
    EXPECT_EQ(round_AmmoIndex(r), l.ammoIndex);
    EXPECT_EQ(r->link, &thrower);
    EXPECT_EQ(r->type_index, devtest_Item(6001));
    EXPECT_EQ(r->spin[0], 0xB60B60u) << "its class's init ran";
    ASSERT_NE(round_EntryOf(r), nullptr);
    EXPECT_EQ(round_FindById(round_EntryOf(r)->roundId), round_EntryOf(r));

    l.aimByte = 128;
    Dcb* half = round_Create(&l);
    EXPECT_NEAR(half->velocity.y, 15855 / 2, 2);
}

TEST_F(RoundTest, PlainRoundsFlyAlongTheirVelocityAndEndWithTheirLifetime)
{
    Orient at = { 0, 0, U(100), 0, 0, 0 };
    RoundLaunch l = {};
    l.place = at;
    l.ammoIndex = devtest_Ammo("rocket"); // 150 a second for 6 s
    Dcb* r = round_Create(&l);
    const int32_t v = r->velocity.x;
    round_UpdateAll();
    EXPECT_EQ(r->place.x, v);
    EXPECT_EQ(r->think_timer, 371);
    round_Flags(r) |= ROUND_STOPPED;
    round_UpdateAll();
    EXPECT_EQ(r->place.x, v) << "stopped: not moved";
    for (int i = 0; i < 369; i++) round_UpdateAll();
    EXPECT_NE(round_EntryOf(r), nullptr);
    round_UpdateAll();
    EXPECT_EQ(round_EntryOf(r), nullptr);
}

TEST_F(RoundTest, AFullRingGivesTheOldestEntryToTheNewRound)
{
    RoundLaunch l = {};
    l.ammoIndex = devtest_Ammo("rocket");
    Dcb* first = round_Create(&l);
    int32_t firstId = round_EntryOf(first)->roundId;
    for (int i = 1; i < ROUND_TABLE; i++) round_Create(&l);
    EXPECT_NE(round_FindById(firstId), nullptr);
    Dcb* next = round_Create(&l);
    EXPECT_EQ(next, first) << "the oldest record";
    EXPECT_EQ(round_FindById(firstId), nullptr);
}

} // namespace
