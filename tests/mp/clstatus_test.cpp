// The client's status, game flow, lists and checks: the 27-byte status, the
// score list and roster with their caps, the player-list download, pings,
// markers, and what a host's own client leaves alone.
#include "mp/clstatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "hud/mapmark.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "mp/serversend.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "worlddefs.h"

namespace {

TEST(PlayerStatusWire, TwentySevenBytesFieldByField)
{
    const uint8_t bytes[27] = {
        0x00, 0x00, 0x01, 0x00, // reference x 1.0
        0x00, 0x00, 0xFE, 0xFF, // y -2.0
        0x00, 0x80, 0x00, 0x00, // z 0.5
        0x04, // flags: not alive
        0x0A, 0x00, // carried link 10
        0x00, 0x00, // mounted: none
        0x05, // respawn wait
        0x83, // medic called, revive 3
        0x02, // respawn block
        0x03, // activity 192 / 64
        0x64, 0x00, // hit points 100
        0xFF, 0xFF, // second health -1
        0xFF, 0xFF, // no time limit
    };
    PlayerStatusMsg m;
    ASSERT_EQ(clstatus_ReadPlayerStatus(bytes, 27, &m), 0);
    EXPECT_EQ(m.refX, 0x10000);
    EXPECT_EQ(m.refY, -0x20000);
    EXPECT_EQ(m.refZ, 0x8000);
    EXPECT_EQ(m.flags, 4);
    EXPECT_EQ(m.carried, 10);
    // This byte holds two things, a flag in the top bit and a count below it. The reader leaves
    // them together, and client_OnPlayerStatus takes them apart.
    EXPECT_EQ(m.revive, 0x83);
    EXPECT_EQ(m.hitPoints, 100);
    // The 16-bit values are signed, so FF FF comes out as -1 and not as 65535.
    EXPECT_EQ(m.health2, -1);
    EXPECT_EQ(m.seconds, -1);
    uint8_t out[27];
    EXPECT_EQ(clstatus_WritePlayerStatus(&m, out, 27), 27);
    // Writing the message back must give the same bytes, which also covers the fields that are not
    // checked one by one above.
    EXPECT_EQ(memcmp(out, bytes, 27), 0);
    EXPECT_EQ(clstatus_ReadPlayerStatus(bytes, 26, &m), -1);
}

TEST(ScoreListWire, CountsMustFitThePayload)
{
    ScoreListMsg m;
    // kind 1, two records, team count 0 (one row).
    const uint8_t good[] = { 1, 2, 3, 5, 0, 10, 0, 1, 0, 4, 6, 0, 20, 0, 2, 0, 0, 7, 0, 8, 0, 9, 1 };
    // The 23 bytes add up as 2 for kind and count, 2 x 7 for the records, 1 for the team count and
    // 6 for the one team row. A team count of n announces n + 1 rows.
    ASSERT_EQ(clstatus_ReadScoreList(good, sizeof good, &m), 0);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.records[1].player, 4);
    EXPECT_EQ(m.records[1].score, 20);
    EXPECT_EQ(m.teamRows, 1);
    EXPECT_EQ(m.team[0].valueA, 7);
    EXPECT_EQ(m.team[0].valueD, 1);
    std::vector<uint8_t> out(sizeof good);
    EXPECT_EQ(clstatus_WriteScoreList(&m, out.data(), (int32_t)out.size()), (int32_t)sizeof good);
    EXPECT_EQ(memcmp(out.data(), good, sizeof good), 0);
    const uint8_t lying[] = { 1, 200, 3, 5, 0 }; // 200 records in 3 bytes
    // The 200 records would need 1400 bytes, so the count is held against the payload before any
    // record is read.
    EXPECT_EQ(clstatus_ReadScoreList(lying, sizeof lying, &m), -1);
    const uint8_t shortRows[] = { 1, 0, 5, 1, 0 }; // six team rows announced, none sent
    EXPECT_EQ(clstatus_ReadScoreList(shortRows, sizeof shortRows, &m), -1);
}

