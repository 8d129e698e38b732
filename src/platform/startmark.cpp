// Start-up marks for the start-up timing script: with KVQ_STARTUP_TRACE
// naming a file, the first time each mark is reached its name and the
// monotonic clock in nanoseconds are appended as one line ("123456 loop").
// The script takes its own clock reading just before it starts the process,
// so the two subtract. Without the variable a mark costs one flag test.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

enum
{
    MARK_MAX = 96,
    MARK_NAME = 48
};

static int s_state; // 0 not looked at, 1 tracing, -1 off
static char s_path[512];
static char s_done[MARK_MAX][MARK_NAME];
static int s_doneCount;

static int Tracing()
{
    if (s_state == 0) {
        const char* path = getenv("KVQ_STARTUP_TRACE");
        size_t n = path ? strlen(path) : 0;
        s_state = n > 0 && n < sizeof s_path ? 1 : -1;
        if (s_state == 1) memcpy(s_path, path, n + 1);
    }
    return s_state == 1;
}

void plat_StartupMark(const char* name)
{
    // Marks may come from any thread.
    static std::mutex lock;
    // Opened once: the game's seventy marks are not to pay an open and a
    // close each beside the floor program's two.
    static int fd = -1;
    std::lock_guard<std::mutex> guard(lock);
    if (!Tracing() || !name) return;
    for (int i = 0; i < s_doneCount; i++)
        if (strncmp(s_done[i], name, MARK_NAME - 1) == 0) return;
    if (s_doneCount == MARK_MAX) return;
    snprintf(s_done[s_doneCount++], MARK_NAME, "%s", name);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[80];
    int len = snprintf(line, sizeof line, "%lld %.*s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
        MARK_NAME - 1, name);
    if (len <= 0 || len >= (int)sizeof line) return;
    if (fd < 0) fd = open(s_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write of a short line with O_APPEND: a reader never sees half a line.
    ssize_t put = write(fd, line, (size_t)len);
    (void)put;
}

// The least program that shows a frame: SDL video, a window of the size with
// an OpenGL 3.3 core context on it (the game's attributes), one clear and one
// swap, then the "present" mark.
int plat_RunStartupFloor(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "startup floor: no video (%s)\n", SDL_GetError());
        return -1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* w = SDL_CreateWindow("kvq startup floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    if (ctx) plat_KeepLoadedLibraries();
    typedef void (*ClearColorFn)(float, float, float, float);
    typedef void (*ClearFn)(unsigned);
    ClearColorFn clearColor = ctx ? (ClearColorFn)SDL_GL_GetProcAddress("glClearColor") : nullptr;
    ClearFn clear = ctx ? (ClearFn)SDL_GL_GetProcAddress("glClear") : nullptr;
    int rc = -1;
    if (!clearColor || !clear) {
        fprintf(stderr, "startup floor: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
    } else {
        clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        clear(0x00004000); // GL_COLOR_BUFFER_BIT
        SDL_GL_SwapWindow(w);
        plat_StartupMark("present");
        plat_StartupMark("frame");
        rc = 0;
    }
    if (ctx) SDL_GL_DeleteContext(ctx);
    if (w) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return rc;
}
