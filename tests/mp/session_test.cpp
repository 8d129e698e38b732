// The session record and the server info text: their wire forms, the
// parser's limits and its handling of broken entries, the server's fill of
// the record, the fetches of both by a client over the loopback buffers, and
// the ways a client's wait ends without an answer.
#include "mp/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "game/qendar.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/datablock.h"
#include "mp/loop.h"
#include "mp/msgids.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "platform/platform.h"
#include "support/worldfixture.h"
#include "world/bms.h"
#include "world/dcb.h"

namespace {

// ---- byte helpers for hand-made info texts --------------------------------------------------

std::string U32(uint32_t v)
{
    uint8_t b[4];
    le_PutU32(b, v);
    return std::string((const char*)b, 4);
}
std::string Key(const char* k)
{
    return std::string(k) + '\0';
}
// A text entry: key, length, the text and its NUL.
std::string TextEntry(const char* key, const std::string& text)
{
    return Key(key) + U32((uint32_t)text.size() + 1) + text + '\0';
}
std::string TypeEntry(int32_t type)
{
    return Key("GAMETYPE") + U32(4) + U32((uint32_t)type);
}
int32_t Read(const std::string& bytes, ServerInfoText* out)
{
    return client_ReadInfoText((const uint8_t*)bytes.data(), bytes.size(), out);
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        worldtest_StartSession(0x12345, 0, 1, 1);
        ServerGameType = 2;
        HostSessionFlags = 0;
        LoadingAbort = 0;
        mission_SetName("Harbour Raid");
        str_Copy(MissionFileName, sizeof MissionFileName, "m05.bms");
        svclog_Clear();
    }
    void TearDown() override
    {
        ServerGameType = 2;
        LoadingAbort = 0;
        mission_SetName("");
        bytebuf_Release(&ServerBlocks.data);
        bytebuf_Release(&ClientInfoBytes);
        worldtest_EndSession();
    }
};

// ---- the info text ------------------------------------------------------------------------

TEST_F(SessionTest, InfoTextRoundTripNamesTheMissionByTitleOnlyInGameTypeTwo)
{
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "Friday Night");
    str_Copy(GameSettings.servermsg, sizeof GameSettings.servermsg, "No camping");
    const struct
    {
        int32_t type;
        const char* mission;
    } cases[] = { { 2, "Harbour Raid" }, { 7, "m05.bms" } };
    for (const auto& c : cases) {
        ServerGameType = c.type;
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(server_BuildInfoText(&b), 0);
        ServerInfoText got;
        EXPECT_EQ(client_ReadInfoText(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b), &got), 4);
        EXPECT_STREQ(got.serverName, "Friday Night");
        EXPECT_STREQ(got.missionName, c.mission) << c.type;
        EXPECT_EQ(got.gameType, c.type);
        EXPECT_STREQ(got.customText, "No camping");
        bytebuf_Release(&b);
    }
    // The first entry byte for byte: key, length 13 (with the NUL), text.
    ByteBuffer b;
    bytebuf_Init(&b);
    server_BuildInfoText(&b);
    const std::string head = Key("SERVERNAME") + U32(13) + std::string("Friday Night", 13);
    EXPECT_EQ(std::string((const char*)bytebuf_GetData(&b), head.size()), head);
    bytebuf_Release(&b);
}

TEST_F(SessionTest, InfoTextKeepsItsLimitsAndClampsTheGameType)
{
    const std::string name40(40, 'n'), mission80(80, 'm'), custom600(600, 'c');
    ServerInfoText got;
    EXPECT_EQ(Read(TextEntry("SERVERNAME", name40) + TextEntry("MISSIONNAME", mission80)
                      + TextEntry("CUSTOMTEXT", custom600) + TypeEntry(12),
                  &got),
        4);
    EXPECT_EQ(std::string(got.serverName), name40.substr(0, 31));
    EXPECT_EQ(std::string(got.missionName), mission80.substr(0, 63));
    EXPECT_EQ(std::string(got.customText), custom600.substr(0, 511));
    EXPECT_EQ(got.gameType, 8);
    const struct
    {
        int32_t in, out;
    } types[] = { { -3, 0 }, { 0, 0 }, { 5, 5 }, { 8, 8 }, { 9, 8 } };
    for (const auto& t : types) {
        Read(TypeEntry(t.in), &got);
        EXPECT_EQ(got.gameType, t.out) << t.in;
    }
}

