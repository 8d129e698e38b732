// Message channels: queuing by delivery class, the payload limit, a full pool,
// acknowledgements, retry budgets, held packets and the resend list.
#include "mp/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mp/client.h"
#include "mp/packet.h"

namespace {

// A channel of a test's own, its arena given back when it goes.
struct ChannelDelete
{
    void operator()(MessageChannel* c) const
    {
        channel_Release(c);
        delete c;
    }
};
using ChannelPtr = std::unique_ptr<MessageChannel, ChannelDelete>;
ChannelPtr NewChannel()
{
    return ChannelPtr(new MessageChannel());
}

class Channel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = NewChannel();
        channel_Init(c.get(), 7);
    }
    ChannelPtr c;
    uint8_t payload[MSG_PAYLOAD_MAX + 1] = {};
};

TEST_F(Channel, StartsWithEveryNodeFree)
{
    EXPECT_EQ(c->free.count, CHANNEL_NODES);
    EXPECT_EQ(c->free.first, &c->nodes[0]);
    EXPECT_EQ(c->free.last, &c->nodes[CHANNEL_NODES - 1]);
    EXPECT_EQ(c->pending.count, 0);
    EXPECT_EQ(c->classValue, 7u);
    EXPECT_EQ(c->counter, 0u);
}

// The arena's pages are mapped by the first start of a channel and kept by
// every later one (more starts than the program could map arenas), until the
// channel gives them back; the client's own channel keeps its arena through
// every start of the client, which clears the rest of its record.
TEST(ChannelArena, MappedOnceKeptThroughEveryStartAndGivenBack)
{
    auto c = NewChannel();
    EXPECT_EQ(c->arena, nullptr);
    channel_Init(c.get(), 0);
    uint8_t* arena = c->arena;
    ASSERT_NE(arena, nullptr);
    for (int i = 0; i < 5000; i++)
        channel_Init(c.get(), 0);
    EXPECT_EQ(c->arena, arena);
    EXPECT_EQ(c->blocked, 0);
    const uint8_t payload[3] = { 1, 2, 3 };
    ASSERT_EQ(channel_Queue(c.get(), 9, MSGD_RELIABLE, -1, payload, 3), 0);
    ASSERT_NE(c->pending.first, nullptr);
    EXPECT_EQ(c->pending.first->payload[2], 3);
    channel_Release(c.get());
    EXPECT_EQ(c->arena, nullptr);
    channel_Release(c.get()); // twice is harmless
    channel_Init(c.get(), 0);
    EXPECT_NE(c->arena, nullptr);
    EXPECT_EQ(c->blocked, 0);

    client_Init();
    uint8_t* clientArena = Client.channel.arena;
    ASSERT_NE(clientArena, nullptr);
    for (int i = 0; i < 5000; i++)
        client_Init();
    EXPECT_EQ(Client.channel.arena, clientArena);
    EXPECT_EQ(Client.channel.blocked, 0);
}

TEST_F(Channel, DeliveryClasses)
{
    struct {
        uint32_t delivery;
        int32_t budget;
        int16_t budgetKept;
        uint32_t flagsKept;
    } cases[] = {
        {MSGD_UNRELIABLE, -1, 0, MSGD_UNRELIABLE},
        {MSGD_UNRELIABLE | MSGD_RELIABLE | MSGD_RESEND, 5, 0, MSGD_UNRELIABLE},
        {MSGD_RELIABLE, 5, -1, MSGD_RESEND | MSGD_RELIABLE},
        {0, -1, -1, MSGD_RESEND | MSGD_RELIABLE},
        {0, 5, 5, 0},
        {0, 0, 0, 0},
    };
    for (auto& k : cases) {
        channel_Init(c.get(), 0);
        ASSERT_EQ(channel_Queue(c.get(), 44, k.delivery, k.budget, "hi", 2), 0);
        QueuedMessage* n = c->pending.first;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->budget, k.budgetKept) << k.delivery << " " << k.budget;
        EXPECT_EQ(n->delivery, k.flagsKept) << k.delivery << " " << k.budget;
        EXPECT_EQ(n->id, 44);
        EXPECT_EQ(n->length, 2);
        EXPECT_EQ(n->sequence, 0u);
        EXPECT_EQ(n->inUse, 1);
        EXPECT_EQ(c->queued, 1);
    }
}

