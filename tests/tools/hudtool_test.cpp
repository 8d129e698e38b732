// hudtool info: the values the game stores from a "hudpos.def" (in its own
// units) and the elements each declutter level shows, for a file written
// here by hand. hudtool window: Range Day's objectives window as the game
// lays it out, from the game's and the mission's own texts.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/testfs.h"

namespace {

TEST(HudTool, InfoPrintsTheStoredValuesAndTheDeclutterLevels)
{
    const std::string dir = test_MakeTempDir("hudtool");
    // Definition lines end at CR LF.
    ASSERT_TRUE(test_WriteFile(dir + "/hudpos.def",
        "basealphavalue 40\r\n"
        "alphafadetime 1.5\r\n"
        "stancecolor_bad 255 0 0\r\n"
        "HUDHLTHX 24\r\nHUDHLTHY 724\r\nHUDHLTHXS 200\r\nHUDHLTHYS 14\r\n"
        "HUDDECLUT_SPINMAP 1 1 0 0\r\n"
        "HUDDECLUT_DMGBAR 1 1 1 0\r\n"));
    int status = 0;
    const std::string out = test_RunTool("hudtool info " + dir + "/hudpos.def", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // 40 percent of 255; 1.5 seconds of 62 updates.
    EXPECT_NE(out.find("base alpha         102 (0-255)"), std::string::npos) << out;
    EXPECT_NE(out.find("fade time          93 ticks\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0xFF0000\n"), std::string::npos) << "the bad stance colour" << out;
    EXPECT_NE(out.find("health bar         24 724 size 200 14"), std::string::npos) << out;
    // A mask's bit L shows the element at level L.
    EXPECT_NE(out.find("HUDDECLUT_SPINMAP        on  on  -   -  \n"), std::string::npos) << out;
    EXPECT_NE(out.find("HUDDECLUT_DMGBAR         on  on  on  -  \n"), std::string::npos) << out;

    ASSERT_TRUE(test_WriteFile(dir + "/off.def", "alphafadetime 0\r\n"));
    const std::string off = test_RunTool("hudtool info " + dir + "/off.def", &status);
    EXPECT_NE(off.find("fade time          0 ticks (fading pictures off)"), std::string::npos) << off;

    const std::string missing = test_RunTool("hudtool info " + dir + "/none.def", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << missing;
}

TEST(HudTool, WindowShowsRangeDaysObjectivesAsTheGameLaysThemOut)
{
    const std::string dir = test_MakeTempDir("hudtoolwin");
    int status = 0;
    const struct
    {
        const char *source, *table;
    } tables[] = { { KVQ_DATA_DIR "/strings/gametext.txt", "/gametext.bin" },
        { KVQ_DATA_DIR "/missions/campaign/c1m1.txt", "/c1m1.bin" } };
    for (const auto& t : tables) {
        const std::string out = test_RunTool(std::string("strtable compile ") + t.source + " " + dir + t.table, &status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    }
    const std::string out = test_RunTool("hudtool window objectives --strings " + dir + "/gametext.bin --mission " + dir
            + "/c1m1.bin --objectives 1,2 --reached 1",
        &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // The title, then each objective: the reached one grey behind its red cross.
    EXPECT_NE(out.find("rawtext plain left 32 160 #FFFFFFFF alpha 255 flags 0x0 \"Mission Objectives\"\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("rawtext title left 32 182 #FF808080 alpha 255 flags 0x0 \"Bring down both targets on the "
                       "range\"\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("#FFFFFFFF alpha 255 flags 0x0 \"Deal with the patrol on the range\"\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("line 8 184 24 200 #FFFF0000 alpha 255\n"), std::string::npos) << out;

    // The score page (F9): one of the two objectives reached.
    const std::string score = test_RunTool("hudtool window score --strings " + dir + "/gametext.bin --mission " + dir
            + "/c1m1.bin --objectives 1,2 --reached 1",
        &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << score;
    EXPECT_NE(score.find("box 128 280 896 620 alpha 255 \"Score\"\n"), std::string::npos) << score;
    EXPECT_NE(score.find("text title left 200 328 #FFFFFFFF alpha 255 flags 0x0 \"Objectives\"\n"
                         "text title right 620 328 #FFFFFFFF alpha 255 flags 0x0 \"1/2\"\n"),
        std::string::npos)
        << score;

    const std::string prompt = test_RunTool("hudtool window prompt --prompt Say \"%s%n\"", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << prompt;
    EXPECT_NE(prompt.find("box 50 608 974 672 alpha 255 \"Say\"\n"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("flags 0x101 \"%s%n_\"\n"), std::string::npos) << prompt;

    const std::string list = test_RunTool("hudtool windows", &status);
    EXPECT_NE(list.find("emotes "), std::string::npos) << list;
    const std::string unknown = test_RunTool("hudtool window nothing", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << unknown;
}

} // namespace
