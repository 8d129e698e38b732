// A player's server commands (CS_CONSOLE_LINE "ADMIN <password> <command>")
// as the server answers them on the player's channel: the password gate, its
// rate limit, and a command that runs.
#include "mp/srvconsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp/msgids.h"
#include "platform/platform.h"
#include "remoteplayer.h"

namespace {

class SrvConsoleTest : public RemotePlayerTest
{
protected:
    void SetUp() override
    {
        RemotePlayerTest::SetUp();
        plat_UseTestClock(1);
        plat_SetTestClock(100000);
    }
    void TearDown() override
    {
        plat_UseTestClock(0);
        srvcon_SetPassword("");
        RemotePlayerTest::TearDown();
    }
    // The line sent at `ms`; the texts (kind 3) and the other messages'
    // ids queued for the player in answer.
    std::vector<std::string> Send(uint32_t ms, const std::string& line)
    {
        plat_SetTestClock(ms);
        server_OnConsoleLine(remote, (const uint8_t*)line.c_str(), (int32_t)line.size() + 1);
        std::vector<std::string> out;
        for (QueuedMessage* m = remote->channel.pending.first; m; m = m->next) {
            const std::string p((const char*)m->payload, m->length);
            if (m->id == SC_TEXT && p.size() > 1 && p[0] == 3)
                out.push_back(std::string(p.c_str() + 1));
            else
                out.push_back("message " + std::to_string(m->id));
        }
        Drain();
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(SrvConsoleTest, ThePasswordIsCheckedRateLimitedAndNeverEchoed)
{
    // No password set: players cannot send commands at all.
    EXPECT_EQ(Send(100000, "ADMIN  KICK 1"), Lines { "This server takes no commands from players." });
    ASSERT_EQ(srvcon_SetPassword("pw"), 0);
    EXPECT_EQ(srvcon_SetPassword(std::string(SRVCON_PASSWORD, 'p').c_str()), -1);
    // A wrong one is refused without being repeated, and shuts the player
    // out for five seconds.
    EXPECT_EQ(Send(106000, "ADMIN wrongpw KICK 1"), Lines { "Wrong server password." });
    EXPECT_EQ(Send(106100, "ADMIN p KICK 1"), Lines { "Too many server commands: wait a moment." });
    EXPECT_EQ(Send(110900, "ADMIN pw PLAYERS"), Lines { "Too many server commands: wait a moment." });
    const Lines players = Send(111001, "admin pw players");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].rfind("  (" + std::to_string(remote->playerNumber) + ") Bob  ", 0), 0u) << players[0];
    // The right one still waits half a second between commands.
    EXPECT_EQ(Send(111300, "ADMIN pw HELP"), Lines { "Too many server commands: wait a moment." });
    EXPECT_EQ(Send(111600, "ADMIN pw FLY"), Lines { "Unknown server command: try ADMIN <password> HELP." });
    // Lines that are not server commands go to the unit commands, which
    // answer with their own texts (kind 8); lines too long or empty get no
    // answer.
    const std::string text = "message " + std::to_string(SC_TEXT);
    EXPECT_EQ(Send(112200, "UNITHELP"), (Lines { text, text, text, text }));
    EXPECT_EQ(Send(112250, "FLY AWAY"), Lines {});
    const std::string huge(SRVCON_LINE + 10, 'A');
    server_OnConsoleLine(remote, (const uint8_t*)huge.data(), (int32_t)huge.size());
    server_OnConsoleLine(remote, (const uint8_t*)huge.data(), 0);
    EXPECT_EQ(Send(112300, ""), Lines {});
    // The kick: the player is ordered out at once.
    const std::string number = std::to_string(remote->playerNumber);
    EXPECT_EQ(Send(113000, "ADMIN pw KICK " + number),
        (Lines { "message " + std::to_string(SC_END_ORDER), "Kicked Player #" + number + " \"Bob\"." }));
}

TEST_F(SrvConsoleTest, ARobotIsNotKickedAndTheAnswerSaysSo)
{
    JoinRecord r = {};
    r.robot = 1;
    PlayerSlot* robot = server_PlayerAdd(&r);
    ASSERT_NE(robot, nullptr);
    Drain(robot);
    ASSERT_EQ(srvcon_SetPassword("pw"), 0);
    const std::string number = std::to_string(robot->playerNumber);
    EXPECT_EQ(Send(100000, "ADMIN pw KICK " + number),
        Lines { "Player #" + number + " \"" + robot->name + "\" is a robot: robots cannot be kicked." });
    EXPECT_TRUE(robot->inUse);
    EXPECT_FALSE(robot->leaving[0] || robot->leaving[1]);
    EXPECT_TRUE(Queued(robot).empty()) << "no end order for the robot";
}

} // namespace
