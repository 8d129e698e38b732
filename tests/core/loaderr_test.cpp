// Early errors from the lines of "earlyerr.txt", the load-error list and the
// plain boxes. Boxes are recorded by the platform (no display).
#include "core/loaderr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/sys.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/testfs.h"

namespace {

// The message file, the load-error list and the recorded boxes outlive a test, so they are reset
// both before and after each one. If the check in SetUp fails, gtest skips the test body but still
// runs TearDown.
class LoadErrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(plat_HasDisplay(), 0) << "boxes are only recorded without a display";
        plat_TestReset();
        DeleteFileA(EARLYERR_FILE);
        sys_ClearLoadErrors();
    }
    void TearDown() override
    {
        DeleteFileA(EARLYERR_FILE);
        sys_ClearLoadErrors();
        plat_TestReset();
    }
    // Drops the return code, so a failure text would come back looking like a line; tests that
    // care about failure call sys_EarlyErrorText themselves.
    std::string Line(int32_t n)
    {
        char text[EARLYERR_LINE_MAX + 1];
        sys_EarlyErrorText(n, text, sizeof text);
        return text;
    }
};

TEST_F(LoadErrTest, EarlyErrorLinesAreCountedFromZeroWithoutTheirLineEnds)
{
    ASSERT_TRUE(test_WriteFile(EARLYERR_FILE, "zero\r\none\r\ntwo\nthree\r\nfour"));
    const char* expected[] = { "zero", "one", "two", "three", "four", "", "" };
    for (int n = 0; n < 7; n++)
        EXPECT_EQ(Line(n), expected[n]) << n;
    EXPECT_EQ(Line(-1), "");
}

TEST_F(LoadErrTest, AFileOfTwoLinesGivesAnEmptyBoxForLineThree)
{
    ASSERT_TRUE(test_WriteFile(EARLYERR_FILE, "first\r\nsecond\r\n"));
    // The file is readable but too short, so the box stays empty; the built-in texts are kept for
    // a file judged damaged.
    sys_EarlyError(EARLYERR_ARCHIVES);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
    EXPECT_STREQ(box.text, "");
    EXPECT_STREQ(box.caption, "");
    EXPECT_EQ(box.style, (UINT)MB_OK);
    EXPECT_EQ(box.owner, SysSettings.mainWindow);
}

TEST_F(LoadErrTest, WithoutTheFileTheBoxSaysWhereItLookedAndWhereToRunFrom)
{
    const std::string expected = "Error: Unable to open EARLYERR.TXT in " + std::filesystem::current_path().string()
        + ". Korax Corps runs from its data folder (the one holding earlyerr.txt, localres.pff and resource.pff):"
          " start it there.";
    sys_EarlyError(EARLYERR_GAMEERR);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_EQ(std::string(plat_TestMessageBoxes()[0].text), expected);
    // Eight bytes hold the seven characters of "Error: " and the terminator. The -1 reports the
    // failure even though a text was written.
    char text[8];
    EXPECT_EQ(sys_EarlyErrorText(0, text, sizeof text), -1);
    EXPECT_STREQ(text, "Error: "); // cut to the caller's buffer
}

TEST_F(LoadErrTest, APipeOrADeviceInPlaceOfTheFileCountsAsMissing)
{
    // Either would keep a reader waiting or reading for ever; the alarm ends
    // the test program should that happen.
    alarm(10);
    char text[EARLYERR_LINE_MAX + 1];
    ASSERT_EQ(mkfifo(EARLYERR_FILE, 0644), 0);
    // mkfifo and create_symlink bypass the platform's file calls, so its index is dropped before
    // each lookup.
    plat_ForgetFileIndex();
    EXPECT_EQ(sys_EarlyErrorText(0, text, sizeof text), -1);
    EXPECT_EQ(std::string(text).rfind("Error: Unable to open EARLYERR.TXT in ", 0), 0u) << text;
    // create_symlink throws when the name is taken, so the pipe has to go first.
    DeleteFileA(EARLYERR_FILE);
    std::filesystem::create_symlink("/dev/zero", EARLYERR_FILE);
    plat_ForgetFileIndex();
    EXPECT_EQ(sys_EarlyErrorText(3, text, sizeof text), -1);
    EXPECT_EQ(std::string(text).rfind("Error: Unable to open EARLYERR.TXT in ", 0), 0u) << text;
    // Cancels the pending alarm, which would otherwise end the program during a later test.
    alarm(0);
}

TEST_F(LoadErrTest, ADamagedFileGivesTheGamesOwnTextNamingTheProblem)
{
    const std::string archives = "Korax Corps could not open its resource archives (localres.pff and resource.pff)."
                                 " Please reinstall the game. (The file of start-up messages, earlyerr.txt, is"
                                 " damaged: reinstall the game.)";
    const struct
    {
        const char* what;
        // A std::string keeps zero bytes; a plain C string would end at the first one. The
        // ten-byte case has three good lines before its zeros and still counts as damaged as a
        // whole.
        std::string bytes;
    } cases[] = {
        { "empty", "" },
        { "one byte", "x" },
        { "one line end", "\n" },
        { "all zeros", std::string(512, '\0') },
        { "zeros among lines", std::string("a\nb\nc\n\0\0\0\n", 10) },
        { "blanks only", " \r\n\t\r\n \r\n \r\n" },
    };
    for (const auto& c : cases) {
        plat_TestReset();
        ASSERT_TRUE(test_WriteFile(EARLYERR_FILE, c.bytes)) << c.what;
        plat_ForgetFileIndex();
        sys_EarlyError(EARLYERR_ARCHIVES);
        ASSERT_EQ(plat_TestMessageBoxCount(), 1) << c.what;
        EXPECT_EQ(std::string(plat_TestMessageBoxes()[0].text), archives) << c.what;
    }
    // The blanks-only file of the last case is still in place. Number 17 gets a general text that
    // carries the number.
    EXPECT_EQ(Line(17), "Korax Corps could not start (early error 17). (The file of start-up messages, earlyerr.txt, is"
                        " damaged: reinstall the game.)");
}

