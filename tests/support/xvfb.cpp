// An Xvfb server of a test's own: see xvfb.h.
#include "support/xvfb.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/d3d8/d3d8test.h"
#include "support/testfs.h"

int Xvfb::Start(int width, int height)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) return -1;
    // Servers that other tests start beside this one can take the display
    // number it chose between its check and its lock; it then ends at once,
    // and a fresh start picks another number.
    for (int attempt = 0; attempt < 3; attempt++) {
        const int display = StartOnce(width, height);
        if (display >= 0) return display;
        Stop();
    }
    return -1;
}

int Xvfb::StartOnce(int width, int height)
{
    const char* path = "/usr/bin/Xvfb";
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_ = fork();
    if (pid_ == 0) {
        test_DieWithParent();
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execl(path, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "+extension", "GLX", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    // The server writes its display number once it takes connections.
    for (int waited = 0; pid_ > 0 && waited < 60000;) {
        pollfd p { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    return number.empty() ? -1 : atoi(number.c_str());
}

void Xvfb::Stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

static void Restore(const char* name, bool had, const std::string& value)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

bool XvfbGameRunTest::StartDisplay(int width, int height)
{
    const int display = xvfb.Start(width, height);
    if (display < 0) return false;
    const char* driver = getenv("SDL_VIDEODRIVER");
    const char* x = getenv("DISPLAY");
    hadDriver_ = driver != nullptr;
    hadDisplay_ = x != nullptr;
    oldDriver_ = driver ? driver : "";
    oldDisplay_ = x ? x : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    return true;
}

void XvfbGameRunTest::TearDown()
{
    gamerun_UseOpenGl(0);
    gamerun_Backend = D3DBACKEND_RECORD;
    gamerun_StepHook = nullptr;
    Restore("SDL_VIDEODRIVER", hadDriver_, oldDriver_);
    Restore("DISPLAY", hadDisplay_, oldDisplay_);
    hadDriver_ = hadDisplay_ = false;
    xvfb.Stop();
    GameRunTest::TearDown();
}
