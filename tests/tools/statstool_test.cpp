// statstool: a statistics file and a downloaded record printed as read.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Runs statstool on two sample inputs from the fuzz corpus, one through "show" and one through
// "record", then on a text file that "show" must reject. The expected lines are tied to the
// contents of those samples, so editing a sample means updating them here.
TEST(StatsTool, ShowsAFilesSectionsAndARecordsPlayers)
{
    filestest_Setup();
    const std::string corpus = std::string(KVQ_SOURCE_DIR) + "/fuzz/corpus/";
    int status = -1;
    std::string out = test_RunTool("statstool show " + corpus + "statsfile_fuzz/team-game.txt", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // Each line is searched for on its own, so their order is not checked. The closing newline
    // pins the end: "sections: 3" cannot match "sections: 30".
    for (const char* line :
        { "game type: Team deathmatch\n", "sections: 3\n", "section 2 \"Blue team\": 3 columns, 2 players\n",
            "  columns: [Name] [Alpha Bravo] [Kills]\n", "  Cy: 2:05 12\n", "  Bob: 0:00 -\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    out = test_RunTool("statstool record " + corpus + "gostats_fuzz/team-game", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // The two team values, 10 and -2, come back as the first number of each team's line.
    for (const char* line : { "winner 1, team values 10 -2\n", "fields: 19 3 5(hidden)\n", "players: 3\n",
             "  #2 \"Sgt Bob\" team 2 class 7: 3 -1 0\n", "team 1: 10 0 0\n", "team 2: -2 0 0\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    const std::string dir = test_MakeTempDir("statstool");
    ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", "not a statistics file\n"));
    out = test_RunTool("statstool show " + dir + "/bad.txt", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("title"), std::string::npos) << out;
}

} // namespace
