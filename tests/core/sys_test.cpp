// The main window, its procedure, the pump, the timer, tasks posted to the
// main thread, the crash guard and the fatal exits.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "support/win32_fixture.h"

namespace {

// The hooks take no argument through which to report, so they count in globals. These outlive a
// test, which is why SetUp clears the counters.
int g_closeCalls, g_exitCalls, g_taskRuns;
// SetUp does not reset this one; a test that reads it sets it first.
int g_audioEnabled; // what the sound output would say through the audio hooks
intptr_t g_taskArg;
std::thread::id g_taskThread;

void CloseHook()
{
    g_closeCalls++;
}
void ExitHook()
{
    g_exitCalls++;
}
void AudioDisable()
{
    g_audioEnabled = 0;
}
void Task(intptr_t arg)
{
    g_taskRuns++;
    g_taskArg = arg;
    g_taskThread = std::this_thread::get_id();
}

class SysTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_closeCalls = g_exitCalls = g_taskRuns = 0;
        g_taskArg = 0;
        // Set after the base SetUp, so that nothing done there can replace it. TearDown goes in
        // the reverse order.
        CoreHooks.audioDisable = AudioDisable;
    }
    void TearDown() override
    {
        hooks_Reset();
        MainWindowTest::TearDown();
    }
};

using SysDeathTest = SysTest;

TEST_F(SysTest, WindowIsMadeAsTheProgramMakesIt)
{
    EXPECT_EQ(SysSettings.windowStyle, 0x16CA0000u);
    EXPECT_STREQ(SysSettings.windowClass.lpszClassName, "QXGAMECLASS");
    EXPECT_EQ(SysSettings.windowClass.lpfnWndProc, sys_WndProc);
    EXPECT_EQ(SysSettings.instance, plat_Instance());
    char title[64];
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ(title, "Korax Corps,  V1.2.0.4");
    // Centred on the 1024 x 768 offscreen desktop, sized by the frame of
    // WS_OVERLAPPEDWINDOW around 639 x 479.
    RECT r;
    ASSERT_TRUE(GetWindowRect(main, &r));
    // The centring uses the inner size, not the framed one: (1024 - 639) / 2 = 192 and (768 - 479)
    // / 2 = 144, rounded down. The frame then adds 8 to the width and 27 to the height, giving 647
    // x 506.
    EXPECT_EQ(r.left, 192);
    EXPECT_EQ(r.top, 144);
    EXPECT_EQ(r.right - r.left, 647);
    EXPECT_EQ(r.bottom - r.top, 506);
}

TEST_F(SysTest, MissingClassMeansNoWindow)
{
    UnregisterClassA("QXGAMECLASS", plat_Instance());
    // Creation relies on a class registered beforehand. On failure it returns 0 and no window
    // handle is left in the settings.
    EXPECT_EQ(sys_CreateMainWindow(plat_Instance(), SW_SHOWNORMAL), 0);
    EXPECT_EQ(SysSettings.mainWindow, nullptr);
}

TEST_F(SysTest, ClosingTheWindowStopsTheTimerOnceAndCallsTheCloseHookOnce)
{
    SysSettings.closeHook = CloseHook;
    SysSettings.exitHook = ExitHook;
    // Starts at 1 so that the 0 found after the close shows that the audio hook ran.
    g_audioEnabled = 1;
    ASSERT_EQ(sys_StartTimer(0), 0);
    EXPECT_EQ(SysClock.running, 1);
    EXPECT_EQ(plat_TestLiveTimers(), 1);
    // Win32 wants each timer period that is begun to be ended once, so the periods are counted
    // apart from the timers.
    EXPECT_EQ(plat_TestOpenPeriods(), 1);

    plat_TestClose(main);
    plat_TestQuit();
    EXPECT_NE(Pump(), 0); // met the WM_QUIT of WM_DESTROY
    EXPECT_EQ(g_closeCalls, 1);
    EXPECT_EQ(SysSettings.windowDestroyed, 1);
    EXPECT_EQ(SysSettings.mainWindow, nullptr);
    // With this cleared, a deactivation that arrives after the close no longer minimises anything.
    EXPECT_EQ(MinimiseOnDeactivate, 0);
    EXPECT_EQ(g_audioEnabled, 0);
    EXPECT_EQ(SysClock.running, 0);
    EXPECT_EQ(plat_TestLiveTimers(), 0);
    EXPECT_EQ(plat_TestOpenPeriods(), 0);

    // The end of the program stops the timer again: only the exit hook runs.
    sys_StopTimer();
    // The count covers the whole test, so the stop made by the close and this one may run the exit
    // hook only once between them.
    EXPECT_EQ(g_exitCalls, 1);
    EXPECT_EQ(g_closeCalls, 1);
    EXPECT_EQ(plat_TestUnmatchedEndPeriods(), 0);
}

