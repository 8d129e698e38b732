// Sequenced packets between a client and a server: order, held packets,
// resend requests, silence, acknowledgements and the bounds of the intake.
// The network is a fake wire of queued packets the test can reorder or lose;
// the hosting machine's case runs over the real loopback buffers.
#include "mp/packet.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "mp/client.h"
#include "mp/loop.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "mp/recorder.h"
#include "platform/platform.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::deque<Bytes> toServer, toClient;
std::deque<Bytes>* inbox;
uint32_t inboxSender;
Bytes received;

int32_t WireSend(const void* data, int32_t length)
{
    toServer.emplace_back((const uint8_t*)data, (const uint8_t*)data + length);
    return 0;
}
int32_t WireSendToPlayer(const void* data, int32_t length, uint32_t)
{
    toClient.emplace_back((const uint8_t*)data, (const uint8_t*)data + length);
    return 0;
}
const uint8_t* WireReceive(int32_t* length, uint32_t* sender)
{
    if (!inbox || inbox->empty())
        return nullptr;
    received = inbox->front();
    inbox->pop_front();
    *length = (int32_t)received.size();
    *sender = inboxSender;
    return received.data();
}


// A handler that ends the session: it drops every held packet.
void DropHeld(void*, const uint8_t*, int32_t)
{
    hold_Clear(&Client.hold);
}

// A handler that takes its time: 7 ms of the test clock.
void Slow(void*, const uint8_t*, int32_t)
{
    Sleep(7);
}

const MessageHandlerEntry kTable[] = {
    {20, &MsgTableContext, Record<20>, 0},
    {21, &MsgTableContext, Record<21>, 0},
    {22, &MsgTableContext, DropHeld, 0},
    {23, &MsgTableContext, Slow, 0},
    {0, nullptr, nullptr, 0},
};

Bytes Packet(uint32_t sequence, uint32_t ack, const Bytes& body = {})
{
    Bytes p = {(uint8_t)sequence, (uint8_t)(sequence >> 8), (uint8_t)(sequence >> 16), (uint8_t)(sequence >> 24),
        (uint8_t)ack, (uint8_t)(ack >> 8), (uint8_t)(ack >> 16), (uint8_t)(ack >> 24)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

std::vector<std::string> Seen()
{
    std::vector<std::string> out;
    for (auto& c : calls)
        out.push_back(std::to_string(c.id) + ":" + c.payload);
    return out;
}

class Link : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_UseTestClock(1);
        plat_SetTestClock(1000);
        toServer.clear();
        toClient.clear();
        calls.clear();
        inbox = &toClient;
        inboxSender = 0;
        const LoopNetHooks hooks = {WireSend, WireSendToPlayer, WireReceive};
        loop_SetNetHooks(&hooks);
        NetGame = 1;
        LocalServer = 0;
        ServerHasPlayer = 0;
        LoopOwnPlayerId = 1;
        LoopLossPercent = {};
        msgbuf_Clear(&LoopClientToServer);
        msgbuf_Clear(&LoopServerToClient);
        ASSERT_EQ(client_StartLink(kTable, 1), 0);
    }
    void TearDown() override
    {
        client_StopLink();
        server_StopLink();
        loop_SetNetHooks(nullptr);
        NetGame = LocalServer = ServerHasPlayer = 0;
        LoopOwnPlayerId = 0;
        plat_UseTestClock(0);
    }
    // A server with slots for net players 42 and 43, taking from the network.
    void ServerWithTwoSlots(PlayerSlot** a, PlayerSlot** b)
    {
        ASSERT_EQ(server_StartLink(kTable), 0);
        *a = server_OpenSlot(1, 42, 1);
        *b = server_OpenSlot(2, 43, 1);
        inbox = &toServer;
    }
    // Delivers packets to the client as they arrive from the network.
    int32_t Deliver(std::initializer_list<Bytes> packets)
    {
        for (auto& p : packets)
            toClient.push_back(p);
        inbox = &toClient;
        return client_ReceivePackets();
    }
};

