// The join sequence: a listen server's own client joining over the loopback
// buffers up to the game, the join checks and their denials, the pace of the
// world transfer, and a player's entry into the mission.
#include "mp/serverjoin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mp/bans.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/joinwire.h"
#include "mp/loop.h"
#include "mp/msgids.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "mp/worldxfer.h"
#include "platform/platform.h"
#include "soldiers/charattr.h"
#include "soldiers/msglog.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "worlddefs.h"

namespace {

// One message as id and raw payload bytes. It serves both for what the client's table handled and
// for what Queued() copies from a slot's channel.
struct Received
{
    int id;
    std::string payload;
};
// Filled by Tap in the order the client handles messages. A test clears it between phases, so that
// Ids() and First() answer for the current phase alone.
std::vector<Received> received;
// The client catalogue's rows indexed by id, filled in SetUp. An id without a row stays null, and
// Tap then just records the message.
const MessageHandlerEntry* catalogueRow[256];

// A client table that notes every message, then runs the catalogue's handler.
template <int ID>
void Tap(void* user, const uint8_t* p, int32_t n)
{
    // The message is noted before its handler runs, so anything the handler sets off is recorded
    // after it. A null p becomes an empty payload whatever n says.
    received.push_back({ ID, std::string((const char*)p, p ? (size_t)n : 0) });
    if (catalogueRow[ID]) catalogueRow[ID]->handler(user, p, n);
}
// Builds one row for each id from 0 up. A handler is not told which id it was called for, so every
// row gets its own instance of Tap with the id baked in. The closing row with a null context is
// the end mark that the loops over the catalogues also stop at.
template <size_t... I>
std::vector<MessageHandlerEntry> TapTable(std::index_sequence<I...>)
{
    return { MessageHandlerEntry{ (uint32_t)I, &MsgTableContext, Tap<(int)I>, 0 }..., { 0, nullptr, nullptr, 0 } };
}

// Frames pumped since SetUp; KeyAfterBound compares it with s_escapeAfter.
int32_t s_frames;
int32_t s_escapeAfter;

// What the host's wait loops do while they wait: the server's frame runs and
// 16 ms pass.
void HostPump()
{
    // The clock moves before the update, so the server's frame already sees the new time.
    plat_AdvanceTestClock(16);
    server_Update();
    s_frames++;
}
// Presses Escape once more than s_escapeAfter frames have been pumped. With the 3000 from SetUp
// that is 48 seconds of test time, so a join that gets stuck ends as WAIT_LEFT and fails its check
// instead of hanging the run.
int32_t KeyAfterBound()
{
    return s_frames > s_escapeAfter ? KEY_ESCAPE : 0;
}

class JoinTest : public ::testing::Test
{
public:
    // The link is started with a bare pointer into this vector, so it is a member, which outlives
    // SetUp and is still there when client_Shutdown runs.
    std::vector<MessageHandlerEntry> tap;
    // The three saved hooks are taken when the fixture is constructed, before SetUp or a test body
    // can replace them. TearDown puts them back.
    ServerAddressFn savedAddress = ServerPlayerAddress;
    ServerReloadWeaponsFn savedReload = ServerReloadWeapons;
    ClientWaitHooks savedWait = ClientWait;
    void SetUp() override
    {
        worldtest_StartSession(1000, 1, 1, 1);
        GameSettings.maxplayers = 8;
        GameSettings.dedicated = 0;
        str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "Friday");
        str_Copy(MissionFileName, sizeof MissionFileName, "m01.bms");
        // The host's own player id. FillWorld gives the person at index 0 the same id, which makes
        // that person the host's body.
        LoopOwnPlayerId = 1;
        ServerGameType = GT_TDM;
        MissionEndCode = 0;
        ServerState.connectionType = 2;
        ASSERT_EQ(StartTestWorld(), 0);
        bans_Clear();
        msglog_Clear();
        server_Init();
        client_Init();
        // catalogueRow is a global that outlives each test, so it is emptied before the rows are
        // entered again.
        memset(catalogueRow, 0, sizeof catalogueRow);
        for (const MessageHandlerEntry* r = ClientCatalogue; r->context; r++) catalogueRow[r->id] = r;
        // Rows for ids 0 to 103, followed by the end mark.
        tap = TapTable(std::make_index_sequence<104>());
        tap[0].handler = msg_EmptyHandler; // id 0 is never sent
        client_StartLink(tap.data(), 1);
        // Whatever was recorded or sent while the link started is dropped, so a test sees its own
        // traffic from the first message on.
        received.clear();
        client_ClearSent();
        s_frames = 0;
        s_escapeAfter = 3000;
        ClientWait = { nullptr, HostPump, KeyAfterBound };
    }
    void TearDown() override
    {
        // The hooks go back first, then the client is shut down before the server and the world
        // last. The session globals that SetUp changed are reset as well, since the next test runs
        // in the same process.
        ClientWait = savedWait;
        ServerPlayerAddress = savedAddress;
        ServerReloadWeapons = savedReload;
        client_Shutdown();
        server_Shutdown();
        EndTestWorld();
        ServerGameType = 2;
        ServerState.connectionType = 0;
        worldtest_EndSession();
    }
    static std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (const Received& r : received) ids.push_back(r.id);
        return ids;
    }
    // The result points into received, so it is good until the list is cleared or grows. It is
    // null when no such message came.
    static const Received* First(int id)
    {
        for (const Received& r : received)
            if (r.id == id) return &r;
        return nullptr;
    }
    // A world: statics, 20 moving objects, the host's body and a second person,
    // 7 markers and 450 bytes of group data.
    static void FillWorld()
    {
        for (int i = 0; i < 3; i++) {
            WireStatic s = {};
            s.itemId = (int16_t)(100 + i);
            xfer_PutStatic(i, &s);
        }
        // The indices run 100, 150 and so on to 1050. The gaps make the transfer pass over empty
        // places between objects.
        for (int i = 0; i < 20; i++) {
            WireMoving m = {};
            m.itemId = 6006;
            xfer_PutMoving(100 + i * 50, &m, 0);
        }
        // The same record is put twice: at index 0 with player id 1 as the host's body, then at
        // index 40 with player id 0 as a person who belongs to no player here.
        WirePerson p = {};
        p.kind = 3;
        p.itemId = 1;
        p.playerId = 1;
        xfer_PutPerson(0, &p);
        p.playerId = 0;
        xfer_PutPerson(40, &p);
        for (int i = 0; i < 7; i++) {
            WireMarker m = {};
            m.itemId = (int16_t)(6000 + i);
            xfer_PutMarker(i, &m);
        }
        // 450 bytes do not divide evenly into pieces of 200, so the transfer has to end with a
        // short piece of 50.
        std::vector<uint8_t> group(450, 0x5C);
        xfer_SetGroupData(group.data(), (int32_t)group.size());
    }
};

