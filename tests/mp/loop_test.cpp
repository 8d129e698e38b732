// Loopback buffers and the loss test: record layout, order, room, and which
// packets reach the network.
#include "mp/loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/rand.h"
#include "core/netgame.h"
#include "mp/server.h"

namespace {

// Checks the loopback buffers and the send and receive paths that choose between them and the
// network. Three fake hooks stand in for the network: they count calls in these globals and hand
// out at most one packet, taken from netInbox. The fixture installs the hooks and resets the
// shared game state before each test. A test then arms netHasPacket or sets a loss percentage, and
// reads the counters to tell which way a packet went.
int netSends, netReceives;
std::vector<uint8_t> netInbox;
uint32_t netSender;
bool netHasPacket;

int32_t FakeSend(const void*, int32_t)
{
    netSends++;
    return 0;
}
int32_t FakeSendToPlayer(const void*, int32_t, uint32_t)
{
    netSends++;
    return 0;
}
const uint8_t* FakeReceive(int32_t* length, uint32_t* sender)
{
    netReceives++;
    // Each arming yields one packet. The bytes stay in netInbox, so a test can set netHasPacket
    // again and resend them.
    if (!netHasPacket)
        return nullptr;
    netHasPacket = false;
    *length = (int32_t)netInbox.size();
    *sender = netSender;
    return netInbox.data();
}

class Loop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        msgbuf_Clear(&LoopClientToServer);
        msgbuf_Clear(&LoopServerToClient);
        LoopLossPercent = {};
        netSends = netReceives = 0;
        netHasPacket = false;
        const LoopNetHooks hooks = {FakeSend, FakeSendToPlayer, FakeReceive};
        loop_SetNetHooks(&hooks);
        NetGame = 1;
        LocalServer = 0;
        LoopOwnPlayerId = 1;
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so the fakes and the game flags are taken back for
        // whatever test runs next.
        loop_SetNetHooks(nullptr);
        NetGame = LocalServer = 0;
        LoopOwnPlayerId = 0;
        server_StopLink();
    }
};

