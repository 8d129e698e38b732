// The command line: switches ignore case, the program's path is never one,
// and "/?" and "/sys" show their box and end the program after the switches
// before them took effect. Boxes are recorded by the platform (no display).
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/errlog.h"
#include "core/input.h"
#include "core/sys.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/sysinfo/sysinfo.h"
#include "platform/testing.h"
#include "support/testfs.h"
#include "support/win32_fixture.h"

namespace {

// The first string is the program's path, not a switch. The result is 1 when the program goes on
// and 0 when a switch ends it.
int Parse(std::vector<std::string> args)
{
    return test_ParseCommandLine(std::move(args));
}

class CmdlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running.
        ASSERT_EQ(plat_HasDisplay(), 0) << "boxes are only recorded without a display";
        plat_TestClearMessageBoxes();
        // Emptied so that a test can tell settings filled by its own Parse from those left by an
        // earlier one; the help test relies on the zero heap size.
        SysSettings = {};
    }
};

TEST_F(CmdlineTest, SwitchesIgnoreCase)
{
    struct Case
    {
        const char* token;
        // A pointer to member lets each row name the flag that its token changes.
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

TEST_F(CmdlineTest, EachFlagSwitchSetsItsOwnFlagAndNoOther)
{
    struct Case
    {
        std::vector<std::string> tokens;
        int32_t SysSwitches_t::*flag;
    };
    // Reports and stack traces are on by default: their switches are seen
    // winning over the "/NO" form given before them.
    const Case cases[] = {
        { { "/NOPARTICLES" }, &SysSwitches_t::noParticles },
        { { "/NOBLOOD" }, &SysSwitches_t::noBlood },
        { { "/NOCASINGS" }, &SysSwitches_t::noCasings },
        { { "/NOSMOKE" }, &SysSwitches_t::noSmoke },
        { { "/LOADBAR" }, &SysSwitches_t::loadBar },
        { { "/BADPACKETS" }, &SysSwitches_t::badPackets },
        { { "/shadowmap" }, &SysSwitches_t::shadowMap },
        { { "/noreload" }, &SysSwitches_t::noReload },
        { { "/DUMP" }, &SysSwitches_t::codeDump },
        { { "/2" }, &SysSwitches_t::secondAdapter },
        { { "/VIDTEST" }, &SysSwitches_t::vidTest },
        { { "/NOSYSDUMP", "/SYSDUMP" }, &SysSwitches_t::sysDump },
        { { "/NOSTACKTRACE", "/STACKTRACE" }, &SysSwitches_t::stackTrace },
    };
    ASSERT_EQ(Parse({ "kvq" }), 1);
    // Taken after a parse without switches, this is the base that each row's result is compared
    // with.
    const SysSwitches_t defaults = SysSwitches;
    for (const Case& c : cases) {
        std::vector<std::string> args = { "kvq" };
        args.insert(args.end(), c.tokens.begin(), c.tokens.end());
        ASSERT_EQ(Parse(args), 1) << c.tokens.back();
        // The whole structure is compared, so a row fails if its switch touches a second flag, and
        // also if a flag from the row before survives: each parse has to start from the defaults.
        // For the last two rows the expected state equals the defaults.
        SysSwitches_t expected = defaults;
        expected.*c.flag = 1;
        EXPECT_EQ(memcmp(&SysSwitches, &expected, sizeof expected), 0) << c.tokens.back();
        EXPECT_EQ(SysSwitches.*c.flag, 1) << c.tokens.back();
    }
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);
}

TEST_F(CmdlineTest, ProgramPathAndUnknownTokensAreNotSwitches)
{
    // "/w" stands in the place of the program's path. The others are near misses: a token has to
    // match as a whole, with its slash and nothing after it.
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
    // Tokens are read from left to right, so "/w" has taken effect when "/?" ends the parse.
    EXPECT_EQ(Parse({ "kvq", "/w", "/?", "/D" }), 0);
    EXPECT_EQ(SysSwitches.windowed, 1);
    EXPECT_EQ(SysSwitches.directoryMode, 0); // after "/?": never read

    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
    EXPECT_STREQ(box.caption, "Command Line Parameters");
    EXPECT_STREQ(box.text,
        "/d             - Read resources from directory instead of pff.\n"
        "/r             - Record demo (single player only)\n"
        "/p filename    - Playback demo.\n"
        "/l             - Turn on error log.\n"
        "/s             - Turn on save scores mode.\n"
        "/vt            - Record TGAs of playback (not in this version).\n"
        "/sys           - Get system information.\n"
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
    // 0x6000000 bytes are 96 MB.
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
    // The program's path counts as a token: with 29 fillers it makes 30, which puts "/w" just past
    // the limit. Removing one filler moves it to the last place that is read.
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

TEST_F(CmdlineTest, NumLockIsSwitchedOnAfterTheLockKeysAreSaved)
{
    plat_TestReset();
    // Caps Lock is on and Num Lock off before the parse, so the saved values show which state was
    // stored.
    input_SetLockKey(VK_CAPITAL, 1);
    EXPECT_EQ(Parse({ "kvq" }), 1);
    EXPECT_EQ(SysLockKeys.saved, 1);
    EXPECT_EQ(SysLockKeys.capsLock, 1);
    // Saving has to come before switching Num Lock on; the other way round, 1 would be stored here
    // and the restore below would leave the key on.
    EXPECT_EQ(SysLockKeys.numLock, 0);
    EXPECT_EQ(input_IsNumLockOn(), 1);
    sys_RestoreLockKeys();
    EXPECT_EQ(input_IsNumLockOn(), 0);
    EXPECT_EQ(input_IsCapsLockOn(), 1);
    EXPECT_GT(SysPhysicalMemoryMB, 0);
    plat_TestReset();
}

// Stands in for the CPUID instruction, with regs in the order EAX, EBX, ECX, EDX. Leaves other
// than 0 and 1 answer with zeros.
void FakeIntel(uint32_t leaf, uint32_t regs[4])
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0) {
        regs[0] = 1; // highest leaf: no cache descriptors
        // CPUID spreads the vendor's name over EBX, EDX and ECX in that order, hence the indices
        // 1, 3, 2.
        memcpy(&regs[1], "Genu", 4);
        memcpy(&regs[3], "ineI", 4);
        memcpy(&regs[2], "ntel", 4);
    } else if (leaf == 1) {
        // From the lowest hex digit up: 3 is the stepping, 8 the model, 6 the family and 1 the
        // type, which the box shows as 1/6/8/3.
        regs[0] = 0x1683; // type 1, family 6, model 8, stepping 3
        regs[3] = 1u << 23; // MMX only
    }
}

TEST_F(CmdlineTest, SystemInformationBoxHasItsTenLines)
{
    // A known processor and memory; the system's version and processor count
    // come from the platform calls the box reads them through.
    plat_SetCpuidHook(FakeIntel);
    std::string dir = test_MakeTempDir("sysbox");
    ASSERT_TRUE(test_WriteFile(dir + "/meminfo",
        "MemTotal: 1048576 kB\nMemAvailable: 524288 kB\nSwapTotal: 262144 kB\nSwapFree: 131072 kB\n"));
    plat_SetMemInfoPath((dir + "/meminfo").c_str());
    EXPECT_EQ(Parse({ "kvq", "/sys" }), 0);
    // The hook and the path are put back before the assertions below, since a failing ASSERT
    // leaves the test at once and later tests would still see the made-up machine.
    plat_SetCpuidHook(nullptr);
    plat_SetMemInfoPath(nullptr);

    OSVERSIONINFOA os = {};
    // GetVersionExA needs the structure's size filled in before the call.
    os.dwOSVersionInfoSize = sizeof os;
    ASSERT_TRUE(GetVersionExA(&os));
    ASSERT_EQ(os.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
    SYSTEM_INFO machine = {};
    GetSystemInfo(&machine);
    // Version and processor count are asked from the running system, so the text holds on any
    // machine. The rest follows from the fakes: the page file is 1048576 + 262144 = 1310720K, with
    // 524288 + 131072 = 655360K available.
    const std::string expected = "OS: NT " + std::to_string(os.dwMajorVersion) + "." + std::to_string(os.dwMinorVersion)
        + ", " + os.szCSDVersion + "\n"
        + "Num CPU's: " + std::to_string(machine.dwNumberOfProcessors) + "\n"
        + "CPU Vendor: GenuineIntel\n"
          "CPU type/family/model/stepping: 1/6/8/3\n"
          "chip cache: unknown\n"
          "MMX/3DNow/SIMD: 1/0/0\n"
          "Physical Mem: 1048576K\n"
          "  Available: 524288K\n"
          "Page File Mem: 1310720K\n" // memory plus swap
          "  Available: 655360K";
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_EQ(std::string(plat_TestMessageBoxes()[0].text), expected);
}

} // namespace
