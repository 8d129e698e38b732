// A data name that is not in its folder, asked for again and again (the
// loaders look for optional files): in a folder changed moments before its
// index was built, against the same folder settled long ago.
//   vs_settled: a miss 20 ms after the change (well inside the two seconds
//     in which every miss used to read the folder again) as a multiple of a
//     settled miss's time (1.0 = as cheap);
//   same_tick_vs_settled: misses right after the change, while the clock
//     file times come from may still show the change's time, where the
//     folder is read again on a miss (one tick of the coarse clock at most).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "../tools/toolsupport.h"

static double MissTime(const std::string& name, int misses)
{
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < misses; i++) {
        HFILE h = _lopen(name.c_str(), OF_READ);
        if (h != HFILE_ERROR)
            abort();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Makes a file outside the file layer (as a log is made), waits, and builds
// the folder's index afresh; the file's name.
static std::string ChangeThenIndex(const std::string& dir, int round, int waitMs, const std::string& present)
{
    std::string touched = dir + "/touch" + std::to_string(round);
    FILE* f = fopen(touched.c_str(), "wb");
    if (!f)
        abort();
    fclose(f);
    if (waitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    plat_ForgetFileIndex();
    HFILE h = _lopen(present.c_str(), OF_READ);
    if (h == HFILE_ERROR)
        abort();
    _lclose(h);
    return touched;
}

static void BM_RacyMissVsSettledMiss(benchmark::State& state)
{
    const int files = (int)state.range(0);
    const int misses = 2000;
    const std::string& scratch = tool_ScratchDir();
    if (scratch.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string dir = scratch + "/miss" + std::to_string(files);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; i++) {
        FILE* f = fopen((dir + "/File" + std::to_string(i) + ".Dat").c_str(), "wb");
        if (!f)
            abort();
        fclose(f);
    }
    std::string present = dir + "/file0.dat", absent = dir + "/optional.dat";
    double racy = 0, sameTick = 0, settled = 0;
    int round = 0;
    for (auto _ : state) {
        std::string touched = ChangeThenIndex(dir, round++, 20, present);
        racy += MissTime(absent, misses);
        remove(touched.c_str());
        touched = ChangeThenIndex(dir, round++, 0, present);
        sameTick += MissTime(absent, misses);
        remove(touched.c_str());

        // Settled: the folder's time an hour back, the index built again.
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct timespec times[2] = { now, { now.tv_sec - 3600, 0 } };
        utimensat(AT_FDCWD, dir.c_str(), times, 0);
        plat_ForgetFileIndex();
        HFILE h = _lopen(present.c_str(), OF_READ);
        if (h == HFILE_ERROR)
            abort();
        _lclose(h);
        settled += MissTime(absent, misses);
    }
    double n = (double)state.iterations() * misses;
    state.counters["racy_us"] = racy * 1e6 / n;
    state.counters["settled_us"] = settled * 1e6 / n;
    state.counters["same_tick_us"] = sameTick * 1e6 / n;
    state.counters["vs_settled"] = racy / settled;
    state.counters["same_tick_vs_settled"] = sameTick / settled;
}
BENCHMARK(BM_RacyMissVsSettledMiss)->Arg(2000)->Unit(benchmark::kMillisecond);
