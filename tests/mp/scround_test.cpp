// The client's handlers of the server's round, reload, drop-answer,
// load-out and saved-game messages.
#include "mp/scround.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mission/save.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

namespace {

// Stands in for the game's ammunition table during a test. With AmmoDefCount set to 2, index 1 is
// the last valid entry and id 2 is the first one past it.
AmmoDef s_ammo[2];

// SetUp brings up the world, then the session, then swaps in the small table. TearDown puts the
// table back and ends the session before the world.
class ClientRoundTest : public ::testing::Test
{
protected:
    AmmoDef* savedAmmo = nullptr;
    int32_t savedCount = 0;
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_StartSession(1000, 1, 0, 0); // a remote client
        savedAmmo = AmmoDefs;
        savedCount = AmmoDefCount;
        memset(s_ammo, 0, sizeof s_ammo);
        for (AmmoDef& d : s_ammo) {
            d.max_age = 50;
            d.velocity = 300;
        }
        AmmoDefs = s_ammo;
        AmmoDefCount = 2;
        round_ClearAll();
        client_ResetActions();
        // Person 4 needs a type and hit points to count as a real shooter. Person 7 is left empty
        // for the test of refused rounds.
        OItems[4].type_index = 1;
        OItems[4].hit_points = 100;
    }
    void TearDown() override
    {
        AmmoDefs = savedAmmo;
        AmmoDefCount = savedCount;
        worldtest_EndSession();
        worldtest_EndWorld();
    }
    static void Relay(const RoundFiredMsg& m)
    {
        // The message goes through the real wire writer, so the handler reads the same byte layout
        // a server sends. The assertion inside leaves Relay alone, not the calling test.
        uint8_t b[ROUND_FIRED_BYTES];
        ASSERT_EQ(wire_WriteRoundFired(&m, b, sizeof b), ROUND_FIRED_BYTES);
        client_OnRoundFired(nullptr, b, sizeof b);
    }
};

TEST_F(ClientRoundTest, ARelayedRoundIsCreatedWithTheServersGeneratorState)
{
    RoundFiredMsg m = {};
    m.fireFlags = 1;
    m.id = 1;
    m.shotValue = 0x12345678;
    m.x = 3 << 16;
    // The link is the person's index plus one: 5 names OItems[4], which round_Shooter confirms
    // below.
    m.shooterLink = 5; // person 4
    m.byteA = 0x8C;
    Relay(m);
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    Dcb* first = worldtest_LastRound();
    ASSERT_NE(first, nullptr);
    // The same relay again flies the same way: the spread comes from the
    // server's generator state, not this machine's.
    RandomStateC = 99;
    Relay(m);
    EXPECT_EQ(worldtest_LiveRounds(), 2);
    Dcb* second = worldtest_LastRound();
    ASSERT_NE(second, first);
    // Exact equality is right here, because both spreads are worked out from the same shotValue.
    EXPECT_EQ(second->velocity.x, first->velocity.x);
    EXPECT_EQ(second->velocity.y, first->velocity.y);
    EXPECT_EQ(second->velocity.z, first->velocity.z);
    EXPECT_EQ(ClientActions.lastLaunchByte, 0x8C);
    EXPECT_EQ(round_Shooter(first), &OItems[4]);
    EXPECT_EQ(round_AmmoIndex(first), 1);
}

TEST_F(ClientRoundTest, RoundsThatNameNothingCreateNothing)
{
    RoundFiredMsg m = {};
    m.fireFlags = 1;
    m.id = 1;
    m.shooterLink = 8; // person 7: an empty record
    Relay(m);
    m.shooterLink = 5;
    m.id = 2; // outside the ammunition table
    Relay(m);
    m.id = 1;
    m.fireFlags = 0; // neither bit
    Relay(m);
    m.fireFlags = 2; // an unknown weapon
    m.id = 40;
    Relay(m);
    m.fireFlags = 1;
    m.shooterLink = 0xFFFF; // past every pool
    Relay(m);
    const uint8_t shortMsg[27] = {};
    client_OnRoundFired(nullptr, shortMsg, sizeof shortMsg);
    // One count covers the relays above, so any of them that made a round fails here.
    EXPECT_EQ(worldtest_LiveRounds(), 0);
    // The host's server made its rounds itself.
    LocalServer = 1;
    m.shooterLink = 5;
    Relay(m);
    EXPECT_EQ(worldtest_LiveRounds(), 0);
}

