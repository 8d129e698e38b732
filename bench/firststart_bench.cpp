// The game as a new player gets it on this machine: a first start (no
// settings), whose video test times its trial frames on the adapter and
// chooses the resolution, antialiasing and detail levels; then the game at
// exactly those settings, on the OpenGL device, headless on the offscreen
// video driver (Mesa's software renderer here, with its rasteriser threads as
// a player has them), on the real clock:
//
// BM_MenusAtFirstStartSettings: the menus with their background mission
// (the 3-D scene behind "Startup"), frames counted over FPS_SECONDS seconds
// after a settling time. BM_RangeDayAtFirstStartSettings: the first campaign
// mission started as the menus start it, its frames counted the same way.
//
// Counters: trial_fps, the rate the video test measured for its choice;
// game_fps, the median of the frames presented in each second; fps_over_30,
// game_fps over the 30 frames a second the choice promises (1 or more: kept);
// res_code, antialias and tier, the choice (display-mode code, samples with
// 1 for none, detail tier 0 highest).
//
// The game runs once a process: each benchmark runs it in a child process of
// its own, which hands its figures back through a pipe.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/shotrun.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "game/startup.h"
#include "game/vidtest.h"
#include "mission/cine.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

enum
{
    // The mission's or background's first frames load and cache: the
    // counting starts after these seconds or frames, whichever come first.
    SETTLE_SECONDS = 2,
    SETTLE_FRAMES = 30,
    FPS_SECONDS = 6,
    MISSION_FRAMES = 200,
};

struct Figures
{
    int32_t ok; // 1 when the frames were counted
    double trialRate;
    int32_t code, antialias, tier;
    int32_t width, height; // the display the game ran at
    double fps; // median frames a second
    double low; // the slowest second's frames
};

struct Run
{
    int mission; // 0 the menus, 1 Range Day
    bool started = false, counting = false;
    Clock::time_point start, window;
    int32_t frames = 0, settleFrames = 0, counted = 0;
    std::vector<double> perSecond;
    Figures fig {};
};
Run g_run;

// The figures from the seconds counted so far.
void Finish()
{
    Run& r = g_run;
    if (r.fig.ok || r.perSecond.empty()) return;
    std::vector<double> v = r.perSecond;
    std::sort(v.begin(), v.end());
    r.fig.fps = v[v.size() / 2];
    r.fig.low = v.front();
    r.fig.width = SysSettings.displayWidth;
    r.fig.height = SysSettings.displayHeight;
    r.fig.ok = 1;
}

void OnFrame()
{
    Run& r = g_run;
    const bool inMission = StateStack.current == &GameLoopState;
    const Clock::time_point now = Clock::now();
    if (r.mission != (inMission ? 1 : 0)) {
        // Back on the menus after the mission: what was counted, and the quit.
        if (r.mission && r.counting) {
            // A part second at the end counts when it is a fair sample.
            const double part = std::chrono::duration<double>(now - r.window).count();
            if (part > 0.25 && r.frames > 0 && !r.fig.ok) r.perSecond.push_back(r.frames / part);
            Finish();
            frontend_RequestQuit();
        }
        return;
    }
    if (!r.started) {
        r.started = true;
        r.start = now;
        return;
    }
    if (!r.counting) {
        if (++r.settleFrames < SETTLE_FRAMES && now - r.start < std::chrono::seconds(SETTLE_SECONDS)) return;
        r.counting = true;
        r.window = now;
        r.frames = 0;
        return;
    }
    r.frames++;
    r.counted++;
    const double s = std::chrono::duration<double>(now - r.window).count();
    // The mission's frames: a fixed number, well inside its first seconds
    // of game time (the patrol's first shots end a mission the player does
    // not play), then the mission is ended as its escape command ends it.
    if (r.mission && r.counted >= MISSION_FRAMES && !r.fig.ok) {
        if (s > 0.25) r.perSecond.push_back(r.frames / s);
        Finish();
        MissionEndCode = 1;
        return;
    }
    if (s < 1.0 || r.fig.ok) return;
    r.perSecond.push_back(r.frames / s);
    r.frames = 0;
    r.window = now;
    if ((int)r.perSecond.size() < FPS_SECONDS) return;
    Finish();
    if (inMission)
        MissionEndCode = 1;
    else
        frontend_RequestQuit();
}