TEST_F(Link, EarlyPacketIsHeldAndItsUnreliableMessagesRunOnce)
{
    // 1..3 in order, then 5 ahead of 4.
    Bytes five = {0x88, 21, 1, '5', 0x90, 20, 1, '5'}; // unreliable 21, reliable 20
    EXPECT_EQ(Deliver({Packet(1, 0, {0x00, 20}), Packet(2, 0), Packet(3, 0), Packet(5, 0, five)}), 3);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"20:", "21:5"}));
    EXPECT_EQ(Client.channel.lastInOrder, 3u);
    EXPECT_EQ(Client.hold.count, 1);
    EXPECT_EQ(Client.link.trouble, (uint32_t)LINK_TROUBLE_EARLY);
    // The same frame asks for 4: sequence 0, ack 3, entry 4.
    ASSERT_EQ(toServer.size(), 1u);
    EXPECT_EQ(toServer[0], Packet(0, 3, {4, 0, 0, 0}));

    calls.clear();
    toServer.clear();
    EXPECT_EQ(Deliver({Packet(4, 0, {0x90, 20, 1, '4'})}), 2);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"20:4", "20:5"}));
    EXPECT_EQ(Client.channel.lastInOrder, 5u);
    EXPECT_EQ(Client.hold.count, 0);
    EXPECT_TRUE(toServer.empty());

    // The reliable messages want an answer: the next send step sends a
    // packet with nothing queued, acknowledging 5.
    client_SendStep();
    ASSERT_EQ(toServer.size(), 1u);
    EXPECT_EQ(toServer[0], Packet(1, 5));
}

