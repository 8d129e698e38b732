// A player's server commands (CS_CONSOLE_LINE "ADMIN <password> <command>")
// as the server answers them on the player's channel: the password gate, its
// rate limit, and a command that runs.
#include "mp/srvconsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mp/client.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/serverjoin.h"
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
    std::vector<std::string> Send(uint32_t ms, const std::string& line) { return SendFrom(remote, ms, line); }
    static std::vector<std::string> SendFrom(PlayerSlot* from, uint32_t ms, const std::string& line)
    {
        plat_SetTestClock(ms);
        server_OnConsoleLine(from, (const uint8_t*)line.c_str(), (int32_t)line.size() + 1);
        std::vector<std::string> out;
        for (QueuedMessage* m = from->channel.pending.first; m; m = m->next) {
            const std::string p((const char*)m->payload, m->length);
            if (m->id == SC_TEXT && p.size() > 1 && p[0] == 3)
                out.push_back(std::string(p.c_str() + 1));
            else
                out.push_back("message " + std::to_string(m->id));
        }
        Drain(from);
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

// Net ids 1000..1999 are one machine, 10.0.0.9, whatever slot they get;
// net id 500 is another, 10.0.0.20; the others have no address.
int32_t TwoMachines(uint32_t netId, uint32_t* address)
{
    *address = netId >= 1000 && netId < 2000 ? 0x0A000009u : netId == 500 ? 0x0A000014u : 0;
    return *address ? 0 : -1;
}

// One address guessing for a minute, leaving and joining again every second
// (a new slot each time), gets 4 guesses checked: the waits after them are
// 5, 10, 20 and 40 s.
// Another address is not shut out by it, and the right password still
// works once the wait is over, which clears the count.
// The server's command words: the client takes them from the configuration
// step's table, matches the typed line against them (in any letter case)
// and sends CS_SERVER_COMMAND with the rest scrambled; the server runs an
// ADMIN command from it with the console line's checks, and drops what does
// not read.
TEST_F(SrvConsoleTest, ACommandWordGoesScrambledAndTheServerRunsIt)
{
    server_RegisterCommandWords();
    memset(Client.commandWords, 0, sizeof Client.commandWords);
    for (int32_t i = 0; i < COMMAND_WORD_ROWS; i++)
        memcpy(Client.commandWords[i], ServerCommandWordRows[i].record, COMMAND_WORD_BYTES);
    ASSERT_EQ(srvcon_SetPassword("pw"), 0);

    // What the client queues: the word's code, the scrambled rest, a NUL.
    QueuedMessage* before = Client.channel.pending.last;
    ASSERT_EQ(client_SendServerCommand("   admin  pw PLAYERS"), 1);
    QueuedMessage* m = Client.channel.pending.last;
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m, before);
    EXPECT_EQ(m->id, CS_SERVER_COMMAND);
    const std::string plain = "pw PLAYERS";
    ASSERT_EQ(m->length, (int32_t)plain.size() + 2);
    std::string payload((const char*)m->payload, (size_t)m->length);
    EXPECT_EQ((uint8_t)payload[0], ServerCommandWordRows[0].record[0]);
    EXPECT_EQ(payload.back(), 0);
    EXPECT_EQ(payload.find("PLAYERS"), std::string::npos) << "the text is scrambled";
    // 'p' (0x70): nibbles swapped 0x07, XOR 0xF1: 0xF6.
    EXPECT_EQ((uint8_t)payload[1], 0xF6);
    std::string back = payload.substr(1, plain.size());
    srvcon_DescrambleCommand((uint8_t*)back.data(), (int32_t)back.size());
    EXPECT_EQ(back, plain);
    // Other lines are not the server's words.
    EXPECT_EQ(client_SendServerCommand("ADMI pw PLAYERS"), 0);
    EXPECT_EQ(client_SendServerCommand("SAY hello"), 0);

    // The server runs it, replies and all.
    plat_SetTestClock(120000);
    server_OnServerCommand(remote, (const uint8_t*)payload.data(), (int32_t)payload.size());
    QueuedMessage* reply = remote->channel.pending.first;
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->id, SC_TEXT);
    Drain(remote);
    // A wrong password is told, as on the console line.
    std::string wrong = std::string(1, (char)payload[0]) + "guess PLAYERS" + std::string(1, 0);
    srvcon_ScrambleCommand((uint8_t*)wrong.data() + 1, (int32_t)wrong.size() - 2);
    plat_SetTestClock(121000);
    server_OnServerCommand(remote, (const uint8_t*)wrong.data(), (int32_t)wrong.size());
    ASSERT_NE(remote->channel.pending.first, nullptr);
    EXPECT_STREQ((const char*)remote->channel.pending.first->payload + 1, "Wrong server password.");
    Drain(remote);

    // Malformed: no terminator, a NUL inside the text, an unknown code, too
    // long, too short: nothing runs, nothing is sent.
    const std::string noEnd = payload.substr(0, payload.size() - 1);
    std::string inside = payload;
    inside[3] = (char)SRVCON_COMMAND_KEY; // descrambles to 0
    std::string unknown = payload;
    unknown[0] = 99;
    const std::string tooLong(SRVCON_LINE + 1, 'x');
    plat_SetTestClock(200000);
    for (const std::string& bad : { noEnd, inside, unknown, tooLong, std::string(1, 1) })
        server_OnServerCommand(remote, (const uint8_t*)bad.data(), (int32_t)bad.size());
    EXPECT_EQ(remote->channel.pending.first, nullptr);
    server_OnServerCommand(nullptr, (const uint8_t*)payload.data(), (int32_t)payload.size());
    server_OnServerCommand(remote, nullptr, 4);
}

