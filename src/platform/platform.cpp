// Process start and end, the command line as Windows hands it over, and SDL
// video, which starts on first use by the thread that will read its events.
#include "platform/platform.h"

#include <atomic>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/d3d8/d3d8impl.h"
#include "platform/win32/internal.h"

static std::string s_commandLine;
static char s_emptyCommandLine[1];
static int s_instanceMarker;

static std::mutex s_videoLock;
static std::atomic<int> s_videoState { 0 }; // 0 not tried, 1 ready, -1 failed
static std::thread::id s_eventThread;
static uint32_t s_wakeEvent;

std::mutex& w32_Lock()
{
    static std::mutex lock;
    return lock;
}

// The names are gathered first and opened after the walk: dlopen inside
// dl_iterate_phdr's callback waits for the loader's lock while the walk
// holds the other one, and a dlopen on another thread at that moment takes
// them the other way round, so both threads would wait for ever.
static int CollectLibrary(struct dl_phdr_info* info, size_t, void* data)
{
    auto* names = (std::vector<std::string>*)data;
    if (info->dlpi_name && info->dlpi_name[0]) names->emplace_back(info->dlpi_name);
    return 0;
}

void plat_KeepLoadedLibraries()
{
    static std::mutex lock;
    static std::unordered_set<std::string> kept;
    std::vector<std::string> names;
    dl_iterate_phdr(CollectLibrary, &names);
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& name : names)
        if (kept.insert(name).second) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// Windows passes one string; an argument with blanks (or none at all) is
// quoted so the game's tokeniser sees it as one word.
static void JoinArguments(int argc, char** argv)
{
    s_commandLine.clear();
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i] ? argv[i] : "";
        if (i > 0) s_commandLine += ' ';
        bool quote = arg[0] == 0 || strpbrk(arg, " \t") != nullptr;
        if (!quote) {
            s_commandLine += arg;
            continue;
        }
        s_commandLine += '"';
        for (const char* p = arg; *p; p++) {
            if (*p == '"') s_commandLine += '\\';
            s_commandLine += *p;
        }
        s_commandLine += '"';
    }
}

int plat_Init(int argc, char** argv)
{
    JoinArguments(argc, argv);
    // The game minimises itself when it loses focus in full screen; SDL must
    // not do it a second time behind its back.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    return 0;
}

void plat_Shutdown()
{
    w32_ResetTimers();
    w32_ResetWindows();
    w32_ResetEvents();
    w32_ResetMessageBoxes();
    d3dgl_DropProbeContext();
    d3dgl_DropParkedContext();
    std::lock_guard<std::mutex> guard(s_videoLock);
    if (s_videoState.load() == 1) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    s_videoState.store(0);
}

void plat_StartAdapterDetection(HWND deviceWindow)
{
    if (plat_DrawsNothing()) return;
    if (d3dtest_Backend() == D3DBACKEND_GL) d3dgl_StartProbe(deviceWindow ? plat_NativeWindow(deviceWindow) : nullptr);
}

HINSTANCE plat_Instance()
{
    return &s_instanceMarker;
}

char* GetCommandLineA()
{
    return s_commandLine.empty() ? s_emptyCommandLine : s_commandLine.data();
}

int w32_EnsureVideo()
{
    int state = s_videoState.load();
    if (state != 0) return state == 1 ? 0 : -1;
    {
        std::lock_guard<std::mutex> guard(s_videoLock);
        state = s_videoState.load();
        if (state == 0) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                fprintf(stderr, "video: %s\n", SDL_GetError());
                s_videoState.store(-1);
                return -1;
            }
            s_eventThread = std::this_thread::get_id();
            if (s_wakeEvent == 0) {
                uint32_t type = SDL_RegisterEvents(1);
                s_wakeEvent = type == (uint32_t)-1 ? (uint32_t)SDL_USEREVENT : type;
            }
            s_videoState.store(1);
            state = 1;
            w32_OnVideoReady();
        }
    }
    return state == 1 ? 0 : -1;
}

int w32_VideoReady()
{
    return s_videoState.load() == 1;
}

int w32_IsEventThread()
{
    return w32_VideoReady() && std::this_thread::get_id() == s_eventThread;
}

std::thread::id w32_EventThread()
{
    return s_eventThread;
}

uint32_t w32_WakeEventType()
{
    return s_wakeEvent;
}

int plat_HasDisplay()
{
    if (w32_EnsureVideo() != 0) return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return 0;
    return strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
}

void* plat_NativeWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    return w ? w->sdl : nullptr;
}

int plat_WindowPixels(HWND hwnd, int* width, int* height)
{
    *width = *height = 0;
    SDL_Window* w = (SDL_Window*)plat_NativeWindow(hwnd);
    if (!w) return -1;
    SDL_GL_GetDrawableSize(w, width, height);
    return 0;
}

int plat_ReadInputLine(char* out, size_t cap)
{
    // Bytes read but not yet handed out; a line longer than the buffer is
    // handed out cut and its rest skipped up to its end.
    static char pending[1024];
    static size_t have;
    static bool ended, skipping;
    if (!out || cap == 0) return -1;
    for (;;) {
        char* nl = (char*)memchr(pending, '\n', have);
        if (nl) {
            const size_t len = (size_t)(nl - pending);
            const bool skip = skipping;
            skipping = false;
            if (!skip) {
                size_t n = len < cap - 1 ? len : cap - 1;
                memcpy(out, pending, n);
                if (n > 0 && out[n - 1] == '\r') n--;
                out[n] = 0;
            }
            memmove(pending, nl + 1, have - len - 1);
            have -= len + 1;
            if (!skip) return 1;
            continue;
        }
        if (have == sizeof pending) {
            // No line end in a full buffer: hand it out cut, skip the rest.
            size_t n = have < cap - 1 ? have : cap - 1;
            memcpy(out, pending, n);
            out[n] = 0;
            have = 0;
            skipping = true;
            return 1;
        }
        if (ended) return -1;
        pollfd p { 0, POLLIN, 0 };
        if (poll(&p, 1, 0) <= 0) return 0;
        const ssize_t got = read(0, pending + have, sizeof pending - have);
        if (got <= 0) {
            ended = true;
            if (have == 0) return -1;
            pending[have++] = '\n'; // the last line without its end
            continue;
        }
        have += (size_t)got;
    }
}
