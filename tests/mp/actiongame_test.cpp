// Players' actions over UDP on 127.0.0.1: a dedicated server and two client
// processes (mpgame --act) in the game; each client's reload notice and fired
// rounds reach the server, the reload comes back to the sender as SC_RELOAD
// and each round reaches the other player as SC_ROUND_FIRED.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../net/nettest.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

TEST(ActionGame, ReloadsAndRoundsComeBackToTheOtherSide)
{
    nettest::Child host;
    ASSERT_TRUE(host.Start({ MpGame(), "host", "--port", "0", "--players", "2", "--time", "90", "--act" }));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    std::vector<std::unique_ptr<nettest::Child>> clients;
    for (int i = 0; i < 2; i++) {
        clients.push_back(std::make_unique<nettest::Child>());
        ASSERT_TRUE(clients.back()->Start({ MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--name",
            "p" + std::to_string(i), "--time", "60", "--act" }));
    }
    for (int i = 0; i < 2; i++) {
        nettest::Child& c = *clients[(size_t)i];
        int code = c.Wait(80000);
        std::string out = c.Rest(1000);
        EXPECT_EQ(code, 0) << "client " << i << ": " << out;
        // Players 1 and 2, in the order they were taken; the body of each is
        // person (player number).
        size_t at = out.find("playing as player ");
        ASSERT_NE(at, std::string::npos) << out;
        int me = atoi(out.c_str() + at + 18);
        ASSERT_TRUE(me == 1 || me == 2) << out;
        // The player's own body and slot 5 come back.
        EXPECT_NE(out.find("heard SC_RELOAD person " + std::to_string(me) + " slot 5"), std::string::npos)
            << out;
        // The other player's round: direct round 1, shooter link = his body + 1.
        std::string other = "shooter link " + std::to_string(3 - me + 1);
        EXPECT_NE(out.find("heard SC_ROUND_FIRED flags 1 id 1"), std::string::npos) << out;
        EXPECT_NE(out.find(other), std::string::npos) << out;
        EXPECT_NE(out.find("acted: reload heard"), std::string::npos) << out;
    }
    EXPECT_EQ(host.Wait(90000), 0);
    std::string rest = first + host.Rest(1000);
    for (int p = 1; p <= 2; p++) {
        std::string who = "player " + std::to_string(p) + ": ";
        EXPECT_NE(rest.find(who + "CS_RELOAD person " + std::to_string(p) + " slot 5"), std::string::npos)
            << rest;
        EXPECT_NE(rest.find(who + "CS_ROUND_FIRED counter"), std::string::npos) << rest;
    }
    EXPECT_NE(rest.find("served: 2 played, 0 slots still taken"), std::string::npos) << rest;
}

} // namespace
