// banstool prints the address bans a "banned.txt" holds as the server reads
// it, and how many lines it passed over.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/testfs.h"

namespace {

TEST(BansTool, PrintsWhatTheServerReads)
{
    const std::string dir = test_MakeTempDir("banstool");
    ASSERT_TRUE(test_WriteFile(dir + "/banned.txt",
        "            10.0.0.7   \"Brackenfox\"\n# a note\n300.1.1.1 \"bad\"\n192.168.1.200\n"));
    int status = 0;
    const std::string out = test_RunTool("banstool " + dir + "/banned.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, "10.0.0.7 Brackenfox\n192.168.1.200 ?\n2 address bans from 4 lines (2 blank, comments or not read)\n");
    test_RunTool("banstool " + dir + "/none.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Names in the files are the players' own bytes: the tool prints them as
// text, a format string as it is and no control byte.
TEST(BansTool, PrintsNamesAsText)
{
    const std::string dir = test_MakeTempDir("banstool_text");
    ASSERT_TRUE(test_WriteFile(dir + "/banned.txt", "10.0.0.7 \"\x1b]0;\x07%s%n%x\"\n"));
    ASSERT_TRUE(test_WriteFile(dir + "/banlist.txt", "VERSION 1\r\nBAN \"A-KD\" \"\x07%n\x7f\"\r\nBAN \"A\x1b[2J\"\r\n"));
    int status = 0;
    std::string out = test_RunTool("banstool " + dir + "/banned.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, "10.0.0.7 ?]0;?%s%n%x\n1 address bans from 1 lines (0 blank, comments or not read)\n");
    out = test_RunTool("banstool --ids " + dir + "/banlist.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // An identity with a control character is passed over, and said.
    EXPECT_EQ(out, "\"banlist.txt\": the identity \"A?[2J\" holds a control character: passed over\n"
                   "\"A-KD\" \"'%n?\"\n1 identity bans\n");
}

TEST(BansTool, PrintsTheIdentityBansOfABanList)
{
    const std::string dir = test_MakeTempDir("banstool_ids");
    ASSERT_TRUE(test_WriteFile(dir + "/banlist.txt", "VERSION 1\r\nBAN \"A-KD-PLRVUE\" \"Brackenfox\"\r\nBAN \"\"\r\nBAN X-2\r\n"));
    ASSERT_TRUE(test_WriteFile(dir + "/old.txt", "BAN X-2\r\n"));
    int status = 0;
    std::string out = test_RunTool("banstool --ids " + dir + "/banlist.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, "\"A-KD-PLRVUE\" \"Brackenfox\"\n\"X-2\" \"\"\n2 identity bans\n");
    out = test_RunTool("banstool --ids " + dir + "/old.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "no version 1 ban list: the server would start an empty one\n");
}

} // namespace
