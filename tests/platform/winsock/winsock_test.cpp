// Our Winsock layer over BSD sockets: UDP on 127.0.0.1, its error numbers,
// addresses, and the seams the network tests drive it through.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/win32/thread.h"
#include "platform/winsock/winsock.h"

namespace {

// Exercises the socket layer with real datagrams between sockets on the loopback address, then
// with hooks in place of the network, and ends with the random bytes and thread helpers. The
// fixture pairs one start with one cleanup around each test and expects no socket to be left open,
// so a test must close what it opens. Errors are mostly read through wsock_GetLastError straight
// after the failing call, before another call can replace them.
struct WinsockTest : ::testing::Test
{
    void SetUp() override { ASSERT_EQ(wsock_Startup(), 0); }
    void TearDown() override
    {
        // The hooks outlive the test body unless cleared, and would then answer the next test's
        // sends and receives.
        wsock_SetTestHooks(nullptr, nullptr);
        EXPECT_EQ(wsock_Cleanup(), 0);
        EXPECT_EQ(wsock_TestOpenSockets(), 0);
    }

    // Port 0 lets the system pick a free port, so tests don't collide; wsock_BoundPort tells which
    // one it was. The socket must not block, because ReceiveWithin polls it.
    WSOCKET Bound(uint32_t address = WSOCK_ADDR_LOOPBACK)
    {
        WSOCKET s = wsock_UdpSocket();
        EXPECT_NE(s, WSOCK_INVALID);
        EXPECT_EQ(wsock_SetNonBlocking(s), 0);
        EXPECT_EQ(wsock_Bind(s, address, 0), 0);
        return s;
    }

