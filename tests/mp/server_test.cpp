// The game server: its player table and slots, the team choice for joining
// players and robots, the send filter, the start for a game, the per-frame
// step and the session description.
#include "mp/server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mp/clientmsg.h"
#include "core/netgame.h"
#include "mp/punt.h"
#include "mp/rank.h"
#include "mp/worldxfer.h"
#include "net/net.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Each test starts as a host with default settings, builds a table with Start and fills it with
// Join, which takes the server's own path for adding a player. Results are read straight from the
// globals PlayerSlots, ServerState and the queues in each slot's channel, so SetUp and TearDown
// must bring the shared state back between tests.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Zeroing before the defaults are set keeps an earlier test's values out of any field the
        // defaults leave alone.
        memset(&GameSettings, 0, sizeof GameSettings);
        cfgfile_SetDefaults();
        worldtest_SetRole(1, 1, 1);
        ServerGameType = GT_TDM;
        ServerRegionCode = 0;
        // server_Broadcast reads its filter from this global instead of taking it as an argument,
        // so a leftover value would change who receives the next message.
        ServerSendFilter = {};
    }
    void TearDown() override
    {
        server_Shutdown();
        worldtest_SetRole(0, 0, 0);
        ServerGameType = 2;
    }
    // A table of count slots, slot 0 the host's.
    void Start(int32_t count)
    {
        // On a server that is not dedicated the table size equals maxplayers, so count comes
        // through unchanged as long as it lies within 1 to 51.
        GameSettings.maxplayers = count;
        GameSettings.dedicated = 0;
        server_Init();
        ASSERT_NE(ServerPlayerTable, nullptr);
        ASSERT_EQ(ServerPlayerTable->count, count);
    }
    // The defaults describe a human of class 5 with no join text. Every record carries netId 100,
    // so a test that looks a player up by network id must first give the slot a number of its own.
    // The result is null when no slot can be had.
    static PlayerSlot* Join(const char* name, int32_t robot = 0, const char* text = "", int32_t classId = 5)
    {
        JoinRecord r = {};
        r.robot = robot;
        r.netId = 100;
        str_Copy(r.joinText, sizeof r.joinText, text);
        r.classId = classId;
        r.name = name;
        return server_PlayerAdd(&r);
    }
    static int32_t Pending(int32_t slot) { return PlayerSlots[slot].channel.pending.count; }
    static void ClearQueues()
    {
        // Releasing the first node moves the head of the list, so the loop takes the head again
        // until none is left. Walking along next would read nodes already given back.
        for (PlayerSlot& s : PlayerSlots)
            while (s.channel.pending.first)
                channel_ReleaseNode(s.channel.pending.first);
    }
};

TEST_F(ServerTest, TheSlotCountFollowsTheSettingsWithinOneTo51)
{
    struct Case
    {
        int32_t maxplayers, dedicated, want;
    };
    // A dedicated server gets one slot more than maxplayers: 8 gives 9 and 50 gives 51. The result
    // is then held within 1 to 51, so 60 gives 51 while 0 and -4 give 1.
    const Case cases[]
        = { { 60, 0, 51 }, { 50, 1, 51 }, { 0, 0, 1 }, { -4, 0, 1 }, { 8, 1, 9 }, { 16, 0, 16 } };
    for (const Case& c : cases) {
        GameSettings.maxplayers = c.maxplayers;
        GameSettings.dedicated = c.dedicated;
        server_Init();
        ASSERT_NE(ServerPlayerTable, nullptr);
        EXPECT_EQ(ServerPlayerTable->count, c.want) << c.maxplayers;
        // The server takes its own slot during server_Init. With 9 slots that leaves 1 in use and
        // 8 free.
        EXPECT_EQ(ServerPlayerTable->inUse.count, 1);
        EXPECT_EQ(ServerPlayerTable->free.count, c.want - 1);
    }
    // The allocator refuses a count outside 1 to 51; bringing the settings into range is done
    // before it, in server_Init.
    EXPECT_EQ(server_AllocPlayerTable(0), nullptr);
    EXPECT_EQ(server_AllocPlayerTable(52), nullptr);

    // A machine that does not host keeps no table.
    LocalServer = 0;
    server_Init();
    EXPECT_EQ(ServerPlayerTable, nullptr);
    EXPECT_EQ(Join("Ana"), nullptr);
}

// A new table leaves nothing of an old game in its slots, on either side of
// the channel, and each slot's channel starts empty with every node free.
TEST_F(ServerTest, ANewTableClearsEverySlotButItsNumberAndEmptiesItsChannel)
{
    Start(8);
    PlayerSlot& s = PlayerSlots[5];
    // The slot is dirtied in several places, up to its last field, so that a reset covering just
    // part of it would show.
    s.inUse = 1;
    s.netPlayerId = 77;
    str_Copy(s.name, sizeof s.name, "Old");
    s.team = 2;
    s.stateOrigin[2] = 9; // the slot's last field
    const uint8_t payload[4] = { 1, 2, 3, 4 };
    ASSERT_EQ(channel_Queue(&s.channel, 7, MSGD_RELIABLE, -1, payload, 4), 0);
    s.channel.counter = 123;
    // The slots live in a global array and are reset in place, so the reference s still names slot
    // 5 after this call.
    ASSERT_NE(server_AllocPlayerTable(8), nullptr);
    // The number is the slot's own index, not part of a player's data, so it has to survive the
    // reset.
    EXPECT_EQ(s.playerNumber, 5);
    EXPECT_EQ(s.inUse, 0);
    EXPECT_EQ(s.netPlayerId, 0u);
    EXPECT_STREQ(s.name, "");
    EXPECT_EQ(s.team, 0);
    EXPECT_EQ(s.stateOrigin[2], 0);
    EXPECT_EQ(s.channel.pending.count, 0);
    EXPECT_EQ(s.channel.free.count, CHANNEL_NODES);
    EXPECT_EQ(s.channel.counter, 0u);
    EXPECT_EQ(s.channel.queued, 0);
}

