// Switches that set options of the subsystems above the runtime reach them
// through the hooks start-up installs: the HUD, the punt log, the recorder
// and the network's online gate.
#include "game/hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/cmdline.h"
#include "core/errlog.h"
#include "core/hooks.h"
#include "core/sys.h"
#include "hud/hud.h"
#include "mp/punt.h"
#include "net/net.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/record.h"
#include "support/testfs.h"
#include "support/win32_fixture.h"

namespace {

// The first entry stands for the program's name, as in argv, so switches start at the second.
int Parse(std::vector<std::string> args)
{
    return test_ParseCommandLine(std::move(args));
}

// Start-up's hooks and the settings they reach are globals, so each test installs the hooks afresh
// and takes them out again at its end.
class SwitchHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(plat_HasDisplay(), 0) << "boxes are only recorded without a display";
        plat_TestClearMessageBoxes();
        SysSettings = {};
        // Starting from everything shown makes HUD_SHOW_NONE later the work of the switch and not
        // a leftover.
        hud_SetShowFlags(HUD_SHOW_ALL);
        game_InstallHooks();
    }
    void TearDown() override { hooks_Reset(); }
};

TEST_F(SwitchHooksTest, SwitchesThatActAtOnce)
{
    // Old text is planted so that the test can tell a log begun anew from one appended to.
    test_WriteFile("_PUNT.TXT", "an old log\r\n");
    EXPECT_EQ(Parse({ "kvq", "/nohud", "/NOSYSDUMP", "/punt.txt" }), 1);
    EXPECT_EQ(hud_GetShowFlags(), HUD_SHOW_NONE);
    EXPECT_EQ(SysSettings.exceptionReportsOn, 0);
    EXPECT_EQ(PuntLogEnabled, 1);
    std::string punt = test_ReadFile("_PUNT.TXT");
    // The ending checked below is 13 characters long, CR and LF included. A shorter file would
    // make the unsigned size() - 13 wrap round and substr throw, so the test stops here first.
    ASSERT_GE(punt.size(), 13u);
    EXPECT_EQ(punt.find("an old log"), std::string::npos);
    EXPECT_EQ(punt.substr(punt.size() - 13), " : START : \r\n");
    EXPECT_EQ(punt.find('\n'), punt.size() - 1); // one line
    // SetUp does not clear this flag, so it is put back here for the tests that follow.
    PuntLogEnabled = 0;
    DeleteFileA("_PUNT.TXT");
}

TEST_F(SwitchHooksTest, RecordAndPlaybackSwitchesSetWhatMissionStartReads)
{
    ASSERT_EQ(Parse({ "kvq", "/R" }), 1);
    EXPECT_EQ(RecordSwitches.record, 1);
    EXPECT_EQ(RecordSwitches.playback, 0);

    // The switches of one parse do not survive into the next.
    ASSERT_EQ(Parse({ "kvq", "/p", "kvqrc002.rcf", "/w" }), 1);
    // The record flag set by the first parse is back to 0 although "/p" says nothing about
    // recording.
    EXPECT_EQ(RecordSwitches.record, 0);
    EXPECT_EQ(RecordSwitches.playback, 1);
    EXPECT_STREQ(RecordSwitches.playbackName, "kvqrc002.rcf");
    EXPECT_EQ(SysSwitches.windowed, 1) << "the name is taken, the switch after it still applies";

    // "/p" with nothing after it plays nothing.
    ASSERT_EQ(Parse({ "kvq", "/p" }), 1);
    EXPECT_EQ(RecordSwitches.playback, 0);
}

TEST_F(SwitchHooksTest, WithoutTheHooksTheSwitchesOnlySetTheirFlags)
{
    hooks_Reset();
    // With the hooks out, the parse leaves this record alone, so values from an earlier test would
    // still stand in it.
    RecordSwitches = {};
    ASSERT_EQ(Parse({ "kvq", "/nohud", "/r" }), 1);
    EXPECT_EQ(SysSwitches.noHud, 1);
    EXPECT_EQ(hud_GetShowFlags(), HUD_SHOW_ALL);
    EXPECT_EQ(RecordSwitches.record, 0);
}

