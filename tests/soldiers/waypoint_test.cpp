// The local player's goals and waypoints: player waypoints placed into the
// extra pool, the goal list stepped, searched and advanced.
#include <gtest/gtest.h>

#include <string>

#include "core/netgame.h"
#include "core/str.h"
#include "hud/hud.h"
#include "mp/gamelimits.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/waypoint.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// One world unit in 16.16 fixed point. Places and radii are given as whole units times U, so 10 *
// U is 655360.
const int32_t U = 65536;

// Tests fill the object pools and the goal list by hand, call one player function at a time and
// read the result from LocalPlayer. Cell 0 of the goal list holds the selection and the entries
// start at cell 1, which is why the helpers below treat cell 0 apart.
class Goals : public ::testing::Test
{
protected:
    // Definition indices: 0 stays unused (type 0 is a free slot).
    int32_t waypointType = 0, playerWaypointType = 0, personType = 0, flag1Type = 0, flag2Type = 0;
    Dcb* body = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        NetGameType = 0;
        msglog_Clear();
        // The indices assigned below run up to 5, so six definitions must exist before ItemDefs is
        // written. A test that needs another type adds a seventh, which gets index 6.
        for (int i = 0; i < 6; i++)
            ASSERT_NE(item_NewDef(), nullptr);
        waypointType = 1, playerWaypointType = 2, personType = 3, flag1Type = 4, flag2Type = 5;
        ItemDefs[waypointType].id = ITEM_MISSION_WAYPOINT;
        ItemDefs[playerWaypointType].id = ITEM_PLAYER_WAYPOINT;
        ItemDefs[personType].id = 1001;
        ItemDefs[personType].attrib = ITEMA_GOAL;
        ItemDefs[personType].hp = 100;
        ItemDefs[flag1Type].id = 4093;
        ItemDefs[flag2Type].id = 4091;
        // The local body takes slot 0 of OItems, so tests put other people in slot 1 and up. Its
        // side of 1 makes flag1Type the side's own flag and flag2Type the other side's.
        body = &OItems[0];
        body->type_index = personType;
        body->def = &ItemDefs[personType];
        body->flags = DCB_PLAYER_BODY;
        body->side = 1;
        str_Copy(body->name, sizeof body->name, "Me");
        LocalPlayer.body = body;
        // Cleared here and again in TearDown, so that player waypoints and a selection from one
        // test do not carry over into the next.
        player_ClearWaypoints();
        hud_SetWaypointIndicator(1);
    }
    void TearDown() override
    {
        player_ClearWaypoints();
        NetGameType = 0;
        worldtest_SetRole(0, 1, 1);
        worldtest_EndWorld();
    }

    // A mission waypoint in the marker pool at (x, y) units.
    Dcb* Waypoint(int32_t slot, int32_t x, int32_t y, int32_t number = 0, int via = 0)
    {
        Dcb* o = &MarkerItems[slot];
        o->type_index = waypointType;
        o->def = &ItemDefs[waypointType];
        o->place.x = x * U;
        o->place.y = y * U;
        o->radius = 10 * U;
        // The number that the mission start sorts by. It is independent of the slot, so a test can
        // place waypoints out of order.
        o->class_words_b[1] = number;
        // Nonzero makes the waypoint passable: it can be left without being done, and can be
        // stepped back onto.
        o->waypoint_flag = (uint8_t)via;
        // The count is raised to cover the slot and not lowered, so filling slots 0 and 2 gives a
        // count of 3 with an empty slot 1 inside it.
        if (MarkerCount <= slot) MarkerCount = slot + 1;
        return o;
    }
    Dcb* Object(Dcb* pool, int32_t slot, int32_t type, int32_t x, int32_t y)
    {
        // The pool's item count is left alone. A test whose code walks the pool by its count has
        // to set that itself, as the network spawn test does.
        Dcb* o = &pool[slot];
        o->type_index = type;
        o->def = &ItemDefs[type];
        o->place.x = x * U;
        o->place.y = y * U;
        o->hit_points = 100;
        return o;
    }
    void List(std::initializer_list<Dcb*> entries)
    {
        // The increment comes before the store, so the first entry lands in cell 1 and the
        // selection in cell 0 is kept. The entries must number fewer than PLAYER_GOALS.
        int32_t n = 0;
        for (Dcb* e : entries)
            LocalPlayer.goals[++n] = e;
        LocalPlayer.goalCount = n;
    }
    Dcb* Selected() { return (Dcb*)LocalPlayer.goals[0]; }
    int32_t PlayerWaypoints()
    {
        // Walks the whole extra pool and counts slots with a nonzero type, so a replaced waypoint
        // that still held its old slot would show up as one too many.
        int32_t n = 0;
        for (int32_t i = 0; i < DCB_EXTRA; i++)
            n += ExtraItems[i].type_index != 0;
        return n;
    }
};

