// A third player on a server two others have left, from the game's own
// entry: a dedicated server (the game started headless with KVQ_HOST) hosts
// "King's Post" (mp_kinghill.bms) as king of the hill. Two copies of the
// game join it by address, play a while side by side and leave: through
// the quit prompt, their programs ending, or cut off (their programs
// killed, the server left to find them gone). Then a third copy joins: it
// must enter, play (his body alive, walking on the forward key) and leave
// in turn, its program ending. And two who stay play on into the next game
// once the server's operator ends the first (RESTART).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "world/dcb.h"

namespace {

const char* const kMission = "mp_kinghill.bms";
const int32_t kWalk = 120; // frames on the forward key
const int32_t kPlay = 300; // frames alive in the game before leaving

struct Seen
{
    int32_t gameFrames, aliveFrames;
    int32_t entered; // the joined world was in and his body alive
    int32_t start[2], last[2]; // whole units
    int32_t quitFrom;
    int32_t endCode, gone;
    int32_t hasBody, hp, worldLoading, net; // as last seen before he was alive
    int32_t laterAlive; // frames alive in a later game than the first
    int32_t missions; // games ended while he played
    double seconds;
};

Seen g_seen;
int32_t g_menuFrames;
// 1: the copy plays on after kPlay frames, telling what it saw in
// "seen.now", until the test ends it as a lost connection ends a player.
int g_stays;
std::chrono::steady_clock::time_point g_start;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

void Frame()
{
    // At the wall clock's pace: the server's updates are real time.
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    Seen& s = g_seen;
    s.seconds = Seconds();
    if (Seconds() > 300) frontend_RequestQuit();
    if (StateStack.current != &GameLoopState) {
        if (s.gameFrames > 0) gamerun_InMission(s.gameFrames, &g_menuFrames);
        return;
    }
    const int32_t f = ++s.gameFrames;
    if (MissionEndCode > s.endCode) s.endCode = MissionEndCode;
    s.gone = ClientConnectionLost * 100 + ClientSessionLeft * 10 + ClientGameOver;
    if (s.quitFrom) {
        gamerun_QuitMission(f, s.quitFrom);
        return;
    }
    const Dcb* body = LocalPlayer.body;
    const bool alive = NetGame && !ClientWorldLoading && body && body->type_index && body->hit_points > 0;
    if (!alive) {
        s.hasBody = body != nullptr;
        s.hp = body ? body->hit_points : 0;
        s.worldLoading = ClientWorldLoading;
        s.net = NetGame;
        if (Seconds() > 240) s.quitFrom = f + 1;
        return;
    }
    s.missions = (int32_t)Client.missionCount;
    if (Client.missionCount > 0 && ++s.laterAlive == kPlay && g_stays) {
        if (FILE* out = fopen("seen.now", "wb")) {
            fwrite(&s, sizeof s, 1, out);
            fclose(out);
        }
    }
    const int32_t a = ++s.aliveFrames;
    if (a == 1) {
        s.entered = 1;
        s.start[0] = body->place.x >> 16;
        s.start[1] = body->place.y >> 16;
    }
    if (a == 30) gamerun_Key(PLAT_SC_UP, 1);
    if (a == 30 + kWalk) gamerun_Key(PLAT_SC_UP, 0);
    s.last[0] = body->place.x >> 16;
    s.last[1] = body->place.y >> 16;
    if (a == kPlay && g_stays) {
        if (FILE* out = fopen("seen.now", "wb")) {
            fwrite(&s, sizeof s, 1, out);
            fclose(out);
        }
    }
    // The quit prompt from the next frame on.
    if (a >= kPlay && !g_stays) s.quitFrom = f + 1;
}

pid_t Join(const std::string& dir, int port, int stays = 0)
{
    const pid_t pid = nettest::ForkJoiningGame(dir, port);
    if (pid != 0) return pid;
    g_stays = stays;
    g_start = std::chrono::steady_clock::now();
    gamerun_RealSleeps = 1;
    gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
}

class ThirdJoinRun : public GameRunTest
{
protected:
    // Hosts King's Post; two copies join, play and leave (through the quit
    // prompt, or cut off when `cut`), then the third joins, plays and leaves.
    void Run(const char* prefix, bool cut);
};

void ThirdJoinRun::Run(const char* prefix, bool cut)
{
    const std::string p = prefix;
    const std::string serverDir = nettest::GameFolder((p + "_server").c_str(), kMission);
    const std::string dirs[3] = { nettest::GameFolder((p + "_a").c_str(), kMission),
        nettest::GameFolder((p + "_b").c_str(), kMission), nettest::GameFolder((p + "_c").c_str(), kMission) };
    ASSERT_FALSE(serverDir.empty() || dirs[0].empty() || dirs[1].empty() || dirs[2].empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_DSOUND", "none", 1);
    const std::pair<const char*, std::string> settings[] = { { "KVQ_HOST", kMission }, { "KVQ_GAMETYPE", "KOTH" },
        { "KVQ_MAXPLAYERS", "4" }, { "KVQ_PORT", std::to_string(port) }, { "KVQ_SERVER_LOG", "server.log" } };
    for (const auto& s : settings)
        setenv(s.first, s.second.c_str(), 1);
    nettest::Child server;
    const bool started = server.Start({ nettest::BuildDir() + "/kvq", "/w" }, serverDir.c_str());
    for (const auto& s : settings)
        unsetenv(s.first);
    ASSERT_TRUE(started);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "game 1 ", 60000)) << server.Rest(100);

