// AI vehicle brains on the game's own vehicle items: a placed vehicle gets
// its brain from its ".aip" definition, messages wait for their delay and
// change states through the handler table, the ground route step steers to
// the markers of its path and stops at the end of a path that ends, and the
// dying, dead and parked states follow the hit points; forced combat, the
// weapon pitch and the alarm of a vehicle that counters, and the alarm that
// reaches the vehicles of its side nearby.
#include "ai/aivbrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/aivclass.h"
#include "core/bytebuf.h"
#include "core/lineread.h"
#include "mission/event.h"
#include "support/devfixture.h"
#include "support/aivdef.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "render/models/gpmfile.h"
#include "world/tick.h"

namespace {

const int32_t kJeep = 2090, kMarker = 5003;

const char kCar[] = "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\npatrol_speed 36\r\ncombat_speed 72\r\n"
                    "turn_rate 45\r\nEVADE_FLAGS FOLLOW_WP\r\n";

class AivBrainTest : public ::testing::Test
{
protected:
    MissionPath* path = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        aiveh_ResetAll();
        event_ClearFacts();
        ASSERT_TRUE(aivtest_WriteKeyed("tcar.aip", kCar));
        ASSERT_TRUE(aivtest_WriteKeyed("tpark.aip", "type GROUND\r\ndefault_state GROUND_PRETTY\r\n"));
        ASSERT_TRUE(aivtest_WriteKeyed("tboat.aip", "type GROUND\r\nsubtype BOAT\r\ndefault_state GROUND_PRETTY\r\n"));
        path = const_cast<MissionPath*>(mission_Path(4));
        memset(path, 0, sizeof *path);
        // Markers 0 and 1: (20, 0) and (20, 30), arrival radius 2.
        path->count = 2;
        for (int i = 0; i < 2; i++) {
            Dcb* m = devtest_Put(MarkerItems, i, &MarkerCount, kMarker);
            m->place.x = U(20);
            m->place.y = U(30 * i);
            m->radius = U(2);
            path->markers[i] = i;
        }
        WorldTick.tickCount = 100;
    }
    void TearDown() override
    {
        memset(path, 0, sizeof *path);
        aiveh_ResetAll();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
    // A jeep placed as a mission places it, then its class init.
    Dcb* Vehicle(int32_t slot, const char* aip, int32_t pathGroup = 0)
    {
        Dcb* o = devtest_Put(MItems, slot, &MItemCount, kJeep);
        o->team = 2;
        o->unit = 7;
        ItemAiData* ai = dcb_AllocAiData(o);
        EXPECT_TRUE(ai);
        if (!ai) return o;
        str(ai->ai_name, aip);
        if (pathGroup) {
            ai->order_pending = 1;
            ai->path_group = pathGroup;
        }
        o->def->init_handler(o);
        return o;
    }
    static void str(char* dst, const char* src)
    {
        memset(dst, 0, 16);
        memcpy(dst, src, strlen(src) < 8 ? strlen(src) : 8);
    }
    static AiMessage Msg(const Dcb* o, int32_t code, float delay = 0, int32_t arg = 0)
    {
        AiMessage m = {};
        m.code = code;
        m.brain = (uint16_t)aiveh_BrainIndex(aiveh_Brain(o));
        m.delay = delay;
        m.argument = arg;
        return m;
    }
    static void Think(Dcb* o) { o->event_handler(o, DCBEV_THINK, 0); }
};

TEST_F(AivBrainTest, APlacedVehicleGetsItsBrainFromItsDefinition)
{
    Dcb* car = Vehicle(0, "tcar", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->def->name, "tcar.aip");
    EXPECT_EQ(b->current_state, AIST_GROUND_FOLLOWWP);
    EXPECT_EQ(b->default_state, AIST_GROUND_FOLLOWWP);
    EXPECT_EQ(b->think_interval, 16);
    EXPECT_EQ(b->patrol_speed, b->def->tail[AIG_PATROL_SPEED]);
    EXPECT_EQ(b->order_kind, AIORDER_KIND_ROUTE);
    EXPECT_EQ(b->route_group, 4);
    EXPECT_EQ(b->shot_height_offset, -0x30000);
    EXPECT_EQ(car->think_timer, 0) << "the first vehicle thinks in the first update";
    // Two vehicles of one definition share it; thinks spread over 16 updates.
    Dcb* second = Vehicle(1, "TCAR");
    EXPECT_EQ(aiveh_Brain(second)->def, b->def);
    EXPECT_EQ(second->think_timer, 1);

    // Without AI data, or with a pool that is full, a vehicle stays plain.
    Dcb* plain = devtest_Put(MItems, 2, &MItemCount, kJeep);
    plain->def->init_handler(plain);
    EXPECT_EQ(aiveh_Brain(plain), nullptr);
    for (int i = 0; i < AIVEH_BRAINS; i++)
        if (!AiBrains[i].owner) AiBrains[i].owner = plain;
    Dcb* late = Vehicle(3, "tcar");
    EXPECT_EQ(aiveh_Brain(late), nullptr);
    // A placement without a name gets "XYZ.txt", which no one has: a brain in
    // state 0 that never thinks of anything.
    aiveh_ResetAll();
    Dcb* nameless = Vehicle(4, "");
    ASSERT_NE(aiveh_Brain(nameless), nullptr);
    EXPECT_STREQ(aiveh_Brain(nameless)->def->name, "XYZ.txt");
    EXPECT_EQ(aiveh_Brain(nameless)->current_state, 0);
}

TEST_F(AivBrainTest, MessagesWaitForTheirDelayAndChangeTheState)
{
    Dcb* car = Vehicle(0, "tcar", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    AiMessage order = Msg(car, AIMSG_ORDER, 0.03f, AIORDER_PARK);
    aiveh_PostMessage(&order);
    aiveh_Tick();
    EXPECT_EQ(b->current_state, AIST_GROUND_FOLLOWWP) << "0.014 s still to wait";
    EXPECT_EQ(AiQueueCount, 1);
    aiveh_Tick();
    EXPECT_EQ(AiQueueCount, 0);
    EXPECT_EQ(b->current_state, AIST_GROUND_PRETTY);
    EXPECT_EQ(b->default_state, AIST_GROUND_PRETTY);
    EXPECT_EQ(b->think_interval, 64) << "the parked state's enter ran";

    // Landing is no order for a ground vehicle; an alert at the current
    // level changes nothing, any other level makes it red (a parked vehicle
    // does not evade).
    const AiMessage msgs[] = { Msg(car, AIMSG_ORDER, 0, AIORDER_LAND), Msg(car, AIMSG_ALERT, 0, 0),
        Msg(car, AIMSG_ALERT, 0, 1), Msg(car, AIMSG_COMBAT_SPEED, 0, 100), Msg(car, AIMSG_AIM_SKILL, 0, 7) };
    for (const AiMessage& m : msgs)
        aiveh_PostMessage(&m);
    aiveh_Tick();
    EXPECT_EQ(b->current_state, AIST_GROUND_PRETTY);
    EXPECT_EQ(b->alert, AIALERT_RED);
    EXPECT_EQ(b->combat_speed, 29127);
    EXPECT_EQ(b->aim_skill, 4);

    // The queue holds 1024; a message to a brain gone free is dropped when due.
    for (int i = 0; i < AIVEH_QUEUE + 5; i++)
        aiveh_PostMessage(&order);
    EXPECT_EQ(AiQueueCount, AIVEH_QUEUE);
    b->owner = nullptr;
    aiveh_Tick();
    aiveh_Tick();
    EXPECT_EQ(AiQueueCount, 0);
}

TEST_F(AivBrainTest, TheRouteStepSteersToEachMarkerAndAnEndingPathStops)
{
    Dcb* car = Vehicle(0, "tcar", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    Think(car);
    EXPECT_EQ(b->waypoint_marker, 0);
    EXPECT_EQ(b->steer.x, U(20));
    EXPECT_EQ(b->steer.y, 0);
    EXPECT_EQ(b->steer.heading, 0) << "due east";
    EXPECT_EQ(b->steer.speed, b->patrol_speed);
    EXPECT_EQ(car->think_timer, 16);

    // Within the arrival radius: the next marker; the point reached is a fact.
    car->place.x = U(19);
    Think(car);
    EXPECT_EQ(b->route_index, 1);
    EXPECT_EQ(FactBits.groupPath[2][4], 1u);
    EXPECT_EQ(FactBits.unitPath[7][4], 1u);
    Think(car);
    EXPECT_EQ(b->steer.y, U(30));
    EXPECT_NEAR((double)(uint32_t)b->steer.heading, (double)0x40000000u, 0x2000000) << "north";
    // Near the point the speed is halved.
    car->place.y = U(27);
    Think(car);
    EXPECT_EQ(b->steer.speed, b->patrol_speed / 2);

    // A path that goes round starts again at its first marker ...
    car->place.y = U(29);
    Think(car);
    EXPECT_EQ(b->route_index, 0);
    EXPECT_EQ(b->order_kind, AIORDER_KIND_ROUTE);
    // ... and one that ends stops the vehicle over its last marker.
    path->flags = 1;
    b->route_index = 1;
    Think(car);
    EXPECT_EQ(b->route_index, 1);
    EXPECT_EQ(b->order_kind, AIORDER_KIND_NONE);
    EXPECT_EQ(b->steer.speed, 0);
    EXPECT_EQ(b->steer.x, car->place.x);
    Think(car);
    EXPECT_EQ(b->steer.speed, 0) << "no order: it stays";
}

TEST_F(AivBrainTest, DestroyedItBurnsOutWhileMovingOrIsAWreckAtOnce)
{
    Dcb* moving = Vehicle(0, "tcar", 4);
    Dcb* standing = Vehicle(1, "tcar", 4);
    moving->velocity.x = 0x2000;
    moving->hit_points = standing->hit_points = 0;
    Think(moving);
    Think(standing);
    aiveh_Tick();
    EXPECT_EQ(aiveh_Brain(moving)->current_state, AIST_GROUND_DYING);
    EXPECT_EQ(aiveh_Brain(standing)->current_state, AIST_GROUND_DEAD);
    EXPECT_TRUE(standing->flags & DCB_HUSK);
    EXPECT_EQ(aiveh_Brain(standing)->think_interval, 128);
    EXPECT_EQ(aiveh_Brain(moving)->alert, AIALERT_RED);

    // A dying vehicle takes no more orders; once slow it is a wreck.
    AiMessage alert = Msg(moving, AIMSG_ORDER, 0, AIORDER_PARK);
    aiveh_PostMessage(&alert);
    aiveh_Tick();
    EXPECT_EQ(aiveh_Brain(moving)->current_state, AIST_GROUND_DYING);
    moving->velocity.x = 0x400;
    Think(moving);
    aiveh_Tick();
    EXPECT_EQ(aiveh_Brain(moving)->current_state, AIST_GROUND_DEAD);
}

TEST_F(AivBrainTest, AttackedItTurnsRoundUnlessItKeepsToItsRoute)
{
    ASSERT_TRUE(aivtest_WriteKeyed("tturn.aip", "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\nturn_rate 45\r\n"
                                        "combat_speed 50\r\nCOMBAT_FLAGS NO_ACTION\r\n"));
    Dcb* car = Vehicle(0, "tturn", 4);
    Dcb* route = Vehicle(1, "tcar", 4);
    car->event_handler(car, DCBEV_HIT, 0);
    route->event_handler(route, DCBEV_HIT, 0);
    aiveh_Tick();
    AiVehicleBrain* b = aiveh_Brain(car);
    EXPECT_EQ(b->current_state, AIST_GROUND_EVADE);
    EXPECT_EQ(b->steer.heading, 0x7FFFFFFF) << "turn round";
    EXPECT_EQ(b->alert, AIALERT_RED);
    EXPECT_EQ(aiveh_Brain(route)->current_state, AIST_GROUND_FOLLOWWP) << "FOLLOW_WP keeps to the route";
    // The turn holds until the yaw is within one turn step of the heading.
    car->place.yaw = 0x7F000000;
    Think(car);
    EXPECT_EQ(b->current_state, AIST_GROUND_EVADE);
    car->place.yaw = 0x7FFF0000;
    Think(car);
    EXPECT_EQ(b->current_state, AIST_GROUND_FOLLOWWP) << "NO_ACTION: back to its default state";
}

TEST_F(AivBrainTest, AParkedVehicleIsDestroyedAndAParkedBoatSinks)
{
    Dcb* car = Vehicle(0, "tpark");
    Dcb* boat = Vehicle(1, "tboat");
    ASSERT_EQ(aiveh_Brain(car)->current_state, AIST_GROUND_PRETTY);
    EnvSettings.waterHeight = U(3);
    Think(boat);
    EXPECT_EQ(aiveh_Brain(boat)->steer.height, U(3)) << "it keeps to the water level";
    car->hit_points = boat->hit_points = 0;
    boat->velocity.x = 0x2000; // sinking while it moves: dying, not a wreck at once
    Think(car);
    Think(boat);
    aiveh_Tick();
    EXPECT_EQ(aiveh_Brain(car)->current_state, AIST_GROUND_DEAD);
    EXPECT_EQ(aiveh_Brain(boat)->current_state, AIST_GROUND_DYING);
}

TEST_F(AivBrainTest, ARemovedVehicleFreesItsBrainAndIsForgotten)
{
    Dcb* car = Vehicle(0, "tcar");
    Dcb* other = Vehicle(1, "tcar");
    aiveh_SetTarget(other, car);
    EXPECT_EQ(aiveh_AimCount(car), 1);
    EXPECT_EQ(other->ai_data->target, car);
    AiVehicleBrain* b = aiveh_Brain(car);
    dcb_Remove(car);
    EXPECT_EQ(b->owner, nullptr);
    EXPECT_EQ(aiveh_Brain(other)->target, nullptr);
    EXPECT_EQ(aiveh_AimCount(car), 0);
}

TEST_F(AivBrainTest, ForcedCombatPitchAndTheCounterAlarm)
{
    ASSERT_TRUE(aivtest_WriteKeyed("tcount.aip", std::string(kCar) + "EVADE_FLAGS COUNTER\r\n"));
    Dcb* car = Vehicle(0, "tcar", 4);
    Dcb* counter = Vehicle(1, "tcount", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    const AiMessage first[] = { Msg(car, AIMSG_FORCED_COMBAT, 0, 1), Msg(car, AIMSG_WEAPON_PITCH, 0, -10),
        Msg(car, AIMSG_ALARM), Msg(counter, AIMSG_ALARM) };
    for (const AiMessage& m : first)
        aiveh_PostMessage(&m);
    aiveh_Tick();
    EXPECT_EQ(b->current_state, AIST_GROUND_COMBAT);
    EXPECT_EQ(b->forced_combat, 1);
    EXPECT_EQ(b->think_interval, 1) << "combat thinks every update";
    EXPECT_EQ(b->weapon_pitch, (int32_t)(-10 * 11930464));
    AiVehicleBrain* c = aiveh_Brain(counter);
    EXPECT_EQ(c->current_state, AIST_GROUND_FOLLOWWP) << "FOLLOW_WP: the evasion goes back to the route at once";
    EXPECT_EQ(c->flare_timer, 93);
    EXPECT_EQ(c->alert, AIALERT_RED);

    // In combat already, a second order only sets the byte; 0 clears it.
    const AiMessage again[] = { Msg(car, AIMSG_FORCED_COMBAT, 0, 1), Msg(car, AIMSG_FORCED_COMBAT, 0, 0) };
    for (const AiMessage& m : again)
        aiveh_PostMessage(&m);
    aiveh_Tick();
    EXPECT_EQ(b->current_state, AIST_GROUND_COMBAT);
    EXPECT_EQ(b->forced_combat, 0);
}

TEST_F(AivBrainTest, AnAlarmReachesTheVehiclesOfItsSideWithin100Units)
{
    ASSERT_TRUE(aivtest_WriteKeyed("tshy.aip", "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\nturn_rate 45\r\n"));
    Dcb* caller = Vehicle(0, "tcar", 4);
    Dcb* near = Vehicle(1, "tshy");
    Dcb* far = Vehicle(2, "tshy");
    Dcb* enemy = Vehicle(3, "tshy");
    caller->side = near->side = far->side = 1;
    enemy->side = 2;
    near->place.x = U(90);
    far->place.x = U(110);
    aiveh_NeighbourAlarm(caller);
    EXPECT_EQ(caller->ai_data->alert_level, AIALERT_RED);
    EXPECT_EQ(aiveh_Brain(near)->requested_alert, AIALERT_RED);
    EXPECT_EQ(aiveh_Brain(far)->requested_alert, AIALERT_GREEN);
    EXPECT_EQ(aiveh_Brain(enemy)->requested_alert, AIALERT_GREEN);
    // The neighbour turns red and evades at its next think.
    Think(near);
    EXPECT_EQ(aiveh_Brain(near)->alert, AIALERT_RED);
    EXPECT_EQ(aiveh_Brain(near)->current_state, AIST_GROUND_EVADE);
}

TEST_F(AivBrainTest, InCombatWithoutATargetItWeavesThenGivesUp)
{
    ASSERT_TRUE(aivtest_WriteKeyed("tfight.aip", "type GROUND\r\ndefault_state GROUND_FOLLOWWP\r\npatrol_speed 36\r\n"));
    Dcb* car = Vehicle(0, "tfight", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    const AiMessage fight = Msg(car, AIMSG_FORCED_COMBAT, 0, 1);
    aiveh_PostMessage(&fight);
    aiveh_Tick();
    ASSERT_EQ(b->current_state, AIST_GROUND_COMBAT);
    // A quarter turn left of its yaw for the first 124 updates of pursuit,
    // straight on to 434, a quarter turn again past it; past 620 it gives up
    // (the timer grows by 16 at each housekeeping update).
    const struct
    {
        int32_t pursuit;
        uint32_t heading;
    } bands[] = { { 112, 0x3FFFFFC0u }, { 128, 0 }, { 432, 0 }, { 448, 0x3FFFFFC0u }, { 608, 0x3FFFFFC0u } };
    for (const auto& band : bands) {
        while (b->pursuit_timer < band.pursuit)
            Think(car);
        EXPECT_EQ((uint32_t)b->steer.heading, band.heading) << "pursuit " << b->pursuit_timer;
        EXPECT_EQ(b->steer.speed, b->patrol_speed);
        EXPECT_EQ(b->current_state, AIST_GROUND_COMBAT);
    }
    while (b->current_state == AIST_GROUND_COMBAT && b->pursuit_timer < 700)
        Think(car);
    EXPECT_EQ(b->current_state, AIST_GROUND_FOLLOWWP) << "back to its default state";
    EXPECT_GT(b->pursuit_timer, 620);
}

TEST_F(AivBrainTest, AClientThinksNothingButFollowsTheServerIntoDeath)
{
    Dcb* car = Vehicle(0, "tcar", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    worldtest_SetRole(1, 0, 0);
    Think(car);
    EXPECT_EQ(b->steer.speed, 0) << "no route step on a client";
    EXPECT_EQ(car->think_timer, 16);
    car->event_handler(car, DCBEV_DESTROYED, 0);
    EXPECT_EQ(car->hit_points, 0);
    EXPECT_EQ(AiQueueCount, 2) << "its own death check's code and the wake-up";
    aiveh_Tick();
    EXPECT_EQ(b->current_state, AIST_GROUND_DEAD);
}

TEST_F(AivBrainTest, AMarkerPlacedWithoutARadiusIsReachedWithinTwoUnits)
{
    Dcb* car = Vehicle(0, "tcar", 4);
    AiVehicleBrain* b = aiveh_Brain(car);
    MarkerItems[0].radius = 0;
    car->place.x = U(17.5);
    Think(car);
    EXPECT_EQ(b->route_index, 0) << "2.5 away";
    car->place.x = U(18.5);
    Think(car);
    EXPECT_EQ(b->route_index, 1) << "1.5 away";
}

// Linked guns: a carrier whose definition has linked_guns takes the vehicles
// of its link byte; two "agun" nodes 3 units ahead of and behind its origin.
// Three guns: the first two in pool order get the nearest free nodes (the
// first, placed behind, the rear node), the third rides on none. Each tick
// the carrier's own move runs, then the guns with a node take its placement
// at their nodes and its motion while they live.
TEST_F(AivBrainTest, LinkedGunsRideOnTheCarriersNodes)
{
    static ModelNode nodes[3] = {};
    const int32_t x[3] = { 0, U(3), U(-3) };
    const char* names[3] = { "prim1", "AGUN_front", "agun_rear" };
    for (int i = 0; i < 3; i++) {
        nodes[i].pos[0] = x[i];
        strcpy(nodes[i].name, names[i]);
    }
    static ModelHeader model;
    model = ModelHeader {};
    model.nodeCount = 3;
    model.nodes = nodes;
    Dcb* guns[3];
    for (int i = 0; i < 3; i++) {
        guns[i] = devtest_Put(MItems, 4 + i, &MItemCount, kJeep);
        guns[i]->placement_byte2 = 9;
        guns[i]->hit_points = 10;
        guns[i]->place.x = i == 0 ? U(-2) : U(2);
    }
    Dcb* other = devtest_Put(MItems, 8, &MItemCount, kJeep);
    other->placement_byte2 = 8;
    Dcb* carrier = Vehicle(0, "tcar.aip");
    AiVehicleBrain* b = aiveh_Brain(carrier);
    ASSERT_TRUE(b);
    carrier->model = &model;
    carrier->placement_byte2 = 9;
    static int s_moves;
    s_moves = 0;
    carrier->move_fn = [](Dcb*) { s_moves++; };
    aiveh_LinkGuns(carrier);
    ASSERT_EQ(b->linked_count, 3);
    EXPECT_EQ(carrier->move_fn, aiveh_CarryLinkedMove);
    EXPECT_EQ(b->linked[0].gun, guns[0]);
    EXPECT_EQ(b->linked[0].node, &nodes[2]) << "the rear node, nearest to the gun behind";
    EXPECT_EQ(b->linked[1].node, &nodes[1]);
    EXPECT_EQ(b->linked[2].node, nullptr) << "no node left";

    // The carrier turned a quarter turn at (100, 50), moving.
    carrier->place = Orient { U(100), U(50), U(1), 0x40000000u, 0, 0 };
    carrier->flags &= ~DCB_STATIC;
    move_BuildTransform(carrier);
    carrier->velocity = FixedVec { 0, 700, 0 };
    guns[1]->hit_points = 0;
    const Orient third = guns[2]->place;
    carrier->move_fn(carrier);
    EXPECT_EQ(s_moves, 1) << "its own move ran";
    EXPECT_NEAR(guns[0]->place.x, U(100), 2);
    EXPECT_NEAR(guns[0]->place.y, U(47), 2) << "3 behind, facing +y";
    EXPECT_EQ(guns[0]->place.yaw, 0x40000000u);
    EXPECT_EQ(guns[0]->velocity.y, 700);
    EXPECT_NEAR(guns[1]->place.y, U(53), 2);
    EXPECT_EQ(guns[1]->velocity.y, 0) << "a dead gun rides without the motion";
    EXPECT_EQ(guns[2]->place.x, third.x) << "the gun without a node stays";
    EXPECT_EQ(other->place.x, 0);

    // A link byte of 0 links nothing.
    Dcb* lone = Vehicle(10, "tcar.aip");
    lone->model = &model;
    lone->placement_byte2 = 0;
    aiveh_LinkGuns(lone);
    EXPECT_EQ(aiveh_Brain(lone)->linked_count, 0);
}

} // namespace