TEST_F(Channel, PayloadLimit)
{
    EXPECT_EQ(channel_Queue(c.get(), 1, 0, 3, payload, MSG_PAYLOAD_MAX), 0);
    EXPECT_EQ(channel_Queue(c.get(), 1, 0, 3, payload, MSG_PAYLOAD_MAX + 1), -1);
    EXPECT_EQ(c->blocked, 0);
    EXPECT_EQ(c->pending.count, 1);
    // A message that had to arrive and cannot blocks the channel.
    EXPECT_EQ(channel_Queue(c.get(), 1, MSGD_RELIABLE, 0, payload, MSG_PAYLOAD_MAX + 1), -1);
    EXPECT_EQ(c->blocked, 1);
}

TEST_F(Channel, FullPoolOfReliableMessages)
{
    for (int i = 0; i < CHANNEL_NODES; i++)
        ASSERT_EQ(channel_Queue(c.get(), 1, MSGD_RELIABLE, 0, nullptr, 0), 0);
    EXPECT_EQ(c->free.count, 0);

    // A budgeted extra is refused, and the channel stays usable.
    EXPECT_EQ(channel_Queue(c.get(), 2, 0, 4, nullptr, 0), -1);
    EXPECT_EQ(c->blocked, 0);
    c->pending.first->sequence = 1;
    channel_Acknowledge(c.get(), 1);
    EXPECT_EQ(channel_Queue(c.get(), 2, 0, 4, nullptr, 0), 0);

    // One more reliable message blocks it; after that queuing changes nothing.
    EXPECT_EQ(channel_Queue(c.get(), 3, MSGD_RELIABLE, 0, nullptr, 0), 0); // takes the budgeted node
    EXPECT_EQ(channel_Queue(c.get(), 3, MSGD_RELIABLE, 0, nullptr, 0), -1);
    EXPECT_EQ(c->blocked, 1);
    c->queued = 0;
    EXPECT_EQ(channel_Queue(c.get(), 4, 0, 4, nullptr, 0), 0);
    EXPECT_EQ(c->queued, 0);
    EXPECT_EQ(c->pending.last->id, 3);
}

TEST_F(Channel, FullPoolGivesUpTheSmallestBudgetFirstFound)
{
    for (int i = 0; i < CHANNEL_NODES; i++)
        ASSERT_EQ(channel_Queue(c.get(), 1, 0, -1, nullptr, 0), 0);
    // Three budgeted nodes among the reliable ones: budgets 5, 2, 2.
    QueuedMessage* a = &c->nodes[10];
    QueuedMessage* b = &c->nodes[20];
    QueuedMessage* d = &c->nodes[30];
    a->budget = 5;
    b->budget = 2;
    d->budget = 2;
    ASSERT_EQ(channel_Queue(c.get(), 9, 0, 3, "x", 1), 0);
    EXPECT_EQ(c->pending.last, b);
    EXPECT_EQ(b->id, 9);
    EXPECT_EQ(b->budget, 3);
    ASSERT_EQ(channel_Queue(c.get(), 9, 0, 3, "x", 1), 0);
    EXPECT_EQ(c->pending.last, d);
    EXPECT_EQ(c->pending.count, CHANNEL_NODES);
    // Both went in the way a full pool takes, and each waits packed as it
    // goes on the wire: flags 0x80 (a one-byte length), id 9, length 1, "x".
    for (const QueuedMessage* n : {b, d})
        EXPECT_EQ(std::string((const char*)n->payload - 3, 4), std::string("\x80\x09\x01x", 4));
}

TEST_F(Channel, AcknowledgeFreesSentNodesUpToTheSequence)
{
    for (int i = 0; i < 4; i++)
        channel_Queue(c.get(), (uint8_t)i, MSGD_RELIABLE, 0, nullptr, 0);
    QueuedMessage* n = c->pending.first;
    n->sequence = 3;
    n->next->sequence = 4;
    n->next->next->sequence = 5;
    // the fourth is not sent yet
    channel_Acknowledge(c.get(), 4);
    ASSERT_EQ(c->pending.count, 2);
    EXPECT_EQ(c->pending.first->id, 2);
    EXPECT_EQ(c->pending.last->id, 3);
    EXPECT_EQ(c->free.count, CHANNEL_NODES - 2);
    EXPECT_EQ(c->nodes[0].inUse, 0);
}

