// winmm timers, periods and the clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

// Callback counts, and a condition to wait on them with a generous bound.
std::mutex g_lock;
std::condition_variable g_changed;
int g_calls;
UINT g_lastId;
DWORD_PTR g_lastUser;
MMRESULT g_selfKill = 1234;

void Count(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls++;
    g_lastId = id;
    g_lastUser = user;
    g_changed.notify_all();
}

void KillSelf(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR a, DWORD_PTR b)
{
    MMRESULT r = timeKillEvent(id);
    std::lock_guard<std::mutex> guard(g_lock);
    g_selfKill = r;
    g_calls++;
    g_changed.notify_all();
}

bool WaitForCalls(int n)
{
    std::unique_lock<std::mutex> lock(g_lock);
    return g_changed.wait_for(lock, std::chrono::seconds(10), [&] { return g_calls >= n; });
}

int Calls()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        g_calls = 0;
        g_selfKill = 1234;
    }
    void TearDown() override { plat_TestReset(); }
};

TEST_F(TimerTest, CapsAndPeriodsBalance)
{
    TIMECAPS caps;
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(plat_TestOpenPeriods(), 1);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(plat_TestOpenPeriods(), 0);
    EXPECT_EQ(plat_TestUnmatchedEndPeriods(), 1);
}

TEST_F(TimerTest, PeriodicTimerCallsBackUntilKilled)
{
    UINT id = timeSetEvent(2, 0, Count, 77, TIME_PERIODIC);
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Killing joins the timer thread: nothing runs after it returns.
    int after = Calls();
    EXPECT_EQ(plat_TestLiveTimers(), 0);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    EXPECT_EQ(Calls(), after);
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(g_lastId, id);
    EXPECT_EQ(g_lastUser, 77u);
}

TEST_F(TimerTest, IdsCountUpFromOne)
{
    UINT a = timeSetEvent(1000, 0, Count, 0, TIME_PERIODIC);
    UINT b = timeSetEvent(1000, 0, Count, 0, TIME_PERIODIC);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(plat_TestLiveTimers(), 2);
    EXPECT_EQ(timeSetEvent(0, 0, Count, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_PERIODIC), 0u);
}

TEST_F(TimerTest, OneShotFiresOnce)
{
    UINT id = timeSetEvent(1, 0, Count, 0, TIME_ONESHOT);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(Calls(), 1);
}

TEST_F(TimerTest, CallbackMayKillItsOwnTimer)
{
    UINT id = timeSetEvent(1, 0, KillSelf, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForCalls(1));
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(g_selfKill, TIMERR_NOERROR);
    EXPECT_EQ(plat_TestLiveTimers(), 0);
}

TEST_F(TimerTest, TestClockReplacesTimeAndSleep)
{
    plat_UseTestClock(1);
    plat_SetTestClock(1000);
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    Sleep(16);
    EXPECT_EQ(timeGetTime(), 1016u);
    plat_AdvanceTestClock(4);
    EXPECT_EQ(GetTickCount(), 1020u);
    // 32-bit values wrap as Windows' do.
    plat_SetTestClock(0xFFFFFFF0u);
    Sleep(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    plat_UseTestClock(0);
    // The real clock counts from the start of the process.
    EXPECT_LT(timeGetTime(), 10u * 60 * 1000);
}

// The test clock is the thread's that turned it on. A worker's sleep (a
// network thread polling every 20 ms) still waits the real time and leaves
// the clock alone, so the worker neither spins nor runs the clock ahead; with
// real sleeps asked for, the clock thread's sleep waits too.
TEST_F(TimerTest, TestClockBelongsToItsThreadAndRealSleepsWait)
{
    using Ms = std::chrono::milliseconds;
    plat_UseTestClock(1);
    plat_SetTestClock(5000);
    const auto before = std::chrono::steady_clock::now();
    std::thread worker([] {
        for (int i = 0; i < 3; i++)
            Sleep(20);
    });
    worker.join();
    EXPECT_GE(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - before).count(), 60);
    EXPECT_EQ(timeGetTime(), 5000u);

    plat_SetTestSleepReal(1);
    const auto real = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_GE(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - real).count(), 30);
    EXPECT_EQ(timeGetTime(), 5030u);
    // A reset puts the clock thread's sleeps back to taking no time.
    plat_TestReset();
    plat_UseTestClock(1);
    const auto fast = std::chrono::steady_clock::now();
    Sleep(60000);
    EXPECT_LT(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - fast).count(), 30000);
}

// Idle work runs once, at the next Sleep of the thread that set it, before
// the sleep, and its time counts toward the sleep; another thread's Sleep
// leaves it alone, and a dropped one never runs.
struct IdleJob
{
    int runs = 0;
    int ms = 0;
};

void RunJob(void* p)
{
    IdleJob* job = (IdleJob*)p;
    job->runs++;
    std::this_thread::sleep_for(std::chrono::milliseconds(job->ms));
}

TEST_F(TimerTest, IdleWorkRunsOnceAtTheSettingThreadsNextSleepAndCountsTowardIt)
{
    using Ms = std::chrono::milliseconds;
    IdleJob job;
    job.ms = 1000;
    plat_SetIdleWork(RunJob, &job);
    std::thread([] { Sleep(1); }).join();
    EXPECT_EQ(job.runs, 0) << "another thread's sleep";
    const auto start = std::chrono::steady_clock::now();
    Sleep(900);
    const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(job.runs, 1);
    EXPECT_GE(took, 1000);
    // The work's second is the sleep's 900 ms: one after the other would take
    // 1.9 s (the bound leaves a loaded machine 0.9 s of slack).
    EXPECT_LT(took, 1900);
    Sleep(0);
    EXPECT_EQ(job.runs, 1) << "once";

    job.ms = 0;
    plat_SetIdleWork(RunJob, &job);
    IdleJob other;
    plat_DropIdleWork(&other); // not the one set: it stays
    Sleep(0);
    EXPECT_EQ(job.runs, 2);
    plat_SetIdleWork(RunJob, &job);
    plat_DropIdleWork(&job);
    Sleep(0);
    EXPECT_EQ(job.runs, 2) << "dropped";
}

TEST_F(TimerTest, RealClockMovesWithSleep)
{
    DWORD before = timeGetTime();
    Sleep(5);
    EXPECT_GE(timeGetTime() - before, 5u);
}

} // namespace