TEST_F(SysTest, RacingStopsKillTheTimerExactlyOnce)
{
    // Which thread gets to the timer first is up to the scheduler, so the race is run several
    // times.
    for (int round = 0; round < 10; round++) {
        ASSERT_EQ(sys_StartTimer(0), 0);
        std::vector<std::thread> stoppers;
        for (int i = 0; i < 4; i++)
            stoppers.emplace_back(sys_StopTimer);
        // Joined before the assertions: a failed ASSERT returns from the test, and destroying a
        // std::thread that is still joinable ends the process.
        for (std::thread& t : stoppers)
            t.join();
        ASSERT_EQ(plat_TestLiveTimers(), 0);
        ASSERT_EQ(plat_TestOpenPeriods(), 0);
        // A second stopper that ended the period again would show here, even though the open count
        // is already 0.
        ASSERT_EQ(plat_TestUnmatchedEndPeriods(), 0);
    }
    ASSERT_EQ(sys_StartTimer(0), 0);
    std::thread stopper(sys_StopTimer);
    // Destroying the window stops the timer too, here on the main thread while the other thread
    // does the same. Either may win, but the timer must be released once.
    DestroyWindow(main);
    stopper.join();
    EXPECT_EQ(plat_TestLiveTimers(), 0);
    EXPECT_EQ(plat_TestOpenPeriods(), 0);
    EXPECT_EQ(plat_TestUnmatchedEndPeriods(), 0);
}