TEST_F(Goals, AWaypointSentTwiceFromTheSameSpotIsKeptOnce)
{
    Dcb* other = &OItems[1];
    // The name is needed for the message checked below, which names the sender.
    str_Copy(other->name, sizeof other->name, "Kowalski");
    Dcb* a = player_AddWaypoint(10 * U, 20 * U, "Bridge", other);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->def->id, ITEM_PLAYER_WAYPOINT);
    EXPECT_EQ(a->link, other);
    EXPECT_EQ(a->unit, 3);
    EXPECT_EQ(a->dirty, 1);
    EXPECT_STREQ(console_LastMessage(), "Waypoint \"Bridge\" received from Kowalski.");
    EXPECT_NE(player_AddWaypoint(10 * U, 20 * U, "BRIDGE", other), nullptr);
    EXPECT_EQ(PlayerWaypoints(), 1) << "the same name (any case), owner and spot replace the older one";
    EXPECT_NE(player_AddWaypoint(11 * U, 20 * U, "Bridge", other), nullptr);
    EXPECT_EQ(PlayerWaypoints(), 2) << "another spot is another waypoint";
    EXPECT_NE(player_AddWaypoint(10 * U, 20 * U, "Bridge", body), nullptr);
    EXPECT_EQ(PlayerWaypoints(), 3) << "another owner too";

    // Taken before the player's own waypoint is added, so the later comparison shows that this one
    // call printed nothing.
    const int32_t messages = console_MessageCount();
    Dcb* mine = player_AddWaypoint(0, 0, "A name far longer than nineteen", body);
    ASSERT_NE(mine, nullptr);
    // 19 characters are kept and the rest of the name is cut.
    EXPECT_STREQ(mine->name, "A name far longer t");
    EXPECT_EQ(console_MessageCount(), messages) << "the player's own waypoint gives no message";
    // An empty name and a null one both become "Unknown". Each call uses a new spot, so neither
    // replaces an earlier waypoint.
    EXPECT_STREQ(player_AddWaypoint(U, 0, "", body)->name, "Unknown");
    EXPECT_STREQ(player_AddWaypoint(2 * U, 0, nullptr, body)->name, "Unknown");
}

TEST_F(Goals, AFullPoolTakesNoMoreWaypoints)
{
    // Each x differs, so no call matches an earlier waypoint and every one takes a new slot until
    // the pool is full.
    for (int32_t i = 0; i < DCB_EXTRA; i++)
        ASSERT_NE(player_AddWaypoint(i * U, 0, "WP", body), nullptr) << i;
    EXPECT_EQ(player_AddWaypoint(-U, 0, "WP", body), nullptr);
    EXPECT_EQ(PlayerWaypoints(), DCB_EXTRA);
    // The same one again still replaces itself.
    EXPECT_NE(player_AddWaypoint(5 * U, 0, "wp", body), nullptr);
    EXPECT_EQ(PlayerWaypoints(), DCB_EXTRA);
}