TEST(ClientMessageDescription, ToolsSeeWhatTheReadersSee)
{
    // The player info row reads as mask 0xb7 because 55 is 0x37 and 0x80 is added. That top bit
    // marks an absent player, so no fields follow and the text shows them empty.
    struct Case
    {
        uint8_t id;
        std::vector<uint8_t> bytes;
        const char* want;
    } cases[] = {
        { SC_EVENT_MESSAGE, { 46, 3, 255, 2, 0, 0, 0 }, "kind 46 sender 3 target 255 values 2 0" },
        { SC_EVENT_MESSAGE, { 46, 3 }, "(malformed)" },
        { SC_PLAYER_NOTICE, { 2, 'Z', 'o', 0, 1 }, "event 2 \"Zo\" team 1" },
        { SC_TEAM_ROSTER, { 1, 4, 7, 0 }, "1 players" },
        { SC_SCORE_LIST, { 0, 0, 0x80 }, "kind 0 records 0 team rows 0 (none)" },
        { SC_PLAYER_INFO, { 4, 0x80 | 55 }, "player 4 mask 0xb7 person 0 \"\" team 0 mark 0x00" },
        { SC_DIALOG, { 'd', 0 }, "(malformed)" },
    };
    for (const Case& c : cases) {
        char out[256];
        // A malformed payload still gives a positive length, because its id is one that can be
        // described. A result of 0 is kept for ids that cannot.
        EXPECT_GT(clstatus_Describe(c.id, c.bytes.data(), (int32_t)c.bytes.size(), out, sizeof out), 0);
        EXPECT_STREQ(out, c.want);
    }
    char out[16];
    EXPECT_EQ(clstatus_Describe(SC_TEXT, nullptr, 0, out, sizeof out), 0) << "not one of them";
}

// Tests run as player 1 on a server of eight slots, with a player list already made. Most call the
// handlers directly with bytes they build, then look at the client's globals and at the messages
// sent in return.
class StatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        worldtest_StartSession(50000, 1, 0, 0);
        ASSERT_EQ(StartTestWorld(), 0);
        client_Init();
        client_ClearSent();
        // The slot count comes before client_CreatePlayerList, which sizes the list by it: numbers
        // 0 to 7 are valid.
        Client.slotCount = 8;
        Client.playerNumber = 1;
        ASSERT_EQ(client_CreatePlayerList(), 0);
        MissionEndCode = 0;
    }
    void TearDown() override
    {
        // The body is an object of the test world, so the pointer is dropped before that world
        // goes.
        LocalPlayer.body = nullptr;
        client_Shutdown();
        EndTestWorld();
        worldtest_EndSession();
        ClientGameOver = 0;
    }
    static int CountSent(int id)
    {
        int n = 0;
        for (int i = 0; i < client_SentCount(); i++)
            n += client_SentMessage(i)->id == id;
        return n;
    }
    // The client list's entry of a player number, in use or not.
    static PlayerListEntry& Entry(int32_t number)
    {
        // Stands in for numbers outside the list, so a check on a bad number reads an empty entry
        // and not memory past the array.
        static PlayerListEntry none {};
        PlayerList* list = client_GetPlayerList();
        return list && number >= 0 && number < list->capacity ? list->entries[number] : none;
    }
    static Dcb* Person(int32_t index, const char* name)
    {
        Dcb* d = dcb_ByNetIndex(index);
        // Any type other than 0 marks the place as filled.
        d->type_index = 1;
        strcpy(d->name, name);
        return d;
    }
    static void Info(uint8_t player, uint8_t person, const char* name, uint8_t team)
    {
        // Builds a whole player info message with the same field mask each time. The strings end
        // in a zero byte and may be empty; a person of 255 means that the player has no body.
        std::vector<uint8_t> b = { player, 55, person };
        for (const char* p = name; *p; p++)
            b.push_back((uint8_t)*p);
        b.push_back(0);
        b.push_back(0); // second name
        b.push_back('I');
        b.push_back(0); // identity
        b.push_back(team);
        b.push_back(0); // unit
        client_OnPlayerInfo(nullptr, b.data(), (int32_t)b.size());
    }
};

