/*
 * Checks the record that describes a running multiplayer match: how it is built from the host's
 * settings and the score rules, how it is packed into bytes and unpacked again, and how its values
 * are read. The record is built from globals, so the fixture resets the host settings, the server
 * role and the rules before each test. Time comes from a clock the tests set by hand, which makes
 * elapsed times exact. A record keeps its elapsed time together with the moment it was stamped,
 * and readers add what has passed since then.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "mission/match.h"
#include "mp/hostgame.h"
#include "core/netgame.h"

static uint32_t s_now;
static uint32_t TestClock()
{
    return s_now;
}

class MatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The match code reads the time through this pointer, so a test moves time forward just by
        // assigning s_now.
        MatchClock = TestClock;
        s_now = 10000;
        HostGame = HostGameSettings {};
        LocalServer = 1;
        NetGame = 1;
        // The rules are freed before the pointer is overwritten, and the array must exist before
        // the defaults are written into it. It holds one block for each game type.
        score_FreeRules();
        ScoreRules = (ScoreRulesBlock*)calloc(GAME_TYPES, sizeof(ScoreRulesBlock));
        score_SetDefaults(ScoreRules);
    }
    void TearDown() override { score_FreeRules(); }
    MatchInfo Built()
    {
        // Left uninitialised on purpose of the call below, which has to fill in the record itself,
        // also on a client, where it only clears.
        MatchInfo m;
        score_BuildMatchInfo(&m);
        return m;
    }
};

TEST_F(MatchTest, BuildTakesTheHostSettingsAndTheRules)
{
    str_Copy(HostGame.serverName, sizeof HostGame.serverName, "Hilltop");
    str_Copy(HostGame.missionName, sizeof HostGame.missionName, "Harbour");
    HostGame.gameType = 5;
    HostGame.maxPlayers = 16;
    HostGame.startTime = 4000;
    HostGame.blueTargets = 3;
    HostGame.timeLimit = 20;
    MatchInfo m = Built();
    EXPECT_EQ(m.valid, 1);
    EXPECT_STREQ(m.serverName, "Hilltop");
    EXPECT_STREQ(m.missionName, "Harbour");
    // 10000 on the clock less the start time of 4000.
    EXPECT_EQ(m.elapsed, 6000u);
    EXPECT_EQ(m.timeStamp, 10000u);
    EXPECT_EQ(m.vars[SV_DESTROYEDTARGET], 50);
    ASSERT_EQ(m.conditionCount, 2); // red targets 0: left out
    EXPECT_EQ(m.conditions[0].kind, ENDCOND_BLUETGTS);
    EXPECT_EQ(m.conditions[0].value, 3);
    EXPECT_EQ(m.conditions[1].kind, ENDCOND_TIMELIMIT);
    s_now = 12500;
    // The 6000 stored at build time plus the 12500 - 10000 that have passed since the stamp.
    EXPECT_EQ(match_GetElapsed(&m), 8500u);
    LocalServer = 0; // a client only clears
    m = Built();
    EXPECT_EQ(m.valid, 0);
    EXPECT_EQ(match_GetElapsed(&m), 0u);
}

TEST_F(MatchTest, ConditionsByGameType)
{
    // The limits are all set together, so each game type shows which of them it picks and which it
    // ignores. The time limit stays 0 and adds no condition.
    HostGame.killLimit = 25;
    HostGame.zoneTime = 300;
    HostGame.redFlags = 2;
    HostGame.blueFlags = 4;
    HostGame.redTargets = 6;
    struct Case
    {
        int32_t type;
        std::vector<std::pair<int, int>> conditions;
    };
    // Each pair is a condition's kind and its value. The kill limit of 25 appears as kind 1 for
    // types 0 and 1 but as kind 5 for types 8 and 9. Type 7 lists the red flags before the blue
    // ones.
    const Case cases[] = {
        { 0, { { 1, 25 } } },
        { 1, { { 1, 25 } } },
        { 2, {} },
        { 3, { { 2, 300 } } },
        { 4, { { 2, 300 } } },
        { 6, { { 4, 6 } } },
        { 7, { { 7, 2 }, { 6, 4 } } },
        { 8, { { 5, 25 } } },
        { 9, { { 5, 25 } } },
    };
    for (const Case& c : cases) {
        HostGame.gameType = c.type;
        MatchInfo m = Built();
        ASSERT_EQ(m.conditionCount, (int32_t)c.conditions.size()) << c.type;
        for (size_t i = 0; i < c.conditions.size(); i++) {
            MatchEndCondition e;
            ASSERT_EQ(match_GetCondition(&m, (int32_t)i, &e), 0);
            EXPECT_EQ(e.kind, c.conditions[i].first) << c.type;
            EXPECT_EQ(e.value, c.conditions[i].second) << c.type;
        }
        MatchEndCondition e;
        // An index equal to the count is already out of range.
        EXPECT_EQ(match_GetCondition(&m, (int32_t)c.conditions.size(), &e), -1);
    }
    EXPECT_STREQ(match_ConditionText(8), "ZEDEDUV_ENDGAMECOND_TIMELIMIT");
    EXPECT_EQ(match_ConditionText(9), nullptr);
}

TEST_F(MatchTest, CtfWithoutFlagCountsPacksNoCondition)
{
    HostGame.gameType = 7;
    MatchInfo m = Built();
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    ASSERT_EQ(match_Pack(&m, buf, sizeof buf, &n), 0);
    // Two empty names, type, players, elapsed, 29 variables, the count.
    ASSERT_EQ(n, 2u + 1 + 1 + 4 + 116 + 1);
    EXPECT_EQ(buf[n - 1], 0);
}

TEST_F(MatchTest, LongServerNameIsCutTo31)
{
    str_Copy(HostGame.serverName, sizeof HostGame.serverName, "0123456789012345678901234567890123456789");
    // The name has 40 characters; 31 of them and the closing zero fill 32 bytes.
    MatchInfo m = Built();
    EXPECT_EQ(strlen(m.serverName), 31u);
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    match_Pack(&m, buf, sizeof buf, &n);
    EXPECT_EQ(memcmp(buf, "0123456789012345678901234567890", 32), 0); // with its zero
}

TEST_F(MatchTest, PackedBytesAreTheFieldsInOrder)
{
    MatchInfo m {};
    m.valid = 1;
    str_Copy(m.serverName, sizeof m.serverName, "S");
    str_Copy(m.missionName, sizeof m.missionName, "M");
    m.gameType = 7;
    m.maxPlayers = 0x110; // low byte only
    m.elapsed = 0x01020304;
    m.vars[0] = -2;
    m.vars[28] = 5;
    m.conditionCount = 1;
    m.conditions[0] = MatchEndCondition { 8, 0x0A0B };
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    ASSERT_EQ(match_Pack(&m, buf, sizeof buf, &n), 0);
    // Names 2 + 2, type 1, players 1, elapsed 4, 29 variables of 4 bytes = 116, the count 1 and
    // one condition of 5 bytes: 132.
    ASSERT_EQ(n, 132u);
    // Numbers go out with the low byte first, so 0x01020304 starts with 04 and the variable -2
    // becomes FE FF FF FF.
    const uint8_t head[] = { 'S', 0, 'M', 0, 7, 0x10, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(memcmp(buf, head, sizeof head), 0);
    const uint8_t tail[] = { 5, 0, 0, 0, 1, 8, 0x0B, 0x0A, 0, 0 };
    EXPECT_EQ(memcmp(buf + n - sizeof tail, tail, sizeof tail), 0);
    MatchInfo back;
    // The stamp is not part of the message. Unpacking takes it from the receiver's own clock, so
    // the two machines' clocks need not agree.
    s_now = 777;
    ASSERT_EQ(match_Unpack(&back, buf, n), 0);
    EXPECT_EQ(back.valid, 1);
    EXPECT_STREQ(back.serverName, "S");
    EXPECT_EQ(back.gameType, 7);
    EXPECT_EQ(back.maxPlayers, 0x10);
    EXPECT_EQ(back.elapsed, 0x01020304u);
    EXPECT_EQ(back.timeStamp, 777u);
    EXPECT_EQ(match_GetVariable(&back, 0), -2);
    EXPECT_EQ(match_GetVariable(&back, 28), 5);
    // There are 29 variables, so index 29 is past the end and reads as 0.
    EXPECT_EQ(match_GetVariable(&back, 29), 0);
    ASSERT_EQ(back.conditionCount, 1);
    EXPECT_EQ(back.conditions[0].value, 0x0A0B);
    s_now = 1777;
    EXPECT_EQ(match_GetElapsed(&back), 0x01020304u + 1000);
}

TEST_F(MatchTest, RoundTripOfABuiltRecord)
{
    str_Copy(HostGame.serverName, sizeof HostGame.serverName, "Dusk");
    str_Copy(HostGame.missionName, sizeof HostGame.missionName, "Night raid");
    HostGame.gameType = 1;
    HostGame.killLimit = 30;
    HostGame.timeLimit = 15;
    MatchInfo m = Built();
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    ASSERT_EQ(match_Pack(&m, buf, sizeof buf, &n), 0);
    MatchInfo back;
    ASSERT_EQ(match_Unpack(&back, buf, n), 0);
    EXPECT_STREQ(back.serverName, m.serverName);
    EXPECT_STREQ(back.missionName, m.missionName);
    EXPECT_STREQ(back.missionName, "Night raid");
    EXPECT_EQ(back.gameType, m.gameType);
    EXPECT_EQ(memcmp(back.vars, m.vars, sizeof m.vars), 0);
    ASSERT_EQ(back.conditionCount, 2);
    EXPECT_EQ(back.conditions[1].kind, ENDCOND_TIMELIMIT);
    EXPECT_EQ(back.conditions[1].value, 15);
}

TEST_F(MatchTest, SmallBufferStopsAtTheLastFieldThatFits)
{
    MatchInfo m {};
    m.valid = 1;
    str_Copy(m.serverName, sizeof m.serverName, "S");
    str_Copy(m.missionName, sizeof m.missionName, "M");
    std::vector<uint8_t> buf(60, 0xEE);
    size_t n = 0;
    ASSERT_EQ(match_Pack(&m, buf.data(), buf.size(), &n), 0);
    // The 10 bytes before the variables leave 50, enough for 12 of them. The last 2 bytes cannot
    // hold a thirteenth, and packing stops without writing half of it.
    EXPECT_EQ(n, 10u + 12 * 4); // names, bytes, elapsed, then 12 whole variables
    EXPECT_EQ(buf[58], 0xEE);
    // A buffer that is too small is not an error: the call still returns 0, and the caller learns
    // from the size how much was written.
    EXPECT_EQ(match_Pack(&m, buf.data(), 3, &n), 0);
    EXPECT_EQ(n, 2u); // the mission name and its zero do not fit beside it
    m.valid = 0;
    buf.assign(60, 0xEE);
    // A record that is not valid is refused before a byte is written, and the size is set to 0.
    EXPECT_EQ(match_Pack(&m, buf.data(), buf.size(), &n), -1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buf[0], 0xEE);
}

TEST_F(MatchTest, UnpackRefusesCutMessagesAndDropsBadConditions)
{
    MatchInfo m {};
    m.valid = 1;
    str_Copy(m.serverName, sizeof m.serverName, "Srv");
    m.conditionCount = 1;
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    match_Pack(&m, buf, sizeof buf, &n);
    for (size_t cut = 0; cut < n; cut++) {
        MatchInfo back;
        // A value that is neither 0 nor 1, so the 0 found afterwards must have been written by the
        // failed call.
        back.valid = 5;
        EXPECT_EQ(match_Unpack(&back, buf, cut), -1) << cut;
        EXPECT_EQ(back.valid, 0);
    }
    // Ten conditions, the second of kind 9: eight good ones are kept.
    std::vector<uint8_t> msg = { 'a', 0, 'b', 0, 1, 8, 0, 0, 0, 0 };
    msg.resize(msg.size() + 116, 0);
    msg.push_back(10);
    for (int i = 0; i < 10; i++) {
        // Entry 1 gets the bad kind 9, and entry 9 wraps round to kind 0, which is accepted. Nine
        // good entries remain for eight places: the values 0 and 2 to 8 are kept in order, and the
        // last is dropped.
        uint8_t kind = i == 1 ? 9 : (uint8_t)(i % 9);
        msg.insert(msg.end(), { kind, (uint8_t)i, 0, 0, 0 });
    }
    MatchInfo back;
    ASSERT_EQ(match_Unpack(&back, msg.data(), msg.size()), 0);
    ASSERT_EQ(back.conditionCount, 8);
    EXPECT_EQ(back.conditions[1].value, 2);
    EXPECT_EQ(back.conditions[7].value, 8);
}