TEST_F(ServerTest, TheServersOwnSlotAndTheKeys)
{
    GameSettings.team_req = 2;
    Start(4);
    const PlayerSlot& own = PlayerSlots[0];
    EXPECT_EQ(own.inUse, 1);
    EXPECT_EQ(own.hostOwn, 1);
    EXPECT_EQ(own.level, 3);
    EXPECT_STREQ(own.name, "Server");
    EXPECT_EQ(own.linkStep, 1);
    EXPECT_EQ(own.team, 2); // no join text: the host's team
    EXPECT_EQ(ServerDefaultTeam, 2);
    EXPECT_EQ(own.classId, 5);
    // Both keys differ from run to run, so the test checks their ranges: four digits for the join
    // key, six for the listing key.
    EXPECT_GE(ServerState.joinKey, 1000);
    EXPECT_LE(ServerState.joinKey, 9999);
    EXPECT_GE(ServerState.listingKey, 100000);
    EXPECT_LE(ServerState.listingKey, 999999);
    // The ring starts with a single key at index 0. Each later listing adds another, as the
    // listing test shows.
    EXPECT_EQ(ServerState.keyCount, 1);
    EXPECT_EQ(ServerState.keyIndex, 0);
    EXPECT_EQ(ServerState.dedicated, 0);
}

TEST_F(ServerTest, AJoiningPlayerTakesTheLongestFreeSlotAndTheLowerIndexOnATie)
{
    Start(5);
    PlayerSlot* a = Join("Ana");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->playerNumber, 1); // slots 1..4 all free for 0 frames
    EXPECT_EQ(a->state, SLOT_CONNECTED);
    EXPECT_STREQ(a->name, "Ana");
    // The waiting times are set by hand. Slots 3 and 4 tie at 9 frames, so Bo gets 3 and Cy gets
    // 4, and slot 2 with 5 frames is left for Di.
    PlayerSlots[2].freeFrames = 5;
    PlayerSlots[3].freeFrames = 9;
    PlayerSlots[4].freeFrames = 9;
    EXPECT_EQ(Join("Bo")->playerNumber, 3);
    // Taking a slot resets its waiting time, so the count starts from zero when the player leaves.
    EXPECT_EQ(PlayerSlots[3].freeFrames, 0);
    EXPECT_EQ(Join("Cy")->playerNumber, 4);
    EXPECT_EQ(Join("Di")->playerNumber, 2);
    EXPECT_EQ(Join("Ed"), nullptr); // full, no robot to send away
    EXPECT_EQ(ServerPlayerTable->inUse.count, 5);
    // The peak counts the host's own slot too: four joined players and the host make 5.
    EXPECT_EQ(ServerState.peakPlayers, 5);
}

TEST_F(ServerTest, AFullTableReplacesItsFirstRobot)
{
    Start(4);
    PlayerSlot* r1 = Join(nullptr, 1);
    PlayerSlot* r2 = Join(nullptr, 1);
    // Ana takes the last place: the host, two robots and she fill all four slots, so the next
    // human can get in just by replacing a robot.
    ASSERT_NE(Join("Ana"), nullptr);
    EXPECT_STREQ(r1->name, "Robot #1");
    EXPECT_EQ(r1->state, SLOT_IN_GAME); // robots enter at once
    PlayerSlot* b = Join("Bo");
    // The pointers name slots, not players, so r1 now shows Bo in the place the first robot held.
    ASSERT_EQ(b, r1);
    // The robot mark must go with the robot. The send filter skips robots, so Bo would otherwise
    // receive no broadcast.
    EXPECT_EQ(b->robot, 0);
    EXPECT_STREQ(b->name, "Bo");
    EXPECT_EQ(r2->robot, 1);
    EXPECT_STREQ(r2->name, "Robot #2");
}

TEST_F(ServerTest, JoinValuesAreBounded)
{
    Start(6);
    // Class 8 is accepted and 9 is not; a class out of range falls back to 5 instead of refusing
    // the player.
    EXPECT_EQ(Join("Ana", 0, "", 9)->classId, 5);
    EXPECT_EQ(Join("Bo", 0, "", 8)->classId, 8);
    // The name is cut to 15 characters, which leaves room for the closing zero.
    EXPECT_STREQ(Join("A name far longer than fifteen")->name, "A name far long");
    // A missing name is replaced by this text, so later code has a string to show.
    EXPECT_STREQ(Join(nullptr)->name, "NULL ptr");
    // A robot carries the built-in load-out of its class.
    PlayerSlot* r = Join(nullptr, 1, "", 6);
    // The load-out of class 6 has seven entries, 0 to 6. The entry after the last is marked as not
    // present, which ends the list.
    EXPECT_STREQ(r->weapons[6].name, "WPN_MEDPACK");
    EXPECT_EQ(r->weapons[7].present, 0);
}

