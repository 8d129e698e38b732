// The program's entry: the switches are read before any window exists, a
// help switch ends the program there, and a closed window ends it with
// status 0 after the timer and its periods are gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cmdline.h"
#include "core/hooks.h"
#include "core/mem.h"
#include "core/sys.h"
#include "game/startup.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

class WinMainTest : public ::testing::Test
{
protected:
    void SetUp() override { plat_TestReset(); }
    void TearDown() override
    {
        plat_TestReset();
        mem_ReleaseAll();
    }

    // Gives the process the command line `args` (program path first) and runs
    // the entry.
    static int Run(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        plat_Init((int)argv.size(), argv.data());
        return WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    }
};

TEST_F(WinMainTest, HelpSwitchEndsWithoutAWindowClass)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({ "kvq", "/?" }), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(plat_TestMessageBoxCount(), 1);
    EXPECT_EQ(SysSettings.mainWindow, nullptr);
    EXPECT_NE(RegisterClassA(&SysSettings.windowClass), 0); // never registered
    EXPECT_EQ(plat_TestLiveTimers(), 0);
}

// Start-up needs the game's data in the working folder.
static void CopyGameData()
{
    for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt" }) {
        std::filesystem::path from = std::filesystem::path(KVQ_TOOLS_DIR) / ".." / name;
        ASSERT_TRUE(std::filesystem::exists(from)) << from << " is missing: build the kvq_data target first";
        std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(WinMainTest, ClosedWindowEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(CopyGameData());
    // The close is waiting for the first pump of the main menu, which also
    // takes the WM_QUIT of WM_DESTROY: the final loop must not wait for it.
    plat_TestQuit();
    // The entry installs the runtime's hooks before it reads the switches: a
    // switch of the HUD's reaches the HUD. (The game runs once a process.)
    hooks_Reset();
    hud_SetShowFlags(HUD_SHOW_ALL);
    EXPECT_EQ(Run({ "kvq", "/w", "/nohud" }), 0);
    EXPECT_EQ(hud_GetShowFlags(), HUD_SHOW_NONE);
    EXPECT_EQ(SysSettings.windowDestroyed, 1);
    EXPECT_EQ(plat_TestLiveTimers(), 0);
    EXPECT_EQ(plat_TestOpenPeriods(), 0);
    EXPECT_EQ(plat_TestUnmatchedEndPeriods(), 0);
}

TEST_F(WinMainTest, HelpEndsWinMainBeforeAnyWindowExists)
{
    EXPECT_EQ(Run({ "kvq", "/w", "/?" }), 0);
    EXPECT_EQ(SysSettings.mainWindow, nullptr);
    EXPECT_EQ(SysSwitches.windowed, 1);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "Command Line Parameters");
}

// ---- the real program, started as a person starts it -------------------------------------------
// build/kvq from its data folder (the build folder), headless. A quit request
// (SIGTERM) at any moment must end it promptly, wherever it is.

