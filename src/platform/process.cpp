// Starting other programs: see process.h.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Starts another program as a child process and lets the caller poll for its end.
// plat_StartProgram checks the path, opens the output file, spawns the child writing to it and
// returns the process id, which plat_ProgramEnded then takes to collect the exit status. The
// folder lookup stands apart and depends only on the test override, two statics held without a
// lock.
extern char** environ;

static std::string s_testFolder;
// Kept apart from the text because "" is itself a valid override: the lookup then answers "".
static bool s_testFolderSet;

void plat_TestSetProgramFolder(const char* folder)
{
    s_testFolderSet = folder != nullptr;
    s_testFolder = folder ? folder : "";
    if (s_testFolderSet && !s_testFolder.empty() && s_testFolder.back() != '/') s_testFolder += '/';
}

static int CopyOut(char* out, size_t cap, const std::string& text)
{
    if (!out || cap == 0) return 0;
    // The text fits whole or not at all: 10 characters need a `cap` of 11, and a smaller buffer
    // gets "" and 0.
    if (text.size() >= cap) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int plat_ProgramFolder(char* out, size_t cap)
{
    if (s_testFolderSet) return CopyOut(out, cap, s_testFolder);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return CopyOut(out, cap, "");
    // readlink writes no terminator, hence the byte held back above.
    self[n] = 0;
    char* slash = strrchr(self, '/');
    if (!slash) return CopyOut(out, cap, "");
    slash[1] = 0;
    return CopyOut(out, cap, self);
}

int plat_IsRunnableProgram(const char* path)
{
    struct stat st;
    if (!path || !path[0] || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return access(path, X_OK) == 0 ? 1 : 0;
}

// The output file: opened without following a link and without blocking on
// a pipe, then emptied only once it is known to be a regular file.
static int OpenOutput(const char* outputPath)
{
    const int fd = open(outputPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    // The child shares this open file's status flags, so O_NONBLOCK would reach it too.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int32_t plat_StartProgram(const char* path, const char* const* argv, const char* outputPath)
{
    if (!plat_IsRunnableProgram(path) || !argv || !argv[0] || !outputPath) return -1;
    const int out = OpenOutput(outputPath);
    if (out < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses close-on-exec, so descriptor 1 survives into the program.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    // Every descriptor above the standard three: the game's files, sockets
    // and the display connection stay the game's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path, &actions, nullptr, (char* const*)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    return rc == 0 && pid > 0 ? (int32_t)pid : -1;
}

int plat_ProgramEnded(int32_t id, uint32_t waitMs, int* code)
{
    if (id <= 0) return -1;
    // Looks before it sleeps: waitMs 0 is a single look, 3 is four looks with three sleeps
    // between.
    for (uint32_t waited = 0;; waited++) {
        int status = 0;
        const pid_t done = waitpid((pid_t)id, &status, WNOHANG);
        if (done < 0) return -1;
        // This collects the child, so its id must not be asked about again.
        if (done == (pid_t)id) {
            if (code)
                *code = WIFEXITED(status) ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : 0;
            return 1;
        }
        if (waited >= waitMs) return 0;
        const timespec ms = { 0, 1000000 };
        nanosleep(&ms, nullptr);
    }
}
