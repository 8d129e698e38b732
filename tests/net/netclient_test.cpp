// The joining side: the library as a client of nettool's hosted session (a
// separate process) or of a hand-made server peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "core/str.h"
#include "net/net.h"
#include "net/netmem.h"
#include "net/netmsg.h"
#include "net/netsock.h"
#include "nettest.h"
#include "platform/platform.h"
#include "platform/win32/thread.h"

using namespace nettest;

namespace {

std::vector<int32_t> g_quiet;
int g_gone;

void OnQuiet(int32_t seconds)
{
    g_quiet.push_back(seconds);
}

void OnGone()
{
    g_gone++;
}

class ClientTest : public ::testing::Test
{
  protected:
    int32_t blocks = 0;
    Child host;
    int port = 0;

    void SetUp() override
    {
        blocks = netmem_Count();
        g_quiet.clear();
        g_gone = 0;
    }

    void TearDown() override
    {
        plat_UseTestClock(0);
        plat_TestFailThreadStarts(0);
        net_CloseSession();
        net_Shutdown();
        EXPECT_EQ(netmem_Count(), blocks);
        EXPECT_EQ(wsock_TestOpenSockets(), 0);
        EXPECT_EQ(plat_RunningThreads(), 0);
    }

    void StartHost(std::vector<std::string> extra, const char* folder = nullptr)
    {
        std::vector<std::string> args = { NetTool(), "host", "--port", "0", "--time", "30" };
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(host.Start(args, folder));
        std::string line = host.Line(60000);
        port = HostedPort(line);
        ASSERT_NE(port, 0) << line;
    }

    // Selects the library as a client of 127.0.0.1:port and searches until
    // a session is listed (5 s at most).
    void Find(uint16_t to)
    {
        ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
        net_SetServerBinding(0);
        net_SetPorts(to, 0);
        ASSERT_EQ(net_InitConnection("127.0.0.1"), 0);
        ASSERT_EQ(net_EnumSessions(), 0);
        for (int i = 0; i < 60000 && net_SessionCount() == 0; i++)
            poll(nullptr, 0, 1);
        ASSERT_EQ(net_SessionCount(), 1);
    }

