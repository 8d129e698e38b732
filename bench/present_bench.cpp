// The menu's frames against the least frames a window can show, on the game's
// own OpenGL device, headless on Mesa's software renderer: the game started
// from its own entry in the build folder, and on its first menu frame the
// benchmark takes over. Each frame is finished and timed by the thread's
// processor time. llvmpipe rasterises on the calling thread here
// (LP_NUM_THREADS=0), so its work is in every figure. The menus' background
// mission is not started: the frames measured are the menus' own, and the
// seconds on the real clock count menu frames.
//
// BM_MenuFrameOverFloor draws runs of frames of one kind in turn: floor
// frames (the window cleared and swapped straight in OpenGL), menu frames as
// the game draws them (frontend_Render: the clear, the menu screen, the
// present) with the menu at rest, and the same menu frames with the device
// made to draw every one (as while the menu changes). menu_over_floor is the
// median menu frame at rest over the floor's (the device draws a frame that
// repeats the ones before it once, and then only keeps the window as it is:
// rest_matched_share says how many timed frames it did not draw);
// drawn_menu_over_floor the same for frames drawn every time, with the game's
// gamma (its ramp goes through a pass at each present);
// identity_menu_over_floor the drawn ones with the ramp at the identity.
// Then the menus run on the real clock for ten seconds, a second with the
// loop's pacing and a second without in turn: menu_fps and unpaced_fps are
// the medians of the frames presented in each second (the menus update 62.5
// times a second); paced_per_update and unpaced_per_update the medians of
// the frames presented per update, which a loaded machine moves less.
//
// BM_EmptyFrameOverFloor: empty frames (the menu's clear and the present
// alone: what the device itself does at each frame it draws) in turns with
// floor frames; empty_over_floor with the game's gamma,
// identity_empty_over_floor with the ramp at the identity.
//
// BM_MenuFrameOverReplay: the drawn menu frame in turns with the same frame's
// OpenGL calls made again with none of our code between them
// (d3dtest_CaptureFrame); menu_over_replay.
#include <benchmark/benchmark.h>

#include "../tools/shotrun.h"
#include "frontend/cfgfile.h"
#include "frontend/menucallback.h"
#include "gfx/ghw.h"
#include "paired.h"
#include "platform/d3d8/d3d8testgl.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
enum
{
    FPS_WINDOWS = 10,
    IDENTITY_ROUNDS = 300,
    EMPTY_ROUNDS = 1000, // empty frames are short: more of them steady the medians
    BLOCK = 50,
    WARM = 5
};

// What a benchmark measures on the first menu frame; whether the seconds on
// the real clock follow.
using MeasureFn = void (*)(benchmark::State&);
benchmark::State* g_state;
MeasureFn g_measure;
int g_withFps;
FrontendHook g_menuFrame;
int g_measured;

struct FpsRun
{
    int window; // 0..FPS_WINDOWS-1; even windows paced
    int frames;
    int started;
    Clock::time_point start;
    uint32_t steps; // the loop's step counter at the window's start
    std::vector<double> paced, unpaced, pacedPer, unpacedPer;
};
FpsRun g_fps;

double Timed(void (*step)(IDirect3DDevice8*), IDirect3DDevice8* dev)
{
    const double t = bench_ThreadSeconds();
    step(dev);
    return bench_ThreadSeconds() - t;
}

void FloorFrame(IDirect3DDevice8* dev)
{
    d3dtest_PresentFloor(dev);
    d3dtest_Finish(dev);
}

void MenuFrame(IDirect3DDevice8* dev)
{
    g_menuFrame();
    d3dtest_Finish(dev);
}

// The device's own share: the menu's clear and a present of an empty frame.
void EmptyFrame(IDirect3DDevice8* dev)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    d3dtest_Finish(dev);
}

void ReplayFrame(IDirect3DDevice8* dev)
{
    d3dtest_ReplayCapture(dev);
    d3dtest_Finish(dev);
}

// Rounds of a base frame and a subject frame in turns as to which goes first
// (one round each iteration; the subject's time is the iteration's), then
// `extra` more rounds; each one's median in seconds.
PairedTimes Rounds(benchmark::State* state, int extra, void (*base)(IDirect3DDevice8*),
    void (*subject)(IDirect3DDevice8*), IDirect3DDevice8* dev)
{
    std::vector<double> bases, subjects;
    int r = 0;
    auto round = [&] {
        if (r++ % 2) {
            subjects.push_back(Timed(subject, dev));
            bases.push_back(Timed(base, dev));
        } else {
            bases.push_back(Timed(base, dev));
            subjects.push_back(Timed(subject, dev));
        }
    };
    for (int w = 0; w < WARM; w++) {
        base(dev);
        subject(dev);
    }
    if (state)
        for (auto _ : *state) {
            round();
            state->SetIterationTime(subjects.back());
        }
    for (int i = 0; i < extra; i++)
        round();
    return PairedTimes { bench_Median(bases), bench_Median(subjects) };
}

void BackBufferSize(benchmark::State& state, IDirect3DDevice8* dev)
{
    IDirect3DSurface8* bb = nullptr;
    D3DSURFACE_DESC desc {};
    if (dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) == D3D_OK && bb) {
        bb->GetDesc(&desc);
        bb->Release();
    }
    state.counters["width"] = desc.Width;
    state.counters["height"] = desc.Height;
}

void MeasureMenu(benchmark::State& state)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    FloorFrame(dev);
    MenuFrame(dev);
    // Runs of BLOCK frames of one kind in turn: the floor, the menu at rest
    // (the device draws a frame that repeats the ones before it only once),
    // the menu drawn at every frame (as while it changes). The first WARM
    // frames of a run are not timed: the device needs two equal frames
    // before it holds one back.
    std::vector<double> floors, menus, drawn;
    int restTimed = 0, restMatched = 0;
    int i = 0;
    for (auto _ : state) {
        const int kind = (i / BLOCK) % 3, pos = i % BLOCK;
        i++;
        if (pos == 0)
            d3dtest_HoldFrames(dev, kind == 1);
        std::vector<double>* into = kind == 0 ? &floors : kind == 1 ? &menus : &drawn;
        const uint64_t matched = d3dtest_FramesMatched(dev);
        const double t = Timed(kind == 0 ? FloorFrame : MenuFrame, dev);
        state.SetIterationTime(t);
        if (pos >= WARM) {
            into->push_back(t);
            if (kind == 1) {
                restTimed++;
                restMatched += d3dtest_FramesMatched(dev) > matched;
            }
        }
    }
    d3dtest_HoldFrames(dev, 0);
    const double f = bench_Median(floors), m = bench_Median(drawn), rest = bench_Median(menus);
    state.counters["rest_menu_us"] = rest * 1e6;
    state.counters["menu_over_floor"] = f > 0 ? rest / f : 0;
    // Of the timed frames at rest, those that the device did not draw.
    state.counters["rest_matched_share"] = restTimed ? (double)restMatched / restTimed : 0;
    state.counters["floor_us"] = f * 1e6;
    state.counters["drawn_menu_us"] = m * 1e6;
    state.counters["drawn_menu_over_floor"] = f > 0 ? m / f : 0;
    // The same frames with the ramp at the identity (gamma 1.0): the
    // present's pass then copies without the ramp's lookups.
    const float gamma = GameSettings.gamma;
    ghw_SetGamma(1.0f);
    const PairedTimes id = Rounds(nullptr, IDENTITY_ROUNDS, FloorFrame, MenuFrame, dev);
    ghw_SetGamma(gamma);
    state.counters["identity_menu_us"] = id.subject * 1e6;
    state.counters["identity_menu_over_floor"] = id.base > 0 ? id.subject / id.base : 0;
    d3dtest_HoldFrames(dev, 1);
    BackBufferSize(state, dev);
}

void MeasureEmpty(benchmark::State& state)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    d3dtest_HoldFrames(dev, 0);
    const PairedTimes t = Rounds(&state, 0, FloorFrame, EmptyFrame, dev);
    bench_Report(state, t, "floor", "empty", "empty_over_floor");
    // With the ramp at the identity (gamma 1.0).
    const float gamma = GameSettings.gamma;
    ghw_SetGamma(1.0f);
    const PairedTimes id = Rounds(nullptr, EMPTY_ROUNDS, FloorFrame, EmptyFrame, dev);
    ghw_SetGamma(gamma);
    bench_Report(state, id, "identity_floor", "identity_empty", "identity_empty_over_floor");
    d3dtest_HoldFrames(dev, 1);
    BackBufferSize(state, dev);
}

// The like-for-like floor of a drawn menu frame: its own OpenGL calls (the
// draws of its quads and the present's pass) captured once and made again
// with none of our code in between.
void MeasureReplay(benchmark::State& state)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    d3dtest_HoldFrames(dev, 0);
    MenuFrame(dev);
    int captured = -1;
    for (int tries = 0; tries < 5 && captured <= 0; tries++) {
        d3dtest_CaptureFrame(dev);
        MenuFrame(dev);
        captured = d3dtest_CapturedCalls(dev);
    }
    if (captured <= 0) {
        state.SkipWithError("the menu frame could not be captured");
        for (auto _ : state) {
        }
    } else {
        const PairedTimes t = Rounds(&state, 0, ReplayFrame, MenuFrame, dev);
        bench_Report(state, t, "replay", "menu", "menu_over_replay");
        state.counters["replay_calls"] = captured;
    }
    d3dtest_HoldFrames(dev, 1);
    BackBufferSize(state, dev);
}

// One frame of the seconds on the real clock; the quit once they are done.
void CountFrame()
{
    const Clock::time_point now = Clock::now();
    if (!g_fps.started) {
        // The first pass on the real clock catches up on the test clock's
        // time; counting starts after it.
        g_fps.started = 1;
        g_fps.start = now;
        g_fps.steps = GameLoop.stepCounter;
        LoopPacing = 1;
        return;
    }
    g_fps.frames++;
    const double s = std::chrono::duration<double>(now - g_fps.start).count();
    if (s < 1.0) return;
    const double updates = (GameLoop.stepCounter - g_fps.steps) / 4.0;
    const int paced = g_fps.window % 2 == 0;
    (paced ? g_fps.paced : g_fps.unpaced).push_back(g_fps.frames / s);
    (paced ? g_fps.pacedPer : g_fps.unpacedPer).push_back(updates > 0 ? g_fps.frames / updates : 0);
    g_fps.window++;
    g_fps.frames = 0;
    g_fps.start = now;
    g_fps.steps = GameLoop.stepCounter;
    LoopPacing = g_fps.window % 2 == 0 ? 1 : 0;
    if (g_fps.window >= FPS_WINDOWS) {
        LoopPacing = 1;
        frontend_RequestQuit();
    }
}

void OnMenuFrame()
{
    if (!g_measured && g_state) {
        plat_AdvanceTestClock(16);
        g_measure(*g_state);
        g_measured = 1;
        g_fps = FpsRun {};
        plat_UseTestClock(0);
        if (!g_withFps)
            frontend_RequestQuit();
        return;
    }
    if (g_menuFrame) g_menuFrame();
    CountFrame();
}

void Trace(const char* step)
{
    shotrun_SkipVideoTest(step);
    if (strcmp(step, "main: main loop") == 0) {
        g_menuFrame = frontend_ClearScreenHook;
        frontend_ClearScreenHook = OnMenuFrame;
        GameSettings.no_anim = 1; // the menu's frames are measured, not the intro's
        // Its frames would not be the menus' (nor reach the hook).
        menucb_BackgroundMissionHook = nullptr;
    }
}

// The game starts once a process. Every benchmark run after the first runs
// this program again for one run of its own and reports that run's counters
// and time: each run is then a game started afresh, as the first is.
int g_runs;

bool RunAgain(benchmark::State& state, const char* name)
{
    char out[] = "/tmp/kvqpresent.XXXXXX";
    const int fd = mkstemp(out);
    if (fd < 0) return false;
    close(fd);
    std::string self = "/proc/self/exe", filter = std::string("--benchmark_filter=^") + name + "/",
                reps = "--benchmark_repetitions=1", to = std::string("--benchmark_out=") + out,
                format = "--benchmark_out_format=json";
    char* argv[] = { self.data(), filter.data(), reps.data(), to.data(), format.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = 0;
    const bool ran = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0
        && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The run's own lines, "name": number, from its one benchmark entry.
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    unlink(out);
    if (!ran) return false;
    const std::string json = text.str();
    const size_t from = json.find("\"benchmarks\"");
    if (from == std::string::npos || json.find("\"error_occurred\"", from) != std::string::npos) return false;
    double realTime = -1, iterations = 0;
    std::istringstream lines(json.substr(from));
    for (std::string line; std::getline(lines, line);) {
        const size_t q0 = line.find('"'), q1 = q0 == std::string::npos ? q0 : line.find('"', q0 + 1);
        if (q1 == std::string::npos || line.compare(q1 + 1, 2, ": ") != 0) continue;
        const std::string key = line.substr(q0 + 1, q1 - q0 - 1), value = line.substr(q1 + 3);
        char* end = nullptr;
        const double v = strtod(value.c_str(), &end);
        if (end == value.c_str()) continue; // a text or a record
        if (key == "real_time")
            realTime = v;
        else if (key == "iterations")
            iterations = v;
        else if (key != "family_index" && key != "per_family_instance_index" && key != "repetitions"
            && key != "repetition_index" && key != "threads" && key != "cpu_time")
            state.counters[key] = v;
    }
    if (realTime < 0 || iterations <= 0) return false;
    // real_time is per iteration, in the benchmark's unit (milliseconds).
    for (auto _ : state)
        state.SetIterationTime(realTime / 1000.0);
    return true;
}

// Starts the game and measures on its first menu frame; false when the run
// could not be made (the reason given to the state).
bool RunGame(benchmark::State& state, const char* name, MeasureFn measure, int withFps)
{
    if (g_runs++ > 0) {
        if (!RunAgain(state, name)) state.SkipWithError("the run of this repetition failed");
        return false;
    }
    g_state = &state;
    g_measure = measure;
    g_withFps = withFps;
    g_measured = 0;
    setenv("LP_NUM_THREADS", "0", 1);
    const std::string dir = shotrun_DefaultDataDir();
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    if (ec || !std::filesystem::exists("resource.pff")) {
        state.SkipWithError("not in the game's data folder");
        return false;
    }
    char home[] = "/tmp/kvqhome.XXXXXX";
    if (!mkdtemp(home)) {
        state.SkipWithError("no scratch folder");
        return false;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("KVQ_DSOUND", "none", 0);
    setenv("KVQ_HOME", home, 1);
    unsetenv(MISSION_SETTING);
    plat_UseTestClock(1);
    plat_SetTestClock(10000);
    d3dtest_SetBackend(D3DBACKEND_GL);
    game_SetStartupTrace(Trace);
    static char arg0[] = "kvq", arg1[] = "/w";
    char* argv[] = { arg0, arg1 };
    plat_Init(2, argv);
    WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    game_SetStartupTrace(nullptr);
    tool_RemoveDir(home);
    if (!g_measured) {
        state.SkipWithError("the menu never drew");
        return false;
    }
    return true;
}

void BM_MenuFrameOverFloor(benchmark::State& state)
{
    if (!RunGame(state, "BM_MenuFrameOverFloor", MeasureMenu, 1)) return;
    state.counters["menu_fps"] = bench_Median(g_fps.paced);
    state.counters["unpaced_fps"] = bench_Median(g_fps.unpaced);
    state.counters["paced_per_update"] = bench_Median(g_fps.pacedPer);
    state.counters["unpaced_per_update"] = bench_Median(g_fps.unpacedPer);
}
// One run of 750 frames a repetition, each frame's processor time its time.
BENCHMARK(BM_MenuFrameOverFloor)->Iterations(750)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_EmptyFrameOverFloor(benchmark::State& state)
{
    RunGame(state, "BM_EmptyFrameOverFloor", MeasureEmpty, 0);
}
// One round (a floor frame and an empty one) an iteration, the empty frame's
// processor time its time.
BENCHMARK(BM_EmptyFrameOverFloor)->Iterations(EMPTY_ROUNDS)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MenuFrameOverReplay(benchmark::State& state)
{
    RunGame(state, "BM_MenuFrameOverReplay", MeasureReplay, 0);
}
// One round (a replay and a drawn menu frame) an iteration, the menu frame's
// processor time its time.
BENCHMARK(BM_MenuFrameOverReplay)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
