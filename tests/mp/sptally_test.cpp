// The single-player tally: the people counted at the start, the kills of
// the player and of others by the victim's side and group, the scaled
// points, and the berserk rule that loses the mission.
#include "mp/sptally.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/gamestart.h"
#include "mp/deaths.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

namespace {

enum
{
    D_PLAYER = 1,
    D_MARKED,
    D_OFFICER, // unit_type 3
    D_ARMOUR, // unit_type 9
    D_RIFLE, // unit_type 1
    D_ODD, // unit_type 12: outside 1..10, counted with the others
    D_FRIEND,
    D_DEFS,
};

class SpTallyTest : public ::testing::Test
{
protected:
    ItemDef items[D_DEFS] = {};
    Dcb* player = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_StartSession(1000, 0, 1, 1); // alone: the server is here
        const struct
        {
            int32_t index, unitType, score;
            uint32_t attrib;
        } defs[] = {
            { D_PLAYER, 1, 0, 0 },
            { D_MARKED, 1, 500, ITEMA_GOAL },
            { D_OFFICER, 3, 40, 0 },
            { D_ARMOUR, 9, 100, 0 },
            { D_RIFLE, 1, 20, 0 },
            { D_ODD, 12, 8, 0 },
            { D_FRIEND, 1, 30, 0 },
        };
        for (const auto& d : defs) {
            items[d.index].id = 100 + d.index;
            items[d.index].kind = ITEM_PERSON;
            items[d.index].hp = 100;
            items[d.index].unit_type = (uint8_t)d.unitType;
            items[d.index].score = (int16_t)d.score;
            items[d.index].attrib = d.attrib;
        }
        ItemDefs = items;
        ItemDefCount = D_DEFS;
        memset(MissionHeaderBytes, 0, sizeof MissionHeaderBytes);
        RunSettings.difficulty = 0;
        MissionOver = 0;
        MissionOutcome = 0;
        sptally_Clear();
        player = Person(D_PLAYER, 1);
        LocalPlayer.object = player;
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        ItemDefs = nullptr;
        ItemDefCount = 0;
        MissionOver = 0;
        worldtest_EndSession();
        worldtest_EndWorld();
    }
    Dcb* Person(int32_t def, int32_t team)
    {
        Dcb* d = worldtest_PutObject(OItems, &OItemCount, &items[def], 0, 0, 0);
        d->type_index = def;
        d->team = (int16_t)team;
        return d;
    }
    const int32_t* C() const { return SpTally.counters; }
};

TEST_F(SpTallyTest, ThePeopleAndObjectivesAtTheStartAndOnesAddedLater)
{
    Person(D_MARKED, 2);
    Person(D_OFFICER, 2);
    Person(D_OFFICER, 3); // any team but 0 and 1 is the enemy
    Person(D_ARMOUR, 2);
    Person(D_RIFLE, 2);
    Person(D_ODD, 2);
    Person(D_FRIEND, 1);
    Person(D_FRIEND, 0);
    // Objectives 1 and 2 have messages; the list ends at the first empty one.
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 1] = 4;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 2] = 9;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 4] = 6;
    server_CountMissionPeople();
    const int32_t want[6] = { 1, 2, 5, 2, 2, 1 };
    for (int32_t n = 0; n < 6; n++)
        EXPECT_EQ(C()[n], want[n]) << "counter " << n;
    // Counting again (a second start) starts from nothing.
    server_CountMissionPeople();
    EXPECT_EQ(C()[2], 5);
    server_AddMissionPerson(Person(D_ARMOUR, 2));
    EXPECT_EQ(C()[2], 6);
    EXPECT_EQ(C()[5], 2);
}