TEST_F(ServerTest, TeamRules)
{
    // Each row sets up the game type, the team passwords and the join text, then the players
    // already there. A result of 0 means the player is refused, and then team and side are not
    // checked.
    struct Case
    {
        const char* what;
        int32_t gameType, teams;
        const char* pw[4];
        const char* text;
        int32_t wished, mpattrib, robot;
        // Index 0 stands for team 1, so { 3, 1, 1, 0 } means three players on team 1 and none on
        // team 4.
        int32_t counts[4]; // other players on teams 1..4
        int32_t result, team, side;
    };
    // A password must match in full and in case. Text that matches none leads to a team without a
    // password, or to refusal when every team has one. Otherwise the counts decide: { 2, 1 } gives
    // team 2, and { 1, 1 } gives team 1. With mpattrib 4 a wish for team 2 wins even against five
    // players there. CTF uses two teams even when four are set.
    const Case cases[] = {
        { "only password 2, wrong text", GT_TDM, 2, { "", "blue", "", "" }, "wrong", 0, 0, 0, {}, 1, 1, 1 },
        { "only password 1, wrong text", GT_TDM, 2, { "red", "", "", "" }, "wrong", 0, 0, 0, {}, 1, 2, 2 },
        { "both passwords, no match", GT_TDM, 2, { "red", "blue", "", "" }, "wrong", 0, 0, 0, {}, 0, 0, 0 },
        { "both passwords, second matches", GT_TDM, 2, { "red", "blue", "", "" }, "blue", 0, 0, 0, {}, 1, 2,
            2 },
        { "both passwords, first matches", GT_CTF, 2, { "red", "blue", "", "" }, "red", 0, 0, 0, {}, 1, 1,
            1 },
        { "a password's prefix is no match", GT_TDM, 2, { "red", "blue", "", "" }, "blu", 0, 0, 0, {}, 0, 0,
            0 },
        { "case counts", GT_TDM, 2, { "red", "blue", "", "" }, "RED", 0, 0, 0, {}, 0, 0, 0 },
        { "no text: the default team", GT_TDM, 2, { "", "", "", "" }, "", 2, 0, 0, {}, 1, 1, 1 },
        { "four teams 3 1 1 0", GT_TDM, 4, { "", "", "", "" }, "any", 0, 0, 0, { 3, 1, 1, 0 }, 1, 4, 4 },
        { "robot, four teams 3 1 1 0", GT_FB, 4, { "", "", "", "" }, "", 0, 0, 1, { 3, 1, 1, 0 }, 1, 4, 4 },
        { "four teams, third matches", GT_TKOTH, 4, { "", "", "gold", "" }, "gold", 0, 0, 0, {}, 1, 3, 3 },
        { "four passwords, no match", GT_TDM, 4, { "a", "b", "c", "d" }, "e", 0, 0, 0, {}, 0, 0, 0 },
        { "four teams in CTF are two", GT_CTF, 4, { "", "", "", "" }, "x", 0, 0, 0, { 2, 1, 0, 0 }, 1, 2, 2 },
        { "balancing with equal counts", GT_TDM, 2, { "", "", "", "" }, "x", 0, 0, 0, { 1, 1, 0, 0 }, 1, 1,
            1 },
        { "balancing toward team 2", GT_TDM, 2, { "", "", "", "" }, "x", 0, 0, 0, { 2, 1, 0, 0 }, 1, 2, 2 },
        { "the wished team with the option", GT_TDM, 2, { "", "", "", "" }, "x", 2, 4, 0, { 0, 5, 0, 0 }, 1,
            2, 2 },
        { "the wished team without it", GT_TDM, 2, { "", "", "", "" }, "x", 2, 0, 0, { 0, 5, 0, 0 }, 1, 1,
            1 },
        { "four teams, first team by count without a password", GT_TDM, 4, { "", "", "", "v" }, "x", 0, 0, 0,
            { 1, 1, 1, 0 }, 1, 2, 2 },
        { "co-operative", GT_COOP, 2, { "red", "blue", "", "" }, "x", 2, 0, 0, {}, 1, 1, 1 },
        { "each for himself", GT_DM, 2, { "red", "", "", "" }, "x", 0, 0, 0, {}, 1, 11 + 5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for every row clears the team members that the row before put into the
        // slots.
        Start(12);
        ServerGameType = c.gameType;
        GameSettings.mp_numteams = c.teams;
        GameSettings.mpattrib = c.mpattrib;
        // The order is the team order: red is team 1, blue 2, yellow 3 and violet 4.
        char* pw[4] = { GameSettings.red_password, GameSettings.blue_password, GameSettings.yellow_password,
            GameSettings.violet_password };
        for (int i = 0; i < 4; i++)
            str_Copy(pw[i], CFG_PASSWORD, c.pw[i]);
        // Filling starts after the host's slot. No row has more than five other players, so slots
        // 1 to 5 are enough and slot 11 stays free for the newcomer.
        int32_t next = 1;
        for (int team = 0; team < 4; team++)
            for (int k = 0; k < c.counts[team]; k++) {
                PlayerSlots[next].inUse = 1;
                PlayerSlots[next].team = (uint8_t)(team + 1);
                next++;
            }
        PlayerSlots[0].team = 0; // the host's slot counts for nobody here
        // The newcomer uses the last slot and is not marked as in use, so he does not count
        // towards a team himself. When each plays for himself the team is derived from the slot:
        // 11 + 5 = 16, with side 0.
        PlayerSlot* s = &PlayerSlots[11];
        s->team = 0;
        s->side = 0;
        EXPECT_EQ(server_AssignTeam(s, c.text, c.wished, c.robot), c.result);
        if (c.result) {
            EXPECT_EQ(s->team, c.team);
            EXPECT_EQ(s->side, c.side);
        }
    }
    // No text on a server whose default team is 2: that team, on its side.
    Start(12);
    ServerGameType = GT_CTF;
    // Set after Start, since server_Init works out the default team from the settings and would
    // overwrite it.
    ServerDefaultTeam = 2;
    PlayerSlot* s = &PlayerSlots[11];
    EXPECT_EQ(server_AssignTeam(s, "", 0, 0), 1);
    EXPECT_EQ(s->team, 2);
    EXPECT_EQ(s->side, 2);
    ServerDefaultTeam = 0;
}

TEST_F(ServerTest, BroadcastFilters)
{
    Start(8);
    // 0 the host (in game, team 1); 1 in game, team 1; 2 between missions,
    // team 2; 3 a robot in game; 4 in game, team 2, blocking player 1 with
    // bit 2, unit 7; 5 leaving; 6 in game with a refused channel; 7 free.
    for (int i = 1; i <= 6; i++)
        PlayerSlots[i].inUse = 1;
    // State 8 is a player in the game. Slot 2 has state 3, so the filters that ask for players in
    // the game pass it over.
    const int32_t states[7] = { 8, 8, 3, 8, 8, 8, 9 };
    const uint8_t teams[7] = { 1, 1, 2, 1, 2, 2, 1 };
    for (int i = 0; i <= 6; i++) {
        PlayerSlots[i].state = states[i];
        PlayerSlots[i].team = teams[i];
    }
    PlayerSlots[3].robot = 1;
    // The index is the player being blocked and the value holds the kinds of message blocked: slot
    // 4 refuses what player 1 sends under bit 2, but still takes bit 1.
    PlayerSlots[4].blockBytes[1] = 2;
    PlayerSlots[4].unit = 7;
    PlayerSlots[5].leaving[0] = PlayerSlots[5].leaving[1] = 1;
    PlayerSlots[6].channel.blocked = 1;

    // The fields follow the order of ServerSendFilter, with the slots expected to receive the
    // message at the end.
    struct Case
    {
        uint16_t bits;
        int32_t target, team, player, mask, unit;
        std::set<int> want;
    };
    // Bits narrow the audience together. 0x001 keeps the target and 0x002 drops it, 0x004 asks for
    // players in the game, 0x008 leaves out the host and 0x040 keeps the host alone. 0x010
    // compares the team, 0x020 honours blocking and 0x100 compares the unit. So 0x006 with target
    // 1 starts from 0, 1 and 4 and ends with 0 and 4. Slots 3, 5, 6 and 7 are left out under every
    // filter.
    const Case cases[] = {
        { 0x000, 0, 0, 0, 0, 0, { 0, 1, 2, 4 } }, { 0x001, 1, 0, 0, 0, 0, { 1 } },
        { 0x001, 3, 0, 0, 0, 0, {} }, // robots never receive
        { 0x003, 1, 0, 0, 0, 0, {} }, { 0x004, 0, 0, 0, 0, 0, { 0, 1, 4 } },
        { 0x00C, 0, 0, 0, 0, 0, { 1, 4 } }, { 0x005, 2, 0, 0, 0, 0, {} }, { 0x006, 1, 0, 0, 0, 0, { 0, 4 } },
        { 0x014, 0, 2, 0, 0, 0, { 4 } }, { 0x034, 0, 2, 1, 2, 0, {} }, { 0x034, 0, 2, 1, 1, 0, { 4 } },
        { 0x040, 0, 0, 0, 0, 0, { 0 } }, { 0x104, 0, 0, 0, 0, 7, { 4 } },
        { 0x094, 0, 1, 0, 0, 0, {} }, // nobody has a medic's body
    };
    for (const Case& c : cases) {
        // The queues are emptied before every row, so a pending message can only come from this
        // row's broadcast.
        ClearQueues();
        ServerSendFilter = { c.bits, c.target, c.team, c.player, (uint8_t)c.mask, c.unit };
        const uint8_t payload[3] = { 1, 2, 3 };
        // The result is 0 even for filters that match nobody, and slots passed over by the filter
        // or by a refused channel do not count as failures.
        EXPECT_EQ(server_Broadcast(99, MSGD_RELIABLE | MSGD_RESEND, -1, payload, 3), 0);
        std::set<int> got;
        for (int i = 0; i < 8; i++)
            if (Pending(i)) got.insert(i);
        EXPECT_EQ(got, c.want) << "bits 0x" << std::hex << c.bits;
    }
    // The buffer is copied: the caller may reuse it at once.
    ClearQueues();
    ServerSendFilter = { 0x01, 1, 0, 0, 0, 0 };
    uint8_t reused[2] = { 7, 8 };
    server_Broadcast(99, 0, 3, reused, 2);
    reused[0] = 0;
    ASSERT_NE(PlayerSlots[1].channel.pending.first, nullptr);
    // The queued copy still holds 7 although the caller's buffer was overwritten after the call.
    EXPECT_EQ(PlayerSlots[1].channel.pending.first->payload[0], 7);
}

TEST_F(ServerTest, OneRefusedQueueGivesMinusOneAndTheOthersStillGetTheMessage)
{
    Start(4);
    // The host's slot must be in the game too, because the filter used below asks for that state.
    PlayerSlots[0].state = SLOT_IN_GAME;
    for (int i = 1; i <= 3; i++) {
        PlayerSlots[i].inUse = 1;
        PlayerSlots[i].state = SLOT_IN_GAME;
    }
    // Slot 2's pool is full of messages that must arrive.
    for (int i = 0; i < CHANNEL_NODES; i++)
        ASSERT_EQ(channel_Queue(&PlayerSlots[2].channel, 5, MSGD_RELIABLE | MSGD_RESEND, -1, "x", 1), 0);
    ServerSendFilter = { SEND_IN_GAME, 0, 0, 0, 0, 0 };
    // The refusal by slot 2 is remembered in the result, but the loop goes on: slot 3, which comes
    // after it, still gets its message.
    EXPECT_EQ(server_Broadcast(6, MSGD_UNRELIABLE, 0, "y", 1), -1);
    EXPECT_EQ(Pending(1), 1);
    EXPECT_EQ(Pending(3), 1);
    EXPECT_EQ(Pending(0), 1);

    // Without a table nothing is sent and nothing fails.
    server_Shutdown();
    EXPECT_EQ(server_Broadcast(6, MSGD_UNRELIABLE, 0, "y", 1), 0);
}

TEST_F(ServerTest, JoiningAndLeavingAreAnnouncedToThePlayersInGame)
{
    Start(4);
    PlayerSlots[0].state = SLOT_IN_GAME;
    // Whatever the start queued is dropped, so the first pending message below is the one the join
    // produced.
    ClearQueues();
    PlayerSlot* a = Join("Ana");
    ASSERT_NE(a, nullptr);
    const QueuedMessage* m = PlayerSlots[0].channel.pending.first;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, SC_PLAYER_NOTICE);
    // The six bytes are a kind (1 for joining, 2 for leaving), the name with its zero, and the
    // slot number. The literal is split because \x01 followed directly by the A would be read as
    // one longer hex value.
    EXPECT_EQ(std::string((const char*)m->payload, m->length),
        std::string("\x01"
                    "Ana\0\x01",
            6));
    ASSERT_NE(m->next, nullptr);
    EXPECT_EQ(m->next->id, SC_PLAYER_INFO);
    // No body yet: the player shows as absent.
    EXPECT_EQ(std::string((const char*)m->next->payload, m->next->length), std::string("\x01\xB7", 2));
    EXPECT_EQ(Pending(1), 0); // not in game yet

    PlayerSlots[2].inUse = 1;
    // Blocking is stored by slot number on both sides. If slot 2 kept its entry for number 1, the
    // next player to get slot 1 would be blocked in Ana's place.
    PlayerSlots[2].blockBytes[1] = 3;
    a->blockBytes[2] = 1;
    ClearQueues();
    server_RemovePlayer(a);
    EXPECT_EQ(a->inUse, 0);
    // The slot is emptied but keeps its number, which belongs to the place in the table.
    EXPECT_EQ(a->playerNumber, 1);
    EXPECT_EQ(a->state, SLOT_FREE);
    EXPECT_EQ(a->name[0], 0);
    EXPECT_EQ(a->blockBytes[2], 0);
    EXPECT_EQ(PlayerSlots[2].blockBytes[1], 0);
    m = PlayerSlots[0].channel.pending.first;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string((const char*)m->payload, m->length),
        std::string("\x02"
                    "Ana\0\x01",
            6));
    server_RemovePlayer(a); // already free: nothing
    // Both messages come from the first removal. The second call finds the slot free and adds
    // none.
    EXPECT_EQ(Pending(0), 2);
}

