// What the network tests share (beside the datagram seams of
// support/datagrams.h): a hand-driven peer on 127.0.0.1 built from the
// library's framing and message writers, and nettool run as a child process.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "net/netmsg.h"
#include "net/socket.h"
#include "platform/win32/win32.h"
#include "platform/winsock/winsock.h"
#include "support/datagrams.h"
#include "support/testfs.h"

extern char** environ;

namespace nettest {

inline std::vector<uint8_t> Framed(const uint8_t* payload, int n)
{
    std::vector<uint8_t> out((size_t)n + SOCKET_LONG_HEADER);
    int size = socket_FrameShort(payload, n, out.data(), (int)out.size());
    out.resize(size > 0 ? (size_t)size : 0);
    return out;
}

// A peer on 127.0.0.1 with its own socket, outside the library's state.
struct Peer
{
    WSOCKET sock = WSOCK_INVALID;
    uint16_t port = 0;
    uint16_t lastFrom = 0; // the port the last datagram came from

    // Another loopback address (127.0.0.2, ...) makes the peer a second machine.
    bool Open(uint32_t address = WSOCK_ADDR_LOOPBACK)
    {
        wsock_Startup();
        sock = wsock_UdpSocket();
        if (sock == WSOCK_INVALID || wsock_SetNonBlocking(sock) != 0 || wsock_Bind(sock, address, 0) != 0)
            return false;
        port = wsock_BoundPort(sock);
        return port != 0;
    }
    void Close()
    {
        if (sock != WSOCK_INVALID) {
            wsock_Close(sock);
            wsock_Cleanup();
        }
        sock = WSOCK_INVALID;
    }
    ~Peer() { Close(); }

    bool SendRaw(const std::vector<uint8_t>& bytes, uint16_t to)
    {
        return wsock_SendTo(sock, bytes.data(), (int)bytes.size(), WSOCK_ADDR_LOOPBACK, to) == (int)bytes.size();
    }
    bool Send(const uint8_t* message, int n, uint16_t to) { return SendRaw(Framed(message, n), to); }

    // The next datagram's payload within the time given (real clock); empty
    // when none came. `pump` runs between polls (the library's own service).
    template <typename Pump>
    std::vector<uint8_t> Receive(int ms, Pump pump)
    {
        std::vector<uint8_t> frame(70000), payload(70000);
        for (int waited = 0; waited <= ms; waited++) {
            uint32_t a;
            uint16_t p;
            int n = wsock_RecvFrom(sock, frame.data(), (int)frame.size(), &a, &p);
            if (n > 0) {
                lastFrom = p;
                int length = 0, flags = 0;
                if (socket_Unframe(frame.data(), n, payload.data(), (int)payload.size(), &length, &flags) != 0)
                    continue;
                payload.resize((size_t)length);
                return payload;
            }
            pump();
            poll(nullptr, 0, 1);
        }
        return {};
    }
    std::vector<uint8_t> Receive(int ms)
    {
        return Receive(ms, [] {});
    }
};

// A child process with its output read line by line.
struct Child
{
    pid_t pid = -1;
    int out = -1;
    int exitCode = -1; // once reaped
    std::string pending;
    bool withInput = false; // set before Start: Send writes to its standard input
    int in = -1;

    bool Start(const std::vector<std::string>& args, const char* folder = nullptr)
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        int input[2] = { -1, -1 };
        if (withInput && pipe(input) != 0) input[0] = input[1] = -1;
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            test_DieWithParent();
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if (input[0] >= 0) {
                dup2(input[0], 0);
                close(input[0]);
                close(input[1]);
            }
            if (folder && chdir(folder) != 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        if (input[0] >= 0) close(input[0]);
        in = input[1];
        if (pid < 0) {
            close(out);
            out = -1;
            if (in >= 0) close(in);
            in = -1;
            return false;
        }
        return true;
    }

    // The next whole line within ms milliseconds ("" when none came).
    std::string Line(int ms)
    {
        for (int waited = 0; waited <= ms;) {
            size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return line;
            }
            pollfd p { out, POLLIN, 0 };
            if (poll(&p, 1, 50) > 0) {
                char buf[512];
                ssize_t n = read(out, buf, sizeof buf);
                if (n <= 0) return "";
                pending.append(buf, (size_t)n);
            } else {
                waited += 50;
            }
        }
        return "";
    }

    // The rest of the output, once the child has ended (within ms).
    std::string Rest(int ms)
    {
        std::string all = pending;
        pending.clear();
        for (int waited = 0; waited <= ms;) {
            pollfd p { out, POLLIN, 0 };
            if (poll(&p, 1, 50) > 0) {
                char buf[512];
                ssize_t n = read(out, buf, sizeof buf);
                if (n <= 0) break;
                all.append(buf, (size_t)n);
            } else {
                waited += 50;
            }
        }
        return all;
    }

    // A line typed on the child's standard input (withInput).
    bool Send(const std::string& line)
    {
        std::string text = line + "\n";
        return in >= 0 && write(in, text.data(), text.size()) == (ssize_t)text.size();
    }

    // The exit status within ms (-1: still running, then it is stopped).
    int Wait(int ms)
    {
        for (int waited = 0; waited <= ms; waited += 10) {
            if (Done()) return exitCode;
            poll(nullptr, 0, 10);
        }
        if (pid < 0) return exitCode;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
    }
    bool Done()
    {
        if (pid < 0) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return true;
    }

    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        if (in >= 0) close(in);
    }
};

// The build folder: the game, its data and the mission files the data build
// makes lie there.
inline std::string BuildDir()
{
    std::string build = KVQ_TOOLS_DIR;
    build.resize(build.find_last_of('/'));
    return build;
}

