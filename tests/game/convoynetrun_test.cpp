// AI vehicles in a network game, from the game's own entry: a dedicated
// server (the game started headless with KVQ_HOST) hosts "Convoy"
// (iaconvoy.bms), whose jeep and truck drive their road east to the
// roadblock and stop there while the patrol boat runs its loop on the lake;
// two copies of the game join it by address (KVQ_JOIN) and only watch. The
// vehicles are the server's: each client must see the jeep and the truck
// drive from where the mission puts them to where they stop, the boat go
// round the lake, and, once the convoy stands, both clients must have the
// jeep and the truck at the same place, within what the state record's
// compact positions carry (12 bits of a value's size: well under a tenth
// of a unit at the few hundred units between a player and the road).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "ai/aivbrain.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

using nettest::BuildDir;

const char* const kMission = "iaconvoy.bms";
const int32_t kIds[3] = { 2090, 2091, 2092 }; // jeep, truck, boat
const int32_t kStill = 240; // frames without a move that make the convoy stopped

struct Track
{
    int32_t seen;
    double first[2], last[3];
    double farthest; // from where it was first seen
    double minX, maxX; // the boat: how far round the lake
    int32_t stillFrames;
    int32_t brained, state; // a brain on this client and its state as last received
};

struct Seen
{
    int32_t inGame, gameFrames;
    Track v[3];
    int32_t stopped; // the jeep and the truck stood still kStill frames after driving
    double seconds;
};

Seen g_seen;
int32_t g_menuFrames, g_quitFrom;
std::chrono::steady_clock::time_point g_start;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

