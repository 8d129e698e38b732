// The bounded text helpers: printable copies of outside text, which every
// log, console and file writer makes of what players and files supply.
#include "core/str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase
{
    const char* what;
    std::string in;
    const char* out;
};

TEST(StrPrintable, ControlsAndMalformedBytesBecomeQuestionMarks)
{
    const PrintableCase cases[] = {
        { "plain text stays", "Brackenfox 12", "Brackenfox 12" },
        { "ESC and BEL", "\x1b[31mRed\x07", "?[31mRed?" },
        { "a format string is text", "%s%n%x", "%s%n%x" },
        { "tab, line ends, DEL", "a\tb\r\nc\x7f", "a?b??c?" },
        { "a NUL inside the bytes", std::string("a\0b", 3), "a?b" },
        { "well-formed UTF-8 stays", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
            "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80" },
        { "C1 controls (CSI as U+009B)", "x\xc2\x9b" "2Jy", "x?2Jy" },
        { "a lone 8-bit CSI", "x\x9b" "2J", "x?2J" },
        { "a sequence cut short", "ab\xe2\x82", "ab??" },
        // An overlong '/' (2 bytes) and an encoded surrogate (3 bytes): a
        // '?' for each byte.
        { "overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", "?????" },
    };
    for (const PrintableCase& c : cases) {
        char out[64];
        EXPECT_EQ(str_PrintableN(out, sizeof out, c.in.data(), c.in.size()), 0) << c.what;
        EXPECT_STREQ(out, c.out) << c.what;
        std::string inPlace = c.in;
        inPlace.push_back(0);
        if (c.in.find('\0') == std::string::npos) {
            str_MakePrintable(inPlace.data());
            EXPECT_STREQ(inPlace.c_str(), c.out) << c.what << " (in place)";
        }
    }
}

TEST(StrPrintable, ACutNeverSplitsACharacterAndSaysSo)
{
    char out[6];
    // "ab" and a three-byte euro sign fill 5 bytes; the next one has no room.
    EXPECT_EQ(str_Printable(out, sizeof out, "ab\xe2\x82\xac\xe2\x82\xac"), -1);
    EXPECT_STREQ(out, "ab\xe2\x82\xac");
    EXPECT_EQ(str_Printable(out, sizeof out, "abcde"), 0);
    EXPECT_EQ(str_Printable(out, sizeof out, "abcdef"), -1);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(str_Printable(out, sizeof out, nullptr), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(str_Printable(out, 0, "a"), -1);
}

} // namespace