TEST_F(SessionTest, MalformedEntriesAreDroppedAndTheRestKept)
{
    const std::string name = TextEntry("SERVERNAME", "Hill");
    const std::string type = TypeEntry(3);
    const struct
    {
        const char* what;
        std::string bytes;
        const char* server;
        int32_t type;
        const char* custom;
    } cases[] = {
        // The length runs past the end: nothing after the good entry is read.
        { "length past the end", name + Key("CUSTOMTEXT") + U32(50) + "short", "Hill", 0, "" },
        { "huge length", name + Key("MISSIONNAME") + U32(0xFFFFFFF0u) + "x", "Hill", 0, "" },
        // A text without its NUL is skipped by its length; what follows counts.
        { "missing NUL", Key("SERVERNAME") + U32(4) + "Hill" + type, "", 3, "" },
        { "empty text", Key("CUSTOMTEXT") + U32(0) + name, "Hill", 0, "" },
        { "short game type", Key("GAMETYPE") + U32(2) + "ab" + name, "Hill", 0, "" },
        { "key without its end", name + "GAMETY", "Hill", 0, "" },
        { "no room for the length", name + Key("GAMETYPE") + "ab", "Hill", 0, "" },
        { "name past 1024 bytes", Key("SERVERNAME") + U32(1100) + std::string(1099, 'x') + '\0' + type, "", 3,
            "" },
    };
    for (const auto& c : cases) {
        ServerInfoText got;
        memset(&got, 0x55, sizeof got);
        EXPECT_EQ(Read(c.bytes, &got), -1) << c.what;
        EXPECT_STREQ(got.serverName, c.server) << c.what;
        EXPECT_EQ(got.gameType, c.type) << c.what;
        EXPECT_STREQ(got.customText, c.custom) << c.what;
        EXPECT_STREQ(got.missionName, "") << c.what;
    }
    // Other keys are no fault: skipped by their length, even holding zeros.
    ServerInfoText got;
    EXPECT_EQ(Read(Key("FUTURE") + U32(6) + std::string("a\0b\0c\0", 6) + name + Key("") + U32(0), &got), 1);
    EXPECT_STREQ(got.serverName, "Hill");
    EXPECT_EQ(Read("", &got), 0);
    // A later entry of a key replaces the earlier text whole, leaving nothing
    // of it behind the new NUL.
    EXPECT_EQ(Read(TextEntry("SERVERNAME", "Friday Night") + TextEntry("SERVERNAME", "Hi"), &got), 2);
    EXPECT_EQ(std::string(got.serverName, sizeof got.serverName), std::string("Hi") + std::string(30, '\0'));
}

// ---- the session record ------------------------------------------------------------------

