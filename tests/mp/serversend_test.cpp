// The server's texts, canned messages, status, roster and score list as they
// stand queued on a remote player's channel.
#include "mp/serversend.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "mission/match.h"
#include "mp/gostats.h"
#include "mp/hostgame.h"
#include "mp/rules.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/serverlog.h"
#include "platform/win32/win32.h"
#include "remoteplayer.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "worlddefs.h"

namespace {

// Starts from the base fixture's remote player and adds shortcuts that put slots straight into the
// game, without the join sequence.
class ServerSendTest : public RemotePlayerTest
{
protected:
    void SetUp() override
    {
        // Set before the base runs, so that its set-up already works under this game type.
        ServerGameType = 3;
        RemotePlayerTest::SetUp();
    }
    void TearDown() override
    {
        RemotePlayerTest::TearDown();
        ServerGameType = 2;
    }
    // The one message queued is a valid SC_MATCH_INFO, read into *info.
    bool SentMatchInfo(MatchInfo* info)
    {
        // The size is tested first, and the && keeps q[0] from being read when nothing was queued.
        const std::vector<QueuedMsg> q = Sent();
        return q.size() == 1 && q[0].id == SC_MATCH_INFO
            && match_Unpack(info, (const uint8_t*)q[0].payload.data(), q[0].payload.size()) == 0 && info->valid == 1;
    }
    // A second player, in the game with that body and team.
    PlayerSlot* AddInGame(const char* name, int32_t body, uint8_t team)
    {
        // Net id 101 is fixed, so a test can add one such player. The result is null if the server
        // has no slot to give, and callers check for that.
        JoinRecord r = {};
        r.netId = 101;
        r.name = name;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (s) InGame(s, body, team);
        return s;
    }
    // Sets the state directly and binds the slot to the body with that net index. The index is
    // what rosters and canned messages later name the player by.
    void InGame(PlayerSlot* s, int32_t body, uint8_t team)
    {
        server_SetSlotState(s, SLOT_IN_GAME);
        s->object = dcb_ByNetIndex(body);
        s->object->type_index = 1;
        s->team = team;
    }
};

TEST_F(ServerSendTest, CannedMessagesNameTheirPeopleByIndexAndNobodyBy255)
{
    InGame(remote, 7, 1);
    Dcb* far = dcb_ByNetIndex(300); // a moving object: past what the byte holds
    ASSERT_EQ(server_SendEventAll(4, dcb_ByNetIndex(7), far, 3, -2), 0);
    // This one goes to a single player by number. Its first person is null, which is sent as 255
    // just like the object past the byte's range above.
    ASSERT_EQ(
        server_SendEventMessage(SEND_TARGET, remote->playerNumber, 46, nullptr, dcb_ByNetIndex(9), 2, 0), 0);
    const std::vector<QueuedMsg> q = Sent();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].id, SC_EVENT_MESSAGE);
    // The message's code, the person 7, FF for the far object, then the 3, with -2 at the end as
    // the little-endian pair FE FF. The length is given because the payload holds a zero byte.
    EXPECT_EQ(q[0].payload, std::string("\x04\x07\xFF\x03\x00\xFE\xFF", 7));
    EXPECT_EQ(q[1].payload, std::string("\x2E\xFF\x09\x02\x00\x00\x00", 7));
}

TEST_F(ServerSendTest, TextsAndEndOrdersGoToTheirSlot)
{
    InGame(remote, 7, 1);
    ASSERT_EQ(server_SendTextAll(8, "Round two"), 0);
    ASSERT_EQ(server_SendEndOrder(remote, 4), 0);
    // Without a slot the call reports -1 and queues nothing, so two messages remain to be counted.
    EXPECT_EQ(server_SendEndOrder(nullptr, 4), -1);
    const std::vector<QueuedMsg> q = Sent();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].id, SC_TEXT);
    // The code 8, nine characters and the closing zero make 11 bytes.
    EXPECT_EQ(q[0].payload, std::string("\x08Round two\0", 11));
    EXPECT_EQ(q[1].id, SC_END_ORDER);
    EXPECT_EQ(q[1].payload, std::string("\x04", 1));
}

