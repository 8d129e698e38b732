// mislisttool: a campaign list written from its plain source reads back as
// the game reads it, with the lock states of a fresh pilot and of the pilots
// of a profile file.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "core/bytebuf.h"
#include "core/str.h"
#include "frontend/profile.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

TEST(MisListTool, WritesTheListAndDumpsItsLockStatesPerPilot)
{
    filestest_Setup();
    const std::string dir = test_MakeTempDir("mislisttool");
    // LF line ends, as a source edited anywhere may have them.
    ASSERT_TRUE(test_WriteFile(dir + "/src.txt",
        "; campaign 2\n"
        "BEGIN MISSION\nFILENAME a.bms\nCAMPAIGN 2\nMISSION 1\nEND\n"
        "BEGIN MISSION\nFILENAME b.bms\nCAMPAIGN 2\nMISSION 2\nFLAGS FINAL_CAMP\nEND\n"));
    int status = -1;
    std::string out = test_RunTool("mislisttool write " + dir + "/src.txt " + dir + "/MisList.txt", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("2 records"), std::string::npos) << out;
    const std::string file = test_ReadFile(dir + "/MisList.txt");
    EXPECT_EQ(file.substr(0, 4), "KDF1");
    EXPECT_EQ(file.find("BEGIN"), std::string::npos); // scrambled

    out = test_RunTool("mislisttool dump " + dir + "/MisList.txt", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    for (const char* line : { "  1 b.bms", "campaign 2 mission 2 flags 0xc (final_mis final_camp)",
             "fresh pilot:", "  a.bms                           campaign\n",
             "  b.bms                           campaign final_mis final_camp LOCKED\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // Pilot 1 has won mission 1 of campaign 2: it moves to instant action
    // and mission 2 opens.
    profile_InitPilots();
    MissionRecord& m = Pilots[1].missions[0];
    m.bytes[0] = 2;
    m.bytes[1] = 1;
    m.bytes[2] = 1;
    str_Copy(Pilots[1].name, sizeof Pilots[1].name, "Kestrel");
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, PROFILE_FILE_BYTES, "test");
    ASSERT_EQ(profile_Format(&b), 0);
    ASSERT_TRUE(test_WriteFile(
        dir + "/kvqplr.sav", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    out = test_RunTool("mislisttool dump " + dir + "/MisList.txt " + dir + "/kvqplr.sav", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    const size_t kestrel = out.find("pilot 1 \"Kestrel\":");
    ASSERT_NE(kestrel, std::string::npos) << out;
    EXPECT_EQ(out.find("  a.bms                           instant\n", kestrel), out.find("  a.bms", kestrel))
        << out;
    EXPECT_NE(out.find("  b.bms                           campaign final_mis final_camp\n", kestrel),
        std::string::npos)
        << out;

    // The source itself, read plain.
    out = test_RunTool("mislisttool dump " + dir + "/src.txt plain", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("2 records"), std::string::npos) << out;

    // An empty list, or one without a record, is no list for the game.
    ASSERT_TRUE(test_WriteFile(dir + "/empty.txt", ""));
    out = test_RunTool("mislisttool dump " + dir + "/empty.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("empty.txt is empty"), std::string::npos) << out;
    ASSERT_TRUE(test_WriteFile(dir + "/none.txt", "; no mission\n"));
    out = test_RunTool("mislisttool dump " + dir + "/none.txt plain", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("holds no record"), std::string::npos) << out;
}

} // namespace
