// The ranked list: capacity, adding, and both Shell sorts with their first gap.
#include "mp/rank.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Keys(const RankedList* l)
{
    std::vector<int32_t> k;
    for (int32_t i = 0; i < l->count; i++)
        k.push_back(l->entries[i].key);
    return k;
}

TEST(RankTest, CapacityAndAdding)
{
    // A negative capacity is taken as 0: the list exists, but the first add already returns null.
    RankedList* l = rank_New(-3);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->capacity, 0);
    EXPECT_EQ(rank_Add(l, 1, nullptr, 0, 0), nullptr);
    rank_Free(&l);
    EXPECT_EQ(l, nullptr);

    l = rank_New(2);
    int v = 0;
    RankEntry* e = rank_Add(l, 7, &v, 3, 4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, &v);
    EXPECT_EQ(e->a, 3);
    EXPECT_EQ(e->b, 4);
    EXPECT_NE(rank_Add(l, 8, nullptr, 0, 0), nullptr);
    // Both of the two entries are in use, so the third add gets null; the list does not grow.
    EXPECT_EQ(rank_Add(l, 9, nullptr, 0, 0), nullptr);
    EXPECT_EQ((void*)l->entries, (void*)(l + 1)); // the entries follow the head in one block
    rank_Clear(l);
    EXPECT_EQ(l->count, 0);
    rank_Free(&l);
}

TEST(RankTest, FirstGaps)
{
    // The gaps run 1, 4, 13, 40, each three times the last plus one. A gap is taken once the count
    // reaches nine times the gap before it: 9 x 1 = 9 gives 4, 9 x 4 = 36 gives 13, 9 x 13 = 117
    // gives 40.
    const int32_t cases[][2]
        = { { 0, 1 }, { 8, 1 }, { 9, 4 }, { 35, 4 }, { 36, 13 }, { 116, 13 }, { 117, 40 } };
    for (const auto& c : cases)
        EXPECT_EQ(rank_FirstGap(c[0]), c[1]) << c[0];
}

TEST(RankTest, SortsMoveWholeEntries)
{
    // Field a holds ten times the key, so a sort that moved keys alone would show. The order of
    // the equal keys 3 and 5 is not asserted.
    const int32_t keys[9] = { 5, -2, 9, 5, 0, 14, 3, 3, -7 };
    RankedList* l = rank_New(9);
    for (int32_t i = 0; i < 9; i++)
        rank_Add(l, keys[i], nullptr, keys[i] * 10, i);
    rank_SortAscending(l);
    EXPECT_EQ(Keys(l), (std::vector<int32_t> { -7, -2, 0, 3, 3, 5, 5, 9, 14 }));
    for (int32_t i = 0; i < 9; i++)
        EXPECT_EQ(l->entries[i].a, l->entries[i].key * 10);
    rank_SortDescending(l);
    EXPECT_EQ(Keys(l), (std::vector<int32_t> { 14, 9, 5, 5, 3, 3, 0, -2, -7 }));
    for (int32_t i = 0; i < 9; i++)
        EXPECT_EQ(l->entries[i].a, l->entries[i].key * 10);
    rank_Free(&l);
    rank_SortAscending(nullptr);
}

} // namespace
