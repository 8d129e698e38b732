// Message channels: queuing by delivery class, the payload limit, a full pool,
// acknowledgements, retry budgets, held packets and the resend list.
#include "mp/channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Channel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = std::make_unique<MessageChannel>();
        channel_Init(c.get(), 7);
    }
    std::unique_ptr<MessageChannel> c;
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