// The whole join of the host's own client; serverName is what SC_SERVER_NAMES
// is expected to carry before the mission's name.
static void HostJoinsAndEntersTheGame(const std::string& serverName)
{
    JoinTest::FillWorld();
    // The host sits in slot 0, and its body is the first item, matching the person FillWorld put
    // at index 0.
    PlayerSlot* host = &PlayerSlots[0];
    host->object = &OItems[0];

    client_SendJoinRequest(0);
    int32_t result = 0;
    // A result of 0 means no answer yet. The loop gives up after 50 frames, 800 ms of test time,
    // and the check below then fails.
    for (int i = 0; i < 50 && result == 0; i++) {
        HostPump();
        result = client_PollJoinAnswer();
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(host->state, SLOT_ADMITTED);
    // The probe first, 512 bytes, answered at once with the poll count.
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0].id, SC_LINK_PROBE);
    EXPECT_EQ(received[0].payload.size(), 512u);
    EXPECT_EQ(received[1].id, SC_JOIN_ANSWER);
    EXPECT_EQ(received[1].payload.size(), 23u);
    EXPECT_EQ(received[2].id, SC_REPORT_INTERVAL);
    // The client's answer to the probe is looked up in its log of sent messages. Should there be
    // several, the last one decides.
    bool answered = false;
    for (int i = 0; i < client_SentCount(); i++)
        if (client_SentMessage(i)->id == CS_LINK_PROBE_ANSWER) answered = client_SentMessage(i)->length == 16 + 244;
    EXPECT_TRUE(answered);

    received.clear();
    ASSERT_EQ(client_WaitConfigured(), WAIT_DONE);
    EXPECT_EQ(host->state, SLOT_CONFIGURED);
    // The order matters as much as the content: names, settings, six command words, then the four
    // closing messages, with SC_CONFIG_DONE last because it ends the client's wait.
    const std::vector<int> config = { SC_SERVER_NAMES, SC_GAME_SETTINGS, SC_COMMAND_WORD, SC_COMMAND_WORD,
        SC_COMMAND_WORD, SC_COMMAND_WORD, SC_COMMAND_WORD, SC_COMMAND_WORD, SC_CONFIG_EXTRA, SC_MISSION_HEADER,
        SC_SLOT_FLAGS, SC_CONFIG_DONE };
    EXPECT_EQ(JoinTest::Ids(), config);
    EXPECT_EQ(JoinTest::First(SC_GAME_SETTINGS)->payload.size(), 48u);
    EXPECT_EQ(JoinTest::First(SC_MISSION_HEADER)->payload.size(), 616u);
    EXPECT_EQ(JoinTest::First(SC_CONFIG_EXTRA)->payload.size(), 0u);
    // A LAN game names its server; the mission's file name follows.
    EXPECT_EQ(JoinTest::First(SC_SERVER_NAMES)->payload, serverName + std::string("\0m01.bms\0", 9));
    EXPECT_EQ(Client.commandWords[0][1], 5); // the word is registered once
    EXPECT_EQ(Client.commandWords[1][1], 0);

    received.clear();
    // This one wait carries the whole transfer, as HostPump runs the server's frames from inside
    // it.
    ASSERT_EQ(client_WaitWorld(), WAIT_DONE);
    EXPECT_EQ(host->state, SLOT_WORLD_SENT);
    EXPECT_EQ(Client.loadingStage, 6);
    // Messages are counted by id, because here the number of each kind matters. Three statics
    // share one batch, each moving object and person has a message of its own, and seven markers
    // at five to a batch make two.
    int counts[256] = {};
    for (const Received& r : received) counts[r.id]++;
    EXPECT_EQ(counts[SC_SERVER_VALUE], 1);
    EXPECT_EQ(counts[SC_STATIC_BATCH], 1);
    EXPECT_EQ(counts[SC_CREATE_ITEM], 20);
    EXPECT_EQ(counts[SC_CREATE_PERSON], 2);
    EXPECT_EQ(counts[SC_MARKER_BATCH], 2);
    EXPECT_EQ(counts[SC_EXTRA_OBJECTS], 3); // 200, 200 and 50 bytes
    EXPECT_EQ(received.back().id, SC_WORLD_DONE);
    // The end of the transfer does not end the loading. The flag stays up until the entry below
    // has been answered.
    EXPECT_EQ(ClientWorldLoading, 1);

    received.clear();
    client_SendEnterReport("m01.bms");
    // Both sides have to run: HostPump lets the server take the report and reply, and
    // client_Update handles the replies that lower the flag. Ten frames are the limit.
    for (int i = 0; i < 10 && ClientWorldLoading; i++) {
        HostPump();
        client_Update();
    }
    EXPECT_EQ(host->state, SLOT_IN_GAME);
    EXPECT_EQ(ClientWorldLoading, 0);
    ASSERT_NE(JoinTest::First(SC_SPAWN_LOCAL), nullptr);
    EXPECT_NE(JoinTest::First(SC_PLAYER_RESET), nullptr);
    EXPECT_NE(JoinTest::First(SC_SYNC_START), nullptr);
    // No punt was raised, so the host's own entry report passed the server's checks.
    EXPECT_EQ(host->puntReason, 0);
}

