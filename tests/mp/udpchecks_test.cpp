// The server's checks in a game over UDP on 127.0.0.1: a dedicated server
// process and client processes (mpgame), one of which forges what an honest
// client never sends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../net/nettest.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

// A fresh folder for the host's files (its error log).
std::string Folder(const char* name)
{
    std::filesystem::path p
        = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads the host's lines until one holds the text (a minute at most).
bool HostSays(nettest::Child& host, const std::string& text, std::string* seen)
{
    for (int i = 0; i < 60; i++) {
        std::string line = host.Line(1000);
        *seen += line + "\n";
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(UdpChecks, AWrongFogValueGetsThePlayerAnEndOrderAndALogLine)
{
    const std::string dir = Folder("kvq_udpchecks_fog");
    nettest::Child host;
    ASSERT_TRUE(host.Start(
        { MpGame(), "host", "--port", "0", "--players", "1", "--time", "60", "--errlog" }, dir.c_str()));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    nettest::Child client;
    ASSERT_TRUE(client.Start({ MpGame(), "forge", "127.0.0.1:" + std::to_string(port), "--forge", "fog",
        "--name", "mole", "--time", "40" }));
    EXPECT_EQ(client.Wait(60000), 0);
    std::string out = client.Rest(1000);
    EXPECT_NE(out.find("sent a wrong fog value"), std::string::npos) << out;
    EXPECT_NE(out.find("end order 1"), std::string::npos) << out;
    EXPECT_NE(out.find("seen: 0 rounds, 0 reloads, end order 1"), std::string::npos) << out;
    host.Wait(90000);
    std::string log = ReadFile(dir + "/_errlog.txt");
    EXPECT_NE(log.find("Fog!!!: Player:mole"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

TEST(UdpChecks, ARoundReachesTheOtherPlayerAndForgedOnesReachNobody)
{
    const std::string dir = Folder("kvq_udpchecks_fire");
    const std::string go = dir + "/go";
    nettest::Child host;
    ASSERT_TRUE(
        host.Start({ MpGame(), "host", "--port", "0", "--players", "2", "--time", "90" }, dir.c_str()));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    const std::string target = "127.0.0.1:" + std::to_string(port);
    nettest::Child a, b;
    ASSERT_TRUE(
        a.Start({ MpGame(), "forge", target, "--forge", "fire", "--go", go, "--name", "a", "--time", "20" }));
    std::string seen;
    ASSERT_TRUE(HostSays(host, "player 1 (a) is in the game", &seen)) << seen;
    ASSERT_TRUE(b.Start({ MpGame(), "forge", target, "--forge", "watch", "--name", "b", "--time", "15" }));
    ASSERT_TRUE(HostSays(host, "player 2 (b) is in the game", &seen)) << seen;
    std::ofstream(go) << "go\n";
    EXPECT_EQ(a.Wait(60000), 0);
    EXPECT_EQ(b.Wait(60000), 0);
    std::string outA = a.Rest(1000), outB = b.Rest(1000);
    EXPECT_NE(outA.find("fired as 1, forged a round and a reload as 2"), std::string::npos) << outA;
    // B sees A's round (A's body is object 1: link 2) and nothing forged; A sees none.
    EXPECT_NE(outB.find("round fired by object link 2"), std::string::npos) << outB;
    EXPECT_NE(outB.find("seen: 1 rounds, 0 reloads"), std::string::npos) << outB;
    EXPECT_NE(outA.find("seen: 0 rounds, 0 reloads"), std::string::npos) << outA;
    host.Wait(90000);
    std::filesystem::remove_all(dir);
}

} // namespace
