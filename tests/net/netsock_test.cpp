// The hosting side of the connection protocol, driven by hand-made peers on
// 127.0.0.1: enumeration, connect, add and remove, game data both ways,
// tokens and senders checked, time-outs on a test clock, and several real
// clients (nettool) joining and leaving without leaks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/str.h"
#include "net/net.h"
#include "net/netmem.h"
#include "net/netmsg.h"
#include "net/netsock.h"
#include "nettest.h"
#include "platform/platform.h"
#include "platform/win32/thread.h"
#include "support/rleplugin.h"

using namespace nettest;

namespace {

const uint8_t kZeroGuid[16] = {};

std::vector<uint32_t> g_added, g_removed;
std::vector<std::vector<uint8_t>> g_connectData;

void OnAdded()
{
    g_added.push_back(Net.lastReceived.sender);
    const uint8_t* d = (const uint8_t*)Net.lastReceived.connectData;
    g_connectData.emplace_back(d, d + Net.lastReceived.connectLength);
}

void OnRemoved()
{
    g_removed.push_back(Net.lastReceived.sender);
}

struct GameMessage
{
    std::vector<uint8_t> data;
    uint32_t sender;
};

class HostTest : public ::testing::Test
{
  protected:
    uint16_t port = 0;
    int32_t blocks = 0;
    Peer peer;
    std::vector<GameMessage> got;

    void SetUp() override
    {
        blocks = netmem_Count();
        g_added.clear();
        g_removed.clear();
        g_connectData.clear();
        ASSERT_TRUE(peer.Open());
    }