TEST_F(ServerSendTest, TheStatusCarriesTheBodyAndTheSlotsWaits)
{
    // A slot that has not entered the game has no status to send.
    EXPECT_EQ(server_SendPlayerStatus(remote), -1) << "not in the game yet";
    InGame(remote, 7, 1);
    Dcb* body = remote->object;
    body->hit_points = 55;
    body->flags = DCB_NOT_ALIVE | 0x100; // the upper bits stay home
    remote->respawnWait = 12;
    remote->reviveWindow = 4;
    remote->medicCall = 1;
    ServerReferencePoint[0] = 0x10000;
    // The limit is held in frames, 62 to a second: 5580 frames are sent as 90 seconds.
    ServerTimeLimitFrames = 62 * 90;
    ASSERT_EQ(server_SendPlayerStatus(remote), 0);
    std::vector<QueuedMsg> q = Sent();
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(q[0].id, SC_PLAYER_STATUS);
    ASSERT_EQ(q[0].payload.size(), 27u);
    PlayerStatusMsg m;
    ASSERT_EQ(clstatus_ReadPlayerStatus((const uint8_t*)q[0].payload.data(), 27, &m), 0);
    EXPECT_EQ(m.refX, 0x10000);
    EXPECT_EQ(m.flags, DCB_NOT_ALIVE);
    EXPECT_EQ(m.wait, 12);
    // Two fields share this byte: the revive window of 4 in the lower bits and 0x80 for the medic
    // call.
    EXPECT_EQ(m.revive, 0x84);
    EXPECT_EQ(m.hitPoints, 55);
    EXPECT_EQ(m.seconds, 90);
    // These globals are not part of the slot, so they are put back by hand for the tests that
    // follow.
    ServerTimeLimitFrames = -1;
    ServerReferencePoint[0] = 0;
}

TEST_F(ServerSendTest, TheRosterListsTheAskersTeamAndTheScoreListGoesOnce)
{
    InGame(remote, 7, 1);
    PlayerSlot* other = AddInGame("Cy", 8, 2);
    ASSERT_NE(other, nullptr);
    uint8_t b[64];
    // The roster is built for the player asking: with teams 1 and 2 in the game, a player of team
    // 1 gets just his own record.
    const int32_t n = server_BuildTeamRoster(remote, b, sizeof b);
    RosterMsg roster;
    ASSERT_EQ(clstatus_ReadRoster(b, n, &roster), 0);
    ASSERT_EQ(roster.count, 1) << "only the asker's team";
    EXPECT_EQ(roster.records[0].person, 7);
    remote->team = 0; // an observer sees every team
    ASSERT_EQ(clstatus_ReadRoster(b, server_BuildTeamRoster(remote, b, sizeof b), &roster), 0);
    EXPECT_EQ(roster.count, 2);
    // What the second player's arrival queued is dropped, so that the one message counted below is
    // the score list.
    Drain();
    server_ScoreListPass();
    std::vector<QueuedMsg> q = Sent();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, SC_SCORE_LIST);
    ScoreListMsg m;
    ASSERT_EQ(
        clstatus_ReadScoreList((const uint8_t*)q[0].payload.data(), (int32_t)q[0].payload.size(), &m), 0);
    EXPECT_EQ(m.count, 2);
    // Bit 0 of kind marks a team game; the other bits are left out of the check.
    EXPECT_EQ(m.kind & 1, 1) << "a team game";
    // The second player's channel still holds his own copies, so his queue is emptied from the
    // head, node by node.
    while (other->channel.pending.first)
        channel_ReleaseNode(other->channel.pending.first);
}

TEST_F(ServerSendTest, TheMissionStartsMatchInformationGoesToEveryClientInTheGame)
{
    // Still loading: the player's entry brings it to him later.
    EXPECT_EQ(server_SendMatchInfo(nullptr), 0);
    EXPECT_TRUE(Sent().empty());
    // HostGame is changed for this test, so the whole struct is copied here and put back at the
    // end.
    const HostGameSettings kept = HostGame;
    HostGame.maxPlayers = 5;
    InGame(remote, 7, 1);
    PlayerSlot* robot = AddInGame("Robo", 8, 2);
    ASSERT_NE(robot, nullptr);
    robot->robot = 1;
    Drain(); // the second player's news
    // The result is the number of clients the message was sent to. Two slots are in the game, but
    // the robot is not counted.
    EXPECT_EQ(server_SendMatchInfo(nullptr), 1) << "a robot has no client";
    MatchInfo info {};
    ASSERT_TRUE(SentMatchInfo(&info));
    EXPECT_EQ(info.maxPlayers, 5);
    HostGame = kept;
    Drain();
    while (robot->channel.pending.first)
        channel_ReleaseNode(robot->channel.pending.first);
}

