// The network API over its providers: selection, the session list, the
// results with no provider, the absent DirectPlay, and the library's
// allocator and file reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "net/net.h"
#include "net/netmem.h"
#include "platform/win32/thread.h"
#include "platform/winsock/winsock.h"

namespace {

// Leaves every test with no provider selected and checks that neither a socket nor a thread
// outlives it, so a leak is reported by the test that caused it.
struct NetTest : ::testing::Test
{
    void TearDown() override
    {
        // The provider has to be deselected and the library shut down before the counts below mean
        // anything, since a running provider may hold both sockets and threads.
        net_SelectProvider(NET_PROVIDER_NONE);
        net_Shutdown();
        EXPECT_EQ(wsock_TestOpenSockets(), 0);
        EXPECT_EQ(plat_RunningThreads(), 0);
    }
};

// The bytes not listed are zero; the two ids differ from the first byte on.
const uint8_t kInstanceA[16] = { 1, 2, 3 };
const uint8_t kInstanceB[16] = { 4, 5, 6 };

TEST_F(NetTest, WithoutAProviderEveryWrapperAnswersItsDefault)
{
    ASSERT_EQ(net_SelectProvider(NET_PROVIDER_NONE), 0);
    EXPECT_FALSE(net_IsInitialised());
    EXPECT_EQ(net_Receive(), nullptr);
    // Preset to 99 so that the zeros below show the call clears both outputs even when it has no
    // address to give.
    uint32_t address = 99;
    uint16_t port = 99;
    EXPECT_EQ(net_GetPlayerAddress(0x10001, &address, &port), 0);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(port, 0);
    // The failure values differ by call: 1 from the connection set-up calls, -1 from the session
    // calls. A caller cannot use one test for both.
    EXPECT_EQ(net_InitConnection("127.0.0.1"), 1);
    EXPECT_EQ(net_InitConnectionWith("555"), 1);
    EXPECT_EQ(net_InitSerialConnection(nullptr), 1);
    EXPECT_EQ(net_InitIpxConnection(), 1);
    EXPECT_EQ(net_EnumSessions(), -1);
    EXPECT_EQ(net_JoinSession(nullptr, ""), -1);
    EXPECT_EQ(net_HostSession("s", "", 4, 0, 0, 0, 0), -1);
    EXPECT_NE(net_CreatePlayer("p", 0, nullptr, 0), 0);
    EXPECT_EQ(net_GetPlayerName(0x10000), nullptr);
    EXPECT_EQ(net_SendDatagram("x", 1, 0x7F000001u, 1), 0);
    // These three have no result to check; they only have to return when there is no provider
    // behind them.
    net_Send("x", 1);
    net_ServiceTick();
    net_CloseSession();
}

// IPX, modem and serial games need DirectPlay, which this platform lacks:
// the selection itself fails and nothing can be prepared.
TEST_F(NetTest, DirectPlaySelectionFailsCleanly)
{
    EXPECT_EQ(net_SelectProvider(NET_PROVIDER_DIRECTPLAY), 1);
    // A failed selection leaves the library as if nothing had been selected, so the calls below
    // give the same defaults as without a provider.
    EXPECT_FALSE(net_IsInitialised());
    EXPECT_EQ(net_InitIpxConnection(), 1);
    EXPECT_EQ(net_InitConnectionWith("5551234"), 1);
    EXPECT_EQ(net_InitSerialConnection(nullptr), 1);
    EXPECT_EQ(net_HostSession("s", "", 4, 0, 0, 0, 0), -1);
}

TEST_F(NetTest, SelectionClearsTheIdentityCallbacksAndSessions)
{
    // Set before the selection on purpose: selecting a provider wipes both, so a program has to
    // set its callbacks after net_SelectProvider, not before.
    net_SetCallbacks(&NetApplicationGuid, [] { return 0; });
    // Without these two checks the nulls expected after the selection would prove nothing.
    ASSERT_NE(net_ApplicationGuid(), nullptr);
    ASSERT_NE(net_PumpFunction(), nullptr);
    ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
    EXPECT_TRUE(net_IsInitialised());
    EXPECT_EQ(net_ApplicationGuid(), nullptr);
    EXPECT_EQ(net_PumpFunction(), nullptr);
    uint32_t user[4] = { 1, 2, 3, 4 };
    ASSERT_NE(net_AddSession("one", kInstanceA, kInstanceA, 0, 1, 8, user), nullptr);
    ASSERT_EQ(net_SessionCount(), 1);
    // Selecting again shuts the first one down and empties the list.
    ASSERT_EQ(net_SelectProvider(NET_PROVIDER_INTERNET), 0);
    EXPECT_EQ(net_SessionCount(), 0);
    // The provider replaced was the Internet one itself, so it is also the previous one.
    EXPECT_EQ(Net.previousProvider, inet_Provider());
}

TEST_F(NetTest, SessionListKeepsOrderAndIndices)
{
    uint32_t user[4] = { 10, 20, 30, 40 };
    NetAPISession* a = net_AddSession("alpha", kInstanceA, kInstanceA, 1, 2, 8, user);
    NetAPISession* b = net_AddSession("bravo", kInstanceB, kInstanceB, 0, 0, 4, nullptr);
    ASSERT_TRUE(a && b);
    // Taking the flag clears it: two additions give a single 1, and the next call gives 0.
    EXPECT_EQ(net_TakeSessionsChanged(), 1);
    EXPECT_EQ(net_TakeSessionsChanged(), 0);
    EXPECT_EQ(net_FindSession(kInstanceB), b);
    EXPECT_STREQ(a->name, "alpha");
    EXPECT_EQ(a->user[3], 40u);
    EXPECT_EQ(b->index, 1);
    net_RemoveSession(a);
    // An index is the place in the list, not a lasting id: bravo moves from 1 to 0 when alpha
    // goes. Code that keeps a session across removals should look it up by instance id.
    EXPECT_EQ(b->index, 0);
    EXPECT_EQ(net_FindSession(kInstanceA), nullptr);
    NetAPISession copy;
    char name[16];
    ASSERT_EQ(net_CopySession(0, &copy, name, sizeof name), 0);
    EXPECT_STREQ(name, "bravo");
    // One session is left, so index 1 is already past the end.
    EXPECT_EQ(net_CopySession(1, &copy, name, sizeof name), -1);
    // Removing a session raises the flag just as adding one does.
    EXPECT_EQ(net_TakeSessionsChanged(), 1);
    net_FreeSessions();
    EXPECT_EQ(net_SessionCount(), 0);
}

TEST_F(NetTest, UnknownCountersLine)
{
    net_SelectProvider(NET_PROVIDER_NONE);
    Net.counters.unknownServer = 3;
    Net.counters.unknownClient = 12;
    char line[64];
    net_FormatUnknownCounters(line, sizeof line);
    // Each number is padded to two places, so 3 appears as " 3" and 12 fills its field.
    EXPECT_STREQ(line, "S: 3    C:12");
}

TEST(NetMemTest, BlocksAreTrackedWithTheirTags)
{
    // Taken as a baseline, because blocks from elsewhere may be live when this test starts.
    int32_t before = netmem_Count();
    int64_t bytes = netmem_Bytes();
    uint8_t* a = (uint8_t*)netmem_Alloc(0, NETMEM_ZERO, "test.a");
    uint8_t* b = (uint8_t*)netmem_Alloc(100, NETMEM_ZERO, "test.a");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(b[99], 0);
    EXPECT_EQ(netmem_CountTagged("test.a"), 2);
    // The block of size 0 is counted as one byte, so 1 + 100 = 101. That is also why a[0] could be
    // read above.
    EXPECT_EQ(netmem_Bytes(), bytes + 101);
    netmem_Free(a);
    netmem_Free(b);
    netmem_Free(nullptr);
    EXPECT_EQ(netmem_Count(), before);
}

TEST(NetFileTest, LoadReadsWholeFilesAndRefusesEmptyOnes)
{
    // Binary mode keeps \r\n as written, so the file has exactly the 5 bytes checked below.
    FILE* f = fopen("netfile_full.txt", "wb");
    fputs("120\r\n", f);
    fclose(f);
    fclose(fopen("netfile_empty.txt", "wb"));
    int32_t size = -1;
    char* text = (char*)NetFile::Load("netfile_full.txt", &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 5);
    // A terminator follows the file's bytes but is not part of size, so the buffer can be used as
    // text.
    EXPECT_STREQ(text, "120\r\n");
    // The caller owns the loaded buffer and gives it back through netmem_Free.
    netmem_Free(text);
    EXPECT_EQ(NetFile::Load("netfile_empty.txt", &size), nullptr);
    EXPECT_EQ(NetFile::Load("no such file", &size), nullptr);
    EXPECT_EQ(NetFile::Load(".", &size), nullptr);
    // Existing does not mean loadable: the empty file is found here though Load refused it. A
    // directory such as "." fails both.
    EXPECT_TRUE(netfile_Exists("netfile_empty.txt"));
    EXPECT_FALSE(netfile_Exists("."));
}

} // namespace
