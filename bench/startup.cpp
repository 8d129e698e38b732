// Start-up timing: the game from process start to its main loop and to its
// first present, against a floor program's first present (a window with an
// OpenGL context, cleared and presented once), each run several times in
// turn in one run, headless on the offscreen video driver.
//
//   startup [--runs N] [--data DIR] [--game PROGRAM] [--floor PROGRAM] [--size W H] [--steps]
//           [--compare PROGRAM | --compare-old PROGRAM]
//
// DIR is the game's data folder (default: the build folder above this
// program's); the game runs there with its settings in a scratch folder. Each
// process gets KVQ_STARTUP_TRACE, and its marks (monotonic nanoseconds) are
// taken against this program's clock reading just before the process starts.
// One untimed run of each comes first (files cached, settings written).
// --steps prints every mark of each game run (its start-up steps);
// --compare times a second build of the game in the same run (before and
// after a change), its ratio lines starting "compare"; --compare-old does
// the same for a build from before the "frame" mark, whose first frame was
// its first present.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "paired.h"

namespace {

long long NowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The marks found in the trace file so far: "loop", "present" (the first
// picture the window showed) and "frame" (the first frame drawn), -1 when not
// yet there.
struct Marks
{
    long long loop = -1, present = -1, frame = -1;
    // A run is over at its first drawn frame (a build from before the
    // "frame" mark: at its first present).
    bool Done(bool oldMarks) const { return oldMarks ? present >= 0 : frame >= 0; }
    long long Frame() const { return frame >= 0 ? frame : present; }
    std::vector<std::pair<long long, std::string>> all;
};

Marks ReadMarks(const std::string& path)
{
    Marks m;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        char* end = nullptr;
        long long ns = strtoll(line.c_str(), &end, 10);
        if (end == line.c_str() || *end != ' ') continue;
        std::string name = end + 1;
        m.all.emplace_back(ns, name);
        if (name == "loop") m.loop = ns;
        if (name == "present") m.present = ns;
        if (name == "frame") m.frame = ns;
    }
    return m;
}

int g_steps; // --steps: every game run's marks are printed

bool WaitExit(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 100; i++) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0) return true;
        usleep(10000);
    }
    return false;
}

// One process from spawn to its first drawn frame; the child is then asked
// to quit (and killed if it does not). false when it never presented.
bool RunOnce(const std::vector<std::string>& args, const std::string& dir, const std::string& trace,
    const std::string& log, long long* toLoop, long long* toPresent, long long* toFrame, bool oldMarks = false)
{
    unlink(trace.c_str());
    setenv("KVQ_STARTUP_TRACE", trace.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const long long start = NowNs();
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after fork until the program is replaced.
        int nul = open("/dev/null", O_RDONLY);
        if (nul >= 0) dup2(nul, 0);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (logFd >= 0) close(logFd);
    if (pid < 0) {
        fprintf(stderr, "startup: cannot start %s (%s)\n", argv[0], strerror(errno));
        return false;
    }
    Marks m;
    bool exited = false;
    // A minute at most; done as soon as the mark is there.
    for (int i = 0; i < 12000 && !m.Done(oldMarks); i++) {
        m = ReadMarks(trace);
        if (m.Done(oldMarks)) break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            m = ReadMarks(trace);
            break;
        }
        // The marks carry their own times: polling late costs nothing but the wait.
        usleep(5000);
    }
    if (!exited) {
        kill(pid, SIGTERM);
        if (!WaitExit(pid, 20)) {
            kill(pid, SIGKILL);
            WaitExit(pid, 20);
        }
    }
    if (m.present < 0) {
        fprintf(stderr, "startup: %s never presented (see %s)\n", argv[0], log.c_str());
        return false;
    }
    if (g_steps && args.size() == 1) {
        // The game's own marks, each with its time from the start and its step.
        long long last = start;
        for (const auto& [ns, name] : m.all) {
            printf("  %8.1f ms %+7.1f  %s\n", (ns - start) / 1e6, (ns - last) / 1e6, name.c_str());
            last = ns;
        }
    }
    *toLoop = m.loop >= 0 ? m.loop - start : -1;
    *toPresent = m.present - start;
    *toFrame = m.Frame() - start;
    return true;
}

struct GameTimes
{
    std::vector<double> floorMs, loopMs, presentMs, frameMs, loopRatio, presentRatio, frameRatio;
};