TEST_F(ServerSendTest, MatchInformationAndTheGameOverStatisticsAnswerTheirRequests)
{
    // A direct request is answered even though this slot has not been put in the game yet, while
    // the sending to everyone above passes such a slot over.
    server_OnMatchInfoRequest(remote, nullptr, 0);
    MatchInfo info {};
    ASSERT_TRUE(SentMatchInfo(&info));
    Drain();

    // Two players of a team deathmatch: the record lists both, best first.
    ServerGameType = 1;
    InGame(remote, 7, 1);
    PlayerSlot* other = AddInGame("Cy", 8, 2);
    ASSERT_NE(other, nullptr);
    // Three kills put Cy ahead of Bob, although Bob was there first. The rows must therefore be
    // sorted by score and not by slot.
    rules_SlotStats(other)->enemyKills = 3;
    server_BuildGameOverStats(2);
    int32_t size = 0;
    const uint8_t* record = server_GameOverStatsBytes(&size);
    ASSERT_NE(record, nullptr);
    EndGameStats stats;
    ASSERT_EQ(gostats_Read(record, size, &stats), 0);
    EXPECT_EQ(stats.winner, 2);
    ASSERT_EQ(stats.playerCount, 2);
    EXPECT_STREQ(stats.rows[0].name, "Cy");
    EXPECT_STREQ(stats.rows[1].name, "Bob");
    EXPECT_EQ(stats.rows[0].team, 2);
    EXPECT_EQ(stats.teamRowCount, 3) << "team rows 0 to 2 in a two-team game";

    // Pieces of at most 200 bytes from the offset asked for; at the end the
    // header alone; past it nothing.
    Drain();
    const uint8_t at0[2] = { 0, 0 };
    server_OnStatsRequest(remote, at0, 2);
    // The offset travels as two bytes, low byte first. An offset equal to the size is still valid
    // and is answered with no data.
    const uint8_t atEnd[2] = { (uint8_t)size, (uint8_t)(size >> 8) };
    server_OnStatsRequest(remote, atEnd, 2);
    const uint8_t past[2] = { (uint8_t)(size + 1), (uint8_t)((size + 1) >> 8) };
    server_OnStatsRequest(remote, past, 2);
    server_OnStatsRequest(remote, at0, 1); // short: nothing
    const std::vector<QueuedMsg> q = Sent();
    // Four requests, two answers: the offset past the end and the one-byte request are dropped.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].id, SC_STATS_CHUNK);
    const int32_t first = size < 200 ? size : 200;
    // Each piece starts with a 4-byte header whose first two bytes give the size of the whole
    // record, so a client can tell from any piece how much there is to fetch.
    ASSERT_EQ(q[0].payload.size(), 4u + first);
    EXPECT_EQ(le_U16((const uint8_t*)q[0].payload.data()), size);
    EXPECT_EQ(memcmp(q[0].payload.data() + 4, record, first), 0);
    EXPECT_EQ(q[1].payload.size(), 4u);
    while (other->channel.pending.first)
        channel_ReleaseNode(other->channel.pending.first);
}