    void Host(const char* password, int maxPlayers = 4)
    {
        ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
        net_SetServerBinding(1);
        net_SetPorts(0, 0);
        ASSERT_EQ(net_InitConnection(""), 0);
        net_GetBoundPort(&port);
        ASSERT_NE(port, 0);
        ASSERT_EQ(net_HostSession("test session", password, maxPlayers, 11, 22, 33, 44), 0);
        ASSERT_EQ(net_CreatePlayer("host", 1, nullptr, 0), 0);
        net_SetNotices(OnAdded, OnRemoved, nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        peer.Close();
        plat_UseTestClock(0);
        net_CloseSession();
        net_Shutdown();
        EXPECT_EQ(netmem_Count(), blocks);
        EXPECT_EQ(wsock_TestOpenSockets(), 0);
        EXPECT_EQ(plat_RunningThreads(), 0);
        remove("_nsnoj.txt");
        remove("_nsinv.txt");
        remove("_nstmout.txt");
    }

    // The server's turn: everything it received becomes game messages.
    void Pump()
    {
        while (void* d = net_Receive()) {
            const uint8_t* p = (const uint8_t*)d;
            got.push_back(GameMessage { std::vector<uint8_t>(p, p + Net.lastReceived.length), Net.lastReceived.sender });
        }
    }

    // The peer sends (when m is given), the server runs until the condition
    // holds (or a minute passes).
    template <typename Cond>
    bool SendAndRun(const uint8_t* m, int n, Cond cond, Peer* from = nullptr)
    {
        if (m) (from ? from : &peer)->Send(m, n, port);
        for (int i = 0; i < 60000; i++) {
            Pump();
            if (cond()) return true;
            poll(nullptr, 0, 1);
        }
        return false;
    }

    // The next message the peer gets (its data stays valid until the next call).
    std::vector<uint8_t> lastReply;
    NetMsg Answer(Peer* from = nullptr)
    {
        lastReply = (from ? from : &peer)->Receive(60000, [this] { Pump(); });
        NetMsg m;
        EXPECT_EQ(netmsg_Read(lastReply.data(), (int)lastReply.size(), &m), NETMSG_OK);
        return m;
    }

    uint32_t connection = 0;
    uint32_t lastConnection() const { return connection; }
    NetMsg Connect(uint32_t token, const char* password, Peer* from = nullptr)
    {
        uint8_t m[NETMSG_CONNECT_SIZE];
        int n = netmsg_WriteConnect(m, sizeof m, kZeroGuid, token, password);
        (from ? from : &peer)->Send(m, n, port);
        NetMsg r = Answer(from);
        connection = r.token2;
        return r;
    }

    NetMsg AddPlayer(uint32_t connection, const char* name, const void* data, int32_t length, Peer* from = nullptr)
    {
        NetSockPlayerRec rec {};
        str_Copy(rec.name, sizeof rec.name, name);
        std::vector<uint8_t> m(NETMSG_ADD_PLAYER_SIZE + (size_t)length);
        int n = netmsg_WriteAddPlayer(m.data(), (int)m.size(), connection, 1, &rec, data, length);
        (from ? from : &peer)->Send(m.data(), n, port);
        return Answer(from);
    }

    bool SendData(uint32_t token, const std::vector<uint8_t>& data, Peer* from = nullptr)
    {
        std::vector<uint8_t> m(data.size() + 16);
        int n = netmsg_WriteData(m.data(), (int)m.size(), NETMSG_CLIENT_DATA, token, data.data(), (int32_t)data.size());
        if (n < 0) {
            // Beyond what the writer makes: put the oversize message together by hand.
            le_PutU16(m.data(), NETMSG_CLIENT_DATA);
            le_PutU16(m.data() + 2, (uint16_t)m.size());
            le_PutU32(m.data() + 4, token);
            memcpy(m.data() + 12, data.data(), data.size());
            n = (int)m.size();
        }
        return (from ? from : &peer)->Send(m.data(), n, port);
    }
};

std::vector<uint8_t> Padded(int total)
{
    std::vector<uint8_t> m((size_t)total, 0);
    netmsg_WriteEnumRequest(m.data(), (int)m.size(), kZeroGuid);
    return m;
}

TEST_F(HostTest, EnumerationAnswersTheBareAndThePaddedRequestAndHidesThePassword)
{
    Host("secret");
    // The protocol's own 24-byte request, then one padded to the answer's size.
    for (int size : { NETMSG_ENUM_REQUEST_SIZE, NETMSG_ENUM_REPLY_SIZE }) {
        std::vector<uint8_t> request = Padded(size);
        peer.Send(request.data(), (int)request.size(), port);
        std::vector<uint8_t> reply = peer.Receive(60000, [this] { Pump(); });
        ASSERT_EQ(reply.size(), (size_t)NETMSG_ENUM_REPLY_SIZE) << "request of " << size << " bytes";
        NetMsg m;
        ASSERT_EQ(netmsg_Read(reply.data(), (int)reply.size(), &m), NETMSG_OK);
        EXPECT_EQ(m.tag, NETMSG_ENUM_REPLY);
        EXPECT_EQ(m.version, NETMSG_VERSION);
        EXPECT_STREQ(m.desc.name, "test session");
        EXPECT_EQ(m.desc.flags, 7u | 8u);
        EXPECT_EQ(m.desc.maxPlayers, 4u);
        EXPECT_EQ(m.desc.currentPlayers, 1u); // the host's own player counts
        EXPECT_EQ(m.desc.user[2], 33u);
        for (int i = 0; i < NETMSG_PASSWORD_MAX; i++)
            ASSERT_EQ(reply[24 + 144 + i], 0) << "password byte " << i;
        EXPECT_NE(m.token2, 0u);
    }
}

// Searches from one address are answered at most 8 at once and 4 a second
// after; the rest are counted and get nothing. The clock stands still so the
// ration is exact.
TEST_F(HostTest, AFloodOfSearchesFromOneAddressGetsOnlyItsRation)
{
    Host("");
    plat_SetTestClock(timeGetTime());
    plat_UseTestClock(1);
    std::vector<uint8_t> request = Padded(NETMSG_ENUM_REQUEST_SIZE);
    struct Round
    {
        uint32_t advanceMs;
        int sent, answered;
    };
    const Round rounds[] = { { 0, 50, 8 }, { 1000, 50, 4 }, { 250, 10, 1 }, { 0, 10, 0 } };
    int limited = 0;
    for (const Round& r : rounds) {
        plat_AdvanceTestClock(r.advanceMs);
        int before = Net.counters.received;
        for (int i = 0; i < r.sent; i++)
            peer.Send(request.data(), (int)request.size(), port);
        ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return Net.counters.received - before >= r.sent; }));
        int answers = 0;
        while (!peer.Receive(0).empty())
            answers++;
        EXPECT_EQ(answers, r.answered) << "after " << r.advanceMs << " ms";
        limited += r.sent - r.answered;
        NetSockStats st;
        netsock_GetStats(&st);
        EXPECT_EQ(st.answersLimited, limited);
    }
}