TEST_F(Link, AHandlerMayClearTheHeldPacketsWhileTheyAreReplayed)
{
    Deliver({Packet(1, 0), Packet(3, 0, {0x00, 22}), Packet(4, 0, {0x00, 20})});
    EXPECT_EQ(Client.hold.count, 2);
    EXPECT_EQ(Deliver({Packet(2, 0)}), 2);
    EXPECT_EQ(Client.channel.lastInOrder, 3u);
    EXPECT_EQ(Client.hold.count, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Link, ShortPureAcknowledgementAndDuplicatePackets)
{
    Bytes seven = {1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(client_HandlePacket(seven.data(), 7, PKT_FROM_NET | PKT_ARRIVED), 0);
    EXPECT_EQ(Client.channel.lastInOrder, 0u);
    Bytes ack = Packet(1, 0);
    EXPECT_EQ(client_HandlePacket(ack.data(), 8, PKT_FROM_NET | PKT_ARRIVED), 1);
    EXPECT_EQ(Client.channel.lastInOrder, 1u);
    Bytes again = Packet(1, 0, {0x00, 20});
    EXPECT_EQ(client_HandlePacket(again.data(), (int32_t)again.size(), PKT_FROM_NET | PKT_ARRIVED), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Client.channel.lastInOrder, 1u);
}

TEST_F(Link, SentMessagesGoOutPackedAndAreFreedWhenAcknowledged)
{
    ASSERT_EQ(client_SendToServer(30, MSGD_RELIABLE, 0, "a", 1), 0);
    ASSERT_EQ(client_SendToServer(31, MSGD_UNRELIABLE, 0, nullptr, 0), 0);
    client_SendStep();
    ASSERT_EQ(toServer.size(), 1u);
    EXPECT_EQ(toServer[0], Packet(1, 0, {0x90, 30, 1, 'a', 0x08, 31}));
    EXPECT_EQ(Client.channel.traffic.packetsSent, 1u);
    EXPECT_EQ(Client.channel.traffic.bytesSent, 14u);
    // Nothing new: no packet.
    client_SendStep();
    EXPECT_EQ(toServer.size(), 1u);
    // The server acknowledges 1: both nodes are free again.
    Deliver({Packet(1, 1)});
    EXPECT_EQ(Client.channel.pending.count, 0);
}

TEST_F(Link, ResendRequestsAreAnswered)
{
    client_SendToServer(30, MSGD_RELIABLE, 0, "a", 1);
    client_SendStep();
    toServer.clear();
    // Entry 1 again, and an entry 0 for the next packet at once.
    Deliver({Packet(0, 0, {1, 0, 0, 0, 0, 0, 0, 0})});
    ASSERT_EQ(toServer.size(), 2u);
    EXPECT_EQ(toServer[0], Packet(1, 0, {0x90, 30, 1, 'a'}));
    EXPECT_EQ(toServer[1], Packet(2, 0)); // empty, with the next sequence
    EXPECT_EQ(Client.link.trouble, (uint32_t)LINK_TROUBLE_RESENDS);
    EXPECT_EQ(Client.troubleIntensity, 155u);
    EXPECT_EQ(Client.channel.lastInOrder, 0u) << "a resend request is not a sequenced packet";
}

TEST_F(Link, ResendRequestNamesAtMost32Packets)
{
    client_SendToServer(30, MSGD_RELIABLE, 0, "a", 1);
    client_SendStep();
    toServer.clear();
    Bytes entries;
    for (int i = 0; i < 100; i++)
        entries.insert(entries.end(), {1, 0, 0, 0});
    entries.push_back(0xEE); // a stray byte after the entries is no entry
    Deliver({Packet(0, 0, entries)});
    EXPECT_EQ(toServer.size(), 32u);
}

TEST_F(Link, SilenceAsksForAFreshPacketEveryTenSeconds)
{
    Deliver({Packet(1, 0)});
    plat_AdvanceTestClock(CHANNEL_SILENCE_MS);
    Deliver({});
    EXPECT_TRUE(toServer.empty());
    plat_AdvanceTestClock(1);
    Deliver({});
    ASSERT_EQ(toServer.size(), 1u);
    EXPECT_EQ(toServer[0], Packet(0, 1, {2, 0, 0, 0, 0, 0, 0, 0}));
    plat_AdvanceTestClock(5000);
    Deliver({});
    EXPECT_EQ(toServer.size(), 1u);
    plat_AdvanceTestClock(5001);
    Deliver({});
    EXPECT_EQ(toServer.size(), 2u);
}

TEST_F(Link, MalformedAndOversizedPackets)
{
    // A message that runs past the end: the messages before it run, it and
    // the rest do not, and the packet still counts as received.
    Bytes bad = Packet(1, 0, {0x00, 20, 0x80, 21, 9, 'x', 0x00, 20});
    EXPECT_EQ(Deliver({bad}), 1);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"20:"}));
    EXPECT_EQ(Client.link.malformed, 1u);
    EXPECT_EQ(Client.channel.lastInOrder, 1u);

    calls.clear();
    Bytes big = Packet(2, 0, Bytes(PACKET_MAX - 8 + 1, 0));
    EXPECT_EQ(client_HandlePacket(big.data(), (int32_t)big.size(), PKT_FROM_NET | PKT_ARRIVED), 0);
    EXPECT_EQ(Client.channel.lastInOrder, 1u);
    EXPECT_EQ(Client.link.dropped, 1u);

    // A held packet keeps only its whole messages too.
    Bytes early = Packet(3, 0, {0x08, 21, 0x10, 20, 0x40, 0xFF, 0xFF});
    Deliver({early});
    EXPECT_EQ(Seen(), (std::vector<std::string>{"21:"}));
    ASSERT_NE(hold_Find(&Client.hold, 3), nullptr);
    EXPECT_EQ(hold_Find(&Client.hold, 3)->length, 12);
}

TEST_F(Link, PacketsOfHundredsOfMessagesRunThemAllInOrder)
{
    // 300 messages: more than the intake notes at once when it measures, so
    // the walk reads them again; the second packet ends in a cut message.
    for (bool cut : {false, true}) {
        calls.clear();
        Bytes body;
        std::vector<std::string> want;
        for (int i = 0; i < 300; i++) {
            const uint8_t id = (uint8_t)(20 + i % 2);
            body.insert(body.end(), {0x80, id, 1, (uint8_t)('a' + i % 26)});
            want.push_back(std::to_string(id) + ":" + std::string(1, (char)('a' + i % 26)));
        }
        if (cut) body.insert(body.end(), {0x80, 20, 5, 'x'});
        const uint32_t sequence = cut ? 2 : 1;
        EXPECT_EQ(Deliver({Packet(sequence, 0, body)}), 1) << cut;
        EXPECT_EQ(Seen(), want) << cut;
        EXPECT_EQ(Client.link.malformed, cut ? 1u : 0u);
    }
}

