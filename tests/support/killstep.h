// Runs a writer in a child process that is killed with SIGKILL (as a power
// cut would stop it) when the file layer's safe write reaches a chosen step.
#pragma once
#include <cstdint>

// Forks; the child runs work() with the kill set at step and exits with its
// result. The child's wait status, or -1 when the fork failed.
int test_RunKilledAtStep(int32_t step, int (*work)());