TEST_F(ServerTest, SlotStatesDriveTheActivityTimer)
{
    Start(3);
    PlayerSlot* a = Join("Ana");
    // While this countdown runs, entering the game counts as waiting. The same state is entered
    // again at the end with the countdown at 0, and then counts as playing.
    ServerState.preGameCountdown = 5;
    server_SetSlotState(a, SLOT_CONFIGURING);
    EXPECT_EQ(a->activity.activity, ACT_LOADING);
    ServerState.frame = 40;
    server_SetSlotState(a, SLOT_IN_GAME);
    EXPECT_EQ(a->activity.activity, ACT_WAITING);
    // The mark is the frame before the current one, 40 - 1 = 39.
    EXPECT_EQ(a->state8Mark, 39u);
    EXPECT_EQ(a->entryFlags & 1, 1);
    server_SetSlotState(a, SLOT_GAME_OVER);
    EXPECT_EQ(a->activity.activity, ACT_STATS);
    EXPECT_EQ(a->activity.counts[0], 1);
    server_SetSlotState(a, SLOT_WORLD);
    EXPECT_EQ(a->activity.counts[1], 1);
    // A state out of range and a null slot both leave things as they were, so the slot still shows
    // SLOT_WORLD afterwards.
    server_SetSlotState(a, 10); // outside -1..9: ignored
    server_SetSlotState(nullptr, 3);
    EXPECT_EQ(a->state, SLOT_WORLD);
    ServerState.preGameCountdown = 0;
    server_SetSlotState(a, SLOT_IN_GAME);
    EXPECT_EQ(a->activity.activity, ACT_PLAYING);
}

