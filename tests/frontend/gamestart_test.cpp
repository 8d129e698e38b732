// The running game's settings taken from the settings file and the pilot
// before a game: the load-out and character class of network and
// single-player games, the host limits and the switches that override the
// pilot.
#include "frontend/gamestart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"

namespace {

// The names of a weapon-name list, "|" between them.
std::string Names(const char* list, size_t cap)
{
    std::string out;
    // The list is a run of zero-ended names closed by an empty one. "WPN_M21\0WPN_KNIFE\0" takes i
    // from 0 to 8 to 18, where the literal's own zero stops the loop; cap stops it when the field
    // has no closing zero.
    for (size_t i = 0; i < cap && list[i];) {
        // strnlen keeps the search for the end of a name inside the field, as a last name may lack
        // its zero.
        const size_t n = strnlen(list + i, cap - i);
        if (!out.empty()) out += "|";
        out.append(list + i, n);
        i += n + 1;
    }
    return out;
}

// Tests start from default settings, a fresh pilot and an empty mission list, change a few values
// and let profile_ApplyToSession fill RunSettings, which the checks then read.
class GameStartTest : public ::testing::Test
{
protected:
    PilotProfile pilot;
    void SetUp() override
    {
        cfgfile_SetDefaults();
        profile_InitPilot(&pilot);
        str_Copy(pilot.name, sizeof pilot.name, "Kestrel");
        CurrentProfile = &pilot;
        gamestart_Reset();
        missionlist_Clear();
        // Switches override the pilot, so one left set by an earlier test would change the results
        // here.
        memset(&SysSwitches, 0, sizeof SysSwitches);
        NetGame = 0;
        LocalServer = 1;
        ServerHasPlayer = 1;
        str_Copy(MissionFileName, sizeof MissionFileName, "c1m1.bms");
    }
    void TearDown() override
    {
        // The pilot is a member of the fixture and goes with it, so the global pointer must be
        // dropped first.
        CurrentProfile = nullptr;
        NetGame = 0;
    }
};

TEST_F(GameStartTest, ANetworkPilotOfTypeNinePlaysTheGunnerWithListFour)
{
    // In a network game the class comes from the pilot's characterType; in the single-player test
    // below it comes from the selected mission.
    NetGame = 1;
    pilot.characterType = 9;
    memset(pilot.loadouts[4], 0, sizeof pilot.loadouts[4]); // empty: the built-in list 4
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.characterClass, 8);
    EXPECT_EQ(pilot.characterType, 8); // put right in the record too
    EXPECT_EQ(Names(RunSettings.loadout, sizeof RunSettings.loadout),
        "WPN_M60|WPN_RemmingtonSG|WPN_AT4|WPN_GRENADEFB|WPN_GRENADEHE|WPN_GRENADESM|WPN_KNIFE");

    // The pilot's own list of the type wins over the built-in one.
    const char own[] = "WPN_M21\0WPN_KNIFE\0";
    // A plain string copy would stop at the first zero inside the list. sizeof own also takes in
    // the literal's own zero, which serves as the closing empty name.
    memcpy(pilot.loadouts[2], own, sizeof own);
    pilot.characterType = 6;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.characterClass, 6);
    EXPECT_EQ(Names(RunSettings.loadout, sizeof RunSettings.loadout), "WPN_M21|WPN_KNIFE");

    // A load-out the game already counted is left as it is.
    RunSettings.loadoutCounter = 1;
    // Type 5 would change the class, but the class is held together with the load-out once
    // loadoutCounter is set, so 6 stays.
    pilot.characterType = 5;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.characterClass, 6);
}

TEST_F(GameStartTest, HostLimitsAreKeptInRange)
{
    struct Case
    {
        // Inputs stand beside their results: 500 kills turn into 65000 while 499 and 0 pass
        // unchanged, and the dirty value is held to 0..5, so 9 gives 5 and -2 gives 0.
        int32_t maxKills, killLimit, dirty, dirtyPassed;
    } cases[] = { { 500, 65000, 9, 5 }, { 499, 499, 5, 5 }, { 20, 20, -2, 0 }, { 0, 0, 3, 3 } };
    for (const Case& c : cases) {
        GameSettings.max_kills = c.maxKills;
        GameSettings.dirtyupstream = c.dirty;
        profile_ApplyToSession();
        EXPECT_EQ(RunSettings.killLimit, c.killLimit) << c.maxKills;
        EXPECT_EQ(RunSettings.dirtyUpstream, c.dirtyPassed) << c.dirty;
    }
    GameSettings.maxplayers = 24;
    GameSettings.mp_service = 1;
    profile_ApplyToSession();
    // The same setting of 24 gives 17 under service 1, and 25, one more than asked, for the
    // dedicated host under service 2.
    EXPECT_EQ(RunSettings.maxPlayers, 17);
    GameSettings.mp_service = 2;
    GameSettings.dedicated = 1;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.maxPlayers, 25);
}

TEST_F(GameStartTest, NoReloadSwitchTurnsAutoReloadOff)
{
    pilot.autoReload = 1;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.autoReload, 1);
    EXPECT_EQ(gamestart_AutoReload(), 1);
    SysSwitches.noReload = 1;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.autoReload, 0);
    EXPECT_EQ(gamestart_AutoReload(), 0);
    // Before any game the pilot's own choice counts.
    gamestart_Reset();
    // noReload is still set here: after the reset the answer comes from the pilot's own 1, not
    // from the switch.
    EXPECT_EQ(gamestart_AutoReload(), 1);
}