TEST_F(Channel, CountDown)
{
    channel_Queue(c.get(), 1, 0, 5, nullptr, 0);
    channel_Queue(c.get(), 2, MSGD_RELIABLE, 0, nullptr, 0);
    QueuedMessage* budgeted = c->pending.first;
    QueuedMessage* reliable = budgeted->next;
    EXPECT_EQ(channel_CountDown(budgeted, 3), 0) << "not sent yet";
    EXPECT_EQ(budgeted->budget, 5);
    budgeted->sequence = reliable->sequence = 1;
    EXPECT_EQ(channel_CountDown(budgeted, 3), 0);
    EXPECT_EQ(budgeted->budget, 2);
    EXPECT_EQ(channel_CountDown(budgeted, 3), 1);
    EXPECT_EQ(budgeted->budget, 0);
    EXPECT_EQ(channel_CountDown(reliable, 12), 0);
    EXPECT_EQ(reliable->budget, -1);
}

// A queued message as it goes on the wire, written out by hand: flags (0x10
// reliable, 0x08 unreliable, 0x80 a one-byte length, 0x40 a u16 length),
// id, length, payload.
std::string Wire(uint8_t id, uint32_t delivery, const std::string& payload)
{
    uint8_t flags = (delivery & MSGD_RELIABLE) ? 0x10 : (delivery & MSGD_UNRELIABLE) ? 0x08 : 0x00;
    std::string w;
    const size_t n = payload.size();
    w += (char)(flags | (n > 255 ? 0x40 : n > 0 ? 0x80 : 0x00));
    w += (char)id;
    if (n > 255) {
        w += (char)(n & 0xFF);
        w += (char)(n >> 8);
    } else if (n > 0) {
        w += (char)n;
    }
    return w + payload;
}

struct Expected
{
    QueuedMessage* node;
    uint8_t id;
    uint32_t delivery; // as kept: reliable ones carry MSGD_RESEND too
    std::string payload;
};

// The pending list against the messages the test queued and kept: the same
// nodes in the same order, each with its id, length and payload bytes.
void ExpectPending(const MessageChannel* c, const std::list<Expected>& want, int round)
{
    ASSERT_EQ(c->pending.count, (int32_t)want.size()) << round;
    const QueuedMessage* n = c->pending.first;
    for (const Expected& e : want) {
        ASSERT_EQ(n, e.node) << round;
        ASSERT_EQ(n->id, e.id) << round;
        ASSERT_EQ(std::string((const char*)n->payload, n->length), e.payload) << round;
        n = n->next;
    }
}

