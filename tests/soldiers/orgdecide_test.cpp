// Decisions of one computer-driven person on flat ground with no
// navigation graph: the scan range cycle, the aim wobble and lead
// worked out by hand, guards that attack from where they stand, walkers that
// close in, markers walked in order and stations of a gun.
#include "soldiers/orgdecide.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/brain.h"
#include "mission/event.h"
#include "soldiers/animmap.h"
#include "soldiers/pose.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

constexpr int32_t U = 0x10000;

TEST(ScanRangeTest, CyclesThroughSightAndTheCappedRange)
{
    struct Case
    {
        double sight;
        double want[4]; // phases 0, 32, 64, 96
    } cases[] = {
        { 20.0, { 20.0, 6.0, 10.0, 6.0 } },
        { 10.0, { 10.0, 6.0, 6.0, 6.0 } },
        { 4.0, { 4.0, 4.0, 4.0, 4.0 } },
        { 300.0, { 300.0, 6.0, 150.0, 6.0 } },
    };
    for (const Case& c : cases)
        for (uint32_t k = 0; k < 4; k++) {
            const int32_t sight = (int32_t)(c.sight * U);
            EXPECT_EQ(org_ScanRange(sight, 32 * k), (int32_t)(c.want[k] * U)) << c.sight << " at " << k;
            // The cycle repeats every 128 phases; phases within a step share it.
            EXPECT_EQ(org_ScanRange(sight, 128 + 32 * k + 16), (int32_t)(c.want[k] * U));
        }
}

TEST(AimTest, WobbleAndLeadByHand)
{
    // 0xB60B6 = 745654; / 32 = 23301.
    EXPECT_EQ(org_AimWobble(0), 23301);
    // 100 x 1193046 + 745654 = 120050254; / 32 = 3751570.
    EXPECT_EQ(org_AimWobble(100), 3751570);
    // A skill no percentage reaches still gives a finite amplitude.
    EXPECT_EQ(org_AimWobble(INT32_MAX), INT32_MAX);

    Dcb threat {};
    threat.place.x = 10 * U;
    threat.prev_place.x = 9 * U;
    threat.place.y = threat.prev_place.y = 20 * U;
    threat.place.z = 3 * U;
    threat.prev_place.z = 4 * U;
    FixedVec lead;
    org_LeadPoint(&threat, &lead);
    EXPECT_EQ(lead.x, 26 * U); // 170 - 144
    EXPECT_EQ(lead.y, 20 * U);
    EXPECT_EQ(lead.z, -1 * U); // 15 - 16
    // Far out and fast the lead stays in range instead of wrapping.
    threat.place.x = 0x7F000000;
    threat.prev_place.x = -0x7F000000;
    org_LeadPoint(&threat, &lead);
    EXPECT_EQ(lead.x, INT32_MAX);
}

class DecideTest : public ::testing::Test
{
protected:
    ItemDef* soldierDef = nullptr;
    ItemDef* markerDef = nullptr;
    AnimEntry entry {};
    AnimEntry* entries[ANIM_IDS] {};
    AnimController controller {};
    Dcb* me = nullptr;
    Dcb* enemy = nullptr;