namespace {

using GameClock = std::chrono::steady_clock;

const int kExitWaitMs = 60000; // generous: a loaded machine; every wait ends at the event
// The request is seen within a frame; the rest is the ordered shutdown
// (mission teardown, the configuration written, three 100 ms waits for the
// sound to stop), about 0.8 s in a Debug build on an idle machine. The bound
// leaves room for sanitizers and a machine busy with other tests: what it
// catches is a request that is lost (the game runs on for the whole minute).
// A sanitizer build on a machine running eight other builds took 15.5 s to
// tear a mission with its model buffers and textures down, so the bound is
// half the minute.
const int kQuitWithinMs = 30000;

std::string BuildFolder()
{
    return std::filesystem::weakly_canonical(std::filesystem::path(KVQ_TOOLS_DIR) / "..").string();
}

// Starts the game with `env` added to this environment; its output goes to `log`.
pid_t StartGame(const std::vector<std::string>& env, const std::vector<std::string>& args, const std::string& log)
{
    const std::string folder = BuildFolder();
    std::string exe = folder + "/kvq";
    // Ours replace the inherited ones of the same name (the first one wins).
    std::vector<std::string> all = env;
    for (char** e = environ; *e; e++) {
        std::string name = std::string(*e).substr(0, std::string(*e).find('=') + 1);
        bool replaced = false;
        for (const std::string& mine : env)
            if (mine.rfind(name, 0) == 0) replaced = true;
        if (!replaced) all.push_back(*e);
    }
    std::vector<char*> envp, argv;
    for (std::string& e : all)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(exe.data());
    std::vector<std::string> argCopy = args;
    for (std::string& a : argCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return -1;
    // This program may hold SDL's SIGTERM handler (earlier tests started
    // video): a request sent before the exec must end the child, not set a
    // flag in its copy of this program and be lost.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &old);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(out);
    return pid;
}

// Reaps the game: 1 once it ended (status filled), 0 while it runs.
int Reaped(pid_t pid, int* status)
{
    return waitpid(pid, status, WNOHANG) == pid ? 1 : 0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until `path` holds `text`; false when the game ended first or
// `waitMs` (a minute unless said) passed.
bool WaitForText(pid_t pid, const std::string& path, const char* text, int* status, bool* ended,
    int waitMs = kExitWaitMs)
{
    for (auto start = GameClock::now(); GameClock::now() - start < std::chrono::milliseconds(waitMs);) {
        if (ReadText(path).find(text) != std::string::npos) return true;
        if (Reaped(pid, status)) {
            *ended = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits for the game to end; the milliseconds it took, or -1 after a minute
// (the game is then killed).
int WaitForEnd(pid_t pid, int* status)
{
    auto start = GameClock::now();
    while (!Reaped(pid, status)) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(GameClock::now() - start).count();
        if (ms > kExitWaitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(GameClock::now() - start).count();
}

// A player's folder `name` (beside the test) after a first start: a headless
// run of the game that writes the settings a first start writes (its video
// test on this adapter) and ends at a box. "" when that failed (`why` says).
std::string PlayedBeforeHome(const char* name, std::string* why)
{
    const std::string home = std::filesystem::absolute(name).string();
    const std::string log = home + ".log";
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    int status = 0;
    pid_t pid = StartGame({ "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KVQ_HOME=" + home,
                              "KVQ_MISSION=nosuchmission.bms", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" },
        { "/w" }, log);
    if (pid <= 0 || WaitForEnd(pid, &status) < 0 || !std::filesystem::exists(home + "/kvq.cfg")) {
        *why = "the headless first start wrote no settings:\n" + ReadText(log);
        return "";
    }
    return home;
}

struct QuitMoment
{
    const char* moment;
    const char* mission; // KVQ_MISSION, or "" for the menu
    const char* logFile; // where the marker appears, in the data folder
    const char* marker; // nullptr: count from the start
    int afterMs; // then wait this long before the request
};

} // namespace

TEST(GameProcess, QuitRequestAtAnyMomentEndsTheGamePromptly)
{
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvq")) << "build the game (target kvq) first";
    const QuitMoment moments[] = {
        { "at once", "starter.bms", "", nullptr, 0 },
        { "while starting", "starter.bms", "", nullptr, 150 },
        { "as the display comes up", "starter.bms", "ghw.txt", "CreateDevice:", 0 },
        { "as the mission starts loading", "starter.bms", "ghw.txt", "Qendar_Start", 0 },
        { "while the mission loads", "starter.bms", "ghw.txt", "Mission:", 0 },
        { "in the game loop", "starter.bms", "ghw.txt", "Mission:", 4000 },
        { "in the menu", "", "ghw.txt", "Setting Gamma", 1500 },
    };
    for (const QuitMoment& m : moments) {
        SCOPED_TRACE(m.moment);
        std::filesystem::remove(BuildFolder() + "/ghw.txt");
        const std::string log = std::filesystem::absolute("game.log").string();
        pid_t pid = StartGame({ "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                  std::string("KVQ_MISSION=") + m.mission },
            {}, log);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        if (m.marker) {
            bool seen = WaitForText(pid, BuildFolder() + "/" + m.logFile, m.marker, &status, &ended);
            if (!seen && !ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
            ASSERT_TRUE(seen) << "\"" << m.marker << "\" never came; the game said:\n" << ReadText(log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m.afterMs));
        ASSERT_FALSE(Reaped(pid, &status)) << "the game ended before the request:\n" << ReadText(log);
        kill(pid, SIGTERM);
        int ms = WaitForEnd(pid, &status);
        ASSERT_GE(ms, 0) << "still running a minute after SIGTERM:\n" << ReadText(log);
        EXPECT_LE(ms, kQuitWithinMs);
        // Ended by itself, or by the signal's own default before the game listens: never a crash.
        EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
            << "status " << status << "\n" << ReadText(log);
    }
}

namespace {

// A virtual X display of our own for a test that needs real boxes and real
// full screen; killed with the test.
struct VirtualDisplay
{
    pid_t pid = -1;
    std::string name; // ":n"

    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        char buf[32] = {};
        ssize_t n = 0;
        for (ssize_t got; n < (ssize_t)sizeof buf - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0;) {
            n += got;
            if (memchr(buf, '\n', (size_t)n)) break;
        }
        close(fds[0]);
        if (n <= 0) return false;
        name = ":" + std::string(buf, strcspn(buf, "\n"));
        return true;
    }
    ~VirtualDisplay()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

TEST(GameProcess, QuitRequestClosesAnOpenMessageBoxAndEndsTheGame)
{
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvq")) << "build the game (target kvq) first";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb could not start (apt-get install xvfb): a real box needs a display";
    const std::string log = std::filesystem::absolute("game.log").string();
    // A player who has played before: a first start would run the video test
    // and wait at its own box. The player's folder is this test's own (other
    // tests start the game from the same build folder at the same time), and
    // an earlier headless start wrote its settings (the adapter is the same).
    std::string why;
    const std::string home = PlayedBeforeHome("boxhome", &why);
    ASSERT_FALSE(home.empty()) << why;
    int status = 0;
    // The X11 path brings in system libraries (D-Bus) that keep memory to the
    // end of the process on purpose: a sanitizer build is not to count it.
    pid_t pid = StartGame({ "DISPLAY=" + display.name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "KVQ_HOME=" + home,
                        "KVQ_MISSION=nosuchmission.bms", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" },
        { "/w" }, log);
    ASSERT_GT(pid, 0);
    bool ended = false;
    bool seen = WaitForText(pid, log, "[Program Error] Unable to load mission file", &status, &ended);
    if (!seen && !ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "the box never opened; the game said:\n" << ReadText(log);
    // The box is up and waits for a person.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_FALSE(Reaped(pid, &status)) << "the game did not wait at its box:\n" << ReadText(log);
    kill(pid, SIGTERM);
    int ms = WaitForEnd(pid, &status);
    ASSERT_GE(ms, 0) << "still running a minute after SIGTERM:\n" << ReadText(log);
    EXPECT_LE(ms, kQuitWithinMs);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << ReadText(log);
}

// A first start (no settings) on a real display runs the video test, whose
// boxes wait for a person. A quit request (SIGTERM, as a desktop sends at
// log-out) while one of them waits ends the game, within 5 s: the test's
// own devices and start-up's rest are not run for a player who has left.
TEST(GameProcess, QuitRequestWhileAVideoTestBoxWaitsEndsTheGameWithinFiveSeconds)
{
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvq")) << "build the game (target kvq) first";
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvqbox")) << "build the box helper (target kvqbox) first";
    ASSERT_FALSE(std::filesystem::exists(BuildFolder() + "/_VIDTEST.TXT")) << "the marker would skip the test";
    // Which box waits: the adapter box, or the one after its OK.
    const struct
    {
        const char* box;
        const char* marker;
        bool okFirst;
    } boxes[] = {
        { "the adapter box", "[Video Test] Choose the display adapter", false },
        { "the box after OK", "[Video Test] The screen will now switch", true },
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        VirtualDisplay display;
        ASSERT_TRUE(display.Start()) << "Xvfb could not start (apt-get install xvfb): a real box needs a display";
        const std::string home = std::filesystem::absolute("firststart").string();
        std::filesystem::remove_all(home);
        std::filesystem::create_directory(home);
        const std::string log = std::filesystem::absolute("vidtest.log").string();
        pid_t pid = StartGame({ "DISPLAY=" + display.name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                  "KVQ_HOME=" + home, "KVQ_MISSION=", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" },
            {}, log);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        bool seen = WaitForText(pid, log, "[Video Test] Choose the display adapter", &status, &ended);
        if (seen && b.okFirst) {
            // Return on the box chooses OK. The game names the box in its log
            // before the helper has a window, and a loaded machine may take
            // seconds to map it: press Return on the box's own window once
            // it is shown (xdotool's search does not see the box's window:
            // it has no class), and again while the next box's line is not there
            // (a press that came before the box could listen is lost). The
            // next box is started only after that line is written, so a
            // repeated press never reaches it.
            const std::string key = "export DISPLAY=" + display.name
                + "; W=$(xwininfo -root -tree | awk '/\"Video Test\": /{print $1; exit}')"
                + " && [ -n \"$W\" ] && timeout 10 xdotool windowfocus --sync $W key Return";
            seen = false;
            for (auto start = GameClock::now();
                 !seen && !ended && GameClock::now() - start < std::chrono::milliseconds(kExitWaitMs);) {
                if (system(key.c_str()) != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    seen = ReadText(log).find(b.marker) != std::string::npos;
                    continue;
                }
                seen = WaitForText(pid, log, b.marker, &status, &ended, 5000);
            }
        }
        if (!seen && !ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
        ASSERT_TRUE(seen) << "the box never opened; the game said:\n" << ReadText(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_FALSE(Reaped(pid, &status)) << "the game did not wait at its box:\n" << ReadText(log);
        kill(pid, SIGTERM);
        const int ms = WaitForEnd(pid, &status);
        ASSERT_GE(ms, 0) << "still running a minute after SIGTERM:\n" << ReadText(log);
        EXPECT_LE(ms, 5000);
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << ReadText(log);
        EXPECT_EQ(ReadText(log).find("[Video Test Complete]"), std::string::npos) << "the test went on:\n"
                                                                                  << ReadText(log);
    }
}

// A dedicated server without a display, started for the first time (no
// settings): it runs no video test, and makes no device that draws, so none
// of the OpenGL driver's threads (its rasteriser's, the adapter detection's,
// the present pass's) are among its threads while its game runs.
TEST(GameProcess, AHeadlessDedicatedServerRunsNoVideoTestAndMakesNoDrawingThreads)
{
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvq")) << "build the game (target kvq) first";
    const std::string home = std::filesystem::absolute("serverhome").string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    const std::string log = std::filesystem::absolute("server.out").string();
    const std::string serverLog = std::filesystem::absolute("server.log").string();
    pid_t pid = StartGame({ "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KVQ_HOME=" + home,
                              "KVQ_HOST=mp_dm.bms", "KVQ_SERVER_LOG=" + serverLog, "KVQ_MISSION=" },
        {}, log);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    const bool running = WaitForText(pid, log, "game 1 mp_dm.bms", &status, &ended);
    std::vector<std::string> threads;
    if (running) {
        // A few frames of the game on, as a server idles.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::error_code ec;
        for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::string name = ReadText(t.path().string() + "/comm");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            threads.push_back(name);
        }
    }
    if (!ended) {
        kill(pid, SIGTERM);
        ASSERT_GE(WaitForEnd(pid, &status), 0) << ReadText(log);
    }
    ASSERT_TRUE(running) << "the server's game never started:\n" << ReadText(log);
    EXPECT_EQ(ReadText(log).find("[Video Test"), std::string::npos) << ReadText(log);
    ASSERT_FALSE(threads.empty());
    for (const std::string& t : threads) {
        EXPECT_EQ(t.find("llvmpipe"), std::string::npos) << t;
        EXPECT_EQ(t.find("kvq gl"), std::string::npos) << t;
        EXPECT_EQ(t.find("present"), std::string::npos) << t;
    }
    EXPECT_LE(threads.size(), 6u) << "the game, its timer, sound and a few more";
}

// A player's second start, as the start-up trace tells it: once the display
// mode has set the window's place and size, the window is painted black and
// the present pass made in the first idle moment (the menus' wait for their
// first update), and only then are the menus' first frame drawn and presented.
TEST(GameProcess, TheWindowShowsBlackOnceItIsPlacedAndTheMenusFirstFrameFollows)
{
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvq")) << "build the game (target kvq) first";
    std::string why;
    const std::string home = PlayedBeforeHome("orderhome", &why);
    ASSERT_FALSE(home.empty()) << why;
    const std::string marks = home + "/marks", log = home + "/order.log";
    pid_t pid = StartGame({ "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KVQ_HOME=" + home, "KVQ_MISSION=",
                              "KVQ_STARTUP_TRACE=" + marks },
        { "/w" }, log);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    const bool seen = WaitForText(pid, marks, " frame\n", &status, &ended);
    if (!ended) {
        kill(pid, SIGTERM);
        ASSERT_GE(WaitForEnd(pid, &status), 0) << ReadText(log);
    }
    ASSERT_TRUE(seen) << "no frame came; the game said:\n" << ReadText(log);
    std::map<std::string, long long> at;
    std::istringstream in(ReadText(marks));
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) at.emplace(line.substr(space + 1), std::stoll(line.substr(0, space)));
    }
    const char* order[] = { "init: cursor and audio", "present", "gl: first present prepared", "menus: frame",
        "frame" };
    for (size_t i = 0; i < std::size(order); i++) {
        ASSERT_TRUE(at.count(order[i])) << order[i] << " is missing:\n" << ReadText(marks);
        if (i) EXPECT_LT(at[order[i - 1]], at[order[i]]) << order[i - 1] << " before " << order[i];
    }
    ASSERT_TRUE(at.count("loop")) << ReadText(marks);
    EXPECT_LT(at["loop"], at["menus: frame"]);
}

// A crash in the main menu writes the report, and the box names it. The
// report says what happened and names the function the game was in.
TEST(GameProcess, ACrashWritesAReportAndTheBoxNamesIt)
{
    ASSERT_TRUE(std::filesystem::exists(BuildFolder() + "/kvq")) << "build the game (target kvq) first";
    const std::string marks = std::filesystem::absolute("crash.marks").string();
    const std::string log = std::filesystem::absolute("crash.log").string();
    std::filesystem::remove(marks);
    std::filesystem::remove(BuildFolder() + "/SYSDUMP.TXT");
    pid_t pid = StartGame({ "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KVQ_MISSION=",
                              "KVQ_STARTUP_TRACE=" + marks },
        { "/w" }, log);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    bool seen = WaitForText(pid, marks, " loop\n", &status, &ended);
    if (!seen && !ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "the main loop never came; the game said:\n" << ReadText(log);
    // As a fault in the game's own code would arrive: on the main thread.
    syscall(SYS_tgkill, pid, pid, SIGSEGV);
    ASSERT_GE(WaitForEnd(pid, &status), 0) << ReadText(log);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
    const std::string said = ReadText(log);
    EXPECT_NE(said.find("[Program Error] SYSDUMP.TXT saved"), std::string::npos) << said;
    const std::string report = ReadText(BuildFolder() + "/SYSDUMP.TXT");
    std::filesystem::remove(BuildFolder() + "/SYSDUMP.TXT");
    EXPECT_NE(report.find("Context dump of "), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("This program has caused an access violation exception at "), std::string::npos)
        << report.substr(0, 2000);
    // The main thread was somewhere in the menus' code: the trace names the
    // game's own functions on its stack (in the program, or in its libraries
    // where the build makes them such).
    const size_t rip = report.find("RIP = $");
    ASSERT_NE(rip, std::string::npos) << report.substr(0, 2000);
    int named = 0;
    for (size_t at = report.find(" bytes [$", rip); at != std::string::npos; at = report.find(" bytes [$", at + 1)) {
        const size_t start = report.rfind('\n', at);
        const std::string line = report.substr(start + 1, at - start);
        named += line.find(" (kvq) (") != std::string::npos || line.find(" (libkvq_") != std::string::npos;
    }
    EXPECT_GE(named, 3) << report.substr(rip, 4000);
}