// The expected name is the game_name that SetUp stored.
TEST_F(JoinTest, TheHostsOwnClientJoinsOverTheLoopbackAndEntersTheGame)
{
    HostJoinsAndEntersTheGame("Friday");
}

TEST_F(JoinTest, ASinglePlayerGameJoinsTheSameWay)
{
    // SetUp has already started the server as a network game, so server_Init runs again after both
    // values change. The name is then expected empty, and SC_SERVER_NAMES begins directly with the
    // zero byte before the mission's file name.
    NetGame = 0;
    ServerState.connectionType = 0;
    server_Init();
    HostJoinsAndEntersTheGame("");
}

// A plain TEST without the fixture, as it reads a constant table and needs no session or world.
TEST(ServerCatalogue, HasARowForEveryIdFromThreeTo65ButFourteenAndEighteen)
{
    int rows = 0;
    bool seen[256] = {};
    for (const MessageHandlerEntry* r = ServerCatalogue; r->context; r++, rows++) {
        // A repeated id would be hidden by the seen array, so it is caught here as the row is
        // read.
        EXPECT_FALSE(seen[r->id]) << r->id;
        seen[r->id] = true;
    }
    EXPECT_EQ(rows, SERVER_CATALOGUE_ROWS);
    // Ids 3 to 65 are 63 values, less the two left out makes 61 rows. Every id up to 255 is
    // checked, so a stray row outside the range fails too.
    for (int id = 0; id < 256; id++) EXPECT_EQ(seen[id], id >= 3 && id <= 65 && id != 14 && id != 18) << id;
}

