// The C run-time's thread start as the network library uses it: a detached
// worker that runs one function and ends, with nothing to join. Threads that
// are still running are counted, so tests can see that none is left behind.
#pragma once
#include <cstdint>

typedef void (*PlatThreadFn)(void* arg);
enum : uintptr_t { PLAT_THREAD_FAILED = (uintptr_t)-1 };

// _beginthread: starts fn(arg); a non-zero id, or PLAT_THREAD_FAILED when no
// thread could be started.
uintptr_t plat_BeginThread(PlatThreadFn fn, void* arg);
// Threads started here that have not returned yet.
int plat_RunningThreads();
// Tests: the next `count` starts fail as if the system had no thread left.
void plat_TestFailThreadStarts(int count);
