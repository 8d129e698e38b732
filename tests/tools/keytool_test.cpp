// keytool: the written default list checks clean and builds a def_keys.bin
// that reads back to the same bindings; a list with another command's id on
// a line fails the check; print says what the reader saw.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/testfs.h"

namespace {

TEST(KeyTool, WriteCheckBuildAndReadBack)
{
    const std::string dir = test_MakeTempDir("keytool");
    int status = 0;
    std::string out = test_RunTool("keytool write " + dir + "/list.key", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    const std::string list = test_ReadFile(dir + "/list.key");
    ASSERT_EQ(list.rfind("v-0x33333130  ", 0), 0u) << list.substr(0, 80);

    out = test_RunTool("keytool check " + dir + "/list.key", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("lines applied"), std::string::npos) << out;

    out = test_RunTool("keytool defkeys " + dir + "/list.key " + dir + "/def_keys.bin", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    const std::string fromBin = test_RunTool("keytool bin " + dir + "/def_keys.bin", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << fromBin;
    const std::string fromList = test_RunTool("keytool print " + dir + "/list.key", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << fromList;
    EXPECT_NE(fromList.find("version line: yes"), std::string::npos) << fromList;
    // The bindings part of both listings is the same.
    const size_t at = fromList.find(" bindings\n");
    ASSERT_NE(at, std::string::npos);
    const size_t start = fromList.rfind('\n', at) + 1;
    EXPECT_EQ(fromBin, fromList.substr(start));
    EXPECT_NE(fromBin.find("attack_1"), std::string::npos);

    // Command 0x95 is not the first binding's command.
    ASSERT_TRUE(test_WriteFile(dir + "/bad.key", "0, 0x0095, 0x0046\r\n"));
    out = test_RunTool("keytool check " + dir + "/bad.key", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("0 lines applied, 1 ignored"), std::string::npos) << out;
    out = test_RunTool("keytool print " + dir + "/bad.key", &status);
    EXPECT_NE(out.find("version line: no"), std::string::npos) << out;

    ASSERT_TRUE(test_WriteFile(dir + "/short.bin", std::string(100, '\0')));
    out = test_RunTool("keytool bin " + dir + "/short.bin", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
}

} // namespace
