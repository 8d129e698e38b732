// Rounds in a saved game: the 76-byte record pinned by hand-written bytes,
// a grenade saved in flight and made again in a cleared ring bouncing and
// going off where the one that flew on did, and records the running game
// cannot take refused.
#include "weapons/roundsave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/rand.h"
#include "support/devfixture.h"
#include "support/testfs.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/savefile.h"

namespace {

class RoundSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        round_ForcedId = 0xFFFF;
        roundsave_InstallSection();
        thrower = devtest_Put(OItems, 3, &OItemCount, 1001);
        thrower->side = 2;
    }
    void TearDown() override { devtest_End(); }
    Dcb* thrower = nullptr;
};

struct Flight
{
    std::vector<Orient> places; // after each frame, while the round lives
    int32_t impacts;
    int32_t impactX, impactY, impactZ;
};

// Steps the ring until the round in `slot` has ended (at most 20 s).
Flight FlyOut(Dcb* round)
{
    Flight f = {};
    RoundImpactCount = 0;
    for (int32_t frame = 0; frame < 62 * 20 && round_IsLive(round); frame++) {
        round_UpdateAll();
        if (round_IsLive(round)) f.places.push_back(round->place);
    }
    f.impacts = RoundImpactCount;
    if (RoundImpactCount > 0) {
        f.impactX = RoundImpacts[0].x;
        f.impactY = RoundImpacts[0].y;
        f.impactZ = RoundImpacts[0].z;
    }
    return f;
}

TEST_F(RoundSave, TheRecordIsPinnedByHandWrittenBytes)
{
    Dcb* r = devtest_Launch("grenade", Orient { U(10), U(-10), U(2), 0x40000000u, 0x10000000u, 0 }, thrower);
    ASSERT_NE(r, nullptr);
    round_Flags(r) |= ROUND_GO_OFF;
    round_WeaponStat(r) = 8;
    r->bounce_count = 2;
    round_StateCounter(r) = 1;
    r->velocity = FixedVec { 0x100, -0x200, 0x300 };
    r->spin[0] = 0x01000000u;
    r->spin[1] = 0;
    r->spin[2] = 0xFF000000u;
    round_Life(r) = 77;
    r->flags |= DCB_INDOORS;
    ASSERT_EQ(r->model, nullptr) << "the item of a grenade has no model in this world";
    uint8_t rec[ROUNDSAVE_RECORD];
    roundsave_Put(rec, r);
    const uint32_t flags = round_Flags(r);
    const int32_t ammo = devtest_Ammo("grenade");
    const AmmoDef* d = ammo_GetDef(ammo);
    std::string want = test_Hex(
        "04 00 00 00" // the thrower, object 4 (slot 3, 1-based)
        " 02 00 00 00"); // his side
    for (uint32_t w : { d->flag, flags })
        for (int k = 0; k < 4; k++)
            want += (char)(w >> (8 * k));
    want += test_Hex("08 00" // weapon stat 8
                     " 02" // two bounces
                     " 81" // state counter 1, indoors (bit 31); no item shown (bit 30)
                     " 00 00 0a 00  00 00 f6 ff  00 00 02 00" // x 10, y -10, z 2
                     " 00 00 00 40  00 00 00 10  00 00 00 00" // yaw, pitch, roll
                     " 00 01 00 00  00 fe ff ff  00 03 00 00" // velocity
                     " 00 00 00 01  00 00 00 00  00 00 00 ff" // spin
                     " 4d 00 00 00"); // 77 frames left
    for (int k = 0; k < 4; k++)
        want += (char)(ammo >> (8 * k));
    ASSERT_EQ(want.size(), (size_t)ROUNDSAVE_RECORD);
    EXPECT_EQ(std::string((const char*)rec, sizeof rec), want);
}

