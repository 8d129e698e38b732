// The server's checks in a game over UDP on 127.0.0.1: a dedicated server
// process and client processes (mpgame), one of which forges what an honest
// client never sends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// A dedicated server (mpgame host) in the folder, on a free port: the port,
// 0 when it did not start.
int StartHost(nettest::Child& host, const std::string& dir, const std::vector<std::string>& options)
{
    std::vector<std::string> args = { MpGame(), "host", "--port", "0" };
    args.insert(args.end(), options.begin(), options.end());
    if (!host.Start(args, dir.c_str())) return 0;
    return nettest::HostedPort(host.Line(60000));
}

TEST(UdpChecks, AWrongFogValueGetsThePlayerAnEndOrderAndALogLine)
{
    const std::string dir = Folder("kvq_udpchecks_fog");
    nettest::Child host;
    const int port = StartHost(host, dir, { "--players", "1", "--time", "60", "--errlog" });
    ASSERT_GT(port, 0);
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

// A kicked client that ignores its end order is cut off all the same: the
// server frees its slot and ends its connection with the order.
TEST(UdpChecks, AKickedPlayerThatStaysIsCutOffAndItsSlotFreed)
{
    const std::string dir = Folder("kvq_udpchecks_stay");
    nettest::Child host;
    const int port = StartHost(host, dir, { "--players", "1", "--time", "60", "--errlog" });
    ASSERT_GT(port, 0);
    nettest::Child client;
    ASSERT_TRUE(client.Start({ MpGame(), "forge", "127.0.0.1:" + std::to_string(port), "--forge", "fog",
        "--stay", "--name", "mole", "--time", "20" }));
    // The host is served once its one player has played and left: the kicked
    // player's slot is free long before the client gives up.
    std::string seen;
    EXPECT_TRUE(HostSays(host, "served: 1 played, 0 slots still taken", &seen)) << seen;
    EXPECT_EQ(host.Wait(60000), 0);
    EXPECT_EQ(client.Wait(60000), 0);
    std::string out = client.Rest(1000);
    EXPECT_NE(out.find("end order 1"), std::string::npos) << out;
    size_t at = out.find("after the end order: packets for ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(atol(out.c_str() + at + 33), 10000) << out;
    EXPECT_NE(out.find("session ended by the server: yes"), std::string::npos) << out;
    // The punt is in the punt log, once.
    std::string log = ReadFile(dir + "/punt.log");
    const std::string line = "Player mole(127.0.0.1) was punted from mission ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_NE(log.find("Player CRC = 0, Server CRC = 0, Filename = \n\n"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

// Connect requests that are never completed (one datagram each from 24
// source ports of the player's own address, and more from another address
// while it joins) keep no player out: a real client joins while they go on.
TEST(UdpChecks, HalfOpenJoinsLeaveRoomForAPlayer)
{
    const std::string dir = Folder("kvq_udpchecks_halfopen");
    nettest::Child host;
    const int port = StartHost(host, dir, { "--players", "15", "--time", "60" });
    ASSERT_GT(port, 0);
    static const uint8_t kApplication[16] = {};
    auto halfOpen = [&](uint32_t address, uint32_t token) {
        nettest::Peer p;
        uint8_t m[NETMSG_CONNECT_SIZE];
        return p.Open(address) && p.Send(m, netmsg_WriteConnect(m, sizeof m, kApplication, token, ""), (uint16_t)port);
    };
    for (uint32_t i = 0; i < 24; i++)
        ASSERT_TRUE(halfOpen(WSOCK_ADDR_LOOPBACK, 0x5000 + i));
    std::atomic<bool> stop { false };
    std::thread flood([&] {
        for (uint32_t i = 0; !stop; i++) {
            halfOpen(WSOCK_ADDR_LOOPBACK + 1, 0x6000 + i);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    nettest::Child client;
    ASSERT_TRUE(client.Start({ MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--name", "real", "--time", "60" }));
    std::string seen;
    const bool joined = HostSays(host, "player 1 (real) is in the game", &seen);
    const auto waited = std::chrono::steady_clock::now() - start;
    stop = true;
    flood.join();
    EXPECT_TRUE(joined) << seen;
    // The flood goes on while the client joins, and renews half-opens of
    // its own address as fast as they expire (5 s): a client its requests
    // kept out would not join at all. The bound is only generous against a
    // loaded machine's slow start of the client (a sanitizer build's start
    // alone has taken over 10 s there).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 45000) << seen;
    EXPECT_EQ(client.Wait(60000), 0);
    std::filesystem::remove_all(dir);
}

TEST(UdpChecks, ARoundReachesTheOtherPlayerAndForgedOnesReachNobody)
{
    const std::string dir = Folder("kvq_udpchecks_fire");
    const std::string go = dir + "/go";
    nettest::Child host;
    const int port = StartHost(host, dir, { "--players", "2", "--time", "90" });
    ASSERT_GT(port, 0);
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
