// A mission of the game's own watched over the network: a dedicated server
// (the game started headless with KVQ_HOST) hosts it and two copies of the
// game join it by address (KVQ_JOIN) and only watch. Each copy runs from
// the game's entry in a forked child that leaves what it saw in "seen.now"
// in its folder while the game goes on (a joined game does not always leave
// on request in time); the test reads both and then ends the three games.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace watchnet {

// ---- the client's side ----

// Set when the client's child starts.
inline std::chrono::steady_clock::time_point ClientStart;

inline double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ClientStart).count();
}

// The live vehicle of item `id`, if the world has one.
inline const Dcb* FindVehicle(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

// What every watching client keeps of its run.
struct Run
{
    int32_t inGame, gameFrames, quitFrom; // quitFrom: the frame the client decided to leave on
    double seconds;
};

// One main-loop frame of a client, at the wall clock's pace (the server's
// updates are real time): in the mission, once the joined world is in,
// `watch` looks at it (until the client decides to leave); the way out of
// the menus after it; a client still there after 260 s asks to quit.
inline void Frame(Run* run, void (*watch)(int32_t frame))
{
    static auto last = std::chrono::steady_clock::now();
    static int32_t menuFrames;
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    run->seconds = Seconds();
    if (Seconds() > 260) frontend_RequestQuit();
    if (StateStack.current != &GameLoopState) {
        if (run->gameFrames > 0) gamerun_InMission(run->gameFrames, &menuFrames);
        return;
    }
    const int32_t f = ++run->gameFrames;
    if (run->quitFrom) {
        gamerun_QuitMission(f, run->quitFrom);
        return;
    }
    if (!NetGame || ClientWorldLoading) return;
    run->inGame = 1;
    watch(f);
}

// A client's report while it still plays.
inline void Tell(const void* seen, size_t size)
{
    if (FILE* out = fopen("seen.now", "wb")) {
        fwrite(seen, size, 1, out);
        fclose(out);
    }
}

// ---- the test's side ----

// A game folder with the built mission copied in; "" when a copy failed.
inline std::string Folder(const char* name, const char* mission)
{
    const std::string dir = nettest::GameFolder(name, "starter.bms");
    if (dir.empty()) return dir;
    const std::string built = nettest::BuildDir() + "/data/stage/resource/" + mission;
    return test_WriteFile(dir + "/" + mission, test_ReadFile(built)) ? dir : "";
}

// What the two clients left: `size` bytes each at first and second.
struct Watched
{
    bool first = false, second = false;
    std::string serverLog;
};

// Hosts `mission` in a folder named prefix + "_server", has two clients
// join it from prefix + "_first" and "_second" (the game in the child calls
// `frame` every main-loop frame; its `size` bytes at `seen` are what it
// tells) and waits up to 300 s for both. Fatal failures of the start are
// the test's.
inline void Watch(const char* mission, const std::string& prefix, void (*frame)(), const void* seen, void* first,
    void* second, size_t size, Watched* out)
{
    const std::string serverDir = Folder((prefix + "_server").c_str(), mission);
    const std::string dirs[2] = { Folder((prefix + "_first").c_str(), mission),
        Folder((prefix + "_second").c_str(), mission) };
    ASSERT_FALSE(serverDir.empty() || dirs[0].empty() || dirs[1].empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    const bool started = nettest::StartDedicated(&server, nettest::BuildDir(), serverDir, port, 0, 0, mission);
    ASSERT_TRUE(started);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "game 1 ", 60000)) << server.Rest(100);
    pid_t pids[2];
    for (int k = 0; k < 2; k++) {
        pids[k] = nettest::ForkJoiningGame(dirs[k], port);
        if (pids[k] != 0) continue;
        ClientStart = std::chrono::steady_clock::now();
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, frame, seen, size, "seen.run");
    }
    void* const told[2] = { first, second };
    bool* const have[2] = { &out->first, &out->second };
    for (int waited = 0; waited < 300000 && !(out->first && out->second); waited += 500) {
        for (int k = 0; k < 2; k++) {
            const std::string bytes = test_ReadFile(dirs[k] + "/seen.now");
            if (!*have[k] && bytes.size() == size) {
                memcpy(told[k], bytes.data(), size);
                *have[k] = true;
            }
        }
        server.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The two copies of the game are ours: they end here, then the server.
    for (pid_t pid : pids)
        kill(pid, SIGKILL);
    for (pid_t pid : pids)
        gamerun_WaitChild(pid, 30);
    out->serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
}

} // namespace watchnet
