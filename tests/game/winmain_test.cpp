// The program's entry: the switches are read before any window exists, a
// help switch ends the program there, and a closed window ends it with
// status 0 after the timer and its periods are gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/hooks.h"
#include "core/mem.h"
#include "core/sys.h"
#include "game/startup.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

class WinMainTest : public ::testing::Test
{
protected:
    void SetUp() override { plat_TestReset(); }
    void TearDown() override
    {
        plat_TestReset();
        mem_ReleaseAll();
    }

    // Gives the process the command line `args` (program path first) and runs
    // the entry.
    static int Run(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        plat_Init((int)argv.size(), argv.data());
        return WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    }
};

TEST_F(WinMainTest, HelpSwitchEndsWithoutAWindowClass)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({ "kvq", "/?" }), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(plat_TestMessageBoxCount(), 1);
    EXPECT_EQ(SysSettings.mainWindow, nullptr);
    EXPECT_NE(RegisterClassA(&SysSettings.windowClass), 0); // never registered
    EXPECT_EQ(plat_TestLiveTimers(), 0);
}

// Start-up needs the game's data in the working folder.
static void CopyGameData()
{
    for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt" }) {
        std::filesystem::path from = std::filesystem::path(KVQ_TOOLS_DIR) / ".." / name;
        ASSERT_TRUE(std::filesystem::exists(from)) << from << " is missing: build the kvq_data target first";
        std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(WinMainTest, ClosedWindowEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(CopyGameData());
    // The close is waiting for the first pump of the main menu, which also
    // takes the WM_QUIT of WM_DESTROY: the final loop must not wait for it.
    plat_TestQuit();
    // The entry installs the runtime's hooks before it reads the switches: a
    // switch of the HUD's reaches the HUD. (The game runs once a process.)
    hooks_Reset();
    hud_SetShowFlags(HUD_SHOW_ALL);
    EXPECT_EQ(Run({ "kvq", "/w", "/nohud" }), 0);
    EXPECT_EQ(hud_GetShowFlags(), HUD_SHOW_NONE);
    EXPECT_EQ(SysSettings.windowDestroyed, 1);
    EXPECT_EQ(plat_TestLiveTimers(), 0);
    EXPECT_EQ(plat_TestOpenPeriods(), 0);
    EXPECT_EQ(plat_TestUnmatchedEndPeriods(), 0);
}

TEST_F(WinMainTest, HelpEndsWinMainBeforeAnyWindowExists)
{
    EXPECT_EQ(Run({ "kvq", "/w", "/?" }), 0);
    EXPECT_EQ(SysSettings.mainWindow, nullptr);
    EXPECT_EQ(SysSwitches.windowed, 1);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "Command Line Parameters");
}
