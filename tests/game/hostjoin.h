// A mission hosted by a copy of the game whose host plays (a listen server:
// its world runs every tick, as a dedicated server's does not while nobody
// plays on it), and copies that join it by address (KVQ_JOIN) later, each
// from WinMain in a child of the test and a folder of its own. Each child
// tells what it saw in "seen.now" in its folder (watchnet::Tell) while its
// game goes on; the test reads it and ends the children.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "watchnet.h"

namespace hostjoin {

inline int Port;

// The host's start: from the menus' mission start (KVQ_MISSION), hosting on
// our own UDP layer at Port.
inline void HostStep(const char* step)
{
    gamerun_HostStep(step);
    if (strcmp(step, "main: main loop") != 0) return;
    GameSettings.mp_service = 2;
    GameSettings.mp_ServerGamePort = Port;
    GameSettings.mp_gameport = Port;
}

// A host's frame at the wall clock's pace (its clients' are): true once its
// mission runs as a network game.
inline bool HostFrame()
{
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    return StateStack.current == &GameLoopState && NetGame && LocalServer;
}

// Forks the host of `mission` in dir on a free port (Port); the test gets
// the child's id, the child never returns.
inline pid_t StartHost(const std::string& dir, const char* mission, void (*frame)(), const void* seen, size_t size)
{
    Port = test_FreeUdpPort();
    if (Port <= 0) return -1;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(4);
    unsetenv("KVQ_HOME");
    setenv("KVQ_DSOUND", "none", 1);
    gamerun_Mission = mission;
    gamerun_StepHook = HostStep;
    gamerun_RealSleeps = 1;
    gamerun_Child({ "kvq", "/w" }, frame, seen, size, "host.run");
}

// Forks a copy that joins the host from dir; the child never returns.
inline pid_t StartJoiner(const std::string& dir, void (*frame)(), const void* seen, size_t size)
{
    const pid_t pid = nettest::ForkJoiningGame(dir, Port);
    if (pid != 0) return pid;
    watchnet::ClientStart = std::chrono::steady_clock::now();
    gamerun_RealSleeps = 1;
    gamerun_Child({ "kvq", "/w" }, frame, seen, size, "seen.run");
}

// What a child told last, when it holds exactly the record's bytes.
template <typename T> bool Told(const std::string& dir, T* out)
{
    const std::string bytes = test_ReadFile(dir + "/seen.now");
    if (bytes.size() != sizeof *out) return false;
    memcpy((void*)out, bytes.data(), sizeof *out);
    return true;
}

// Waits up to ms for the child in dir to tell a record that `done` accepts.
template <typename T, typename Done> bool WaitTold(const std::string& dir, T* out, int ms, Done done)
{
    for (int waited = 0; waited <= ms; waited += 250) {
        if (Told(dir, out) && done(*out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

// The children are ours: each ends here.
inline void End(std::initializer_list<pid_t> pids)
{
    for (pid_t pid : pids)
        if (pid > 0) kill(pid, SIGKILL);
    for (pid_t pid : pids)
        if (pid > 0) gamerun_WaitChild(pid, 30);
}

} // namespace hostjoin
