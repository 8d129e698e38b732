// Doors, flags and stances over UDP on 127.0.0.1: a dedicated server
// (mpgame --rows) whose world holds a door and a flag, and two client
// processes. The server opens the door and gives the flag to player 1's
// body, then rings a bell and sets off an effect by the door; Ann crouches.
// Both players must see the door swing open, the flag in its carrier's
// hands and Ann crouched, and hear the sound and see the effect where the
// server made them, as the server's messages say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "../net/nettest.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

TEST(RowsGame, ADoorAFlagAndAStanceReachBothPlayers)
{
    nettest::Child host;
    ASSERT_TRUE(host.Start({ MpGame(), "host", "--port", "0", "--players", "2", "--time", "90", "--rows" }));
    const std::string first = host.Line(60000);
    const int port = nettest::HostedPort(first);
    ASSERT_GT(port, 0) << first;
    const std::string at = "127.0.0.1:" + std::to_string(port);
    nettest::Child ann, cat;
    ASSERT_TRUE(ann.Start({ MpGame(), "join", at, "--name", "ann", "--time", "60", "--rows" }));
    ASSERT_TRUE(cat.Start({ MpGame(), "join", at, "--name", "cat", "--time", "60", "--rows" }));
    const int annCode = ann.Wait(80000), catCode = cat.Wait(80000);
    const std::string annOut = ann.Rest(1000), catOut = cat.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(catCode, 0) << catOut;
    EXPECT_EQ(host.Wait(90000), 0);
    const std::string hostOut = first + host.Rest(1000);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(hostOut, m, std::regex("gives the flag to person ([0-9]+)\n"))) << hostOut;
    const std::string carrier = m[1].str();
    ASSERT_TRUE(std::regex_search(annOut, m, std::regex("playing as player ([0-9]+)"))) << annOut;
    // A player's body is the person of his player number.
    const std::string annBody = m[1].str();
    for (const std::string* out : { &annOut, &catOut }) {
        // Shut when the world came, then opening and open as the server said.
        const size_t shut = out->find("door state 0\n"), opening = out->find("door state 1\n"),
                     open = out->find("door state 2\n");
        ASSERT_NE(shut, std::string::npos) << *out;
        ASSERT_NE(opening, std::string::npos) << *out;
        ASSERT_NE(open, std::string::npos) << *out;
        EXPECT_LT(shut, opening) << *out;
        EXPECT_LT(opening, open) << *out;
        EXPECT_NE(out->find("flag carried by person " + carrier + " (it carries it: yes)"), std::string::npos)
            << *out;
        EXPECT_NE(out->find("person " + annBody + " crouched"), std::string::npos) << *out;
        // The sound travels with its place in whole units, the effect in 16.16.
        EXPECT_NE(out->find("heard SC_SOUND kind 1 \"ROWS_BELL\" at 20 3 1\n"), std::string::npos) << *out;
        EXPECT_NE(out->find("heard SC_EFFECT at 1310720 196608 65536 effect 7 sound \"ROWS_BANG\"\n"),
            std::string::npos)
            << *out;
        EXPECT_NE(out->find("rows: door open, flag carried, stance seen, sound heard, effect seen"),
            std::string::npos)
            << *out;
    }
}

} // namespace
