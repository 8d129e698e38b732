// Runs a writer in a child process that is killed with SIGKILL (as a power
// cut would stop it) when the file layer's safe write reaches a chosen step.
#pragma once
#include <cstdint>

// Forks; the child runs work() with the kill set at step and exits with its
// result. The child's wait status, or -1 when the fork failed.
int test_RunKilledAtStep(int32_t step, int (*work)());
// The same counting every step of every write as one sequence: the child
// is killed at the step'th. `install` (may be null) also hands the counting
// hook to a writer of its own steps.
int test_RunKilledAtCount(int32_t step, int (*work)(), void (*install)(void (*hook)(int32_t)));
