// The game's own program as a dedicated server (KVQ_HOST) takes the
// operator's commands on its standard input: an address ban is written to
// "banned.txt" in its folder and a server started again there has it. A
// player's name reaches the operator's terminal, the logs, "banned.txt" and
// banstool as text.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "../net/nettest.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

// Output lines of the server until one holds `what` (a minute at most).
bool SeenLine(nettest::Child& c, const std::string& what, std::string* seen)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        std::string line = c.Line(1000);
        if (line.empty() && c.Done()) return false;
        *seen += line + "\n";
        if (line.find(what) != std::string::npos) return true;
    }
    return false;
}

class ConsoleRun : public GameRunTest
{
protected:
    bool Start(nettest::Child& server, const std::string& dir)
    {
        server.withInput = true;
        const int port = test_FreeUdpPort();
        return port > 0 && nettest::StartDedicated(&server, nettest::BuildDir(), dir, port, 0, 0)
            && nettest::WaitForLogLine(server, dir + "/server.log", "host ", 60000);
    }
};

TEST_F(ConsoleRun, TheOperatorsBanIsKeptInBannedTxt)
{
    const std::string dir = nettest::GameFolder("consolerun", "mp_tdm.bms");
    ASSERT_FALSE(dir.empty());
    std::string seen;
    {
        nettest::Child server;
        ASSERT_TRUE(Start(server, dir)) << server.Rest(100);
        server.Send("players");
        EXPECT_TRUE(SeenLine(server, "No players.", &seen)) << seen;
        server.Send("BANIP 10.1.2.3 Kestrel");
        EXPECT_TRUE(SeenLine(server, "Banned 10.1.2.3.", &seen)) << seen;
        server.Send("fly away");
        EXPECT_TRUE(SeenLine(server, "Unknown server command: try HELP.", &seen)) << seen;
        kill(server.pid, SIGTERM);
        server.Wait(60000);
    }
    EXPECT_EQ(test_ReadFile(dir + "/banned.txt"), "            10.1.2.3   \"Kestrel\"\n");
    nettest::Child again;
    ASSERT_TRUE(Start(again, dir)) << again.Rest(100);
    again.Send("BANS");
    EXPECT_TRUE(SeenLine(again, "10.1.2.3   \"Kestrel\"", &seen)) << seen;
    kill(again.pid, SIGTERM);
    again.Wait(60000);
}

// A byte a terminal would take as a command: any control character but the
// line ends the game's own texts use.
size_t ControlByte(const std::string& text)
{
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = (unsigned char)text[i];
        if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return i;
    }
    return std::string::npos;
}

// A player named with ESC, BEL and a format string joins (mpgame, a headless
// client) and tries a server command with a wrong password; the operator
// lists the players, kicks him and bans his address under that name (typed
// as the player wrote it): the server's output,
// its log, the error log, "banned.txt" and banstool's reading of it hold no
// control byte, and the name shows as text with its format string as it is.
TEST_F(ConsoleRun, APlayersNameReachesTheOperatorAndTheFilesAsText)
{
    const std::string dir = nettest::GameFolder("consolerun_name", "mp_tdm.bms");
    ASSERT_FALSE(dir.empty());
    const std::string name = "\x1b[31mX\x07%s%n%x", shown = "?[31mX?%s%n%x";
    std::string seen;
    nettest::Child server, player;
    server.withInput = true;
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    setenv("KVQ_ADMIN_PASSWORD", "pw", 1);
    const bool started = nettest::StartDedicated(&server, nettest::BuildDir(), dir, port, 0, 0, "mp_tdm.bms", { "/l" });
    unsetenv("KVQ_ADMIN_PASSWORD");
    ASSERT_TRUE(started);
    const std::string log = dir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "host ", 60000)) << server.Rest(100);
    const nettest::MpGameFiles files = nettest::MpGameOfBuild();
    // The player stays, and tries a server command with a wrong password.
    ASSERT_TRUE(player.Start({ files.tool, "forge", "127.0.0.1:" + std::to_string(port), "--forge", "watch",
        "--name", name, "--time", "120", "--items", files.items, "--console", "ADMIN guess PLAYERS" }));
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "enter ", 60000)) << test_ReadFile(log);
    server.Send("players");
    EXPECT_TRUE(SeenLine(server, ") " + shown + "  127.0.0.1", &seen)) << seen;
    server.Send("kick 1");
    EXPECT_TRUE(SeenLine(server, "Kicked Player #1 \"" + shown + "\".", &seen)) << seen;
    EXPECT_TRUE(nettest::WaitForLogLine(server, log, "kicked ", 60000)) << test_ReadFile(log);
    // The operator bans his address under the name as the player wrote it.
    server.Send("banip 127.0.0.1 \"" + name + "\"");
    EXPECT_TRUE(SeenLine(server, "Banned 127.0.0.1.", &seen)) << seen;
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    seen += server.Rest(100);
    player.Wait(60000);
    const std::string heard = player.Rest(100);

    const std::string serverLog = test_ReadFile(log), errLog = test_ReadFile(dir + "/_errlog.txt");
    const std::string banned = test_ReadFile(dir + "/banned.txt");
    int status = 0;
    const std::string tool = test_RunTool("banstool " + dir + "/banned.txt", &status);
    EXPECT_FALSE(errLog.empty());
    const struct
    {
        const char* what;
        const std::string& text;
    } outputs[] = { { "the server's output", seen }, { "its log", serverLog }, { "the error log", errLog },
        { "banned.txt", banned }, { "banstool", tool }, { "the player's mpgame", heard } };
    for (const auto& o : outputs) {
        const size_t at = ControlByte(o.text);
        EXPECT_EQ(at, std::string::npos) << o.what << " at byte " << at << ":\n" << o.text;
    }
    EXPECT_NE(serverLog.find("enter 1 \"" + shown + "\""), std::string::npos) << serverLog;
    EXPECT_NE(serverLog.find("kicked 1 \"" + shown + "\""), std::string::npos) << serverLog;
    EXPECT_NE(errLog.find("player 1 \"" + shown + "\" gave a wrong server password"), std::string::npos) << errLog;
    EXPECT_NE(heard.find("text 3: Wrong server password."), std::string::npos) << heard;
    EXPECT_EQ(banned, "           127.0.0.1   \"" + shown + "\"\n");
    EXPECT_EQ(tool, "127.0.0.1 " + shown + "\n1 address bans from 1 lines (0 blank, comments or not read)\n");
}

} // namespace