TEST_F(SessionTest, RecordGoesOutFieldByFieldAndComesBack)
{
    SessionInfo s = {};
    for (int i = 0; i < 32; i++) {
        s.key[i] = (uint8_t)(i + 1);
        s.secondKey[i] = (uint8_t)(0xA0 + i);
    }
    s.value = 0xBEEF;
    s.maxPlayers = 16;
    s.gameType = 7;
    s.flags = 0x4204;
    str_Copy(s.serverName, sizeof s.serverName, "Friday");
    str_Copy(s.missionFile, sizeof s.missionFile, "m05.bms");
    str_Copy(s.missionTitle, sizeof s.missionTitle, "Harbour Raid");
    uint8_t b[SESSION_RECORD_BYTES];
    session_Write(&s, b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(le_U32(b + 32), 0xBEEFu);
    EXPECT_EQ(le_I32(b + 36), 16);
    EXPECT_EQ(le_I32(b + 40), 7);
    EXPECT_EQ(le_I32(b + 44), 0x4204);
    EXPECT_STREQ((const char*)b + 48, "Friday");
    EXPECT_STREQ((const char*)b + 80, "m05.bms");
    EXPECT_STREQ((const char*)b + 112, "Harbour Raid");
    EXPECT_EQ(b[144], 0xA0);
    EXPECT_EQ(b[175], 0xA0 + 31);
    SessionInfo back;
    ASSERT_EQ(session_Read(b, sizeof b, &back), 0);
    EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);
    // A short record is refused whole; a text that fills its field is cut.
    EXPECT_EQ(session_Read(b, sizeof b - 1, &back), -1);
    EXPECT_EQ(back.value, 0u);
    memset(b + 48, 'z', 32);
    ASSERT_EQ(session_Read(b, sizeof b, &back), 0);
    EXPECT_EQ(std::string(back.serverName), std::string(31, 'z'));
    EXPECT_STREQ(back.missionFile, "m05.bms");
}

// The library generator worked by hand (multiplier 214013, increment 2531011,
// 15 bits from bit 16), from a known state.
int32_t LibRand(uint32_t* state)
{
    *state = *state * 214013u + 2531011u;
    return (int32_t)((*state >> 16) & 0x7FFF);
}

TEST_F(SessionTest, TheServerFillsTheRecordFromTheClockAndTheLibraryGenerator)
{
    GameSettings.maxplayers = 12;
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "Friday");
    ServerBlocks.settingsId = 0;
    // Clock 0x12345: its low 16 bits are 0x2345, and 0xF345 is negative.
    const uint32_t clocks[] = { 0x12345, 0x1F345 };
    for (uint32_t clock : clocks) {
        plat_SetTestClock(clock);
        math_LibSeed(77);
        uint32_t state = 77;
        int32_t tick = (int16_t)(clock & 0xFFFF);
        SessionInfo s;
        ASSERT_EQ(game_InitSessionInfo(&s), 0);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(s.key[i], (uint8_t)((uint32_t)(tick * LibRand(&state)) >> 8)) << i;
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(s.secondKey[i], (uint8_t)((uint32_t)(tick * LibRand(&state)) >> 8)) << i;
        EXPECT_EQ(s.value, ((clock & 0xFFFF) * (clock & 0xFFFF)) & 0xFFFF);
        EXPECT_EQ(s.maxPlayers, 12);
        EXPECT_EQ(s.gameType, 2);
        EXPECT_EQ(s.flags, 0x4204);
        EXPECT_STREQ(s.serverName, "Friday");
        EXPECT_STREQ(s.missionFile, "m05.bms");
        EXPECT_STREQ(s.missionTitle, "Harbour Raid");
        // What the server hands out is that record.
        uint8_t b[SESSION_RECORD_BYTES];
        session_Write(&s, b);
        EXPECT_EQ(memcmp(ServerBlocks.settings, b, sizeof b), 0);
    }
    EXPECT_EQ(ServerBlocks.settingsId, 2u); // one session a fill

    // A dedicated host counts one player less, and no more than 51; a network
    // host records the front end's flags.
    const struct
    {
        int32_t configured, hasPlayer, expected;
    } limits[] = { { 12, 0, 11 }, { 60, 1, 51 }, { 0, 0, 0 } };
    NetGame = 1;
    HostSessionFlags = 0x808;
    for (const auto& l : limits) {
        GameSettings.maxplayers = l.configured;
        ServerHasPlayer = l.hasPlayer;
        SessionInfo s;
        game_InitSessionInfo(&s);
        EXPECT_EQ(s.maxPlayers, l.expected) << l.configured;
        EXPECT_EQ(s.flags, 0x808);
    }
}

TEST_F(SessionTest, AClockThatStandsOnZeroStillGivesASessionValue)
{
    // Low 16 bits 0 (and 0x8000: its square is a multiple of 65536) give a
    // product of 0 however often the standing clock is read.
    for (uint32_t clock : { 0x30000u, 0x38000u }) {
        plat_SetTestClock(clock);
        SessionInfo s;
        game_InitSessionInfo(&s);
        EXPECT_GT(s.value, 0u);
        EXPECT_LT(s.value, 65536u);
    }
}