TEST_F(JoinTest, EscapeDuringTheConfigurationWaitLeavesWithoutTheServer)
{
    // With a bound of 0, Escape counts as pressed from the first pumped frame on.
    s_escapeAfter = 0;
    // This pump moves the clock and the frame count but leaves out server_Update, so no reply can
    // arrive and Escape is the one way out of the wait. The second wait leaves as well, because
    // the frame count is not reset.
    ClientWait.pump = []() { plat_AdvanceTestClock(16); s_frames++; };
    EXPECT_EQ(client_WaitConfigured(), WAIT_LEFT);
    EXPECT_EQ(client_WaitWorld(), WAIT_LEFT);
}

// A remote player's join request, handled as the server receives it.
class JoinCheckTest : public JoinTest
{
protected:
    // The slot that server_PlayerAdd handed out. The fixture does not free it; the base TearDown
    // shuts the server down.
    PlayerSlot* remote = nullptr;
    void SetUp() override
    {
        // The base goes first, because a player can be added once the server is initialised.
        JoinTest::SetUp();
        JoinRecord r = {};
        // The address hook in the denial test recognises this player by net id 100, and the name
        // is the one its expected log lines begin with.
        r.netId = 100;
        r.name = "Bob";
        remote = server_PlayerAdd(&r);
        ASSERT_NE(remote, nullptr);
        ASSERT_EQ(remote->state, SLOT_CONNECTED);
        // Messages queued by the adding itself are dropped, so that Queued() starts out empty.
        Drain();
    }
    // Releases the head of the pending list until none is left. This relies on channel_ReleaseNode
    // unlinking the node, or the loop would not end.
    void Drain()
    {
        while (remote->channel.pending.first) channel_ReleaseNode(remote->channel.pending.first);
    }
    // Finds the handler by id in the server's catalogue and calls it with the slot as its user
    // pointer. An id without a row fails the test instead of passing unnoticed.
    static void Call(uint8_t id, PlayerSlot* slot, const uint8_t* p, int32_t n)
    {
        for (const MessageHandlerEntry* r = ServerCatalogue; r->context; r++)
            if (r->id == id) return r->handler(slot, p, n);
        FAIL() << "no row for " << (int)id;
    }
    // The request goes through wire_WriteJoin, so the handler has to parse the bytes of a real
    // message and not a struct handed to it.
    void Join(const JoinRequest& j)
    {
        uint8_t buf[128];
        int32_t n = wire_WriteJoin(&j, buf, sizeof buf);
        Call(CS_JOIN, remote, buf, n);
    }
    // A request that passes the join checks. Tests change one field at a time, so a denial can be
    // traced to that field. The key stays 0 unless a test sets it.
    static JoinRequest Honest()
    {
        JoinRequest j = {};
        j.version = 1;
        j.versionCheck = 1;
        j.protocol = 55;
        j.build = 3;
        j.settingsSize = 176;
        return j;
    }
    // The messages queued for the slot, in order.
    std::vector<Received> Queued()
    {
        // The queue is copied and left as it is. A test that wants to count the next step's
        // messages has to call Drain() in between.
        std::vector<Received> out;
        for (QueuedMessage* m = remote->channel.pending.first; m; m = m->next)
            out.push_back({ m->id, std::string((const char*)m->payload, m->length) });
        return out;
    }
};