TEST_F(ServerSendTest, PingsAreEchoedOrMeasuredAndTwentyOneInARowOutsideTheLimitsEndTheGame)
{
    InGame(remote, 7, 1);
    uint8_t b[5];
    // The client's own ping comes back with flag 0, once.
    le_PutU32(b, 0x01020304);
    // Flag 1 asks for an echo, flag 0 marks an answer to the server's own ping.
    b[4] = 1;
    server_OnPing(remote, b, 5);
    server_OnPing(remote, b, 4); // short: nothing
    std::vector<QueuedMsg> q = Sent();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, SC_PING);
    // The tick comes back unchanged, in little-endian order, with the flag lowered so that the
    // echo is not echoed in turn.
    EXPECT_EQ(q[0].payload, std::string("\x04\x03\x02\x01\x00", 5));
    Drain();
    // Answers to ours: the ping is the time since the tick; a tick from the
    // future is 0 ms.
    auto answer = [&](uint32_t ago) {
        le_PutU32(b, timeGetTime() - ago);
        b[4] = 0;
        server_OnPing(remote, b, 5);
    };
    answer(50);
    EXPECT_GE(remote->ping, 50);
    // The real clock runs here, so time may pass between the tick and its handling; the upper
    // bound is wide on purpose.
    EXPECT_LT(remote->ping, 5000);
    // Subtracting the wrapped negative number adds 100000, which puts the tick 100 seconds ahead
    // of now.
    answer((uint32_t)-100000);
    EXPECT_EQ(remote->ping, 0);
    struct Case
    {
        int32_t doMin, min, doMax, max;
        uint32_t ago;
        uint8_t code; // 0: the game goes on
    };
    // The measured pings are about 20 and 2000 ms. 20 lies below a minimum of 10000, 2000 above a
    // maximum of 10, and in the last row the same limits stand with their checks switched off.
    const Case cases[] = {
        { 1, 10000, 0, 0, 20, 4 }, // below the minimum
        { 0, 0, 1, 10, 2000, 5 }, // above the maximum
        { 0, 10000, 0, 10, 2000, 0 }, // both checks off
    };
    ASSERT_EQ(serverlog_Open("pings.log"), 0);
    for (const Case& c : cases) {
        GameSettings.dominpingcheck = c.doMin;
        GameSettings.minping = c.min;
        GameSettings.domaxpingcheck = c.doMax;
        GameSettings.maxping = c.max;
        // Strikes left over from the case before would bring the order too early.
        remote->lowPings = remote->highPings = 0;
        // PING_STRIKES answers in a row are still tolerated; the single answer after them is the
        // one that brings the order.
        for (int i = 0; i < PING_STRIKES; i++)
            answer(c.ago);
        EXPECT_TRUE(Sent().empty()) << "twenty in a row are not yet too many";
        answer(c.ago);
        q = Sent();
        if (c.code) {
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].id, SC_END_ORDER);
            EXPECT_EQ(q[0].payload, std::string(1, (char)c.code));
        } else {
            EXPECT_TRUE(q.empty());
        }
        Drain();
    }
    // The server's log names why each was ordered out.
    serverlog_Close();
    const std::string log = test_ReadFile("pings.log");
    const std::string who = "ordered out " + std::to_string(remote->playerNumber) + " \"" + remote->name + "\" reason ";
    EXPECT_NE(log.find(who + "\"ping below the limit\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find(who + "\"ping above the limit\"\n"), std::string::npos) << log;
    // Searching on from the second reason finds no further entry, so the case with both checks off
    // was not logged.
    EXPECT_EQ(log.find("ordered out", log.find("above") + 1), std::string::npos) << log;
    // A ping within the limits breaks the run; an exempt player has none.
    GameSettings.dominpingcheck = 1;
    GameSettings.minping = 10000;
    GameSettings.domaxpingcheck = 0;
    // The run is filled to the brim, then the minimum drops to 0 for one good answer. Had that not
    // cleared the count, the next low ping would bring the order.
    for (int i = 0; i < PING_STRIKES; i++)
        answer(20);
    GameSettings.minping = 0;
    answer(20);
    GameSettings.minping = 10000;
    answer(20);
    remote->pingExempt = 1;
    // Twice the tolerated number, so an exempt player who was being counted would surely be
    // ordered out.
    for (int i = 0; i < 2 * PING_STRIKES; i++)
        answer(20);
    EXPECT_TRUE(Sent().empty());
    GameSettings.dominpingcheck = 0;
}

TEST_F(ServerSendTest, ALoadGameRequestIsAnsweredToTheAsker)
{
    InGame(remote, 7, 1);
    server_OnLoadGameRequest(remote, nullptr, 0);
    // A request without a slot has nobody to answer and is ignored, which leaves the one message
    // from the call before.
    server_OnLoadGameRequest(nullptr, nullptr, 0);
    const std::vector<QueuedMsg> q = Sent();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, SC_LOAD_GAME);
    EXPECT_TRUE(q[0].payload.empty());
}

} // namespace
