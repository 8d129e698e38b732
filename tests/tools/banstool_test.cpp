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

} // namespace
