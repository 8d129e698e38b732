// Players who join a dedicated server while it waits out the 45 seconds after
// a game: the server is the game's own program started headless with
// KVQ_HOST (team deathmatch to two kills, four robots, so that a game is
// over within seconds), the players the game's own program joining by
// address (KVQ_JOIN) as soon as the game is over. One enters the next game;
// the other is asked to quit (SIGTERM) while it waits for that game, and
// leaves at once. A player who is in the game when it ends writes its
// statistics file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../net/nettest.h"
#include "hud/statsfile.h"
#include "support/testfs.h"

namespace {

using nettest::BuildDir;

// The log's lines from the first one that starts with `after` on.
std::vector<std::string> LinesAfter(const std::string& text, const char* after)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    bool on = false;
    for (std::string line; std::getline(in, line);) {
        on = on || line.rfind(after, 0) == 0;
        if (on) out.push_back(line);
    }
    return out;
}

bool LogHas(const std::string& path, const char* after, const char* prefix)
{
    for (const std::string& line : LinesAfter(test_ReadFile(path), after))
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

// Waits (a few minutes at most) until the log has a line starting with
// prefix at or after the first starting with `after`; the children's output
// is read meanwhile, so that none waits on a full pipe.
bool WaitForLine(std::vector<nettest::Child*> children, const std::string& path, const char* after,
    const char* prefix, int ms)
{
    for (int waited = 0; waited <= ms; waited += 200) {
        if (LogHas(path, after, prefix)) return true;
        for (nettest::Child* c : children)
            c->Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// A game folder with the built data; "_VIDTEST.TXT" skips the video test of
// a first start, which tries every display mode on the software renderer
// and took seven minutes on a loaded machine, long after the games the
// player was to join had ended (these tests are of the joins, not of it).
std::string Folder(const std::string& build, const char* name)
{
    const std::string dir = test_MakeTempDir(name);
    for (const char* file : { "localres.pff", "resource.pff", "earlyerr.txt", "mp_tdm.bms" })
        if (!test_WriteFile(dir + "/" + file, test_ReadFile(build + "/" + file))) return "";
    return test_WriteFile(dir + "/_VIDTEST.TXT", "") ? dir : "";
}

TEST(GameOverJoin, AJoinDuringTheWaitEntersTheNextGameAndAQuitEndsTheWait)
{
    const std::string build = BuildDir();
    const std::string serverDir = Folder(build, "gameoverjoin_server");
    const std::string stayDir = Folder(build, "gameoverjoin_stay");
    const std::string quitDir = Folder(build, "gameoverjoin_quit");
    ASSERT_FALSE(serverDir.empty() || stayDir.empty() || quitDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, build, serverDir, port, 2, 4));
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(WaitForLine({ &server }, log, "game 1 ", "gameover ", 240000)) << test_ReadFile(log);

    // Game 1 is over: both players join now, during the 45 s wait.
    const auto over = std::chrono::steady_clock::now();
    nettest::Child stay, quit;
    setenv("KVQ_JOIN", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    setenv("KVQ_CLIENT_PORT", std::to_string(test_FreeUdpPort()).c_str(), 1);
    ASSERT_TRUE(stay.Start({ build + "/kvq", "/w" }, stayDir.c_str()));
    setenv("KVQ_CLIENT_PORT", std::to_string(test_FreeUdpPort()).c_str(), 1);
    ASSERT_TRUE(quit.Start({ build + "/kvq", "/w" }, quitDir.c_str()));
    unsetenv("KVQ_JOIN");
    unsetenv("KVQ_CLIENT_PORT");

    // 20 s on, the server is still waiting and so is the player: asked to
    // quit, he leaves within seconds.
    WaitForLine({ &server, &stay, &quit }, log, "game 2 ", "game 2 ", 20000);
    const bool stillWaiting = !LogHas(log, "game 1 ", "game 2 ");
    kill(quit.pid, SIGTERM);
    const auto asked = std::chrono::steady_clock::now();
    const int quitCode = quit.Wait(60000);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // Honoured while waiting: the player was gone before the next game began
    // (a client that ignored the request would stay until it entered).
    const bool leftWhileWaiting = !LogHas(log, "game 1 ", "game 2 ");
    EXPECT_TRUE(stillWaiting) << "game 2 began before the quit request: "
                              << std::chrono::duration<double>(asked - over).count() << " s\n"
                              << test_ReadFile(log);
    EXPECT_NE(quitCode, -1) << "the quit request was not honoured";
    EXPECT_TRUE(leftWhileWaiting) << "the player left only after " << took << " s, once game 2 had begun";

    // The other player enters the next game (or, when a loaded machine
    // starts his copy of the game slowly, one of those after it: the
    // server's robots end each within seconds). Four minutes: a copy of
    // the game has taken over two to start and load there.
    EXPECT_TRUE(WaitForLine({ &server, &stay }, log, "game 2 ", "enter ", 240000)) << test_ReadFile(log);
    kill(stay.pid, SIGTERM);
    stay.Wait(60000);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    // Only the player who stayed entered.
    int entries = 0;
    for (const std::string& line : LinesAfter(test_ReadFile(log), "game 1 "))
        entries += line.rfind("enter ", 0) == 0;
    EXPECT_EQ(entries, 1) << test_ReadFile(log);
}

// A player in the game when it ends downloads the game-over statistics from
// the server over the network and writes them to "Stats000.txt" in his
// folder: a team game's three tables, the first with a line for every
// player the server listed at game over.
TEST(GameOverJoin, APlayerInTheGameWritesTheStatisticsWithEveryPlayersLine)
{
    const std::string build = BuildDir();
    const std::string serverDir = Folder(build, "statsjoin_server");
    const std::string playerDir = Folder(build, "statsjoin_player");
    ASSERT_FALSE(serverDir.empty() || playerDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, build, serverDir, port, 2, 3));
    nettest::Child player;
    setenv("KVQ_JOIN", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    setenv("KVQ_CLIENT_PORT", std::to_string(test_FreeUdpPort()).c_str(), 1);
    ASSERT_TRUE(player.Start({ build + "/kvq", "/w" }, playerDir.c_str()));
    unsetenv("KVQ_JOIN");
    unsetenv("KVQ_CLIENT_PORT");

    // The player enters a game and sees it end.
    const std::string log = serverDir + "/server.log";
    const bool over = WaitForLine({ &server, &player }, log, "enter ", "gameover ", 240000);
    const std::string file = playerDir + "/Stats000.txt";
    for (int waited = 0; over && waited < 60000 && !std::filesystem::exists(file); waited += 200) {
        server.Rest(0);
        player.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    kill(player.pid, SIGTERM);
    player.Wait(60000);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(over) << test_ReadFile(log);

    // The players of that game as the server listed them: its "score" lines
    // after the game-over line, each ending with the player's name.
    std::vector<std::string> names;
    bool inGame = false;
    for (const std::string& line : LinesAfter(test_ReadFile(log), "enter ")) {
        if (line.rfind("gameover ", 0) == 0) {
            if (inGame) break;
            inGame = true;
        } else if (inGame && line.rfind("score ", 0) == 0) {
            const size_t open = line.find('"');
            names.push_back(line.substr(open + 1, line.size() - open - 2));
        }
    }
    ASSERT_GE(names.size(), 2u) << test_ReadFile(log);
    static StatsFileInfo info;
    char error[160] = "";
    ASSERT_EQ(statsfile_ReadFile(file.c_str(), &info, error, sizeof error), 0) << error << "\n"
                                                                               << test_ReadFile(file);
    EXPECT_STREQ(info.gameType, "Team Deathmatch");
    ASSERT_EQ(info.sectionCount, 3) << test_ReadFile(file);
    EXPECT_EQ(info.sections[0].rowCount, (int32_t)names.size()) << test_ReadFile(file);
    for (const std::string& name : names) {
        bool found = false;
        for (int32_t k = 0; k < info.sections[0].rowCount; k++)
            found = found || name.compare(0, 15, info.sections[0].cells[k][0]) == 0;
        EXPECT_TRUE(found) << name << " has no line\n" << test_ReadFile(file);
    }
    // The team tables hold the same players between them, the player's own
    // team first.
    EXPECT_EQ(info.sections[1].rowCount + info.sections[2].rowCount, info.sections[0].rowCount);
    const std::string enter = LinesAfter(test_ReadFile(log), "enter ").front();
    const std::string own = enter.substr(enter.find('"') + 1, enter.size() - enter.find('"') - 2);
    bool inOwnTable = false;
    for (int32_t k = 0; k < info.sections[1].rowCount; k++)
        inOwnTable = inOwnTable || own.compare(0, 15, info.sections[1].cells[k][0]) == 0;
    EXPECT_TRUE(inOwnTable) << own << "\n" << test_ReadFile(file);
}

// The largest game the server takes: 50 players, 48 of them robots and two
// headless clients (mpgame), team deathmatch to ten kills. At game over
// both clients download the same statistics of all 50 players, and each row
// is the server's: the player, his rank value and points in the order of
// the server's final scores (its log's "final" lines).
TEST(GameOverJoin, AFiftyPlayerGameOverGivesEveryClientTheServersStatistics)
{
    const std::string build = BuildDir();
    const std::string serverDir = Folder(build, "bigstats_server");
    ASSERT_FALSE(serverDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, build, serverDir, port, 10, 48, "mp_tdm.bms", {}, 50));
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(WaitForLine({ &server }, log, "game 1 ", "game 1 ", 120000)) << test_ReadFile(log);
    const nettest::MpGameFiles files = nettest::MpGameOfBuild();
    nettest::Child alpha, bravo;
    const std::string at = "127.0.0.1:" + std::to_string(port);
    for (auto* c : { &alpha, &bravo })
        ASSERT_TRUE(c->Start({ files.tool, "join", at, "--name", c == &alpha ? "alpha" : "bravo", "--time", "400",
            "--tdm", "1", "--items", files.items }));
    const bool over = WaitForLine({ &server, &alpha, &bravo }, log, "game 1 ", "gameover ", 400000);
    // The clients stay until the mission ends, their statistics printed.
    const int alphaCode = alpha.Wait(410000), bravoCode = bravo.Wait(410000);
    const std::string alphaOut = alpha.Rest(1000), bravoOut = bravo.Rest(1000);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(over) << test_ReadFile(log);
    EXPECT_EQ(alphaCode, 0) << alphaOut;
    EXPECT_EQ(bravoCode, 0) << bravoOut;

    // The server's final scores of game 1: "final I player P rank R points Q".
    std::vector<std::string> want;
    bool inOver = false;
    for (const std::string& line : LinesAfter(test_ReadFile(log), "gameover ")) {
        if (line.rfind("gameover ", 0) == 0 && inOver) break;
        inOver = true;
        int i = 0, player = 0, rank = 0, points = 0;
        if (sscanf(line.c_str(), "final %d player %d rank %d points %d", &i, &player, &rank, &points) == 4)
            want.push_back("row " + std::to_string(i) + ": player " + std::to_string(player) + " values "
                + std::to_string(rank) + " " + std::to_string(points));
    }
    ASSERT_EQ(want.size(), 50u) << test_ReadFile(log);

    // Each client's rows, as "row I: player P values RANK POINTS".
    auto rows = [](const std::string& out, std::string* header) {
        std::vector<std::string> got;
        for (const std::string& line : nettest::Lines(out)) {
            if (line.rfind("our statistics: ", 0) == 0) *header = line;
            int i = 0, player = 0;
            if (sscanf(line.c_str(), "our statistics row %d: player %d ", &i, &player) != 2) continue;
            const size_t values = line.find(" values ");
            int rank = 0, points = 0;
            if (values == std::string::npos || sscanf(line.c_str() + values, " values %d %d", &rank, &points) != 2)
                continue;
            got.push_back("row " + std::to_string(i) + ": player " + std::to_string(player) + " values "
                + std::to_string(rank) + " " + std::to_string(points));
        }
        return got;
    };
    std::string alphaHeader, bravoHeader;
    EXPECT_EQ(rows(alphaOut, &alphaHeader), want) << alphaOut;
    EXPECT_EQ(rows(bravoOut, &bravoHeader), want) << bravoOut;
    EXPECT_NE(alphaHeader.find(" players 50 "), std::string::npos) << alphaHeader;
    EXPECT_EQ(alphaHeader, bravoHeader);
    // Every client's whole table is the same, line for line.
    auto table = [](const std::string& out) {
        std::string t;
        for (const std::string& line : nettest::Lines(out))
            if (line.rfind("our statistics", 0) == 0) t += line + "\n";
        return t;
    };
    EXPECT_EQ(table(alphaOut), table(bravoOut));
    EXPECT_EQ(test_ReadFile(log).find("do not fit"), std::string::npos);
}

} // namespace
