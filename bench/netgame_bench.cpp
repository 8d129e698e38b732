// The game's own dedicated server, run as an operator runs it (the kvq
// program headless with KVQ_HOST), measured from outside:
//
// BM_ClientKbit/<lanmode>: a 16-player team deathmatch, 15 robots and one
// player (mpgame join) who reaches the server through a UDP relay of this
// program. The relay counts every datagram the server sends the player, with
// 28 bytes of IP and UDP header each; "client_kbit_s" is that in kilobits
// (1,000 bits) a second over a window of 4 s in the game, the first window
// 8 s after the player entered; stderr has what the bytes were (message ids
// and the headers of every layer). The argument is
// the server's "lanmode" link setting (4, the default: a packet every 3
// updates; 2: every 6; 1: every 12).
//
// BM_DedicatedShare: a team deathmatch of 50 robots and no player, without a
// display; "server_share" is the processor time of the server's process (all
// its threads) over a window of 4 s of wall time, as a share of one core.
//
// Each repetition is one window of the same server; the server starts once
// per benchmark and ends with the program.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "net/netmsg.h"
#include "net/socket.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kWindowMs = 4000;
const int kUdpIpHeader = 28;

std::string BuildDir()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string s = path;
    s.resize(s.find_last_of('/')); // bench/
    s.resize(s.find_last_of('/'));
    return s;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out) return false;
    out << in.rdbuf();
    return (bool)out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A free UDP port on the loopback (bound and let go at once).
int FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    return port;
}

