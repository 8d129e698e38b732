/*
 * Checks the score rules from their defaults through the text file and back, and then the points
 * that events earn under them. The rules are one block per game type, holding a list of fields and
 * an array of variables; tests fill them with score_SetDefaults, score_BuildDefaults or
 * score_ReadText before looking at them. score_OnEvent takes a game type, an actor, an event
 * number and a second subject, and adds to the actor's ScoreStats and, in team games, to
 * ScoreTeamStats. Rules, host settings and team records are globals, so the fixture resets them
 * before each of its tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/svclog.h"
#include "mission/score.h"
#include "mp/hostgame.h"
#include "core/netgame.h"
#include "support/files_env.h"

// Binary mode keeps the CR of each line end, which the tests count. A file that does not exist
// reads as an empty string.
static std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's former content. The unnamed stream closes at the end of the statement, so
// the file can be read right after the call.
static void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The search goes on one character after the last hit, so overlapping hits would count too.
static int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The start of the default file, written out by hand from the tables: the
// banner, the version, the thirty field names and the whole DM block.
static const char kHead[] = "//---------------------------------------------------\r\n"
                            "// Tarvelink Score INI file\r\n"
                            "//---------------------------------------------------\r\n"
                            "\r\n"
                            "VERSION 20\r\n"
                            "\r\n"
                            "// FIELD \"NUMSUICIDES\"\r\n"
                            "// FIELD \"NUMFRIENDLYKILLS\"\r\n"
                            "// FIELD \"NUMENEMYKILLS\"\r\n"
                            "// FIELD \"NUMDEATHS\"\r\n"
                            "// FIELD \"NUMSECONDSINZONE\"\r\n"
                            "// FIELD \"NUMFLAGSCAPTURED\"\r\n"
                            "// FIELD \"NUMFLAGSSAVED\"\r\n"
                            "// FIELD \"NUMTARGETSDESTROYED\"\r\n"
                            "// FIELD \"NUMSHOTSFIRED\"\r\n"
                            "// FIELD \"NUMMEDICSAVES\"\r\n"
                            "// FIELD \"NUMREVIVES\"\r\n"
                            "// FIELD \"NUMPSPATTEMPTS\"\r\n"
                            "// FIELD \"NUMPSPTAKEOVERS\"\r\n"
                            "// FIELD \"NUMFLAGCARRIERKILLS\"\r\n"
                            "// FIELD \"NUMDOUBLEKILLS\"\r\n"
                            "// FIELD \"NUMHEADSHOTKILLS\"\r\n"
                            "// FIELD \"NUMKNIFEKILLS\"\r\n"
                            "// FIELD \"NUMTHEMINZONEKILLS\"\r\n"
                            "// FIELD \"EXPERIENCEPOINTS\"\r\n"
                            "// FIELD \"ITEMPOINTS\"\r\n"
                            "// FIELD \"NUMSHOTSPERKILL\"\r\n"
                            "// FIELD \"NUMMEINZONEKILLS\"\r\n"
                            "// FIELD \"NUMTHEMINMYZONEKILLS\"\r\n"
                            "// FIELD \"NUMMEINMYZONEKILLS\"\r\n"
                            "// FIELD \"NUMTHEMINTHEIRZONEKILLS\"\r\n"
                            "// FIELD \"NUMMEINTHEIRZONEKILLS\"\r\n"
                            "// FIELD \"NUMSNIPERSKILLKILLS\"\r\n"
                            "// FIELD \"NUMTHEMINFLAGZONEKILLS\"\r\n"
                            "// FIELD \"NUMMEINFLAGZONEKILLS\"\r\n"
                            "// FIELD \"NUMSNIPERENEMYKILLS\"\r\n"
                            "\r\n"
                            "\r\n"
                            "\r\n"
                            "GAMETYPE \"DM\"\r\n"
                            "\r\n"
                            "FIELD \"EXPERIENCEPOINTS\" 1\r\n"
                            "FIELD \"NUMENEMYKILLS\" 1\r\n"
                            "FIELD \"NUMDEATHS\" 1\r\n"
                            "FIELD \"NUMSUICIDES\" 0\r\n"
                            "FIELD \"NUMHEADSHOTKILLS\" 0\r\n"
                            "FIELD \"NUMKNIFEKILLS\" 0\r\n"
                            "FIELD \"NUMSNIPERSKILLKILLS\" 0\r\n"
                            "FIELD \"NUMSHOTSPERKILL\" 1\r\n"
                            "\r\n"
                            "VAR \"CAPTUREDFLAG\" 0\r\n"
                            "VAR \"SAVEDFLAG\" 0\r\n"
                            "VAR \"DESTROYEDTARGET\" 0\r\n"
                            "VAR \"DIED\" -2\r\n"
                            "VAR \"SUICIDE\" -2\r\n"
                            "VAR \"FRATRICIDE\" 0\r\n"
                            "VAR \"ENEMYKILL\" 5\r\n"
                            "VAR \"INTHEZONEBONUS\" 0\r\n"
                            "VAR \"ZONEQUANTUM\" 5\r\n"
                            "VAR \"SHOTFIRED\" 0\r\n"
                            "VAR \"MEDICSAVE\" 0\r\n"
                            "VAR \"REVIVE\" 0\r\n"
                            "VAR \"PSPATTEMPT\" 0\r\n"
                            "VAR \"PSPTAKEOVER\" 0\r\n"
                            "VAR \"FLAGCARRIERKILLBONUS\" 0\r\n"
                            "VAR \"DOUBLEKILLBONUS\" 10\r\n"
                            "VAR \"HEADSHOTKILLBONUS\" 5\r\n"
                            "VAR \"KNIFEKILLBONUS\" 5\r\n"
                            "VAR \"THEMINZONEKILLBONUS\" 0\r\n"
                            "VAR \"MEINZONEKILLBONUS\" 0\r\n"
                            "VAR \"THEMINMYZONEKILLBONUS\" 0\r\n"
                            "VAR \"MEINMYZONEKILLBONUS\" 0\r\n"
                            "VAR \"THEMINTHEIRZONEKILLBONUS\" 0\r\n"
                            "VAR \"MEINTHEIRZONEKILLBONUS\" 0\r\n"
                            "VAR \"SNIPERSKILLKILLBONUSMIN\" 0\r\n"
                            "VAR \"SNIPERSKILLKILLBONUSMAX\" 5\r\n"
                            "VAR \"SNIPERSKILLKILLDISTANCEMIN\" 25\r\n"
                            "VAR \"SNIPERSKILLKILLDISTANCEMAX\" 150\r\n"
                            "VAR \"SNIPERENEMYKILLBONUS\" 5\r\n"
                            "\r\n"
                            "\r\n"
                            "GAMETYPE \"TDM\"\r\n";

// Gives each test a score.ini path with no file behind it and globals in their starting state.
// ScoreEventTest builds on it and adds loaded rules.
class ScoreTest : public ::testing::Test
{
protected:
    std::string dir, path;
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("score");
        path = dir + "/score.ini";
        std::remove(path.c_str());
        // Drops rules that an earlier test left loaded; ReloadBuildsTheRulesAndTheFieldList relies
        // on starting without them.
        score_FreeRules();
        HostGame = HostGameSettings {};
        for (ScoreStats& s : ScoreTeamStats) stats_Clear(&s);
        svclog_Clear();
    }
    // ScoreEventTest inherits this and so has no clean-up of its own for the ScoreRules it
    // allocates.
    void TearDown() override { score_FreeRules(); }
    // The test's own table, separate from the global ScoreRules. Indexes are the game types: 0 DM,
    // 1 TDM, 2 COOP, 3 TKOTH, 4 KOTH, 5 SD, 6 AD, 7 CTF, 8 FB.
    ScoreRulesBlock rules[GAME_TYPES];
};

TEST_F(ScoreTest, MissingFileIsWrittenFromTheDefaults)
{
    // With no file at the path this call fills the table and also writes the file.
    score_BuildDefaults(rules, path.c_str());
    std::string text = ReadAll(path);
    // sizeof counts the closing zero of the literal, hence the - 1. A shorter text stops the test
    // here.
    ASSERT_GE(text.size(), sizeof kHead - 1);
    EXPECT_EQ(text.substr(0, sizeof kHead - 1), kHead);
    // 37 lines of head, then per game type 34 lines plus its fields
    // (8+13+4+16+11+15+15+16+17 = 115): 458 lines, every one CR LF.
    EXPECT_EQ(CountOf(text, "\r\n"), 458);
    // The same number of LF as of CR LF means that no line ends in a bare LF.
    EXPECT_EQ(CountOf(text, "\n"), 458);
    EXPECT_NE(text.find("GAMETYPE \"CTF\"\r\n\r\nFIELD \"EXPERIENCEPOINTS\" 1\r\nFIELD \"NUMFLAGSCAPTURED\" 1\r\n"),
        std::string::npos);
    EXPECT_NE(text.find("VAR \"SNIPERENEMYKILLBONUS\" 5\r\n\r\n\r\nGAMETYPE \"FB\"\r\n"), std::string::npos);
    // The last block has no blank lines after it, unlike the others. The 30 characters are 4 for
    // "VAR ", 22 for the quoted name, a space, the digit and CR LF.
    EXPECT_EQ(text.compare(text.size() - 30, 30, "VAR \"SNIPERENEMYKILLBONUS\" 5\r\n"), 0);
    // The file reads back to the same rules.
    ScoreRulesBlock again[GAME_TYPES];
    score_SetDefaults(again);
    // Spoils one variable in each block. Without this the comparison would pass even if
    // score_ReadText changed nothing, as both tables start from the same defaults.
    for (ScoreRulesBlock& b : again) b.vars[SV_ENEMYKILL] = 99;
    EXPECT_EQ(score_ReadText(again, text.data(), (int32_t)text.size()), 0);
    for (int g = 0; g < GAME_TYPES; g++) {
        EXPECT_STREQ(again[g].name, rules[g].name);
        // The loop indexes both lists by this count, so a difference has to stop the test first.
        ASSERT_EQ(again[g].fieldCount, rules[g].fieldCount);
        for (int i = 0; i < rules[g].fieldCount; i++) {
            EXPECT_EQ(again[g].fields[i].id, rules[g].fields[i].id);
            EXPECT_EQ(again[g].fields[i].value, rules[g].fields[i].value);
        }
        EXPECT_EQ(memcmp(again[g].vars, rules[g].vars, sizeof rules[g].vars), 0) << g;
    }
}

TEST_F(ScoreTest, AnotherVersionIsReplacedByTheCurrentRules)
{
    // An older number, no VERSION line at all, and a version that is not a number are treated
    // alike.
    for (const char* version : { "VERSION 19\r\n", "\r\n", "VERSION twenty\r\n" }) {
        WriteAll(path, std::string(version) + "GAMETYPE \"DM\"\r\nVAR \"ENEMYKILL\" 77\r\n");
        score_BuildDefaults(rules, path.c_str());
        // The 77 from the file must be gone: 5 is DM's default.
        EXPECT_EQ(rules[0].vars[SV_ENEMYKILL], 5) << version;
        EXPECT_EQ(ReadAll(path).substr(0, sizeof kHead - 1), kHead);
    }
}

TEST_F(ScoreTest, LinesChangeOnlyTheBlocksTheyFollow)
{
    // Keywords work in lower case, names work without quotes, and the CTF lines end in a bare LF.
    WriteAll(path,
        "// comment\r\n"
        "VERSION 20\r\n"
        "gametype \"TDM\"\r\n"
        "FIELD \"NUMDEATHS\" 3\r\n"
        "field numsuicides 300\r\n" // kept as a byte
        "VAR \"ENEMYKILL\" 12\r\n"
        "VAR \"NOSUCHVAR\" 12\r\n"
        "VAR \"DIED\" many\r\n"
        " /VAR \"REVIVE\" 1\r\n" // second character "/": ignored
        "GAMETYPE \"CTF\"\n"
        "FIELD \"NUMDEATHS\" 2\n"
        "GAMETYPE \"NOPE\"\r\n"
        "FIELD \"NUMDEATHS\" 9\r\n"
        "VAR \"ENEMYKILL\" 9\r\n");
    std::string before = ReadAll(path);
    score_BuildDefaults(rules, path.c_str());
    EXPECT_EQ(ReadAll(path), before); // a current file is not rewritten
    // TDM has 13 fields by default. The FIELD lines replace that list instead of adding to it,
    // while variables not named in the file keep their defaults.
    EXPECT_EQ(rules[1].fieldCount, 2);
    // Field ids count from 1 in the order of the file's FIELD comments, where NUMDEATHS is the
    // fourth.
    EXPECT_EQ(rules[1].fields[0].id, 4);
    EXPECT_EQ(rules[1].fields[0].value, 3);
    EXPECT_EQ(rules[1].fields[1].id, 1);
    // 300 is 256 + 44, so 44 is what remains.
    EXPECT_EQ(rules[1].fields[1].value, 300 & 0xFF);
    EXPECT_EQ(rules[1].vars[SV_ENEMYKILL], 12);
    // "many" is not a number, so the line is passed over and the default stays.
    EXPECT_EQ(rules[1].vars[SV_DIED], -2);
    // TDM's default is 10; the ignored line would have made it 1.
    EXPECT_EQ(rules[1].vars[SV_REVIVE], 10);
    EXPECT_EQ(rules[7].fieldCount, 1);
    // The unknown "NOPE" ends the CTF block, so the two lines after it reach no game type. CTF
    // keeps its single field and its default 5.
    EXPECT_EQ(rules[7].vars[SV_ENEMYKILL], 5);
    EXPECT_EQ(rules[0].fieldCount, 8); // untouched
    for (int g = 2; g < GAME_TYPES; g++)
        EXPECT_NE(rules[g].vars[SV_ENEMYKILL], 9) << g;
}

TEST_F(ScoreTest, MoreThan24FieldsAreDropped)
{
    std::string text = "VERSION 20\r\nGAMETYPE \"DM\"\r\n";
    // Repeating the same name is enough: duplicates take a place of their own in the list.
    for (int i = 0; i < 30; i++) text += "FIELD \"NUMDEATHS\" 1\r\n";
    score_SetDefaults(rules);
    // Too many fields are no error; the surplus is dropped and the read still returns 0.
    EXPECT_EQ(score_ReadText(rules, text.data(), (int32_t)text.size()), 0);
    EXPECT_EQ(rules[0].fieldCount, 24);
}

TEST_F(ScoreTest, ReloadBuildsTheRulesAndTheFieldList)
{
    EXPECT_EQ(score_GetVariable(SV_ENEMYKILL), 0); // no rules yet
    // Game type 5 is SD. The host's type decides which block score_GetVariable and
    // score_LoadFieldList use.
    HostGame.gameType = 5;
    score_LoadFieldList();
    EXPECT_EQ(ServerFieldCount, 0);
    // The game's own "score.ini" goes to the working folder.
    ASSERT_EQ(score_ReloadRules(), 0);
    EXPECT_EQ(score_GetVariable(SV_DESTROYEDTARGET), 50);
    // There are 29 variables, numbered 0..28, so 29 is the first number past the end.
    EXPECT_EQ(score_GetVariable(29), 0);
    EXPECT_EQ(score_GetVariable(-1), 0);
    score_LoadFieldList();
    EXPECT_EQ(ServerFieldCount, 15);
    // Id 8 is NUMTARGETSDESTROYED, second in SD's list.
    EXPECT_EQ(ServerFields[1].id, 8);
    // The last game type is 8, so 9 has no block and its variables read as 0.
    HostGame.gameType = 9;
    EXPECT_EQ(score_GetVariable(SV_ENEMYKILL), 0);
}

TEST(ScoreStats, CountersAndPoints)
{
    ScoreStats s;
    stats_Clear(&s);
    // Counters run from 1 to 27; a number on either side gives -1 and leaves the record unmarked.
    EXPECT_EQ(stats_Add(&s, 0, 0), -1);
    EXPECT_EQ(stats_Add(&s, 28, 0), -1);
    EXPECT_EQ(s.changed, 0);
    // This counter keeps two values: the call adds one quantum and the amount as seconds.
    stats_Add(&s, 5, 7);
    EXPECT_EQ(s.zoneQuanta, 1);
    EXPECT_EQ(s.zoneSeconds, 7);
    stats_Add(&s, 14, 0);
    EXPECT_EQ(s.flagCarrierKills, 1);
    stats_Add(&s, 24, 0);
    EXPECT_EQ(s.meInTheirZoneKills, 1);
    stats_Add(&s, 27, 0);
    EXPECT_EQ(s.sniperEnemyKills, 1);
    s.changed = 0;
    // Number 25 lies in the range but leaves the record unmarked.
    stats_Add(&s, 25, 0);
    EXPECT_EQ(s.changed, 0);
    stats_Add(&s, 26, 4);
    // 4 - 10 would be -6; the points stop at 0.
    stats_Add(&s, 26, -10);
    EXPECT_EQ(s.itemPoints, 0); // never below 0
    s.changed = 0;
    // Taking from 0 leaves 0, and an unaltered value does not set changed.
    stats_Add(&s, 26, -3);
    EXPECT_EQ(s.changed, 0); // nothing changed
    s.shotsFired = 7;
    // Field 21 is shots per kill. With no kills there is nothing to divide by, and -1 stands for
    // that.
    EXPECT_EQ(score_FieldValue(21, &s, 5), -1);
    s.enemyKills = 2;
    // 7 shots for 2 kills is 3.5, cut to 3.
    EXPECT_EQ(score_FieldValue(21, &s, 5), 3);
    // Field 5 gives 5 here and not the 7 held in zoneSeconds.
    EXPECT_EQ(score_FieldValue(5, &s, 5), 5);
    s.themInZoneKills = 4;
    // The flag zone field 28 reads the same counter as the ordinary zone kills; there is no
    // separate one.
    EXPECT_EQ(score_FieldValue(28, &s, 5), 4);
    // Fields are numbered 1..30, so 0 and 31 both read as 0.
    EXPECT_EQ(score_FieldValue(0, &s, 5), 0);
    EXPECT_EQ(score_FieldValue(31, &s, 5), 0);
    // Kind 1 gives the 2 enemy kills set above, kind 4 hands back the caller's own 99, and kind 10
    // gives 0.
    EXPECT_EQ(score_GetRankValue(&s, 1, 99), 2);
    EXPECT_EQ(score_GetRankValue(&s, 4, 99), 99);
    EXPECT_EQ(score_GetRankValue(&s, 10, 99), 0);
}

// Loads the default rules and sets up an actor of side 1 facing a victim of side 2. Both stand at
// the origin until a test moves one, and each has a record of its own, so a test can see who was
// credited.
class ScoreEventTest : public ScoreTest
{
protected:
    ScoreStats mine {}, theirs {};
    ScoreSubject actor {}, victim {};
    void SetUp() override
    {
        ScoreTest::SetUp();
        // score_OnEvent reads this global and returns -1 without it. It comes from calloc, so
        // OtherEvents may release it with free.
        ScoreRules = (ScoreRulesBlock*)calloc(GAME_TYPES, sizeof(ScoreRulesBlock));
        score_SetDefaults(ScoreRules);
        actor.player = &mine;
        actor.side = 1;
        victim.player = &theirs;
        victim.side = 2;
    }
};

TEST_F(ScoreEventTest, SniperKillAt87UnitsScores3)
{
    // Bonus 0..5 over 25..150 units: 0 + 62 x 5 / 125 + 1 = 3.
    victim.sniper = 1;
    // Positions are 16.16, so 87 units is 87 << 16. The actor stays at 0, which makes x the whole
    // distance.
    victim.x = 87 << 16;
    EXPECT_EQ(score_OnEvent(0, &actor, 11, &victim), 0);
    EXPECT_EQ(mine.enemyKills, 1);
    EXPECT_EQ(mine.sniperSkillKills, 1);
    // The skill bonus comes on top of DM's 5 for an enemy kill.
    EXPECT_EQ(mine.experiencePoints, 5 + 3);
    struct Case
    {
        int32_t units, bonus;
    };
    // The ends of the range: at 25 units or nearer there is no bonus, and 26 gives 1 x 5 / 125 + 1
    // = 1. At 150 the sum 125 x 5 / 125 + 1 is 6, held to the maximum of 5, and farther shots stay
    // there.
    for (Case c : { Case { 10, 0 }, Case { 25, 0 }, Case { 26, 1 }, Case { 150, 5 }, Case { 400, 5 } }) {
        stats_Clear(&mine);
        victim.x = c.units << 16;
        score_OnEvent(0, &actor, 11, &victim);
        EXPECT_EQ(mine.experiencePoints, 5 + c.bonus) << c.units;
    }
}

TEST_F(ScoreEventTest, SuicideAndFratricide)
{
    // Actor and victim are the same subject, which is what makes the kill a suicide.
    EXPECT_EQ(score_OnEvent(1, &actor, 11, &actor), 0);
    EXPECT_EQ(mine.suicides, 1);
    // A suicide does not count as a death here; deaths come from event 10, as OtherEvents shows.
    EXPECT_EQ(mine.deaths, 0);
    EXPECT_EQ(mine.experiencePoints, -2);
    // Side 1 uses team record 0, which takes the same -2.
    EXPECT_EQ(ScoreTeamStats[0].experiencePoints, -2);
    stats_Clear(&mine);
    victim.side = 1;
    score_OnEvent(1, &actor, 11, &victim);
    EXPECT_EQ(mine.friendlyKills, 1);
    EXPECT_EQ(mine.enemyKills, 0);
    // The fratricide value stands alone: no enemy kill is counted and its 5 points are not added.
    EXPECT_EQ(mine.experiencePoints, -20);
    // Deathmatch has no team records: the same sides are enemies there.
    stats_Clear(&mine);
    score_OnEvent(0, &actor, 11, &victim);
    EXPECT_EQ(mine.enemyKills, 1);
    EXPECT_EQ(mine.experiencePoints, 5);
    // A victim without a player slot scores nothing.
    stats_Clear(&mine);
    victim.player = nullptr;
    score_OnEvent(1, &actor, 11, &victim);
    // The actor's own record stays untouched as well, not just the victim's.
    EXPECT_EQ(mine.changed, 0);
}

TEST_F(ScoreEventTest, KillBonusesAddInOrder)
{
    // Team deathmatch: enemy 5, flag carrier 0, double 10, headshot 5, knife 5,
    // sniper character 5, them-in-zone 0, me-in-zone 0.
    victim.carriedItemId = 4093;
    victim.doubleKill = victim.headshot = victim.knife = 1;
    victim.character = 7;
    victim.zone = 1;
    // The value is 5. Bit 0 says in a zone, and bit 2 (1 shifted by the side number) says the zone
    // is side 2's. The victim has bit 0 alone.
    actor.zone = 1 | (1 << 2); // in the zone, inside side 2's
    score_OnEvent(1, &actor, 11, &victim);
    EXPECT_EQ(mine.flagCarrierKills, 1);
    EXPECT_EQ(mine.doubleKills, 1);
    EXPECT_EQ(mine.headshotKills, 1);
    EXPECT_EQ(mine.knifeKills, 1);
    EXPECT_EQ(mine.sniperEnemyKills, 1);
    // The zone counters rise although team deathmatch gives 0 points for them: counting does not
    // depend on the bonus.
    EXPECT_EQ(mine.themInZoneKills, 1);
    EXPECT_EQ(mine.meInZoneKills, 1);
    EXPECT_EQ(mine.meInTheirZoneKills, 1);
    EXPECT_EQ(mine.meInMyZoneKills, 0);
    EXPECT_EQ(mine.experiencePoints, 5 + 10 + 5 + 5 + 5);
    // The team record receives the same 30 points as the player.
    EXPECT_EQ(ScoreTeamStats[0].experiencePoints, 30);
}

TEST_F(ScoreEventTest, OtherEvents)
{
    // Game types end at 8.
    EXPECT_EQ(score_OnEvent(9, &actor, 12, &victim), -1);
    // Neither 12 nor 0 is a scoring event, and both are refused even though the game type is
    // valid.
    EXPECT_EQ(score_OnEvent(1, &actor, 12, &victim), -1);
    EXPECT_EQ(score_OnEvent(1, &actor, 0, &victim), -1);
    // A captured flag of colour 4091 (team 1's) scores the record of team 2,
    // who captures it, whatever the carrier's side; 4093 team 1's.
    ScoreSubject flag {};
    flag.itemId = 4091;
    actor.side = 2;
    score_OnEvent(7, &actor, 1, &flag);
    EXPECT_EQ(mine.flagsCaptured, 1);
    EXPECT_EQ(mine.experiencePoints, 40);
    EXPECT_EQ(ScoreTeamStats[0].flagsCaptured, 0);
    EXPECT_EQ(ScoreTeamStats[1].flagsCaptured, 1);
    flag.itemId = 4093;
    score_OnEvent(7, &actor, 1, &flag);
    EXPECT_EQ(ScoreTeamStats[0].flagsCaptured, 1);
    EXPECT_EQ(ScoreTeamStats[1].flagsCaptured, 1);
    // The player is paid for both captures, 2 x 40, although they went to different team records.
    EXPECT_EQ(mine.experiencePoints, 80);
    // An item that is neither flag colour adds no capture to either team.
    flag.itemId = 1;
    score_OnEvent(7, &actor, 1, &flag);
    EXPECT_EQ(ScoreTeamStats[0].flagsCaptured + ScoreTeamStats[1].flagsCaptured, 2);
    // Events that concern the actor alone accept a null second subject.
    score_OnEvent(5, &actor, 3, nullptr);
    EXPECT_EQ(mine.targetsDestroyed, 1);
    EXPECT_EQ(ScoreTeamStats[1].experiencePoints, 40 + 50); // the capture of 4091 and the target
    score_OnEvent(3, &actor, 13, nullptr);
    EXPECT_EQ(mine.zoneQuanta, 1);
    // One quantum is worth the ZONEQUANTUM variable, 5 seconds.
    EXPECT_EQ(mine.zoneSeconds, 5);
    score_OnEvent(3, &actor, 10, nullptr);
    EXPECT_EQ(mine.deaths, 1);
    ScoreSubject item {};
    item.hasItemType = 1;
    item.itemScore = -500;
    score_OnEvent(3, &actor, 9, &item);
    // An item may carry a negative score, but the total stops at 0.
    EXPECT_EQ(mine.itemPoints, 0);
    free(ScoreRules);
    // Cleared after the free so that TearDown does not meet a pointer to released memory. The next
    // call then shows that without rules an event gives -1.
    ScoreRules = nullptr;
    EXPECT_EQ(score_OnEvent(3, &actor, 10, nullptr), -1);
}

TEST_F(ScoreTest, ToolShowsTheRulesTheGameTakes)
{
    WriteAll(path, "VERSION 20\r\nGAMETYPE \"TDM\"\r\nVAR \"ENEMYKILL\" -7\r\n");
    std::string out = dir + "/out.txt";
    EXPECT_EQ(filestest_RunTool("missiontool score " + path + " > " + out + " 2>&1"), 0);
    std::string text = ReadAll(out);
    // The file names no fields for TDM, and the default list is still there: the FIELD lines
    // replace the list, not the GAMETYPE line.
    EXPECT_NE(text.find("GAMETYPE \"TDM\"\n\nFIELD \"EXPERIENCEPOINTS\" 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VAR \"ENEMYKILL\" -7\n"), std::string::npos);
    // Of the nine game types TDM now has -7, and TKOTH and KOTH have 0 by default, which leaves
    // six.
    EXPECT_EQ(CountOf(text, "VAR \"ENEMYKILL\" 5\n"), 6); // DM, COOP, SD, AD, CTF, FB
    WriteAll(path, "VERSION 19\r\n");
    // The tool refuses a file of another version and exits with 1, where score_BuildDefaults would
    // replace it.
    EXPECT_EQ(filestest_RunTool("missiontool score " + path + " > " + out + " 2>&1"), 1);
    EXPECT_NE(ReadAll(out).find("not version 20"), std::string::npos);
}

TEST(ScoreDefaults, VariablesThatDifferByGameType)
{
    ScoreRulesBlock rules[GAME_TYPES];
    score_SetDefaults(rules);
    // The rows of the defaults whose columns differ, DM .. FB.
    struct Row
    {
        int var;
        // One value per game type, in the order of the names array below.
        int values[GAME_TYPES];
    };
    const Row rows[] = {
        { SV_CAPTUREDFLAG, { 0, 0, 0, 0, 0, 0, 0, 40, 40 } },
        { SV_SAVEDFLAG, { 0, 0, 0, 0, 0, 0, 0, 20, 0 } },
        { SV_DESTROYEDTARGET, { 0, 0, 0, 0, 0, 50, 50, 0, 0 } },
        { SV_FRATRICIDE, { 0, -20, -20, -20, 0, -20, -20, -20, -20 } },
        { SV_ENEMYKILL, { 5, 5, 5, 0, 0, 5, 5, 5, 5 } },
        { SV_INTHEZONEBONUS, { 0, 0, 0, 3, 3, 0, 0, 0, 0 } },
        { SV_MEDICSAVE, { 0, 10, 0, 10, 0, 10, 10, 10, 10 } },
        { SV_REVIVE, { 0, 10, 0, 10, 0, 10, 10, 10, 10 } },
        { SV_PSPTAKEOVER, { 0, 15, 15, 15, 0, 15, 15, 15, 15 } },
        { SV_FLAGCARRIERKILLBONUS, { 0, 0, 0, 0, 0, 0, 0, 5, 15 } },
        { SV_THEMINZONEKILLBONUS, { 0, 0, 0, 5, 5, 0, 0, 0, 10 } },
        { SV_MEINZONEKILLBONUS, { 0, 0, 0, 5, 5, 0, 0, 0, 10 } },
        { SV_THEMINMYZONEKILLBONUS, { 0, 0, 0, 0, 0, 10, 10, 0, 0 } },
        { SV_SNIPERSKILLKILLDISTANCEMAX, { 150, 150, 150, 150, 150, 150, 150, 150, 150 } },
    };
    for (const Row& r : rows)
        for (int g = 0; g < GAME_TYPES; g++) EXPECT_EQ(rules[g].vars[r.var], r.values[g]) << r.var << " " << g;
    // Field lists: count, then the first and last field ids.
    const int fields[GAME_TYPES][3] = { { 8, 19, 21 }, { 13, 19, 21 }, { 4, 19, 21 }, { 16, 19, 21 },
        { 11, 19, 21 }, { 15, 19, 21 }, { 15, 19, 21 }, { 16, 19, 21 }, { 17, 19, 21 } };
    const char* names[GAME_TYPES] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB" };
    for (int g = 0; g < GAME_TYPES; g++) {
        EXPECT_STREQ(rules[g].name, names[g]);
        // The last field is read at fieldCount - 1, so a wrong count has to stop the test before
        // that.
        ASSERT_EQ(rules[g].fieldCount, fields[g][0]) << g;
        EXPECT_EQ(rules[g].fields[0].id, fields[g][1]);
        EXPECT_EQ(rules[g].fields[rules[g].fieldCount - 1].id, fields[g][2]);
    }
    // FB's zone fields, and the one PSP takeover field that is 1 only up to AD.
    EXPECT_EQ(rules[8].fields[3].id, 29);
    EXPECT_EQ(rules[8].fields[4].id, 28);
    EXPECT_EQ(rules[6].fields[10].id, 13);
    EXPECT_EQ(rules[6].fields[10].value, 1);
    EXPECT_EQ(rules[7].fields[11].id, 13);
    // CTF still lists the field, but with the value 0.
    EXPECT_EQ(rules[7].fields[11].value, 0);
}