TEST_F(HostTest, ConnectChecksPasswordAndRepeatsItsAnswer)
{
    Host("secret");
    NetMsg wrong = Connect(0x1111, "Secret");
    EXPECT_EQ(wrong.tag, NETMSG_CONNECT_REPLY);
    EXPECT_EQ(wrong.kind, NETMSG_REFUSED);
    EXPECT_EQ(wrong.reason, NETMSG_REASON_PASSWORD);
    EXPECT_EQ(wrong.token2, 0u);
    NetMsg ok = Connect(0x2222, "secret");
    ASSERT_EQ(ok.kind, NETMSG_ACCEPTED);
    EXPECT_EQ(ok.token, 0x2222u);
    EXPECT_EQ(ok.reason, 0);
    EXPECT_EQ(ok.playerId, 0x10000u); // the host's own player
    EXPECT_NE(ok.token2, 0u);
    // A lost answer: the same token gets the same connection token.
    NetMsg again = Connect(0x2222, "secret");
    EXPECT_EQ(again.kind, NETMSG_ACCEPTED);
    EXPECT_EQ(again.token2, ok.token2);
    // Another token from the same endpoint gets nothing: the next answer is
    // the one to a later request.
    uint8_t m[NETMSG_CONNECT_SIZE];
    peer.Send(m, netmsg_WriteConnect(m, sizeof m, kZeroGuid, 0x3333, "secret"), port);
    std::vector<uint8_t> padded = Padded(NETMSG_ENUM_REPLY_SIZE);
    peer.Send(padded.data(), (int)padded.size(), port);
    EXPECT_EQ(Answer().tag, NETMSG_ENUM_REPLY);
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 1);
}

TEST_F(HostTest, OtherApplicationsAndNoJoinFileAreRefused)
{
    FILE* f = fopen("_nsnoj.txt", "w");
    fclose(f);
    Host("");
    NetMsg r = Connect(5, "anything");
    EXPECT_EQ(r.kind, NETMSG_REFUSED);
    EXPECT_EQ(r.reason, NETMSG_REASON_NO_JOIN);
    uint8_t other[16] = { 0xAB };
    uint8_t m[NETMSG_CONNECT_SIZE];
    peer.Send(m, netmsg_WriteConnect(m, sizeof m, other, 6, ""), port);
    EXPECT_EQ(Answer().reason, NETMSG_REASON_APPLICATION);
}

TEST_F(HostTest, FullTableRefusesWithReasonThree)
{
    Host("", 2); // the server's own entry and one connection
    EXPECT_EQ(Connect(1, "").kind, NETMSG_ACCEPTED);
    // A player's connection: a half-open one could be displaced.
    ASSERT_EQ(AddPlayer(lastConnection(), "first", nullptr, 0).status, 0u);
    Peer second;
    ASSERT_TRUE(second.Open());
    NetMsg r = Connect(2, "", &second);
    EXPECT_EQ(r.kind, NETMSG_REFUSED);
    EXPECT_EQ(r.reason, NETMSG_REASON_NO_JOIN);
}

