// ByteBuffer growth, positions and the zero after the data; NodePool lists.
#include "core/bytebuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Gives each test a buffer fresh from bytebuf_Init. TearDown runs even when an ASSERT leaves a
// test early, so the memory is given back then too.
class Buf : public ::testing::Test
{
protected:
    void SetUp() override { bytebuf_Init(&b); }
    void TearDown() override { bytebuf_Release(&b); }
    ByteBuffer b;
};

TEST_F(Buf, GrowsInStepsAndKeepsAZeroAfterTheData)
{
    EXPECT_EQ(b.growStep, 1024);
    EXPECT_STREQ(b.name, "");
    std::vector<uint8_t> bytes(1500, 0xAB);
    EXPECT_EQ(bytebuf_Write(&b, bytes.data(), 1500), 1500);
    // 1500 bytes need two steps of 1024.
    EXPECT_EQ(b.capacity, 2048);
    EXPECT_EQ(b.size, 1500);
    EXPECT_EQ(b.position, 1500);
    EXPECT_EQ(bytebuf_GetData(&b)[1500], 0);

    // Setting up again drops the old contents, turns a step of 0 into 1 and cuts the name to 31
    // characters.
    bytebuf_Setup(&b, 0, "a name longer than thirty-one characters");
    EXPECT_EQ(b.growStep, 1);
    EXPECT_EQ(strlen(b.name), 31u);
    EXPECT_EQ(bytebuf_GetSize(&b), 0);
    EXPECT_EQ(bytebuf_WriteU32(&b, 0x11223344), 4);
    EXPECT_EQ(b.capacity, 4);
    EXPECT_EQ(bytebuf_WriteU16(&b, 0xBEEF), 2);
    // Only the low byte is kept: 0x1FF is written as 0xFF.
    EXPECT_EQ(bytebuf_WriteU8(&b, 0x1FF), 1);
    // Seven bytes fill the capacity at a step of 1, so the zero compared as the eighth lies just
    // past it; the memory has to be one byte larger than the capacity.
    const uint8_t want[] = {0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE, 0xFF, 0};
    EXPECT_EQ(memcmp(bytebuf_GetData(&b), want, 8), 0);
}

TEST_F(Buf, WritesInsideTheDataKeepTheSize)
{
    bytebuf_Write(&b, "0123456789", 10);
    // The second argument is the origin: 0 counts from the start, 1 from the position, 2 from the
    // end.
    EXPECT_EQ(bytebuf_Seek(&b, 0, 2), 2);
    EXPECT_EQ(bytebuf_Write(&b, "abcd", 4), 4);
    EXPECT_EQ(b.size, 10);
    EXPECT_EQ(b.position, 6);
    EXPECT_EQ(memcmp(bytebuf_GetData(&b), "01abcd6789", 10), 0);
    // Null data is an error, but a negative count just writes nothing.
    EXPECT_EQ(bytebuf_Write(&b, nullptr, 4), -1);
    EXPECT_EQ(bytebuf_Write(&b, "x", -3), 0);
}

TEST_F(Buf, SeeksTruncatesAndGaps)
{
    bytebuf_Write(&b, "0123456789", 10);
    // A target before the start stops at 0, while an unknown origin fails and leaves the position
    // alone.
    EXPECT_EQ(bytebuf_Seek(&b, 0, -5), 0);
    EXPECT_EQ(bytebuf_Seek(&b, 3, 4), -1);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(bytebuf_Seek(&b, 2, -3), 7);
    EXPECT_EQ(bytebuf_Seek(&b, 1, 1), 8);
    // Truncating never lengthens the data; cutting to 4 also pulls the position back from 8.
    bytebuf_Truncate(&b, 20);
    EXPECT_EQ(b.size, 10);
    bytebuf_Truncate(&b, 4);
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(b.position, 4);
    // Past the size: the gap reads as zero, even where old bytes were.
    EXPECT_EQ(bytebuf_Seek(&b, 0, 8), 8);
    EXPECT_EQ(bytebuf_Write(&b, "Z", 1), 1);
    EXPECT_EQ(b.size, 9);
    // Bytes 4 to 7 held "4567" before the cut and have to be cleared. The tenth byte compared is
    // the zero after the data, where the old "9" was.
    EXPECT_EQ(memcmp(bytebuf_GetData(&b), "0123\0\0\0\0Z", 10), 0);
}