TEST_F(Goals, StepGoalWrapsAndSkipsEntriesWithoutADefinition)
{
    Dcb* a = Waypoint(0, 0, 0);
    Dcb* b = Waypoint(1, 10, 0);
    Dcb* c = Waypoint(2, 20, 0);
    List({ a, b, c });
    // Entries a, b and c sit in cells 1 to 3. With nothing selected, a step behaves as if the
    // first entry were selected: forward gives b, and back wraps round to c.
    struct Case
    {
        Dcb* from;
        int32_t direction;
        Dcb* to;
    } cases[] = { { c, 1, a }, { a, -1, c }, { a, 1, b }, { b, -1, a }, { nullptr, 1, b }, { nullptr, -1, c } };
    for (const Case& k : cases) {
        LocalPlayer.goals[0] = k.from;
        player_StepGoal(k.direction);
        // The three waypoints are in neighbouring marker slots, so the pointer difference prints
        // as the slot number, with -1 for no selection.
        EXPECT_EQ(Selected(), k.to) << (k.from ? k.from - a : -1) << " by " << k.direction;
        EXPECT_EQ(GoalStatusObject, k.to);
    }
    // The entry stays in the list with its type set. The missing definition alone makes the step
    // from a go past b to c.
    b->def = nullptr;
    LocalPlayer.goals[0] = a;
    player_StepGoal(1);
    EXPECT_EQ(Selected(), c) << "an entry whose definition is gone is passed over";
    // With no entry left to stop on, the search has to end by itself, and it sets the count to 0.
    a->def = c->def = nullptr;
    player_StepGoal(1);
    EXPECT_EQ(LocalPlayer.goalCount, 0) << "a list without a live entry is emptied";

    List({ Waypoint(3, 0, 0) });
    LocalPlayer.goals[0] = nullptr;
    player_StepGoal(1);
    EXPECT_EQ(Selected(), nullptr) << "one entry: no stepping";
    LocalPlayer.goalCount = 1000; // a count past the cells reads only the cells
    EXPECT_EQ(player_GoalEntries(), PLAYER_GOALS - 1);
}

TEST_F(Goals, DeadPlayersArePassedOverInTeamGames)
{
    // SetUp leaves a single-player role and game type 0. Both are changed, since passing over the
    // dead is expected in team games.
    worldtest_SetRole(1, 0, 0);
    NetGameType = GOALGAME_SEARCH_DESTROY;
    Dcb* p1 = Object(OItems, 1, personType, 0, 0);
    Dcb* p2 = Object(OItems, 2, personType, 0, 0);
    Dcb* p3 = Object(OItems, 3, personType, 0, 0);
    List({ p1, p2, p3 });
    p2->hit_points = 0;
    LocalPlayer.goals[0] = p1;
    player_StepGoal(1);
    EXPECT_EQ(Selected(), p3);
    // Every one dead: the step ends on one of them instead of going round
    // for ever.
    p1->hit_points = p3->hit_points = -5;
    player_StepGoal(1);
    // Which of the three is chosen is left open. The check is that the call returns and still has
    // a selection.
    EXPECT_NE(Selected(), nullptr);
}

TEST_F(Goals, CaptureTheFlagStepsThroughTheSidesOwnFlags)
{
    worldtest_SetRole(1, 0, 0);
    NetGameType = GOALGAME_CTF;
    Dcb* mine1 = Object(MItems, 0, flag1Type, 0, 0);
    Dcb* theirs = Object(MItems, 1, flag2Type, 0, 0);
    Dcb* mine2 = Object(MItems, 2, flag1Type, 0, 0);
    Dcb* person = Object(OItems, 1, personType, 0, 0);
    List({ mine1, theirs, person, mine2 });
    // From cell 1 the step passes the other side's flag and the person and stops at cell 4. The
    // next step forward wraps to cell 1, and one back wraps to cell 4 again.
    LocalPlayer.goals[0] = mine1;
    player_StepTeamGoal(1);
    EXPECT_EQ(Selected(), mine2);
    player_StepTeamGoal(1);
    EXPECT_EQ(Selected(), mine1);
    player_StepTeamGoal(-1);
    EXPECT_EQ(Selected(), mine2);
    body->side = 3;
    player_StepTeamGoal(1);
    EXPECT_EQ(Selected(), mine2) << "a side of neither team has no team goal";
    NetGameType = 1;
    // The side is put back to 1, so the game type is the one reason left for the selection to
    // stay.
    body->side = 1;
    player_StepTeamGoal(1);
    EXPECT_EQ(Selected(), mine2) << "deathmatch has none";
}

