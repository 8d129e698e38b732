// A dedicated server started by its script for one game, against our own
// online gate (tools/gatefake): `scripts/server.sh --games 1` hosts team
// deathmatch on "mp_tdm.bms" with a game clock of two minutes, from a folder
// of its own (KVQ_SERVER_DIR, the script's build left out) and with the gate
// set. A player, whose game carries its asset code ("KV" in kvlro/CC.BIN on
// the asset drive "."), joins by address, plays a few seconds and leaves.
// - While the game runs the gate lists it.
// - The player's leaving sends his status report: the PLAYER block names his
//   game's code (PCC "KV") and version (PV).
// - When the game clock runs out the server ends by itself: the gate holds no
//   listing for it any more and has the SERVER report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/sys.h"
#include "game/qendar.h"
#include "mp/gatequery.h"
#include "net/gate.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

using nettest::BuildDir;

struct Seen
{
    int32_t inGame;
    int32_t gameFrames, menuFrames;
    char version[32]; // the game's version text
};

Seen g_seen;
int32_t g_quitFrom;

void Frame()
{
    // The test clock moves 16 ms a frame: a frame drawn faster waits for the
    // wall clock (the client's time check).
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    if (StateStack.current != &GameLoopState) {
        if (g_seen.gameFrames > 0) gamerun_InMission(g_seen.gameFrames, &g_seen.menuFrames);
        return;
    }
    const int32_t f = ++g_seen.gameFrames;
    if (player_IsAlive()) g_seen.inGame = 1;
    if (SysSettings.versionText) snprintf(g_seen.version, sizeof g_seen.version, "%s", SysSettings.versionText);
    // A few seconds in the game once he stands in it, then he leaves.
    if (!g_quitFrom && g_seen.inGame && f > 300) g_quitFrom = f;
    if (!g_quitFrom && f > 20000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// The gate's list as a player's game reads it: the number of games, or -1
// when the gate did not answer.
int32_t GamesListed(uint16_t port)
{
    GateRequest* r = gate_CreateRequest("127.0.0.1", port, GATE_REQUEST_TEXT GATE_LIST_SUFFIX, 200, 30000, 0);
    if (!r || gate_StartRequest(r) != 0) return -1;
    while (gate_GetStatus(r) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char* reply = gate_CopyReply(r, nullptr);
    GateSession list[GATELIST_MAX];
    const int32_t n = reply ? gatelist_Parse(reply, list, GATELIST_MAX) : -1;
    gate_FreeReply(reply);
    gate_DestroyRequest(r);
    return n;
}

class ServerScriptRun : public GameRunTest
{
};

TEST_F(ServerScriptRun, OneGameThenTheGateHasNoListingAndBothReports)
{
    nettest::Child gate;
    ASSERT_TRUE(gate.Start({ BuildDir() + "/tools/gatefake", "--port", "0" }));
    const std::string opened = gate.Line(30000);
    unsigned gatePort = 0, postPort = 0;
    ASSERT_EQ(sscanf(opened.c_str(), "gatefake: gate %u post %u", &gatePort, &postPort), 2) << opened;

    // The server's folder: the game's program and data as build/ has them,
    // and a game clock of two minutes.
    const std::string serverDir = nettest::GameFolder("script_server", "mp_tdm.bms");
    ASSERT_FALSE(serverDir.empty());
    fs::create_symlink(BuildDir() + "/kvq", serverDir + "/kvq");
    ASSERT_TRUE(test_WriteFile(serverDir + "/kvq.cfg", "version = 8\ntime_limit = 2\n"));
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    setenv("KVQ_SERVER_NO_BUILD", "1", 1);
    setenv("KVQ_SERVER_DIR", serverDir.c_str(), 1);
    setenv(GATE_SETTING, ("127.0.0.1:" + std::to_string(gatePort)).c_str(), 1);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    nettest::Child server;
    const bool started = server.Start({ "/bin/bash", std::string(KVQ_SOURCE_DIR) + "/scripts/server.sh", "--games",
        "1", "--robots", "0", "--players", "4", "--port", std::to_string(port), "--log", "server.log" });
    for (const char* name : { "KVQ_SERVER_NO_BUILD", "KVQ_SERVER_DIR", GATE_SETTING })
        unsetenv(name);
    ASSERT_TRUE(started);

    std::string heard;
    auto Hear = [&](int ms) {
        const std::string line = gate.Line(ms);
        if (!line.empty()) heard += line + "\n";
        server.Rest(0);
        return line;
    };
    bool listed = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !listed && std::chrono::steady_clock::now() < until;)
        listed = Hear(1000).rfind("gatefake: listing ", 0) == 0;
    ASSERT_TRUE(listed) << heard;
    const int32_t whileRunning = GamesListed((uint16_t)gatePort);

    // The player, his game's asset code on the asset drive ".".
    const std::string dir = nettest::GameFolder("script_player", "mp_tdm.bms");
    ASSERT_FALSE(dir.empty());
    fs::create_directory(dir + "/kvlro");
    ASSERT_TRUE(test_WriteFile(dir + "/kvlro/CC.BIN", "KV"));
    ASSERT_TRUE(test_WriteFile(dir + "/assets.cd", "."));
    const pid_t player = nettest::ForkJoiningGame(dir, port);
    if (player == 0) {
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
    const int playerExit = gamerun_WaitChild(player, 400);

    // The game clock runs out; the server ends by itself.
    int serverExit = -1;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
         std::chrono::steady_clock::now() < until;) {
        Hear(200);
        if (server.Done()) {
            serverExit = server.exitCode;
            break;
        }
    }
    // What the gate heard last (its reports come in just before the end).
    for (std::string line = Hear(2000); !line.empty(); line = Hear(2000)) {
    }
    const int32_t afterwards = GamesListed((uint16_t)gatePort);
    kill(gate.pid, SIGTERM);
    gate.Wait(10000);
    if (serverExit < 0) {
        kill(server.pid, SIGTERM);
        server.Wait(60000);
    }
    const std::string log = test_ReadFile(serverDir + "/server.log");

    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((dir + "/seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(playerExit, 0);
    EXPECT_EQ(s.inGame, 1) << log;
    EXPECT_EQ(whileRunning, 1);
    EXPECT_EQ(serverExit, 0) << "the server did not end after its game\n" << log << heard;

    // The player's block: his code and version.
    const size_t playerBlock = heard.find("gatefake: status report PLAYER");
    ASSERT_NE(playerBlock, std::string::npos) << heard;
    const std::string pv = std::string("gatefake:   PCC \"KV\" PV \"") + s.version + "\"";
    EXPECT_NE(s.version[0], 0);
    EXPECT_NE(heard.find(pv, playerBlock), std::string::npos) << pv << "\n" << heard;
    // The server's block, its closing listing, and no listing left.
    const size_t serverBlock = heard.find("gatefake: status report SERVER");
    ASSERT_NE(serverBlock, std::string::npos) << heard;
    EXPECT_NE(heard.find("gatefake:   LABEL \"gatefake-status\" LOBBY \"gatefake\" GAMETYPE \"TDM\"", serverBlock),
        std::string::npos)
        << heard;
    EXPECT_NE(heard.find("gatefake:   MAXPLAYERS 4 MOSTPLAYERS 1", serverBlock), std::string::npos) << heard;
    EXPECT_NE(heard.find("gatefake: closing from port "), std::string::npos) << heard;
    EXPECT_EQ(afterwards, 0) << heard;
}

} // namespace
