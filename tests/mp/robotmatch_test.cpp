// The dedicated server as an operator runs it: the game's own program started
// headless with KVQ_HOST hosts the team deathmatch map with eight robots in
// its empty slots; the robots find each other, fight through the server's
// round checks and damage, die and come back until a team reaches the score
// limit and the game is over. A player who joins midway (mpgame, over
// loopback UDP) ends with the same final score list the server logged. The
// game's own program joins such a server by its address (KVQ_JOIN) and
// enters the game.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../net/nettest.h"
#include "support/testfs.h"

namespace {

using nettest::BuildDir;
using nettest::Lines;

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Waits (up to ms) until the log holds a line starting with prefix; the
// server's output is read meanwhile, so that it never waits on a full pipe.
bool WaitForLine(nettest::Child& server, const std::string& path, const char* prefix, int ms)
{
    for (int waited = 0; waited <= ms; waited += 200) {
        for (const std::string& line : Lines(test_ReadFile(path)))
            if (StartsWith(line, prefix)) return true;
        server.Rest(0);
        usleep(150 * 1000);
    }
    return false;
}

TEST(RobotMatch, EightRobotsPlayTeamDeathmatchToTheLimitAndAJoinedPlayerSeesTheFinalScores)
{
    const std::string build = BuildDir();
    const std::string dir = test_MakeTempDir("robotmatch");
    for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "mp_tdm.bms" })
        ASSERT_TRUE(test_WriteFile(dir + "/" + name, test_ReadFile(build + "/" + name))) << name;
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    const int limit = 8;
    unsetenv("KVQ_HOME");
    setenv("KVQ_HOST", "mp_tdm.bms", 1);
    setenv("KVQ_GAMETYPE", "TDM", 1);
    setenv("KVQ_MAXPLAYERS", "9", 1);
    setenv("KVQ_MAXKILLS", std::to_string(limit).c_str(), 1);
    setenv("KVQ_PORT", std::to_string(port).c_str(), 1);
    setenv("KVQ_ROBOTS", "8", 1);
    setenv("KVQ_SERVER_LOG", "server.log", 1);
    setenv("KVQ_DSOUND", "none", 1);
    nettest::Child server;
    ASSERT_TRUE(server.Start({ build + "/kvq", "/w" }, dir.c_str()));
    for (const char* name : { "KVQ_HOST", "KVQ_GAMETYPE", "KVQ_MAXPLAYERS", "KVQ_MAXKILLS", "KVQ_PORT",
             "KVQ_ROBOTS", "KVQ_SERVER_LOG" })
        unsetenv(name);
    const std::string log = dir + "/server.log";

    // The robots joined, and the first kill came: the player joins then.
    ASSERT_TRUE(WaitForLine(server, log, "robot 8 ", 120000)) << test_ReadFile(log) << server.Rest(100);
    ASSERT_TRUE(WaitForLine(server, log, "kill ", 240000)) << test_ReadFile(log);
    nettest::Child client;
    ASSERT_TRUE(client.Start({ KVQ_TOOLS_DIR "/mpgame", "join", "127.0.0.1:" + std::to_string(port), "--name",
        "latecomer", "--items", build + "/data/stage/resource/items.def", "--scores", "--time", "400" }));
    std::string clientOut;
    for (int waited = 0; !client.Done() && waited < 420000; waited += 100) {
        server.Rest(0);
        clientOut += client.Rest(0);
    }
    const int clientCode = client.Wait(1000);
    clientOut += client.Rest(2000);
    ASSERT_TRUE(WaitForLine(server, log, "gameover ", 10000)) << test_ReadFile(log);
    EXPECT_EQ(clientCode, 0) << clientOut;

    // The server's log: every kill with its killer, then the scores it
    // reports at game over.
    std::map<int, int> killsLogged;
    std::map<int, int> teamOf, killsReported;
    std::map<int, int> teamKillsReported;
    std::vector<std::string> finalServer;
    int winner = -1, robots = 0;
    for (const std::string& line : Lines(test_ReadFile(log))) {
        int a = 0, b = 0, c = 0, d = 0;
        // Rounds still in flight at game over may kill; the final scores
        // were reported before them.
        if (winner < 0 && sscanf(line.c_str(), "kill %d %d", &a, &b) == 2) killsLogged[a]++;
        if (StartsWith(line, "robot ")) robots++;
        if (sscanf(line.c_str(), "gameover winner %d", &a) == 1) winner = a;
        if (sscanf(line.c_str(), "score %d team %d kills %d", &a, &b, &c) == 3) {
            teamOf[a] = b;
            killsReported[a] = c;
        }
        if (sscanf(line.c_str(), "team %d kills %d", &a, &b) == 2) teamKillsReported[a] = b;
        if (sscanf(line.c_str(), "final %d player %d rank %d points %d", &a, &b, &c, &d) == 4)
            finalServer.push_back(std::to_string(a) + ": player " + std::to_string(b) + " rank "
                + std::to_string(c) + " points " + std::to_string(d));
    }
    EXPECT_EQ(robots, 8);
    ASSERT_TRUE(winner == 1 || winner == 2) << test_ReadFile(log);
    // Each player's reported kills are his kill lines; each team's, the sum
    // of its players'; the winners reached the limit.
    ASSERT_GE(killsReported.size(), 9u) << "eight robots and the latecomer";
    std::map<int, int> teamSum;
    for (const auto& [player, kills] : killsReported) {
        EXPECT_EQ(kills, killsLogged[player]) << "player " << player;
        teamSum[teamOf[player]] += kills;
    }
    for (const auto& [player, kills] : killsLogged)
        EXPECT_TRUE(killsReported.count(player)) << "a kill by player " << player << " nobody reported";
    EXPECT_EQ(teamKillsReported[1], teamSum[1]);
    EXPECT_EQ(teamKillsReported[2], teamSum[2]);
    EXPECT_GE(teamKillsReported[winner], limit);

    // The latecomer saw the game end for the same team, and his final list is
    // the server's, record for record.
    EXPECT_NE(clientOut.find("game over: team " + std::to_string(winner) + " wins"), std::string::npos)
        << clientOut;
    std::vector<std::string> finalClient;
    for (const std::string& line : Lines(clientOut))
        if (StartsWith(line, "final ") && line.find(": player ") != std::string::npos)
            finalClient.push_back(line.substr(6));
    ASSERT_FALSE(finalServer.empty()) << test_ReadFile(log);
    EXPECT_EQ(finalClient, finalServer) << clientOut;
    kill(server.pid, SIGTERM);
    server.Wait(60000);
}