TEST_F(Goals, TheNearestFlagOfTheSideIsChosen)
{
    worldtest_SetRole(1, 0, 0);
    NetGameType = GOALGAME_CTF;
    Dcb* far = Object(MItems, 0, flag1Type, 50, 0);
    Dcb* theirs = Object(MItems, 1, flag2Type, 1, 0);
    Dcb* near = Object(MItems, 2, flag1Type, 0, -20);
    Dcb* hidden = Object(MItems, 3, flag1Type, 2, 2);
    // At (2, 2) this flag is closer to the body at the origin than near, which is 20 units off.
    // The other side's flag at 1 unit is closer still, so distance alone would pick wrongly.
    hidden->flags = DCB_INACTIVE;
    List({ far, theirs, near, hidden });
    player_NearestGoalItem();
    EXPECT_EQ(Selected(), near);
    NetGameType = GOALGAME_SEARCH_DESTROY;
    LocalPlayer.goals[0] = far;
    player_NearestGoalItem();
    EXPECT_EQ(Selected(), far) << "only flag games look for the nearest";
}

TEST_F(Goals, ASinglePlayerWaypointIsLeftOnlyWhenDoneOrPassable)
{
    Dcb* a = Waypoint(0, 0, 0, 1, 0);
    Dcb* b = Waypoint(1, 10, 0, 2, 1);
    Dcb* c = Waypoint(2, 20, 0, 3, 0);
    List({ a, b, c });
    LocalPlayer.goals[0] = a;
    // An argument of 0 goes forward and 1 goes back.
    player_NextWaypoint(0);
    EXPECT_EQ(Selected(), a) << "neither done nor passable";
    // Marks a as done, which allows it to be left going forward. The next step leaves b without
    // this mark, because b is passable.
    a->waypoint_byte = 1;
    player_NextWaypoint(0);
    EXPECT_EQ(Selected(), b);
    player_NextWaypoint(0);
    EXPECT_EQ(Selected(), c);
    // Going back depends on the waypoint being entered, not the one being left: c is neither done
    // nor passable, yet the step reaches b. The next step back is refused although a is done,
    // because a is not passable.
    player_NextWaypoint(1);
    EXPECT_EQ(Selected(), b) << "back onto a passable one";
    player_NextWaypoint(1);
    EXPECT_EQ(Selected(), b) << "a is not passable: the selection stays";
    hud_SetWaypointIndicator(0);
    player_NextWaypoint(0);
    EXPECT_EQ(Selected(), b) << "the HUD's waypoint switch is off";
    hud_SetWaypointIndicator(1);

    // A waypoint the player placed and selected is left for the list.
    Dcb* own = player_AddWaypoint(5 * U, 5 * U, "Mine", body);
    player_SetGoal(own);
    EXPECT_EQ(player_CurrentGoal(), own);
    // The player's own waypoint is not in the list. Stepping from it returns to b, the entry
    // selected before it, and not to c.
    player_NextWaypoint(0);
    EXPECT_EQ(Selected(), b);
}

TEST_F(Goals, MissionStartListsTheWaypointsByNumber)
{
    Dcb* third = Waypoint(0, 0, 0, 3);
    MarkerCount = 2; // slot 1 empty
    Dcb* first = Waypoint(2, 0, 0, 1);
    Dcb* second = Waypoint(4, 0, 0, 2);
    // Slots 0, 2 and 4 carry the numbers 3, 1 and 2, so the expected order comes from the numbers.
    // Building selects nothing; the first selection is made by the advance call that follows.
    player_BuildMissionGoals();
    ASSERT_EQ(LocalPlayer.goalCount, 3);
    EXPECT_EQ(player_GoalEntry(1), first);
    EXPECT_EQ(player_GoalEntry(2), second);
    EXPECT_EQ(player_GoalEntry(3), third);
    EXPECT_EQ(Selected(), nullptr);
    player_AdvanceCoopGoal();
    EXPECT_EQ(Selected(), first) << "in single player the first is selected";
}