TEST_F(StatusTest, StatusValuesFollowTheBodysLife)
{
    Dcb* body = Person(1, "Me");
    LocalPlayer.body = body;
    uint8_t b[27] = {};
    PlayerStatusMsg m = {};
    m.flags = DCB_NOT_ALIVE;
    m.wait = 9;
    // The top bit is the flag and 5 the count, so only 5 may reach ClientStatus.revive.
    m.revive = 0x85;
    m.block = 4;
    // Activity travels in steps of 64: 2 on the wire becomes 128.
    m.activity = 2;
    m.hitPoints = 0;
    m.seconds = 60;
    clstatus_WritePlayerStatus(&m, b, 27);
    client_OnPlayerStatus(nullptr, b, 27);
    // The one wait byte serves two purposes. For a dead body its 9 is the respawn wait, and for a
    // living one, further down, the same 9 becomes the start delay; the other value is 0 each
    // time.
    EXPECT_EQ(ClientStatus.respawnWait, 9);
    EXPECT_EQ(ClientStatus.startDelay, 0);
    EXPECT_EQ(ClientStatus.revive, 5);
    EXPECT_EQ(ClientStatus.respawnBlock, 4);
    EXPECT_EQ(ClientStatus.activity, 128);
    EXPECT_EQ(body->flags & 0xFF, (uint32_t)DCB_NOT_ALIVE);
    // Only life and hit points change. The wait and revive bytes stay as they were, so the new
    // results come from the flags.
    m.flags = 0;
    m.hitPoints = 80;
    clstatus_WritePlayerStatus(&m, b, 27);
    client_OnPlayerStatus(nullptr, b, 27);
    EXPECT_EQ(ClientStatus.respawnWait, 0);
    EXPECT_EQ(ClientStatus.startDelay, 9);
    EXPECT_EQ(ClientStatus.revive, 0);
    EXPECT_EQ(body->hit_points, 80);
    // A carried link past the pools names nothing.
    m.carried = 0xFFFF;
    clstatus_WritePlayerStatus(&m, b, 27);
    client_OnPlayerStatus(nullptr, b, 27);
    EXPECT_EQ(body->carried, nullptr);
}

TEST_F(StatusTest, ThePlayerListDownloadsToTheLastNumber)
{
    Person(5, "Ann");
    // The cursor is the number the download waits for. Starting at 6 of 0 to 7 leaves one ordinary
    // step and the last one.
    ClientInfoCursor = 6;
    Info(6, 5, "Ann", 2);
    EXPECT_EQ(ClientInfoCursor, 7);
    EXPECT_EQ(CountSent(CS_PLAYER_INFO_REQUEST), 1);
    EXPECT_STREQ(Entry(6).name, "Ann");
    EXPECT_EQ(Entry(6).person, dcb_ByNetIndex(5));
    EXPECT_EQ(dcb_ByNetIndex(5)->team, 2);
    // The one list the HUD's tags and the score pages read finds him too.
    EXPECT_EQ(playerlist_FindByPerson(client_GetPlayerList(), dcb_ByNetIndex(5)), &Entry(6));
    EXPECT_EQ(playerlist_FindByPersonIndex(client_GetPlayerList(), 5), &Entry(6));
    EXPECT_EQ(Entry(6).team, 2);
    Info(7, 255, "Bo", 1); // the last number: done
    // 255 says that the download is over, and the request count below stays at 1 because there is
    // no number 8 to ask for.
    EXPECT_EQ(ClientInfoCursor, 255);
    EXPECT_EQ(CountSent(CS_PLAYER_INFO_REQUEST), 1);
    EXPECT_EQ(Entry(7).person, nullptr);
    Info(8, 5, "Cy", 1); // past the slot count: refused
    // Had the refused message been taken, person 5 would have gone to another player.
    EXPECT_EQ(Entry(6).person, dcb_ByNetIndex(5));
    // Absent: the entry goes and its person loses name and team.
    const uint8_t gone[] = { 6, 0x80 | 55 };
    // Two bytes are enough: with the top bit of the mask set, nothing follows.
    client_OnPlayerInfo(nullptr, gone, 2);
    EXPECT_EQ(Entry(6).inUse, 0);
    EXPECT_EQ(dcb_ByNetIndex(5)->name[0], 0);
    EXPECT_EQ(dcb_ByNetIndex(5)->team, 0);
}