// Messages of every size are queued while others are freed out of order, so
// the arena fills with gaps, runs past its tidy end and, with hundreds of
// the largest messages kept, up to its full size: no message the node pool
// takes is refused, and every kept one keeps its bytes, in order, as the
// body of a packet shows them.
TEST_F(Channel, ArenaKeepsEveryPendingMessageThroughGapsAndMoves)
{
    std::mt19937 random(9);
    std::list<Expected> kept;
    for (int round = 0; round < 20000; round++) {
        // Phases: small messages freed soon; then a pile of the largest
        // ones, most of them kept; then everything drained.
        const int phase = round / 5000;
        const size_t keep = phase == 1 || phase == 2 ? 900 : 40;
        const bool drain = phase == 3 && (round % 50) != 0;
        if (!drain && (kept.size() < keep || random() % 2)) {
            const int32_t length = phase == 0 ? (int32_t)(random() % 40)
                : phase == 3 ? (int32_t)(random() % (MSG_PAYLOAD_MAX + 1))
                             : MSG_PAYLOAD_MAX - (int32_t)(random() % 8);
            std::string payload;
            for (int32_t i = 0; i < length; i++)
                payload += (char)random();
            const uint8_t id = (uint8_t)random();
            const uint32_t delivery = random() % 2 ? (uint32_t)MSGD_RELIABLE : (uint32_t)MSGD_UNRELIABLE;
            ASSERT_LT(c->pending.count, CHANNEL_NODES);
            ASSERT_EQ(channel_Queue(c.get(), id, delivery, 0, payload.data(), length), 0) << round;
            const uint32_t kept_ = delivery == MSGD_RELIABLE ? (uint32_t)(MSGD_RELIABLE | MSGD_RESEND) : delivery;
            kept.push_back({c->pending.last, id, kept_, payload});
        }
        if (!kept.empty() && (drain || kept.size() > keep || random() % 3 == 0)) {
            auto it = kept.begin();
            std::advance(it, (long)(random() % kept.size()));
            channel_ReleaseNode(it->node);
            kept.erase(it);
        }
        if (round % 97 == 0 || kept.size() < 3)
            ExpectPending(c.get(), kept, round);
        ASSERT_EQ(c->blocked, 0) << round;
    }
    ExpectPending(c.get(), kept, -1);

    // The unsent messages as a packet body: each written out by hand, in
    // order, as far as they fit (its payload and 10 bytes more).
    static uint8_t body[PACKET_MAX];
    const int32_t room = (int32_t)PACKET_MAX - PACKET_HEADER;
    std::string want;
    for (const Expected& e : kept) {
        if ((int32_t)want.size() + (int32_t)e.payload.size() + 10 > room)
            break;
        want += Wire(e.id, e.delivery, e.payload);
    }
    const int32_t used = channel_WriteUnsent(c.get(), 5, body, room);
    EXPECT_EQ(std::string((const char*)body, (size_t)used), want);
}

// A channel that keeps a few messages in flight, acknowledged a few packets
// later, works in the first few kilobytes of its arena however long it runs.
TEST_F(Channel, ArenaStaysSmallWithFewMessagesInFlight)
{
    std::mt19937 random(4);
    uint32_t sequence = 0, highest = 0;
    for (int round = 0; round < 20000; round++) {
        const int32_t length = (int32_t)(random() % 100);
        ASSERT_EQ(channel_Queue(c.get(), 1, MSGD_RELIABLE, 0, payload, length), 0);
        c->pending.last->sequence = ++sequence; // as a send marks it
        if (round % 4 == 3)
            channel_Acknowledge(c.get(), sequence - 2); // the two newest stay in flight
        ASSERT_LE(c->pending.count, 5);
        highest = std::max(highest, c->arenaUsed);
    }
    EXPECT_LE(highest, (uint32_t)CHANNEL_ARENA_TIDY + MSG_HEAD_MAX + MSG_PAYLOAD_MAX);
}

// A pool of the largest messages: the arena holds all 1,024 of them, and the
// pool, not the arena, refuses the next one.
TEST_F(Channel, ArenaHoldsAFullPoolOfTheLargestMessages)
{
    for (int i = 0; i < CHANNEL_NODES; i++) {
        payload[0] = (uint8_t)i;
        payload[MSG_PAYLOAD_MAX - 1] = (uint8_t)(i >> 8);
        ASSERT_EQ(channel_Queue(c.get(), 1, MSGD_RELIABLE, 0, payload, MSG_PAYLOAD_MAX), 0) << i;
    }
    EXPECT_EQ(channel_Queue(c.get(), 2, 0, 4, payload, MSG_PAYLOAD_MAX), -1);
    EXPECT_EQ(c->blocked, 0);
    // Every other one freed, then as many queued again: the pending ones are
    // moved together to make room, their bytes with them.
    QueuedMessage* n = c->pending.first;
    while (n) {
        QueuedMessage* next = n->next;
        channel_ReleaseNode(n);
        n = next ? next->next : nullptr;
    }
    for (int i = 0; i < CHANNEL_NODES / 2; i++)
        ASSERT_EQ(channel_Queue(c.get(), 3, MSGD_RELIABLE, 0, payload, MSG_PAYLOAD_MAX), 0) << i;
    int i = 1;
    for (n = c->pending.first; n && n->id == 1; n = n->next, i += 2) {
        ASSERT_EQ(n->length, MSG_PAYLOAD_MAX);
        EXPECT_EQ(n->payload[0], (uint8_t)i);
        EXPECT_EQ(n->payload[MSG_PAYLOAD_MAX - 1], (uint8_t)(i >> 8));
    }
    EXPECT_EQ(i, CHANNEL_NODES + 1);
    EXPECT_EQ(c->pending.count, CHANNEL_NODES);
}

