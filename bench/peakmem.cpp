// peakmem PROGRAM ARGS...: runs PROGRAM and prints its peak resident memory
// in kB on stderr ("peak_kb N"), exiting with its status.
// A parent's rusage of a child it spawned is no use for that: Linux carries
// the memory high-water mark across execve, and a child spawned from a large
// process (a benchmark holding its test data) starts at its parent's size.
// This program is small when it forks, so its child's mark is the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: peakmem PROGRAM ARGS...\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage use = {};
    if (wait4(pid, &status, 0, &use) != pid) return 1;
    fprintf(stderr, "peak_kb %ld\n", use.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