TEST_F(ServerTest, TheListingGoesOutOnTheFirstFrameAndTheKeyRingGrows)
{
    Start(4);
    // Pings go to players in the game, so without this state the host's slot would give nothing to
    // count.
    PlayerSlots[0].state = SLOT_IN_GAME;
    const uint32_t start = ServerState.frame;
    server_Update();
    EXPECT_EQ(ServerState.frame, start + 1);
    EXPECT_EQ(ServerState.listingsSent, 1);
    EXPECT_EQ(ServerState.keyCount, 2);
    EXPECT_EQ(ServerState.keyIndex, 1);
    EXPECT_EQ(ServerState.pingsSent, 1); // a network game pings its players in game
    // Counting starts at 1 because one update has already run. After 1860 updates there is still
    // one listing, and update 1861 sends the second, so the interval is 1860 frames.
    for (int i = 1; i < 1860; i++)
        server_Update();
    EXPECT_EQ(ServerState.listingsSent, 1);
    server_Update();
    EXPECT_EQ(ServerState.listingsSent, 2);
    EXPECT_EQ(ServerState.keyCount, 3);
    // A ping goes out every 62 frames, starting with the first: 1 + 1860 / 62 = 31.
    EXPECT_EQ(ServerState.pingsSent, 31);
    // The ring holds six keys at most and wraps.
    for (int i = 0; i < 6 * 1860; i++)
        server_Update();
    EXPECT_EQ(ServerState.keyCount, 6);
    // Six more listings move the index from 2 once round the ring and back to 2, while the key
    // count stops at 6.
    EXPECT_EQ(ServerState.keyIndex, (2 + 6) % 6);
}

TEST_F(ServerTest, AMachineThatJoinedRunsOnlyTheFirstSteps)
{
    Start(2);
    // The role changes after Start, because server_Init keeps no table on a machine that does not
    // host. The frame counter still runs, but the listing step is not reached.
    LocalServer = 0;
    const uint32_t start = ServerState.frame;
    server_Update();
    server_Update();
    EXPECT_EQ(ServerState.frame, start + 2);
    EXPECT_EQ(ServerState.listingsSent, 0);
}

TEST_F(ServerTest, TheSecondStepRunsTheCountdownsAndSlotTimers)
{
    Start(3);
    PlayerSlot* a = Join("Ana");
    server_SetSlotState(a, SLOT_IN_GAME);
    // The values are chosen to run out within two second steps, which fall on the first update and
    // 62 updates later.
    ServerState.preGameCountdown = 2;
    ServerState.checkGraceCountdown = 32;
    // A waiting player is switched to playing when the countdown before the game reaches 0,
    // without a change of slot state.
    a->activity.activity = ACT_WAITING;
    a->respawnWait = 1;
    a->unitInviteCountdown = 1;
    a->unitInvite = 4;
    server_Update(); // frame 1: a second passes
    EXPECT_EQ(ServerState.preGameCountdown, 1);
    EXPECT_EQ(a->respawnWait, 0);
    // When its countdown runs out, the open invitation is dropped along with it.
    EXPECT_EQ(a->unitInvite, 0);
    EXPECT_EQ(a->idleSeconds, 1);
    EXPECT_EQ(a->framesInGame, 1);
    for (int i = 0; i < 62; i++)
        server_Update();
    EXPECT_EQ(ServerState.preGameCountdown, 0);
    EXPECT_EQ(ServerState.checkGraceCountdown, 30);
    EXPECT_EQ(a->activity.activity, ACT_PLAYING);
    // A finished wait stays at 0 through the next second step instead of going below it.
    EXPECT_EQ(a->respawnWait, 0);
    EXPECT_EQ(a->idleSeconds, 2);

    // Game over: the mission ends after its countdown, with the next round
    // when "replay" is on and this is not the last game.
    ServerState.gameOver = 1;
    // This countdown falls with every update, not once a second: from 2 the first call leaves 1
    // and the second ends the mission.
    ServerState.missionEndCountdown = 2;
    GameSettings.replay = 2;
    MissionEndCode = 0;
    server_Update();
    EXPECT_EQ(ServerState.missionEndCode, 0);
    EXPECT_EQ(MissionEndCode, 0);
    server_Update();
    EXPECT_EQ(ServerState.missionEndCode, 4);
    EXPECT_EQ(MissionEndCode, 4); // the game loop leaves the finished game
    MissionEndCode = 0;
    ServerState.missionEndCountdown = 1;
    // The last game outweighs replay, so the code is 3 here where the same settings gave 4 before.
    ServerState.lastGame = 1;
    server_Update();
    EXPECT_EQ(ServerState.missionEndCode, 3);
    EXPECT_EQ(MissionEndCode, 3);
    // The next mission's start is a new game.
    server_MissionReset();
    EXPECT_EQ(ServerState.gameOver, 0);
    EXPECT_EQ(ServerState.missionEndCode, 0);
    EXPECT_EQ(ServerState.missionEndCountdown, 0);
    // The reset clears the code in ServerState; the global MissionEndCode is the test's to clear,
    // so it does not reach the next test.
    MissionEndCode = 0;
}