// A child process in its own folder, its output into a file there.
struct Child
{
    pid_t pid = -1;
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
        const std::string& output)
    {
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            for (const std::string& e : env)
                putenv(strdup(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(strdup(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        return true;
    }
    bool Running()
    {
        return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
    }
    void Stop()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; i++)
            usleep(50 * 1000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Child() { Stop(); }
};

// Seconds of processor time the process has used (all its threads).
double ProcessSeconds(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream in(stat.substr(paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) utime = strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = strtoull(field.c_str(), nullptr, 10);
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// A UDP relay between one player and the server; it counts what the server
// sends the player.
struct Relay
{
    int front = -1, back = -1; // the player's side, the server's side
    sockaddr_in server {}, player {};
    bool havePlayer = false;
    std::atomic<uint64_t> toPlayer { 0 };
    // Message bytes (header included) the player was sent, by message id,
    // and the packets' own bytes beside them (id 256: headers of every layer).
    std::atomic<uint64_t> byId[257] {};
    std::atomic<bool> stop { false };
    std::thread thread;

    bool Open(int frontPort, int serverPort)
    {
        front = socket(AF_INET, SOCK_DGRAM, 0);
        back = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)frontPort);
        if (front < 0 || back < 0 || bind(front, (sockaddr*)&a, sizeof a) != 0) return false;
        a.sin_port = 0;
        if (bind(back, (sockaddr*)&a, sizeof a) != 0) return false;
        server = a;
        server.sin_port = htons((uint16_t)serverPort);
        thread = std::thread([this] { Run(); });
        return true;
    }
    void Run()
    {
        std::vector<uint8_t> buf(65536);
        while (!stop) {
            pollfd p[2] = { { front, POLLIN, 0 }, { back, POLLIN, 0 } };
            if (poll(p, 2, 50) <= 0) continue;
            if (p[0].revents & POLLIN) {
                sockaddr_in from {};
                socklen_t len = sizeof from;
                const ssize_t n = recvfrom(front, buf.data(), buf.size(), 0, (sockaddr*)&from, &len);
                if (n >= 0) {
                    player = from;
                    havePlayer = true;
                    sendto(back, buf.data(), (size_t)n, 0, (sockaddr*)&server, sizeof server);
                }
            }
            if (p[1].revents & POLLIN) {
                const ssize_t n = recv(back, buf.data(), buf.size(), 0);
                if (n >= 0 && havePlayer) {
                    toPlayer += (uint64_t)n + kUdpIpHeader;
                    Count(buf.data(), (int)n);
                    sendto(front, buf.data(), (size_t)n, 0, (sockaddr*)&player, sizeof player);
                }
            }
        }
    }
    // Takes a game packet apart: framing, the data message's head, the
    // packet's 8-byte head, then each message's flags, id and length.
    void Count(const uint8_t* datagram, int n)
    {
        static uint8_t data[70000];
        int length = 0, flags = 0;
        uint64_t messages = 0;
        if (socket_Unframe(datagram, n, data, (int)sizeof data, &length, &flags) == 0 && flags == 0
            && length >= NETMSG_DATA_HEADER + NETMSG_DATA_TRAILER + 8 && le_U16(data) == NETMSG_SERVER_DATA) {
            const uint8_t* p = data + NETMSG_DATA_HEADER + 8;
            const uint8_t* end = data + length - NETMSG_DATA_TRAILER;
            while (p + 2 <= end) {
                const uint8_t f = p[0], id = p[1];
                int head = 2, payload = 0;
                if ((f & 0xC0) == 0x80 && p + 3 <= end) {
                    payload = p[2];
                    head = 3;
                } else if ((f & 0xC0) == 0x40 && p + 4 <= end) {
                    payload = le_U16(p + 2);
                    head = 4;
                }
                if (p + head + payload > end) break;
                byId[id] += (uint64_t)(head + payload);
                messages += (uint64_t)(head + payload);
                p += head + payload;
            }
        }
        byId[256] += (uint64_t)n + kUdpIpHeader - messages;
    }
    ~Relay()
    {
        stop = true;
        if (thread.joinable()) thread.join();
        if (front >= 0) close(front);
        if (back >= 0) close(back);
    }
};

// A dedicated server in a folder of its own, with the game's data.
struct Server
{
    std::string dir, log;
    int port = 0;
    Child process;
    ~Server()
    {
        process.Stop();
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    bool Start(int players, int robots, int lanmode, std::string* error)
    {
        const std::string build = BuildDir();
        char tmpl[] = "/tmp/kvq-netgame-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "mp_tdm.bms" })
            if (!CopyFile(build + "/" + name, dir + "/" + name)) {
                *error = std::string("cannot copy ") + name + " from " + build;
                return false;
            }
        if (lanmode != 4) {
            std::ofstream cfg(dir + "/kvq.cfg");
            cfg << "version = 8\nlanmode = " << lanmode << "\n";
        }
        port = FreeUdpPort();
        log = dir + "/server.log";
        const std::vector<std::string> env = { "KVQ_HOST=mp_tdm.bms", "KVQ_GAMETYPE=TDM",
            "KVQ_MAXPLAYERS=" + std::to_string(players), "KVQ_MAXKILLS=65000", "KVQ_PORT=" + std::to_string(port),
            "KVQ_ROBOTS=" + std::to_string(robots), "KVQ_SERVER_LOG=server.log", "KVQ_DSOUND=none",
            "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy" };
        unsetenv("KVQ_HOME");
        return process.Start({ build + "/kvq", "/w" }, env, dir, dir + "/server.out");
    }

    // Waits (up to ms) for a line of the log that starts with prefix.
    bool WaitFor(const std::string& prefix, int ms)
    {
        for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
            std::istringstream lines(ReadFile(log));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(prefix, 0) == 0) return true;
            if (!process.Running()) return false;
            usleep(100 * 1000);
        }
        return false;
    }
};

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Members end in reverse: the player first, then the relay, then the server.
struct PlayedGame
{
    int lanmode = 0;
    Server server;
    Relay relay;
    Child player;
    std::string error;
    bool ready = false;
};
// Ended with the program (their destructors stop the processes).
std::unique_ptr<PlayedGame> g_game;
std::unique_ptr<Server> g_bigServer;

std::unique_ptr<PlayedGame> StartPlayedGame(int lanmode)
{
    auto g = std::make_unique<PlayedGame>();
    g->lanmode = lanmode;
    const int players = 16;
    if (!g->server.Start(players, players - 1, lanmode, &g->error)) {
        if (g->error.empty()) g->error = "the server did not start";
        return g;
    }
    if (!g->server.WaitFor("robot " + std::to_string(players - 1) + " ", 120000)) {
        g->error = "the robots did not join: " + ReadFile(g->server.dir + "/server.out");
        return g;
    }
    const int front = FreeUdpPort();
    if (!g->relay.Open(front, g->server.port)) {
        g->error = "no relay socket";
        return g;
    }
    const std::string build = BuildDir();
    if (!g->player.Start({ build + "/tools/mpgame", "join", "127.0.0.1:" + std::to_string(front), "--name", "bench",
                             "--items", build + "/data/stage/resource/items.def", "--tdm", "1", "--time", "900" },
            {}, g->server.dir, g->server.dir + "/player.out")) {
        g->error = "mpgame did not start";
        return g;
    }
    if (!g->server.WaitFor("enter ", 120000)) {
        g->error = "the player did not enter: " + ReadFile(g->server.dir + "/player.out");
        return g;
    }
    // Past the entry: the world, the player list a player at a time and the
    // first full state of every body are what entering costs, once.
    SleepMs(8000);
    g->ready = true;
    return g;
}

void BM_ClientKbit(benchmark::State& state)
{
    const int lanmode = (int)state.range(0);
    if (!g_game || g_game->lanmode != lanmode) {
        g_game.reset();
        g_game = StartPlayedGame(lanmode);
    }
    PlayedGame* game = g_game.get();
    if (!game->ready) {
        state.SkipWithError(game->error.c_str());
        return;
    }
    double bytes = 0, seconds = 0;
    uint64_t idBefore[257];
    for (int i = 0; i < 257; i++)
        idBefore[i] = game->relay.byId[i];
    for (auto _ : state) {
        const uint64_t before = game->relay.toPlayer;
        const auto t0 = Clock::now();
        SleepMs(kWindowMs);
        bytes += (double)(game->relay.toPlayer - before);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (!game->player.Running() || !game->server.process.Running()) {
        game->error = "the game ended during the window: " + ReadFile(game->server.dir + "/player.out").substr(0, 2000);
        game->ready = false;
        state.SkipWithError(game->error.c_str());
        return;
    }
    state.counters["client_kbit_s"] = seconds > 0 ? bytes * 8.0 / 1000.0 / seconds : 0;
    // What the bytes were (stderr): message ids by share, and the headers.
    for (int i = 0; i < 257 && seconds > 0; i++) {
        const double b = (double)(game->relay.byId[i] - idBefore[i]) / seconds;
        if (b * 8.0 / 1000.0 >= 0.5)
            fprintf(stderr, "lanmode %d: %s %d: %.1f kbit/s\n", lanmode, i == 256 ? "headers" : "message", i,
                b * 8.0 / 1000.0);
    }
    state.counters["client_bytes_s"] = seconds > 0 ? bytes / seconds : 0;
}
BENCHMARK(BM_ClientKbit)->Arg(4)->Arg(2)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DedicatedShare(benchmark::State& state)
{
    static std::string error;
    const int players = 50;
    g_game.reset(); // one server at a time
    if (!g_bigServer) {
        g_bigServer = std::make_unique<Server>();
        Server* server = g_bigServer.get();
        if (!server->Start(players, players, 4, &error))
            error = error.empty() ? "the server did not start" : error;
        else if (!server->WaitFor("robot " + std::to_string(players) + " ", 180000))
            error = "the robots did not join: " + ReadFile(server->dir + "/server.out");
        else
            SleepMs(3000);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Server* server = g_bigServer.get();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = ProcessSeconds(server->process.pid);
        const auto t0 = Clock::now();
        SleepMs(kWindowMs);
        cpu += ProcessSeconds(server->process.pid) - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["server_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_DedicatedShare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