TEST_F(JoinCheckTest, DenialsAnswerWithTheirCodeAndLeaveTheSlotDenied)
{
    // One denial: a label for the trace, the connection type, what is spoiled in an honest
    // request, and the expected code and log line. For the ban, change leaves the request alone
    // and edits the ban list.
    struct Case
    {
        const char* what;
        int32_t connection;
        void (*change)(JoinRequest*);
        int32_t code;
        const char* line;
    };
    // Static, so that the lambdas can use it without a capture and still convert to plain function
    // pointers.
    static uint32_t bannedAddress = 0x0100007F;
    const Case cases[] = {
        { "protocol 54", 2, [](JoinRequest* j) { j->protocol = 54; }, -2,
            "Bob was denied entry because client has an older version. (1)" },
        { "version 2", 2, [](JoinRequest* j) { j->version = 2; }, -5,
            "Bob was denied entry because client has a newer version. (2)" },
        { "wrong key", 1, [](JoinRequest* j) { j->joinKey = 17; }, -4,
            "Bob was denied entry because client provided incorrect key. (17)" },
        { "banned address", 2, [](JoinRequest*) { bans_AddAddress(bannedAddress); }, -8,
            "Bob was denied entry because client has been banned from this server." },
        { "client kind 1", 2, [](JoinRequest* j) { j->clientKind = 1; }, -6,
            "Bob was denied entry because client is incompatible with server." },
        { "client kind 2", 2, [](JoinRequest* j) { j->clientKind = 2; }, -6,
            "Bob was denied entry because client is incompatible with server." },
    };
    // Stands in for the address lookup: net id 100 gets the address that one case bans, anyone
    // else gets 0. TearDown restores the real function.
    ServerPlayerAddress = [](uint32_t id, uint32_t* address) -> int32_t {
        *address = id == 100 ? bannedAddress : 0;
        return 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh. A ban left over would deny the later cases with the wrong code,
        // lines[0] has to be this case's line, and a slot still denied would not be answered at
        // all.
        bans_Clear();
        msglog_Clear();
        server_SetSlotState(remote, SLOT_CONNECTED);
        ServerState.connectionType = c.connection;
        JoinRequest j = Honest();
        // The right key is filled in before change runs, so the key is wrong just where the case
        // overwrites it.
        j.joinKey = (uint32_t)ServerState.joinKey;
        c.change(&j);
        Join(j);
        std::vector<Received> q = Queued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].id, SC_JOIN_ANSWER);
        // A denial is the bare 4-byte code, while the answer that admits a player has 23 bytes.
        ASSERT_EQ(q[0].payload.size(), 4u);
        int32_t code;
        memcpy(&code, q[0].payload.data(), 4);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(remote->state, SLOT_DENIED);
        EXPECT_STREQ(GameLogRaw.lines[0].text, c.line);
        // The next case again expects exactly one queued message.
        Drain();
    }
}

TEST_F(JoinCheckTest, ALanJoinIgnoresTheKeyAndTheBanCheckSkipsOtherConnections)
{
    JoinRequest j = Honest();
    j.joinKey = 1; // not the server's key: a LAN game does not ask
    // The ban is entered in capitals and the player is called Bob. The denial at the end shows
    // that names are compared without regard to case.
    bans_AddName("BOB");
    // With type 3 neither the wrong key nor the banned name stops the join. The same request is
    // denied once the type is 2, so the ban check depends on the connection type.
    ServerState.connectionType = 3;
    Join(j);
    EXPECT_EQ(remote->state, SLOT_ACCEPTED);
    std::vector<Received> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, SC_LINK_PROBE);
    EXPECT_EQ(q[0].payload.size(), 512u);
    // The same name is banned where the check runs.
    server_SetSlotState(remote, SLOT_CONNECTED);
    Drain();
    ServerState.connectionType = 2;
    Join(j);
    EXPECT_EQ(remote->state, SLOT_DENIED);
}

TEST_F(JoinCheckTest, ADeniedOrUnansweredSlotIsNotListenedTo)
{
    JoinRequest j = Honest();
    j.protocol = 54;
    Join(j);
    ASSERT_EQ(remote->state, SLOT_DENIED);
    Drain();
    // 16 bytes is the shortest answer the server takes; the same bytes cut to 15 are ignored at
    // the end of this test.
    uint8_t answer[16] = {};
    // These requests belong to later stages of the join. From a denied slot they must change
    // neither the state nor the queue.
    Call(CS_LINK_PROBE_ANSWER, remote, answer, sizeof answer);
    Call(CS_CONFIG_REQUEST, remote, nullptr, 0);
    Call(CS_WORLD_REQUEST, remote, nullptr, 0);
    EXPECT_EQ(remote->state, SLOT_DENIED);
    EXPECT_TRUE(Queued().empty());
    // A second join from a denied slot gets no second answer.
    Join(Honest());
    EXPECT_TRUE(Queued().empty());

    // Accepted but the probe not answered: configuration is not started.
    server_SetSlotState(remote, SLOT_CONNECTED);
    Join(Honest());
    Drain();
    Call(CS_CONFIG_REQUEST, remote, nullptr, 0);
    EXPECT_EQ(remote->state, SLOT_ACCEPTED);
    // The answer admits it with the join answer and the report interval.
    Call(CS_LINK_PROBE_ANSWER, remote, answer, sizeof answer);
    EXPECT_EQ(remote->state, SLOT_ADMITTED);
    std::vector<Received> q = Queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].id, SC_JOIN_ANSWER);
    EXPECT_EQ(q[0].payload.size(), 23u);
    EXPECT_EQ(q[1].id, SC_REPORT_INTERVAL);
    EXPECT_EQ(q[1].payload.size(), 4u);
    // A short answer changes nothing.
    server_SetSlotState(remote, SLOT_ACCEPTED);
    Call(CS_LINK_PROBE_ANSWER, remote, answer, 15);
    EXPECT_EQ(remote->state, SLOT_ACCEPTED);
}