TEST_F(ServerTest, TheSessionName)
{
    struct Case
    {
        int32_t maxplayers, dedicated, hostPlays, gameType;
        const char* password;
        std::string want;
    };
    // After LRO comes P with a password or Q without one, then the player count padded to three
    // places, S for dedicated or P for a playing host, and the game type in three places. A
    // playing host is taken off the count: 16 gives _15, and 1 gives three underscores instead of
    // a zero. A dedicated server shows all its slots, so 7 gives __8.
    const Case cases[] = {
        { 7, 1, 0, GT_TDM, "", std::string("LROQ__8STDM", 11) },
        { 16, 0, 1, GT_DM, "secret", std::string("LROP_15P_DM", 11) },
        { 1, 0, 1, GT_FM, "", std::string("LROQ___P_FM", 11) },
        { 50, 1, 0, GT_COOP, "", std::string("LROQ_51SCOP", 11) },
    };
    ServerRegionCode = 0x44434241; // "ABCD", lowest byte first
    for (const Case& c : cases) {
        GameSettings.maxplayers = c.maxplayers;
        GameSettings.dedicated = c.dedicated;
        ServerHasPlayer = c.hostPlays;
        ServerGameType = c.gameType;
        str_Copy(GameSettings.host_password, sizeof GameSettings.host_password, c.password);
        server_Init();
        EXPECT_EQ(ServerState.dedicated, c.hostPlays ? 0 : 1);
        server_BuildSessionName();
        // The name fills all 16 bytes: 11 of text, 4 of region code and a closing zero. The length
        // is passed along so that the zero is compared too.
        EXPECT_EQ(std::string((const char*)ServerSessionName, 16), c.want + "ABCD" + std::string(1, '\0'));
    }
}

} // namespace

namespace {

TEST_F(ServerTest, MissionStartSetsTheCountdownsOfAHostedNetworkGame)
{
    struct Case
    {
        int32_t net, host, startdelay, preGame, grace;
    };
    // The delay is given in minutes and held to three: 2 gives 120 seconds and 9 gives 180. The
    // grace time is 30 seconds longer. Without a network game, or on a machine that does not host,
    // both stay at 0.
    const Case cases[] = { { 1, 1, 2, 120, 150 }, { 1, 1, 0, 0, 30 }, { 1, 1, 9, 180, 210 },
        { 0, 1, 2, 0, 0 }, { 1, 0, 2, 0, 0 } };
    for (const Case& c : cases) {
        // Start runs while this machine is still the host, since it needs a table; the row's role
        // is set after it.
        Start(2);
        NetGame = c.net;
        LocalServer = c.host;
        GameSettings.startdelay = c.startdelay;
        server_MissionReset();
        EXPECT_EQ(server_PreGameCountdown(), c.preGame) << c.startdelay;
        EXPECT_EQ(ServerState.checkGraceCountdown, c.grace);
        EXPECT_EQ(ServerState.probeCountdown, 62);
        // The next row's Start would find no table if the machine were left as one that does not
        // host.
        LocalServer = 1;
    }
    // The probe epoch rises when its countdown runs out.
    NetGame = 1;
    uint32_t epoch = ServerState.probeEpoch;
    // The last reset set the countdown to 62, so 61 updates leave the epoch alone and the next one
    // raises it.
    for (int i = 0; i < 61; i++)
        server_Update();
    EXPECT_EQ(ServerState.probeEpoch, epoch);
    server_Update();
    EXPECT_EQ(ServerState.probeEpoch, epoch + 1);
}

TEST_F(ServerTest, TogglesTheHostPlayerAndRemovalByNetworkId)
{
    Start(3);
    // A toggle returns the new value, so two calls in a row give 1 and then 0.
    EXPECT_EQ(server_ToggleLastGame(), 1);
    EXPECT_EQ(server_ToggleLastGame(), 0);
    EXPECT_EQ(server_ToggleLocked(), 1);

    Pilots[0] = {};
    profile_InitPilot(&Pilots[0]);
    // The host's player is set up with a current profile in place, here the first pilot freshly
    // initialised.
    CurrentProfile = &Pilots[0];
    PlayerSlots[0].classId = 7;
    // The second argument packs two values: 0x83 is character 3 in the low bits, and its top bit
    // shows up as bit 4 of respawnState.
    server_SetHostPlayer("Host", 0x83, 1, 6);
    EXPECT_STREQ(PlayerSlots[0].name, "Host");
    EXPECT_EQ(PlayerSlots[0].classId, 7); // networked: the slot's class stays
    EXPECT_EQ(PlayerSlots[0].character, 3);
    EXPECT_EQ(PlayerSlots[0].respawnState & 4, 4u);
    // The load-out goes with class 7, which the slot kept, and not with the 6 passed in the call.
    EXPECT_STREQ(PlayerSlots[0].weapons[0].name, "WPN_M21"); // the sniper's load-out

    PlayerSlot* a = Join("Ana");
    a->netPlayerId = 4242;
    // An id that belongs to nobody removes nobody; Ana stays until her own id is given.
    server_RemoveByNetId(999);
    EXPECT_EQ(a->inUse, 1);
    server_RemoveByNetId(4242);
    EXPECT_EQ(a->inUse, 0);
}

TEST_F(ServerTest, OpeningASessionOfAnUnknownTypeFails)
{
    EXPECT_EQ(server_OpenSession(0, "", nullptr, ""), 0);
    EXPECT_EQ(server_OpenSession(7, "", nullptr, ""), 0);
    // The type is stored before it is found to be unknown, so it can be read back even though
    // opening failed.
    EXPECT_EQ(ServerState.connectionType, 7);
}

} // namespace

