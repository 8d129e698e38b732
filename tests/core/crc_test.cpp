/*
 * Checks the CRC against known values and checks that a text fed in two pieces gives the same
 * result as in one.
 */
#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc, KnownValues)
{
    struct {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0x0376E6E7u},
        {"abc", 0x9B73448Cu},
        {"", 0xFFFFFFFFu},  // nothing fed: the start value
    };
    for (auto& c : cases)
        EXPECT_EQ(crc_Compute(c.text, strlen(c.text)), c.crc) << c.text;
}

TEST(Crc, UpdateContinuesARunningValue)
{
    const char* text = "123456789";
    // Splits 0 and 9 feed an empty piece, which must not change the value.
    for (size_t split = 0; split <= 9; split++) {
        uint32_t v = crc_Update(text, split, CRC_START);
        v = crc_Update(text + split, 9 - split, v);
        EXPECT_EQ(v, 0x0376E6E7u) << split;
    }
    EXPECT_EQ(crc_Update(nullptr, 5, 1234u), 1234u);
}

}  // namespace