TEST_F(GameStartTest, SinglePlayerClassComesFromTheSelectedMission)
{
    MissionListEntry* e = &MissionList.entries[0];
    MissionList.count = 1;
    str_Copy(e->fileName, sizeof e->fileName, "c1m1.bms");
    e->campaign = 1;
    const char mission[] = "WPN_M9Beretta\0WPN_KNIFE\0";
    memcpy(e->defaultLoadout, mission, sizeof mission);
    struct Case
    {
        // The class byte is the second header byte of the mission entry. 2 and 3 pass through,
        // while 4 and 0 both end as class 1.
        uint8_t classByte;
        int32_t characterClass;
    } cases[] = { { 4, 1 }, { 2, 2 }, { 3, 3 }, { 0, 1 } };
    for (const Case& c : cases) {
        e->headerBytes[1] = c.classByte;
        // Selecting has to come before applying, since it sets the mission whose class byte and
        // default list the apply step uses.
        ASSERT_EQ(missionlist_Select(0), 0);
        profile_ApplyToSession();
        EXPECT_EQ(RunSettings.characterClass, c.characterClass) << (int)c.classByte;
    }
    // Selecting copied the mission's default into the pilot's list 0.
    EXPECT_EQ(Names(RunSettings.loadout, sizeof RunSettings.loadout), "WPN_M9Beretta|WPN_KNIFE");
    EXPECT_EQ(pilot.currentCampaign, 1);
    // With the pilot's list empty, the mission's default; without that the built-in list 0.
    memset(pilot.loadouts[0], 0, sizeof pilot.loadouts[0]);
    // The mission is not selected again, so the pilot's list 0 stays empty and the apply step has
    // to reach for the mission's list itself.
    profile_ApplyToSession();
    EXPECT_EQ(Names(RunSettings.loadout, sizeof RunSettings.loadout), "WPN_M9Beretta|WPN_KNIFE");
    // One zero in the first byte is enough to empty a list, because an empty name ends it.
    e->defaultLoadout[0] = 0;
    profile_ApplyToSession();
    EXPECT_EQ(Names(RunSettings.loadout, sizeof RunSettings.loadout),
        "WPN_CAR15AUTO|WPN_CAR15|WPN_colt45|WPN_AT4|WPN_GRENADEFB|WPN_GRENADEHE|WPN_GRENADESM|WPN_KNIFE");
    EXPECT_STREQ(RunSettings.gameTitle, "c1m1.bms");
    // A locked mission cannot be selected.
    e->flags = MIS_CAMPAIGN | MIS_LOCKED;
    EXPECT_EQ(missionlist_Select(0), -1);
}

TEST_F(GameStartTest, ViewAndTargetingSets)
{
    struct Case
    {
        int32_t viewSet, thirdPerson, gun;
    } cases[] = { { 0, 0, 2 }, { 1, 0, 3 }, { 2, 1, -1 } };
    for (const Case& c : cases) {
        pilot.viewSet = c.viewSet;
        // With showgun at -1 the gun display differs by view set: 2, 3, and -1 for the
        // third-person set.
        GameSettings.showgun = -1;
        profile_ApplyToSession();
        EXPECT_EQ(RunSettings.thirdPerson, c.thirdPerson) << c.viewSet;
        EXPECT_EQ(RunSettings.gunDisplay, c.gun) << c.viewSet;
    }
    pilot.targetingSet = 0;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.targetingMode, 6);
    pilot.targetingSet = 1;
    pilot.scopeSensitivity = 10;
    profile_ApplyToSession();
    EXPECT_EQ(RunSettings.targetingMode, 4);
    EXPECT_EQ(RunSettings.scopeSensitivity, 138);
}

TEST(ProfileCopyWeaponList, StopsAtTheListEndOrTheSize)
{
    char out[16];
    const char list[] = "AB\0C\0\0junk";
    // The 'x' fill shows how far the copy wrote: the first 'x' left standing is the first byte not
    // touched.
    memset(out, 'x', sizeof out);
    // The result counts A, B, 0, C, 0 and leaves out the end marker, which is still written as the
    // sixth byte.
    EXPECT_EQ(profile_CopyWeaponList(out, list, sizeof out), 5);
    EXPECT_EQ(std::string(out, 6), std::string("AB\0C\0\0", 6));
    EXPECT_EQ(out[6], 'x');

    memset(out, 'x', sizeof out);
    EXPECT_EQ(profile_CopyWeaponList(out, "\0\0", sizeof out), 0); // an empty list: one zero
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'x');

    memset(out, 'x', sizeof out);
    // Three bytes hold only "AB" and its zero. A result equal to the size therefore means that the
    // closing empty name may be missing.
    EXPECT_EQ(profile_CopyWeaponList(out, list, 3), 3); // ran out: no end marker
    EXPECT_EQ(std::string(out, 4), std::string("AB\0x", 4));

    EXPECT_EQ(profile_CopyWeaponList(nullptr, list, 8), 0);
    EXPECT_EQ(profile_CopyWeaponList(out, nullptr, 8), 0);
    memset(out, 'x', sizeof out);
    EXPECT_EQ(profile_CopyWeaponList(out, list, 0), 0);
    EXPECT_EQ(out[0], 'x');
}

} // namespace