TEST_F(RoundSave, AGrenadeSavedInFlightBouncesAndGoesOffWhereTheOneThatFlewOnDid)
{
    Dcb* r = devtest_Launch("grenade", Orient { U(10), U(-10), U(2), 0x20000000u, 0x0C000000u, 0 }, thrower);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < 40; i++)
        round_UpdateAll();
    ASSERT_TRUE(round_IsLive(r)) << "still in the air after 40 frames";
    // The section as a save writes it, and the generators of that moment.
    const SaveSection* s = savefile_Section(SAVESEC_CHARGES);
    ASSERT_NE(s, nullptr);
    int32_t count = 0, size = 0;
    s->shape(&count, &size);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(size, ROUNDSAVE_RECORD);
    std::vector<uint8_t> bytes((size_t)count * size);
    s->write(bytes.data(), count, size);
    const uint32_t lib = LibRandomState, a = RandomStateA;
    const Flight flown = FlyOut(r);
    ASSERT_EQ(flown.impacts, 1) << "the grenade went off";
    ASSERT_GT(flown.places.size(), 100u) << "it rolled on after its bounces";

    // A new mission's ring: the round comes back in another slot.
    round_ClearAll();
    LibRandomState = lib;
    RandomStateA = a;
    char why[SAVE_REASON] = "";
    ASSERT_EQ(s->check(bytes.data(), count, size, why, sizeof why), 0) << why;
    s->read(bytes.data(), count, size);
    Dcb* back = &round_GetPool()[round_RingIndex()];
    ASSERT_TRUE(round_IsLive(back));
    EXPECT_EQ(round_Shooter(back), thrower);
    EXPECT_EQ(back->side, 2);
    const Flight again = FlyOut(back);
    ASSERT_EQ(again.places.size(), flown.places.size());
    for (size_t i = 0; i < flown.places.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(again.places[i].x, flown.places[i].x);
        ASSERT_EQ(again.places[i].y, flown.places[i].y);
        ASSERT_EQ(again.places[i].z, flown.places[i].z);
    }
    EXPECT_EQ(again.impacts, 1);
    EXPECT_EQ(again.impactX, flown.impactX);
    EXPECT_EQ(again.impactY, flown.impactY);
    EXPECT_EQ(again.impactZ, flown.impactZ);
}

TEST_F(RoundSave, RecordsTheGameCannotTakeAreRefusedAndAGoneShootersRoundIsNotMade)
{
    Dcb* r = devtest_Launch("grenade", Orient { U(10), U(-10), U(2), 0, 0, 0 }, thrower);
    ASSERT_NE(r, nullptr);
    uint8_t rec[ROUNDSAVE_RECORD];
    roundsave_Put(rec, r);
    const SaveSection* s = savefile_Section(SAVESEC_CHARGES);
    ASSERT_NE(s, nullptr);
    struct Case
    {
        size_t at;
        uint32_t value;
        int32_t count, size;
        const char* reason;
    } cases[] = {
        { 0, 3553, 1, ROUNDSAVE_RECORD, "fired by object 3553" },
        { 72, (uint32_t)AmmoDefCount, 1, ROUNDSAVE_RECORD, "of ammunition" },
        { 72, 0xFFFFFFFFu, 1, ROUNDSAVE_RECORD, "of ammunition -1" },
        { 68, 0, 1, ROUNDSAVE_RECORD, "with 0 frames left" },
        { 0, 4, 1, ROUNDSAVE_RECORD + 4, "rounds of 80 bytes" },
        { 0, 4, ROUND_TABLE + 1, ROUNDSAVE_RECORD, "513 rounds" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad((size_t)c.count * c.size + 4, 0);
        memcpy(bad.data(), rec, sizeof rec);
        for (int k = 0; k < 4; k++)
            bad[c.at + k] = (uint8_t)(c.value >> (8 * k));
        char why[SAVE_REASON] = "";
        EXPECT_NE(s->check(bad.data(), c.count, c.size, why, sizeof why), 0) << c.reason;
        EXPECT_NE(strstr(why, c.reason), nullptr) << why;
    }
    // The thrower gone from the world: his grenade goes with him.
    round_ClearAll();
    dcb_Remove(thrower);
    EXPECT_EQ(roundsave_Restore(rec), nullptr);
}

} // namespace
