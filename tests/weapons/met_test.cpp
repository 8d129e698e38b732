// The status report's scrambler against examples worked by hand with the
// multiplier 25173 and the addend 13849.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "weapons/met.h"

namespace {

struct Case
{
    const char* what;
    const char* key;
    std::string text;
    std::string scrambled;
};

// Key "ab": h = (0 + 97*97) + (1 + 98*98) + 2 + 13849 = 32865; s1 = 49718
// (0xC236), s2 = 10223 (0x27EF), x = 49244 (even: no reversal). "AB" plus the
// key gives A2 A4; the ramp adds 0x36 + 0 and 0x36 + 0xEF + 1: D8 CA; the
// stream's next values 5773 (0x8D) and 30418 (0xD2) give 65 9C.
// Key "b": h = 98*98 + 1 + 13849 = 23454; s1 = 59255 (0xE777), s2 = 26756
// (0x6884), x = 15317 (odd: reversed). "abc" plus 'b' is C3 C4 C5, reversed
// C5 C4 C3; the ramp adds 0x77, 0xFB + 1, 0x7F + 2: 3C C0 44; the stream
// 26554 (0xBA), 42179 (0xC3), 23232 (0xC0) gives F6 83 04.
// A single byte under "b" is never reversed: 'Q' + 'b' = B3, + 0x77 = 2A,
// + 0xBA = E4.
// An empty key skips the key pass: h = 13849, s1 = 34894 (0x884E), s2 = 7655
// (0x1DE7); "ok" ramps to BD A1 and the stream (0xC5, 0x6A) gives 82 0B.
// Key "\xFF" enters as -1: h = 0 + 1 + 1 + 13849 = 13851 (not 255 * 255);
// s1 = 0x4CF8, s2 = 0x7E59, x = 1422; "hi!" + FF = 67 68 20, ramp 5F BA CC,
// stream 0x27 0xF4 0x05: 86 AE D1.
const Case kCases[] = {
    { "two bytes, no reversal", "ab", "AB", "\x65\x9C" },
    { "odd stream start reverses", "b", "abc", std::string("\xF6\x83\x04", 3) },
    { "one byte is not reversed", "b", "Q", "\xE4" },
    { "empty key", "", "ok", "\x82\x0B" },
    { "key characters are signed", "\xFF", "hi!", "\x86\xAE\xD1" },
};

TEST(MetScramble, MatchesHandWorkedExamplesAndDescramblesBack)
{
    for (const Case& c : kCases) {
        std::string buf = c.text;
        char* end = met_ScrambleText(buf.data(), (int)buf.size(), c.key);
        EXPECT_EQ(end, buf.data() + buf.size()) << c.what;
        EXPECT_EQ(buf, c.scrambled) << c.what;
        // No state outlives a call: the same text scrambles the same again.
        std::string again = c.text;
        met_ScrambleText(again.data(), (int)again.size(), c.key);
        EXPECT_EQ(again, c.scrambled) << c.what;
        EXPECT_EQ(met_DescrambleText(buf.data(), (int)buf.size(), c.key), buf.data() + buf.size());
        EXPECT_EQ(buf, c.text) << c.what;
    }
}

TEST(MetScramble, NullAndEmptyBuffersAreLeftAlone)
{
    EXPECT_EQ(met_ScrambleText(nullptr, 4, "ab"), nullptr);
    char b[2] = { 'x', 'y' };
    EXPECT_EQ(met_ScrambleText(b, 0, "ab"), b);
    EXPECT_EQ(met_ScrambleText(b, -3, "ab"), b);
    EXPECT_EQ(std::string(b, 2), "xy");
}

TEST(MetScramble, ReportKeyRoundTripsALongText)
{
    std::string text;
    for (int i = 0; i < 700; i++) text += (char)(i * 7);
    std::string buf = text;
    met_ScrambleText(buf.data(), (int)buf.size(), MET_STATUS_KEY);
    EXPECT_NE(buf, text);
    met_DescrambleText(buf.data(), (int)buf.size(), MET_STATUS_KEY);
    EXPECT_EQ(buf, text);
}

} // namespace