// Connect requests that never create their player (one datagram each from
// many source ports) hold at most four entries of their address, give way to
// newer requests once half a second old and are dropped after five seconds:
// a player from another address, and later one from the same, still joins.
TEST_F(HostTest, HalfOpenConnectionsCannotKeepPlayersOut)
{
    Host("", 17); // 16 connection entries
    plat_SetTestClock(timeGetTime());
    plat_UseTestClock(1);
    std::vector<Peer> flood(24);
    int answered = 0;
    for (size_t i = 0; i < flood.size(); i++) {
        ASSERT_TRUE(flood[i].Open());
        uint8_t m[NETMSG_CONNECT_SIZE];
        flood[i].Send(m, netmsg_WriteConnect(m, sizeof m, kZeroGuid, 0x100 + (uint32_t)i, ""), port);
    }
    // Every request is read; the first four are answered, the rest are not
    // (their address holds its share, all of it younger than the grace).
    for (size_t i = 0; i < flood.size(); i++)
        if (!flood[i].Receive(i < 4 ? 60000 : 50, [this] { Pump(); }).empty()) answered++;
    EXPECT_EQ(answered, 4);
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 4);
    // A player from another machine joins at once.
    Peer other;
    ASSERT_TRUE(other.Open(WSOCK_ADDR_LOOPBACK + 1));
    ASSERT_EQ(Connect(0xA1, "", &other).kind, NETMSG_ACCEPTED);
    ASSERT_EQ(AddPlayer(lastConnection(), "other", nullptr, 0, &other).status, 0u);
    // Past the grace a new request from the flooded address takes the place
    // of its oldest half-open connection, whose add-player is then refused.
    plat_AdvanceTestClock(600);
    Peer late;
    ASSERT_TRUE(late.Open());
    ASSERT_EQ(Connect(0xB1, "", &late).kind, NETMSG_ACCEPTED);
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 5);
    // Five seconds after they opened, the half-open connections are gone;
    // the player's stays.
    for (int s = 0; s < 6; s++) {
        plat_AdvanceTestClock(1001);
        net_ServiceTick();
    }
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 1);
    EXPECT_EQ(st.players, 2);
    ASSERT_EQ(Connect(0xC1, "", &late).kind, NETMSG_ACCEPTED);
    NetMsg added = AddPlayer(lastConnection(), "late", nullptr, 0, &late);
    EXPECT_EQ(added.status, 0u);
    // A player that leaves its player but keeps its connection is dropped too.
    uint8_t m[12];
    late.Send(m, netmsg_WriteTokenStatus(m, sizeof m, NETMSG_REMOVE_PLAYER, lastConnection(), added.playerId), port);
    EXPECT_EQ(Answer(&late).status, 0u);
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 2);
    for (int s = 0; s < 6; s++) {
        plat_AdvanceTestClock(1001);
        net_ServiceTick();
    }
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 1);
}

TEST_F(HostTest, PlayerJoinsExchangesDataAndLeaves)
{
    Host("");
    NetMsg c = Connect(0xC11E, "");
    ASSERT_EQ(c.kind, NETMSG_ACCEPTED);
    uint32_t conn = c.token2;
    const uint8_t connectData[5] = { 1, 2, 3, 4, 5 };
    NetMsg added = AddPlayer(conn, "peer", connectData, 5);
    ASSERT_EQ(added.tag, NETMSG_ADD_PLAYER_REPLY);
    EXPECT_EQ(added.status, 0u);
    EXPECT_EQ(added.playerId, 0x10001u);
    EXPECT_EQ(added.token, 0xC11Eu);
    // The server game learns of it through 0x1050, with the connect data.
    ASSERT_TRUE(SendAndRun(nullptr, 0, [] { return !g_added.empty(); }));
    EXPECT_EQ(g_added, std::vector<uint32_t> { 0x10001 });
    EXPECT_EQ(Net.lastReceived.playerCounter, 1);
    EXPECT_EQ(g_connectData[0], std::vector<uint8_t>(connectData, connectData + 5));
    EXPECT_STREQ(net_GetPlayerName(0x10001), "peer");
    // A repeated request answers with the same player and creates nothing.
    EXPECT_EQ(AddPlayer(conn, "peer", connectData, 5).playerId, 0x10001u);
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.currentPlayers, 2u);

    // Game data both ways.
    std::vector<uint8_t> hello(40, 0x42);
    SendData(conn, hello);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return !got.empty(); }));
    EXPECT_EQ(got[0].sender, 0x10001u);
    EXPECT_EQ(got[0].data, hello);
    net_SendToPlayer("pong", 4, 0x10001);
    NetMsg back = Answer();
    EXPECT_EQ(back.tag, NETMSG_SERVER_DATA);
    EXPECT_EQ(back.token, 0xC11Eu);
    EXPECT_EQ(std::string((const char*)back.data, (size_t)back.dataLength), "pong");
    uint32_t address = 0;
    uint16_t from = 0;
    EXPECT_EQ(net_GetPlayerAddress(0x10001, &address, &from), 0);
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(from, peer.port);
    EXPECT_EQ(net_GetPlayerAddress(0x10003, &address, &from), 4);

    // Remove the player, then disconnect.
    uint8_t m[12];
    peer.Send(m, netmsg_WriteTokenStatus(m, sizeof m, NETMSG_REMOVE_PLAYER, conn, 0x10001), port);
    NetMsg removed = Answer();
    EXPECT_EQ(removed.tag, NETMSG_REMOVE_PLAYER_REPLY);
    EXPECT_EQ(removed.status, 0u);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [] { return !g_removed.empty(); }));
    EXPECT_EQ(g_removed, std::vector<uint32_t> { 0x10001 });
    peer.Send(m, netmsg_WriteWord(m, sizeof m, NETMSG_DISCONNECT, conn), port);
    NetMsg closed = Answer();
    EXPECT_EQ(closed.tag, NETMSG_DISCONNECT_REPLY);
    EXPECT_EQ(closed.token, 0xC11Eu);
    EXPECT_EQ(closed.status, 0u);
    // Disconnecting again: an unknown connection.
    peer.Send(m, netmsg_WriteWord(m, sizeof m, NETMSG_DISCONNECT, conn), port);
    NetMsg unknown = Answer();
    EXPECT_EQ(unknown.token, 0u);
    EXPECT_EQ(unknown.status, 1u);
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 0);
    EXPECT_EQ(st.players, 1);
    EXPECT_EQ(st.currentPlayers, 1u);
}