    // The next datagram within two seconds (its size, or -1).
    int ReceiveWithin(WSOCKET s, void* buffer, int capacity, uint32_t* address, uint16_t* port)
    {
        // Makes up to 60,000 tries with a pause of 1 ms after each, so it gives up after about a
        // minute.
        for (int i = 0; i < 60000; i++) {
            int n = wsock_RecvFrom(s, buffer, capacity, address, port);
            // Only would-block is worth another try. A datagram, even an empty one, or a different
            // error ends the wait at once, with the last error still set for the caller.
            if (n >= 0 || wsock_GetLastError() != WSAEWOULDBLOCK) return n;
            poll(nullptr, 0, 1);
        }
        return -1;
    }
};

TEST_F(WinsockTest, DatagramsTravelOverLoopbackWithTheirSender)
{
    WSOCKET a = Bound(), b = Bound();
    uint16_t portA = wsock_BoundPort(a), portB = wsock_BoundPort(b);
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    char buf[64];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    // Nothing waiting: would-block, as Winsock says it.
    EXPECT_EQ(wsock_RecvFrom(b, buf, sizeof buf, &from, &fromPort), WSOCK_ERROR);
    EXPECT_EQ(wsock_GetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(wsock_SendTo(a, "hello", 5, WSOCK_ADDR_LOOPBACK, portB), 5);
    ASSERT_EQ(ReceiveWithin(b, buf, sizeof buf, &from, &fromPort), 5);
    EXPECT_EQ(memcmp(buf, "hello", 5), 0);
    EXPECT_EQ(from, WSOCK_ADDR_LOOPBACK);
    EXPECT_EQ(fromPort, portA);
    // A datagram larger than the buffer is cut and reported as too large.
    ASSERT_EQ(wsock_SendTo(a, "0123456789", 10, WSOCK_ADDR_LOOPBACK, portB), 10);
    // Only 4 of the 10 bytes fit. The error is not would-block, so ReceiveWithin passes it on
    // without waiting.
    EXPECT_EQ(ReceiveWithin(b, buf, 4, &from, &fromPort), WSOCK_ERROR);
    EXPECT_EQ(wsock_GetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(wsock_Close(a), 0);
    EXPECT_EQ(wsock_Close(b), 0);
}

TEST_F(WinsockTest, PortInUseAndBuffers)
{
    WSOCKET a = Bound(WSOCK_ADDR_ANY);
    WSOCKET b = wsock_UdpSocket();
    // Both sockets ask for the same port on the any address, so the second bind must fail.
    EXPECT_EQ(wsock_Bind(b, WSOCK_ADDR_ANY, wsock_BoundPort(a)), WSOCK_ERROR);
    EXPECT_EQ(wsock_GetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(wsock_SetBufferSize(a, 1, 65536), 0);
    EXPECT_EQ(wsock_SetBufferSize(a, 0, 65536), 0);
    EXPECT_EQ(wsock_GetBufferSize(a, 1), 65536);
    EXPECT_EQ(wsock_GetBufferSize(a, 0), 65536);
    EXPECT_EQ(wsock_EnableBroadcast(a), 0);
    wsock_Close(a);
    wsock_Close(b);
    EXPECT_EQ(wsock_Close(WSOCK_INVALID), WSOCK_ERROR);
    EXPECT_EQ(wsock_GetLastError(), WSAENOTSOCK);
}

TEST_F(WinsockTest, SocketsNeedAStart)
{
    // Undoes the start made by SetUp, leaving no start in force for the calls below.
    ASSERT_EQ(wsock_Cleanup(), 0);
    EXPECT_EQ(wsock_UdpSocket(), WSOCK_INVALID);
    EXPECT_EQ(wsock_GetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(wsock_Cleanup(), WSOCK_ERROR);
    // TearDown expects its cleanup to succeed, so the layer has to be started again.
    ASSERT_EQ(wsock_Startup(), 0);
}

TEST_F(WinsockTest, DottedAddresses)
{
    struct Case
    {
        const char* text;
        int ok;
        uint32_t address;
    } cases[] = {
        { "127.0.0.1", 1, 0x7F000001u }, { "255.255.255.255", 1, 0xFFFFFFFFu }, { "0.0.0.0", 1, 0 },
        { "1.2.3", 0, 0 }, { "256.1.1.1", 0, 0 }, { "host.example", 0, 0 }, { "", 0, 0 },
    };
    for (const Case& c : cases) {
        uint32_t a = 0;
        EXPECT_EQ(wsock_ParseDotted(c.text, &a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a, c.address) << c.text;
        }
    }
    // Sixteen bytes hold the longest address, 15 characters, and its terminator.
    char text[16];
    wsock_FormatDotted(0xC0A8640Au, text, sizeof text);
    EXPECT_STREQ(text, "192.168.100.10");
    wsock_FormatDotted(0xFFFFFFFFu, text, sizeof text);
    EXPECT_STREQ(text, "255.255.255.255");
    char small[6];
    wsock_FormatDotted(0x7F000001u, small, sizeof small);
    EXPECT_STREQ(small, "127.0");
    uint32_t a = 0;
    EXPECT_EQ(wsock_LookupHost("localhost", &a), 0);
    // Any address in 127.x.x.x will do for localhost, so only the top byte is compared.
    EXPECT_EQ(a >> 24, 127u);
    // The lookup returns its error number directly instead of through wsock_GetLastError.
    EXPECT_EQ(wsock_LookupHost("", &a), WSAEINVAL);
}

int g_hookCalls;
// Receive hook that delivers one datagram: the count is 0 on the first call only, and later calls
// return -1 for nothing to give.
int OneDatagram(WSOCKET, void* buffer, int capacity, uint32_t* address, uint16_t* port)
{
    if (g_hookCalls++) return -1;
    memcpy(buffer, "seam", capacity < 4 ? (size_t)capacity : 4);
    *address = 0x0A000001u;
    *port = 1234;
    return 4;
}
std::string g_sent;
// Send hook that keeps the data in g_sent and reports it all sent, except to port 9, where it
// reports failure.
int Swallow(WSOCKET, const void* data, int size, uint32_t, uint16_t port)
{
    g_sent.assign((const char*)data, (size_t)size);
    return port == 9 ? -1 : size;
}

TEST_F(WinsockTest, SeamsStandInForTheNetwork)
{
    WSOCKET s = Bound();
    g_hookCalls = 0;
    wsock_SetTestHooks(OneDatagram, Swallow);
    char buf[8];
    uint32_t from = 0;
    uint16_t port = 0;
    ASSERT_EQ(wsock_RecvFrom(s, buf, sizeof buf, &from, &port), 4);
    EXPECT_EQ(memcmp(buf, "seam", 4), 0);
    EXPECT_EQ(from, 0x0A000001u);
    EXPECT_EQ(port, 1234);
    // The hook is empty now: the real socket answers.
    EXPECT_EQ(wsock_RecvFrom(s, buf, sizeof buf, &from, &port), WSOCK_ERROR);
    EXPECT_EQ(wsock_GetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(wsock_SendTo(s, "out", 3, WSOCK_ADDR_LOOPBACK, 7), 3);
    EXPECT_EQ(g_sent, "out");
    // A -1 from the send hook becomes an unreachable network, whereas a -1 from the receive hook
    // hands the call to the real socket.
    EXPECT_EQ(wsock_SendTo(s, "x", 1, WSOCK_ADDR_LOOPBACK, 9), WSOCK_ERROR);
    EXPECT_EQ(wsock_GetLastError(), WSAENETUNREACH);
    wsock_Close(s);
}

TEST(RandomTest, RandomBytesDiffer)
{
    // Both buffers start as zeros, so a call that wrote nothing would leave them equal and fail
    // the test. Two equal runs of 16 random bytes are too unlikely to matter.
    uint8_t a[16] = {}, b[16] = {};
    wsock_RandomBytes(a, sizeof a);
    wsock_RandomBytes(b, sizeof b);
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
}

// Atomic because the started thread adds to it while the test polls it.
std::atomic<int> g_ran;
void AddArg(void* arg)
{
    g_ran += *(int*)arg;
}

TEST(ThreadTest, StartedThreadsRunEndAndCanBeMadeToFail)
{
    int one = 1;
    g_ran = 0;
    uintptr_t id = plat_BeginThread(AddArg, &one);
    ASSERT_NE(id, PLAT_THREAD_FAILED);
    ASSERT_NE(id, 0u);
    // Waits for the thread to end as well as for its result: AddArg adds to g_ran before its
    // thread is finished, so the running count may still be 1 at that moment. It also keeps the
    // local variable one alive while the thread reads it.
    for (int i = 0; i < 60000 && (g_ran.load() == 0 || plat_RunningThreads() != 0); i++)
        poll(nullptr, 0, 1);
    EXPECT_EQ(g_ran.load(), 1);
    EXPECT_EQ(plat_RunningThreads(), 0);
    plat_TestFailThreadStarts(1);
    EXPECT_EQ(plat_BeginThread(AddArg, &one), PLAT_THREAD_FAILED);
    EXPECT_EQ(plat_RunningThreads(), 0);
    EXPECT_EQ(plat_BeginThread(nullptr, nullptr), PLAT_THREAD_FAILED);
}

} // namespace