// The game's own program, started with KVQ_JOIN, finds the dedicated
// server's game at its address, joins it through the front end's join,
// takes the configuration and the world and enters the game: the server logs
// the player's entry.
TEST(RobotMatch, TheGameJoinsADedicatedServerByItsAddressAndEntersTheGame)
{
    const std::string build = BuildDir();
    const std::string serverDir = test_MakeTempDir("joinserver");
    const std::string clientDir = test_MakeTempDir("joinclient");
    for (const std::string& dir : { serverDir, clientDir })
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "mp_tdm.bms" })
            ASSERT_TRUE(test_WriteFile(dir + "/" + name, test_ReadFile(build + "/" + name))) << name;
    const int port = test_FreeUdpPort();
    const int clientPort = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_GT(clientPort, 0);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_DSOUND", "none", 1);
    setenv("KVQ_HOST", "mp_tdm.bms", 1);
    setenv("KVQ_GAMETYPE", "TDM", 1);
    setenv("KVQ_PORT", std::to_string(port).c_str(), 1);
    setenv("KVQ_SERVER_LOG", "server.log", 1);
    nettest::Child server;
    ASSERT_TRUE(server.Start({ build + "/kvq", "/w" }, serverDir.c_str()));
    for (const char* name : { "KVQ_HOST", "KVQ_GAMETYPE", "KVQ_PORT", "KVQ_SERVER_LOG" })
        unsetenv(name);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(WaitForLine(server, log, "host ", 60000)) << server.Rest(100);

    nettest::Child client;
    ASSERT_TRUE(
        nettest::StartJoiningGame(&client, build, clientDir, "127.0.0.1:" + std::to_string(port), clientPort));
    std::string clientOut;
    bool entered = false;
    for (int waited = 0; !entered && !client.Done() && waited < 120000; waited += 200) {
        for (const std::string& line : Lines(test_ReadFile(log)))
            if (StartsWith(line, "enter ")) entered = true;
        server.Rest(0);
        clientOut += client.Rest(0);
        usleep(150 * 1000);
    }
    EXPECT_TRUE(entered) << test_ReadFile(log) << clientOut;
    EXPECT_TRUE(client.pid > 0) << "the joining game ended (exit " << client.exitCode << "): " << clientOut;
    EXPECT_EQ(clientOut.find("Polytrn"), std::string::npos) << clientOut;
    if (client.pid > 0) kill(client.pid, SIGTERM);
    client.Wait(60000);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
}

} // namespace
