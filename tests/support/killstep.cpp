/*
 * Forks a child that installs a write-step hook, does the work and is killed by that hook at the
 * chosen step. The parent gets the raw wait status: a SIGKILL death, or a normal exit with 0 or 1
 * when the step was never reached.
 */
#include "killstep.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files/files.h"

static int32_t s_killAt;

static void KillHook(int32_t step)
{
    if (step == s_killAt) kill(getpid(), SIGKILL);
}

int test_RunKilledAtStep(int32_t step, int (*work)())
{
    // Output still buffered would be duplicated into the child and could appear twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        s_killAt = step;
        plat_SetWriteStepHook(KillHook);
        _exit(work() == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return status;
}

static int32_t s_steps;

static void CountHook(int32_t)
{
    // Ignores the step's own number, so steps of several writes add up.
    if (++s_steps == s_killAt) kill(getpid(), SIGKILL);
}

int test_RunKilledAtCount(int32_t step, int (*work)(), void (*install)(void (*hook)(int32_t)))
{
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        s_killAt = step;
        s_steps = 0;
        plat_SetWriteStepHook(CountHook);
        if (install) install(CountHook);
        _exit(work() == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return status;
}