TEST_F(StatusTest, ScoreListsKeepSixtyFourRowsAndAskForUnknownPlayers)
{
    // The list made in SetUp has eight entries, so it is made again for the full number of
    // players.
    Client.slotCount = CLIENT_PLAYERS;
    ASSERT_EQ(client_CreatePlayerList(), 0);
    for (int i = 0; i < CLIENT_PLAYERS; i++)
        Info((uint8_t)i, 255, "P", 1);
    // 80 records: 51 known players, then numbers past the table.
    std::vector<uint8_t> b = { 1, 80 };
    for (int i = 0; i < 80; i++) {
        // The player number starts over after 50 while the score keeps the record's own index. Row
        // 63 with score 63 therefore shows that the first 64 records stay in order and that a
        // repeated player still takes a row.
        const uint8_t r[7] = { (uint8_t)(i % 51), 255, 255, (uint8_t)i, 0, 0, 0 };
        b.insert(b.end(), r, r + 7);
    }
    b.push_back(0x80); // no team rows
    client_OnScoreList(nullptr, b.data(), (int32_t)b.size());
    EXPECT_EQ(ClientScores.count, SCORE_ROWS);
    EXPECT_EQ(ClientScores.rows[63].score, 63);
    EXPECT_EQ(ClientScores.teamCount, 0);
    // A record for a free entry asks for that player instead.
    client_ClearSent();
    const uint8_t unknown[] = { 2, 1, 200, 0, 0, 1, 0, 1, 0, 0x80 };
    // Entry 2 was filled above and has to be free again for its record to count as unknown.
    playerlist_Release(&Entry(2));
    const uint8_t one[] = { 2, 1, 2, 0, 0, 1, 0, 1, 0, 0 + 1, 5, 0, 6, 0, 1, 2, 7, 0, 8, 0, 3, 4 };
    client_OnScoreList(nullptr, unknown, sizeof unknown); // number 200: past the table, nothing asked
    EXPECT_EQ(CountSent(CS_PLAYER_INFO_REQUEST), 0);
    client_OnScoreList(nullptr, one, sizeof one);
    EXPECT_EQ(CountSent(CS_PLAYER_INFO_REQUEST), 1);
    // The record of the unknown player is not kept, but the two team rows of the same message are.
    EXPECT_EQ(ClientScores.count, 0);
    EXPECT_EQ(ClientScores.teamCount, 2);
    EXPECT_EQ(ClientScores.team[1].valueB, 8);
}

TEST_F(StatusTest, RosterPingsAndMarkersAreRangeChecked)
{
    Person(9, "Ann");
    // Roster: player 2 with person 9, player 60 (past the slots), player 3 with none.
    const uint8_t roster[] = { 3, 2, 9, 0, 60, 9, 0, 3, 0xFF, 0xFF };
    client_OnTeamRoster(nullptr, roster, sizeof roster);
    // Player 60 lies past the eight slots and drops out. Person 0xFFFF means none, so player 3
    // stays in the roster without a body.
    ASSERT_EQ(ClientRoster.count, 2);
    EXPECT_EQ(ClientRoster.entries[0].person, dcb_ByNetIndex(9));
    EXPECT_EQ(ClientRoster.entries[1].person, nullptr);
    // 200 players at three bytes each would take 600 bytes, and only three follow.
    const uint8_t lying[] = { 200, 1, 0, 0 };
    client_OnTeamRoster(nullptr, lying, sizeof lying);
    EXPECT_EQ(ClientRoster.count, 2) << "a malformed roster leaves the old one";
    // Pings go to entries in use; odd bytes at the end and bad numbers are skipped.
    const uint8_t pings[] = { 2, 0x2C, 0x01, 77, 5, 0, 3, 10 };
    // Entries are three bytes long: a player number, then the ping with its low byte first, so 2C
    // 01 is 300. The closing 3, 10 is one byte short of an entry.
    client_OnPingListStatus(nullptr, pings, sizeof pings);
    EXPECT_EQ(Entry(2).ping, 300);
    // Markers go to the HUD's table: code 2 is blue, code 14 names no
    // colour and is dropped, flag 0x20 removes; a full timed list (256
    // entries) drops the rest.
    const uint8_t blue[] = { 5, 0, 1, 2, 1 }, bad[] = { 6, 0, 1, 14, 1 }, off[] = { 5, 0, 0, 0, 0x20 };
    client_OnMapMarker(nullptr, blue, 5);
    client_OnMapMarker(nullptr, bad, 5);
    client_OnMapMarker(nullptr, blue, 4); // short: ignored
    EXPECT_EQ(MapMarkers[0].object, 5);
    EXPECT_EQ(MapMarkers[0].colour, 0xFF204080u);
    EXPECT_EQ(MapMarkers[0].life, MAP_MARKER_LIFE);
    // An object of -1 marks a free place, so neither the unknown colour nor the short message has
    // used one up.
    EXPECT_EQ(MapMarkers[1].object, -1);
    client_OnMapMarker(nullptr, off, 5);
    EXPECT_EQ(MapMarkers[0].object, -1);
    // Objects 0 to 299 each want a place of their own. The first 256 fill the timed part, so its
    // last place holds object 255.
    for (int i = 0; i < 300; i++) {
        const uint8_t m[] = { (uint8_t)i, (uint8_t)(i >> 8), 1, 1, 1 };
        client_OnMapMarker(nullptr, m, 5);
    }
    EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED - 1].object, MAP_MARKERS_TIMED - 1);
    EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED].object, -1) << "never into the persistent list";
    client_OnMapMarkersClear(nullptr, nullptr, 0);
    EXPECT_EQ(MapMarkers[0].object, -1);
}