TEST_F(HostTest, WrongTokensStrangersAndOversizeDataNeverReachTheGame)
{
    Host("");
    uint32_t conn = Connect(0x77, "").token2;
    ASSERT_EQ(AddPlayer(conn, "peer", nullptr, 0).status, 0u);
    int refused = Net.counters.refusedSender;
    SendData(conn + 1, { 1, 2, 3 });
    ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return Net.counters.refusedSender == refused + 1; }));
    // The right token from an endpoint that never connected.
    Peer stranger;
    ASSERT_TRUE(stranger.Open());
    SendData(conn, { 4, 5, 6 }, &stranger);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return Net.counters.refusedSender == refused + 2; }));
    // A wrong token on a remove or disconnect is not answered and changes nothing.
    uint8_t m[12];
    peer.Send(m, netmsg_WriteTokenStatus(m, sizeof m, NETMSG_REMOVE_PLAYER, conn + 1, 0x10001), port);
    peer.Send(m, netmsg_WriteWord(m, sizeof m, NETMSG_DISCONNECT, conn + 1), port);
    // A wrong token on an add is refused without a token.
    NetMsg add = AddPlayer(conn + 1, "x", nullptr, 0);
    EXPECT_EQ(add.status, 1u);
    EXPECT_EQ(add.playerId, NETMSG_NO_PLAYER);
    EXPECT_EQ(add.token, 0u);
    // Game data over 8,192 bytes is dropped; 8,192 is taken.
    int malformed = Net.counters.malformed;
    SendData(conn, std::vector<uint8_t>(8193, 9));
    ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return Net.counters.malformed == malformed + 1; }));
    SendData(conn, std::vector<uint8_t>(8192, 8));
    ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), 8192u);
    // Garbage of every kind is counted and dropped.
    int crc = Net.counters.crcFailures;
    peer.SendRaw({ 1, 2, 3, 4 }, port);
    peer.SendRaw({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 9 }, port);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [&] { return Net.counters.crcFailures == crc + 2; }));
    uint8_t lies[8] = { 0x80, 0x10, 0xFF, 0xFF, 1, 2, 3, 4 }; // length beyond the datagram
    malformed = Net.counters.malformed;
    ASSERT_TRUE(SendAndRun(lies, 8, [&] { return Net.counters.malformed == malformed + 1; }));
    uint8_t unknown[4] = { 0x99, 0x19, 4, 0 };
    int unknownServer = Net.counters.unknownServer;
    ASSERT_TRUE(SendAndRun(unknown, 4, [&] { return Net.counters.unknownServer == unknownServer + 1; }));
    EXPECT_EQ(got.size(), 1u);
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.players, 2);
    EXPECT_EQ(st.queued, 0);
}

// The server ends a player's connection: the client is told (the disconnect
// answer with its token), the game hears the player go, and nothing more the
// client sends reaches the game.
TEST_F(HostTest, ADroppedPlayerIsToldAndHeardNoMore)
{
    Host("");
    uint32_t conn = Connect(0xD1, "").token2;
    NetMsg added = AddPlayer(conn, "kicked", nullptr, 0);
    ASSERT_EQ(added.status, 0u);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [] { return g_added.size() == 1; }));
    EXPECT_NE(net_DropPlayer(0x10000), 0); // the host's own player is no remote one
    EXPECT_EQ(net_DropPlayer(added.playerId), 0);
    NetMsg bye = Answer();
    EXPECT_EQ(bye.tag, NETMSG_DISCONNECT_REPLY);
    EXPECT_EQ(bye.token, 0xD1u);
    EXPECT_EQ(bye.status, 0u);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [] { return g_removed.size() == 1; }));
    EXPECT_EQ(g_removed[0], added.playerId);
    EXPECT_NE(net_DropPlayer(added.playerId), 0);
    got.clear();
    SendData(conn, { 1, 2, 3 });
    for (int i = 0; i < 50; i++) {
        Pump();
        poll(nullptr, 0, 1);
    }
    EXPECT_TRUE(got.empty());
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 0);
    EXPECT_EQ(st.players, 1);
}