int32_t Capture(PacketLink* link, const uint8_t* packet, int32_t length)
{
    ((std::vector<std::string>*)link->user)->emplace_back((const char*)packet, (size_t)length);
    return 0;
}

// The node's place in its pool, for comparing two channels' lists.
std::vector<long> Places(const MessageChannel* c, const QueuedMessage* first)
{
    std::vector<long> out;
    for (const QueuedMessage* n = first; n; n = n->next)
        out.push_back(n - c->nodes);
    return out;
}

// Two channels fed the same messages: one sends and counts down in one walk,
// the other sends and then counts down as two steps. Their packets, their
// pending messages (budgets and sequences too) and their free lists stay
// the same, over packets that fill up and budgets that run out.
TEST(ChannelSend, CountingDownInTheSendWalkAsAfterIt)
{
    auto a = NewChannel(), b = NewChannel();
    channel_Init(a.get(), 0);
    channel_Init(b.get(), 0);
    std::vector<std::string> sentA, sentB;
    HoldList holdA {}, holdB {};
    PacketLink la {}, lb {};
    la.channel = a.get();
    lb.channel = b.get();
    la.hold = &holdA;
    lb.hold = &holdB;
    la.user = &sentA;
    lb.user = &sentB;
    la.transmit = lb.transmit = Capture;
    std::mt19937 random(31);
    std::string payload(MSG_PAYLOAD_MAX, 'x');
    for (int round = 0; round < 3000; round++) {
        // Now and then more than a packet holds: the rest waits for the next.
        const bool many = random() % 10 == 0;
        const int messages = many ? 40 : (int)(random() % 30);
        for (int m = 0; m < messages; m++) {
            const int32_t length = many || random() % 8 == 0 ? 200 + (int32_t)(random() % 441) : (int32_t)(random() % 30);
            for (int32_t i = 0; i < length; i++)
                payload[(size_t)i] = (char)random();
            const uint32_t kind = random() % 3;
            const uint32_t delivery = kind == 0 ? (uint32_t)MSGD_RELIABLE : kind == 1 ? (uint32_t)MSGD_UNRELIABLE : 0u;
            const int32_t budget = kind == 2 ? (int32_t)(random() % 9) : 0;
            const uint8_t id = (uint8_t)random();
            ASSERT_EQ(channel_Queue(a.get(), id, delivery, budget, payload.data(), length),
                channel_Queue(b.get(), id, delivery, budget, payload.data(), length));
        }
        if (random() % 4 == 0) {
            const uint32_t ack = a->counter - (uint32_t)(random() % 3);
            channel_Acknowledge(a.get(), ack);
            channel_Acknowledge(b.get(), ack);
        }
        const int32_t step = 1 + (int32_t)(random() % 4);
        const int32_t release = random() % 4 != 0;
        la.leaving[0] = la.leaving[1] = lb.leaving[0] = lb.leaving[1] = random() % 50 == 0;
        if (random() % 8 == 0)
            a->ackWanted = b->ackWanted = 1;
        const int32_t sent = packet_SendCountingDown(&la, step, release);
        ASSERT_EQ(packet_Send(&lb), sent) << round;
        if (sent)
            channel_CountDownAll(b.get(), step, release);
        ASSERT_EQ(sentA, sentB) << round;
        ASSERT_EQ(Places(a.get(), a->pending.first), Places(b.get(), b->pending.first)) << round;
        ASSERT_EQ(Places(a.get(), a->free.first), Places(b.get(), b->free.first)) << round;
        for (const QueuedMessage *m = a->pending.first, *n = b->pending.first; m; m = m->next, n = n->next) {
            ASSERT_EQ(m->budget, n->budget) << round;
            ASSERT_EQ(m->sequence, n->sequence) << round;
            ASSERT_EQ(m->inUse, 1);
        }
        ASSERT_EQ(a->free.count, b->free.count);
        ASSERT_EQ(a->free.last, a->free.count ? &a->nodes[b->free.last - b->nodes] : nullptr);
    }
    EXPECT_GT(sentA.size(), 1000u);
}