TEST_F(StatusTest, OnTheHostTheOrdersToLeaveChangeNothing)
{
    LocalServer = 1;
    const uint8_t reason[4] = { 1, 0, 0, 0 };
    client_OnLeave(nullptr, reason, 4);
    const uint8_t order = 5;
    // The handler is looked up by its id in the catalogue, as a received message would be.
    for (const MessageHandlerEntry* r = ClientCatalogue; r->context; r++)
        if (r->id == SC_END_ORDER) r->handler(nullptr, &order, 1);
    // Code 5 gives end code 10 on a remote client, as the table below shows, so the 0 here is the
    // host's doing.
    EXPECT_EQ(MissionEndCode, 0);
    LocalServer = 0;
    struct Case
    {
        uint8_t code;
        int32_t endCode;
    } cases[] = { { 3, 7 }, { 4, 9 }, { 5, 10 }, { 6, 11 } };
    // The end codes are no fixed distance from the order codes, 3 to 7 but 4 to 9, so each pair is
    // checked by itself.
    for (const Case& c : cases) {
        MissionEndCode = 0;
        for (const MessageHandlerEntry* r = ClientCatalogue; r->context; r++)
            if (r->id == SC_END_ORDER) r->handler(nullptr, &c.code, 1);
        EXPECT_EQ(MissionEndCode, c.endCode) << (int)c.code;
    }
    MissionEndCode = 0;
}

TEST_F(StatusTest, PingsAndChecksAreAnswered)
{
    const uint8_t ping[] = { 0x10, 0, 0, 0, 1 };
    client_OnPing(nullptr, ping, 5);
    ASSERT_EQ(CountSent(CS_PING), 1);
    // The ping came with 1 in its fifth byte and goes back with 0 there, which tells an answer
    // from a question.
    EXPECT_EQ(client_SentMessage(0)->data[4], 0);
    const uint8_t acrc[] = { 250, 0x34, 0x12 }; // no such ammunition: 0 ^ value
    client_OnAcrcRequest(nullptr, acrc, 3);
    // The answer to the ping is still at the front of the list, so the newest message is taken.
    const ClientSentMessage* a = client_SentMessage(client_SentCount() - 1);
    ASSERT_EQ(a->id, CS_ACRC);
    EXPECT_EQ(le_U32(a->data + 1), 0x1234u);
    // The value comes back twice, first as it was sent and then combined with the checksum of the
    // ammunition. That is 0 for an unknown number, and 0 ^ 0x1234 leaves 0x1234.
    EXPECT_EQ(le_U32(a->data + 5), 0x1234u);
    GameOverMsg over = {};
    over.winner = 2;
    over.values[29] = -1;
    uint8_t b[128];
    const int32_t n = clstatus_WriteGameOver(&over, b, sizeof b);
    // The closing 60 bytes are the 30 values at two bytes each. The -1 in the last of them shows
    // that they are signed and that none is cut off.
    EXPECT_EQ(n, 1 + 2 + 2 + 1 + 1 + 1 + 1 + 1 + 60);
    client_OnGameOver(nullptr, b, n);
    EXPECT_EQ(ClientGameOver, 1);
    EXPECT_EQ(ClientGameOverInfo.msg.winner, 2);
    EXPECT_EQ(ClientGameOverInfo.msg.values[29], -1);
    // The end of the game also makes the client ask for the statistics, once.
    EXPECT_EQ(CountSent(CS_STATS_REQUEST), 1);
}

} // namespace