TEST_F(SrvConsoleTest, TheLockOutBelongsToTheAddressWhateverTheSlot)
{
    ASSERT_EQ(srvcon_SetPassword("pw"), 0);
    const ServerAddressFn was = ServerPlayerAddress;
    ServerPlayerAddress = TwoMachines;
    uint32_t netId = 1000;
    PlayerSlot* guesser = AddPlayer(netId, "Mallory");
    ASSERT_NE(guesser, nullptr);
    std::vector<uint32_t> checked; // ms after the start of each guess that was checked
    std::vector<int32_t> slots;
    const uint32_t start = 200000;
    for (uint32_t t = 0; t < 60000; t += 100) {
        if (t % 1000 == 0 && t > 0) {
            // Joined again before the old slot is let go: another slot.
            PlayerSlot* again = AddPlayer(++netId, "Mallory");
            ASSERT_NE(again, nullptr) << t;
            server_RemovePlayer(guesser);
            guesser = again;
            slots.push_back(guesser->playerNumber);
        }
        const Lines got = SendFrom(guesser, start + t, "ADMIN guess" + std::to_string(t) + " PLAYERS");
        ASSERT_EQ(got.size(), 1u) << t;
        if (got[0] == "Wrong server password.")
            checked.push_back(t);
        else
            EXPECT_EQ(got[0], "Too many server commands: wait a moment.") << t;
    }
    EXPECT_EQ(checked, (std::vector<uint32_t> { 0, 5000, 15000, 35000 }));
    // The rejoins took more than one slot.
    EXPECT_NE(std::count(slots.begin(), slots.end(), slots[0]), (long)slots.size());

    // Another machine is not shut out by the first one's guesses.
    PlayerSlot* other = AddPlayer(500, "Alice");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SendFrom(other, start + 60000, "ADMIN nope PLAYERS"), Lines { "Wrong server password." });
    // The first machine's fifth guess comes 40 s after its fourth: then the
    // right password is taken and starts its count again.
    EXPECT_EQ(SendFrom(guesser, start + 74999, "ADMIN pw HELP"), Lines { "Too many server commands: wait a moment." });
    EXPECT_EQ(SendFrom(guesser, start + 75000, "ADMIN pw BANS"), Lines { "No banned addresses." });
    EXPECT_EQ(SendFrom(guesser, start + 76000, "ADMIN wrong BANS"), Lines { "Wrong server password." });
    EXPECT_EQ(SendFrom(guesser, start + 81000, "ADMIN pw BANS"), Lines { "No banned addresses." })
        << "one wrong password after a right one waits 5 s again";
    // Ten minutes without a wrong one forget the count as well.
    for (uint32_t t : { 90000u, 95000u, 105000u })
        EXPECT_EQ(SendFrom(guesser, start + t, "ADMIN wrong BANS"), Lines { "Wrong server password." }) << t;
    EXPECT_EQ(SendFrom(guesser, start + 105000 + 600001, "ADMIN wrong BANS"), Lines { "Wrong server password." });
    EXPECT_EQ(SendFrom(guesser, start + 105000 + 605001, "ADMIN pw BANS"), Lines { "No banned addresses." });
    ServerPlayerAddress = was;
}

// Past the table's room the sender least lately seen makes way: the table
// stays bounded, and a sender seen since keeps his lock-out.
TEST_F(SrvConsoleTest, TheSendersTableIsBounded)
{
    ASSERT_EQ(srvcon_SetPassword("pw"), 0);
    const ServerAddressFn was = ServerPlayerAddress;
    ServerPlayerAddress = TwoMachines;
    PlayerSlot* guesser = AddPlayer(1000, "Mallory");
    ASSERT_NE(guesser, nullptr);
    const Lines wrong { "Wrong server password." }, wait { "Too many server commands: wait a moment." };
    EXPECT_EQ(SendFrom(guesser, 300000, "ADMIN x PLAYERS"), wrong);
    // Bob (no address: kept by his net id) guesses from as many net ids as
    // the table has room for beside Mallory.
    for (uint32_t k = 0; k + 1 < SRVCON_SENDERS; k++) {
        remote->netPlayerId = 2000000 + k;
        ASSERT_EQ(Send(300001 + k, "ADMIN x PLAYERS"), wrong) << k;
    }
    EXPECT_EQ(SendFrom(guesser, 301000, "ADMIN x PLAYERS"), wait);
    // One more sender: the one least lately seen (Bob's first id) makes way,
    // so that id is checked again; Mallory, seen since, is still shut out.
    remote->netPlayerId = 3000000;
    EXPECT_EQ(Send(301001, "ADMIN x PLAYERS"), wrong);
    remote->netPlayerId = 2000000;
    EXPECT_EQ(Send(301002, "ADMIN x PLAYERS"), wrong);
    EXPECT_EQ(SendFrom(guesser, 301003, "ADMIN x PLAYERS"), wait);
    // (Its return made the next least lately seen, Bob's second id, make
    // way in turn; his third is still shut out.)
    remote->netPlayerId = 2000002;
    EXPECT_EQ(Send(301004, "ADMIN x PLAYERS"), wait);
    remote->netPlayerId = 100;
    ServerPlayerAddress = was;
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