TEST_F(JoinCheckTest, TheConfigurationWaitsWhileTwoMessagesArePending)
{
    // The state is set directly to skip the handshake; a configuration request is heeded from this
    // state.
    server_SetSlotState(remote, SLOT_ADMITTED);
    Call(CS_CONFIG_REQUEST, remote, nullptr, 0);
    ASSERT_EQ(remote->state, SLOT_CONFIGURING);
    uint8_t x = 0;
    // Two filler messages under id 99 hold the channel at the limit. The step then has to add
    // nothing, which keeps a slow player's queue from growing.
    channel_Queue(&remote->channel, 99, MSGD_RELIABLE, -1, &x, 1);
    channel_Queue(&remote->channel, 99, MSGD_RELIABLE, -1, &x, 1);
    server_JoinStep(remote);
    EXPECT_EQ(remote->channel.pending.count, 2);
    Drain();
    // A level-0 player gets every row: names, settings, six words, then the
    // four closing messages.
    int steps = 0;
    std::vector<int> ids;
    // The bound of 20 ends the loop if the configuration does not finish.
    while (remote->state == SLOT_CONFIGURING && steps < 20) {
        server_JoinStep(remote);
        for (const Received& r : Queued()) ids.push_back(r.id);
        Drain();
        steps++;
    }
    // Eight steps queue one message each and the ninth queues the last four, which gives the
    // twelve ids listed below.
    EXPECT_EQ(steps, 9);
    const std::vector<int> want = { SC_SERVER_NAMES, SC_GAME_SETTINGS, SC_COMMAND_WORD, SC_COMMAND_WORD,
        SC_COMMAND_WORD, SC_COMMAND_WORD, SC_COMMAND_WORD, SC_COMMAND_WORD, SC_CONFIG_EXTRA, SC_MISSION_HEADER,
        SC_SLOT_FLAGS, SC_CONFIG_DONE };
    EXPECT_EQ(ids, want);
    EXPECT_EQ(remote->state, SLOT_CONFIGURED);
}

TEST_F(JoinCheckTest, TwentyMovingObjectsOfTwelveHundredTakeThreeSteps)
{
    // Indices 0, 60 and so on to 1140 spread the twenty objects over a range of 1200, so that most
    // places passed on the way are empty.
    for (int i = 0; i < 20; i++) {
        WireMoving m = {};
        m.itemId = 6006;
        xfer_PutMoving(i * 60, &m, 0);
    }
    server_SetSlotState(remote, SLOT_WORLD);
    // Step 2 is the part of the transfer that sends moving objects. Setting it here skips the
    // parts before it.
    remote->worldStep = 2;
    remote->worldCursor = 0;
    // Two messages still pending: the step waits.
    uint8_t x = 0;
    channel_Queue(&remote->channel, 99, MSGD_RELIABLE, -1, &x, 1);
    channel_Queue(&remote->channel, 99, MSGD_RELIABLE, -1, &x, 1);
    server_JoinStep(remote);
    EXPECT_EQ(remote->channel.pending.count, 2);
    EXPECT_EQ(remote->worldCursor, 0);
    Drain();
    std::vector<int> perStep;
    while (remote->worldStep == 2 && perStep.size() < 10) {
        server_JoinStep(remote);
        int n = 0;
        for (const Received& r : Queued()) n += r.id == SC_CREATE_ITEM;
        perStep.push_back(n);
        Drain();
    }
    // Eight objects at most go out in a step: 8, 8 and the remaining 4. The step that sends the
    // last four also moves on to step 3; otherwise a further entry of 0 would follow.
    EXPECT_EQ(perStep, (std::vector<int>{ 8, 8, 4 }));
    EXPECT_EQ(remote->worldStep, 3);
}

TEST_F(JoinCheckTest, MarkersGoFiveToA284ByteBatch)
{
    for (int i = 0; i < 7; i++) {
        WireMarker m = {};
        m.itemId = (int16_t)(6000 + i);
        xfer_PutMarker(i, &m);
    }
    server_SetSlotState(remote, SLOT_WORLD);
    // Step 4 is the part of the transfer that sends markers.
    remote->worldStep = 4;
    remote->worldCursor = 0;
    std::vector<int> counts;
    while (remote->worldStep == 4 && counts.size() < 5) {
        server_JoinStep(remote);
        for (const Received& r : Queued()) {
            EXPECT_EQ(r.id, SC_MARKER_BATCH);
            // A batch has its full 284 bytes even when it is not full. The byte at offset 2 says
            // how many of its markers count, 5 in the first and 2 in the second.
            EXPECT_EQ(r.payload.size(), 284u);
            counts.push_back((uint8_t)r.payload[2]);
        }
        Drain();
    }
    EXPECT_EQ(counts, (std::vector<int>{ 5, 2 }));
}