TEST_F(LoadErrTest, ALongLineIsCutAndTheNextLineKeepsItsNumber)
{
    std::string longLine(3000, 'x');
    ASSERT_TRUE(test_WriteFile(EARLYERR_FILE, longLine + "\r\nafter\r\n"));
    EXPECT_EQ(Line(0), std::string(EARLYERR_LINE_MAX - 1, 'x'));
    EXPECT_EQ(Line(1), "after");
}

TEST_F(LoadErrTest, TheSixtyFifthLoadErrorIsDropped)
{
    // Entries 0 to 63 fill the list. The 65th call leaves the count and the last entry as they
    // were, so the earliest errors are the ones kept.
    for (int i = 0; i < 65; i++)
        sys_AddLoadError(LOADERR_FILE, i < 64 ? "Polytrn" : "Dropped", "");
    EXPECT_EQ(sys_LoadErrorCount(), LOADERR_MAX);
    EXPECT_STREQ(sys_LoadErrorText(63), "Polytrn: Critical file not found");
    EXPECT_EQ(sys_LoadErrorText(64), nullptr);
    EXPECT_EQ(sys_LoadErrorText(-1), nullptr);
}

TEST_F(LoadErrTest, LoadErrorTextsNameTheItemTheTypeAndTheDetail)
{
    std::string longDetail(100, 'd');
    sys_AddLoadError(LOADERR_MEMORY, "Polytrn", "shadowmap");
    sys_AddLoadError(LOADERR_TOO_MUCH, "Models", nullptr);
    // A null item leaves nothing before the colon, and the detail is cut to 63 characters inside
    // its quotes. An empty or null detail drops the quoted part, and the unknown type 9 gives no
    // description.
    sys_AddLoadError(LOADERR_FILE, nullptr, longDetail.c_str());
    sys_AddLoadError(9, "Odd", "");
    EXPECT_STREQ(sys_LoadErrorText(0), "Polytrn: Memory allocation failed - 'shadowmap'");
    EXPECT_STREQ(sys_LoadErrorText(1), "Models: Too much memory allocated");
    EXPECT_EQ(std::string(sys_LoadErrorText(2)), ": Critical file not found - '" + std::string(63, 'd') + "'");
    EXPECT_STREQ(sys_LoadErrorText(3), "Odd: ");
}

TEST_F(LoadErrTest, ClearingTheShownListLetsTheNextMissionStartClean)
{
    // The item name is the entry's own copy: a caller's buffer may go away.
    {
        std::string item = "Terrain";
        sys_AddLoadError(LOADERR_FILE, item.c_str(), "colormap");
        // The new value is as long as the old one and overwrites it in place, so an entry that had
        // kept the pointer would show the X's.
        item.assign("XXXXXXX");
    }
    EXPECT_STREQ(sys_LoadErrorText(0), "Terrain: Critical file not found - 'colormap'");
    sys_ClearLoadErrors();
    EXPECT_EQ(sys_LoadErrorCount(), 0);
    EXPECT_EQ(sys_LoadErrorText(0), nullptr);
    sys_AddLoadError(LOADERR_MEMORY, "Sounds", "");
    EXPECT_EQ(sys_LoadErrorCount(), 1);
}

TEST_F(LoadErrTest, BoxesShowTheCursorOnlyWhileUpAndNameMissingTexts)
{
    ShowCursor(FALSE);
    int before = plat_TestCursorCount();
    // Nobody can answer a recorded box, so the reply is queued before the call that asks for it.
    plat_TestQueueMessageBoxReply(IDNO);
    EXPECT_EQ(sys_MessageBox(nullptr, "Quit?", "Korax Corps", MB_YESNO), IDNO);
    EXPECT_EQ(plat_TestCursorCount(), before);
    sys_ErrorBox(nullptr, nullptr);
    ASSERT_EQ(plat_TestMessageBoxCount(), 2);
    EXPECT_STREQ(plat_TestMessageBoxes()[1].caption, "NULL");
    EXPECT_STREQ(plat_TestMessageBoxes()[1].text, "NULL");
    // ShowCursor keeps a counter and hides the cursor below zero. Each box must undo its own
    // change, or the cursor would stay visible afterwards.
    EXPECT_LT(plat_TestCursorCount(), 0);
}

TEST_F(LoadErrTest, ProgramErrorShowsItsBoxAndEndsTheProgram)
{
    // The call runs in a child process, so its recorded box cannot be read here; the pattern is
    // matched against the child's stderr instead.
    EXPECT_EXIT(sys_ProgramError("The world broke"), ::testing::ExitedWithCode(255),
        "\\[Program Error\\] The world broke");
}

} // namespace