TEST_F(SysTest, FullScreenDeactivationMinimisesUntilTheWindowIsClosed)
{
    SysSettings.windowed = 0;
    // The focus change reaches the window procedure through the queue, so its effects are checked
    // only after a pump.
    plat_TestFocus(main, 0);
    Pump();
    EXPECT_TRUE(IsIconic(main));
    EXPECT_EQ(AppActive, 0);
    EXPECT_EQ(SysSettings.active, 0);
    plat_TestFocus(main, 1);
    Pump();
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(SysSettings.active, 1);

    // A second window of the class hears the deactivation once WM_CLOSE has
    // destroyed the main one.
    HWND other = CreateWindowExA(0, "QXGAMECLASS", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
        plat_Instance(), nullptr);
    ASSERT_NE(other, nullptr);
    // SendMessageA returns only when the message has been handled, so the main window is gone by
    // the next line without a pump.
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    // A wParam of 0 means the application is being deactivated. Its state is still recorded, but
    // the window stays as it is although windowed is 0.
    SendMessageA(other, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(IsIconic(other));
    EXPECT_EQ(AppActive, 0);
}

TEST_F(SysTest, WindowedDeactivationDoesNotMinimise)
{
    SysSettings.windowed = 1;
    plat_TestFocus(main, 0);
    Pump();
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(AppActive, 0);
}

TEST_F(SysTest, UserMessageRunsOnlyTasksPostedInTheProgram)
{
    EXPECT_EQ(SendMessageA(main, WM_USER, 0, 0), 0);
    // A code address in wParam is not a ticket: nothing runs.
    EXPECT_EQ(SendMessageA(main, WM_USER, (WPARAM)&Task, 9), 0);
    // Task is a real function, so a procedure that called wParam as an address would have raised
    // the count.
    EXPECT_EQ(g_taskRuns, 0);

    ASSERT_EQ(sys_PostMainThreadTask(Task, 7), 0);
    EXPECT_EQ(g_taskRuns, 0);
    Pump();
    EXPECT_EQ(g_taskRuns, 1);
    EXPECT_EQ(g_taskArg, 7);
    // A posted task is spent once it has run, so a second pump must not repeat it.
    Pump();
    EXPECT_EQ(g_taskRuns, 1);
    // A null task is refused when it is posted, not when the queue is pumped.
    EXPECT_EQ(sys_PostMainThreadTask(nullptr, 1), -1);
}

TEST_F(SysTest, TaskFromAnotherThreadRunsOnTheMainThreadAtTheNextPump)
{
    // -2 is neither of the results checked in these tests, 0 and -1, so it shows if the thread
    // never stored one. The join makes the read below free of a race.
    int posted = -2;
    std::thread poster([&] { posted = sys_PostMainThreadTask(Task, 42); });
    poster.join();
    ASSERT_EQ(posted, 0);
    EXPECT_EQ(g_taskRuns, 0);
    Pump();
    EXPECT_EQ(g_taskRuns, 1);
    EXPECT_EQ(g_taskArg, 42);
    EXPECT_EQ(g_taskThread, std::this_thread::get_id());
}

TEST_F(SysTest, TasksNeedAWindow)
{
    ASSERT_EQ(sys_PostMainThreadTask(Task, 1), 0);
    DestroyWindow(main);
    EXPECT_EQ(sys_PostMainThreadTask(Task, 2), -1);
    // The first task was accepted while the window lived, but it is dropped with the window and
    // not run late.
    Pump();
    EXPECT_EQ(g_taskRuns, 0);
}

int32_t SwallowKeys(HWND, UINT msg, WPARAM, LPARAM)
{
    // A nonzero return ends the handling and becomes the message's result; 0 lets the window
    // procedure go on.
    return msg == WM_KEYDOWN ? 5 : 0;
}

TEST_F(SysTest, MessageHookSeesMessagesFirst)
{
    EXPECT_EQ(sys_SetMessageHook(SwallowKeys), nullptr);
    EXPECT_EQ(SendMessageA(main, WM_KEYDOWN, 'A', 0), 5);
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    // The hook returns 0 for this message, so the 1 is the procedure's own answer: the background
    // counts as erased.
    EXPECT_EQ(SendMessageA(main, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessageA(main, WM_COMMAND, 1, 0), 0);
    // Setting a hook hands back the one it replaces, and null removes it. The next key then
    // reaches the input queue.
    EXPECT_EQ(sys_SetMessageHook(nullptr), SwallowKeys);
    SendMessageA(main, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(input_PopKeyEvent(), (uint32_t)'A');
}

TEST_F(SysTest, AltMenuAndTheScreenSaverAreSwallowed)
{
    // The low four bits of a system command are the system's own.
    struct Case
    {
        // The variants with low bits set must act like the plain command: SC_KEYMENU | 0x000D is
        // 0xF10D, and masked with 0xFFF0 it is 0xF100 again.
        WPARAM command;
        int32_t noScreenSaver;
        int reachesDefault;
    };
    const Case cases[] = {
        { SC_KEYMENU, 0, 0 },
        { SC_KEYMENU | 0x000D, 1, 0 },
        { SC_SCREENSAVE, 1, 0 },
        { SC_SCREENSAVE | 0x0002, 1, 0 },
        { SC_SCREENSAVE, 0, 1 }, // allowed unless start-up said otherwise
        { SC_RESTORE, 1, 1 },
    };
    for (const Case& c : cases) {
        SysSettings.noScreenSaver = c.noScreenSaver;
        // The counter runs on from case to case, so only the difference counts. The message result
        // is 0 either way and cannot tell a swallowed command from one passed on.
        int before = plat_TestDefSysCommands();
        EXPECT_EQ(SendMessageA(main, WM_SYSCOMMAND, c.command, 0), 0);
        EXPECT_EQ(plat_TestDefSysCommands() - before, c.reachesDefault) << std::hex << c.command;
    }
    SysSettings.noScreenSaver = 0;
}

TEST_F(SysTest, TickCounterCountsOnlyWhileActive)
{
    // No timer is started here. The test calls the timer procedure itself, so the count is exact:
    // three calls without focus add nothing, two with focus add 1 each.
    SysClock.tickIncrement = 1;
    SendMessageA(main, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(SysSettings.active, 0);
    for (int i = 0; i < 3; i++)
        sys_TimerProc(1, 0, 0, 0, 0);
    EXPECT_EQ(sys_GetTickCounter(), 0u);
    SendMessageA(main, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(SysSettings.active, 1);
    sys_TimerProc(1, 0, 0, 0, 0);
    sys_TimerProc(1, 0, 0, 0, 0);
    EXPECT_EQ(sys_GetTickCounter(), 2u);
}

TEST_F(SysTest, RunningTimerAdvancesTheCounter)
{
    SysClock.tickIncrement = 1;
    ASSERT_EQ(sys_StartTimer(0), 0);
    // The deadline only keeps a dead timer from hanging the test; the loop ends as soon as three
    // ticks are counted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sys_GetTickCounter() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(sys_GetTickCounter(), 3u);
    sys_StopTimer();
    // Stopped means joined: the counter cannot move any more.
    uint32_t stopped = sys_GetTickCounter();
    sys_StopTimer();
    EXPECT_EQ(sys_GetTickCounter(), stopped);
}

// ---- crash guard and fatal exits --------------------------------------------------------------

void CrashHook()
{
    // The report name is null when no report was written, and printing null with %s is undefined,
    // hence the "none" below. The death tests match this line on the child's stderr.
    const char* written = sys_CrashReportWritten();
    fprintf(stderr, "crash hook: running=%d written=%s\n", (int)SysClock.running, written ? written : "none");
}

// Each death test's child starts with no report in its folder (the folder
// keeps the reports of earlier runs of the test); `earlier` puts one there
// first.
void CrashWithReports(int reportsOn, const char* name = "SYSDUMP.TXT", bool earlier = false)
{
    // The prefix test also catches numbered reports such as SYSDUMP1.TXT, which would otherwise
    // change the name the next report gets.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("SYSDUMP", 0) == 0)
            std::filesystem::remove(entry.path());
    if (earlier) {
        FILE* f = fopen("SYSDUMP.TXT", "w");
        fputs("earlier report\n", f);
        fclose(f);
    }
    sys_SetDumpFileName(name);
    sys_EnableDump(reportsOn);
    SysSettings.crashHook = CrashHook;
    sys_StartTimer(0);
    // The report settings, the crash hook and the timer are all in place before the guard and the
    // signal, since the expected output depends on each of them.
    sys_InstallCrashGuard();
    raise(SIGFPE);
}

TEST_F(SysDeathTest, GuardReportsStopsTheTimerAndLetsTheSignalEndTheProcess)
{
    // In this style the child runs the test program afresh up to the death statement, rather than
    // going on from a fork of a process that may have had other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CrashWithReports(1), testing::KilledBySignal(SIGFPE), "crash hook: running=0 written=SYSDUMP.TXT");
    // An earlier report is never written over: the next goes beside it.
    EXPECT_EXIT(CrashWithReports(1, "SYSDUMP.TXT", true), testing::KilledBySignal(SIGFPE), "written=SYSDUMP1.TXT");
    // With reports off the crash hook still runs, and the timer is still stopped before it.
    EXPECT_EXIT(CrashWithReports(0), testing::KilledBySignal(SIGFPE), "crash hook: running=0 written=none");
    // A report that could not be written: the hook must not say otherwise.
    EXPECT_EXIT(CrashWithReports(1, "no-such-folder/SYSDUMP.TXT"), testing::KilledBySignal(SIGFPE),
        "System Dump file could not be opened.(.|\n)*crash hook: running=0 written=none");
}

TEST_F(SysDeathTest, SoftwareErrorShowsItsBoxAndExitsWithMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Removes the file of an earlier run, so that finding it at the end shows that the child made
    // it in the shared folder.
    std::filesystem::remove("_audovr.txt");
    SysSettings.closeHook = [] { fprintf(stderr, "window closed\n"); };
    // An exit status keeps only 8 bits, so -1 arrives as 255. The %s comes out unchanged because
    // the message is shown as text, not used as a format, and the close hook's line must follow
    // the box.
    EXPECT_EXIT(sys_SoftwareError("disk on fire %s"), testing::ExitedWithCode(255),
        "\\[Software Error\\] disk on fire %s\nwindow closed");
    EXPECT_TRUE(std::filesystem::exists("_audovr.txt"));
}

} // namespace
