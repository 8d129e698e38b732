// Message rings: their limits, their order across the wrap, and what they
// give back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/bytes.h"
#include "net/netmem.h"
#include "net/queue.h"

namespace {

// Runs each test on a freshly initialised ring and checks afterwards that destroying it brings the
// netmem block count back to where it started. Tests may therefore end with entries still queued,
// since queue_Destroy has to release those too. Put feeds the ring numbered messages, and the
// tests read its result as the new entry count or a refusal code.
struct QueueTest : ::testing::Test
{
    MessageQueue q;
    int32_t blocks = 0;
    void SetUp() override
    {
        // Counted before queue_Init, so that the ring's own block is part of the balance checked
        // in TearDown.
        blocks = netmem_Count();
        ASSERT_EQ(queue_Init(&q), 0);
    }
    void TearDown() override
    {
        queue_Destroy(&q);
        EXPECT_EQ(netmem_Count(), blocks); // every entry's copy and the block are freed
    }
    // The number goes in three times, as payload, as sender and as value plus one, so a reader can
    // tell if the parts of different entries were mixed up.
    int32_t Put(uint32_t v, int low = 0)
    {
        uint8_t m[4];
        le_PutU32(m, v);
        return queue_Put(&q, m, 4, v, v + 1, low);
    }
};

TEST_F(QueueTest, FullQueueRefusesThe4087thEntry)
{
    for (uint32_t i = 1; i <= 4086; i++)
        ASSERT_EQ(Put(i), (int32_t)i);
    EXPECT_EQ(Put(4087), 0);
    EXPECT_EQ(queue_Count(&q), 4086);
}

TEST_F(QueueTest, LowPriorityIsRefusedFrom2048Entries)
{
    for (uint32_t i = 1; i <= 2047; i++)
        ASSERT_EQ(Put(i, 1), (int32_t)i);
    EXPECT_EQ(Put(2048, 1), 2048); // 2,047 held: still taken
    // A refused low-priority put gives 1, not the 0 of a full ring; the count stays 2,048, which
    // is why the next normal put returns 2,049.
    EXPECT_EQ(Put(2049, 1), 1);    // 2,048 held: refused
    EXPECT_EQ(Put(2049, 0), 2049); // a normal put still goes in
    EXPECT_EQ(queue_Count(&q), 2049);
}

TEST_F(QueueTest, EmptyMessagesAreNotQueued)
{
    uint8_t m = 1;
    EXPECT_EQ(queue_Put(&q, &m, 0, 1, 1, 0), 1);
    EXPECT_EQ(queue_Put(&q, nullptr, 4, 1, 1, 0), 1);
    EXPECT_EQ(queue_Count(&q), 0);
    MessageQueue none {};
    EXPECT_EQ(queue_Put(&none, &m, 1, 1, 1, 0), 0); // never allocated
}

TEST_F(QueueTest, OrderIsKeptAcrossTheWrap)
{
    uint8_t out[8];
    int32_t length;
    uint32_t sender, value;
    uint32_t next = 0, expect = 0;
    // 10,000 puts and gets with up to 3,000 waiting: the positions wrap twice.
    for (int round = 0; round < 10; round++) {
        for (int i = 0; i < 1000; i++) {
            int32_t held = queue_Count(&q);
            ASSERT_EQ(Put(next++), held + 1);
        }
        // From the fourth round on the ring goes from 3,000 to 4,000 entries and back, staying
        // below the 4,086 limit; the last round empties it.
        while (queue_Count(&q) > (round < 9 ? 3000 : 0)) {
            ASSERT_EQ(queue_Get(&q, out, sizeof out, &length, &sender, &value), 1);
            ASSERT_EQ(length, 4);
            ASSERT_EQ(le_U32(out), expect);
            ASSERT_EQ(sender, expect);
            ASSERT_EQ(value, expect + 1);
            expect++;
        }
    }
    EXPECT_EQ(expect, next);
    EXPECT_EQ(queue_Get(&q, out, sizeof out, &length, &sender, &value), 0);
}

TEST_F(QueueTest, EntryLargerThanTheDestinationIsDropped)
{
    uint8_t big[64] = {};
    ASSERT_EQ(queue_Put(&q, big, sizeof big, 1, 0, 0), 1);
    ASSERT_EQ(Put(7), 2);
    uint8_t out[8];
    int32_t length = 0;
    uint32_t sender = 0;
    // The 64-byte entry doesn't fit in 8 bytes: the get fails but still removes it, so the next
    // get reaches sender 7.
    EXPECT_EQ(queue_Get(&q, out, sizeof out, &length, &sender, nullptr), -1);
    EXPECT_EQ(queue_Get(&q, out, sizeof out, &length, &sender, nullptr), 1);
    EXPECT_EQ(sender, 7u);
}

TEST_F(QueueTest, TwoThreadsPuttingAndOneGettingLoseNothing)
{
    std::atomic<int> done { 0 };
    auto writer = [&](uint32_t base) {
        for (uint32_t i = 0; i < 1500; i++)
            while (Put(base + i) == 0)
                std::this_thread::yield();
        done++;
    };
    // Bases 100,000 apart with 1,500 entries each keep the ranges separate, so the sender alone
    // identifies the writer.
    std::thread a(writer, 0), b(writer, 100000);
    uint32_t lastA = 0, lastB = 100000, got = 0;
    bool firstA = true, firstB = true;
    uint8_t out[8];
    int32_t length;
    uint32_t sender, value;
    while (got < 3000) {
        if (queue_Get(&q, out, sizeof out, &length, &sender, &value) != 1) {
            std::this_thread::yield();
            continue;
        }
        got++;
        // Each writer's entries come out in the order it put them.
        if (sender < 100000) {
            // EXPECT rather than ASSERT, because returning here with the threads unjoined would
            // terminate the program.
            EXPECT_TRUE(firstA || sender == lastA + 1);
            lastA = sender;
            firstA = false;
        } else {
            EXPECT_TRUE(firstB || sender == lastB + 1);
            lastB = sender;
            firstB = false;
        }
    }
    a.join();
    b.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(queue_Count(&q), 0);
}

} // namespace