// The edge of a full packet: twelve messages of 640 bytes (4-byte heads) fill
// 7,728 of the 8,184 bytes after the header; a message goes in while its
// payload and 10 bytes more fit the 456 left, so 446 bytes do and 447 wait
// for the next packet, as does every message after one that waits.
TEST_F(Channel, SendTakesMessagesWhilePayloadAndTenBytesFit)
{
    struct {
        int32_t length;
        bool fits;
    } cases[] = {{446, true}, {447, false}};
    for (auto k : cases) {
        channel_Init(c.get(), 0);
        for (int i = 0; i < 12; i++)
            ASSERT_EQ(channel_Queue(c.get(), 1, MSGD_RELIABLE, 0, payload, MSG_PAYLOAD_MAX), 0);
        ASSERT_EQ(channel_Queue(c.get(), 2, MSGD_RELIABLE, 0, payload, k.length), 0);
        ASSERT_EQ(channel_Queue(c.get(), 3, MSGD_RELIABLE, 0, nullptr, 0), 0);
        static uint8_t body[PACKET_MAX];
        const int32_t used = channel_WriteUnsent(c.get(), 4, body, (int32_t)PACKET_MAX - PACKET_HEADER);
        EXPECT_EQ(used, 12 * 644 + (k.fits ? 4 + k.length : 0)) << k.length;
        EXPECT_EQ(c->pending.last->prev->sequence, k.fits ? 4u : 0u) << k.length;
        EXPECT_EQ(c->pending.last->sequence, 0u) << k.length; // its 2 bytes would fit, but it comes after
    }
}

