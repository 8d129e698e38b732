// A game over UDP on 127.0.0.1: a dedicated server process and sixteen client
// processes (mpgame), each client walking the join to the game and leaving.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../net/nettest.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

TEST(UdpGame, SixteenClientsReachTheGameAndLeaveNoSlotTaken)
{
    const int players = 16;
    nettest::Child host;
    ASSERT_TRUE(host.Start({ MpGame(), "host", "--port", "0", "--players", std::to_string(players), "--time", "90" }));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    std::vector<std::unique_ptr<nettest::Child>> clients;
    for (int i = 0; i < players; i++) {
        clients.push_back(std::make_unique<nettest::Child>());
        ASSERT_TRUE(clients.back()->Start({ MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--name",
            "p" + std::to_string(i), "--time", "60" }));
    }
    for (int i = 0; i < players; i++) {
        nettest::Child& c = *clients[(size_t)i];
        int code = c.Wait(80000);
        std::string out = c.Rest(1000);
        EXPECT_EQ(code, 0) << "client " << i << ": " << out;
        EXPECT_NE(out.find("playing as player"), std::string::npos) << out;
        // The whole fixture world arrived.
        EXPECT_NE(out.find("10 static objects, 12 markers, 700 bytes of group data"), std::string::npos) << out;
    }
    EXPECT_EQ(host.Wait(90000), 0);
    std::string rest = host.Rest(1000);
    EXPECT_NE(rest.find("served: 16 played, 0 slots still taken"), std::string::npos) << rest;
}

// The starter mission read by the server reaches a client process whole,
// placed in its pools with the same item definitions.
TEST(UdpGame, TheStarterMissionReachesAClientThatPlays)
{
    // The build directory, without ".." (the file layer refuses parent steps).
    std::string build = KVQ_TOOLS_DIR;
    build.resize(build.find_last_of('/'));
    const std::string items = build + "/data/stage/resource/items.def";
    nettest::Child host;
    ASSERT_TRUE(host.Start({ MpGame(), "host", "--port", "0", "--players", "1", "--time", "60", "--items", items,
        "--mission", build + "/starter.bms" }));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    nettest::Child client;
    ASSERT_TRUE(client.Start({ MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--items", items, "--time", "40" }));
    EXPECT_EQ(client.Wait(90000), 0);
    std::string out = client.Rest(1000);
    // Fourteen statics (the range's wall, window and hedge, the five wall
    // slabs of the navigation area and the FARP pad among them), six markers
    // (the start, two squibs and the three of path 1), eight moving objects
    // (the crate, the ammunition box, the lift, the emplaced gun, the jeep and
    // the three pick-ups), the mission's rifleman and target dummy and the
    // player's own body.
    EXPECT_NE(out.find("playing as player 1: 14 static objects, 6 markers, 0 bytes of group data, 8 moving objects, "
                       "3 people"),
        std::string::npos)
        << out;
    EXPECT_EQ(host.Wait(90000), 0);
    std::string rest = host.Rest(1000);
    EXPECT_NE(rest.find("served: 1 played, 0 slots still taken"), std::string::npos) << rest;
}

// Players who come and go one after another: each newcomer finds only his
// own body in the world, not those of the players who left before him.
TEST(UdpGame, APlayerWhoLeftTakesHisBodyWithHim)
{
    const int players = 4;
    nettest::Child host;
    ASSERT_TRUE(host.Start({ MpGame(), "host", "--port", "0", "--players", std::to_string(players), "--time", "300" }));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    for (int i = 0; i < players; i++) {
        nettest::Child c;
        ASSERT_TRUE(c.Start({ MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--name", "p" + std::to_string(i),
            "--time", "60" }));
        int code = c.Wait(90000);
        std::string out = c.Rest(60000);
        EXPECT_EQ(code, 0) << "client " << i << ": " << out;
        EXPECT_NE(out.find("moving objects, 1 people"), std::string::npos) << "client " << i << ": " << out;
    }
    EXPECT_EQ(host.Wait(90000), 0);
    std::string rest = host.Rest(60000);
    EXPECT_NE(rest.find("served: 4 played, 0 slots still taken"), std::string::npos) << rest;
}

} // namespace
