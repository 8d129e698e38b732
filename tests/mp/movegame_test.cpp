// Players' moves over UDP on 127.0.0.1: a dedicated server (mpgame) on the
// starter mission and two players. Ann walks, crouches and jumps by script;
// Bob's copy of Ann's body follows her animations from the server's states.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../net/nettest.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

TEST(MoveGame, AnotherPlayerSeesTheWalkTheCrouchAndTheJump)
{
    // The build directory, without ".." (the file layer refuses parent steps).
    std::string build = KVQ_TOOLS_DIR;
    build.resize(build.find_last_of('/'));
    const std::string items = build + "/data/stage/resource/items.def";
    nettest::Child host;
    ASSERT_TRUE(host.Start({ MpGame(), "host", "--port", "0", "--players", "2", "--time", "90", "--items",
        items, "--mission", build + "/starter.bms", "--moves" }));
    std::string first = host.Line(60000);
    const int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    const std::string at = "127.0.0.1:" + std::to_string(port);
    nettest::Child ann, bob;
    ASSERT_TRUE(ann.Start(
        { MpGame(), "join", at, "--items", items, "--name", "ann", "--time", "16", "--moves", "--script" }));
    const std::string annFirst = ann.Line(60000);
    ASSERT_NE(annFirst.find("playing as player"), std::string::npos) << annFirst;
    ASSERT_TRUE(
        bob.Start({ MpGame(), "join", at, "--items", items, "--name", "bob", "--time", "18", "--moves" }));
    const int annCode = ann.Wait(80000), bobCode = bob.Wait(80000);
    const std::string annOut = annFirst + ann.Rest(1000), bobOut = bob.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(bobCode, 0) << bobOut;
    EXPECT_EQ(host.Wait(90000), 0);

    // Ann played walk (44), crouch (13) and the jump's start (114), in that order.
    const size_t walk = annOut.find("we play animation 44");
    const size_t crouch = annOut.find("we play animation 13");
    const size_t jump = annOut.find("we play animation 114");
    ASSERT_NE(walk, std::string::npos) << annOut;
    ASSERT_NE(crouch, std::string::npos) << annOut;
    ASSERT_NE(jump, std::string::npos) << annOut;
    EXPECT_LT(walk, crouch);
    EXPECT_LT(crouch, jump);

    // Bob saw the same three on Ann's body, in the same order, and her body
    // east of where it started walking (two units a second for two seconds)
    // by the time she crouched.
    std::smatch w, c, j;
    ASSERT_TRUE(std::regex_search(bobOut, w, std::regex("\\(ann\\) plays animation 44 at (-?[0-9]+) ")))
        << bobOut;
    ASSERT_TRUE(std::regex_search(bobOut, c, std::regex("\\(ann\\) plays animation 13 at (-?[0-9]+) ")))
        << bobOut;
    ASSERT_TRUE(std::regex_search(bobOut, j, std::regex("\\(ann\\) plays animation 114 at "))) << bobOut;
    EXPECT_LT(w.position(0), c.position(0));
    EXPECT_LT(c.position(0), j.position(0));
    const int moved = std::stoi(c[1].str()) - std::stoi(w[1].str());
    EXPECT_GE(moved, 2) << bobOut;
    EXPECT_LE(moved, 5) << bobOut;
}

} // namespace