TEST_F(Link, OnlyPacketsWithinTheHoldWindowAreHeld)
{
    Bytes u = {0x08, 21};
    Deliver({Packet(1 + HOLD_WINDOW + 1, 0, u)});
    EXPECT_EQ(Client.hold.count, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Client.channel.highestSeen, 0u);
    Deliver({Packet(HOLD_WINDOW, 0, u)});
    EXPECT_EQ(Client.hold.count, 1);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"21:"}));
    EXPECT_EQ(Client.channel.highestSeen, (uint32_t)HOLD_WINDOW);
}

// Packets lost by the dozen (a server busy for seconds): what comes next lies
// beyond what can be held, and the receiver asks for the run after its last
// in-order packet, 32 at a time, at most every 250 ms, until it is back.
TEST_F(Link, AReceiverTooFarBehindAsksForTheRunAfterItsLastPacket)
{
    Deliver({Packet(1, 0)});
    Deliver({Packet(HOLD_WINDOW, 0)}); // held (and the gap before it asked for)
    toServer.clear();
    const uint32_t far = 2 + HOLD_WINDOW + 10;
    Deliver({Packet(far, 0), Packet(far + 1, 0)});
    Bytes entries;
    for (uint32_t v = 2; v <= 33; v++)
        entries.insert(entries.end(), {(uint8_t)v, 0, 0, 0});
    ASSERT_EQ(toServer.size(), 1u);
    EXPECT_EQ(toServer[0], Packet(0, 1, entries));
    Deliver({Packet(far + 2, 0)});
    EXPECT_EQ(toServer.size(), 1u);
    plat_AdvanceTestClock(PACKET_CATCH_UP_MS);
    Deliver({Packet(far + 3, 0)});
    EXPECT_EQ(toServer.size(), 2u);
    // The answers come in order and the receiver is back: the packet it
    // held and the ones after it are taken.
    for (uint32_t v = 2; v < HOLD_WINDOW; v++)
        Deliver({Packet(v, 0)});
    EXPECT_EQ(Client.channel.lastInOrder, (uint32_t)HOLD_WINDOW);
    Deliver({Packet(far, 0)});
    EXPECT_EQ(Client.hold.count, 1);
}

TEST_F(Link, LoopbackPacketsSkipSequencing)
{
    Bytes resend = Packet(0, 0, {1, 0, 0, 0});
    client_SendToServer(30, MSGD_RELIABLE, 0, "a", 1);
    client_SendStep();
    toServer.clear();
    EXPECT_EQ(client_HandlePacket(resend.data(), (int32_t)resend.size(), PKT_FROM_LOOP | PKT_ARRIVED), 1);
    EXPECT_TRUE(toServer.empty());
    Bytes ahead = Packet(9, 0, {0x00, 20});
    EXPECT_EQ(client_HandlePacket(ahead.data(), (int32_t)ahead.size(), PKT_FROM_LOOP | PKT_ARRIVED), 1);
    EXPECT_EQ(Client.hold.count, 0);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"20:"}));
    EXPECT_EQ(Client.channel.traffic.packetsReceived, 0u);
}

TEST_F(Link, HostingMachineRoundTripOverTheLoopbackBuffers)
{
    LocalServer = 1;
    ServerHasPlayer = 1;
    ASSERT_EQ(server_StartLink(kTable), 0);
    PlayerSlot* own = server_OpenSlot(0, LoopOwnPlayerId, 1);
    ASSERT_NE(own, nullptr);

    client_SendToServer(20, MSGD_RELIABLE, 0, "hello", 5);
    client_SendStep();
    EXPECT_EQ(LoopClientToServer.count, 1u);
    EXPECT_EQ(server_ReceivePackets(), 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, own);
    EXPECT_EQ(calls[0].payload, "hello");

    server_SendToSlot(own, 21, MSGD_RELIABLE, 0, "back", 4);
    server_SendStep();
    EXPECT_EQ(LoopServerToClient.count, 1u);
    EXPECT_EQ(client_ReceivePackets(), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].user, nullptr);
    EXPECT_EQ(calls[1].payload, "back");
    EXPECT_EQ(Client.channel.pending.count, 0) << "the server's packet acknowledged ours";
    EXPECT_TRUE(toServer.empty());
    EXPECT_TRUE(toClient.empty());
    // The hosting machine's client never asks for a fresh packet.
    plat_AdvanceTestClock(3 * CHANNEL_SILENCE_MS);
    client_ReceivePackets();
    EXPECT_EQ(LoopClientToServer.count, 0u);
}