TEST_F(SwitchHooksTest, ErrorLogShutdownWritesThePuntLogOnlyWhenLogging)
{
    ErrLogEnabled = 0;
    DeleteFileA("punt.log");
    sys_ErrLogShutdown();
    EXPECT_FALSE(test_FileExists("punt.log"));
    // Old contents are needed here: an empty file afterwards shows that the shutdown rewrote it,
    // where mere existence would not.
    test_WriteFile("punt.log", "old records\n");
    ErrLogEnabled = 1;
    sys_ErrLogShutdown();
    ErrLogEnabled = 0;
    EXPECT_TRUE(test_FileExists("punt.log"));
    EXPECT_EQ(test_ReadFile("punt.log"), ""); // no server ran: no records
}

// The developer override file, in a folder of its own.
class DevOverrideTest : public SwitchHooksTest
{
protected:
    std::filesystem::path home;
    void SetUp() override
    {
        SwitchHooksTest::SetUp();
        home = std::filesystem::current_path();
        // The override file is looked up in the working folder, so a folder per test, named after
        // it, keeps one test's file from moving another's gate.
        std::filesystem::current_path(test_MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        plat_ForgetFileIndex();
        // A value inherited from the shell that runs the tests would replace the default address.
        unsetenv(NET_DEV_GATE_ENV);
        GateAddress = { "", 0 };
    }
    void TearDown() override
    {
        unsetenv(NET_DEV_GATE_ENV);
        std::filesystem::current_path(home);
        plat_ForgetFileIndex();
        SwitchHooksTest::TearDown();
    }
};

TEST_F(DevOverrideTest, ARegularFilePointsTheGateAtTheDeveloperAddress)
{
    // The file is empty: its presence is enough. Its mixed-case name here and the lower-case one
    // in the next test both count.
    ASSERT_TRUE(test_WriteFile("_DevVexa.TXT", ""));
    EXPECT_EQ(Parse({ "kvq" }), 1);
    EXPECT_STREQ(GateAddress.host, NET_DEV_GATE_DEFAULT);
    EXPECT_EQ(GateAddress.port, 7597);

    // The address is a setting.
    setenv(NET_DEV_GATE_ENV, "gate.dev.example", 1);
    // Cleared so that the host must come from the second parse.
    GateAddress = { "", 0 };
    EXPECT_EQ(Parse({ "kvq" }), 1);
    EXPECT_STREQ(GateAddress.host, "gate.dev.example");
    // At most 63 characters of it are taken.
    setenv(NET_DEV_GATE_ENV, std::string(100, 'h').c_str(), 1);
    EXPECT_EQ(Parse({ "kvq" }), 1);
    // Building the string reads up to the terminator, so equality also shows that the cut name is
    // ended after its 63rd character.
    EXPECT_EQ(std::string(GateAddress.host), std::string(63, 'h'));
}

TEST_F(DevOverrideTest, ErrorLogSwitchWritesTheLogAndTheOverrideIsInIt)
{
    ASSERT_TRUE(test_WriteFile("_devvexa.txt", ""));
    EXPECT_EQ(Parse({ "kvq" }), 1);
    EXPECT_EQ(ErrLogEnabled, 0) << "off unless asked for";
    EXPECT_FALSE(test_FileExists("_errlog.txt"));

    setenv(NET_DEV_GATE_ENV, "gate.dev.example", 1);
    EXPECT_EQ(Parse({ "kvq", "/L" }), 1);
    EXPECT_EQ(ErrLogEnabled, 1);
    std::string log = test_ReadFile("_errlog.txt");
    // rfind from position 0 matches at the very start or nowhere, which makes this a prefix test;
    // what follows the dash is left open.
    EXPECT_EQ(log.rfind("Developer override: online gate is gate.dev.example:7597 - ", 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line";
    ErrLogEnabled = 0;
}

TEST_F(DevOverrideTest, AFolderOfThatNameOrNoFileLeavesTheGateAlone)
{
    EXPECT_EQ(Parse({ "kvq" }), 1);
    EXPECT_STREQ(GateAddress.host, "");
    std::filesystem::create_directory("_devvexa.txt");
    // The folder was made directly through the filesystem, so the file index is dropped before the
    // next parse looks for the name.
    plat_ForgetFileIndex();
    EXPECT_EQ(Parse({ "kvq" }), 1);
    EXPECT_STREQ(GateAddress.host, "");
    EXPECT_EQ(GateAddress.port, 0);
}

} // namespace