const Dcb* Find(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

void GameFrame()
{
    const int32_t f = ++g_seen.gameFrames;
    if (g_quitFrom) {
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (!NetGame || ClientWorldLoading) return;
    g_seen.inGame = 1;
    for (int k = 0; k < 3; k++) {
        const Dcb* o = Find(kIds[k]);
        if (!o) continue;
        Track& t = g_seen.v[k];
        const double x = o->place.x / 65536.0, y = o->place.y / 65536.0, z = o->place.z / 65536.0;
        if (!t.seen) {
            t.seen = 1;
            t.first[0] = t.minX = t.maxX = x;
            t.first[1] = y;
        }
        const bool still = x == t.last[0] && y == t.last[1];
        t.stillFrames = still ? t.stillFrames + 1 : 0;
        t.last[0] = x;
        t.last[1] = y;
        t.last[2] = z;
        t.farthest = std::max(t.farthest, std::hypot(x - t.first[0], y - t.first[1]));
        t.minX = std::min(t.minX, x);
        t.maxX = std::max(t.maxX, x);
        const AiVehicleBrain* b = aiveh_Brain(o);
        t.brained = b != nullptr;
        if (b) t.state = b->current_state;
    }
    const Track &jeep = g_seen.v[0], &truck = g_seen.v[1];
    if (!g_seen.stopped && jeep.farthest > 30 && truck.farthest > 30 && jeep.stillFrames >= kStill
        && truck.stillFrames >= kStill)
        g_seen.stopped = 1;
    if (g_seen.stopped || Seconds() > 110) {
        g_quitFrom = f;
        // What this client saw, for the test to read while the game goes
        // on (a joined game does not always leave on request in time).
        if (FILE* out = fopen("seen.now", "wb")) {
            fwrite(&g_seen, sizeof g_seen, 1, out);
            fclose(out);
        }
    }
}

void Frame()
{
    // At the wall clock's pace: the server's updates are real time.
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    g_seen.seconds = Seconds();
    if (Seconds() > 130) frontend_RequestQuit();
    if (StateStack.current == &GameLoopState) {
        GameFrame();
        return;
    }
    if (g_seen.gameFrames > 0) gamerun_InMission(g_seen.gameFrames, &g_menuFrames);
}

class ConvoyNetRun : public GameRunTest
{
protected:
    std::string Folder(const char* name)
    {
        const std::string dir = nettest::GameFolder(name, "starter.bms");
        if (dir.empty()) return dir;
        const std::string mission = BuildDir() + "/data/stage/resource/" + kMission;
        return test_WriteFile(dir + "/" + kMission, test_ReadFile(mission)) ? dir : "";
    }
    pid_t Join(const std::string& dir, int serverPort)
    {
        const pid_t pid = nettest::ForkJoiningGame(dir, serverPort);
        if (pid != 0) return pid;
        g_start = std::chrono::steady_clock::now();
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
};

TEST_F(ConvoyNetRun, BothClientsSeeTheServersVehiclesDriveAndStopAtTheSamePlace)
{
    const std::string serverDir = Folder("convoynet_server");
    const std::string firstDir = Folder("convoynet_first");
    const std::string secondDir = Folder("convoynet_second");
    ASSERT_FALSE(serverDir.empty() || firstDir.empty() || secondDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    const bool started = nettest::StartDedicated(&server, BuildDir(), serverDir, port, 0, 0, kMission);
    ASSERT_TRUE(started);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "game 1 ", 60000)) << server.Rest(100);

    // Both join while the convoy is still on its way (it stops some 30 s
    // into the mission).
    const pid_t first = Join(firstDir, port);
    const pid_t second = Join(secondDir, port);
    Seen a {}, b {};
    auto read = [](const std::string& dir, Seen* out) {
        const std::string bytes = test_ReadFile(dir + "/seen.now");
        if (bytes.size() != sizeof *out) return false;
        memcpy(out, bytes.data(), sizeof *out);
        return true;
    };
    bool haveA = false, haveB = false;
    for (int waited = 0; waited < 150000 && !(haveA && haveB); waited += 500) {
        haveA = haveA || read(firstDir, &a);
        haveB = haveB || read(secondDir, &b);
        server.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The two copies of the game are ours: they end here, then the server.
    for (pid_t pid : { first, second })
        kill(pid, SIGKILL);
    gamerun_WaitChild(first, 30);
    gamerun_WaitChild(second, 30);
    const std::string serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(haveA) << "the first client told nothing\n" << serverLog;
    ASSERT_TRUE(haveB) << "the second client told nothing\n" << serverLog;
    const char* const names[3] = { "jeep", "truck", "boat" };
    for (const Seen* s : { &a, &b }) {
        SCOPED_TRACE(s == &a ? "first client" : "second client");
        ASSERT_EQ(s->inGame, 1) << "never in the game\n" << serverLog;
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(s->v[k].seen, 1) << "no " << names[k];
        EXPECT_EQ(s->stopped, 1) << "the convoy never stood still after driving: the jeep went "
                                 << s->v[0].farthest << " units, the truck " << s->v[1].farthest << " (after "
                                 << s->seconds << " s)";
        // They stop at their last markers short of the crates at x = -8.
        EXPECT_GT(s->v[0].last[0], -27.0) << "the jeep stops at its last marker (x = -24)";
        EXPECT_LT(s->v[0].last[0], -11.0);
        EXPECT_NEAR(s->v[0].last[1], -30.0, 2.5) << "on the road";
        EXPECT_GT(s->v[1].last[0], -41.0) << "the truck at its own (x = -38)";
        EXPECT_LT(s->v[1].last[0], s->v[0].last[0] - 8.0);
        EXPECT_GT(s->v[2].maxX - s->v[2].minX, 20.0) << "the boat runs its loop on this client too";
        EXPECT_EQ(s->v[0].brained, 1) << "the client's jeep has its brain";
        EXPECT_EQ(s->v[0].state, AIST_GROUND_FOLLOWWP) << "the brain state the server sent";
    }
    // The same place on both clients.
    for (int k = 0; k < 2; k++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(a.v[k].last[c], b.v[k].last[c], 0.1) << names[k] << " coordinate " << c;
}

} // namespace
