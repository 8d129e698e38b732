// The multiplayer screens' rules: the connection type they accept, the game
// type, friendly-kill, tab and player-count steps, and the search port.
#include "frontend/mpgame.h"

#include <gtest/gtest.h>

#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "support/files_env.h"
#include "support/testfs.h"

#include <string>

namespace {

// Types 1 and 2 pass unchanged, zero and negative values become 2, and the larger values tried (3
// and 6) become 1. Each input goes through twice: directly, and as a stored setting that
// mp_InitScreen must rewrite in place.
TEST(MpGame, ConnectionTypeIsOnlineServiceOrLocalNetwork)
{
    struct Case
    {
        int32_t in, out;
    } cases[] = { { 6, 1 }, { 0, 2 }, { -3, 2 }, { 1, 1 }, { 2, 2 }, { 3, 1 } };
    for (const Case& c : cases) {
        EXPECT_EQ(mp_NormaliseService(c.in), c.out) << c.in;
        GameSettings.mp_service = c.in;
        mp_InitScreen();
        EXPECT_EQ(GameSettings.mp_service, c.out) << c.in;
    }
}

// Stepping runs round the ring 0, 1, 3, 5, 6, 7, 8. From 5 a step down lands on 4, which is
// skipped, so the result is 3; from 8 a step up goes to 0, so 9 is not reached by stepping, yet a
// stored 9 still steps on to 0.
TEST(MpGame, GameTypeStepsSkipTwoAndFourAndWrap)
{
    struct Case
    {
        int32_t type, step, next;
    } cases[]
        = { { 1, 1, 3 }, { 5, -1, 3 }, { 8, 1, 0 }, { 0, -1, 8 }, { 3, -1, 1 }, { 3, 1, 5 }, { 9, 1, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(mp_StepGameType(c.type, c.step), c.next) << c.type << " " << c.step;
    // Type 9 carries two bits, 0x2000000 for deathmatch and 0x8000000 for flagball, while type 2
    // carries none and so can match no mission.
    EXPECT_EQ(mp_GameTypeBits(9), 0xA000000u);
    EXPECT_EQ(mp_GameTypeBits(2), 0u);
    // An index past the last type gives the unknown type's key.
    EXPECT_STREQ(mp_GameTypeKey(12), "UNKNOWN_GAME_TYPE_MP");
    EXPECT_STREQ(mp_GameTypeKey(7), "CAPTURE_THE_FLAG_MP");
}

// Mission sources name the types that own one mission bit by their list
// key in lower case; the unknown type and flagmatch (either of two bits)
// have no word.
TEST(MpGame, GameTypeWordsOfMissionSources)
{
    const char* const words[MP_GAME_TYPES] = { "deathmatch", "team_deathmatch", "", "team_king_of_the_hill",
        "king_of_the_hill", "search_and_destroy", "attack_and_defend", "capture_the_flag", "flagball", "" };
    for (int32_t t = 0; t < MP_GAME_TYPES; t++) {
        char w[32];
        // The return value must agree with the text: true exactly when a word was written, and an
        // empty string otherwise.
        EXPECT_EQ(mp_GameTypeWord(t, w, (int32_t)sizeof w), words[t][0] != 0) << t;
        EXPECT_STREQ(w, words[t]);
        if (words[t][0]) EXPECT_EQ(mp_GameTypeBitOfWord(words[t]), mp_GameTypeBits(t)) << t;
    }
    // "team_deathmatch" needs 16 bytes with its terminator, so 8 are too few; the call must refuse
    // and leave an empty string, not a cut word that would match no type.
    char small[8];
    EXPECT_FALSE(mp_GameTypeWord(1, small, (int32_t)sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_EQ(mp_GameTypeBitOfWord("FLAGBALL"), 0x8000000u);
    EXPECT_EQ(mp_GameTypeBitOfWord("flagmatch"), 0u);
    EXPECT_EQ(mp_GameTypeBitOfWord("unknown_game_type"), 0u);
    EXPECT_EQ(mp_GameTypeBitOfWord(""), 0u);
    EXPECT_EQ(mp_GameTypeBitOfWord(nullptr), 0u);
}

// The values form a ring from -1 to 50, where -1 stands for unlimited: one past 50 is -1, and one
// past that is 0.
TEST(MpGame, FriendlyKillsWrapThroughUnlimited)
{
    EXPECT_EQ(mp_StepFriendlyKills(50, 1), -1);
    EXPECT_EQ(mp_StepFriendlyKills(-1, -1), 50);
    EXPECT_EQ(mp_StepFriendlyKills(-1, 1), 0);
    EXPECT_EQ(mp_StepFriendlyKills(7, -1), 6);
    char text[32], infinite[32];
    // The expected text comes from the same menu lookup, so the check holds whether or not a
    // string table is loaded.
    mislist_MenuText(infinite, sizeof infinite, "INFINITE");
    mp_FriendlyKillsText(mp_StepFriendlyKills(50, 1), text, sizeof text);
    EXPECT_STREQ(text, infinite);
    mp_FriendlyKillsText(12, text, sizeof text);
    EXPECT_STREQ(text, "12");
}

// Tabs run from 1 to 4, with 2 for teams and 4 for the service. A skipped tab is passed in the
// direction of the step: on the LAN, 1 stepped down wraps to 4, which is not offered, and ends on
// 3.
TEST(MpGame, HostTabsSkipTeamsForDeathmatchAndTheServiceTabOnTheLan)
{
    struct Case
    {
        int32_t tab, step, type, service, next;
    } cases[] = {
        { 1, 1, 0, 1, 3 }, // deathmatch: no team tab
        { 1, 1, 1, 1, 2 },
        { 3, 1, 1, 2, 1 }, // LAN: no service tab
        { 3, 1, 1, 1, 4 },
        { 1, -1, 1, 2, 3 },
        { 3, -1, 0, 2, 1 },
        { 4, 1, 0, 1, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mp_StepTab(c.tab, c.step, c.type, c.service), c.next) << c.tab << " " << c.step;
}

TEST(MpGame, MaxPlayersCutToTheServiceLimit)
{
    EXPECT_EQ(mp_StepMaxPlayers(50, 1, 1), 1); // cut to 17, plus one is past 16
    // On the local network the limit is 50, so stepping down from 1 wraps to 50.
    EXPECT_EQ(mp_StepMaxPlayers(1, -1, 2), 50);
    EXPECT_EQ(mp_StepMaxPlayers(50, 1, 2), 1);
    EXPECT_EQ(mp_StepMaxPlayers(10, 1, 1), 11);
}

TEST(MpGame, LanSearchUsesTheDefaultPortWhenNoneIsSet)
{
    // GameSettings is shared between tests, so the port is set here explicitly; zero means none is
    // set.
    GameSettings.mp_gameport = 0;
    EXPECT_EQ(mp_SearchPort(), 17479);
    GameSettings.mp_gameport = 23000;
    EXPECT_EQ(mp_SearchPort(), 23000);
}

} // namespace

namespace {

TEST(MpGame, HostOptionsWrapAtTheirLimits)
{
    // Earlier tests leave their values in GameSettings, so this one starts again from the
    // defaults.
    cfgfile_SetDefaults();
    struct Case
    {
        int32_t option, start, step, next;
        int32_t* field;
    } cases[] = {
        { 9, 50, 1, -1, &GameSettings.numallowablefriendlykills },
        { 9, -1, -1, 50, &GameSettings.numallowablefriendlykills },
        { 2, 100, 1, 0, &GameSettings.time_limit },
        { 2, 0, -1, 100, &GameSettings.time_limit },
        { 16, 120, 5, 0, &GameSettings.timeout },
        { 8, 1, -1, 1, &GameSettings.max_team_lives },
    };
    // The timeout moves by 5, and 125 is past its limit of 120, so it returns to 0. Team lives
    // stay at 1 when stepped down from 1, never reaching 0.
    for (const Case& c : cases) {
        *c.field = c.start;
        mp_StepHostOption(c.option, c.step);
        EXPECT_EQ(*c.field, c.next) << c.option << " from " << c.start;
    }
    // Option 4 toggles a single bit, so the result is compared with the saved value and does not
    // depend on the default.
    const int32_t attrib = GameSettings.mpattrib;
    mp_StepHostOption(4, 1);
    EXPECT_EQ(GameSettings.mpattrib, attrib ^ 0x200);
}

// A mission file of that game-type mask, built by missiontool.
void BuildMission(const std::string& name, uint32_t typeBits)
{
    // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
    // the test that called it.
    const std::string src = name + ".txt";
    ASSERT_TRUE(test_WriteFile(
        src, "name \"" + name + "\"\nterrain starter\nversion 17\nflags " + std::to_string(typeBits) + "\n"));
    // Starting at -1 keeps a status that was never filled in from passing as success.
    int status = -1;
    const std::string out = test_RunTool("missiontool build " + src + " " + name + ".bms", &status);
    ASSERT_EQ(status, 0) << out;
}

// The host list takes the folder's missions of the game type, at most 128.
TEST(MpGame, HostMissionListStopsAt128)
{
    filestest_Setup();
    ASSERT_EQ(test_EnterBuiltDataDir({ "starter.bms" }), "");
    BuildMission("ring", 0x2000000u); // deathmatch
    BuildMission("flags", 0x8000000u); // flagball
    // starter.bms is in the folder too but is not counted, as it lacks the flagball bit.
    ASSERT_EQ(mp_BuildHostList(8), 1);
    EXPECT_STREQ(MissionList.entries[0].fileName, "flags.bms");
    EXPECT_EQ(MissionList.entries[0].fromDisk, 1);
    EXPECT_STREQ(MissionList.entries[0].title, "flags");
    // Flag match takes flagball and deathmatch missions.
    ASSERT_EQ(mp_BuildHostList(9), 2);
    // The count falls from 2 back to 1, which shows that each build replaces the list instead of
    // adding to it.
    EXPECT_EQ(mp_BuildHostList(0), 1);
    const std::string dm = test_ReadFile("ring.bms");
    // With ring.bms these copies make 131 deathmatch missions, three more than the list holds.
    // Copying the built bytes avoids running the tool for each one.
    for (int i = 0; i < 130; i++)
        ASSERT_TRUE(test_WriteFile("dm" + std::to_string(i) + ".bms", dm));
    EXPECT_EQ(mp_BuildHostList(0), 128);
    EXPECT_EQ(MissionList.count, 128);
    EXPECT_EQ(mp_BuildHostList(2), 0); // no missions of the unknown type
}

} // namespace
