/*
 * Checks the small system helpers: hex parsing, a sort that moves a companion array along with the
 * keys, GUID formatting and the comparison of display devices. The parser and device tests run
 * through tables of inputs and expected results. The sort tests share CompareInt, which looks only
 * at the first four bytes of an element and so serves elements of several sizes. One sort runs on
 * a thread with a small stack to bound the recursion depth.
 */
#include "core/sysutil.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(ParseHex, Table)
{
    struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"1F", 31},
        {"0x1F", 31},
        {"1f", 31},
        {"0X1f", 31},
        {"  \t1F", 31},
        {"1F tail", 31},  // the digits end at a blank
        {"1", 0},  // a lone digit
        {" 1", 0},
        {"1G", 0},
        {"0x", 0},
        {"0x ", 0},
        {"", 0},
        {"   ", 0},
        {"-1F", 0},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"123456789", 0x23456789u},  // more than eight digits keep the low 32 bits
        {"deadBEEF\r\n", 0xDEADBEEFu},
    };
    // Rejected texts give 0, the same as a null pointer, so the result alone does not tell a bad
    // text from a zero. Two digits are the least that count: "1F" is 31 but "1" is 0.
    for (auto& c : cases)
        EXPECT_EQ(sys_ParseHex(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(sys_ParseHex(nullptr), 0u);
}

// user may be null; otherwise it points to an int that counts the calls. The values are copied out
// with memcpy because the byte arrays sorted below need not be aligned for int. Comparing instead
// of subtracting avoids overflow with keys far apart.
int CompareInt(const void* a, const void* b, void* user)
{
    if (user)
        ++*(int*)user;
    int x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

TEST(SortArray, SortsAndCarriesTheCompanion)
{
    std::vector<std::vector<int>> inputs = {
        {},
        {5},
        {2, 1},
        {3, 1, 2, 3, 3, 0, -7, 12, 1},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {1, 1, 1, 1, 1},
    };
    // Each input is taken by value, so sorting works on a copy. The empty input must also return
    // 1.
    for (auto keys : inputs) {
        std::vector<uint16_t> comp(keys.size());
        // The companion is computed from the key, for example 993 for -7, so equal keys have equal
        // companions and their relative order is not tested here.
        for (size_t i = 0; i < keys.size(); i++)
            comp[i] = (uint16_t)(1000 + keys[i]);  // follows its key
        int calls = 0;
        EXPECT_EQ(sys_SortArray(keys.data(), comp.data(), (int32_t)keys.size(), 4, 2, CompareInt, &calls), 1);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        for (size_t i = 0; i < keys.size(); i++)
            EXPECT_EQ(comp[i], 1000 + keys[i]);
    }
}

TEST(SortArray, CompanionFollowsTheSamePermutation)
{
    // Equal keys: the companion shows where each element went.
    struct Key
    {
        int32_t k;
    };
    Key keys[] = {{2}, {1}, {2}, {0}, {1}};
    int32_t comp[] = {0, 1, 2, 3, 4};
    ASSERT_EQ(sys_SortArray(keys, comp, 5, sizeof(Key), 4, CompareInt, nullptr), 1);
    Key orig[] = {{2}, {1}, {2}, {0}, {1}};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(keys[i].k, orig[comp[i]].k);
    // The check above would also pass if one index stood twice and another were lost, since equal
    // keys look alike. Marking each index proves that comp is still a permutation of 0 to 4.
    bool seen[5] = {};
    for (int i = 0; i < 5; i++)
        seen[comp[i]] = true;
    for (bool b : seen)
        EXPECT_TRUE(b);
}

TEST(SortArray, RefusesLargeElements)
{
    uint8_t big[3][65];
    // The rows are filled with 3, 2, 1, out of order, so an unchanged array shows that the refusal
    // came before any move.
    for (int i = 0; i < 3; i++)
        memset(big[i], 3 - i, sizeof big[i]);
    uint8_t copy[3][65];
    memcpy(copy, big, sizeof big);
    EXPECT_EQ(sys_SortArray(big, nullptr, 3, 65, 0, CompareInt, nullptr), 0);
    EXPECT_EQ(memcmp(big, copy, sizeof big), 0);
    int keys[3] = {3, 2, 1};
    uint8_t comp[3][65] = {};
    // The limit holds for the companion on its own: 4-byte keys with a 65-byte companion are
    // refused too.
    EXPECT_EQ(sys_SortArray(keys, comp, 3, 4, 65, CompareInt, nullptr), 0);
    EXPECT_EQ(keys[0], 3);
    EXPECT_EQ(sys_SortArray(keys, nullptr, 3, 4, 0, nullptr, nullptr), 0);
    // 64 bytes is still accepted.
    uint8_t fits[2][64];
    memset(fits[0], 9, 64);
    memset(fits[1], 1, 64);
    EXPECT_EQ(sys_SortArray(fits, nullptr, 2, 64, 0, CompareInt, nullptr), 1);
    EXPECT_EQ(fits[0][0], 1);
}

// Carries the input and the result through the single pointer that a thread function receives.
struct DeepSort
{
    std::vector<int> keys;
    int result;
};

void* RunDeepSort(void* arg)
{
    DeepSort* job = (DeepSort*)arg;
    job->result = sys_SortArray(job->keys.data(), nullptr, (int32_t)job->keys.size(), 4, 0, CompareInt, nullptr);
    return nullptr;
}

TEST(SortArray, ReversedInputDoesNotRecurseDeeply)
{
    // First-element pivots are at their worst on reversed input: a recursion
    // into the larger side would go thousands of frames deep. On a 256 KB
    // stack the sort must still finish.
    const int n = 12000;
    DeepSort job;
    job.keys.resize(n);
    for (int i = 0; i < n; i++)
        job.keys[i] = n - i;
    // The sort returns 0 or 1 in these tests, so -1 would show that the thread never stored a
    // result.
    job.result = -1;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunDeepSort, &job), 0);
    // job lives on this stack frame, so the thread must have ended before the checks read it and
    // before the test returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.result, 1);
    EXPECT_TRUE(std::is_sorted(job.keys.begin(), job.keys.end()));
}

