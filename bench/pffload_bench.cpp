// Archive speed against the plain file calls it stands on, each pair timed in
// the same run: whole-entry loads (plain and scrambled) against read() of the
// same bytes, `pfftool pack` of a folder against `cat` of its files, and
// `pfftool pack --scramble '*'` against a loop that reads, scrambles and
// writes the same files a block at a time.
// The vs_* counters are throughputs as a multiple of the baseline's (1.0 =
// as fast).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/toolsupport.h"
#include "core/bytebuf.h"
#include "core/mem.h"
#include "core/pff.h"

extern char** environ;

static double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

static bool WriteBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

static std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = (uint8_t)(seed >> 24);
    }
    return v;
}

// The middle of the times taken (the machine may be shared: a step the
// system put aside now and then does not sway it).
static double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One archive with the same bytes stored plain and scrambled. Each load is
// paired with a read() of the very bytes it loads (the entry's stored bytes,
// at its offset), timed next to it so both find the file's pages and the
// caches alike; the pair's order alternates from round to round, one
// untimed round first brings every page and block in, and the ratios are of
// the median times.
static void BM_EntryLoadVsRead(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0) << 10;
    const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(512u << 20, 2u << 20, 1u << 20)) {
        state.SkipWithError("no scratch folder or heaps");
        return;
    }
    std::vector<uint8_t> data = Noise(size, 7);
    PffSourceEntry entries[2] = { { "PLAIN.BIN", data.data(), (uint32_t)size, 0 },
        { "SCRAMBLED.BIN", data.data(), (uint32_t)size, PFF_FLAG_SCRAMBLED } };
    ByteBuffer b;
    bytebuf_Init(&b);
    std::string path = dir + "/load.pff";
    if (pff_BuildArchive(entries, 2, 36, &b, nullptr, 0) != 0
        || !WriteBytes(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    bytebuf_Release(&b);
    PffArchive* a = pff_Open(path.c_str());
    int fd = open(path.c_str(), O_RDONLY);
    if (!a || fd < 0) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    const char* names[2] = { "PLAIN.BIN", "SCRAMBLED.BIN" };
    off_t offsets[2] = { PFF_HEADER_LENGTH, (off_t)(PFF_HEADER_LENGTH + size) };
    // What read() gives: the bytes as stored. Both kinds of step check what
    // they got afterwards (untimed), so each leaves the caches alike.
    std::vector<uint8_t> stored[2] = { data, data };
    pff_Scramble(stored[1].data(), size, PFF_SCRAMBLE_KEY);
    // One load or one read; its time.
    auto load = [&](int which) {
        auto t = std::chrono::steady_clock::now();
        void* block = pff_LoadEntry(names[which], a);
        double s = Seconds(t);
        if (!block || memcmp(block, data.data(), size) != 0) abort();
        mem_Free(block);
        return s;
    };
    // read() fills a block taken from the heap as a load takes its own, so
    // it lands where the loads' blocks land (where a block starts changes
    // what copying into it costs); taking the block is not timed.
    auto read = [&](int which) {
        void* block = mem_AllocTagged((int32_t)size, 4, 0, "READ BUFFER");
        if (!block) abort();
        auto t = std::chrono::steady_clock::now();
        if (pread(fd, block, size, offsets[which]) != (ssize_t)size) abort();
        double s = Seconds(t);
        if (memcmp(block, stored[which].data(), size) != 0) abort();
        mem_Free(block);
        return s;
    };
    for (int which = 0; which < 2; which++) {
        read(which);
        load(which);
    }
    std::vector<double> readTimes[2], loadTimes[2];
    int round = 0;
    for (auto _ : state) {
        for (int which = 0; which < 2; which++) {
            if (round % 2 == 0) {
                readTimes[which].push_back(read(which));
                loadTimes[which].push_back(load(which));
            } else {
                loadTimes[which].push_back(load(which));
                readTimes[which].push_back(read(which));
            }
        }
        round++;
    }
    close(fd);
    pff_Close(a);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size * 4);
    state.counters["plain_vs_read"] = Median(readTimes[0]) / Median(loadTimes[0]);
    state.counters["scrambled_vs_read"] = Median(readTimes[1]) / Median(loadTimes[1]);
}
BENCHMARK(BM_EntryLoadVsRead)->Arg(256)->Arg(4096)->Arg(32768)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Runs a program with stdout sent to `out` (when given); its run time, or
// -1 when it failed. With `peak` (bench/peakmem), the program runs under it
// and maxRssKb gets the program's own peak memory: the rusage of a child
// spawned from this process would start at this process's size.
static double Run(const std::vector<std::string>& args, const char* out, long* maxRssKb = nullptr,
    const std::string& peak = std::string())
{
    std::vector<char*> argv;
    if (maxRssKb) argv.push_back((char*)peak.c_str());
    for (const std::string& s : args)
        argv.push_back((char*)s.c_str());
    argv.push_back(nullptr);
    char report[] = "/tmp/kvqpeak.XXXXXX";
    int reportFd = -1;
    if (maxRssKb && (reportFd = mkstemp(report)) < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 1, out ? out : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (maxRssKb) posix_spawn_file_actions_adddup2(&actions, reportFd, 2);
    auto t = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ok = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double took = Seconds(t);
    if (maxRssKb) {
        // peakmem's last line: "peak_kb N".
        char text[4096] = {};
        const ssize_t n = pread(reportFd, text, sizeof text - 1, 0);
        close(reportFd);
        unlink(report);
        const char* line = n > 0 ? strstr(text, "peak_kb ") : nullptr;
        if (!line) return -1;
        *maxRssKb = strtol(line + 8, nullptr, 10);
    }
    return ok ? took : -1;
}

// A folder of 1 MB files (range(0) MB in all) packed by pfftool, against cat
// copying the same files into one file.
static void BM_PackVsCat(benchmark::State& state)
{
    const int files = (int)state.range(0);
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string tool
        = (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "tools/pfftool").string();
    const std::string& dir = tool_ScratchDir();
    if (ec || !fs::exists(tool) || dir.empty()) {
        state.SkipWithError("pfftool is not built beside the benchmarks");
        return;
    }
    std::string folder = dir + "/pack" + std::to_string(files);
    fs::create_directories(folder, ec);
    std::vector<std::string> cat = { "cat" };
    for (int i = 0; i < files; i++) {
        std::vector<uint8_t> data = Noise(1u << 20, (uint32_t)i);
        std::string name = folder + "/F" + std::to_string(i) + ".BIN";
        if (!WriteBytes(name, data.data(), data.size())) {
            state.SkipWithError("cannot write the folder");
            return;
        }
        cat.push_back(name);
    }
    std::string archive = dir + "/packed.pff", copy = dir + "/copied.bin";
    double packTime = 0, catTime = 0;
    int round = 0;
    for (auto _ : state) {
        // Outputs are removed first (their dirty pages go with them, so no
        // run waits on the writing back of another's), and the two take
        // turns at going first.
        double c = 0, p = 0;
        for (int turn = 0; turn < 2; turn++) {
            fs::remove(archive, ec);
            fs::remove(copy, ec);
            if ((turn + round) % 2 == 0)
                c = Run(cat, copy.c_str());
            else
                p = Run({ tool, "pack", folder, archive }, nullptr);
        }
        round++;
        if (c < 0 || p < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        catTime += c;
        packTime += p;
    }
    fs::remove(archive, ec);
    fs::remove(copy, ec);
    tool_RemoveDir(folder);
    state.counters["pack_s"] = packTime / (double)state.iterations();
    state.counters["cat_s"] = catTime / (double)state.iterations();
    state.counters["vs_cat"] = catTime / packTime;
}
BENCHMARK(BM_PackVsCat)->Arg(64)->Arg(400)->Iterations(4)->Unit(benchmark::kMillisecond);

// The pad alone over data already in the cache (or not, at 4 MB).
static void BM_ScrambleOnly(benchmark::State& state)
{
    std::vector<uint8_t> v((size_t)state.range(0) << 10, 1);
    for (auto _ : state) {
        pff_Scramble(v.data(), v.size(), PFF_SCRAMBLE_KEY);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)v.size());
}
BENCHMARK(BM_ScrambleOnly)->Arg(32)->Arg(256)->Arg(4096);

// A folder of 1 MB files (range(0) MB in all) packed with every entry
// scrambled, against xorloop (a read-scramble-write loop, a program linked
// as pfftool is) over the same files.
// pack_over_loop is the median pack time over the median loop time;
// pack_peak_mb is the packer's peak memory.
static void BM_ScrambledPackVsXorLoop(benchmark::State& state)
{
    const int files = (int)state.range(0);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    std::string tool = (here.parent_path() / "tools/pfftool").string(), loop = (here / "xorloop").string();
    const std::string peak = (here / "peakmem").string();
    const std::string& dir = tool_ScratchDir();
    if (ec || !fs::exists(tool) || !fs::exists(loop) || !fs::exists(peak) || dir.empty()) {
        state.SkipWithError("pfftool, xorloop or peakmem is not built beside the benchmarks");
        return;
    }
    std::string folder = dir + "/scramble" + std::to_string(files);
    fs::create_directories(folder, ec);
    std::string archive = dir + "/scrambled.pff", copy = dir + "/xored.bin";
    std::vector<std::string> loopArgs = { loop, copy };
    for (int i = 0; i < files; i++) {
        std::vector<uint8_t> data = Noise(1u << 20, (uint32_t)i);
        loopArgs.push_back(folder + "/F" + std::to_string(i) + ".BIN");
        if (!WriteBytes(loopArgs.back(), data.data(), data.size())) {
            state.SkipWithError("cannot write the folder");
            return;
        }
    }
    std::vector<double> packTimes, loopTimes;
    long peakKb = 0;
    int round = 0;
    for (auto _ : state) {
        // As above: outputs removed first, and the two take turns going first.
        for (int turn = 0; turn < 2; turn++) {
            fs::remove(archive, ec);
            fs::remove(copy, ec);
            double took;
            if ((turn + round) % 2 == 0) {
                took = Run(loopArgs, nullptr);
                loopTimes.push_back(took);
            } else {
                long kb = 0;
                took = Run({ tool, "pack", folder, archive, "--scramble", "*" }, nullptr, &kb, peak);
                packTimes.push_back(took);
                peakKb = std::max(peakKb, kb);
            }
            if (took < 0) {
                state.SkipWithError("a run failed");
                return;
            }
        }
        round++;
    }
    fs::remove(archive, ec);
    fs::remove(copy, ec);
    tool_RemoveDir(folder);
    state.counters["pack_s"] = Median(packTimes);
    state.counters["loop_s"] = Median(loopTimes);
    state.counters["pack_over_loop"] = Median(packTimes) / Median(loopTimes);
    state.counters["pack_peak_mb"] = (double)peakKb / 1024.0;
}
BENCHMARK(BM_ScrambledPackVsXorLoop)->Arg(64)->Arg(400)->Iterations(5)->Unit(benchmark::kMillisecond);