    int JoinResult(const char* password)
    {
        NetAPISession session;
        char name[NETMSG_NAME_MAX];
        EXPECT_EQ(net_CopySession(0, &session, name, sizeof name), 0);
        int r = 1;
        for (int i = 0; i < 60000 && r == 1; i++) {
            r = net_JoinSession(&session, password);
            if (r == 1) poll(nullptr, 0, 1);
        }
        return r;
    }
};

TEST_F(ClientTest, UnicastEnumerationListsTheSessionOnce)
{
    StartHost({ "--name", "listed", "--max", "6", "--password", "pw" });
    Find((uint16_t)port);
    // Several more passes of the search find the same session again.
    poll(nullptr, 0, 200);
    ASSERT_EQ(net_SessionCount(), 1);
    net_StopEnumSessions();
    NetAPISession s;
    char name[NETMSG_NAME_MAX];
    ASSERT_EQ(net_CopySession(0, &s, name, sizeof name), 0);
    EXPECT_STREQ(name, "listed");
    EXPECT_EQ(s.maxPlayers, 6);
    EXPECT_EQ(s.currentPlayers, 1);
    EXPECT_EQ(s.passwordRequired, 1);
    // The host left the instance id empty: it is the server's address and port.
    EXPECT_EQ(le_U32(s.instance), 0x7F000001u);
    EXPECT_EQ(le_U32(s.instance + 4), (uint32_t)port);
}

TEST_F(ClientTest, WrongPasswordGivesMinusTwo)
{
    StartHost({ "--password", "right" });
    Find((uint16_t)port);
    EXPECT_EQ(JoinResult("wrong"), -2);
}

TEST_F(ClientTest, NoJoinFileGivesMinusThree)
{
    mkdir("nojoin", 0755);
    FILE* f = fopen("nojoin/_nsnoj.txt", "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    StartHost({}, "nojoin");
    Find((uint16_t)port);
    EXPECT_EQ(JoinResult(""), -3);
}

TEST_F(ClientTest, JoinedClientExchangesDataAndLeaves)
{
    StartHost({ "--password", "pw", "--serve", "1" });
    Find((uint16_t)port);
    ASSERT_EQ(JoinResult("pw"), 0);
    const uint8_t connect[6] = { 'h', 'e', 'l', 'l', 'o', 0 };
    ASSERT_EQ(net_CreatePlayer("client", 0, connect, sizeof connect), 0);
    EXPECT_EQ(net_GetServerPlayer(10), 0);
    EXPECT_EQ(Net.serverPlayer, 0x10000u);
    std::vector<uint8_t> sent(100);
    for (size_t i = 0; i < sent.size(); i++)
        sent[i] = (uint8_t)(i * 3);
    net_Send(sent.data(), (int32_t)sent.size());
    void* back = nullptr;
    for (int i = 0; i < 60000 && !back; i++) {
        back = net_Receive();
        if (!back) poll(nullptr, 0, 1);
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Net.lastReceived.sender, 0x10000u);
    EXPECT_EQ(std::vector<uint8_t>((uint8_t*)back, (uint8_t*)back + Net.lastReceived.length), sent);
    EXPECT_EQ(net_DestroyPlayer(), 0);
    net_CloseSession();
    EXPECT_EQ(host.Wait(60000), 0);
    EXPECT_NE(host.Rest(0).find("player 00010001 joined: client"), std::string::npos);
}

TEST_F(ClientTest, SilentServerGivesQuietNoticesThenGoes)
{
    StartHost({});
    Find((uint16_t)port);
    ASSERT_EQ(JoinResult(""), 0);
    ASSERT_EQ(net_CreatePlayer("client", 0, nullptr, 0), 0);
    net_SetNotices(nullptr, nullptr, nullptr, OnGone, OnQuiet);
    plat_SetTestClock(timeGetTime());
    plat_UseTestClock(1);
    for (int s = 1; s <= 120; s++) {
        plat_AdvanceTestClock(1000);
        EXPECT_EQ(net_Receive(), nullptr);
    }
    EXPECT_EQ(g_quiet, (std::vector<int32_t> { 30, 45, 60, 75, 90, 105, 120 }));
    EXPECT_EQ(g_gone, 0);
    plat_AdvanceTestClock(1000);
    net_Receive();
    EXPECT_EQ(g_gone, 1);
    plat_AdvanceTestClock(30000);
    net_Receive();
    EXPECT_EQ(g_gone, 1);
    EXPECT_EQ(g_quiet.size(), 7u);
}

// A server peer that answers the search but never the connect request.
struct MuteServer
{
    Peer peer;
    bool Open() { return peer.Open(); }
    bool AnswerSearch()
    {
        std::vector<uint8_t> request = peer.Receive(60000);
        NetMsg m;
        if (netmsg_Read(request.data(), (int)request.size(), &m) != NETMSG_OK || m.tag != NETMSG_ENUM_REQUEST)
            return false;
        NetSockDesc d {};
        d.size = NETMSG_DESC_SIZE;
        d.maxPlayers = 4;
        str_Copy(d.name, sizeof d.name, "mute");
        uint8_t reply[NETMSG_ENUM_REPLY_SIZE];
        int n = netmsg_WriteEnumReply(reply, sizeof reply, m.application, &d, 1);
        return wsock_SendTo(peer.sock, Framed(reply, n).data(), n + 4, WSOCK_ADDR_LOOPBACK, peer.lastFrom) == n + 4;
    }
    // Opens the peer and the library as a client that talks to it.
    void Start()
    {
        ASSERT_TRUE(Open());
        ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
        net_SetPorts(peer.port, 0);
        ASSERT_EQ(net_InitConnection("127.0.0.1"), 0);
    }
    // Starts a search, answers it, waits until the client lists the one
    // session and copies it out.
    void FindSession(NetAPISession* session)
    {
        ASSERT_EQ(net_EnumSessions(), 0);
        ASSERT_TRUE(AnswerSearch());
        for (int i = 0; i < 60000 && net_SessionCount() == 0; i++)
            poll(nullptr, 0, 1);
        ASSERT_EQ(net_SessionCount(), 1);
        char name[NETMSG_NAME_MAX];
        ASSERT_EQ(net_CopySession(0, session, name, sizeof name), 0);
    }
};

TEST_F(ClientTest, JoinIsCancelledWithinOneSecond)
{
    MuteServer mute;
    ASSERT_NO_FATAL_FAILURE(mute.Start());
    NetAPISession session;
    ASSERT_NO_FATAL_FAILURE(mute.FindSession(&session));
    ASSERT_EQ(net_JoinSession(&session, ""), 1);
    // Wait for the first connect request, so the thread is in its long sleep.
    std::vector<uint8_t> request = mute.peer.Receive(60000);
    NetMsg m;
    ASSERT_EQ(netmsg_Read(request.data(), (int)request.size(), &m), NETMSG_OK);
    EXPECT_EQ(m.tag, NETMSG_CONNECT);
    EXPECT_EQ(net_JoinSession(&session, ""), 1);
    auto start = std::chrono::steady_clock::now();
    net_CancelJoin();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(plat_RunningThreads(), 0);
    mute.peer.Close();
}

TEST_F(ClientTest, FailedThreadStartsAreReported)
{
    MuteServer mute;
    ASSERT_NO_FATAL_FAILURE(mute.Start());
    plat_TestFailThreadStarts(1);
    EXPECT_EQ(net_EnumSessions(), -1);
    NetAPISession session;
    ASSERT_NO_FATAL_FAILURE(mute.FindSession(&session));
    plat_TestFailThreadStarts(1);
    EXPECT_EQ(net_JoinSession(&session, ""), -1);
    EXPECT_EQ(plat_RunningThreads(), 0);
    mute.peer.Close();
}

// A hand-made server that accepts the join and the player, then sends what
// the test asks for.
TEST_F(ClientTest, ClientTakesOnlyTheServersDataWithItsToken)
{
    FILE* f = fopen("CUST_ID.DAT", "w");
    fputs("CUSTOMER-0123456789\r\nsecond line\r\n", f);
    fclose(f);
    MuteServer server;
    ASSERT_TRUE(server.Open());
    ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
    remove("CUST_ID.DAT");
    net_SetNotices(nullptr, nullptr, nullptr, OnGone, OnQuiet);
    net_SetPorts(server.peer.port, 0);
    ASSERT_EQ(net_InitConnection("127.0.0.1"), 0);
    NetAPISession session;
    ASSERT_NO_FATAL_FAILURE(server.FindSession(&session));
    ASSERT_EQ(net_JoinSession(&session, "pw"), 1);

    std::vector<uint8_t> in = server.peer.Receive(60000);
    NetMsg m;
    ASSERT_EQ(netmsg_Read(in.data(), (int)in.size(), &m), NETMSG_OK);
    ASSERT_EQ(m.tag, NETMSG_CONNECT);
    EXPECT_STREQ(m.password, "pw");
    uint32_t clientToken = m.token;
    uint16_t clientPort = server.peer.lastFrom;
    uint8_t out[64];
    auto send = [&](const uint8_t* msg, int n, Peer* from) {
        return from->SendRaw(Framed(msg, n), clientPort);
    };
    // An answer with another token is ignored; the right one is taken.
    send(out, netmsg_WriteConnectReply(out, sizeof out, clientToken + 1, NETMSG_REFUSED, 1, 0, 0), &server.peer);
    send(out, netmsg_WriteConnectReply(out, sizeof out, clientToken, NETMSG_ACCEPTED, 0, 0xAB, 0x10000), &server.peer);
    int r = 1;
    for (int i = 0; i < 60000 && r == 1; i++) {
        r = net_JoinSession(&session, "pw");
        if (r == 1) poll(nullptr, 0, 1);
    }
    ASSERT_EQ(r, 0);

    // The add-player request carries the customer id of "CUST_ID.DAT" (15
    // characters of its first line); the server's answer comes while the
    // client waits, so it is sent from a helper thread of the test.
    std::thread answer([&] {
        std::vector<uint8_t> req = server.peer.Receive(60000);
        NetMsg add;
        if (netmsg_Read(req.data(), (int)req.size(), &add) != NETMSG_OK) return;
        EXPECT_EQ(add.tag, NETMSG_ADD_PLAYER);
        EXPECT_EQ(add.token, 0xABu);
        EXPECT_STREQ(add.player.customerId, "CUSTOMER-012345");
        uint8_t reply[16];
        send(reply, netmsg_WriteAddPlayerReply(reply, sizeof reply, 0, 0x10003, clientToken), &server.peer);
    });
    EXPECT_EQ(net_CreatePlayer("me", 0, nullptr, 0), 0);
    answer.join();
    EXPECT_EQ(Net.ownPlayer, 0x10003u);

    Peer stranger;
    ASSERT_TRUE(stranger.Open());
    int refused = Net.counters.refusedSender;
    uint8_t data[64];
    send(data, netmsg_WriteData(data, sizeof data, NETMSG_SERVER_DATA, clientToken, "fake", 4), &stranger);
    send(data, netmsg_WriteData(data, sizeof data, NETMSG_SERVER_DATA, clientToken + 1, "fake", 4), &server.peer);
    send(data, netmsg_WriteData(data, sizeof data, NETMSG_SERVER_DATA, clientToken, "real", 4), &server.peer);
    void* got = nullptr;
    for (int i = 0; i < 60000 && !got; i++) {
        got = net_Receive();
        if (!got) poll(nullptr, 0, 1);
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string((const char*)got, (size_t)Net.lastReceived.length), "real");
    EXPECT_EQ(Net.lastReceived.sender, 0x10000u);
    EXPECT_EQ(Net.counters.refusedSender, refused + 2);

    // The server says the session is over: the game hears it once, and
    // leaving does not wait for an answer.
    send(data, netmsg_WriteBare(data, sizeof data, NETMSG_SESSION_GONE), &server.peer);
    for (int i = 0; i < 60000 && !g_gone; i++) {
        net_Receive();
        if (!g_gone) poll(nullptr, 0, 1);
    }
    EXPECT_EQ(g_gone, 1);
    // Counted in goodbyes, not in wall time: a client that waited for the
    // answer would send its goodbye again every 25 of its 75 wait passes
    // before it gave up (three in all), however long the passes took.
    while (!server.peer.Receive(0).empty()) {
    }
    net_CloseSession();
    int goodbyes = 0;
    for (std::vector<uint8_t> d = server.peer.Receive(200); !d.empty(); d = server.peer.Receive(200)) {
        NetMsg bye;
        goodbyes += netmsg_Read(d.data(), (int)d.size(), &bye) == NETMSG_OK && bye.tag == NETMSG_DISCONNECT;
    }
    EXPECT_LE(goodbyes, 1) << "leaving waited for an answer";
    server.peer.Close();
    stranger.Close();
}

// A joined client's datagrams leave at a bounded rate whatever its game
// sends: a thousand game-data messages at once go out as a burst of 40, then
// 150 a second, in the order they were sent.
TEST_F(ClientTest, AClientsDatagramsLeaveAtABoundedRateAndInOrder)
{
    MuteServer server;
    ASSERT_NO_FATAL_FAILURE(server.Start());
    NetAPISession session;
    ASSERT_NO_FATAL_FAILURE(server.FindSession(&session));
    ASSERT_EQ(net_JoinSession(&session, ""), 1);
    std::vector<uint8_t> in = server.peer.Receive(60000);
    NetMsg m;
    ASSERT_EQ(netmsg_Read(in.data(), (int)in.size(), &m), NETMSG_OK);
    const uint32_t clientToken = m.token;
    const uint16_t clientPort = server.peer.lastFrom;
    uint8_t out[64];
    server.peer.SendRaw(Framed(out, netmsg_WriteConnectReply(out, sizeof out, clientToken, NETMSG_ACCEPTED, 0, 0xAB,
                                        0x10000)),
        clientPort);
    int r = 1;
    for (int i = 0; i < 60000 && r == 1; i++) {
        r = net_JoinSession(&session, "");
        if (r == 1) poll(nullptr, 0, 1);
    }
    ASSERT_EQ(r, 0);
    std::thread answer([&] {
        std::vector<uint8_t> req = server.peer.Receive(60000);
        uint8_t reply[16];
        server.peer.SendRaw(
            Framed(reply, netmsg_WriteAddPlayerReply(reply, sizeof reply, 0, 0x10003, clientToken)), clientPort);
    });
    EXPECT_EQ(net_CreatePlayer("me", 0, nullptr, 0), 0);
    answer.join();

    plat_SetTestClock(timeGetTime());
    plat_UseTestClock(1);
    for (uint32_t i = 0; i < 1000; i++) {
        uint8_t data[4];
        le_PutU32(data, i);
        net_Send(data, sizeof data);
    }
    // What arrived: the game data's numbers, until the socket stays empty.
    std::vector<uint32_t> numbers;
    auto take = [&] {
        for (std::vector<uint8_t> d = server.peer.Receive(300); !d.empty(); d = server.peer.Receive(300))
            if (netmsg_Read(d.data(), (int)d.size(), &m) == NETMSG_OK && m.tag == NETMSG_CLIENT_DATA
                && m.dataLength == 4)
                numbers.push_back(le_U32(m.data));
    };
    take();
    EXPECT_EQ(numbers.size(), (size_t)NETSOCK_CLIENT_BURST);
    // A second of frames, 10 ms each, sends the rate's worth.
    for (int frame = 0; frame < 100; frame++) {
        plat_AdvanceTestClock(10);
        net_Receive();
    }
    take();
    EXPECT_EQ(numbers.size(), (size_t)(NETSOCK_CLIENT_BURST + NETSOCK_CLIENT_RATE));
    // A long pause fills the burst again, never more.
    plat_AdvanceTestClock(60000);
    net_Receive();
    take();
    EXPECT_EQ(numbers.size(), (size_t)(2 * NETSOCK_CLIENT_BURST + NETSOCK_CLIENT_RATE));
    for (size_t i = 0; i < numbers.size(); i++)
        ASSERT_EQ(numbers[i], (uint32_t)i);
    plat_UseTestClock(0);
    server.peer.Close();
}

// With a direct-connect record from the browser hand-off, the search first
// announces the client to the record's first address.
TEST_F(ClientTest, SearchSendsTheDirectConnectAnnouncement)
{
    Peer announced;
    MuteServer server;
    ASSERT_TRUE(announced.Open());
    ASSERT_TRUE(server.Open());
    ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
    net_SetDirectConnect(1, 0x01020304u, WSOCK_ADDR_LOOPBACK, announced.port, 0x0A000002u, 0x1234);
    net_SetPorts(server.peer.port, 0);
    ASSERT_EQ(net_InitConnection("127.0.0.1"), 0);
    ASSERT_EQ(net_EnumSessions(), 0);
    std::vector<uint8_t> a = announced.Receive(60000);
    // u16 0, u16 0, u16 64, u16 second port, u32 second address, u32 value, 32 zeros.
    std::vector<uint8_t> expect = { 0, 0, 0, 0, 64, 0, 0x34, 0x12, 2, 0, 0, 10, 4, 3, 2, 1 };
    expect.resize(48, 0);
    EXPECT_EQ(a, expect);
    EXPECT_TRUE(server.AnswerSearch());
    net_StopEnumSessions();
    announced.Close();
    server.peer.Close();
}

TEST(NetToolTest, HostAndJoinRunAgainstEachOther)
{
    Child host, join;
    ASSERT_TRUE(host.Start({ NetTool(), "host", "--port", "0", "--password", "pw", "--serve", "1", "--time", "30" }));
    std::string line = host.Line(60000);
    int port = HostedPort(line);
    ASSERT_NE(port, 0) << line;
    EXPECT_EQ(line.find("pw"), std::string::npos); // the password is never printed
    ASSERT_TRUE(join.Start({ NetTool(), "join", "127.0.0.1:" + std::to_string(port), "--password", "pw", "--count",
        "4", "--time", "20" }));
    EXPECT_EQ(join.Wait(60000), 0);
    std::string out = join.Rest(0);
    EXPECT_NE(out.find("round trips: 4 of 4"), std::string::npos) << out;
    EXPECT_EQ(host.Wait(60000), 0);
    EXPECT_NE(host.Rest(0).find("served: 1 joined, 1 left, 4 messages echoed"), std::string::npos);

    Child find;
    ASSERT_TRUE(find.Start({ NetTool(), "find", "127.0.0.1:" + std::to_string(port), "--time", "1" }));
    EXPECT_EQ(find.Wait(60000), 1);
    EXPECT_NE(find.Rest(0).find("no session answered"), std::string::npos);
}

} // namespace