// Each kill lands in its own pair of counters; the player's points are
// scaled by the difficulty and by the victim's special deaths, the others'
// are not.
TEST_F(SpTallyTest, KillsByVictimAndKiller)
{
    Dcb* someone = Person(D_RIFLE, 1);
    struct Case
    {
        const char* name;
        int32_t def, team;
        uint32_t flags;
        bool byPlayer;
        int32_t difficulty;
        int32_t count, points; // counters
        int32_t countWant, pointsWant;
    };
    const Case cases[] = {
        { "marked by the player", D_MARKED, 2, 0, true, 0, 6, 7, 1, 500 },
        { "marked by another", D_MARKED, 2, 0, false, 1, 6, 7, 1, 500 },
        { "officer by the player, hard", D_OFFICER, 2, 0, true, 1, 22, 23, 1, 60 },
        { "armour by the player, easy", D_ARMOUR, 2, 0, true, -1, 24, 25, 1, 75 },
        { "rifleman, special death A doubles", D_RIFLE, 2, 0x8000, true, 0, 20, 21, 1, 40 },
        { "rifleman, special death B triples", D_RIFLE, 2, 0x10000, true, 0, 20, 21, 1, 60 },
        { "odd unit type by another", D_ODD, 2, 0, false, 0, 8, 9, 1, 8 },
        { "officer by another", D_OFFICER, 3, 0, false, 0, 10, 11, 1, 40 },
        { "armour by another, hard: unscaled", D_ARMOUR, 2, 0, false, 1, 12, 13, 1, 100 },
        { "own side by another", D_FRIEND, 1, 0, false, 0, 14, 15, 1, -30 },
        { "neutral by another", D_FRIEND, 0, 0, false, 0, 16, 17, 1, -30 },
        { "own side by the player", D_FRIEND, 1, 0, true, 0, 26, 27, 1, -30 },
        { "neutral by the player", D_FRIEND, 0, 0, true, 0, 28, 29, 1, -30 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sptally_Clear();
        MissionOver = 0;
        RunSettings.difficulty = k.difficulty;
        Dcb* v = Person(k.def, k.team);
        v->flags |= k.flags;
        server_CreditKill(k.byPlayer ? player : someone, v, 1.0f);
        EXPECT_EQ(C()[k.count], k.countWant);
        EXPECT_EQ(C()[k.points], k.pointsWant);
        int32_t others = 0;
        for (int32_t n = 6; n < SPTALLY_COUNTERS; n++)
            if (n != k.count && n != k.points) others += C()[n] != 0;
        EXPECT_EQ(others, 0);
    }
}

// An enemy killed beyond those counted at the start came later: the counts
// of enemies grow to match.
TEST_F(SpTallyTest, MoreKillsThanCountedGrowTheEnemies)
{
    Person(D_OFFICER, 2);
    server_CountMissionPeople();
    ASSERT_EQ(C()[3], 1);
    server_CreditKill(player, Person(D_OFFICER, 2), 1.0f);
    EXPECT_EQ(C()[3], 1);
    server_CreditKill(player, Person(D_OFFICER, 2), 1.0f);
    EXPECT_EQ(C()[3], 2);
    EXPECT_EQ(C()[2], 2);
}

TEST_F(SpTallyTest, TheSecondFriendlyKillOrTheTenthNeutralLosesTheMission)
{
    struct Case
    {
        const char* name;
        int32_t team, harmless;
    };
    for (const Case& k : { Case { "own side", 1, 1 }, Case { "neutral", 0, 9 } }) {
        SCOPED_TRACE(k.name);
        sptally_Clear();
        MissionOver = 0;
        MissionOutcome = 0;
        for (int32_t i = 0; i < k.harmless; i++)
            server_CreditKill(player, Person(D_FRIEND, k.team), 1.0f);
        EXPECT_EQ(SpTally.berserk, 0);
        EXPECT_EQ(MissionOver, 0);
        server_CreditKill(player, Person(D_FRIEND, k.team), 1.0f);
        EXPECT_EQ(SpTally.berserk, 1);
        EXPECT_EQ(MissionOver, 1);
        EXPECT_EQ(MissionOutcome, 2);
    }
}

TEST_F(SpTallyTest, ScoredMissionEventsAndTheRunsScore)
{
    RunSettings.difficulty = -1;
    server_AddMissionPoints(1000);
    server_AddMissionPoints(1000);
    EXPECT_EQ(C()[18], 2);
    EXPECT_EQ(C()[19], 1500);
    // A networked game keeps no tally.
    NetGame = 1;
    server_AddMissionPoints(1000);
    NetGame = 0;
    EXPECT_EQ(C()[18], 2);
    SpTally_t t = {};
    for (int32_t n = 0; n < SPTALLY_COUNTERS; n++)
        t.counters[n] = n;
    // 7 + 9 + ... + 29: the point counters only.
    EXPECT_EQ(sptally_Score(t.counters), 216);
}

} // namespace
