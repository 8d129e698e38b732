// A mission's frame at 1024 x 768 on the OpenGL device against the same
// OpenGL calls made again with none of our code in between (the replay
// floor), headless on Mesa's software renderer. The game starts from its own
// entry in the build folder (tools/shotrun.h) on the mission and, after some
// settling frames, one drawn frame's calls are captured (d3dtest_CaptureFrame);
// then rounds of one game_DrawFrame (everything the game does to draw and
// present a frame) and one replay of the captured calls run in turns, each
// finished on the device and timed by the wall clock and by the process's
// processor time (Mesa's rasteriser threads count there).
//
//   frame_replay [--mission FILE] [--settle K] [--pairs N] [--blocks B] [--data DIR]
//
// The pairs come in B blocks; each block's ratio is its median frame over
// its median replay, and the line "frame over replay" gives the median of
// the blocks' ratios and their range, by the wall clock and by processor time.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/shotrun.h"
#include "game/gameframe.h"
#include "paired.h"
#include "platform/d3d8/d3d8testgl.h"

namespace {

struct Replay
{
    int32_t settle = 30, pairs = 40, blocks = 5;
    int captured = -1, tries = 0;
    std::vector<double> wallRatio, cpuRatio, frameMs, replayMs;
    std::string failure;
};

double Seconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct Times
{
    double wall, cpu;
};

template <class Step> Times Timed(Step step)
{
    const double w = Seconds(CLOCK_MONOTONIC), c = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    step();
    d3dtest_Finish(ghw_GetDevice());
    return { Seconds(CLOCK_MONOTONIC) - w, Seconds(CLOCK_PROCESS_CPUTIME_ID) - c };
}

void Measure(Replay* r)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    // Every frame drawn: a frame that repeats the ones before it is
    // otherwise held back and not drawn at all.
    const int hold = d3dtest_HoldFrames(dev, 0);
    auto frame = [] { game_DrawFrame(); };
    auto replay = [dev] { d3dtest_ReplayCapture(dev); };
    for (int b = 0; b < r->blocks; b++) {
        std::vector<double> fw, fc, rw, rc;
        for (int i = 0; i < r->pairs; i++) {
            Times f, p;
            if (i % 2 == 0) {
                f = Timed(frame);
                p = Timed(replay);
            } else {
                p = Timed(replay);
                f = Timed(frame);
            }
            fw.push_back(f.wall);
            fc.push_back(f.cpu);
            rw.push_back(p.wall);
            rc.push_back(p.cpu);
        }
        const double mfw = bench_Median(fw), mrw = bench_Median(rw);
        r->wallRatio.push_back(mrw > 0 ? mfw / mrw : 0);
        r->cpuRatio.push_back(bench_Median(rc) > 0 ? bench_Median(fc) / bench_Median(rc) : 0);
        r->frameMs.push_back(mfw * 1e3);
        r->replayMs.push_back(mrw * 1e3);
    }
    d3dtest_HoldFrames(dev, hold);
}

int Frame(void* user, int32_t frame)
{
    Replay* r = (Replay*)user;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (frame < r->settle) return SHOTRUN_MORE;
    if (frame == r->settle) {
        d3dtest_HoldFrames(dev, 0);
        d3dtest_CaptureFrame(dev);
        return SHOTRUN_MORE;
    }
    // The frame just drawn was captured; one that made or deleted objects
    // cannot be played again, and the next one is captured instead.
    r->captured = d3dtest_CapturedCalls(dev);
    if (r->captured <= 0) {
        if (++r->tries > 20) {
            r->failure = "no frame could be captured";
            return SHOTRUN_DONE;
        }
        d3dtest_CaptureFrame(dev);
        return SHOTRUN_MORE;
    }
    Measure(r);
    return SHOTRUN_DONE;
}

void Report(const char* what, std::vector<double> v, const char* unit)
{
    std::sort(v.begin(), v.end());
    printf("%s %.3f%s (%.3f-%.3f, %zu blocks)\n", what, bench_Median(v), unit, v.front(), v.back(), v.size());
}

} // namespace

int main(int argc, char** argv)
{
    Replay r;
    ShotRun run;
    run.mission = "c1m1.bms";
    run.displayMode = 6; // 1024 x 768
    std::string data = shotrun_DefaultDataDir();
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--settle" && i + 1 < argc)
            r.settle = atoi(argv[++i]);
        else if (a == "--pairs" && i + 1 < argc)
            r.pairs = atoi(argv[++i]);
        else if (a == "--blocks" && i + 1 < argc)
            r.blocks = atoi(argv[++i]);
        else if (a == "--mission" && i + 1 < argc)
            run.mission = argv[++i];
        else if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else {
            fprintf(stderr,
                "usage: frame_replay [--mission FILE] [--settle K] [--pairs N] [--blocks B] [--data DIR]\n");
            return 2;
        }
    }
    if (r.settle < 1 || r.settle > 100000 || r.pairs < 1 || r.pairs > 100000 || r.blocks < 1 || r.blocks > 100) {
        fprintf(stderr, "frame_replay: settle and pairs run from 1 to 100000, blocks from 1 to 100\n");
        return 2;
    }
    run.frame = Frame;
    run.user = &r;
    std::string why;
    if (!shotrun_Run(&run, data, &why)) {
        fprintf(stderr, "frame_replay: %s\n", why.c_str());
        return 1;
    }
    if (!r.failure.empty() || r.wallRatio.empty()) {
        fprintf(stderr, "frame_replay: %s: %s (%d game frames)\n", run.mission,
            r.failure.empty() ? "the mission ended before the frames were timed" : r.failure.c_str(),
            run.gameFrames);
        return 1;
    }
    printf("%s at 1024 x 768, %d calls captured, %d pairs in each of %d blocks:\n", run.mission, r.captured,
        r.pairs, r.blocks);
    Report("frame wall", r.frameMs, " ms");
    Report("replay wall", r.replayMs, " ms");
    Report("frame over replay (cpu)", r.cpuRatio, "x");
    Report("frame over replay", r.wallRatio, "x");
    return 0;
}