TEST_F(HostTest, SilentClientIsClosedAfterTheTimeOut)
{
    Host("");
    uint32_t conn = Connect(0x51, "").token2;
    ASSERT_EQ(AddPlayer(conn, "quiet", nullptr, 0).status, 0u);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [] { return g_added.size() == 1; }));
    plat_SetTestClock(timeGetTime());
    plat_UseTestClock(1);
    // Idle seconds rise once a second; the connection goes once they pass 120.
    for (int s = 1; s <= 120; s++) {
        plat_AdvanceTestClock(1001);
        net_ServiceTick();
        Pump();
    }
    EXPECT_TRUE(g_removed.empty());
    plat_AdvanceTestClock(1001);
    net_ServiceTick();
    Pump();
    EXPECT_EQ(g_removed, std::vector<uint32_t> { 0x10001 });
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 0);
}

TEST_F(HostTest, TimeOutFileCanTurnTheTimeOutOff)
{
    struct Case
    {
        const char* text;
        int32_t timeout;
    } cases[] = {
        { "never\r\n", 0 }, { "NONE", 0 }, { "0", 0 }, { "45 seconds", 45 }, { "-3", 120 }, { "soon", 120 },
    };
    for (const Case& c : cases) {
        FILE* f = fopen("_nstmout.txt", "w");
        fputs(c.text, f);
        fclose(f);
        ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
        NetSockStats st;
        netsock_GetStats(&st);
        EXPECT_EQ(st.timeout, c.timeout) << c.text;
    }
}

const CompressPlugin& kRle = *rletest_Plugin();

// With compression selected and a plug-in present, the host's datagrams go
// out in the long form when that saves space.
TEST_F(HostTest, CompressedSendsToPlayers)
{
    compress_SetBuiltin("CMPRSS01.DLL", &kRle);
    ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
    net_SetServerBinding(1);
    net_SetCompression(1);
    net_SetPorts(0, 0);
    ASSERT_EQ(net_InitConnection(""), 0);
    net_GetBoundPort(&port);
    ASSERT_EQ(net_HostSession("packed", "", 4, 0, 0, 0, 0), 0);
    ASSERT_EQ(net_CreatePlayer("host", 1, nullptr, 0), 0);
    compress_SetBuiltin(nullptr, nullptr);
    uint32_t conn = Connect(0x5A, "").token2;
    // The add reply is short: it went out as it was.
    ASSERT_EQ(AddPlayer(conn, "p", nullptr, 0).status, 0u);
    std::vector<uint8_t> zeros(1000, 0);
    net_SendToPlayer(zeros.data(), (int32_t)zeros.size(), 0x10001);
    uint8_t frame[2048];
    int size = -1;
    for (int i = 0; i < 60000 && size < 0; i++) {
        size = wsock_RecvFrom(peer.sock, frame, sizeof frame, nullptr, nullptr);
        if (size < 0) poll(nullptr, 0, 1);
    }
    // 12-byte header, then the runs: 0x81 0x10 (tag), 0xF8 0x03 (length
    // 1016), 0x5A (token), and 1,011 zeros (token, unused word, data, trailer).
    ASSERT_EQ(size, 12 + 18);
    EXPECT_EQ(le_U32(frame), 0u);
    EXPECT_EQ(frame[8], SOCKET_FLAG_COMPRESSED);
    EXPECT_EQ(frame[9], 12);
    const uint8_t head[] = { 1, 0x81, 1, 0x10, 1, 0xF8, 1, 0x03, 1, 0x5A, 255, 0, 255, 0, 255, 0, 246, 0 };
    EXPECT_EQ(memcmp(frame + 12, head, sizeof head), 0);
}

TEST_F(HostTest, InvisibleSessionAnswersNoSearch)
{
    FILE* f = fopen("_nsinv.txt", "w");
    fclose(f);
    Host("");
    remove("_nsinv.txt");
    std::vector<uint8_t> padded = Padded(NETMSG_ENUM_REPLY_SIZE);
    peer.Send(padded.data(), (int)padded.size(), port);
    // Joining still works; the first answer is the connect reply.
    EXPECT_EQ(Connect(1, "").tag, NETMSG_CONNECT_REPLY);
}