// The send and countdown held to a plain model of what they do, message by
// message: a packet takes the unsent messages in order while each one's
// payload and 10 bytes more fit; then every sent message with a budget
// counts it down by the step, and one whose budget runs out is freed (on the
// server) or kept at 0 (on the client); an acknowledgement frees the sent
// messages up to it. Random messages of every class and size, sends with
// and without a countdown, and acknowledgements: the packets' bytes and the
// pending list (order, budgets, sequences, links and counts) follow the
// model over thousands of packets.
TEST(ChannelSend, FollowsAPlainModelOfSendCountdownAndAcknowledgement)
{
    struct Model
    {
        uint8_t id;
        uint32_t delivery; // as kept
        int32_t budget;
        uint32_t sequence;
        std::string payload;
    };
    auto c = NewChannel();
    channel_Init(c.get(), 0);
    std::vector<std::string> sent;
    HoldList hold {};
    PacketLink link {};
    link.channel = c.get();
    link.hold = &hold;
    link.user = &sent;
    link.transmit = Capture;
    std::list<Model> model;
    uint32_t counter = 0;
    std::mt19937 random(53);
    std::string payload(MSG_PAYLOAD_MAX, 'x');
    for (int round = 0; round < 4000; round++) {
        const bool many = random() % 12 == 0;
        const int messages = many ? 30 : (int)(random() % 12);
        for (int m = 0; m < messages && model.size() < 600; m++) {
            const int32_t length = many || random() % 8 == 0 ? 200 + (int32_t)(random() % 441) : (int32_t)(random() % 24);
            for (int32_t i = 0; i < length; i++)
                payload[(size_t)i] = (char)random();
            const uint32_t kind = random() % 4;
            const uint32_t delivery = kind == 0 ? (uint32_t)MSGD_RELIABLE : kind == 1 ? (uint32_t)MSGD_UNRELIABLE : 0u;
            const int32_t budget = kind == 2 ? (int32_t)(random() % 7) : kind == 3 ? -1 : 0;
            const uint8_t id = (uint8_t)random();
            ASSERT_EQ(channel_Queue(c.get(), id, delivery, budget, payload.data(), length), 0) << round;
            Model e {id, delivery, budget, 0, payload.substr(0, (size_t)length)};
            if (delivery & MSGD_UNRELIABLE)
                e.budget = 0;
            if ((delivery & MSGD_RELIABLE) || budget == -1) {
                e.budget = -1;
                e.delivery |= MSGD_RELIABLE | MSGD_RESEND;
            }
            model.push_back(e);
        }
        if (random() % 3 == 0) {
            const uint32_t ack = counter - (uint32_t)(random() % 4);
            channel_Acknowledge(c.get(), ack);
            model.remove_if([&](const Model& e) { return e.sequence != 0 && e.sequence <= ack; });
        }
        const int32_t step = 1 + (int32_t)(random() % 3);
        const bool server = random() % 3 != 0;
        if (random() % 6 == 0)
            c->ackWanted = 1;
        const bool goes = c->queued || c->ackWanted;
        const size_t before = sent.size();
        if (server)
            ASSERT_EQ(packet_SendCountingDown(&link, step, 1), goes ? 1 : 0) << round;
        else
            ASSERT_EQ(packet_Send(&link), goes ? 1 : 0) << round;
        if (goes) {
            counter++;
            std::string want(PACKET_HEADER, '\0');
            want[0] = (char)(counter & 0xFF);
            want[1] = (char)((counter >> 8) & 0xFF);
            want[2] = (char)((counter >> 16) & 0xFF);
            want[3] = (char)(counter >> 24);
            for (Model& e : model) {
                if (e.sequence != 0)
                    continue;
                if (want.size() - PACKET_HEADER + e.payload.size() + 10 > (size_t)((int32_t)PACKET_MAX - PACKET_HEADER))
                    break;
                want += Wire(e.id, e.delivery, e.payload);
                e.sequence = counter;
            }
            ASSERT_EQ(sent.size(), before + 1) << round;
            ASSERT_EQ(sent.back(), want) << round;
            if (!server)
                channel_CountDownAll(c.get(), step, 0);
            for (auto it = model.begin(); it != model.end();) {
                if (it->sequence != 0 && it->budget >= 0) {
                    if (step >= it->budget) {
                        if (server) {
                            it = model.erase(it);
                            continue;
                        }
                        it->budget = 0;
                    } else {
                        it->budget -= step;
                    }
                }
                ++it;
            }
        }
        ASSERT_EQ(c->pending.count, (int32_t)model.size()) << round;
        ASSERT_EQ(c->free.count, CHANNEL_NODES - (int32_t)model.size()) << round;
        const QueuedMessage* n = c->pending.first;
        const QueuedMessage* prev = nullptr;
        for (const Model& e : model) {
            ASSERT_NE(n, nullptr) << round;
            ASSERT_EQ(n->prev, prev) << round;
            ASSERT_EQ(n->id, e.id) << round;
            ASSERT_EQ(n->budget, e.budget) << round;
            ASSERT_EQ(n->sequence, e.sequence) << round;
            ASSERT_EQ(n->inUse, 1) << round;
            ASSERT_EQ(std::string((const char*)n->payload, n->length), e.payload) << round;
            prev = n;
            n = n->next;
        }
        ASSERT_EQ(n, nullptr) << round;
        ASSERT_EQ(c->pending.last, prev) << round;
        int32_t free = 0;
        for (const QueuedMessage* f = c->free.first; f; f = f->next, free++)
            ASSERT_EQ(f->inUse, 0) << round;
        ASSERT_EQ(free, c->free.count) << round;
    }
    EXPECT_GT(counter, 3000u);
}

