// The client's session: the world-transfer handlers of a remote client, the
// wait loops' outcomes, the per-frame step's reports and the position reports.
#include "mp/clientsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/joinwire.h"
#include "mp/loop.h"
#include "mp/msgids.h"
#include "mp/scobject.h"
#include "mp/server.h"
#include "mp/worldxfer.h"
#include "platform/platform.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/msglog.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/netstate.h"
#include "worlddefs.h"

namespace {

// The test's wall clock in seconds. It lives at file level because ClientWallSeconds is a plain
// function pointer, and a lambda turned into one can capture nothing.
uint32_t s_wall;
// Counts the rounds of a wait loop. The pumps act on the fifth round exactly, so a test sets it
// back to 0 before each wait it starts.
int32_t s_pumps;

// Each test gets its own session and test world, a wall clock that moves only when s_wall is
// changed, and no wait hooks. Messages go in through Handle, straight to the catalogue's handlers,
// and what the client answers is read back from its list of sent messages.
class ClientSessionTest : public ::testing::Test
{
protected:
    // Both hooks are saved when the fixture is built, before SetUp replaces them, so TearDown can
    // put back the game's own. The quit test also takes its pump from here.
    ClientWaitHooks savedWait = ClientWait;
    uint32_t (*savedWall)() = ClientWallSeconds;
    void SetUp() override
    {
        worldtest_StartSession(50000, 1, 0, 0);
        MissionEndCode = 0;
        ASSERT_EQ(StartTestWorld(), 0);
        msglog_Clear();
        client_Init();
        client_ClearSent();
        s_wall = 1000;
        s_pumps = 0;
        ClientWallSeconds = []() { return s_wall; };
        ClientWait = { nullptr, nullptr, nullptr };
    }
    void TearDown() override
    {
        ClientWait = savedWait;
        ClientWallSeconds = savedWall;
        client_Shutdown();
        EndTestWorld();
        // These flags are globals that tests raise by hand, so they are lowered here and cannot
        // reach the next test's waits and reports.
        ClientWorldLoading = ClientGameOver = ClientConnectionLost = ClientSessionLeft = 0;
        worldtest_EndSession();
    }
    static void Handle(uint8_t id, const uint8_t* p, int32_t n)
    {
        // The table has no length to go by: a row with a null context ends it.
        for (const MessageHandlerEntry* r = ClientCatalogue; r->context; r++)
            if (r->id == id) return r->handler(nullptr, p, n);
        // FAIL leaves with a bare return, so Handle must stay void. Only Handle ends there; the
        // test that called it runs on.
        FAIL() << "no row for " << (int)id;
    }
    static std::vector<int> SentIds()
    {
        std::vector<int> ids;
        for (int i = 0; i < client_SentCount(); i++)
            ids.push_back(client_SentMessage(i)->id);
        return ids;
    }
    // Counting does not empty the list, so a test that cares only about later messages calls
    // client_ClearSent first.
    static int CountSent(int id)
    {
        int n = 0;
        for (int i = 0; i < client_SentCount(); i++)
            n += client_SentMessage(i)->id == id;
        return n;
    }
};

TEST_F(ClientSessionTest, TheCatalogueHasARowForEveryIdButFourAndNine)
{
    int rows = 0;
    bool seen[256] = {};
    // The row count alone would not notice one id listed twice in place of another, so each id is
    // also ticked off and looked up below.
    for (const MessageHandlerEntry* r = ClientCatalogue; r->context; r++, rows++) {
        EXPECT_FALSE(seen[r->id]) << r->id;
        seen[r->id] = true;
    }
    EXPECT_EQ(rows, CLIENT_CATALOGUE_ROWS);
    for (int id = 1; id <= 103; id++)
        EXPECT_EQ(seen[id], id != 4 && id != 9) << id;
}

TEST_F(ClientSessionTest, StaticBatchesFillTheWorldAndEmptyPlacesStayEmpty)
{
    // Record 1 keeps item id 0, which stands for an empty place. With a first place of 4 the batch
    // covers 4, 5 and 6, and 5 stays free.
    WireStatic r[3] = {};
    r[0].itemId = 100;
    r[0].x = 0x30000;
    r[2].itemId = 102;
    uint8_t buf[256];
    int32_t n = wire_WriteStaticBatch(4, r, 3, buf, sizeof buf);
    Handle(SC_STATIC_BATCH, buf, n);
    WireStatic got;
    ASSERT_EQ(xfer_GetStatic(4, &got), 0);
    EXPECT_EQ(got.itemId, 100);
    EXPECT_EQ(got.x, 0x30000);
    // type_index is an index into the item definitions, not the item id from the wire: id 100 has
    // become 1 here.
    EXPECT_EQ(DItems[4].type_index, 1);
    EXPECT_EQ(DItems[5].type_index, 0);
    // The count is the highest filled place plus one, 6 + 1, and not the number of filled places,
    // which is 2.
    EXPECT_EQ(xfer_StaticCount(), 7);
    EXPECT_EQ(Client.loadingStage, 2);
}

TEST_F(ClientSessionTest, APersonIsNotCreatedOverOneInUse)
{
    WirePerson p = {};
    p.index = 9;
    p.kind = 3;
    p.itemId = 77;
    memcpy(p.name, "first", 6);
    uint8_t buf[128];
    int32_t n = wire_WriteCreatePerson(&p, buf, sizeof buf);
    Handle(SC_CREATE_PERSON, buf, n);
    ASSERT_TRUE(xfer_PersonInUse(9));
    // The second message is as well formed as the first, so only the fact that place 9 is taken
    // can turn it away. The old name must survive and the refusal must reach the raw log.
    memcpy(p.name, "second", 7);
    n = wire_WriteCreatePerson(&p, buf, sizeof buf);
    Handle(SC_CREATE_PERSON, buf, n);
    WirePerson got;
    ASSERT_TRUE(xfer_GetPerson(9, &got));
    EXPECT_STREQ(got.name, "first");
    EXPECT_STREQ(GameLogRaw.lines[0].text, "ERROR! Tried to erase a DCB!!");
    // Kind 0 for a free place creates nothing and reports nothing.
    msglog_Clear();
    p.index = 10;
    p.kind = 0;
    n = wire_WriteCreatePerson(&p, buf, sizeof buf);
    Handle(SC_CREATE_PERSON, buf, n);
    EXPECT_FALSE(xfer_PersonInUse(10));
    EXPECT_STREQ(GameLogRaw.lines[0].text, "");
    EXPECT_EQ(Client.loadingStage, 4);
}

TEST_F(ClientSessionTest, ObjectIndicesOutsideThePoolsAreIgnored)
{
    uint8_t buf[512];
    WireMoving m = {};
    m.index = 5000;
    m.itemId = 6006;
    // Index 5000 here and person 300 below name no place that could be read back, so the check is
    // that both handlers return without harm to the test world.
    Handle(SC_CREATE_ITEM, buf, wire_WriteCreateItem(&m, 0, buf, sizeof buf));
    WirePerson p = {};
    p.index = 300;
    p.kind = 3;
    Handle(SC_CREATE_PERSON, buf, wire_WriteCreatePerson(&p, buf, sizeof buf));
    WireMarker mk[5] = {};
    for (WireMarker& x : mk)
        x.itemId = 6000;
    Handle(SC_MARKER_BATCH, buf, wire_WriteMarkerBatch(765, mk, 5, buf, sizeof buf));
    EXPECT_EQ(xfer_MarkerCount(), 768); // places 765..767 taken, the rest dropped
    // Two records from -3 fall on places -3 and -2, both before the pool, so the static count has
    // to stay 0.
    WireStatic s[2] = {};
    s[0].itemId = s[1].itemId = 5;
    Handle(SC_STATIC_BATCH, buf, wire_WriteStaticBatch(-3, s, 2, buf, sizeof buf));
    EXPECT_EQ(xfer_StaticCount(), 0);
}

TEST_F(ClientSessionTest, LoadingStagesNeverGoDown)
{
    uint8_t buf[512];
    WireMarker mk = {};
    mk.itemId = 6000;
    Handle(SC_MARKER_BATCH, buf, wire_WriteMarkerBatch(0, &mk, 1, buf, sizeof buf));
    EXPECT_EQ(Client.loadingStage, 5);
    ServerNames names = {};
    memcpy(names.server, "srv", 4);
    memcpy(names.mission, "m02.bms", 8);
    // The names arrive when the markers have already raised the stage to 5. The stage holds, yet
    // the contents of the message are still taken over.
    Handle(SC_SERVER_NAMES, buf, wire_WriteServerNames(&names, buf, sizeof buf));
    EXPECT_EQ(Client.loadingStage, 5);
    EXPECT_STREQ(Client.serverName, "srv");
    EXPECT_STREQ(MissionFileName, "m02.bms");
    // The bytes are left over from the names message. Only the length is checked: 10 go in and 10
    // are kept.
    Handle(SC_EXTRA_OBJECTS, buf, 10);
    EXPECT_EQ(Client.loadingStage, 6);
    EXPECT_EQ(xfer_ExtraLength(), 10);
}

TEST_F(ClientSessionTest, AJoinAnswerCarriesTheSessionValuesADenialOnlyItsCode)
{
    uint8_t buf[64];
    JoinAnswer a = {};
    a.code = 1;
    a.slotNumber = 4;
    a.slotCount = 9;
    a.serverOptions = 0x11;
    Handle(SC_JOIN_ANSWER, buf, wire_WriteJoinAnswer(&a, buf, sizeof buf));
    EXPECT_EQ(Client.joinResult, 1);
    EXPECT_EQ(Client.playerNumber, 4);
    EXPECT_EQ(Client.slotCount, 9);
    a.code = -8;
    // The denial is built with another slot number, so a client that took it over would show 7
    // below instead of the 4 from the accepted answer.
    a.slotNumber = 7;
    Handle(SC_JOIN_ANSWER, buf, wire_WriteJoinAnswer(&a, buf, sizeof buf));
    EXPECT_EQ(Client.joinResult, -8);
    EXPECT_EQ(Client.playerNumber, 4);
}

TEST_F(ClientSessionTest, TheWaitsEndOnGameOverLostConnectionOrALeftSession)
{
    struct Case
    {
        int32_t* flag;
        int32_t want;
    };
    const Case cases[] = { { &ClientGameOver, WAIT_GAME_OVER },
        { &ClientConnectionLost, WAIT_CONNECTION_LOST }, { &ClientSessionLeft, WAIT_LEFT } };
    // Static, so that the pump's lambda can reach it without a capture.
    static int32_t* raise;
    ClientWait.pump = []() {
        plat_AdvanceTestClock(16);
        // The clock moves 16 ms a round and the flag comes up in the fifth, so the wait has to
        // keep going round by itself first and then notice the change.
        if (++s_pumps == 5) *raise = 1;
    };
    for (const Case& c : cases) {
        raise = c.flag;
        s_pumps = 0;
        EXPECT_EQ(client_WaitConfigured(), c.want);
        *c.flag = 0;
        s_pumps = 0;
        EXPECT_EQ(client_WaitWorld(), c.want);
        *c.flag = 0;
    }
}

// A quit request (SIGTERM arrives as one) met by the waits' own pump ends
// either wait as the player's leaving, and the run knows it was asked to quit.
TEST_F(ClientSessionTest, AQuitRequestEndsTheWaits)
{
    // SetUp left the hooks empty, and the quit request is only met by a pump that reads the
    // platform's messages.
    ClientWait = savedWait; // the game's pump
    for (int world = 0; world < 2; world++) {
        // sys_InitSettings is called for its side effect of forgetting an earlier quit. The
        // settings are kept across the call so that the rest of the run does not see them change.
        const auto settings = SysSettings;
        sys_InitSettings(nullptr); // no quit met yet
        SysSettings = settings;
        ASSERT_EQ(sys_QuitRequested(), 0);
        // The request is posted before the wait begins, so the wait's own pump is the first to
        // find it.
        PostQuitMessage(0);
        EXPECT_EQ(world ? client_WaitWorld() : client_WaitConfigured(), WAIT_LEFT) << world;
        EXPECT_EQ(sys_QuitRequested(), 1) << world;
    }
    // The quit noted in the last round is forgotten again, or later tests would start with one
    // pending.
    const auto settings = SysSettings;
    sys_InitSettings(nullptr);
    SysSettings = settings;
}

// Mission start's two join steps: 1 go on, 0 start over (the server's mission
// ended during the wait), 3 left, 4 lost; the configuration step does not
// take the last mission's game-over flag for a new one.
TEST_F(ClientSessionTest, TheJoinStepsTellMissionStartToGoOnStartOverOrStop)
{
    enum What
    {
        CONFIG_DONE,
        WORLD_DONE,
        GAME_OVER,
        LOST,
        LEFT,
        ESCAPE,
    };
    // mission and objects are the answers wanted from client_JoinMission and client_JoinObjects;
    // -1 leaves that step out, because the event of that case does not finish it.
    struct Case
    {
        What what;
        int32_t mission, objects;
    };
    const Case cases[] = {
        { CONFIG_DONE, 1, -1 },
        { WORLD_DONE, -1, 1 },
        { GAME_OVER, 0, 0 },
        { LOST, 4, 4 },
        { LEFT, 3, 3 },
        { ESCAPE, 3, 3 },
    };
    static What s_what;
    static bool s_escape;
    ClientWait.pump = []() {
        plat_AdvanceTestClock(16);
        // The event comes once, in the fifth round. Any later round only moves the clock.
        if (++s_pumps != 5) return;
        uint8_t tick[4] = { 7, 0, 0, 0 };
        switch (s_what) {
        case CONFIG_DONE:
            Handle(SC_CONFIG_DONE, nullptr, 0);
            break;
        case WORLD_DONE:
            Handle(SC_WORLD_DONE, tick, 4);
            break;
        case GAME_OVER:
            Handle(SC_MISSION_END, nullptr, 0);
            break;
        case LOST:
            ClientConnectionLost = 1;
            break;
        case LEFT:
            ClientSessionLeft = 1;
            break;
        case ESCAPE:
            s_escape = true;
            break;
        }
    };
    // A key press is handed out once and then forgotten, as from a real keyboard, so the Escape
    // that ends the first step cannot also end the second.
    ClientWait.readKey = []() -> int32_t {
        const bool e = s_escape;
        s_escape = false;
        return e ? KEY_ESCAPE : 0;
    };
    for (const Case& c : cases) {
        s_what = c.what;
        if (c.mission >= 0) {
            // The flag the last mission's end left behind.
            ClientGameOver = 1;
            // With the old flag up, a step that believed it would answer 0 for each case. The 1, 3
            // and 4 in the table show that it is dropped, and the 0 for GAME_OVER comes from the
            // message sent during the wait.
            s_pumps = 0;
            EXPECT_EQ(client_JoinMission(), c.mission) << c.what;
        }
        // The first step may leave its flag up, which would end the second one before its own
        // event arrives.
        ClientGameOver = ClientConnectionLost = ClientSessionLeft = 0;
        if (c.objects >= 0) {
            s_pumps = 0;
            EXPECT_EQ(client_JoinObjects(), c.objects) << c.what;
        }
        ClientGameOver = ClientConnectionLost = ClientSessionLeft = 0;
    }
    // The waits asked for what they waited for.
    EXPECT_GT(CountSent(CS_CONFIG_REQUEST), 0);
    EXPECT_GT(CountSent(CS_WORLD_REQUEST), 0);
    // The mission end sent in the GAME_OVER case also sets the end code, as the last test of this
    // file shows.
    MissionEndCode = 0;
}

TEST_F(ClientSessionTest, NoSyncMarkBeforeTheServerStartsTheCounter)
{
    // This loop is longer than the one after the start message, 29770 steps against 29761, so a
    // counter that ran without the server's word would have sent its mark here. The frame count is
    // raised as well, to show that it does not set the mark off either.
    for (int i = 0; i < 29770; i++)
        Client.frameCount++, client_Update();
    EXPECT_EQ(CountSent(CS_SYNC_MARK), 0);
    uint8_t start[4] = { 0, 0, 1, 0 };
    Handle(SC_SYNC_START, start, 4);
    // Only the marks sent after the start message are to be counted.
    client_ClearSent();
    for (int i = 0; i < 29761; i++)
        client_Update();
    EXPECT_EQ(CountSent(CS_SYNC_MARK), 1);
}

TEST_F(ClientSessionTest, PeriodicReportsWaitForTheWorldAndNeverRunOnTheHost)
{
    // A report interval of 0: every frame reports.
    ClientWorldLoading = 1;
    for (int i = 0; i < 3; i++)
        client_Update();
    EXPECT_EQ(CountSent(CS_NEAR_PLAYERS), 0);
    // A direct call is refused as well while the world loads, so the rule does not rest on the
    // periodic step alone.
    EXPECT_EQ(client_SendPositionReport(0x10000, 0, 0), -1);
    ClientWorldLoading = 0;
    for (int i = 0; i < 3; i++)
        client_Update();
    EXPECT_EQ(CountSent(CS_NEAR_PLAYERS), 3);
    client_ClearSent();
    // Same state, same three steps as before; only the host flag differs, so it alone accounts for
    // the 0.
    LocalServer = 1;
    for (int i = 0; i < 3; i++)
        client_Update();
    EXPECT_EQ(CountSent(CS_NEAR_PLAYERS), 0);
    LocalServer = 0;
    // An interval of 4: one report in four frames.
    uint8_t interval[4] = { 4, 0, 4, 0 };
    Handle(SC_REPORT_INTERVAL, interval, 4);
    client_ClearSent();
    // Eight frames are two whole intervals of four, which gives two reports.
    for (int i = 0; i < 8; i++)
        client_Update();
    EXPECT_EQ(CountSent(CS_NEAR_PLAYERS), 2);
}

int s_sent;

// A remote client's packets leave at 62 a second at most, however fast its
// loop steps: a loop that never rests sends a burst of four, then one a
// frame's time.
TEST_F(ClientSessionTest, ARemoteClientSendsAtMostSixtyTwoPacketsASecond)
{
    // The first hook takes the place of the real send: it counts the packet and returns 0, and
    // nothing goes out.
    const LoopNetHooks counting = { [](const void*, int32_t) {
                                       s_sent++;
                                       return 0;
                                   },
        nullptr, nullptr };
    loop_SetNetHooks(&counting);
    s_sent = 0;
    // A report every step (interval 0): every step has a packet to send.
    for (int i = 0; i < 1000; i++)
        client_Update(), client_SendStep();
    // The test clock has stood still for all thousand steps, so nothing beyond the opening burst
    // may leave.
    EXPECT_EQ(s_sent, 4);
    // One second in steps of 1 ms. At one packet per 16 ms frame, 1000 / 16 gives 62 whole packets
    // on top of the burst.
    for (int ms = 0; ms < 1000; ms++) {
        plat_AdvanceTestClock(1);
        client_Update();
        client_SendStep();
    }
    EXPECT_EQ(s_sent, 4 + 62);
    // The hooks outlive the test unless they are taken out, and counting must stop here.
    loop_SetNetHooks(nullptr);
}

TEST_F(ClientSessionTest, ASlowWallClockEndsTheGameWithCodeSix)
{
    struct Case
    {
        uint32_t wallSeconds;
        int32_t endCode;
    };
    // The ticks advance just over ten seconds in each case. A wall clock that shows 10 or 9 is
    // accepted, and one that shows 8, two seconds behind, ends the game.
    for (Case c : { Case { 10, 0 }, Case { 9, 0 }, Case { 8, 6 } }) {
        MissionEndCode = 0;
        // Clearing this makes the next update take a new baseline, so the cases do not add up.
        Client.timeCheckSet = 0;
        client_Update(); // the baseline
        // One more than 10000 ms, because the clocks are compared only when more than ten seconds
        // of ticks have passed.
        plat_AdvanceTestClock(10001);
        s_wall += c.wallSeconds;
        client_Update();
        EXPECT_EQ(MissionEndCode, c.endCode) << c.wallSeconds;
    }
    // Ten seconds or less of ticks change nothing.
    MissionEndCode = 0;
    Client.timeCheckSet = 0;
    client_Update();
    // s_wall does not move here at all, so a comparison would find a lag of ten seconds. At
    // exactly 10000 ms none is made.
    plat_AdvanceTestClock(10000);
    client_Update();
    EXPECT_EQ(MissionEndCode, 0);
}

// The short form holds while all three differences stay within 32766 either way. One unit is
// 0x10000, so 32767 is still a hair under half of it and already takes the full form; a single
// axis is enough.
TEST_F(ClientSessionTest, HalfAUnitOrMoreUsesTheFullPositionForm)
{
    struct Case
    {
        int32_t dx, dy, dz;
        int id;
    };
    const Case cases[] = {
        { 32766, 0, 0, CS_POSITION_STEP },
        { -32766, 32766, 32766, CS_POSITION_STEP },
        { 32767, 0, 0, CS_POSITION_REPORT },
        { 0, 0, 32767, CS_POSITION_REPORT },
        { 0, -32768, 0, CS_POSITION_REPORT },
    };
    for (const Case& c : cases) {
        client_ClearSent();
        // The offsets start from the last position reported, and each report moves that base, so
        // every case builds on the one before.
        int32_t x = Client.lastX + c.dx, y = Client.lastY + c.dy, z = Client.lastZ + c.dz;
        ASSERT_EQ(client_SendPositionReport(x, y, z), 0);
        ASSERT_EQ(client_SentCount(), 1);
        const ClientSentMessage* m = client_SentMessage(0);
        EXPECT_EQ(m->id, c.id) << c.dx << " " << c.dy << " " << c.dz;
        if (c.id == CS_POSITION_STEP) {
            // The short form is three 16-bit differences, low byte first, with x in front.
            ASSERT_EQ(m->length, 6);
            EXPECT_EQ((int16_t)(m->data[0] | m->data[1] << 8), (int16_t)c.dx);
        } else {
            ASSERT_EQ(m->length, 16);
            // The top byte is made unsigned before the shift, since as a signed int it could run
            // into the sign bit.
            EXPECT_EQ(
                (int32_t)(m->data[4] | m->data[5] << 8 | m->data[6] << 16 | (uint32_t)m->data[7] << 24), x);
        }
        EXPECT_EQ(Client.lastX, x);
    }
}

TEST_F(ClientSessionTest, TheLinkProbeIsAnsweredWithThePollCount)
{
    Client.pollCount = 7;
    // Set to a value other than 0 so that the last check can see the probe bring the countdown to
    // its end.
    Client.reportCountdown = 5;
    uint8_t buf[1024];
    LinkProbe p = { 1234, 3, 256 };
    Handle(SC_LINK_PROBE, buf, wire_WriteLinkProbe(&p, buf, sizeof buf));
    ASSERT_EQ(client_SentCount(), 1);
    const ClientSentMessage* m = client_SentMessage(0);
    EXPECT_EQ(m->id, CS_LINK_PROBE_ANSWER);
    ASSERT_EQ(m->length, 260);
    LinkProbeAnswer a;
    ASSERT_EQ(wire_ReadLinkProbeAnswer(m->data, m->length, &a), 0);
    EXPECT_EQ(a.tick, 1234u);
    EXPECT_EQ(a.epoch, 3u);
    EXPECT_EQ(a.pollCount, 7u);
    EXPECT_EQ(Client.reportCountdown, 0);
}

// SC_SPAWN_PERSON through the client's table: a dead person comes back where
// the server put him; the body of our own slot also becomes ours, the server
// hears CS_SPAWNED with our frame count and a full position, and from then
// on our periodic reports carry our own state (message 10).
TEST_F(ClientSessionTest, ASpawnBringsTheDeadBackAndMakesOurBodyOurs)
{
    WirePerson p = {};
    p.kind = 3;
    p.itemId = 77;
    p.flags = DCB_PLAYER_BODY;
    p.ownerSlot = 3;
    xfer_PutPerson(5, &p);
    p.ownerSlot = 4;
    xfer_PutPerson(6, &p);
    ASSERT_TRUE(xfer_PersonInUse(5) && xfer_PersonInUse(6));
    // Both bodies are in place and neither is ours yet, as the null check below confirms, so only
    // the spawn message can make the link.
    Client.playerNumber = 3;
    ASSERT_EQ(ClientLocalObject, nullptr);
    // The person class packs one byte of its state.
    ItemDef* soldier = &ItemDefs[OItems[5].type_index];
    const ItemNetStateFn savedPacker = soldier->netstate_handler;
    // A packer has to compare the room between cursor and end with what it wants to write, answer
    // -1 if it does not fit, and otherwise move the cursor past its bytes.
    soldier->netstate_handler = [](NetStateCursor* c) -> int32_t {
        if (c->end - c->cursor < 1) return -1;
        *c->cursor++ = 0x5A;
        return 0;
    };
    Dcb* ours = &OItems[5];
    Dcb* theirs = &OItems[6];
    // person, argument, x 2.0, y -3.0, z 0.5, yaw a quarter turn, pitch, roll
    const uint8_t spawn5[28]
        = { 5, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0, 0x80, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0 };
    // The same message for person 6. Positions are 16.16 numbers, low byte first: y is 00 00 FD
    // FF, which is 0xFFFD0000 or -3.0.
    uint8_t spawn6[28];
    memcpy(spawn6, spawn5, 28);
    spawn6[0] = 6;

    // The living are left alone, and a short message is dropped.
    theirs->hit_points = 40;
    Handle(SC_SPAWN_PERSON, spawn6, 28);
    EXPECT_EQ(theirs->place.x, 0);
    theirs->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    theirs->hit_points = 0;
    // All is now ready for the spawn except the length, which is one byte short, so the length
    // check alone keeps him where he is.
    Handle(SC_SPAWN_PERSON, spawn6, 27);
    EXPECT_EQ(theirs->place.x, 0);
    // Another player's body comes back; it is not ours.
    Handle(SC_SPAWN_PERSON, spawn6, 28);
    EXPECT_EQ(theirs->place.x, 2 << 16);
    EXPECT_EQ(theirs->place.y, -(3 << 16));
    EXPECT_EQ(theirs->place.z, 0x8000);
    EXPECT_EQ(theirs->place.yaw, 0x40000000u);
    EXPECT_EQ(theirs->flags & (DCB_NOT_ALIVE | DCB_HUSK), 0u);
    EXPECT_GE(theirs->hit_points, 1);
    // Person 6 belongs to slot 4 and we are player 3, so his return must neither claim the body
    // nor send anything.
    EXPECT_EQ(ClientLocalObject, nullptr);
    EXPECT_EQ(CountSent(CS_SPAWNED), 0);

    // Ours.
    ours->flags |= DCB_NOT_ALIVE;
    ours->hit_points = 0;
    // The spawn has to end the loading by itself, so the flag is raised first. The five updates
    // give the frame count a value that can be recognised in the CS_SPAWNED message.
    ClientWorldLoading = 1;
    for (int i = 0; i < 5; i++)
        client_Update();
    client_ClearSent();
    Handle(SC_SPAWN_PERSON, spawn5, 28);
    EXPECT_EQ(ClientLocalObject, ours);
    EXPECT_EQ(ours->place.x, 2 << 16);
    EXPECT_EQ(ClientWorldLoading, 0);
    ASSERT_EQ(CountSent(CS_SPAWNED), 1);
    for (int i = 0; i < client_SentCount(); i++)
        if (client_SentMessage(i)->id == CS_SPAWNED) {
            ASSERT_EQ(client_SentMessage(i)->length, 4);
            EXPECT_EQ(le_U32(client_SentMessage(i)->data), 5u) << "five frames of the session";
        }
    // No update has run since the spawn, so this report was sent by the handler itself.
    EXPECT_EQ(CountSent(CS_POSITION_REPORT), 1);
    client_ClearSent();
    client_Update();
    EXPECT_EQ(CountSent(CS_OBJECT_STATE), 1) << "our own state";
    // The definition belongs to the item table and not to this test, so the real packer goes back.
    soldier->netstate_handler = savedPacker;
}

// The mission's end on a remote client: the keys stop steering (input mode
// 0), the game is over and the next round comes in place; the host's own
// client only counts the mission.
TEST_F(ClientSessionTest, TheMissionsEndStopsTheInputOnAClient)
{
    for (int32_t host : { 0, 1 }) {
        SCOPED_TRACE(host);
        LocalServer = host;
        CmdInput.inputMode = 2;
        ClientGameOver = 0;
        MissionEndCode = 0;
        // Read anew in each round, since the count goes up on the client and on the host alike.
        const uint32_t missions = Client.missionCount;
        Handle(SC_MISSION_END, nullptr, 0);
        EXPECT_EQ(CmdInput.inputMode, host ? 2 : 0);
        EXPECT_EQ(ClientGameOver, host ? 0 : 1);
        EXPECT_EQ(MissionEndCode, host ? 0 : 4);
        EXPECT_EQ(Client.missionCount, missions + 1);
    }
    // The fixture expects a remote client, so the host flag does not stay up.
    LocalServer = 0;
    MissionEndCode = 0;
}

} // namespace
