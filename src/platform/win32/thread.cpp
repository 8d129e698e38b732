/*
 * Starts detached workers, counting each from before its launch until its function returns, with a
 * test counter that can refuse starts up front.
 */
#include "platform/win32/thread.h"

#include <atomic>
#include <system_error>
#include <thread>

static std::atomic<int> s_running { 0 };
static std::atomic<int> s_failStarts { 0 };
static std::atomic<uintptr_t> s_nextId { 1 };

uintptr_t plat_BeginThread(PlatThreadFn fn, void* arg)
{
    if (!fn) return PLAT_THREAD_FAILED;
    int fail = s_failStarts.load();
    // A failed exchange reloads fail, so racing starts each use up one failure and the counter
    // stops at 0.
    while (fail > 0 && !s_failStarts.compare_exchange_weak(fail, fail - 1)) {
    }
    if (fail > 0) return PLAT_THREAD_FAILED;
    // Counted before the launch, so a worker that ends at once cannot take the count below zero.
    s_running.fetch_add(1);
    try {
        std::thread t([fn, arg] {
            fn(arg);
            s_running.fetch_sub(1);
        });
        t.detach();
    } catch (const std::system_error&) {
        s_running.fetch_sub(1);
        return PLAT_THREAD_FAILED;
    }
    uintptr_t id = s_nextId.fetch_add(1);
    return id == PLAT_THREAD_FAILED || id == 0 ? s_nextId.fetch_add(2) : id;
}

int plat_RunningThreads()
{
    return s_running.load();
}

void plat_TestFailThreadStarts(int count)
{
    s_failStarts.store(count > 0 ? count : 0);
}
