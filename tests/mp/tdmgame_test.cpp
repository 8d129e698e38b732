// A team deathmatch over UDP on 127.0.0.1 with a score limit of 1: a
// dedicated server (mpgame) and two players. The second player falls once
// and comes back on his team's marker after his wait; then the first kills
// him: both hear the same kill line, both are told that the first player's
// team won, both download the server's game-over statistics, and both leave
// when the mission ends 2,790 frames later.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../net/nettest.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

std::string Find(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[0].str() : std::string();
}

// The lines that start with the prefix, the prefix taken off.
std::string Lines(const std::string& text, const std::string& prefix)
{
    std::string out;
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        const size_t end = text.find('\n', at);
        if (at == 0 || text[at - 1] == '\n') out += text.substr(at + prefix.size(), end - at - prefix.size()) + "\n";
        at = end == std::string::npos ? text.size() : end;
    }
    return out;
}

TEST(TdmGame, AKillEndsTheGameForTheKillersTeamAndTheMissionAfterIt)
{
    nettest::Child host;
    ASSERT_TRUE(
        host.Start({ MpGame(), "host", "--port", "0", "--players", "2", "--time", "150", "--tdm", "1" }));
    std::string first = host.Line(60000);
    int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    const std::string at = "127.0.0.1:" + std::to_string(port);
    // Ann joins first (team 1) and fires once, late enough for Bob to have
    // fallen and come back; Bob (team 2) fires never.
    nettest::Child ann, bob;
    ASSERT_TRUE(ann.Start(
        { MpGame(), "join", at, "--name", "ann", "--time", "120", "--tdm", "1", "--fire-at", "14" }));
    std::string annFirst = ann.Line(60000);
    ASSERT_NE(annFirst.find("playing as player 1"), std::string::npos) << annFirst;
    ASSERT_TRUE(bob.Start({ MpGame(), "join", at, "--name", "bob", "--time", "120", "--tdm", "1" }));
    const int annCode = ann.Wait(130000), bobCode = bob.Wait(130000);
    const std::string annOut = annFirst + ann.Rest(1000), bobOut = bob.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(bobCode, 0) << bobOut;
    EXPECT_EQ(host.Wait(140000), 0);
    const std::string hostOut = first + host.Rest(1000);

    // Bob fell, waited his three seconds and came back on the team-2 marker
    // (at x 30).
    EXPECT_NE(hostOut.find("player 2 died: respawn wait 3 s"), std::string::npos) << hostOut;
    EXPECT_NE(bobOut.find("we died"), std::string::npos) << bobOut;
    EXPECT_NE(bobOut.find("we respawned at 30 0"), std::string::npos) << bobOut;
    EXPECT_NE(hostOut.find("player 2 respawned at 30 0"), std::string::npos) << hostOut;

    // The kill: the same line on both sides, naming the killer (Ann's body,
    // person 1) and the victim (Bob's, person 2).
    const std::string kill = Find(annOut, "kill line [4-6]: person 1 \\(ann\\), person 2 ");
    EXPECT_FALSE(kill.empty()) << annOut;
    EXPECT_NE(bobOut.find(kill), std::string::npos) << bobOut;
    EXPECT_FALSE(Find(bobOut, "kill line [4-6]: person 1 \\([^)]*\\), person 2 \\(bob\\)").empty()) << bobOut;

    // Game over for team 1 on both sides, and the mission's end 2,790 frames later.
    EXPECT_NE(annOut.find("game over: team 1 wins"), std::string::npos) << annOut;
    EXPECT_NE(bobOut.find("game over: team 1 wins"), std::string::npos) << bobOut;
    EXPECT_NE(annOut.find("the mission ended"), std::string::npos) << annOut;
    EXPECT_NE(bobOut.find("the mission ended"), std::string::npos) << bobOut;
    std::smatch over, end;
    const std::string h = hostOut;
    ASSERT_TRUE(std::regex_search(h, over, std::regex("game over at frame ([0-9]+): team 1 wins")))
        << hostOut;
    ASSERT_TRUE(std::regex_search(h, end, std::regex("mission ends at frame ([0-9]+)"))) << hostOut;
    EXPECT_EQ(std::stol(end[1].str()) - std::stol(over[1].str()), 2790);
    EXPECT_NE(hostOut.find("served: 2 played, 0 slots still taken"), std::string::npos) << hostOut;

    // The game-over statistics both players downloaded are the server's,
    // line for line: both players' rows, Ann's first with her kill.
    const std::string server = Lines(hostOut, "server statistics");
    EXPECT_NE(server.find(": winner 1 teams "), std::string::npos) << hostOut;
    EXPECT_NE(server.find("players 2 "), std::string::npos) << server;
    EXPECT_NE(server.find("row 0: player 1 ann team 1 "), std::string::npos) << server;
    EXPECT_NE(server.find("row 1: player 2 bob team 2 "), std::string::npos) << server;
    EXPECT_EQ(Lines(annOut, "our statistics"), server) << annOut;
    EXPECT_EQ(Lines(bobOut, "our statistics"), server) << bobOut;
}

} // namespace