TEST_F(HostTest, ReservedEndpointTakesTheFirstPlaceOfAFullTable)
{
    Host("", 2);
    Peer service;
    ASSERT_TRUE(service.Open());
    netsock_SetReservedEndpoint(0x7F000000u, service.port);
    ASSERT_EQ(Connect(0x10, "").kind, NETMSG_ACCEPTED);
    ASSERT_EQ(AddPlayer(lastConnection(), "first", nullptr, 0).status, 0u);
    EXPECT_EQ(Connect(0x20, "", &service).kind, NETMSG_ACCEPTED);
    // The displaced client is told its connection is closed, and its player goes.
    NetMsg bye = Answer();
    EXPECT_EQ(bye.tag, NETMSG_DISCONNECT_REPLY);
    EXPECT_EQ(bye.token, 0x10u);
    EXPECT_EQ(bye.status, 0u);
    ASSERT_TRUE(SendAndRun(nullptr, 0, [] { return g_removed.size() == 1; }));
    netsock_SetReservedEndpoint(0, 0);
}

TEST_F(HostTest, ClosingTheSessionTellsEveryPlayer)
{
    Host("");
    uint32_t conn = Connect(0x99, "").token2;
    ASSERT_EQ(AddPlayer(conn, "p", nullptr, 0).status, 0u);
    net_CloseSession();
    NetMsg gone = Answer();
    EXPECT_EQ(gone.tag, NETMSG_SESSION_GONE);
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.sessionOpen, 0);
    EXPECT_EQ(st.players, 0);
}

TEST_F(HostTest, ListingProbeIsAnsweredOnlyWithTheRightNumber)
{
    Host("");
    net_SetListing(1, 4242);
    uint8_t probe[NETMSG_PROBE_SIZE];
    peer.Send(probe, netmsg_WriteProbe(probe, sizeof probe, WSOCK_ADDR_LOOPBACK, peer.port, 4241), port);
    peer.Send(probe, netmsg_WriteProbe(probe, sizeof probe, WSOCK_ADDR_LOOPBACK, peer.port, 4242), port);
    EXPECT_EQ(Answer().tag, NETMSG_PROBE_REPLY);
    std::vector<uint8_t> padded = Padded(NETMSG_ENUM_REPLY_SIZE);
    peer.Send(padded.data(), (int)padded.size(), port);
    EXPECT_EQ(Answer().tag, NETMSG_ENUM_REPLY); // nothing came for the wrong number
}

// Several real clients join, exchange data and leave; afterwards no
// connection, player, queue entry, thread or block is left over.
TEST_F(HostTest, SeveralClientsComeAndGoWithoutLeaks)
{
    Host("", 8);
    std::string p = "127.0.0.1:" + std::to_string(port);
    Child a, b, c;
    ASSERT_TRUE(a.Start({ NetTool(), "join", p, "--count", "5", "--name", "a", "--time", "30" }));
    ASSERT_TRUE(b.Start({ NetTool(), "join", p, "--count", "5", "--name", "b", "--time", "30" }));
    ASSERT_TRUE(c.Start({ NetTool(), "join", p, "--count", "5", "--name", "c", "--time", "30" }));
    int echoed = 0;
    for (int i = 0; i < 90000 && !(a.Done() && b.Done() && c.Done()); i++) {
        while (void* d = net_Receive()) {
            net_SendToPlayer(d, Net.lastReceived.length, Net.lastReceived.sender);
            echoed++;
        }
        net_ServiceTick();
        poll(nullptr, 0, 1);
    }
    Pump();
    for (Child* child : { &a, &b, &c })
        EXPECT_EQ(child->Wait(0), 0) << child->Rest(0);
    EXPECT_EQ(echoed, 15);
    EXPECT_EQ(g_added.size(), 3u);
    EXPECT_EQ(g_removed.size(), 3u);
    NetSockStats st;
    netsock_GetStats(&st);
    EXPECT_EQ(st.connections, 0);
    EXPECT_EQ(st.players, 1);
    EXPECT_EQ(st.queued, 0);
    EXPECT_EQ(plat_RunningThreads(), 0);
}