TEST_F(Loop, RecordsAreLengthThenBytesInOrder)
{
    NetMsgBuffer b{};
    const uint8_t one[] = {1, 2, 3};
    const uint8_t two[] = {9};
    ASSERT_EQ(msgbuf_Add(&b, one, 3), 0);
    ASSERT_EQ(msgbuf_Add(&b, two, 1), 0);
    ASSERT_EQ(msgbuf_Add(&b, nullptr, 0), 0);
    // Each length is four bytes, low byte first: 4 + 3, 4 + 1 and 4 + 0 make 16 bytes used. An
    // empty record still takes its length field.
    const uint8_t expect[] = {3, 0, 0, 0, 1, 2, 3, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    EXPECT_EQ(b.used, sizeof expect);
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(memcmp(b.area, expect, sizeof expect), 0);

    uint8_t out[8];
    int32_t n = -1;
    EXPECT_EQ(msgbuf_Take(&b, out, sizeof out, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(memcmp(out, one, 3), 0);
    EXPECT_EQ(msgbuf_Take(&b, out, sizeof out, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0], 9);
    // An empty record returns 0 with n = 0, while an empty buffer returns -2, so callers must look
    // at the result and not at the length.
    EXPECT_EQ(msgbuf_Take(&b, out, sizeof out, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(msgbuf_Take(&b, out, sizeof out, &n), -2);
    EXPECT_EQ(b.used, 0u);
    EXPECT_EQ(msgbuf_Add(&b, nullptr, 2), -1); // bytes missing
}

TEST_F(Loop, OneByteOfRoomAlwaysRemains)
{
    static uint8_t big[NETMSGBUF_AREA];
    NetMsgBuffer b{};
    EXPECT_EQ(msgbuf_Add(&b, big, 8188), -1); // 0 + 4 + 8188 = 8192
    EXPECT_EQ(msgbuf_Add(&b, big, 8187), 0);
    EXPECT_EQ(b.used, 8191u);
    // Even an empty record needs four bytes, and 8191 + 4 runs past the area.
    EXPECT_EQ(msgbuf_Add(&b, nullptr, 0), -1);
    msgbuf_Clear(&b);
    ASSERT_EQ(msgbuf_Add(&b, big, 100), 0);
    EXPECT_EQ(msgbuf_Add(&b, big, 8084), -1); // 104 + 4 + 8084 = 8192
    EXPECT_EQ(msgbuf_Add(&b, big, 8083), 0);
    // By the sum alone this would fit, 8191 + 4 - 5 = 8190, so a negative length has to be refused
    // on its own.
    EXPECT_EQ(msgbuf_Add(&b, big, -5), -1);
}

TEST_F(Loop, RecordTooLargeForTheReaderIsDroppedWhole)
{
    NetMsgBuffer b{};
    const uint8_t five[] = {1, 2, 3, 4, 5};
    msgbuf_Add(&b, five, 5);
    msgbuf_Add(&b, five, 2);
    uint8_t out[4] = {};
    int32_t n = 0;
    EXPECT_EQ(msgbuf_Take(&b, out, sizeof out, &n), -1);
    // The length is reported even though nothing was copied. The record also leaves the buffer, or
    // it would block the two-byte one behind it.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(msgbuf_Take(&b, out, sizeof out, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(b.count, 0u);
}

TEST_F(Loop, LossTest)
{
    const uint8_t p[8] = {};
    LoopLossPercent.clientOut = 100;
    LoopLossPercent.serverOut = 100;
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(loop_ClientSend(p, 8), -1);
        EXPECT_EQ(loop_ServerSend(5, p, 8), -1);
    }
    EXPECT_EQ(netSends, 0);

    LoopLossPercent = {};
    uint32_t state = LibRandomState;
    EXPECT_EQ(loop_ClientSend(p, 8), 0);
    EXPECT_EQ(loop_ServerSend(5, p, 8), 0);
    EXPECT_EQ(netSends, 2);
    EXPECT_EQ(LibRandomState, state) << "no draw at 0%";

    // Half: the draw decides; over many sends some go and some do not.
    LoopLossPercent.clientOut = 50;
    int sent = 0;
    for (int i = 0; i < 200; i++)
        sent += loop_ClientSend(p, 8) == 0;
    // At 50 the draw loses 50 remainders of 101, so about 101 of 200 sends get through. The limits
    // are wide because the generator isn't seeded here.
    EXPECT_GT(sent, 40);
    EXPECT_LT(sent, 160);
    EXPECT_NE(LibRandomState, state);

    // The draw and its threshold: (r >> 2) mod 101 < p.
    math_LibSeed(1);
    int32_t r = math_LibRand();
    // Seeding again makes loop_LossTest draw the same r. At 30, remainders 0 to 29 count as lost.
    math_LibSeed(1);
    EXPECT_EQ(loop_LossTest(30), ((r >> 2) % 101) < 30 ? 1 : 0);
}

TEST_F(Loop, HostingMachineKeepsItsOwnPacketsOffTheNetwork)
{
    LocalServer = 1;
    const uint8_t p[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(loop_ClientSend(p, 8), 0);
    EXPECT_EQ(loop_ServerSend(LoopOwnPlayerId, p, 8), 0);
    EXPECT_EQ(netSends, 0);
    EXPECT_EQ(LoopClientToServer.count, 1u);
    EXPECT_EQ(LoopServerToClient.count, 1u);

    uint8_t out[PACKET_MAX];
    int32_t n = 0, source = 0;
    // Starts at a wrong value, so the 0 expected below must have been written by the call.
    uint32_t sender = 99;
    netHasPacket = true; // the client must not read it
    EXPECT_EQ(loop_ClientReceive(out, sizeof out, &n, &sender, &source), 0);
    EXPECT_EQ(source, LOOP_SOURCE_LOOP);
    EXPECT_EQ(sender, 0u);
    // The loopback is drained and a network packet is waiting, yet the client reports nothing
    // there and the receive hook is never called.
    EXPECT_EQ(loop_ClientReceive(out, sizeof out, &n, &sender, &source), -2);
    EXPECT_EQ(netReceives, 0);
}

TEST_F(Loop, ServerFindsTheSenderSlot)
{
    ASSERT_EQ(server_StartLink(nullptr), 0);
    server_OpenSlot(0, LoopOwnPlayerId, 1);
    // The slot index and the player id differ, so finding slot 3 for sender 42 proves a lookup by
    // id.
    server_OpenSlot(3, 42, 3);
    LocalServer = 1;
    const uint8_t p[8] = {};
    loop_ClientSend(p, 8);
    uint8_t out[PACKET_MAX];
    PlayerSlot* slot = nullptr;
    int32_t n = 0, source = 0;
    EXPECT_EQ(loop_ServerReceive(&slot, out, sizeof out, &n, &source), 0);
    // A loopback packet names no sender; it is credited to the slot holding LoopOwnPlayerId.
    EXPECT_EQ(slot, &PlayerSlots[0]);
    EXPECT_EQ(source, LOOP_SOURCE_LOOP);

    // With the loopback empty the network is read.
    netInbox.assign(12, 0);
    netSender = 42;
    netHasPacket = true;
    EXPECT_EQ(loop_ServerReceive(&slot, out, sizeof out, &n, &source), 0);
    EXPECT_EQ(slot, &PlayerSlots[3]);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(source, LOOP_SOURCE_NET);

    netSender = 43; // nobody's
    netHasPacket = true;
    EXPECT_EQ(loop_ServerReceive(&slot, out, sizeof out, &n, &source), -1);
    // The unknown sender's packet was used up by the refusal: -1 means one was dropped, -2 that
    // none was waiting.
    EXPECT_EQ(loop_ServerReceive(&slot, out, sizeof out, &n, &source), -2);

    // A network packet larger than the reader's buffer is refused.
    netSender = 42;
    netHasPacket = true;
    EXPECT_EQ(loop_ServerReceive(&slot, out, 4, &n, &source), -1);

    // Incoming loss at 100 drops what arrives.
    LoopLossPercent.serverIn = 100;
    netHasPacket = true;
    // Sender 42 and this buffer size worked above, so only the loss setting can explain the -1.
    EXPECT_EQ(loop_ServerReceive(&slot, out, sizeof out, &n, &source), -1);
}

} // namespace
