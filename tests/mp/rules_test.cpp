// The game-type rules: the end rules of each game type, game over and the
// mission's end after it, hills, and the flag-holding limit.
#include "mp/rules.h"

#include "core/str.h"
#include "mp/clstatus.h"
#include "mp/deaths.h"
#include "mp/serversend.h"
#include "mp/spawn.h"
#include "mp/cltext.h"
#include "weapons/roundhit.h"
#include "weapons/weapon.h"
#include "rulesfixture.h"

namespace {

using rulestest::GameTest;
using rulestest::Queued;

class RulesTest : public GameTest
{
};

TEST_F(RulesTest, EndRulesOfEachGameTypeAtTimeUp)
{
    struct Case
    {
        const char* name;
        int32_t gameType;
        int32_t hold[5]; // TKOTH hold seconds of teams 1..4
        int32_t captures[3]; // CTF captures of teams 1 and 2
        int32_t flags91, flags93, side1, side2;
        int32_t winner;
    };
    const Case cases[] = {
        { "TKOTH: team 4 holds longest", GT_TKOTH, { 0, 10, 20, 30, 40 }, {}, 0, 0, 0, 0, 4 },
        { "TKOTH: a tie at the top is a draw", GT_TKOTH, { 0, 40, 20, 30, 40 }, {}, 0, 0, 0, 0, 0 },
        { "CTF: equal captures, both flag kinds", GT_CTF, {}, { 0, 2, 2 }, 5, 5, 0, 0, 0 },
        { "CTF: more captures of team 1", GT_CTF, {}, { 0, 3, 2 }, 5, 5, 0, 0, 1 },
        { "CTF: no 4091 flag", GT_CTF, {}, { 0, 3, 0 }, 0, 5, 0, 0, 2 },
        { "SD: no side-1 targets", GT_SD, {}, {}, 0, 0, 0, 3, 2 },
        { "SD: targets on both sides", GT_SD, {}, {}, 0, 0, 2, 3, 0 },
        { "AD: only side-1 targets", GT_AD, {}, {}, 0, 0, 2, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerGameType = c.gameType;
        GameSettings.koth_limit = 5;
        GameSettings.max_kills = 0;
        rules_MissionStart();
        for (int32_t t = 1; t <= 4; t++)
            ServerTeams[t].holdSeconds = c.hold[t];
        ScoreTeamStats[0].flagsCaptured = c.captures[1];
        ScoreTeamStats[1].flagsCaptured = c.captures[2];
        RulesState.flags4091 = c.flags91;
        RulesState.flags4093 = c.flags93;
        RulesState.targets[1] = c.side1;
        RulesState.targets[2] = c.side2;
        ServerState.gameOver = 0;
        RulesState.gameClock = 0;
        server_ApplyRules();
        EXPECT_EQ(ServerState.gameOver, 1);
        EXPECT_EQ(ServerState.winner, c.winner);
    }
}

TEST_F(RulesTest, AScoreLimitOfZeroIsTakenAs65000)
{
    GameSettings.max_kills = 0;
    ServerGameType = GT_TDM;
    rules_MissionStart();
    EXPECT_EQ(rules_ScoreLimit(), 65000);
    ScoreTeamStats[0].enemyKills = 64999;
    RulesState.gameClock = -1;
    server_ApplyRules();
    EXPECT_EQ(ServerState.gameOver, 0);
    ScoreTeamStats[0].enemyKills = 65000;
    server_ApplyRules();
    EXPECT_EQ(ServerState.winner, 1);
}

TEST_F(RulesTest, FlagBallWinAndTimeUpInOneSecondKeepsTheFirstResult)
{
    ServerGameType = GT_FB;
    GameSettings.max_kills = 3;
    rules_MissionStart();
    ScoreTeamStats[1].flagsCaptured = 3; // team 2 at the limit
    ServerTeams[3].own.flagsCaptured = 9; // team 3 leads on captures at time up
    RulesState.gameClock = 0;
    server_ApplyRules();
    EXPECT_EQ(ServerState.winner, 2);
}

TEST_F(RulesTest, GameOverTellsThePlayersInTheGameAndEndsTheMissionLater)
{
    ServerGameType = GT_TDM;
    GameSettings.max_kills = 1;
    rules_MissionStart();
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    PlayerSlot* c = Join("cid", 3, 2);
    server_SetSlotState(c, SLOT_WORLD_SENT); // still loading
    rulestest::ClearQueues();
    const int32_t wins = RulesState.wins[1];
    rules_SlotStats(b)->enemyKills = 4;
    rules_SlotStats(b)->shotsFired = 1;
    rules_SlotStats(b)->itemPoints = 7;
    ScoreTeamStats[0].enemyKills = 1;
    server_ApplyRules();
    ASSERT_EQ(ServerState.gameOver, 1);
    EXPECT_EQ(ServerState.winner, 1);
    EXPECT_EQ(RulesState.wins[1], wins + 1);
    for (PlayerSlot* s : { a, b }) {
        EXPECT_EQ(s->state, SLOT_GAME_OVER);
        auto over = Queued(s->playerNumber, SC_GAME_OVER);
        ASSERT_EQ(over.size(), 1u);
        EXPECT_EQ((uint8_t)over[0].payload[0], 1) << "the winning team";
        // The player's own record: his team, name and counters (Bob fired
        // one round and has four kills: a quarter shot a kill, 16,384).
        GameOverMsg m;
        ASSERT_EQ(clstatus_ReadGameOver((const uint8_t*)over[0].payload.data(), (int32_t)over[0].payload.size(), &m), 0);
        EXPECT_EQ(m.playerTeam, s->team);
        EXPECT_EQ(m.team, s->team);
        EXPECT_EQ(m.position, 255);
        EXPECT_STREQ(m.name, s->name);
        EXPECT_EQ(m.values[3], s == b ? 4 : 0) << "counter 3, the enemy kills";
        EXPECT_EQ(m.values[11], s == b ? 1 : 0) << "counter 11, the shots fired";
        EXPECT_EQ(m.values[28], s == b ? 7 : 0) << "counter 28, the item points";
        EXPECT_EQ(m.values[29], s == b ? 16384 : -1);
    }
    EXPECT_EQ(c->state, SLOT_WORLD_SENT);
    EXPECT_TRUE(Queued(c->playerNumber, SC_GAME_OVER).empty());
    // The final standings went to the players in the game with it: both of
    // them, not the one still loading.
    for (PlayerSlot* s : { a, b }) {
        auto list = Queued(s->playerNumber, SC_SCORE_LIST);
        ASSERT_EQ(list.size(), 1u);
        static ScoreListMsg m;
        ASSERT_EQ(clstatus_ReadScoreList(
                      (const uint8_t*)list[0].payload.data(), (int32_t)list[0].payload.size(), &m),
            0);
        ASSERT_EQ(m.count, 2);
        EXPECT_NE(m.records[0].player, c->playerNumber);
        EXPECT_NE(m.records[1].player, c->playerNumber);
    }
    EXPECT_EQ(ServerState.missionEndCountdown, GAME_OVER_DELAY);
    // The mission ends 2,790 frames later.
    for (int32_t i = 0; i < GAME_OVER_DELAY - 1; i++)
        server_Update();
    EXPECT_EQ(ServerState.missionEndCode, 0);
    server_Update();
    EXPECT_NE(ServerState.missionEndCode, 0);
    // A second game over changes nothing.
    server_GameOver(2);
    EXPECT_EQ(ServerState.winner, 1);
}

TEST_F(RulesTest, KingOfTheHillSecondsAndHillRangeIn64Bits)
{
    ServerGameType = GT_KOTH;
    GameSettings.koth_limit = 5;
    const int32_t hillDef = Def(6006, ITEM_MARKER);
    Dcb* hill = Marker(hillDef, 0, 0);
    hill->radius = 10 << 16;
    rules_MissionStart();
    PlayerSlot* a = Join("ann", 1, 1, 3, 4);
    RulesSlot* r = rules_Slot(a);
    for (int32_t i = 0; i < 50; i++)
        server_UpdateZones();
    EXPECT_EQ(r->zoneSeconds, 50);
    a->object->place.x = 30 << 16;
    server_UpdateZones();
    EXPECT_EQ(r->zoneSeconds, 49) << "one second off the hill";
    // Far corners of the world: the squares overflow 32 bits but not 64.
    hill->place.x = INT32_MIN + 1;
    hill->place.y = INT32_MIN + 1;
    hill->radius = INT32_MAX;
    a->object->place.x = INT32_MAX;
    a->object->place.y = INT32_MAX;
    server_UpdateZones();
    EXPECT_EQ(r->zoneBits & 1, 0u) << "a hill across the world is not in range";
    a->object->place.x = hill->place.x + (7 << 16);
    a->object->place.y = hill->place.y + (7 << 16);
    hill->radius = 10 << 16;
    server_UpdateZones();
    EXPECT_EQ(r->zoneBits & 1, 1u);
}

TEST_F(RulesTest, AFlagHeld600SecondsGoesHomeAndItsCarrierDies)
{
    ServerGameType = GT_CTF;
    const int32_t flagDef = Def(4091, ITEM_OBJECT);
    Dcb* flag = Moving(flagDef, 50, 50);
    rules_MissionStart();
    PlayerSlot* a = Join("ann", 1, 2);
    a->object->carried = flag;
    flag->link = a->object;
    for (int32_t i = 0; i < FLAG_HOLD_LIMIT - 1; i++)
        server_FlagHoldingLimit();
    EXPECT_EQ(a->object->carried, flag);
    server_FlagHoldingLimit();
    EXPECT_EQ(a->object->carried, nullptr);
    EXPECT_EQ(flag->link, nullptr);
    EXPECT_EQ(a->object->hit_points, -1);
    EXPECT_EQ(svclog_CountPrefix("dcb_ReturnHome"), 1);
}

// The score list ranks the players by the rank value of their game type:
// kills in DM and TDM, seconds in the zone in KOTH, captures in CTF; the
// second value is the points of their score events. Team games add a row
// per team with the team's rank value and points.
TEST_F(RulesTest, TheScoreListRanksByTheGameTypesValue)
{
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    ScoreStats* sa = rules_SlotStats(a);
    ScoreStats* sb = rules_SlotStats(b);
    sa->enemyKills = 1;
    sb->enemyKills = 4;
    sa->flagsCaptured = 3;
    sb->flagsCaptured = 2;
    sa->experiencePoints = 70;
    sb->experiencePoints = 20;
    rules_Slot(a)->zoneSeconds = 9;
    rules_Slot(b)->zoneSeconds = 5;
    ScoreTeamStats[0].enemyKills = 1;
    ScoreTeamStats[1].enemyKills = 4;
    ScoreTeamStats[0].experiencePoints = 70;
    ScoreTeamStats[1].experiencePoints = 20;
    struct Case
    {
        const char* name;
        int32_t gameType;
        int32_t firstPlayer, firstRank, firstSecond, secondRank;
        int32_t teamRows; // 0: none
        int32_t team1A, team2A;
    };
    const Case cases[] = {
        { "DM: kills", GT_DM, 2, 4, 20, 1, 0, 0, 0 },
        { "TDM: kills, and the teams' kills", GT_TDM, 2, 4, 20, 1, 2, 1, 4 },
        { "KOTH: seconds on the hill", GT_KOTH, 1, 9, 70, 5, 0, 0, 0 },
        { "CTF: captures", GT_CTF, 1, 3, 70, 2, 2, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerGameType = c.gameType;
        rulestest::ClearQueues();
        server_ScoreListPass();
        auto sent = Queued(a->playerNumber, SC_SCORE_LIST);
        ASSERT_EQ(sent.size(), 1u);
        ScoreListMsg m;
        ASSERT_EQ(clstatus_ReadScoreList(
                      (const uint8_t*)sent[0].payload.data(), (int32_t)sent[0].payload.size(), &m),
            0);
        ASSERT_EQ(m.count, 2);
        EXPECT_EQ(m.records[0].player, c.firstPlayer);
        EXPECT_EQ(m.records[0].score, c.firstRank);
        EXPECT_EQ(m.records[0].score2, c.firstSecond);
        EXPECT_EQ(m.records[1].score, c.secondRank);
        if (c.teamRows == 0) {
            EXPECT_TRUE(m.teamCount & 0x80);
            continue;
        }
        ASSERT_EQ(m.teamRows, c.teamRows);
        EXPECT_EQ(m.team[0].valueA, c.team1A);
        EXPECT_EQ(m.team[1].valueA, c.team2A);
        EXPECT_EQ(m.team[0].valueB, 70);
        EXPECT_EQ(m.team[1].valueB, 20);
    }
}

// A kill through a scoped weapon at 87 units scores the sniper bonus (0 + 62
// x 5 / 125 + 1 = 3 with the default rules), and on the network host the
// killer's own client is told: event messages 46 (his person, the bonus)
// and 47 (the bonus). A kill with another weapon tells nothing.
TEST_F(RulesTest, ASniperKillIsToldToTheKillerOnly)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 87, 0);
    WeaponType& rifle = WeaponTable[7];
    const WeaponType saved = rifle;
    rifle.statid = 42;
    rifle.flags |= WF_SCOPED;
    str_Copy(rifle.name, sizeof rifle.name, "test rifle");
    RoundHit* hit = round_GetLastHit();
    hit->victim = b->object;
    hit->shooter = a->object;
    hit->weaponStat = 42;
    rulestest::ClearQueues();
    rules_ScoreEvent(a->object, 11, b->object);
    EXPECT_EQ(rules_SlotStats(a)->sniperSkillKills, 1);
    const auto q = Queued(a->playerNumber, SC_EVENT_MESSAGE);
    ASSERT_EQ(q.size(), 2u);
    EventMessage m;
    ASSERT_EQ(cltext_ReadEventMessage((const uint8_t*)q[0].payload.data(), (int32_t)q[0].payload.size(), &m), 0);
    EXPECT_EQ(m.kind, 46);
    EXPECT_EQ(m.sender, dcb_NetIndex(a->object));
    EXPECT_EQ(m.valueA, 3);
    ASSERT_EQ(cltext_ReadEventMessage((const uint8_t*)q[1].payload.data(), (int32_t)q[1].payload.size(), &m), 0);
    EXPECT_EQ(m.kind, 47);
    EXPECT_EQ(m.valueA, 3);
    EXPECT_TRUE(Queued(b->playerNumber, SC_EVENT_MESSAGE).empty()) << "only the killer";

    rulestest::ClearQueues();
    hit->weaponStat = 0; // a weapon without statistics: no sniper
    rules_ScoreEvent(a->object, 11, b->object);
    EXPECT_EQ(rules_SlotStats(a)->sniperSkillKills, 1);
    EXPECT_TRUE(Queued(a->playerNumber, SC_EVENT_MESSAGE).empty());
    *hit = RoundHit {};
    rifle = saved;
}

} // namespace