namespace {

TEST_F(ServerTest, ANewNetworkPlayerIsReadFromItsConnectRecord)
{
    Start(4);
    // Without this option the wish for team 2 would be passed over and the counts would decide.
    GameSettings.mpattrib = 4; // the wished team is granted
    ConnectData d = {};
    str_Copy((char*)d.record, 17, "any"); // a join text with no team password set
    // One byte carries both values: the low bits give character 6 and the top bit gives
    // characterFlag.
    d.record[17] = 0x80 | 6; // character 6, flag set
    d.record[18] = 2; // wished team
    d.record[22] = 7; // class 7
    uint8_t bytes[64];
    // The record is written in its wire form and read back by the join handler, so the writer and
    // the reader are checked against each other.
    int32_t n = msg_WriteConnectData(&d, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    // The join handler takes no arguments; it finds the sender and his record in Net.lastReceived,
    // which must be filled in before the call.
    Net.lastReceived.sender = 77;
    Net.lastReceived.connectData = bytes;
    Net.lastReceived.connectLength = n;
    server_OnPlayerJoined();
    PlayerSlot* s = server_FindSlotByNetId(77);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->character, 6);
    EXPECT_EQ(s->characterFlag, 1);
    EXPECT_EQ(s->classId, 7);
    EXPECT_EQ(s->team, 2);

    // A record that does not read joins as an empty one.
    Net.lastReceived.sender = 78;
    // At 20 bytes the record is cut short and fails to read. The player is still let in, with
    // class 5 in place of the 7 sent.
    Net.lastReceived.connectLength = 20;
    server_OnPlayerJoined();
    s = server_FindSlotByNetId(78);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->classId, 5);

    Net.lastReceived.sender = 77;
    // The removal callback also takes the player from Net.lastReceived.sender, so the sender is
    // set back to 77 first.
    PlayerRemovedCB();
    EXPECT_EQ(server_FindSlotByNetId(77), nullptr);
    // lastReceived points at the local array bytes, which is gone once the test returns, so the
    // pointer must not stay behind.
    Net.lastReceived = {};
}

} // namespace

namespace {

TEST_F(ServerTest, TheRemovedPlayerLogGetsAJoinAndALeaveLine)
{
    Start(3);
    // An old log is deleted so that the lines found below are from this run.
    remove("_PUNT.TXT");
    PuntLogEnabled = 1;
    // The name holds a carriage return and a line feed. Each is logged as a question mark, so a
    // name cannot begin a line of its own in the log.
    PlayerSlot* a = Join("Ana\r\nX");
    server_RemovePlayer(a);
    PuntLogEnabled = 0;
    std::string log = test_ReadFile("_PUNT.TXT");
    // The slot number is written with two digits, so slot 1 shows as 01.
    EXPECT_NE(log.find(" : 01 : \"Ana??X\" : ADD : \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : 01 : \"Ana??X\" : REM : \r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nX"), std::string::npos);
}

} // namespace

namespace {

TEST_F(ServerTest, PingListAndSyncStart)
{
    Start(4);
    PlayerSlot* a = Join("Ana");
    PlayerSlot* b = Join("Bo");
    server_SetSlotState(a, SLOT_IN_GAME);
    a->ping = 70000; // more than a u16 holds
    b->ping = 30;
    PlayerSlots[0].state = SLOT_IN_GAME;
    ClearQueues();
    server_Update();
    const QueuedMessage* m = a->channel.pending.first;
    // Other messages may be queued ahead of the list, so the loop looks for it by its id.
    while (m && m->id != SC_PING_LIST)
        m = m->next;
    ASSERT_NE(m, nullptr);
    // Slot 0 and slot 1 are in the game; slot 2 is not.
    EXPECT_EQ(std::string((const char*)m->payload, m->length), test_Hex("00 00 00 01 FF FF"));
    EXPECT_EQ(b->channel.pending.count, 0);

    ClearQueues();
    server_SendSyncStart(b, 1);
    EXPECT_EQ(b->syncActive, 1);
    // Just bits 16 to 23 of the first value may be set; the mask covers all the others.
    EXPECT_EQ(b->syncValues[0] & 0xFF00FFFFu, 0u);
    ASSERT_NE(b->channel.pending.first, nullptr);
    EXPECT_EQ(b->channel.pending.first->id, SC_SYNC_START);
    EXPECT_EQ(a->channel.pending.count, 0);
    server_SendSyncStart(b, 0);
    EXPECT_EQ(b->syncActive, 0);
    EXPECT_EQ(b->syncStopFrame, ServerState.frame);
    // The start message is still queued ahead, so the stop message is the last one, and its first
    // four bytes are zero.
    EXPECT_EQ(std::string((const char*)b->channel.pending.last->payload, 4), std::string(4, '\0'));
}

} // namespace