TEST_F(JoinCheckTest, EntryAfterGameOverGoesToStateNineWithTheGameOver)
{
    remote->object = &OItems[7];
    server_SetSlotState(remote, SLOT_WORLD_SENT);
    ServerState.gameOver = 1;
    server_EnterMission(remote, "m01.bms", 0, 0, ENTER_VERSION);
    EXPECT_EQ(remote->state, SLOT_GAME_OVER);
    std::vector<Received> q = Queued();
    ASSERT_FALSE(q.empty());
    // Other messages may be queued by the entry, but the game over has to be the last of them.
    EXPECT_EQ(q.back().id, SC_GAME_OVER);
    ServerState.gameOver = 0;
}

TEST_F(JoinCheckTest, EntrySendsTheHostsAttributeLocksThenItsOptionSet)
{
    remote->object = &OItems[7];
    server_SetSlotState(remote, SLOT_WORLD_SENT);
    GameSettings.mp_NoCharAbilities = 1;
    GameSettings.mp_NoScopeDrift = 1;
    charattr_Reset();
    client_ApplyCharAttrOptions();  // the host locked its own when the game began
    server_EnterMission(remote, "m01.bms", 0, 0, ENTER_VERSION);
    // The options are cleared before the checks, so a failure does not leave them set for later
    // tests.
    GameSettings.mp_NoCharAbilities = GameSettings.mp_NoScopeDrift = 0;
    // Each message is written as its id in decimal, a colon and its payload. One comparison then
    // covers ids, bytes and order together.
    std::vector<std::string> sent;
    for (const Received& r : Queued())
        if (r.id == SC_CHARATTR_OPTION || r.id == SC_CHARATTR_VALUE)
            sent.push_back(std::to_string(r.id) + ":" + r.payload);
    // Codes 0 and 7, then switches 0 (bit 1) and 7 (bit 4): 0x0012.
    EXPECT_EQ(sent, (std::vector<std::string>{ "62:" + std::string(1, '\0'), "62:\x07", "63:\x12" + std::string(1, '\0') }));
    charattr_Reset();
}

TEST_F(JoinCheckTest, ARestartInPlaceKeepsTheWeapons)
{
    // Static, because the hook is a plain function pointer and its lambda cannot capture a local.
    static int reloads;
    reloads = 0;
    ServerReloadWeapons = [](PlayerSlot*) { reloads++; };
    remote->object = &OItems[7];
    struct Case
    {
        int32_t endCode;
        int want;
    };
    // End code 8 is the restart in place, where the weapons are kept. Codes 0 and 4 each reload
    // them exactly once.
    for (Case c : { Case{ 8, 0 }, Case{ 0, 1 }, Case{ 4, 1 } }) {
        reloads = 0;
        MissionEndCode = c.endCode;
        // The previous round left the slot in the game, so it is put back to the state from which
        // a player enters.
        server_SetSlotState(remote, SLOT_WORLD_SENT);
        server_EnterMission(remote, "m01.bms", 0, 0, ENTER_VERSION);
        EXPECT_EQ(remote->state, SLOT_IN_GAME);
        EXPECT_EQ(reloads, c.want) << c.endCode;
    }
}

TEST_F(JoinCheckTest, TerrainValuesTheClientComputesAlsoMatchOnTheServer)
{
    remote->object = &OItems[7];
    uint32_t hm = 0, cm = 0;
    // Taken from the same terrain the server uses, so the values must agree.
    xfer_TerrainChecksums(&hm, &cm);
    server_SetSlotState(remote, SLOT_WORLD_SENT);
    server_EnterMission(remote, "m01.bms", hm, cm, ENTER_VERSION);
    EXPECT_EQ(remote->puntReason, 0);
    // A client whose height map differs is punted for it; the entry completes.
    server_SetSlotState(remote, SLOT_WORLD_SENT);
    // Flipping the lowest bit is enough to make the height map differ. The punt keeps both values,
    // the client's first and the server's second.
    server_EnterMission(remote, "m01.bms", hm ^ 1, cm, ENTER_VERSION);
    EXPECT_EQ(remote->state, SLOT_IN_GAME);
    EXPECT_EQ(remote->puntReason, 9);
    EXPECT_EQ(remote->puntValues[0], hm ^ 1);
    EXPECT_EQ(remote->puntValues[1], hm);
}

