// The command line: switches ignore case, the program's path is never one,
// and "/?" and "/sys" show their box and end the program after the switches
// before them took effect. Boxes are recorded by the platform (no display).
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sys.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// Gives the process the command line `args` (program path first) and parses it.
int Parse(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    plat_Init((int)argv.size(), argv.data());
    return sys_ParseCommandLine();
}

class CmdlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(plat_HasDisplay(), 0) << "boxes are only recorded without a display";
        plat_TestClearMessageBoxes();
        SysSettings = {};
    }
};

TEST_F(CmdlineTest, SwitchesIgnoreCase)
{
    struct Case
    {
        const char* token;
        int32_t SysSwitches_t::*flag;
        int32_t value;
    };
    const Case cases[] = {
        { "/d", &SysSwitches_t::directoryMode, 1 },
        { "/D", &SysSwitches_t::directoryMode, 1 },
        { "/W", &SysSwitches_t::windowed, 1 },
        { "/frisk", &SysSwitches_t::fileLog, 1 },
        { "/NoSysDump", &SysSwitches_t::sysDump, 0 },
        { "/nostacktrace", &SysSwitches_t::stackTrace, 0 },
        { "/s", &SysSwitches_t::saveScores, 1 },
        { "/16", &SysSwitches_t::colour16, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse({ "kvq", c.token }), 1) << c.token;
        EXPECT_EQ(SysSwitches.*c.flag, c.value) << c.token;
    }
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);
}

TEST_F(CmdlineTest, ProgramPathAndUnknownTokensAreNotSwitches)
{
    EXPECT_EQ(Parse({ "/w", "/dd", "w", "/w/" }), 1);
    EXPECT_EQ(SysSwitches.windowed, 0);
    EXPECT_EQ(SysSwitches.directoryMode, 0);
    // Defaults of the report switches.
    EXPECT_EQ(SysSwitches.sysDump, 1);
    EXPECT_EQ(SysSwitches.stackTrace, 1);
    // A "/?" as program path does not end the program either.
    EXPECT_EQ(Parse({ "/?" }), 1);
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);
}

TEST_F(CmdlineTest, HelpAfterOtherSwitchesAppliesThemShowsTheBoxAndEnds)
{
    EXPECT_EQ(Parse({ "kvq", "/w", "/?", "/D" }), 0);
    EXPECT_EQ(SysSwitches.windowed, 1);
    EXPECT_EQ(SysSwitches.directoryMode, 0); // after "/?": never read

    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
    EXPECT_STREQ(box.caption, "Command Line Parameters");
    EXPECT_STREQ(box.text,
        "/d             - Read resources form directory instead of pff.\n"
        "/r             - Record demo (single player only)\n"
        "/p filename    - Playback demo.\n"
        "/l             - Turn on error log.\n"
        "/s             - Turn on save scores mode.\n"
        "/vt\t\t\t- record tgas of playback./sys           - Get system information.\n"
        "/?             - Show this list.");
    EXPECT_EQ(box.owner, nullptr); // no main window yet
    // The settings are not filled on the way out.
    EXPECT_EQ(SysSettings.mainHeapSize, 0u);
}

TEST_F(CmdlineTest, SysShowsTheSystemInformationBoxAndEnds)
{
    EXPECT_EQ(Parse({ "kvq", "/SYS" }), 0);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "System Information");
}

TEST_F(CmdlineTest, FillsTheSystemSettings)
{
    ASSERT_EQ(Parse({ "C:\\Games\\Korax Corps\\kvq.exe" }), 1);
    EXPECT_EQ(SysSettings.tempHeapSize, 2u * 1024 * 1024);
    EXPECT_EQ(SysSettings.sysHeapSize, 1u * 1024 * 1024);
    EXPECT_EQ(SysSettings.mainHeapSize, 0x6000000u);
    EXPECT_EQ(SysSettings.timerPeriod, 50);
    EXPECT_STREQ(SysSettings.titleText, "Korax Corps, ");
    EXPECT_STREQ(SysSettings.versionText, "V1.2.0.4");
    EXPECT_STREQ(SysSettings.buildText, "R1_2_0_4");
    EXPECT_EQ(SysClock.tickIncrement, 1u);
    EXPECT_STREQ(sys_ShortVersionText(), "V1.2.0");
}

TEST_F(CmdlineTest, QuotedProgramPathWithBlanksIsOneToken)
{
    // The path holds blanks and what looks like a switch; quoted, it stays one
    // token and the real switch after it still counts.
    EXPECT_EQ(Parse({ "C:\\My Games /? here\\kvq.exe", "/w" }), 1);
    EXPECT_EQ(SysSwitches.windowed, 1);
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);
}

TEST_F(CmdlineTest, OnlyTheFirstThirtyTokensAreRead)
{
    std::vector<std::string> args = { "kvq" };
    for (int i = 0; i < 29; i++)
        args.push_back("/x");
    args.push_back("/w"); // the 31st token
    EXPECT_EQ(Parse(args), 1);
    EXPECT_EQ(SysSwitches.windowed, 0);
    args.erase(args.begin() + 1); // now the 30th
    EXPECT_EQ(Parse(args), 1);
    EXPECT_EQ(SysSwitches.windowed, 1);
}

} // namespace