TEST_F(Link, ServerPacesEachSlotAndSpendsBudgets)
{
    ASSERT_EQ(server_StartLink(kTable), 0);
    PlayerSlot* s = server_OpenSlot(4, 42, 3);
    server_SendToSlot(s, 21, 0, 5, "b", 1); // budget 5 frames
    int packets[6] = {};
    for (int frame = 0; frame < 6; frame++) {
        if (frame == 1)
            server_SendToSlot(s, 20, MSGD_UNRELIABLE, 0, nullptr, 0);
        server_SendStep();
        packets[frame] = (int)toClient.size();
    }
    // A packet in the first frame; the next can go only 3 frames later.
    EXPECT_EQ(packets[0], 1);
    EXPECT_EQ(packets[2], 1);
    EXPECT_EQ(packets[3], 2);
    EXPECT_EQ(packets[5], 2);
    EXPECT_EQ(toClient[0], Packet(1, 0, {0x80, 21, 1, 'b'}));
    EXPECT_EQ(toClient[1], Packet(2, 0, {0x08, 20}));
    // 5 - 3 after the first packet, exhausted and freed after the second.
    EXPECT_EQ(s->channel.pending.count, 0);

    // A leaving player gets only the leaving message with its value.
    server_SendToSlot(s, 21, MSGD_RELIABLE, 0, "c", 1);
    s->link.leaving[0] = s->link.leaving[1] = 1;
    s->link.leavingValue = 0x01020304;
    toClient.clear();
    server_ServiceChannels();
    ASSERT_EQ(toClient.size(), 1u);
    Bytes& p = toClient[0];
    ASSERT_EQ(p.size(), 8u + 7u);
    EXPECT_EQ(p[9], MSG_LEAVING);
    EXPECT_EQ(p[10], 4);
    EXPECT_EQ(Bytes(p.begin() + 11, p.end()), (Bytes{4, 3, 2, 1}));
}

// The packets of one receive pass all count as received when the pass
// began, however long their handlers take; the next pass reads the clock
// again. On the server every slot's packet of the pass shares that time.
TEST_F(Link, EveryPacketOfAPassCountsAsReceivedWhenThePassBegan)
{
    EXPECT_EQ(Deliver({Packet(1, 0, {0x00, 23}), Packet(2, 0, {0x00, 23})}), 2);
    EXPECT_EQ(timeGetTime(), 1014u);
    EXPECT_EQ(Client.link.receiveTime, 1000u);
    EXPECT_EQ(Client.channel.deadline, 1000u + CHANNEL_SILENCE_MS);
    EXPECT_EQ(Deliver({Packet(3, 0)}), 1);
    EXPECT_EQ(Client.link.receiveTime, 1014u);

    PlayerSlot *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(ServerWithTwoSlots(&a, &b));
    inboxSender = 42;
    toServer.push_back(Packet(1, 0, {0x00, 23}));
    toServer.push_back(Packet(2, 0, {0x00, 23}));
    EXPECT_EQ(server_ReceivePackets(), 2);
    inboxSender = 43;
    toServer.push_back(Packet(1, 0));
    EXPECT_EQ(server_ReceivePackets(), 1);
    EXPECT_EQ(a->link.receiveTime, 1014u);
    EXPECT_EQ(a->channel.deadline, 1014u + CHANNEL_SILENCE_MS);
    EXPECT_EQ(b->link.receiveTime, 1028u);
}

TEST_F(Link, ServerTakesNetworkPacketsPerSlot)
{
    PlayerSlot *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(ServerWithTwoSlots(&a, &b));
    inboxSender = 43;
    toServer.push_back(Packet(1, 0, {0x00, 20}));
    EXPECT_EQ(server_ReceivePackets(), 1);
    EXPECT_EQ(b->channel.lastInOrder, 1u);
    EXPECT_EQ(a->channel.lastInOrder, 0u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, b);
    // A packet from an unknown sender ends the pass.
    inboxSender = 99;
    toServer.push_back(Packet(1, 0, {0x00, 20}));
    EXPECT_EQ(server_ReceivePackets(), 0);
    EXPECT_EQ(calls.size(), 1u);
}