TEST_F(Buf, ResizeReleaseAndStrings)
{
    EXPECT_EQ(bytebuf_Resize(&b, -1), -1);
    EXPECT_EQ(bytebuf_Resize(&b, 16), 0);
    EXPECT_EQ(bytebuf_GetData(&b)[16], 0);
    // A string is written with its terminator, so "" counts 1 and "abc" counts 4.
    EXPECT_EQ(bytebuf_WriteString(&b, ""), 1);
    EXPECT_EQ(bytebuf_GetSize(&b), 1);
    EXPECT_EQ(bytebuf_WriteString(&b, nullptr), -1);
    bytebuf_Release(&b);
    EXPECT_EQ(bytebuf_GetSize(&b), 0);
    EXPECT_EQ(bytebuf_GetData(&b), nullptr);
    // A released buffer can be written again without another bytebuf_Init.
    EXPECT_EQ(bytebuf_WriteString(&b, "abc"), 4);
    EXPECT_STREQ((const char*)bytebuf_GetData(&b), "abc");
    EXPECT_EQ(bytebuf_Resize(&b, 0), 0);
    EXPECT_EQ(b.capacity, 0);
    // Seeking this far allocates nothing and succeeds; the write is what fails, as INT32_MAX + 1
    // does not fit the 32-bit size.
    EXPECT_EQ(bytebuf_Seek(&b, 0, INT32_MAX), INT32_MAX);
    EXPECT_EQ(bytebuf_Write(&b, "x", 1), -1) << "an end past INT32_MAX is refused";
}

TEST_F(Buf, CapacityKeepsItsStepsHoweverTheMemoryGrows)
{
    // Capacity is always the smallest multiple of the step that holds the
    // data, whether the writes come one byte at a time or with memory held
    // ahead; the data and the zero after it are kept throughout.
    bytebuf_Setup(&b, 100, "steps");
    for (int i = 0; i < 1050; i++) {
        // The values repeat every 251 bytes, out of line with the 100-byte steps, so bytes moved
        // to the wrong place show up.
        ASSERT_EQ(bytebuf_WriteU8(&b, (uint32_t)(i % 251)), 1);
        // The 100th byte (i = 99) still fits in 100; the 101st (i = 100) takes the capacity to
        // 200.
        ASSERT_EQ(b.capacity, (i / 100 + 1) * 100) << "after " << i + 1 << " bytes";
    }
    for (int i = 0; i < 1050; i++)
        ASSERT_EQ(bytebuf_GetData(&b)[i], i % 251);
    EXPECT_EQ(bytebuf_GetData(&b)[1050], 0);

    ASSERT_EQ(bytebuf_Reserve(&b, 5000), 0);
    EXPECT_EQ(b.capacity, 1100) << "holding memory ahead does not show as capacity";
    EXPECT_EQ(bytebuf_Reserve(&b, -1), -1);
    std::vector<uint8_t> more(2000, 0x5A);
    ASSERT_EQ(bytebuf_Write(&b, more.data(), 2000), 2000);
    // 1050 + 2000 = 3050 bytes, rounded up to 3100; the 5000 reserved earlier plays no part.
    EXPECT_EQ(b.capacity, 3100);
    EXPECT_EQ(bytebuf_GetData(&b)[1049], 1049 % 251);
    EXPECT_EQ(bytebuf_GetData(&b)[3049], 0x5A);
    EXPECT_EQ(bytebuf_GetData(&b)[3050], 0);

    // Growing the capacity by hand shows zeros past the old capacity;
    // shrinking keeps the first bytes and a zero after them.
    ASSERT_EQ(bytebuf_Resize(&b, 4000), 0);
    EXPECT_EQ(bytebuf_GetData(&b)[3100], 0);
    EXPECT_EQ(bytebuf_GetData(&b)[4000], 0);
    // Shrinking below the size cuts the size as well, here from 3050 to 10.
    ASSERT_EQ(bytebuf_Resize(&b, 10), 0);
    EXPECT_EQ(b.capacity, 10);
    EXPECT_EQ(b.size, 10);
    EXPECT_EQ(bytebuf_GetData(&b)[9], 9);
    EXPECT_EQ(bytebuf_GetData(&b)[10], 0);
}

