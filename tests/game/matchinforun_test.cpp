// The match information on every machine of a network game, from the game's
// own entry: a dedicated server (the game started headless with KVQ_HOST)
// hosts team deathmatch on "mp_tdm.bms" with a kill limit, and two copies of
// the game join it by address (KVQ_JOIN). The server sends each player the
// match information as he enters the game and when his client asks for it
// after the spawn. Once in the game each client holds what it was sent: the
// server's name, the mission, the game type, the players, the scoring
// variables and the end conditions are the ones the server logged as it sent
// them, and the running time is the server's, within the time the message
// took.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mission/match.h"
#include "mp/clstatus.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

using nettest::BuildDir;
using nettest::Lines;

const char* const kMission = "mp_tdm.bms";

struct Seen
{
    int32_t inGame;
    int32_t valid; // the match information came
    char line[512]; // match_Format of it
    uint32_t elapsed; // its running time as received (ms)
    int32_t gameFrames;
};

Seen g_seen;
int32_t g_menuFrames, g_quitFrom;
std::chrono::steady_clock::time_point g_start;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

void Frame()
{
    // The test clock moves 16 ms a frame: a frame drawn faster waits for the
    // wall clock, or the client's time check would find its clock running
    // ahead of the wall clock and leave the game.
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    if (Seconds() > 330) frontend_RequestQuit();
    if (StateStack.current != &GameLoopState) {
        if (g_seen.gameFrames > 0) gamerun_InMission(g_seen.gameFrames, &g_menuFrames);
        return;
    }
    const int32_t f = ++g_seen.gameFrames;
    g_seen.inGame = LocalPlayer.body != nullptr;
    if (!g_quitFrom && ClientMatchInfo.valid) {
        g_seen.valid = 1;
        match_Format(&ClientMatchInfo, g_seen.line, sizeof g_seen.line);
        g_seen.elapsed = ClientMatchInfo.elapsed;
        g_quitFrom = f + 30;
    }
    // The wall clock only ends a run that went wrong.
    if (!g_quitFrom && Seconds() > 300) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class MatchInfoRun : public GameRunTest
{
protected:
    std::string Folder(const char* name)
    {
        return nettest::GameFolder(name, kMission);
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

TEST_F(MatchInfoRun, EveryClientHoldsTheMatchInformationTheServerSent)
{
    const std::string serverDir = Folder("matchinfo_server");
    const std::string dirs[2] = { Folder("matchinfo_first"), Folder("matchinfo_second") };
    ASSERT_FALSE(serverDir.empty() || dirs[0].empty() || dirs[1].empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    const auto serverStart = std::chrono::steady_clock::now();
    const bool started = nettest::StartDedicated(&server, BuildDir(), serverDir, port, 25, 0);
    ASSERT_TRUE(started);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "host ", 60000)) << server.Rest(100);

    const pid_t first = Join(dirs[0], port);
    const pid_t second = Join(dirs[1], port);
    const int exits[2] = { gamerun_WaitChild(first, 400), gamerun_WaitChild(second, 400) };
    // The server has run no longer than since it was started here, however
    // slowly a loaded machine ran it.
    const auto serverRan = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - serverStart)
                               .count();
    const std::string serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);

    // What the server sent, one line a message: each player gets it as he
    // enters the game, and again when his client asks after its spawn.
    std::vector<std::string> sent;
    std::map<std::string, int> perSlot;
    for (const std::string& line : Lines(serverLog)) {
        if (line.rfind("match ", 0) != 0) continue;
        const size_t to = line.find(' ', 6);
        perSlot[line.substr(6, to - 6)]++;
        sent.push_back(line.substr(to + 1));
    }
    ASSERT_EQ(perSlot.size(), 2u) << serverLog;
    for (const auto& slot : perSlot)
        EXPECT_EQ(slot.second, 2) << "slot " << slot.first << "\n" << serverLog;
    for (const std::string& line : sent)
        EXPECT_EQ(line, sent[0]);
    // Team deathmatch (type 1) on the mission the server hosts, by its own
    // name; six players and the server's own slot; the kill limit and the
    // time limit end it.
    EXPECT_EQ(sent[0].rfind("server \"Untitled\" mission \"", 0), 0u) << sent[0];
    EXPECT_EQ(sent[0].find("mission \"\""), std::string::npos) << "the mission has no name: " << sent[0];
    EXPECT_NE(sent[0].find(" type 1 players 7 "), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find(" conditions 2 1=25 8="), std::string::npos) << sent[0];
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("client " + std::to_string(k + 1));
        Seen s {};
        ASSERT_TRUE(gamerun_ReadResult((dirs[k] + "/seen.run").c_str(), &s, sizeof s));
        EXPECT_EQ(exits[k], 0);
        EXPECT_EQ(s.inGame, 1);
        ASSERT_EQ(s.valid, 1) << "no match information came";
        EXPECT_EQ(std::string(s.line), sent[0]);
        EXPECT_LE((int64_t)s.elapsed, serverRan) << "the running time is the server's, counted from its start";
    }
}

} // namespace
