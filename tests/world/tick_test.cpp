// The world tick: which pools run in which tick, the think timers' steps,
// expiry and removal, people last, and the near lists.
#include "world/tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/gamestate.h"
#include "mp/netgame.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

const int32_t UNIT = 65536;
std::vector<Dcb*> g_calls;
void Record(Dcb* o) { g_calls.push_back(o); }
void RecordEvent(Dcb* o, int32_t, int32_t) { g_calls.push_back(o); }

class TickTest : public ::testing::Test
{
protected:
    ItemDef vehicle {}, thing {};
    Dcb player {};
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        vehicle.kind = ITEM_VEHICLE;
        thing.kind = ITEM_DECORATION;
        WorldTick = {};
        WorldTickHook = {};
        GamePaused = 0;
        CinePlaying = 0;
        LocalServer = 1;
        LocalPlayer.object = &player;
        g_calls.clear();
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        world_Clear();
        dcb_FreePools();
        LocalServer = 0;
    }
    Dcb* Put(Dcb* pool, int32_t i, int32_t* count, ItemDef* def)
    {
        Dcb* o = &pool[i];
        o->type_index = 1;
        o->def = def;
        if (*count <= i) *count = i + 1;
        return o;
    }
};

TEST_F(TickTest, DitemsRunOneEighthAndMarkersOneSixtyFourth)
{
    Dcb* d3 = Put(DItems, 3, &DItemCount, &thing);
    Dcb* d11 = Put(DItems, 11, &DItemCount, &thing);
    Dcb* d4 = Put(DItems, 4, &DItemCount, &thing);
    d3->think_timer = d11->think_timer = d4->think_timer = 20;
    Dcb* m5 = Put(MarkerItems, 5, &MarkerCount, &thing);
    m5->event_handler = RecordEvent;
    m5->think_timer = 100;

    world_Update(3); // DITEMS 3, 11, ...; markers 3, 67, ...
    EXPECT_EQ(d3->think_timer, 12);
    EXPECT_EQ(d11->think_timer, 12);
    EXPECT_EQ(d4->think_timer, 20);
    EXPECT_EQ(m5->think_timer, 100);
    world_Update(64 + 5);
    EXPECT_EQ(m5->think_timer, 36);
    EXPECT_EQ(d3->think_timer, 12);
    world_Update(128 + 5);
    EXPECT_EQ(m5->think_timer, -28);
    EXPECT_TRUE(g_calls.empty());
    world_Update(192 + 5); // due: the handler thinks
    EXPECT_EQ(g_calls.size(), 1u);

    // A DITEMS object without a handler that is due waits 62 ticks.
    d4->think_timer = 0;
    world_Update(4);
    EXPECT_EQ(d4->think_timer, 62);
}

TEST_F(TickTest, MitemsThinkMoveAndExpire)
{
    Dcb* a = Put(MItems, 0, &MItemCount, &vehicle);
    a->event_handler = RecordEvent;
    a->move_fn = Record;
    a->think_timer = 1;
    world_Update(0);
    EXPECT_EQ(g_calls.size(), 1u); // moved, not due
    EXPECT_EQ(a->think_timer, 0);
    world_Update(1);
    EXPECT_EQ(g_calls.size(), 3u); // thought, then moved
    EXPECT_EQ(a->think_timer, -1);

    // Lifetime 1: skipped in the tick it runs out; removed with authority.
    for (int authority : { 1, 0 }) {
        g_calls.clear();
        LocalServer = authority;
        Dcb* b = Put(MItems, 1, &MItemCount, &vehicle);
        b->move_fn = Record;
        b->lifetime = 1;
        b->think_timer = 5;
        world_Update(2);
        EXPECT_EQ(b->type_index != 0, authority == 0) << authority;
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), b), 0) << authority;
        if (!authority) {
            EXPECT_EQ(b->think_timer, 5);
            world_Update(3); // updated again from the next tick
            EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), b), 1);
        }
    }
}

TEST_F(TickTest, PeopleWithAMoveWordAreLeftAlone)
{
    Dcb* p0 = Put(OItems, 0, &OItemCount, &vehicle);
    Dcb* p1 = Put(OItems, 1, &OItemCount, &vehicle);
    p0->move_fn = p1->move_fn = Record;
    p1->move_word = 1;
    world_Update(0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], p0);
}

TEST_F(TickTest, PausedOrWithoutPlayerOnlyTheNearListsAdvance)
{
    Dcb* a = Put(MItems, 0, &MItemCount, &vehicle);
    a->move_fn = Record;
    GamePaused = 1;
    for (int i = 0; i < 40; i++) world_Update((uint32_t)i);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(WorldTick.tickCount, 0u);
    EXPECT_EQ(WorldTick.rebuildCounter, 40 - 33);
    GamePaused = 0;
    LocalPlayer.object = nullptr;
    world_Update(0);
    EXPECT_TRUE(g_calls.empty());
    LocalPlayer.object = &player;
    world_Update(0);
    EXPECT_EQ(WorldTick.tickCount, 1u);
}

TEST_F(TickTest, NearListsRebuildOnTheThirtyThirdCallAndStopAtTheCap)
{
    Dcb* v = Put(MItems, 0, &MItemCount, &vehicle);
    v->radius = UNIT;
    Dcb* near = Put(DItems, 0, &DItemCount, &thing);
    near->place.x = 7 * UNIT; // 1 + 5 + 1 reach
    Dcb* far = Put(DItems, 1, &DItemCount, &thing);
    far->place.x = 8 * UNIT;
    near->radius = far->radius = UNIT;
    far->place.x = 7 * UNIT + 1;
    for (int i = 0; i < 32; i++) world_Update((uint32_t)i);
    EXPECT_EQ(v->near_count, 0);
    world_Update(32);
    EXPECT_EQ(v->near_count, 1);
    EXPECT_EQ(((Dcb**)v->near_first)[0], near);

    // Many vehicles around one spot: the array fills and the last lists stay empty.
    world_Clear();
    for (int i = 0; i < 60; i++) {
        Dcb* o = Put(MItems, i, &MItemCount, &vehicle);
        o->radius = UNIT;
    }
    for (int i = 0; i < 1200; i++) Put(DItems, i, &DItemCount, &thing)->radius = UNIT;
    world_RebuildNearLists();
    EXPECT_EQ(WorldTick.nearUsed, NEAR_ARRAY_SIZE);
    EXPECT_EQ(MItems[0].near_count, 1200 + 59);
    EXPECT_EQ(MItems[1].near_count, 1259);
    EXPECT_EQ(MItems[2].near_count, NEAR_ARRAY_SIZE - 2 * 1259);
    EXPECT_EQ(MItems[59].near_count, 0);
}

} // namespace
