// winmm timers and the clocks. A periodic timer is a thread of its own that
// calls back at steady intervals (missed periods are skipped, never bunched).
// Clocks count milliseconds since the process started, as 32-bit values that
// wrap like Windows' do; the test clock replaces them for deterministic tests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/internal.h"

using Clock = std::chrono::steady_clock;

enum : UINT
{
    PERIOD_MIN = 1,
    PERIOD_MAX = 1000000
};

static const Clock::time_point s_processStart = Clock::now();
static std::atomic<int> s_testClockOn { 0 };
static std::atomic<uint32_t> s_testClockMs { 0 };
static std::atomic<int> s_testSleepAdvances { 1 };
static std::atomic<int> s_testSleepReal { 0 };
static std::atomic<uint32_t> s_testSleeps { 0 };
// The thread that turned the test clock on: its sleeps are the clock's steps.
// Other threads (the network's search and connect threads, timers) keep real
// time, so a worker's polling loop still waits between its sends instead of
// spinning and racing the test clock ahead.
static std::atomic<std::thread::id> s_testClockThread {};

struct Timer
{
    UINT id;
    UINT delay;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    UINT flags;
    std::mutex lock;
    std::condition_variable wake;
    bool stop;
    std::thread thread;
};

static std::mutex s_timerLock;
// Never destroyed: a timer still running at exit() keeps its thread, and a
// destroyed joinable std::thread would end the process.
static std::map<UINT, std::shared_ptr<Timer>>& s_timers = *new std::map<UINT, std::shared_ptr<Timer>>;
static UINT s_nextTimerId = 1;
static std::map<UINT, int> s_periods; // timeBeginPeriod calls not yet ended, per period
static int s_unmatchedEnds;

// ---- clocks ----------------------------------------------------------------------

DWORD timeGetTime()
{
    if (s_testClockOn.load()) return s_testClockMs.load();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s_processStart).count();
    return (DWORD)(uint64_t)ms;
}

DWORD GetTickCount()
{
    return timeGetTime();
}

static std::mutex s_idleLock;
static std::atomic<int> s_idleSet;
static void (*s_idleWork)(void*);
static void* s_idleArg;
static std::thread::id s_idleThread;

void plat_SetIdleWork(void (*work)(void*), void* arg)
{
    std::lock_guard<std::mutex> guard(s_idleLock);
    s_idleWork = work;
    s_idleArg = arg;
    s_idleThread = std::this_thread::get_id();
    s_idleSet.store(work != nullptr);
}

void plat_DropIdleWork(void* arg)
{
    std::lock_guard<std::mutex> guard(s_idleLock);
    if (s_idleArg != arg) return;
    s_idleWork = nullptr;
    s_idleArg = nullptr;
    s_idleSet.store(0);
}

static void RunIdleWork()
{
    if (!s_idleSet.load()) return;
    void (*work)(void*) = nullptr;
    void* arg = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_idleLock);
        if (!s_idleWork || s_idleThread != std::this_thread::get_id()) return;
        work = s_idleWork;
        arg = s_idleArg;
        s_idleWork = nullptr;
        s_idleArg = nullptr;
        s_idleSet.store(0);
    }
    work(arg);
}