namespace {

TEST_F(ServerTest, PlayerBodiesAndMissionTeardown)
{
    Start(3);
    PlayerSlot* a = Join("Ana");
    Dcb* body = reinterpret_cast<Dcb*>(&a->activity); // any distinct address stands for a body
    EXPECT_EQ(server_IsPlayerBody(body), 0);
    a->object = body;
    EXPECT_EQ(server_IsPlayerBody(body), 1);
    EXPECT_EQ(server_FindSlotByObject(body), a);
    // The slot still holds the body, yet the answer is 0: a machine that does not host does not
    // vouch for player bodies.
    LocalServer = 0;
    EXPECT_EQ(server_IsPlayerBody(body), 0);
    LocalServer = 1;
    // The address is not a real body, so it is taken out before teardown could follow it.
    a->object = nullptr;

    ServerRankList = rank_New(8);
    server_ReleaseMission();
    // Releasing the mission also leaves the list pointer null, so nothing goes on using the old
    // list.
    EXPECT_EQ(ServerRankList, nullptr);
    server_SetGameState(3);
    EXPECT_EQ(server_GameState(), 3);
}

// A leaving player's body goes from the world with him: the players in game
// are told, and neither the body nor its AI record is left for the next
// joiner's world transfer to carry.
TEST_F(ServerTest, ALeavingPlayersBodyLeavesTheWorld)
{
    ASSERT_EQ(worldtest_StartWorld(), 0);
    const int32_t person = 1;
    // The definition asks for AI data, so the person put into the world below gets a record whose
    // release can be checked.
    ASSERT_EQ(xfer_AddItemDefs(&person, 1, ITEM_PERSON, ITEMA_AIDATA), 0);
    Start(4);
    PlayerSlots[0].state = SLOT_IN_GAME;
    PlayerSlot* a = Join("Ana");
    PlayerSlot* b = Join("Ben");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    b->state = SLOT_IN_GAME;
    WirePerson body = {};
    body.kind = ITEM_PERSON;
    body.itemId = person;
    ASSERT_EQ(xfer_PutPerson(3, &body), 0);
    // The pointer is kept now, because after the removal the body can no longer be relied on to
    // lead to its record.
    ItemAiData* ai = OItems[3].ai_data;
    ASSERT_NE(ai, nullptr);
    a->object = &OItems[3];
    WirePerson seen;
    // Shows that the person can be read before the removal, so the 0 afterwards is the removal's
    // doing.
    ASSERT_EQ(xfer_GetPerson(3, &seen), 1);
    ClearQueues();

    server_RemovePlayer(a);
    EXPECT_EQ(xfer_GetPerson(3, &seen), 0);
    EXPECT_EQ(xfer_PersonInUse(3), 0);
    EXPECT_EQ(ai->owner, nullptr); // the record is free again
    // The other player in game hears of the removal (object index 3 of the
    // people's range, which comes first); the host's own slot does not.
    bool told = false;
    for (const QueuedMessage* m = b->channel.pending.first; m; m = m->next)
        if (m->id == SC_REMOVE_OBJECT && m->length == 2 && m->payload[0] == 3 && m->payload[1] == 0) told = true;
    EXPECT_TRUE(told);
    for (const QueuedMessage* m = PlayerSlots[0].channel.pending.first; m; m = m->next)
        EXPECT_NE(m->id, SC_REMOVE_OBJECT);
    // The server goes down before the world its slots point into. The fixture's TearDown calls
    // server_Shutdown once more, so a second call has to be harmless.
    server_Shutdown();
    worldtest_EndWorld();
}

// A joining player's game asks for the players one number at a time: the
// answer goes to the asker alone, with the fields asked for, and a player's
// body goes with the world though its definition keeps no AI record.
TEST_F(ServerTest, APlayerAskedForIsToldToTheAskerAlone)
{
    ASSERT_EQ(worldtest_StartWorld(), 0);
    const int32_t person = 1;
    ASSERT_EQ(xfer_AddItemDefs(&person, 1, ITEM_PERSON, 0), 0);
    Start(4);
    PlayerSlots[0].state = SLOT_IN_GAME;
    PlayerSlot* a = Join("Ana", 1);
    PlayerSlot* b = Join("Ben");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    b->state = SLOT_IN_GAME;
    WirePerson wire = {};
    wire.kind = ITEM_PERSON;
    wire.itemId = person;
    ASSERT_EQ(xfer_PutPerson(3, &wire), 0);
    Dcb* body = &OItems[3];
    // The record is cleared while the body still points to it, and the link is cut after that. In
    // the other order the record would be out of reach.
    memset(body->ai_data, 0, sizeof *body->ai_data);
    body->ai_data = nullptr;
    WirePerson seen;
    EXPECT_EQ(xfer_GetPerson(3, &seen), 0); // nobody's person without a record
    // This flag alone turns the refusal above into a hit: a player's body is sent even without an
    // AI record.
    body->flags |= DCB_PLAYER_BODY;
    ASSERT_EQ(xfer_GetPerson(3, &seen), 1); // the robot's body goes
    a->object = body;
    ClearQueues();

    // The robot's name and team are set by hand, so the exact bytes of the answers are known.
    str_Copy(a->name, sizeof a->name, "Ana");
    a->team = 2;
    uint8_t freeNumber = 0;
    // The host and the two players hold slots 0 to 2, so this finds 3, a valid number with nobody
    // behind it.
    while (freeNumber < 4 && PlayerSlots[freeNumber].inUse)
        freeNumber++;
    ASSERT_LT(freeNumber, 4);
    const auto ana = (char)a->playerNumber, ben = (char)b->playerNumber;

    struct Case
    {
        uint8_t ask[2];
        std::string answer; // empty: none
    };
    // A request is a player number and a set of field bits, and the answer repeats both before the
    // fields. The top bit of the answer means absent, so 0x37 comes back as 0xB7 for a player
    // without a body, and a request for 0xFF is answered as 0x7F. Asking for bit 4 alone brings
    // the team, here 2. The table has four slots, so 4 is the first number past it and gets no
    // answer.
    const Case cases[] = {
        { { (uint8_t)ana, 55 },
            ana
                + std::string("\x37\x03"
                              "Ana\0\0\0\x02\0",
                    10) },
        { { (uint8_t)ana, 4 }, ana + std::string("\x04\x03\x02", 3) },
        { { (uint8_t)ana, 0xFF },
            ana
                + std::string("\x7F\x03"
                              "Ana\0\0\0\x02\0\0",
                    11) },
        { { (uint8_t)ben, 55 }, ben + std::string("\xB7", 1) }, // no body yet
        { { freeNumber, 55 }, (char)freeNumber + std::string("\xB7", 1) }, // a free slot
        { { 4, 55 }, "" }, // past the table
        { { 255, 55 }, "" },
    };
    for (const Case& c : cases) {
        server_OnPlayerInfoRequest(b, c.ask, 2);
        const QueuedMessage* m = b->channel.pending.first;
        if (c.answer.empty()) {
            EXPECT_EQ(m, nullptr) << (int)c.ask[0];
        } else {
            ASSERT_NE(m, nullptr) << (int)c.ask[0];
            EXPECT_EQ(m->id, SC_PLAYER_INFO);
            EXPECT_EQ(std::string((const char*)m->payload, m->length), c.answer) << (int)c.ask[0];
            // One request gives exactly one message.
            EXPECT_EQ(m->next, nullptr);
        }
        EXPECT_EQ(Pending(0), 0); // the others hear nothing
        ClearQueues();
    }
    // The request itself is a valid one, but with a length of 1 its field bits are missing, so no
    // answer is queued.
    server_OnPlayerInfoRequest(b, cases[0].ask, 1); // short: dropped
    EXPECT_EQ(b->channel.pending.count, 0);
    server_Shutdown();
    worldtest_EndWorld();
}

} // namespace