TEST(FormatGuid, FieldsInOrder)
{
    struct
    {
        uint32_t d1;
        uint16_t d2, d3;
        uint8_t d4[8];
    } g = {0xB064D646, 0x81F9, 0x4C5F, {0x92, 0xDD, 0xDE, 0xA2, 0x24, 0x6F, 0x14, 0x64}};
    // The first three fields are printed as zero-padded numbers of 8, 4 and 4 digits; the last
    // eight bytes follow in memory order with no dash among them.
    EXPECT_STREQ(sys_FormatGuid(&g), "B064D646-81F9-4C5F-92DDDEA2246F1464");
    g.d1 = 1;
    g.d2 = 2;
    EXPECT_STREQ(sys_FormatGuid(&g), "00000001-0002-4C5F-92DDDEA2246F1464");
    EXPECT_STREQ(sys_FormatGuid(nullptr), "");
}

TEST(DisplayDevice, ComparesNameAndGuidIgnoringCase)
{
    const char* guid = "B064D646-81F9-4C5F-92DDDEA2246F1464";
    // The last row shows that a null name or GUID equals an empty one. In the row ending in X and
    // Y the difference is the 31st character, the last one that counts.
    struct {
        const char* name1;
        const char* guid1;
        const char* name2;
        const char* guid2;
        int differs;
    } cases[] = {
        {"Radeon 9700", guid, "RADEON 9700", "b064d646-81f9-4c5f-92dddea2246f1464", 0},
        {"Radeon 9700", guid, "Radeon 9800", guid, 1},
        {"Radeon 9700", guid, "Radeon 9700", "00000000-0000-0000-0000000000000000", 1},
        // Only 31 characters of the name are kept in the settings.
        {"0123456789012345678901234567890", guid, "0123456789012345678901234567890 and more", guid, 0},
        {"012345678901234567890123456789X", guid, "012345678901234567890123456789Y", guid, 1},
        {nullptr, nullptr, "", "", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(sys_DisplayDeviceDiffers(c.name1, c.guid1, c.name2, c.guid2), c.differs)
            << (c.name2 ? c.name2 : "NULL");
}

}  // namespace