void Sleep(DWORD ms)
{
    // The idle work's time counts toward the sleep.
    const auto start = std::chrono::steady_clock::now();
    RunIdleWork();
    if (s_testClockOn.load() && std::this_thread::get_id() == s_testClockThread.load()) {
        s_testSleeps.fetch_add(1);
        if (s_testSleepAdvances.load())
            s_testClockMs.fetch_add(ms);
        if (s_testSleepReal.load() && ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
}

void OutputDebugStringA(const char* text)
{
    if (text) fputs(text, stderr);
}

void plat_UseTestClock(int on)
{
    if (on) s_testClockThread.store(std::this_thread::get_id());
    s_testClockOn.store(on ? 1 : 0);
}
void plat_SetTestClock(uint32_t ms)
{
    s_testClockMs.store(ms);
}
void plat_AdvanceTestClock(uint32_t ms)
{
    s_testClockMs.fetch_add(ms);
}
void plat_SetTestSleepReal(int on)
{
    s_testSleepReal.store(on ? 1 : 0);
}
void plat_SetTestSleepAdvances(int on)
{
    s_testSleepAdvances.store(on ? 1 : 0);
}
uint32_t plat_TestSleepCount()
{
    return s_testSleeps.load();
}

// ---- periods ------------------------------------------------------------------------

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = PERIOD_MIN;
    caps->wPeriodMax = PERIOD_MAX;
    return TIMERR_NOERROR;
}

// Linux timers are fine-grained already; the periods are only counted, so an
// unbalanced end is refused as winmm refuses it.
MMRESULT timeBeginPeriod(UINT period)
{
    if (period < PERIOD_MIN || period > PERIOD_MAX) return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> guard(s_timerLock);
    s_periods[period]++;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period)
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    auto it = s_periods.find(period);
    if (it == s_periods.end() || it->second <= 0) {
        s_unmatchedEnds++;
        return TIMERR_NOCANDO;
    }
    if (--it->second == 0) s_periods.erase(it);
    return TIMERR_NOERROR;
}

// ---- timer events -------------------------------------------------------------------

static void RunTimer(std::shared_ptr<Timer> t)
{
    const auto period = std::chrono::milliseconds(t->delay);
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> lock(t->lock);
    for (;;) {
        if (t->wake.wait_until(lock, next, [&] { return t->stop; })) return;
        lock.unlock();
        t->callback(t->id, 0, t->user, 0, 0);
        lock.lock();
        if (t->stop || (t->flags & TIME_PERIODIC) == 0) return;
        next += period;
        auto now = Clock::now();
        if (next <= now) next += ((now - next) / period + 1) * period;
    }
}

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (!callback || delay < PERIOD_MIN || delay > PERIOD_MAX) return 0;
    auto t = std::make_shared<Timer>();
    t->delay = delay;
    t->callback = callback;
    t->user = user;
    t->flags = flags;
    t->stop = false;
    std::lock_guard<std::mutex> guard(s_timerLock);
    // Ids count from 1 and skip 0 (the failure result) and live ids.
    while (s_nextTimerId == 0 || s_timers.count(s_nextTimerId))
        s_nextTimerId++;
    t->id = s_nextTimerId++;
    // The new thread waits for t->lock until the record is complete, so a
    // callback that kills its own timer finds its own thread in it.
    std::unique_lock<std::mutex> hold(t->lock);
    t->thread = std::thread(RunTimer, t);
    s_timers[t->id] = t;
    return t->id;
}

static void StopTimer(const std::shared_ptr<Timer>& t)
{
    {
        std::lock_guard<std::mutex> guard(t->lock);
        t->stop = true;
    }
    t->wake.notify_all();
    // Killed from its own callback: the thread ends when the callback returns.
    if (t->thread.get_id() == std::this_thread::get_id())
        t->thread.detach();
    else if (t->thread.joinable())
        t->thread.join();
}

MMRESULT timeKillEvent(UINT id)
{
    std::shared_ptr<Timer> t;
    {
        std::lock_guard<std::mutex> guard(s_timerLock);
        auto it = s_timers.find(id);
        if (it == s_timers.end()) return TIMERR_NOCANDO;
        t = it->second;
        s_timers.erase(it);
    }
    StopTimer(t);
    return TIMERR_NOERROR;
}

void w32_ResetTimers()
{
    std::map<UINT, std::shared_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> guard(s_timerLock);
        timers.swap(s_timers);
        s_periods.clear();
        s_unmatchedEnds = 0;
        s_nextTimerId = 1;
    }
    for (auto& entry : timers)
        StopTimer(entry.second);
    plat_SetIdleWork(nullptr, nullptr);
    s_testClockOn.store(0);
    s_testClockMs.store(0);
    s_testSleepAdvances.store(1);
    s_testSleepReal.store(0);
    s_testSleeps.store(0);
}

int plat_TestLiveTimers()
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    return (int)s_timers.size();
}

int plat_TestOpenPeriods()
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    int open = 0;
    for (auto& entry : s_periods)
        open += entry.second;
    return open;
}

int plat_TestUnmatchedEndPeriods()
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    return s_unmatchedEnds;
}
