// Units and the host's chat commands as players send them (CS_CONSOLE_LINE):
// what each player is told, who belongs to which unit, and who may punt.
#include "mp/unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp/msgids.h"
#include "mp/serveraction.h"
#include "mp/serveradmin.h"
#include "mp/srvconsole.h"
#include "remoteplayer.h"

namespace {

using Lines = std::vector<std::string>;

class UnitTest : public RemotePlayerTest
{
protected:
    PlayerSlot *bob = nullptr, *cat = nullptr, *dan = nullptr, *eve = nullptr;
    void SetUp() override
    {
        RemotePlayerTest::SetUp();
        bob = remote;
        cat = AddPlayer(101, "Cat");
        dan = AddPlayer(102, "Dan");
        eve = AddPlayer(103, "Eve");
        ASSERT_TRUE(cat && dan && eve);
        for (PlayerSlot* s : { bob, cat, dan, eve }) {
            server_SetSlotState(s, SLOT_IN_GAME);
            s->team = s == eve ? 2 : 1;
            Drain(s);
        }
    }
    // The line as the player's console sends it; then the texts each of the
    // four was sent ("3: text" for kind 3, kind 8 bare), in player order.
    std::vector<Lines> Say(PlayerSlot* from, const std::string& line)
    {
        server_OnConsoleLine(from, (const uint8_t*)line.c_str(), (int32_t)line.size() + 1);
        std::vector<Lines> out;
        for (PlayerSlot* s : { bob, cat, dan, eve }) {
            Lines texts;
            for (const QueuedMsg& m : Queued(s))
                if (m.id == SC_TEXT && m.payload.size() > 1)
                    texts.push_back((m.payload[0] == 8 ? "" : std::to_string(m.payload[0]) + ": ")
                        + std::string(m.payload.c_str() + 1));
            Drain(s);
            out.push_back(texts);
        }
        return out;
    }
    static std::string N(const PlayerSlot* s) { return std::to_string(s->playerNumber); }
};

TEST_F(UnitTest, CreatingShowingAndMovingToANewUnit)
{
    EXPECT_EQ(Say(bob, "unithelp")[0].size(), 4u);
    EXPECT_EQ(Say(bob, "SHOWUNIT")[0], Lines { "You do not belong to a unit." });
    EXPECT_EQ(Say(bob, "CREATEUNIT")[0], Lines { "Usage:  CREATEUNIT <name>" });
    // Told to the whole team (Eve is on the other one).
    const std::vector<Lines> made = Say(bob, "CREATEUNIT \"Red Dogs\"");
    EXPECT_EQ(made[1], Lines { "Unit \"Red Dogs\" created." });
    EXPECT_EQ(made[3], Lines {});
    ASSERT_NE(unit_Of(bob), nullptr);
    const int32_t first = unit_Of(bob)->number;
    EXPECT_EQ(bob->unit, first);
    const std::string one = std::to_string(first);
    EXPECT_EQ(Say(bob, "SHOWUNIT")[0],
        (Lines { "Unit (#" + one + "): \"Red Dogs\" (1 member(s))", "  (" + N(bob) + ") Bob" }));
    EXPECT_EQ(Say(eve, "SHOWUNITS")[3], Lines { "There are no units created on your team." });
    // A second unit: Bob leaves the first, which is disbanded when empty;
    // numbers are never used again.
    const std::vector<Lines> again = Say(bob, "CREATEUNIT Blue");
    EXPECT_EQ(again[2],
        (Lines { "Player #" + N(bob) + " \"Bob\" has left unit #" + one + " \"Red Dogs\".",
            "Unit #" + one + " \"Red Dogs\" has been disbanded.", "Unit \"Blue\" created." }));
    EXPECT_EQ(unit_Find(first), nullptr);
    EXPECT_EQ(unit_Of(bob)->number, first + 1);
    EXPECT_EQ(ServerUnits->count, 1);
}

TEST_F(UnitTest, AnInvitationAndARequestMeetInEitherOrder)
{
    Say(bob, "CREATEUNIT Blue");
    const int32_t unit = unit_Of(bob)->number;
    const std::string u = std::to_string(unit);
    // Invited first, then asking: Cat joins.
    const std::vector<Lines> invite = Say(bob, "GRANTUNITENTRY " + N(cat));
    EXPECT_EQ(invite[0],
        Lines {
            "Player #" + N(bob) + " \"Bob\" has invited player #" + N(cat) + " \"Cat\" to join your unit." });
    EXPECT_EQ(invite[1], Lines { "Unit #" + u + " \"Blue\" has invited you to join." });
    EXPECT_EQ(Say(cat, "JOINUNIT " + u)[2],
        Lines { "Player #" + N(cat) + " \"Cat\" has joined unit #" + u + " \"Blue\"." });
    EXPECT_EQ(unit_Of(cat), unit_Of(bob));
    // Asking first, then the grant without a number: Dan joins.
    EXPECT_EQ(
        Say(dan, "JOINUNIT " + u)[1], Lines { "Player #" + N(dan) + " \"Dan\" wishes to join your unit." });
    Say(bob, "GRANTUNITENTRY");
    EXPECT_EQ(unit_Of(dan), unit_Of(bob));
    EXPECT_EQ(unit_Of(bob)->memberCount, 3);
    // Another team's player cannot join.
    Say(bob, "GRANTUNITENTRY " + N(eve));
    EXPECT_EQ(Say(eve, "JOINUNIT")[3], Lines { "Cannot join units of different teams." });
    EXPECT_EQ(Say(eve, "JOINUNIT 999")[3], Lines { "Unit #999 doesn't exist." });
    EXPECT_EQ(Say(bob, "GRANTUNITENTRY 40")[0], Lines { "Player #40 doesn't exist." });
    // The unit's chat reaches its members only, with the text as typed.
    const std::vector<Lines> chat = Say(cat, "UNITCHAT   hold %s the bridge");
    for (int i : { 0, 1, 2 })
        EXPECT_EQ(chat[i], Lines { "Cat: hold %s the bridge" });
    EXPECT_EQ(chat[3], Lines {});
    EXPECT_EQ(Say(eve, "UNITCHAT hi")[3], Lines { "3: You do not belong to a unit." });
    // A player who leaves the game leaves the unit.
    server_RemovePlayer(dan);
    EXPECT_EQ(unit_Of(bob)->memberCount, 2);
    Say(cat, "LEAVEUNIT");
    const std::vector<Lines> gone = Say(bob, "DISBANUNIT");
    EXPECT_EQ(gone[1].back(), "Unit #" + u + " \"Blue\" has been disbanded.");
    EXPECT_EQ(unit_Of(bob), nullptr);
}

TEST_F(UnitTest, OnlyTheHostsOwnSlotPunts)
{
    // Each player punted is ordered out (SC_END_ORDER).
    auto punted = [&](PlayerSlot* s) {
        bool out = false;
        for (const QueuedMsg& m : Queued(s))
            out = out || m.id == SC_END_ORDER;
        Drain(s);
        return out;
    };
    // A player's PUNT is no command.
    EXPECT_EQ(server_ChatCommand(cat, "PUNT ALL"), 0);
    EXPECT_FALSE(punted(bob));
    PlayerSlot* host = &ServerPlayerTable->slots[0];
    ASSERT_TRUE(host->hostOwn);
    EXPECT_EQ(server_ChatCommand(host, "PUNT"), 0);
    EXPECT_EQ(server_ChatCommand(host, ("punt " + N(cat)).c_str()), 1);
    EXPECT_TRUE(punted(cat));
    EXPECT_FALSE(punted(bob));
    EXPECT_EQ(server_ChatCommand(host, "punt all"), 1);
    for (PlayerSlot* s : { bob, cat, dan, eve })
        EXPECT_TRUE(punted(s)) << s->name;
    EXPECT_EQ(server_ChatCommand(host, "BAN 1"), 0) << "no identity ban list in a LAN game";
}

// The host's delay command: the players get the value and what it comes to
// in milliseconds (value x frame setting x 1000 / 62); out of range, nothing.
TEST_F(UnitTest, TheHostsDelayGoesToThePlayers)
{
    const int32_t frames = ServerFrameSetting;
    ServerFrameSetting = 2;
    server_SetNetDelay(31);
    const std::vector<QueuedMsg> sent = Queued(eve);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, SC_HOST_VALUE);
    EXPECT_EQ(sent[0].payload, std::string("\x1F\0\0\0", 4));
    EXPECT_EQ(sent[1].id, SC_TEXT);
    EXPECT_EQ(sent[1].payload, std::string("\0Delay set to 1000ms\0", 21));
    EXPECT_EQ(ServerNetDelay, 31);
    Drain(eve);
    server_SetNetDelay(101);
    EXPECT_TRUE(Queued(eve).empty());
    EXPECT_EQ(ServerNetDelay, 31);
    ServerFrameSetting = frames;
}

} // namespace
