// The starter mission's frame at 1024 x 768 on the OpenGL device, headless on
// Mesa's software renderer: the game started from its own entry in the build
// folder, the camera held over the starter terrain looking out over the
// hills, and game_DrawFrame timed frame after frame (each one finished on the
// device, so the rasteriser's work is in it).
//
// Where the processor's time goes is sampled in the same run: a profiling
// timer interrupts whichever thread is running every millisecond of process
// CPU time, and the sample counts as ours when it stopped in the program's own
// code (the game's libraries are linked into it), else as the driver's and
// the system libraries' (Mesa, its rasteriser threads and shader code, the C
// library). our_share is our samples over all of them; the aim is below 0.10.
#include <benchmark/benchmark.h>

#include <link.h>
#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "../tools/shotrun.h"
#include "game/gameframe.h"
#include "soldiers/trackcam.h"

namespace {

// The executable's own code: its loaded segments that can run.
struct CodeRange
{
    uintptr_t lo, hi;
};
CodeRange g_ours[8];
int g_ourCount;
std::atomic<uint64_t> g_oursSamples, g_allSamples;

int FindProgram(dl_phdr_info* info, size_t, void*)
{
    // The first object listed is the program itself.
    for (int i = 0; i < info->dlpi_phnum && g_ourCount < 8; i++) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (p.p_flags & PF_X))
            g_ours[g_ourCount++] = { info->dlpi_addr + p.p_vaddr, info->dlpi_addr + p.p_vaddr + p.p_memsz };
    }
    return 1;
}

void Sample(int, siginfo_t*, void* context)
{
    const uintptr_t pc = (uintptr_t)((ucontext_t*)context)->uc_mcontext.gregs[REG_RIP];
    g_allSamples.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < g_ourCount; i++)
        if (pc >= g_ours[i].lo && pc < g_ours[i].hi) {
            g_oursSamples.fetch_add(1, std::memory_order_relaxed);
            return;
        }
}

void StartSampling()
{
    g_ourCount = 0;
    dl_iterate_phdr(FindProgram, nullptr);
    g_oursSamples = 0;
    g_allSamples = 0;
    struct sigaction sa = {};
    sa.sa_sigaction = Sample;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    const itimerval every = { { 0, 1000 }, { 0, 1000 } };
    setitimer(ITIMER_PROF, &every, nullptr);
}

void StopSampling()
{
    const itimerval off = {};
    setitimer(ITIMER_PROF, &off, nullptr);
    signal(SIGPROF, SIG_IGN);
}

struct FrameRun
{
    benchmark::State* state;
    int measured = 0;
};

// The first frames fill the terrain's tile cache and decode its tiles; the
// frames after them are what a player's camera that holds still costs.
const int32_t kSettleFrames = 3;

int Measure(void* user, int32_t frame)
{
    FrameRun* r = (FrameRun*)user;
    if (frame < kSettleFrames) return SHOTRUN_MORE;
    benchmark::State& state = *r->state;
    StartSampling();
    for (auto _ : state) {
        game_DrawFrame();
        d3dtest_Finish(ghw_GetDevice());
    }
    StopSampling();
    const double all = (double)g_allSamples.load();
    state.counters["our_share"] = all > 0 ? (double)g_oursSamples.load() / all : 0.0;
    state.counters["cpu_samples"] = all;
    r->measured = 1;
    return SHOTRUN_DONE;
}

void BM_StarterMissionFrame(benchmark::State& state)
{
    // Over the starter terrain's hills, looking east and a little down.
    const Orient place
        = { -100 << 16, 0, 150 << 16, 0, (BinAngle)(int32_t)(-20.0 / 360.0 * 4294967296.0), 0 };
    trackcam_SetFixedPlace(&place);
    FrameRun r { &state };
    ShotRun run;
    run.mission = "starter.bms";
    run.displayMode = 6; // 1024 x 768
    run.frame = Measure;
    run.user = &r;
    std::string why;
    if (!shotrun_Run(&run, shotrun_DefaultDataDir(), &why))
        state.SkipWithError(why.c_str());
    else if (!r.measured)
        state.SkipWithError("the starter mission did not run");
}
// The game starts once a process: one run of a fixed number of frames.
BENCHMARK(BM_StarterMissionFrame)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
