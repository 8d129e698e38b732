// The removed-player log "_PUNT.TXT": one line a call, a player's name and
// the details as printable text.
#include "mp/punt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/testfs.h"

namespace {

TEST(PuntLog, EachCallIsOneLineOfPrintableText)
{
    // The log is opened by a bare file name, so the test works in a fresh temporary directory and
    // goes back once the log is read.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(test_MakeTempDir("puntlog"));
    PuntLogEnabled = 0;
    EXPECT_EQ(punt_WriteLine("NOPE", ""), -1) << "off: nothing written";
    punt_Start();
    // Player 3 prints as 03. ESC and BEL become one question mark each, CR and LF two, and %s%n
    // comes out unchanged, so the name is not used as a format.
    EXPECT_EQ(punt_WritePlayerLine(3, "\x1b[2J\x07%s%n", "REM", "kicked\r\nforged : line"), 0);
    EXPECT_EQ(punt_WriteLine("END", "\x7f"), 0);
    PuntLogEnabled = 0;
    const std::string log = test_ReadFile("_PUNT.TXT");
    std::filesystem::current_path(was);
    const std::string when = "[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}";
    const std::regex whole(when + " : START : \r\n" + when
        + " : 03 : \"\\?\\[2J\\?%s%n\" : REM : kicked\\?\\?forged : line\r\n" + when + " : END : \\?\r\n");
    EXPECT_TRUE(std::regex_match(log, whole)) << log;
}

} // namespace