TEST_F(SessionTest, TheServerFetchesItsOwnTextByCopying)
{
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "Local");
    ServerGameType = 5;
    ASSERT_EQ(server_BuildInfoText(&ServerBlocks.data), 0);
    memset(&ServerInfo, 0x55, sizeof ServerInfo);
    EXPECT_EQ(game_FetchServerInfo(), SESSION_WAIT_DONE);
    EXPECT_STREQ(ServerInfo.serverName, "Local");
    EXPECT_STREQ(ServerInfo.missionName, "m05.bms");
    EXPECT_EQ(ServerInfo.gameType, 5);
    EXPECT_EQ(bytebuf_GetSize(&ClientInfoBytes), bytebuf_GetSize(&ServerBlocks.data));
}

TEST_F(SessionTest, StartingTheLocalServerStartsTheSessionCountOver)
{
    ServerBlocks.settingsId = 9;
    Client.pollCount = 40;
    Client.joinResult = -7;
    game_StartLocalServer();
    EXPECT_EQ(ServerBlocks.settingsId, 0u);
    EXPECT_EQ(Client.pollCount, 0u);
    EXPECT_EQ(Client.joinResult, 0);
    EXPECT_NE(ServerPlayerTable, nullptr);
    // The server's own status record starts with it.
    EXPECT_NE(ServerState.startTick, 0u);
    SessionInfo s;
    game_InitSessionInfo(&s);
    EXPECT_EQ(ServerBlocks.settingsId, 1u);
    server_Shutdown();
}

// ---- a client's fetch over the loopback ----------------------------------------------------------

int32_t s_frames;
int32_t s_escapeAfter;
bool s_serverRuns;
bool s_chatter;

// While the client waits, 16 ms pass and (unless it is away) the server's
// frame runs. With chatter on, a message is queued every frame, so every send
// step sends a packet.
void Pump()
{
    plat_AdvanceTestClock(16);
    if (s_serverRuns) server_Update();
    if (s_chatter) client_SendToServer(CS_POOF, 0, 0, nullptr, 0);
    s_frames++;
}
int32_t KeyAfterBound()
{
    return s_frames > s_escapeAfter ? KEY_ESCAPE : 0;
}

class SessionLoopTest : public SessionTest
{
protected:
    ClientWaitHooks savedWait = ClientWait;
    void SetUp() override
    {
        SessionTest::SetUp();
        GameSettings.maxplayers = 8;
        NetGame = 1;
        LoopOwnPlayerId = 1;
        ServerState.connectionType = 2;
        ServerGameType = 7;
        ASSERT_EQ(dcb_AllocPools(), 0);
        server_Init();
        client_Init();
        client_ResetBlocks();
        client_ClearSent();
        s_frames = 0;
        s_escapeAfter = 1000;
        s_serverRuns = true;
        s_chatter = false;
        ClientWait = { nullptr, Pump, KeyAfterBound };
    }
    void TearDown() override
    {
        ClientWait = savedWait;
        client_Shutdown();
        server_Shutdown();
        dcb_FreePools();
        ServerState.connectionType = 0;
        ClientConnectionLost = ClientSessionLeft = 0;
        bytebuf_Release(&ClientBlocks.data);
        SessionTest::TearDown();
    }
    static std::vector<const ClientSentMessage*> Sent(int id)
    {
        std::vector<const ClientSentMessage*> out;
        for (int i = 0; i < client_SentCount(); i++)
            if (client_SentMessage(i)->id == id) out.push_back(client_SentMessage(i));
        return out;
    }
};

