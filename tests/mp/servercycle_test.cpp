// The server's mission cycle and the operator's run of a dedicated server:
// the list wraps, a selection by exact name, the games limit sets the last
// game; and the game's own program hosting two missions with robots goes on
// from the first game to the second by itself and ends after the last.
#include "mp/servercycle.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../net/nettest.h"
#include "mp/server.h"
#include "mp/serverlog.h"
#include "support/testfs.h"

namespace {

using nettest::BuildDir;
using nettest::Lines;

std::string Next()
{
    char name[CYCLE_NAME] = "unchanged";
    int32_t value = -1;
    if (!cycle_Next(name, (int32_t)sizeof name, &value)) return "none";
    return std::string(name) + "/" + std::to_string(value);
}

TEST(ServerCycle, TheListWrapsAndASelectionIsByExactName)
{
    cycle_Create(3);
    EXPECT_EQ(Next(), "none"); // empty: nothing changes
    EXPECT_EQ(cycle_Add("a.bms", 0), 1);
    EXPECT_EQ(cycle_Add("b.bms", 1), 1);
    EXPECT_EQ(cycle_Add("c.bms", 0), 1);
    EXPECT_EQ(cycle_Add("d.bms", 0), 0); // full
    EXPECT_EQ(Next(), "a.bms/0"); // none current: the first
    EXPECT_EQ(Next(), "b.bms/1");
    EXPECT_EQ(Next(), "c.bms/0");
    EXPECT_EQ(Next(), "a.bms/0"); // past the last
    cycle_Select("c.bms");
    EXPECT_EQ(Next(), "a.bms/0");
    cycle_Select("B.BMS"); // not exact: none current
    EXPECT_EQ(ServerCycle.current, -1);
    EXPECT_EQ(Next(), "a.bms/0");

    // A capacity outside 1..CYCLE_MAX is kept within it; long names are cut.
    cycle_Create(0);
    EXPECT_EQ(ServerCycle.capacity, 1);
    cycle_Create(100000);
    EXPECT_EQ(ServerCycle.capacity, (int32_t)CYCLE_MAX);
    const std::string longName(40, 'x');
    EXPECT_EQ(cycle_Add(longName.c_str(), 0), 1);
    EXPECT_EQ(Next(), std::string(31, 'x') + "/0");
}

TEST(ServerCycle, TheLastGameOfTheLimitSetsTheLastGameFlag)
{
    ServerState.lastGame = 0;
    ServerRun = ServerRun_t { 2, 0, 1 };
    server_CountGameStart("a.bms");
    EXPECT_EQ(ServerRun.gamesStarted, 1);
    EXPECT_EQ(ServerState.lastGame, 0);
    server_CountGameStart("b.bms");
    EXPECT_EQ(ServerState.lastGame, 1);
    // Without a limit the games go on.
    ServerState.lastGame = 0;
    ServerRun = ServerRun_t { 0, 0, 1 };
    for (int i = 0; i < 5; i++)
        server_CountGameStart("a.bms");
    EXPECT_EQ(ServerState.lastGame, 0);
    ServerRun = ServerRun_t {};
}

// An operator's dedicated server with two missions in its list, robots and a
// games limit of 2: the first game ends at the score limit, the server goes
// on to the second mission by itself, and after that game it ends.
TEST(ServerCycle, ADedicatedServerPlaysItsMissionsInTurnAndEndsAfterItsLastGame)
{
    const std::string build = BuildDir();
    const std::string dir = test_MakeTempDir("servercycle");
    for (const char* name :
        { "localres.pff", "resource.pff", "earlyerr.txt", "mp_tdm.bms", "mp_outpost.bms" })
        ASSERT_TRUE(test_WriteFile(dir + "/" + name, test_ReadFile(build + "/" + name))) << name;
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_HOST", "mp_tdm.bms,mp_outpost.bms", 1);
    setenv("KVQ_GAMETYPE", "TDM", 1);
    setenv("KVQ_MAXPLAYERS", "5", 1);
    setenv("KVQ_MAXKILLS", "1", 1);
    setenv("KVQ_PORT", std::to_string(port).c_str(), 1);
    setenv("KVQ_ROBOTS", "4", 1);
    setenv("KVQ_GAMES", "2", 1);
    setenv("KVQ_SERVER_LOG", "server.log", 1);
    setenv("KVQ_DSOUND", "none", 1);
    nettest::Child server;
    const bool started = server.Start({ build + "/kvq", "/w" }, dir.c_str());
    for (const char* name : { "KVQ_HOST", "KVQ_GAMETYPE", "KVQ_MAXPLAYERS", "KVQ_MAXKILLS", "KVQ_PORT",
             "KVQ_ROBOTS", "KVQ_GAMES", "KVQ_SERVER_LOG" })
        unsetenv(name);
    ASSERT_TRUE(started);
    const std::string log = dir + "/server.log";
    std::string out;
    // Both games and the end: generous, over as soon as the program ends.
    for (int waited = 0; !server.Done() && waited < 540000; waited += 200) {
        out += server.Rest(0);
        usleep(200 * 1000);
    }
    const bool ended = server.Done();
    if (!ended) kill(server.pid, SIGTERM);
    const int code = server.Wait(60000);
    out += server.Rest(1000);
    ASSERT_TRUE(ended) << test_ReadFile(log);
    EXPECT_EQ(code, 0) << out;

    // In order: game 1 on the first mission to its game over and the next
    // round; game 2 on the second mission to its game over; the end.
    const char* const order[]
        = { "host mp_tdm.bms,mp_outpost.bms", "game 1 mp_tdm.bms", "gameover winner", "mission end 4",
              "game 2 mp_outpost.bms", "gameover winner", "mission end 3", "server ends after 2 games" };
    size_t at = 0;
    const std::vector<std::string> lines = Lines(test_ReadFile(log));
    for (const std::string& line : lines)
        if (at < sizeof order / sizeof order[0] && line.rfind(order[at], 0) == 0) at++;
    EXPECT_EQ(at, sizeof order / sizeof order[0]) << "missing \"" << (at < 8 ? order[at] : "") << "\" in\n"
                                                  << test_ReadFile(log);
    // The robots joined once and played both games.
    int robots = 0, games = 0;
    for (const std::string& line : lines) {
        if (line.rfind("robot ", 0) == 0) robots++;
        if (line.rfind("gameover ", 0) == 0) games++;
    }
    EXPECT_EQ(robots, 4);
    EXPECT_EQ(games, 2);
}

} // namespace