// A text's lines (a log's).
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

inline std::string NetTool()
{
    return std::string(KVQ_TOOLS_DIR) + "/nettool";
}

// "hosting ... on port N ..." -> N (0 when the line is not that).
inline int HostedPort(const std::string& line)
{
    size_t at = line.find(" on port ");
    return at == std::string::npos ? 0 : atoi(line.c_str() + at + 9);
}

// mpgame on the build's data: its path, the item definitions and the
// resource archive its games load.
struct MpGameFiles
{
    std::string tool, items, resource;
};
inline MpGameFiles MpGameOfBuild()
{
    const std::string build = BuildDir();
    return { std::string(KVQ_TOOLS_DIR) + "/mpgame", build + "/data/stage/resource/items.def",
        build + "/resource.pff" };
}
// mpgame hosting `mission` on a free port with the moves and the resource
// archive (and `extra` arguments): "127.0.0.1:PORT" in *at, and the host's
// first line in *first.
inline bool StartMpGameHost(Child* host, const MpGameFiles& f, const std::string& mission, const char* players,
    const std::vector<std::string>& extra, std::string* at, std::string* first)
{
    std::vector<std::string> args = { f.tool, "host", "--port", "0", "--players", players, "--time", "90", "--items",
        f.items, "--mission", mission, "--moves", "--resource", f.resource };
    args.insert(args.end(), extra.begin(), extra.end());
    if (!host->Start(args)) return false;
    *first = host->Line(60000);
    const int port = HostedPort(*first);
    *at = "127.0.0.1:" + std::to_string(port);
    return port > 0;
}

// The game's own program as a dedicated server on 127.0.0.1, started in its
// folder: team deathmatch on the mission (mp_tdm.bms unless named) to `kills`
// kills (0 none) with `robots` robots, its log "server.log" in the folder.
// The settings are taken from the environment only for the start; `extra`
// goes on the command line after "/w"; the game takes 6 players unless
// `maxPlayers` says otherwise.
inline bool StartDedicated(Child* server, const std::string& build, const std::string& dir, int port, int kills,
    int robots, const char* mission = "mp_tdm.bms", const std::vector<std::string>& extra = {}, int maxPlayers = 6,
    const char* type = "TDM")
{
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_DSOUND", "none", 1);
    const std::pair<const char*, std::string> settings[]
        = { { "KVQ_HOST", mission }, { "KVQ_GAMETYPE", type }, { "KVQ_MAXPLAYERS", std::to_string(maxPlayers) },
              { "KVQ_MAXKILLS", std::to_string(kills) }, { "KVQ_PORT", std::to_string(port) },
              { "KVQ_ROBOTS", std::to_string(robots) }, { "KVQ_SERVER_LOG", "server.log" } };
    for (const auto& s : settings)
        setenv(s.first, s.second.c_str(), 1);
    std::vector<std::string> args = { build + "/kvq", "/w" };
    args.insert(args.end(), extra.begin(), extra.end());
    const bool started = server->Start(args, dir.c_str());
    for (const auto& s : settings)
        unsetenv(s.first);
    return started;
}

// The game's own program started in `dir` to join the server at `address`
// ("127.0.0.1:PORT") by address (KVQ_JOIN), from the UDP port clientPort.
inline bool StartJoiningGame(Child* client, const std::string& build, const std::string& dir,
    const std::string& address, int clientPort)
{
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_JOIN", address.c_str(), 1);
    setenv("KVQ_CLIENT_PORT", std::to_string(clientPort).c_str(), 1);
    const bool started = client->Start({ build + "/kvq", "/w" }, dir.c_str());
    unsetenv("KVQ_JOIN");
    unsetenv("KVQ_CLIENT_PORT");
    return started;
}

// A folder of the test's own for one copy of the game: the game's data and
// the mission file, copied from the build folder; "" when a copy failed.
// "_VIDTEST.TXT" skips the video test of a first start: it tries every
// display mode on the software renderer, and took minutes on a loaded
// machine, while the game a copy was to watch went on without it.
inline std::string GameFolder(const char* name, const char* mission)
{
    const std::string dir = test_MakeTempDir(name);
    for (const char* file : { "localres.pff", "resource.pff", "earlyerr.txt", mission })
        if (!test_WriteFile(dir + "/" + file, test_ReadFile(BuildDir() + "/" + file))) return "";
    return test_WriteFile(dir + "/_VIDTEST.TXT", "") ? dir : "";
}

// Waits up to ms for a line of the server's log that starts with prefix,
// reading the server's output meanwhile.
inline bool WaitForLogLine(Child& server, const std::string& path, const char* prefix, int ms)
{
    for (int waited = 0; waited <= ms; waited += 200) {
        for (const std::string& line : Lines(test_ReadFile(path)))
            if (line.rfind(prefix, 0) == 0) return true;
        server.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Forks a copy of the game that joins the server on 127.0.0.1:serverPort by
// address (KVQ_JOIN) from its own folder, on a free port of its own. The
// parent gets the child's id; the child gets 0, in its folder.
inline pid_t ForkJoiningGame(const std::string& dir, int serverPort)
{
    const int clientPort = test_FreeUdpPort();
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    test_DieWithParent();
    if (chdir(dir.c_str()) != 0) _exit(4);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_JOIN", ("127.0.0.1:" + std::to_string(serverPort)).c_str(), 1);
    setenv("KVQ_CLIENT_PORT", std::to_string(clientPort).c_str(), 1);
    return 0;
}

} // namespace nettest
