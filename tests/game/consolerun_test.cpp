// The game's own program as a dedicated server (KVQ_HOST) takes the
// operator's commands on its standard input: an address ban is written to
// "banned.txt" in its folder and a server started again there has it.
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

} // namespace