// Senders the server never met flood it on 127.0.0.1 with garbage and
// near-valid datagrams at 20,000 a second while eight clients play (a
// message every 20 ms, each echoed by a host that takes its game data once a
// 16 ms frame) and a ninth joins. A few seconds of flood by default;
// KVQ_FLOOD_SECONDS runs longer by hand (30 for the full run).
TEST(NetSockFlood, PlayersKeepTheirDataAndANewcomerJoinsDuringAFlood)
{
    int seconds = 4;
    if (const char* e = getenv("KVQ_FLOOD_SECONDS")) seconds = atoi(e) > 0 && atoi(e) <= 600 ? atoi(e) : seconds;
    const int perSecond = 20000, gapMs = 20, players = 8;
    Child host;
    ASSERT_TRUE(host.Start({ NetTool(), "host", "--port", "0", "--max", "12", "--frame", "16", "--time",
        std::to_string(seconds + 120) }));
    int port = HostedPort(host.Line(60000));
    ASSERT_GT(port, 0);
    std::string target = "127.0.0.1:" + std::to_string(port);
    const std::string count = std::to_string(seconds * 1000 / gapMs);
    std::vector<std::unique_ptr<Child>> clients;
    for (int i = 0; i < players; i++) {
        clients.push_back(std::make_unique<Child>());
        ASSERT_TRUE(clients.back()->Start({ NetTool(), "join", target, "--count", count, "--gap",
            std::to_string(gapMs), "--name", "p" + std::to_string(i), "--time", std::to_string(seconds + 90) }));
    }
    // The players are in before the flood starts.
    for (int joined = 0; joined < players;) {
        std::string line = host.Line(60000);
        ASSERT_FALSE(line.empty()) << "only " << joined << " joined";
        if (line.find(" joined: ") != std::string::npos) joined++;
    }

    Peer flood;
    ASSERT_TRUE(flood.Open());
    // What the flood sends: random bytes, a good frame with a bad CRC, a
    // message the protocol lacks, a message whose length runs past its end,
    // game data with a made-up token.
    std::vector<std::vector<uint8_t>> kinds;
    std::vector<uint8_t> junk(300);
    for (size_t i = 0; i < junk.size(); i++)
        junk[i] = (uint8_t)(i * 131 + 7);
    kinds.push_back(junk);
    std::vector<uint8_t> bad = Framed(junk.data(), 100);
    bad[50] ^= 0x40;
    kinds.push_back(bad);
    uint8_t unknown[8] = { 0x99, 0x19, 8, 0 };
    kinds.push_back(Framed(unknown, sizeof unknown));
    uint8_t runs[12] = { 0x80, 0x10, 200, 0 };
    kinds.push_back(Framed(runs, sizeof runs));
    uint8_t data[64];
    int n = netmsg_WriteData(data, sizeof data, NETMSG_CLIENT_DATA, 0xBAD70CE1, junk.data(), 40);
    kinds.push_back(Framed(data, n));
    std::atomic<bool> stop { false };
    std::atomic<long> sent { 0 };
    const long total = (long)perSecond * seconds;
    std::thread flooder([&] {
        // Paced at the rate; a busy machine that falls behind sends the
        // rest late rather than fewer.
        auto start = std::chrono::steady_clock::now();
        long k = 0;
        while (!stop && k < total) {
            long due = (long)(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count()
                * perSecond / 1000000);
            for (; k < due && k < total; k++)
                flood.SendRaw(kinds[(size_t)k % kinds.size()], (uint16_t)port);
            sent = k;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // A newcomer joins while the flood runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Child late;
    ASSERT_TRUE(late.Start({ NetTool(), "join", target, "--count", "3", "--name", "late", "--time", "60" }));
    int lateCode = late.Wait(90000);
    std::string lateOut = late.Rest(60000);
    for (int i = 0; i < players; i++) {
        Child& c = *clients[(size_t)i];
        int code = c.Wait((seconds + 90) * 1000);
        std::string out = c.Rest(60000);
        // Nine in ten of its messages came back (the tool's own exit code).
        EXPECT_EQ(code, 0) << "player " << i << ": " << out;
    }
    // The flood may still be catching up on a loaded machine.
    for (int waited = 0; sent.load() < total && waited < 60000; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    flooder.join();
    EXPECT_EQ(lateCode, 0) << lateOut;
    EXPECT_EQ(sent.load(), total) << "the flood did not send all its datagrams";
}

} // namespace
