// menutool check: the blocks and screen items of a menu file, and the three
// kinds of trouble it reports; the starter menus pass clean.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/testfs.h"

namespace {

// Runs the menutool program on menu files and judges it by its exit status and printed text. One
// case writes a file whose faults are known and looks for each message; the other expects exit 0
// from two starter menus, then exit 1 from a file that does not parse and from files without
// blocks.
TEST(MenuTool, CheckListsBlocksAndReportsWhatDoesNotResolve)
{
    const std::string dir = test_MakeTempDir("menutool");
    // Five blocks with five faults: Late is defined one line after F uses it, while Nowhere,
    // Missing, no_such_cb and Gone are defined nowhere. Shown precedes both of its uses, so it
    // adds no problem. Changing a block here shifts the pair counts and the totals expected below.
    ASSERT_TRUE(test_WriteFile(dir + "/m.mnu",
        "FONT F { NORM_FG Late; LIT_FG Nowhere; }\n"
        "RGB Late { RED 1; }\n"
        "WND Shown { IMAGE Missing; }\n"
        "BUTTON B { WND Shown; CALLBACK menus_exit; IN_HOVER_CALLBACK no_such_cb; }\n"
        "SCREEN Startup { WND Shown; WND Gone; INIT_CALLBACK initcine; }\n"));
    int status = 0;
    const std::string out = test_RunTool("menutool check " + dir + "/m.mnu", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    const char* const want[] = {
        "FONT F (2 pairs)",
        "SCREEN Startup (3 pairs)",
        "  item WND Gone",
        "NORM_FG uses the colour \"Late\" before its RGB block",
        "LIT_FG names RGB \"Nowhere\", which the file does not define",
        "IMAGE names IMAGE \"Missing\", which the file does not define",
        "IN_HOVER_CALLBACK names the unknown callback \"no_such_cb\"",
        "WND names WND \"Gone\", which the file does not define",
        "5 blocks, 5 problems",
    };
    for (const char* line : want)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Known callbacks are not reported.
    EXPECT_EQ(out.find("\"menus_exit\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\"initcine\""), std::string::npos) << out;
}

TEST(MenuTool, TheStarterMenusAreCleanAndABrokenFileFails)
{
    int status = 0;
    std::string out = test_RunTool("menutool check " KVQ_DATA_DIR "/kvqmenus.mnu", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("  item WND MAIN"), std::string::npos) << out;
    // The leading comma matters: without it, "10 problems" would match too.
    EXPECT_NE(out.find(", 0 problems"), std::string::npos) << out;
    out = test_RunTool("menutool check " KVQ_DATA_DIR "/kvqovrly.mnu", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("  item RENDER_CALLBACK render_wep"), std::string::npos) << out;

    const std::string dir = test_MakeTempDir("menutool_bad");
    // The key X sits on the second line and is followed by '=', which gives both the token and the
    // line number in the expected message.
    ASSERT_TRUE(test_WriteFile(dir + "/bad.mnu", "WND A {\nX = 1;\n}\n"));
    out = test_RunTool("menutool check " + dir + "/bad.mnu", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("parser: Expected ';' got '=' at line 2"), std::string::npos) << out;
    EXPECT_NE(out.find("the parse failed"), std::string::npos) << out;

    // Empty, or comments only: no menus for the game, a failure.
    for (const char* text : { "", "// nothing but a comment\n" }) {
        ASSERT_TRUE(test_WriteFile(dir + "/empty.mnu", text));
        out = test_RunTool("menutool check " + dir + "/empty.mnu", &status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << "\"" << text << "\": " << out;
        EXPECT_NE(out.find("no blocks"), std::string::npos) << out;
    }
}

} // namespace
