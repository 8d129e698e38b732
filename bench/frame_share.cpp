// The starter campaign's first mission frame by frame at 1024 x 768: the game
// started from its own entry in the build folder (tools/shotrun.h), mission
// c1m1 played with nobody at the keys, and after some settling frames every
// whole game frame (the world's updates, the drawing, the present, finished
// on the device so the rasteriser's work is in it) timed by the wall clock and
// by the process's processor time (Mesa's rasteriser threads count there).
//
//   frame_share [--frames N] [--settle K] [--mission FILE] [--record] [--data DIR]
//
// --record runs the same frames on the recording device (no OpenGL): what is
// left is our own code's cost. When KVQ_PERF_CTL (and KVQ_PERF_ACK) name the
// control and acknowledgement fifos of a `perf record --control`, the
// recording is switched on for the timed frames only (bench/frame_share.sh).
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/shotrun.h"
#include "paired.h"

namespace {

struct Share
{
    int32_t settle = 30, frames = 200;
    std::vector<double> wallMs, cpuMs;
    double lastWall = 0, lastCpu = 0;
};

double Seconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Tells a waiting `perf record --control` to switch on or off, and waits for
// its answer when there is an acknowledgement fifo.
void PerfControl(const char* command)
{
    const char* ctl = getenv("KVQ_PERF_CTL");
    if (!ctl || !*ctl) return;
    int fd = open(ctl, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string line = std::string(command) + "\n";
    ssize_t put = write(fd, line.data(), line.size());
    (void)put;
    close(fd);
    const char* ack = getenv("KVQ_PERF_ACK");
    if (!ack || !*ack) return;
    int in = open(ack, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buf[16];
    ssize_t got = read(in, buf, sizeof buf);
    (void)got;
    close(in);
}

int Frame(void* user, int32_t frame)
{
    Share* s = (Share*)user;
    d3dtest_Finish(ghw_GetDevice());
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (frame == s->settle) PerfControl("enable");
    if (frame > s->settle) {
        s->wallMs.push_back((wall - s->lastWall) * 1e3);
        s->cpuMs.push_back((cpu - s->lastCpu) * 1e3);
    }
    s->lastWall = wall;
    s->lastCpu = cpu;
    if (frame >= s->settle + s->frames) {
        PerfControl("disable");
        return SHOTRUN_DONE;
    }
    return SHOTRUN_MORE;
}

void Report(const char* what, const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    printf("%s median %.3f ms range %.3f - %.3f ms\n", what, bench_Median(v), sorted.front(), sorted.back());
}

} // namespace

int main(int argc, char** argv)
{
    Share s;
    ShotRun run;
    run.mission = "c1m1.bms";
    run.displayMode = 6; // 1024 x 768
    std::string data = shotrun_DefaultDataDir();
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc)
            s.frames = atoi(argv[++i]);
        else if (a == "--settle" && i + 1 < argc)
            s.settle = atoi(argv[++i]);
        else if (a == "--mission" && i + 1 < argc)
            run.mission = argv[++i];
        else if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--record")
            run.recording = 1;
        else {
            fprintf(stderr,
                "usage: frame_share [--frames N] [--settle K] [--mission FILE] [--record] [--data DIR]\n");
            return 2;
        }
    }
    if (s.frames < 1 || s.frames > 100000 || s.settle < 1 || s.settle > 100000) {
        fprintf(stderr, "frame_share: frames and settle run from 1 to 100000\n");
        return 2;
    }
    run.frame = Frame;
    run.user = &s;
    std::string why;
    if (!shotrun_Run(&run, data, &why)) {
        fprintf(stderr, "frame_share: %s\n", why.c_str());
        return 1;
    }
    if (!run.done || s.wallMs.empty()) {
        fprintf(stderr, "frame_share: %s ran %d game frames of the %d asked for\n", run.mission,
            run.gameFrames, s.settle + s.frames);
        return 1;
    }
    printf("%s on the %s device, %zu frames after %d settling:\n", run.mission,
        run.recording ? "recording" : "OpenGL", s.wallMs.size(), s.settle);
    Report("frame wall", s.wallMs);
    Report("frame cpu ", s.cpuMs);
    return 0;
}