TEST_F(SessionLoopTest, AClientFetchesTheInfoTextInPiecesOverTheLoopback)
{
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "Friday");
    // 127 characters of message: the text needs two pieces.
    std::string message(127, 'w');
    str_Copy(GameSettings.servermsg, sizeof GameSettings.servermsg, message.c_str());
    ASSERT_EQ(server_BuildInfoText(&ServerBlocks.data), 0);
    server_CountInfoVersion();
    ASSERT_GT(bytebuf_GetSize(&ServerBlocks.data), BLOCK_CHUNK_DATA);

    EXPECT_EQ(game_RequestServerInfo(), SESSION_WAIT_DONE);
    EXPECT_STREQ(ServerInfo.serverName, "Friday");
    EXPECT_STREQ(ServerInfo.missionName, "m05.bms");
    EXPECT_EQ(ServerInfo.gameType, 7);
    EXPECT_EQ(std::string(ServerInfo.customText), message);
    EXPECT_EQ(bytebuf_GetSize(&ClientInfoBytes), bytebuf_GetSize(&ServerBlocks.data));
    // Asked first with no body, then for the rest from byte 200.
    auto asks = Sent(CS_BLOCK_REQUEST);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0]->length, 0);
    ASSERT_EQ(asks[1]->length, 8);
    EXPECT_EQ(le_U32(asks[1]->data), ServerBlocks.dataId);
    EXPECT_EQ(le_U32(asks[1]->data + 4), 200u);
    EXPECT_EQ(LoadingAbort, 0);
}

TEST_F(SessionLoopTest, AClientGetsTheSessionRecordTheServerFilled)
{
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "Friday");
    SessionInfo server;
    ASSERT_EQ(game_InitSessionInfo(&server), 0);
    SessionInfo got;
    EXPECT_EQ(game_RequestSessionSettings(&got), SESSION_WAIT_DONE);
    EXPECT_EQ(memcmp(&got, &server, sizeof got), 0);
    EXPECT_STREQ(ClientBlocks.serverDescription, "Friday");
    EXPECT_STREQ(ClientBlocks.missionName, "m05.bms");
    EXPECT_STREQ(ClientBlocks.thirdText, "Harbour Raid");
}

TEST_F(SessionLoopTest, AWaitWithoutAnAnswerEndsOnAbortEscapeOrADrop)
{
    ServerInfoText junk;
    memset(&junk, 'j', sizeof junk);
    junk.serverName[INFO_SERVER_NAME - 1] = 0;
    s_serverRuns = false; // the server never answers

    // The abort flag already set: no wait at all, and the old fields go.
    LoadingAbort = 1;
    ServerInfo = junk;
    EXPECT_EQ(game_RequestServerInfo(), SESSION_WAIT_ABORTED);
    EXPECT_STREQ(ServerInfo.serverName, "");
    EXPECT_EQ(s_frames, 0);

    // Escape sets the flag. The send step ran at the start and then whenever
    // more than 50 ms had passed: at 64 and 128 ms of a 160 ms wait.
    LoadingAbort = 0;
    s_escapeAfter = 9;
    msgbuf_Clear(&LoopClientToServer);
    s_chatter = true;
    ServerInfo = junk;
    EXPECT_EQ(game_RequestServerInfo(), SESSION_WAIT_ABORTED);
    EXPECT_EQ(LoadingAbort, 1);
    EXPECT_EQ(s_frames, 10);
    EXPECT_EQ(LoopClientToServer.count, 3u);
    EXPECT_STREQ(ServerInfo.serverName, "");

    // The connection drops: the settings wait ends with the record cleared.
    s_chatter = false;
    LoadingAbort = 0;
    s_escapeAfter = 1000;
    ClientWait.pump = [] {
        Pump();
        if (s_frames == 5) ClientConnectionLost = 1;
    };
    s_frames = 0;
    SessionInfo s;
    memset(&s, 0x77, sizeof s);
    LocalServer = 0; // a joining client asks for the record
    EXPECT_EQ(game_InitSessionInfo(&s), SESSION_WAIT_DROPPED);
    EXPECT_EQ(s_frames, 5);
    EXPECT_EQ(s.value, 0u);
    EXPECT_EQ(LoadingAbort, 0);
}

} // namespace