    void SetUp() override
    {
        // Flat ground at 0 for the sight lines.
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        event_ClearFacts();
        soldierDef = item_NewDef();
        markerDef = item_NewDef();
        ASSERT_TRUE(soldierDef && markerDef);
        soldierDef->hp = 100;
        soldierDef->kind = ITEM_PERSON;
        for (int32_t id : { 1, 2, 3, 17, 19, 36, 44 })
            entries[id] = &entry;
        controller.entries = entries;
        me = Person(1, 0, 0);
        enemy = Person(2, 20 * U, 0);
        enemy->side = 2;
        enemy->ai_data->path_group = 0;
        // Decisions at phase 16: no target scan, no look-around.
        WorldTick.tickCount = 16;
    }
    void TearDown() override
    {
        world_Clear();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    Dcb* Person(int32_t missionId, int32_t x, int32_t y)
    {
        // Standing with its eyes a unit over the flat ground.
        Dcb* o = worldtest_PutObject(OItems, &OItemCount, soldierDef, x, y, U);
        o->mission_id = 0; // the phase is the tick alone
        o->unit = (int16_t)missionId;
        o->side = 1;
        o->anim = &controller;
        EXPECT_TRUE(dcb_AllocAiData(o));
        return o;
    }
    void Distances(Dcb* o, double engage, double approach, double sight)
    {
        o->ai_data->distance[0] = (int32_t)(engage * U);
        o->ai_data->distance[1] = (int32_t)(approach * U);
        o->ai_data->distance[2] = (int32_t)(sight * U);
    }
    static int32_t Requested(const Dcb* o)
    {
        return o->person.queued_anim ? o->person.queued_anim : o->person.current_anim;
    }
};

bool Moving(int32_t id)
{
    for (int32_t m : { 36, 44, 82, 87, 88, 102, 103 })
        if (id == m) return true;
    return false;
}

// A guard (order 126) never walks to its target: within the engage distance
// it picks an attack and aims; beyond it it stands where it is.
TEST_F(DecideTest, GuardAttacksFromWhereItStands)
{
    me->ai_data->path_group = ORDER_HOLD;
    Distances(me, 300, 300, 300);
    // North of the guard, which faces east.
    enemy->place.x = enemy->prev_place.x = 0;
    enemy->place.y = enemy->prev_place.y = 20 * U;
    me->ai_data->target = enemy;
    person_PoseWords(me)->threat = person_ObjectWord(enemy);
    org_Decide(me);
    EXPECT_EQ(Requested(me), 17);
    EXPECT_EQ(org_GetEngagementMode(me), DECIDE_ATTACK);
    EXPECT_EQ(me->person.fire_request, 0);

    // Playing the attack it turns toward the threat (north, a quarter turn)
    // with the wobble of skill 0 at phase 16: 32 x 23301.
    me->person.current_anim = 17;
    me->person.queued_anim = 0;
    org_Decide(me);
    EXPECT_EQ((uint32_t)me->person.aim_yaw_target, 0x40000000u + 32u * 23301u);
    EXPECT_EQ(dcb_Heading(me), me->person.aim_yaw_target);
    EXPECT_EQ(me->person.fire_request, 0); // still facing east
    // Once the tick has turned it, it fires; it never moved.
    me->place.yaw = (BinAngle)dcb_Heading(me);
    org_Decide(me);
    EXPECT_EQ(me->person.fire_request, 1);
    EXPECT_EQ(Requested(me), 17);
    EXPECT_EQ(me->place.x, 0);
    EXPECT_EQ(me->place.y, 0);
}

TEST_F(DecideTest, BeyondEngageAGuardHoldsAndAWalkerClosesIn)
{
    me->ai_data->target = enemy;
    Distances(me, 10, 5, 300);
    me->ai_data->path_group = ORDER_HOLD;
    org_Decide(me);
    EXPECT_EQ(org_GetEngagementMode(me), DECIDE_GOAL);
    EXPECT_EQ(Requested(me), 3); // stands ready: it has a target
    EXPECT_FALSE(Moving(Requested(me)));

    me->ai_data->path_group = 0;
    me->person.queued_anim = 0;
    org_Decide(me);
    EXPECT_EQ(org_GetEngagementMode(me), DECIDE_CLOSE_IN);
}

// Every 256th phase the person picks whom to look at among those ahead; an
// enemy it notices that way (one the target scan passes over) becomes its
// threat, a dead body alerts it.
TEST_F(DecideTest, LookObjectsAheadAlertAndMakeThreats)
{
    Distances(me, 300, 300, 300);
    WorldTick.tickCount = 256;
    enemy->place.x = enemy->prev_place.x = 10 * U;
    enemy->flags |= DCB_NO_TARGET;
    org_Decide(me);
    EXPECT_EQ(me->person.look_object, enemy);
    EXPECT_EQ(person_WordObject(person_PoseWords(me)->threat), enemy);
    EXPECT_EQ(me->person.alert_time, 10);
    EXPECT_EQ(person_PoseWords(me)->aimPoint[0], 10 * U);

    // Out of range the enemy is gone; a dead friend ahead alerts it.
    me->person.alert_time = 0;
    me->person.prev_look_object = nullptr;
    enemy->place.x = -30 * U;
    Dcb* fallen = Person(3, 8 * U, U);
    fallen->flags |= DCB_NOT_ALIVE;
    fallen->hit_points = 0;
    WorldTick.tickCount = 512;
    org_Decide(me);
    EXPECT_EQ(me->person.look_object, fallen);
    EXPECT_EQ(me->person.alert_time, 25);

    // Behind it (west, beyond 70 degrees of its heading) nobody is looked at.
    fallen->place.x = -8 * U;
    me->person.prev_look_object = nullptr;
    WorldTick.tickCount = 768;
    org_Decide(me);
    EXPECT_EQ(me->person.look_object, nullptr);
}

class PathDecideTest : public DecideTest
{
protected:
    MissionPath* path = nullptr;
    void SetUp() override
    {
        DecideTest::SetUp();
        path = const_cast<MissionPath*>(mission_Path(5));
        ASSERT_TRUE(path);
        memset(path, 0, sizeof *path);
        path->count = 2;
        for (int32_t i = 0; i < 2; i++) {
            Dcb* m = worldtest_PutObject(MarkerItems, &MarkerCount, markerDef, 30 * U * i, 10 * U, 0);
            m->radius = U;
            path->markers[i] = i;
        }
        me->place.y = 10 * U;
        me->team = 3;
        me->ai_data->path_group = 5;
        me->ai_data->order_pending = 1;
    }
};

TEST_F(PathDecideTest, MarkersAreReachedInOrderAndTheStopFlagHolds)
{
    org_Decide(me);
    EXPECT_EQ(me->ai_data->path_start, 1);
    EXPECT_EQ(FactBits.groupPath[3][5], 1u);
    EXPECT_EQ(FactBits.unitPath[1][5], 1u);
    const uint8_t mode = org_GetEngagementMode(me);
    EXPECT_TRUE(mode == DECIDE_NEXT_MARKER || mode == 66) << (int)mode;

    // At the last marker of a group that stops there: it waits 20 decisions.
    path->flags = 1;
    me->place.x = 30 * U;
    org_Decide(me);
    EXPECT_EQ(me->ai_data->path_start, 1);
    EXPECT_EQ(FactBits.groupPath[3][5], 3u);
    EXPECT_EQ(me->person.path_wait, 20);
    EXPECT_EQ(org_GetEngagementMode(me), DECIDE_STAND);
    for (int i = 0; i < 19; i++)
        org_Decide(me);
    EXPECT_EQ(me->person.path_wait, 1);
    FactBits.groupPath[3][5] = 0;
    org_Decide(me);
    EXPECT_EQ(FactBits.groupPath[3][5], 2u); // arrived again after the wait
}

TEST_F(PathDecideTest, AMarkerWithoutARadiusIsReachedWithinAUnit)
{
    // The path following stops a unit short of its goal: a marker placed
    // without a radius must count as reached there, or the walker stands
    // before it for good. A larger radius of its own still counts.
    const struct
    {
        int32_t radius;
        double away;
        int32_t reached;
    } cases[] = {
        { 0, 0.9, 1 },
        { 0, 1.2, 0 },
        { U / 2, 0.9, 1 },
        { 3 * U, 2.5, 1 },
        { 3 * U, 3.5, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius / (double)U << ", " << c.away << " away");
        MarkerItems[0].radius = c.radius;
        me->ai_data->path_start = 0;
        me->person.path_wait = 0;
        me->place.x = (int32_t)(c.away * U);
        org_Decide(me);
        EXPECT_EQ(me->ai_data->path_start, c.reached);
    }
}

TEST_F(PathDecideTest, BadIndicesAndEmptyGroupsAreRefused)
{
    // An index past the group starts it over; a marker outside the pool or an
    // empty group ends the order.
    me->ai_data->path_start = 40;
    org_Decide(me);
    EXPECT_EQ(me->ai_data->path_start, 1);
    path->markers[1] = DCB_MARKERS;
    org_Decide(me);
    EXPECT_EQ(me->ai_data->order_pending, 0u);
    me->ai_data->order_pending = 1;
    path->count = 0;
    org_Decide(me);
    EXPECT_EQ(me->ai_data->order_pending, 0u);
    me->ai_data->order_pending = 1;
    me->ai_data->path_group = 200; // beyond the mission's groups
    org_Decide(me);
    EXPECT_EQ(me->ai_data->order_pending, 0u);
}

} // namespace