void Summary(const char* what, const std::vector<double>& v)
{
    printf("%-28s median %8.1f ms  range %8.1f - %8.1f ms  (%zu runs)\n", what, bench_Median(v),
        *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string data = self.parent_path().parent_path().string();
    std::string game, compare, floorProgram = (self.parent_path() / "startup_floor").string();
    bool compareOld = false;
    std::string width = "640", height = "480";
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--game" && i + 1 < argc)
            game = argv[++i];
        else if ((a == "--compare" || a == "--compare-old") && i + 1 < argc) {
            compareOld = a == "--compare-old";
            compare = argv[++i];
        }
        else if (a == "--floor" && i + 1 < argc)
            floorProgram = argv[++i];
        else if (a == "--steps")
            g_steps = 1;
        else if (a == "--size" && i + 2 < argc) {
            width = argv[++i];
            height = argv[++i];
        } else {
            fprintf(stderr,
                "usage: startup [--runs N] [--data DIR] [--game PROGRAM] [--floor PROGRAM] [--size W H] "
                "[--steps] [--compare PROGRAM | --compare-old PROGRAM]\n");
            return 2;
        }
    }
    if (runs < 1 || runs > 1000) runs = 7;
    data = std::filesystem::absolute(data, ec).string();
    if (game.empty()) game = data + "/kvq";
    game = std::filesystem::absolute(game, ec).string();
    floorProgram = std::filesystem::absolute(floorProgram, ec).string();
    if (!std::filesystem::exists(data + "/resource.pff")) {
        fprintf(stderr, "startup: %s is not the game's data folder\n", data.c_str());
        return 2;
    }
    char scratch[] = "/tmp/kvqstartup.XXXXXX";
    if (!mkdtemp(scratch)) {
        fprintf(stderr, "startup: cannot make a scratch folder\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("KVQ_HOME", scratch, 1);
    unsetenv("KVQ_MISSION");
    const std::string trace = std::string(scratch) + "/trace", log = std::string(scratch) + "/log";
    const std::vector<std::string> floorArgs = { floorProgram, width, height };

    // The game, and with --compare another build of it, each against the
    // floor run just before or after it.
    std::vector<std::vector<std::string>> games = { { game } };
    if (!compare.empty()) games.push_back({ std::filesystem::absolute(compare, ec).string() });
    std::vector<GameTimes> times(games.size());
    long long l, p, fr;
    // The untimed first runs.
    if (!RunOnce(floorArgs, data, trace, log, &l, &p, &fr)) return 1;
    for (const auto& g : games)
        if (!RunOnce(g, data, trace, log, &l, &p, &fr, &g != &games[0] && compareOld)) return 1;
    for (int i = 0; i < runs; i++) {
        for (size_t g = 0; g < games.size(); g++) {
            long long fl, fp, ff, gl, gp, gf;
            // Turn about which goes first, so neither always runs on a warmer machine.
            bool ok = (i + g) % 2 ? RunOnce(games[g], data, trace, log, &gl, &gp, &gf, g == 1 && compareOld)
                    && RunOnce(floorArgs, data, trace, log, &fl, &fp, &ff)
                                  : RunOnce(floorArgs, data, trace, log, &fl, &fp, &ff)
                    && RunOnce(games[g], data, trace, log, &gl, &gp, &gf, g == 1 && compareOld);
            if (!ok || gl < 0) {
                fprintf(stderr, "startup: run %d failed%s\n", i, ok ? " (no main-loop mark)" : "");
                return 1;
            }
            GameTimes& t = times[g];
            t.floorMs.push_back(fp / 1e6);
            t.loopMs.push_back(gl / 1e6);
            t.presentMs.push_back(gp / 1e6);
            t.loopRatio.push_back((double)gl / (double)fp);
            t.presentRatio.push_back((double)gp / (double)fp);
            t.frameMs.push_back(gf / 1e6);
            t.frameRatio.push_back((double)gf / (double)fp);
            printf("run %d %s: floor %.1f ms, game main loop %.1f ms, first present %.1f ms, first frame %.1f ms\n",
                i + 1, games[g][0].c_str(), fp / 1e6, gl / 1e6, gp / 1e6, gf / 1e6);
        }
    }
    for (size_t g = 0; g < games.size(); g++) {
        const GameTimes& t = times[g];
        printf("%s:\n", games[g][0].c_str());
        Summary("floor first present", t.floorMs);
        Summary("game to main loop", t.loopMs);
        Summary("game to first present", t.presentMs);
        Summary("game to first frame", t.frameMs);
        const char* tag = g ? "compare " : "";
        const double f = bench_Median(t.floorMs);
        printf("%sstartup main loop / floor: %.2fx (runs %.2f-%.2f)\n", tag, bench_Median(t.loopMs) / f,
            *std::min_element(t.loopRatio.begin(), t.loopRatio.end()),
            *std::max_element(t.loopRatio.begin(), t.loopRatio.end()));
        printf("%sstartup first present / floor: %.2fx (runs %.2f-%.2f)\n", tag,
            bench_Median(t.presentMs) / f, *std::min_element(t.presentRatio.begin(), t.presentRatio.end()),
            *std::max_element(t.presentRatio.begin(), t.presentRatio.end()));
        printf("%sstartup first frame / floor: %.2fx (runs %.2f-%.2f)\n", tag, bench_Median(t.frameMs) / f,
            *std::min_element(t.frameRatio.begin(), t.frameRatio.end()),
            *std::max_element(t.frameRatio.begin(), t.frameRatio.end()));
    }
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