// One countdown over every kind of node, with freed ones at the start, in the
// middle and at the end of the list: budgets as counted by hand, the rest in
// order, and the freed nodes the first to be taken again.
TEST_F(Channel, CountDownAllFreesSpentNodesWherever)
{
    struct {
        uint8_t id;
        uint32_t delivery;
        int32_t budget;
        bool sent;
    } nodes[] = {
        {1, MSGD_UNRELIABLE, 0, true}, // spent: 3 >= 0
        {2, 0, 5, false}, // not sent: not counted
        {3, 0, 5, true}, // 5 - 3
        {4, 0, 2, true}, // spent
        {5, MSGD_RELIABLE, 0, true}, // until acknowledged
        {6, 0, 3, true}, // spent: 3 >= 3
    };
    for (int32_t release : {1, 0}) {
        channel_Init(c.get(), 0);
        for (auto& k : nodes) {
            ASSERT_EQ(channel_Queue(c.get(), k.id, k.delivery, k.budget, "p", 1), 0);
            c->pending.last->sequence = k.sent ? 9 : 0;
        }
        QueuedMessage* spent[] = {&c->nodes[0], &c->nodes[3], &c->nodes[5]};
        channel_CountDownAll(c.get(), 3, release);
        std::vector<std::pair<int, int>> left;
        for (const QueuedMessage* n = c->pending.first; n; n = n->next)
            left.emplace_back(n->id, n->budget);
        if (!release) {
            EXPECT_EQ(left, (std::vector<std::pair<int, int>> {{1, 0}, {2, 5}, {3, 2}, {4, 0}, {5, -1}, {6, 0}}));
            continue;
        }
        EXPECT_EQ(left, (std::vector<std::pair<int, int>> {{2, 5}, {3, 2}, {5, -1}}));
        EXPECT_EQ(c->pending.count, 3);
        EXPECT_EQ(c->pending.first->prev, nullptr);
        EXPECT_EQ(c->pending.last->id, 5);
        EXPECT_EQ(c->pending.last->next, nullptr);
        EXPECT_EQ(c->pending.first->next->prev, c->pending.first);
        EXPECT_EQ(c->free.count, CHANNEL_NODES - 3);
        for (QueuedMessage* n : spent)
            EXPECT_EQ(n->inUse, 0);
        // The three freed nodes come back first, then untouched ones.
        std::vector<QueuedMessage*> taken;
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(channel_Queue(c.get(), 7, 0, 1, nullptr, 0), 0);
            taken.push_back(c->pending.last);
        }
        EXPECT_TRUE(std::is_permutation(taken.begin(), taken.begin() + 3, spent));
        EXPECT_EQ(taken[3], &c->nodes[6]);
        EXPECT_EQ(c->free.count, CHANNEL_NODES - 7);
    }
}

TEST(HoldList, AddFindRemoveAndBounds)
{
    HoldList h{};
    uint8_t packet[16] = {5};
    EXPECT_EQ(hold_Add(&h, 5, packet, 16), 0);
    EXPECT_EQ(hold_Add(&h, 7, packet, 8), 0);
    EXPECT_EQ(hold_Add(&h, 8, packet, 7), -1);
    EXPECT_EQ(hold_Add(&h, 8, packet, PACKET_MAX + 1), -1);
    EXPECT_EQ(h.count, 2);
    HeldPacket* five = hold_Find(&h, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->length, 16);
    EXPECT_EQ(five->data[0], 5);
    EXPECT_EQ(hold_Find(&h, 6), nullptr);
    hold_Remove(&h, five);
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.first->sequence, 7u);
    h.gapSeen = 1;
    hold_Clear(&h);
    EXPECT_EQ(h.first, nullptr);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.gapSeen, 0);
}

TEST_F(Channel, ResendList)
{
    HoldList h{};
    uint8_t packet[8] = {};
    c->lastInOrder = 3;
    uint32_t out[RESEND_LIST_MAX];
    struct {
        std::vector<uint32_t> held;
        int32_t timeOut;
        std::vector<uint32_t> list;
    } cases[] = {
        {{}, 0, {4}},
        {{}, 1, {4, 0}},
        {{5}, 0, {4}},
        {{6, 8}, 0, {4, 5, 7}},
        {{9}, 1, {4, 0, 5, 6, 7, 8}},
    };
    for (auto& k : cases) {
        hold_Clear(&h);
        for (uint32_t s : k.held)
            hold_Add(&h, s, packet, 8);
        int32_t n = msg_BuildResendList(out, RESEND_LIST_MAX, c.get(), &h, k.timeOut);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), k.list);
    }
    // A gap longer than the list: 32 entries at most, 31 + the time-out 0.
    hold_Clear(&h);
    hold_Add(&h, 60, packet, 8);
    EXPECT_EQ(msg_BuildResendList(out, RESEND_LIST_MAX, c.get(), &h, 0), 32);
    EXPECT_EQ(out[31], 35u);
    EXPECT_EQ(msg_BuildResendList(out, RESEND_LIST_MAX, c.get(), &h, 1), 32);
    EXPECT_EQ(out[31], 34u);
    hold_Clear(&h);
}

} // namespace