// Range Day runs on the test clock, moved on by one update (16 ms) a frame
// as the frame benchmark's mission does: its frames are timed on the real
// clock, and a loaded machine's slow second does not make the game skip
// ahead. The menus' own frames move it on too.
FrontendHook g_menuFrame;

void MenuFrame()
{
    plat_AdvanceTestClock(16);
    if (g_menuFrame) g_menuFrame();
}

void MissionFrame()
{
    if (StateStack.current == &GameLoopState) plat_AdvanceTestClock(16);
    OnFrame();
}

void Trace(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) {
        const VidTrialResult* t = vid_LastTrial();
        g_run.fig.trialRate = t->rate;
        g_run.fig.code = t->code;
        g_run.fig.antialias = t->antialias;
        g_run.fig.tier = t->tier;
        // The intro movie is not what is measured; the mission the setting
        // names starts after it (it is offered when the menus first open).
        if (!g_run.mission) GameSettings.no_anim = 1;
        GameFrameDoneHook = OnFrame;
        if (g_run.mission) {
            g_menuFrame = frontend_ClearScreenHook;
            frontend_ClearScreenHook = MenuFrame;
            GameFrameDoneHook = MissionFrame;
        }
    }
}

// The child: a first start in a scratch settings folder, then the frames.
[[noreturn]] void Child(int mission, int out)
{
    g_run = Run {};
    g_run.mission = mission;
    const std::string dir = shotrun_DefaultDataDir();
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    char home[] = "/tmp/kvqfirst.XXXXXX";
    if (ec || !std::filesystem::exists("resource.pff") || std::filesystem::exists("_VIDTEST.TXT")
        || !mkdtemp(home))
        _exit(2);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("KVQ_DSOUND", "none", 0);
    setenv("KVQ_HOME", home, 1);
    if (mission) {
        setenv(MISSION_SETTING, "c1m1.bms", 1);
        // The frames measured are the player's view, not the opening's.
        CineOpeningsOff = 1;
        plat_UseTestClock(1);
        plat_SetTestClock(10000);
        // The mission named by the setting starts for a pilot the settings
        // know: a settings file that names no adapter, so that the video
        // test runs as on a first start and chooses the settings.
        const std::string cfg = std::string(home) + "/kvq.cfg";
        FILE* f = fopen(cfg.c_str(), "w");
        if (!f || fputs("version = 8\n", f) < 0 || fclose(f) != 0) _exit(2);
    } else {
        unsetenv(MISSION_SETTING);
    }
    d3dtest_SetBackend(D3DBACKEND_GL);
    game_SetStartupTrace(Trace);
    static char arg0[] = "kvq", arg1[] = "/w";
    char* argv[] = { arg0, arg1 };
    plat_Init(2, argv);
    WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    tool_RemoveDir(home);
    const ssize_t n = write(out, &g_run.fig, sizeof g_run.fig);
    _exit(n == (ssize_t)sizeof g_run.fig ? 0 : 3);
}

void Measure(benchmark::State& state, int mission)
{
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Child(mission, fds[1]);
    }
    close(fds[1]);
    Figures f {};
    const ssize_t n = pid > 0 ? read(fds[0], &f, sizeof f) : -1;
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (n != (ssize_t)sizeof f || !f.ok) {
        state.SkipWithError(mission ? "Range Day never ran its frames" : "the menus never ran their frames");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.counters["trial_fps"] = f.trialRate;
    state.counters["game_fps"] = f.fps;
    state.counters["slowest_second_fps"] = f.low;
    state.counters["fps_over_30"] = f.fps / VID_TARGET_RATE;
    state.counters["res_code"] = f.code;
    state.counters["width"] = f.width;
    state.counters["antialias"] = f.antialias;
    state.counters["tier"] = f.tier;
}

void BM_MenusAtFirstStartSettings(benchmark::State& state)
{
    Measure(state, 0);
}
BENCHMARK(BM_MenusAtFirstStartSettings)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

void BM_RangeDayAtFirstStartSettings(benchmark::State& state)
{
    Measure(state, 1);
}
BENCHMARK(BM_RangeDayAtFirstStartSettings)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace
