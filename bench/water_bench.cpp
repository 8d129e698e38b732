// The lake mission's frame against Range Day's, at 1024 x 768 on the OpenGL
// device, headless on Mesa's software renderer, in one run: each mission is
// played by a child process of its own (the game starts once a process) from
// its own entry in the build folder, with the camera held still, and
// game_DrawFrame is timed frame after frame (each one finished on the device,
// so the rasteriser's work is in it). The renderer draws in the calling
// thread (LP_NUM_THREADS=0), so a frame is timed by that thread's processor
// time: other programs on a busy machine do not count. The missions take
// turns, three rounds; the figure is each one's median frame over all rounds
// and the lake's over Range Day's; the aim is 1.5 or less.
//
// Range Day is seen from over the starter terrain's hills looking east and a
// little down (as bench/frame_bench.cpp sees it); Lake Shore from 8 units over
// the water looking east over the lake to its hills, with four wake rings on
// the water, at the default water quality (1: the sky maps and the waves) and
// at quality 2 (the mirrored scene rendered every frame as well).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../tools/shotrun.h"
#include "paired.h"
#include "core/settings.h"
#include "game/gameframe.h"
#include "render/water.h"
#include "soldiers/trackcam.h"
#include "terrain/wake.h"

namespace {

const int32_t kSettleFrames = 5;
const int32_t kTimedFrames = 40;

struct ChildRun
{
    int32_t quality; // -1: as the settings have it
    int32_t rings; // wake rings put on the water before the timing
    double medianMs;
};

int Measure(void* user, int32_t frame)
{
    ChildRun& r = *(ChildRun*)user;
    if (frame == 1 && r.quality >= 0 && r.quality != Water.quality) {
        // A changed setting takes effect as the next mission start would make it.
        GameSettings.water_quality = r.quality;
        water_Release();
        water_Init();
    }
    if (frame == 2)
        for (int32_t i = 0; i < r.rings; i++) wake_Add((4 + 6 * i) << 16, (i - 2) << 16, 1.0f);
    if (frame < kSettleFrames) return SHOTRUN_MORE;
    std::vector<double> ms;
    for (int32_t i = 0; i < kTimedFrames; i++) {
        const double t0 = bench_ThreadSeconds();
        game_DrawFrame();
        d3dtest_Finish(ghw_GetDevice());
        ms.push_back((bench_ThreadSeconds() - t0) * 1000.0);
    }
    r.medianMs = bench_Median(ms);
    return SHOTRUN_DONE;
}

// The mission played in a child; its median frame in milliseconds, or a
// negative value when the child could not run it.
double PlayInChild(const char* mission, const Orient& camera, int32_t quality, int32_t rings, std::string* why)
{
    int fds[2];
    if (pipe(fds) != 0) return -1.0;
    const pid_t pid = fork();
    if (pid < 0) return -1.0;
    if (pid == 0) {
        close(fds[0]);
        setenv("LP_NUM_THREADS", "0", 1);
        trackcam_SetFixedPlace(&camera);
        ChildRun r { quality, rings, -1.0 };
        ShotRun run;
        run.mission = mission;
        run.displayMode = 6; // 1024 x 768
        run.frame = Measure;
        run.user = &r;
        std::string reason;
        if (!shotrun_Run(&run, shotrun_DefaultDataDir(), &reason)) r.medianMs = -2.0;
        const ssize_t n = write(fds[1], &r.medianMs, sizeof r.medianMs);
        _exit(n == (ssize_t)sizeof r.medianMs ? 0 : 3);
    }
    close(fds[1]);
    double ms = -1.0;
    if (read(fds[0], &ms, sizeof ms) != (ssize_t)sizeof ms) ms = -1.0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ms < 0) *why = std::string(mission) + " did not run in its child";
    return ms;
}

void BM_LakeFrameAgainstRangeDay(benchmark::State& state)
{
    const Orient overHills = { -100 << 16, 0, 150 << 16, 0, (BinAngle)(int32_t)(-20.0 / 360.0 * 4294967296.0), 0 };
    const Orient overLake = { -10 << 16, 0, 34 << 16, 0, (BinAngle)(int32_t)(-15.0 / 360.0 * 4294967296.0), 0 };
    for (auto _ : state) {
        std::string why;
        std::vector<double> range, lake1, lake2;
        for (int round = 0; round < 3; round++) {
            range.push_back(PlayInChild("c1m1.bms", overHills, -1, 0, &why));
            lake1.push_back(PlayInChild("ialake.bms", overLake, 1, 4, &why));
            lake2.push_back(PlayInChild("ialake.bms", overLake, 2, 4, &why));
        }
        for (const std::vector<double>* v : { &range, &lake1, &lake2 })
            for (double ms : *v)
                if (ms <= 0) {
                    state.SkipWithError(why.c_str());
                    return;
                }
        const double r = bench_Median(range), l1 = bench_Median(lake1), l2 = bench_Median(lake2);
        state.SetIterationTime(l2 / 1000.0);
        state.counters["range_day_ms"] = r;
        state.counters["lake_q1_ms"] = l1;
        state.counters["lake_q2_ms"] = l2;
        state.counters["ratio_q1"] = l1 / r;
        state.counters["ratio_q2"] = l2 / r;
    }
}
// Nine missions started: one iteration.
BENCHMARK(BM_LakeFrameAgainstRangeDay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