// Random messages of every length form and delivery class: what goes out is
// byte for byte the header layout written out here by hand, and the same
// packet handed back in reaches the handlers in order with each payload.
TEST_F(Link, RandomMessagesPackToTheirHeadersAndDispatchInOrder)
{
    std::mt19937 random(50);
    uint32_t sequence = 0;
    for (int round = 0; round < 20; round++) {
        Bytes want;
        std::vector<std::string> sent;
        toServer.clear();
        calls.clear();
        for (;;) {
            const int32_t form = (int32_t)(random() % 4);
            const int32_t length = form == 0 ? 0
                : form == 1                  ? 1 + (int32_t)(random() % 24)
                : form == 2                  ? 25 + (int32_t)(random() % 231)
                                             : 256 + (int32_t)(random() % (MSG_PAYLOAD_MAX - 255));
            if (want.size() + 4 + (size_t)length + 10 > (size_t)PACKET_MAX - (size_t)PACKET_HEADER) break;
            const uint8_t id = (uint8_t)(20 + random() % 2);
            const uint32_t kind = random() % 3;
            std::string payload;
            for (int32_t i = 0; i < length; i++)
                payload += (char)(random() & 0xFF);
            const uint32_t delivery = kind == 0 ? (uint32_t)MSGD_RELIABLE
                : kind == 1                     ? (uint32_t)MSGD_UNRELIABLE
                                                : 0u;
            ASSERT_EQ(client_SendToServer(id, delivery, kind == 2 ? 3 : 0, payload.data(), length), 0);
            uint8_t flags = kind == 0 ? 0x10 : kind == 1 ? 0x08 : 0x00;
            want.push_back((uint8_t)(flags | (length > 255 ? 0x40 : length > 0 ? 0x80 : 0)));
            want.push_back(id);
            if (length > 255) {
                want.push_back((uint8_t)length);
                want.push_back((uint8_t)(length >> 8));
            } else if (length > 0) {
                want.push_back((uint8_t)length);
            }
            want.insert(want.end(), payload.begin(), payload.end());
            sent.push_back(std::to_string(id) + ":" + payload);
        }
        plat_AdvanceTestClock(16); // a frame: a remote client sends one packet a frame at most
        client_SendStep();
        sequence++;
        ASSERT_EQ(toServer.size(), 1u) << round;
        ASSERT_EQ(toServer[0], Packet(sequence, sequence - 1, want)) << round;
        EXPECT_EQ(Deliver({ Packet(sequence, sequence, want) }), 1) << round;
        EXPECT_EQ(Seen(), sent) << round;
        EXPECT_EQ(Client.link.malformed, 0u);
    }
    // Every packet was acknowledged: no node is left behind.
    EXPECT_EQ(Client.channel.pending.count, 0);
}

TEST_F(Link, RedundancyResendsAnOlderPacket)
{
    Client.redundancyDepth = 2;
    for (int i = 0; i < 4; i++) {
        client_SendToServer((uint8_t)(30 + i), MSGD_RELIABLE, 0, nullptr, 0);
        plat_AdvanceTestClock(16); // one frame each
        client_SendStep();
    }
    // Frames 1 to 3: packets 1 to 3. Frame 4: before it, packet 3 - 2 = 1 again, then 4.
    ASSERT_EQ(toServer.size(), 5u);
    EXPECT_EQ(toServer[3], Packet(1, 0, {0x10, 30}));
    EXPECT_EQ(toServer[4], Packet(4, 0, {0x10, 33}));

    // After the new packet instead: counter 5 - 2 = 3, less the one just sent: 2.
    Client.redundancyPost = 1;
    toServer.clear();
    client_SendToServer(34, MSGD_RELIABLE, 0, nullptr, 0);
    plat_AdvanceTestClock(16);
    client_SendStep();
    ASSERT_EQ(toServer.size(), 2u);
    EXPECT_EQ(toServer[0], Packet(5, 0, {0x10, 34}));
    EXPECT_EQ(toServer[1], Packet(2, 0, {0x10, 31}));
}

} // namespace