    // Two play side by side and leave.
    const pid_t first[2] = { Join(dirs[0], port, cut), Join(dirs[1], port, cut) };
    int exits[3] = { -1, -1, -1 };
    Seen seen[3] {};
    if (cut) {
        // Cut off once both have played: their programs are killed, and the
        // server finds them gone by their silence.
        for (int waited = 0; waited < 300000; waited += 250) {
            const std::string a = test_ReadFile(dirs[0] + "/seen.now"), b = test_ReadFile(dirs[1] + "/seen.now");
            if (a.size() == sizeof(Seen) && b.size() == sizeof(Seen)) {
                memcpy((void*)&seen[0], a.data(), sizeof(Seen));
                memcpy((void*)&seen[1], b.data(), sizeof(Seen));
                break;
            }
            server.Rest(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        for (pid_t pid : first)
            kill(pid, SIGKILL);
        for (int k = 0; k < 2; k++)
            exits[k] = gamerun_WaitChild(first[k], 30) == -1 ? -1 : 0;
    } else {
        for (int k = 0; k < 2; k++)
            exits[k] = gamerun_WaitChild(first[k], 360);
    }
    server.Rest(0);
    // Then the third.
    const pid_t third = Join(dirs[2], port);
    exits[2] = gamerun_WaitChild(third, 360);
    const std::string serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);

    const char* const names[3] = { "first", "second", "third" };
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(names[k]);
        Seen& s = seen[k];
        if (!cut || k == 2)
            ASSERT_TRUE(gamerun_ReadResult((dirs[k] + "/seen.run").c_str(), &s, sizeof s))
                << "exit " << exits[k] << "\n" << serverLog;
        EXPECT_EQ(exits[k], 0);
        ASSERT_EQ(s.entered, 1) << "never alive in the game after " << s.seconds << " s, " << s.gameFrames
                                << " frames, gone " << s.gone << ", body " << s.hasBody << " hp " << s.hp << " loading "
                                << s.worldLoading << " net " << s.net << "\n" << serverLog;
        EXPECT_GE(s.aliveFrames, kPlay) << "did not play to his leaving";
        EXPECT_EQ(s.endCode, 0) << "left for another reason than his own quit (gone " << s.gone << ")";
        const int32_t walked = std::abs(s.last[0] - s.start[0]) + std::abs(s.last[1] - s.start[1]);
        EXPECT_GE(walked, 3) << "did not walk";
    }
}

TEST_F(ThirdJoinRun, TwoPlayersPlayOnIntoTheNextGame)
{
    const std::string serverDir = nettest::GameFolder("next_server", kMission);
    const std::string dirs[2] = { nettest::GameFolder("next_a", kMission), nettest::GameFolder("next_b", kMission) };
    ASSERT_FALSE(serverDir.empty() || dirs[0].empty() || dirs[1].empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_DSOUND", "none", 1);
    const std::pair<const char*, std::string> settings[] = { { "KVQ_HOST", kMission }, { "KVQ_GAMETYPE", "KOTH" },
        { "KVQ_MAXPLAYERS", "4" }, { "KVQ_PORT", std::to_string(port) }, { "KVQ_SERVER_LOG", "server.log" } };
    for (const auto& s : settings)
        setenv(s.first, s.second.c_str(), 1);
    nettest::Child server;
    server.withInput = true;
    const bool started = server.Start({ nettest::BuildDir() + "/kvq", "/w" }, serverDir.c_str());
    for (const auto& s : settings)
        unsetenv(s.first);
    ASSERT_TRUE(started);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "game 1 ", 60000)) << server.Rest(100);
    const pid_t pids[2] = { Join(dirs[0], port, 1), Join(dirs[1], port, 1) };
    Seen seen[2] {};
    auto told = [&](bool later) {
        for (int waited = 0; waited < 300000; waited += 250) {
            bool all = true;
            for (int k = 0; k < 2; k++) {
                const std::string b = test_ReadFile(dirs[k] + "/seen.now");
                if (b.size() == sizeof(Seen)) memcpy((void*)&seen[k], b.data(), sizeof(Seen));
                all = all && b.size() == sizeof(Seen) && (!later || seen[k].laterAlive >= kPlay);
            }
            if (all) return true;
            server.Rest(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    };
    const bool first = told(false);
    bool later = false;
    if (first) {
        server.Send("RESTART");
        later = told(true);
    }
    const std::string serverLog = test_ReadFile(log);
    for (pid_t pid : pids)
        kill(pid, SIGKILL);
    for (pid_t pid : pids)
        gamerun_WaitChild(pid, 30);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(first) << serverLog;
    EXPECT_TRUE(later) << "alive in the next game: " << seen[0].laterAlive << " and " << seen[1].laterAlive
                       << " frames; games ended " << seen[0].missions << " " << seen[1].missions << "\n" << serverLog;
}

TEST_F(ThirdJoinRun, AThirdPlayerJoinsKingsPostAfterTwoHaveLeftEntersAndPlays)
{
    Run("third", false);
}

TEST_F(ThirdJoinRun, AThirdPlayerJoinsKingsPostAfterTwoWereCutOffEntersAndPlays)
{
    Run("thirdcut", true);
}

} // namespace