TEST_F(ClientRoundTest, ADropAnswerWithoutTheStoredTokenIsIgnored)
{
    // The answer holds the token in bytes 4 to 7, low byte first. Tokens 0 and 78 leave the stored
    // 77 alone; the matching one clears both fields.
    ClientActions.dropToken = 77;
    ClientActions.dropSelection = 4;
    const uint8_t zero[8] = { 4, 0, 0, 0, 0, 0, 0, 0 };
    client_OnDropAnswer(nullptr, zero, 8);
    const uint8_t other[8] = { 4, 0, 0, 0, 78, 0, 0, 0 };
    client_OnDropAnswer(nullptr, other, 8);
    EXPECT_EQ(ClientActions.dropToken, 77u);
    const uint8_t mine[8] = { 4, 0, 0, 0, 77, 0, 0, 0 };
    client_OnDropAnswer(nullptr, mine, 8);
    EXPECT_EQ(ClientActions.dropToken, 0u);
    EXPECT_EQ(ClientActions.dropSelection, 0u);
}

TEST_F(ClientRoundTest, TheLoadoutAnswerFillsTheWeaponListAndItsText)
{
    worldtest_Weapon(3, "WPN_M4", 1, 0);
    worldtest_Weapon(20, "WPN_FRAG", 3, 0);
    // The numbers 3 and 20 are the weapons defined just above. The knife heads the resulting list
    // although the test defines no such weapon.
    const uint8_t loadout[LOADOUT_BYTES] = { 5, 3, 0, 0, 20, 0, 0, 5, 0, 0 };
    client_OnLoadout(nullptr, loadout, LOADOUT_BYTES);
    EXPECT_STREQ(ClientActions.weapons[0].name, "WPN_KNIFE");
    EXPECT_STREQ(ClientActions.weapons[1].name, "WPN_M4");
    EXPECT_STREQ(ClientActions.weapons[2].name, "WPN_FRAG");
    EXPECT_EQ(ClientActions.weapons[3].present, 0);
    // The names lie end to end, each closed by a zero: 10 + 7 + 9 = 26 bytes. The length must be
    // given, or the string would stop at the first zero.
    EXPECT_EQ(
        std::string(ClientActions.defaultWeapons, 26), std::string("WPN_KNIFE\0WPN_M4\0WPN_FRAG\0", 26));
}

TEST_F(ClientRoundTest, ALoadGameWithoutAPendingGameEndsTheMission)
{
    // Cleared first, so that the 4 read below can come from the handler alone.
    MissionEndCode = 0;
    SaveLoadPending = 0;
    client_OnLoadGame(nullptr, nullptr, 0);
    EXPECT_EQ(MissionEndCode, 4);
}

TEST_F(ClientRoundTest, AReloadOfTheLocalBodyReloadsOnlyARealSlot)
{
    LocalPlayer.body = &OItems[4];
    const uint8_t other[3] = { 9, 0, 5 }; // an empty record
    client_OnReload(nullptr, other, 3);
    const uint8_t whole[3] = { 4, 0, 255 };
    client_OnReload(nullptr, whole, 3);
    const uint8_t shortMsg[2] = { 4, 0 };
    client_OnReload(nullptr, shortMsg, 2);
    // LocalPlayer is a global and outlives the test, so it must not keep pointing into a world
    // that TearDown ends.
    LocalPlayer.body = nullptr;
}

} // namespace