struct SearchNode
{
    // The link comes first, so the node pointer from the pool is also the address of its link.
    PoolNode link;
    int32_t cost;
    char label[20];
};

TEST_F(Buf, FloatsAndPatchesAreLittleEndian)
{
    // 1.5f is 0x3FC00000, -2.0f is 0xC0000000: lowest byte first.
    EXPECT_EQ(bytebuf_WriteF32(&b, 1.5f), 4);
    EXPECT_EQ(bytebuf_WriteF32(&b, -2.0f), 4);
    const uint8_t floats[] = { 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0 };
    ASSERT_EQ(bytebuf_GetSize(&b), 8);
    EXPECT_EQ(memcmp(bytebuf_GetData(&b), floats, 8), 0);

    // A patch rewrites four bytes in place: size and write position stay.
    EXPECT_EQ(bytebuf_PatchU32(&b, 2, 0x11223344u), 0);
    const uint8_t patched[] = { 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x00, 0xC0 };
    EXPECT_EQ(memcmp(bytebuf_GetData(&b), patched, 8), 0);
    EXPECT_EQ(bytebuf_GetSize(&b), 8);
    EXPECT_EQ(b.position, 8);

    // Only four bytes wholly inside the data may be patched.
    const int32_t outside[] = { -1, 5, 8, INT32_MAX };
    for (int32_t at : outside)
        EXPECT_EQ(bytebuf_PatchU32(&b, at, 0xFFFFFFFFu), -1) << at;
    EXPECT_EQ(bytebuf_PatchU32(&b, 4, 0xA0B0C0D0u), 0);
    const uint8_t last[] = { 0x00, 0x00, 0x44, 0x33, 0xD0, 0xC0, 0xB0, 0xA0 };
    EXPECT_EQ(memcmp(bytebuf_GetData(&b), last, 8), 0);
}

TEST(NodePool, NodesAreZeroedAndListedInOrder)
{
    NodePool pool;
    nodepool_Init(&pool, sizeof(SearchNode));
    SearchNode* a = (SearchNode*)nodepool_Alloc(&pool);
    SearchNode* b = (SearchNode*)nodepool_Alloc(&pool);
    SearchNode* c = (SearchNode*)nodepool_Alloc(&pool);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(nodepool_Count(&pool), 3);
    EXPECT_EQ(a->cost, 0);
    EXPECT_EQ(pool.first, &a->link);
    EXPECT_EQ(pool.last, &c->link);
    EXPECT_EQ(b->link.prev, &a->link);
    EXPECT_EQ(b->link.next, &c->link);
    nodepool_FreeAll(&pool);
    EXPECT_EQ(nodepool_Count(&pool), 0);
    EXPECT_EQ(pool.first, nullptr);

    NodePool tiny;
    // A node size of 1 is smaller than PoolNode, so the pool has to raise it.
    nodepool_Init(&tiny, 1);
    EXPECT_NE(nodepool_Alloc(&tiny), nullptr) << "a node always has room for its links";
    nodepool_FreeAll(&tiny);
}

}  // namespace