TEST_F(JoinCheckTest, CheckReportsAreKeptWholeAndOnlyFromAdmittedSlots)
{
    // A 4-byte start value, sixty words and two loose bytes, 246 in all. Each byte equals its own
    // position, so the start value reads 0x03020100 in little-endian order.
    std::vector<uint8_t> list(4 + 60 * 4 + 2);
    for (size_t i = 0; i < list.size(); i++) list[i] = (uint8_t)i;
    // Not admitted yet: nothing is kept.
    Call(CS_LIST_CHECK, remote, list.data(), 4 + 3 * 4);
    EXPECT_EQ(remote->listCount, 0);
    server_SetSlotState(remote, SLOT_IN_GAME);
    struct Case
    {
        int32_t length;
        int32_t count;
    };
    // Three words and two loose bytes read three; sixty words read fifty.
    for (Case c : { Case{ 4 + 3 * 4 + 2, 3 }, Case{ (int32_t)list.size(), 50 } }) {
        Call(CS_LIST_CHECK, remote, list.data(), c.length);
        EXPECT_EQ(remote->listCount, c.count);
        EXPECT_EQ(remote->listStart, 0x03020100u);
    }
    // One byte followed by two little-endian words: 7, 1 and 2. The shorter messages below reuse
    // parts of it: its first five bytes give 7 and 1, and the four after the first byte give 1.
    const uint8_t acrc[9] = { 7, 1, 0, 0, 0, 2, 0, 0, 0 };
    Call(CS_ACRC, remote, acrc, 8); // short: ignored
    EXPECT_EQ(remote->acrc[0], 0u);
    Call(CS_ACRC, remote, acrc, 9);
    EXPECT_EQ(remote->acrc[0], 7u);
    EXPECT_EQ(remote->acrc[2], 2u);
    Call(CS_GCRC, remote, acrc, 5);
    EXPECT_EQ(remote->gcrc[1], 1u);
    // A challenge has to be outstanding for the answer to clear it.
    remote->charAttrChallenge = 1;
    Call(CS_CHARATTR, remote, acrc + 1, 4);
    EXPECT_EQ(remote->charAttrChallenge, 0);
    EnvironmentReport e = {};
    e.count = 3;
    // Two words stand before the values in the report, so values[18] arrives as environment[20],
    // the last of the 21 words in 84 bytes.
    e.values[18] = 99;
    uint8_t buf[128];
    int32_t n = wire_WriteEnvironmentReport(&e, buf, sizeof buf);
    ASSERT_EQ(n, 84);
    // One byte short, the report is dropped whole and the slot is not marked as having sent one.
    Call(CS_ENVIRONMENT_REPORT, remote, buf, n - 1);
    EXPECT_EQ(remote->environmentSeen, 0);
    Call(CS_ENVIRONMENT_REPORT, remote, buf, n);
    EXPECT_EQ(remote->environment[20], 99u);
}

TEST_F(JoinCheckTest, WeaponRulesListTheRestrictedTypes)
{
    // 1 is the value that is not listed, so after this just the two types changed below count as
    // restricted.
    memset(ServerWeaponRules, 1, sizeof ServerWeaponRules);
    ServerWeaponRules[3] = 0;
    ServerWeaponRules[50] = 2;
    uint8_t buf[8];
    ASSERT_EQ(server_BuildWeaponRules(buf, sizeof buf), 5);
    // A count of 2, then a pair of type and rule for each in rising order of type: 3 with 0 and 50
    // with 2. That makes 5 bytes.
    const uint8_t want[] = { 2, 3, 0, 50, 2 };
    EXPECT_EQ(memcmp(buf, want, 5), 0);
    // A buffer too small still reports the full length.
    EXPECT_EQ(server_BuildWeaponRules(buf, 2), 5);
    ServerWeaponRules[3] = ServerWeaponRules[50] = 1;
}

TEST_F(JoinCheckTest, AMissionEndSendsSlotsPastConfigurationBackToStateThree)
{
    remote->object = &OItems[7];
    server_SetSlotState(remote, SLOT_IN_GAME);
    // A step left over from the ended mission. It must go back to 0, or the next world transfer
    // would begin in the middle.
    remote->worldStep = 4;
    server_EndMission();
    // Back in this state the player can ask for the next configuration without joining again.
    EXPECT_EQ(remote->state, SLOT_ADMITTED);
    EXPECT_EQ(remote->object, nullptr);
    EXPECT_EQ(remote->worldStep, 0);
    std::vector<Received> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, SC_MISSION_END);
}

} // namespace