TEST_F(Goals, ACooperativeGameMovesOnWithinTheRadius)
{
    worldtest_SetRole(1, 0, 0);
    NetGameType = GOALGAME_COOP;
    Dcb* a = Waypoint(0, 100, 0);
    Dcb* b = Waypoint(1, 200, 0);
    a->waypoint_link = b->waypoint_link = -1; // completed by reaching it
    List({ a, b });
    // With nothing selected this call just takes the first entry, although the body is 100 units
    // away from it.
    player_AdvanceCoopGoal();
    EXPECT_EQ(Selected(), a);
    body->place.x = 89 * U; // 11 units off: outside the radius of 10
    player_AdvanceCoopGoal();
    EXPECT_EQ(Selected(), a);
    // The distance is the longer side plus half the shorter. A plain sum of 8 and 3 would be 11
    // and fall outside the radius.
    body->place.x = 92 * U;
    body->place.y = 3 * U; // 8 + 3 / 2 = 9.5
    player_AdvanceCoopGoal();
    EXPECT_EQ(Selected(), b);
    body->place.x = 200 * U;
    player_AdvanceCoopGoal();
    EXPECT_EQ(Selected(), b) << "the last waypoint stays";
}

TEST_F(Goals, OnlyAPlayerOfTheSameSideBecomesTheGoal)
{
    Dcb* friendBody = Object(OItems, 1, personType, 0, 0);
    // Both bodies carry the player flag, so the side is the difference that decides which may
    // become the goal.
    friendBody->flags = DCB_PLAYER_BODY;
    friendBody->side = 1;
    Dcb* enemy = Object(OItems, 2, personType, 0, 0);
    enemy->flags = DCB_PLAYER_BODY;
    enemy->side = 2;
    player_SetGoal(enemy);
    EXPECT_EQ(Selected(), nullptr);
    player_SetGoal(friendBody);
    EXPECT_EQ(Selected(), friendBody);
    player_SetGoal(nullptr);
    EXPECT_EQ(Selected(), nullptr);
}

} // namespace

namespace {

TEST_F(Goals, ANetworkSpawnListsTheGoalsInTheirOrder)
{
    worldtest_SetRole(1, 0, 0);
    NetGameType = GOALGAME_CTF;
    ASSERT_NE(item_NewDef(), nullptr);
    const int32_t baseType = 6;
    ItemDefs[baseType].id = 4098;
    Dcb* base = Object(MItems, 0, baseType, 5, 5);
    Dcb* far = Object(MItems, 1, flag1Type, 80, 0);
    Dcb* theirs = Object(MItems, 2, flag2Type, 0, 1);
    Dcb* near = Object(MItems, 3, flag1Type, 0, 10);
    // The pools are read up to these counts, so they must cover the highest slot used: 3 here and
    // 5 in OItems, with empty slots in between.
    MItemCount = 4;
    Dcb* goalPerson = Object(OItems, 5, personType, 0, 0);
    OItemCount = 6;
    player_BuildNetGoals(nullptr, nullptr, 0);
    // Goal people (the player's own body is one too), then the flags, then
    // the bases.
    ASSERT_EQ(LocalPlayer.goalCount, 6);
    // Within a group the order is that of the slots. The base is in slot 0 of its pool but still
    // comes last, because the groups are listed one after another.
    Dcb* const want[] = { body, goalPerson, far, theirs, near, base };
    for (int32_t i = 0; i < 6; i++)
        EXPECT_EQ(player_GoalEntry(i + 1), want[i]) << i;
    EXPECT_EQ(Selected(), near) << "capture the flag selects the nearest flag of the side";

    // Co-operative: the server's markers in its order; bad indices dropped.
    NetGameType = GOALGAME_COOP;
    Dcb* a = Waypoint(3, 0, 0);
    Dcb* b = Waypoint(7, 0, 0);
    // -1 and DCB_MARKERS lie outside the pool, and slot 2 is in range but empty, so of the five
    // only 7 and 3 remain, in that order.
    const int16_t markers[] = { 7, -1, 3, DCB_MARKERS, 2 };
    const int16_t names[] = { 1, 0, 2, 0, 0 };
    player_BuildNetGoals(markers, names, 5);
    ASSERT_EQ(LocalPlayer.goalCount, 2);
    EXPECT_EQ(player_GoalEntry(1), b);
    EXPECT_EQ(player_GoalEntry(2), a);
    // The rebuild replaces the six earlier entries and also drops the flag that was selected for
    // capture the flag.
    EXPECT_EQ(Selected(), nullptr);
}

} // namespace
