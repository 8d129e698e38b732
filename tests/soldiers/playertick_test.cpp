// The player-driven person's tick on flat ground: the animation its input
// asks for, jumping, gravity and fall damage, the server's own view of a
// remote body's fall, and the mission's zones (36-byte records written by
// hand below).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/server.h"
#include "soldiers/animmap.h"
#include "soldiers/org.h"
#include "soldiers/orgclass.h"
#include "soldiers/persondcb.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/playertick.h"
#include "soldiers/pose.h"
#include "support/files_env.h"
#include "support/queryworld.h"
#include "support/testfs.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

int g_killed;
void Killed(Dcb*, int32_t event, int32_t)
{
    if (event == 1) g_killed++;
}

void StillStep(Dcb* p, RootMotionSample* s, uint32_t* events)
{
    *s = RootMotionSample { 0, 0, 0, ORG_ROOT_HEIGHT, ORG_TOP_HEIGHT };
    *events = 0;
    // A queued id follows at once, as for a body without clips.
    if (p->person.queued_anim) {
        p->person.current_anim = p->person.queued_anim;
        p->person.queued_anim = 0;
    }
}

// Input bits: moving in direction d.
uint32_t Move(uint32_t d)
{
    return (1u << ORG_IN_SPEED_SHIFT) | d;
}

class PlayerTickTest : public QueryWorldTest
{
protected:
    Dcb* p = nullptr;
    void SetUp() override
    {
        QueryWorldTest::SetUp();
        ASSERT_EQ(terraintest_Flat(1), 0);
        EnvSettings.waterHeight = -100 * U;
        OrgAnimStep = StillStep;
        LocalServer = 1;
        NetGame = 0;
        WorldTick.tickCount = 0;
        mission_ClearTables();
        p = P(0, 1, 0, 0);
        p->place.z = U + ORG_ROOT_HEIGHT;
        p->flags = DCB_PLAYER_BODY;
        person.hp = 100;
        LocalPlayer.body = p;
        g_killed = 0;
        MissionEndCode = 0;
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        OrgAnimStep = org_AnimStepDefault;
        mission_ClearTables();
        person.hp = 0;
        MissionEndCode = 0;
        QueryWorldTest::TearDown();
    }
    // Updates from tick t0 on (the player tick counts the world tick, no phase).
    void Run(uint32_t t0, int32_t n)
    {
        for (int32_t i = 0; i < n; i++) {
            WorldTick.tickCount = t0 + (uint32_t)i;
            org_PlayerTick(p);
        }
    }
    // A zone record as the mission file holds it.
    void Zone(double x0, double y0, double z0, double x1, double y1, double z1, int32_t type,
        const uint8_t value[8])
    {
        uint8_t b[ORG_ZONE_BYTES];
        const double v[6] = { x0, y0, z0, x1, y1, z1 };
        for (int i = 0; i < 6; i++)
            le_PutU32(b + 4 * i, (uint32_t)(int32_t)(v[i] * U));
        le_PutU32(b + 24, (uint32_t)type);
        memcpy(b + 28, value, 8);
        ASSERT_EQ(mission_AddBox(b), 0);
    }
    // A zone around the body.
    void ZoneHere(int32_t type, const uint8_t value[8])
    {
        const double x = p->place.x / 65536.0, y = p->place.y / 65536.0, z = p->place.z / 65536.0;
        Zone(x - 2, y - 2, z - 3, x + 2, y + 2, z + 3, type, value);
    }
};

TEST_F(PlayerTickTest, TheInputChoosesTheStanceAndDirectionAnimation)
{
    struct Case
    {
        uint32_t input;
        int32_t id;
    } cases[] = {
        { ORG_IN_PRONE, 14 },
        { ORG_IN_CROUCH, 13 },
        { 0, 1 },
        { Move(0), 36 },
        { Move(2), 36 + 6 }, // left
        { Move(6), 36 + 2 }, // right
        { Move(4), 40 }, // back
        { Move(0) | ORG_IN_CROUCH, 52 },
        { Move(1) | ORG_IN_CROUCH, 59 },
        { Move(0) | ORG_IN_PRONE, 60 },
        { Move(3) | ORG_IN_PRONE, 65 },
    };
    for (const Case& c : cases) {
        p->flags2 = c.input;
        p->person.current_anim = 0;
        org_Countdown(p) = 0;
        Run(4, 1);
        EXPECT_EQ(p->person.current_anim, c.id) << std::hex << c.input;
        p->velocity = { 0, 0, 0 };
    }
}

TEST_F(PlayerTickTest, StandingStillFor61CountedUpdatesTurnsIdleIntoIdle2)
{
    p->flags2 = 0;
    // The input is counted every fourth tick.
    Run(4, 61 * 4);
    EXPECT_EQ(p->person.current_anim, 1);
    Run(4 + 61 * 4, 4);
    EXPECT_EQ(p->person.current_anim, 2);
    // Moving resets the count.
    p->flags2 = Move(0);
    Run(1000, 4);
    p->flags2 = 0;
    p->velocity = { 0, 0, 0 };
    Run(1004, 4);
    EXPECT_EQ(p->person.current_anim, 1);
}

// A controller whose map has its own entries for some ids.
struct FakeMap
{
    AnimController controller {};
    AnimEntry none {}, own {};
    AnimEntry* entries[ANIM_IDS] {};
    void Has(std::initializer_list<int32_t> ids)
    {
        for (AnimEntry*& e : entries)
            e = &none;
        for (int32_t id : ids)
            entries[id] = &own;
        controller.entries = entries;
    }
};

TEST_F(PlayerTickTest, RunningWithARunClassWeaponPlaysTheRunVariantsTheMapHas)
{
    WeaponType type {};
    WeaponSlot slot {};
    slot.type = &type;
    objw_Of(p)->currentSlot = &slot;
    FakeMap map;
    p->anim = &map.controller;
    struct Case
    {
        int32_t runClass;
        std::initializer_list<int32_t> has;
        int32_t id;
    } cases[] = {
        { 0, { 100, 101 }, 36 },
        { 1, { 100, 101 }, 100 },
        { 1, { 101 }, 36 },
        { 2, { 100, 101 }, 101 },
        { 3, { 100 }, 100 },
        { 2, {}, 36 },
    };
    for (const Case& c : cases) {
        type.run_anim = c.runClass;
        map.Has(c.has);
        p->flags2 = Move(0);
        p->person.current_anim = 0;
        Run(8, 1);
        EXPECT_EQ(p->person.current_anim, c.id) << "run class " << c.runClass;
    }
    // Only straight-ahead running changes.
    type.run_anim = 2;
    map.Has({ 100, 101 });
    p->flags2 = Move(2);
    Run(12, 1);
    EXPECT_EQ(p->person.current_anim, 42);
    p->anim = nullptr;
    objw_Of(p)->currentSlot = nullptr;
}

TEST_F(PlayerTickTest, AProneRollPlaysTheRollThenTheStance)
{
    p->flags2 = ORG_IN_PRONE | ORG_IN_ROLL_LEFT;
    Run(4, 1);
    EXPECT_EQ(p->person.current_anim, 95);
    EXPECT_EQ(p->person.queued_anim, 14);
    p->flags2 = ORG_IN_PRONE;
    Run(5, 1);
    EXPECT_EQ(p->person.current_anim, 14); // the queued stance follows the roll
    // While the roll plays the body turns over by 5.65 degrees an update.
    p->person.current_anim = 95;
    p->place.roll = 0;
    Run(6, 1);
    EXPECT_EQ(p->place.roll, (BinAngle)-0x4050000);
}

TEST_F(PlayerTickTest, AJumpRisesAt0x1600AndFallsBy0xD0AnUpdateThenLands)
{
    p->flags2 = ORG_IN_JUMP;
    Run(1, 1);
    EXPECT_EQ(p->person.current_anim, 114);
    EXPECT_EQ(p->person.queued_anim, 115);
    EXPECT_EQ(p->velocity.z, 0x1600);
    EXPECT_EQ(dcb_Heading(p), 32); // the jump timer
    EXPECT_NE(p->flags & DCB_AIRBORNE, 0u);
    Run(2, 1);
    EXPECT_EQ(p->person.current_anim, 115);
    EXPECT_EQ(p->velocity.z, 0x1600 - 0xD0);
    // Held, the key never starts a second jump: the timer rests at 1.
    int32_t jumps = 0;
    for (uint32_t t = 3; t < 200; t++) {
        const bool wasAirborne = p->flags & DCB_AIRBORNE;
        Run(t, 1);
        if (!wasAirborne && p->velocity.z == 0x1600) jumps++;
    }
    EXPECT_EQ(jumps, 0);
    EXPECT_EQ(dcb_Heading(p), 1);
    EXPECT_EQ(p->flags & DCB_AIRBORNE, 0u);
    EXPECT_NEAR(p->place.z, U + ORG_ROOT_HEIGHT, U / 16);
    EXPECT_EQ(p->hit_points, 100); // a jump on flat ground costs nothing
    // Released, then pressed: a new jump.
    p->flags2 = 0;
    Run(200, 1);
    EXPECT_EQ(dcb_Heading(p), 0);
    p->flags2 = ORG_IN_JUMP;
    Run(201, 1);
    EXPECT_EQ(p->velocity.z, 0x1600);
}

TEST_F(PlayerTickTest, ANewJumpNeeds32UpdatesEvenWithTheKeyReleased)
{
    p->flags2 = ORG_IN_JUMP;
    Run(1, 1);
    p->flags2 = 0;
    // Back on the ground well before 32 updates? It is not: a jump takes
    // about 54 updates. Force a landing to test the timer alone.
    p->flags &= ~DCB_AIRBORNE;
    p->velocity.z = 0;
    p->place.z = U + ORG_ROOT_HEIGHT;
    Run(2, 10);
    p->flags &= ~DCB_AIRBORNE;
    p->flags2 = ORG_IN_JUMP;
    Run(12, 1);
    EXPECT_NE(p->velocity.z, 0x1600) << "ten updates after a jump";
}

TEST_F(PlayerTickTest, FallDamageStartsBelowMinus0x37FFAndNeverTakesMoreThanTheBodyHas)
{
    struct Case
    {
        int32_t vz, hp, loss;
    } cases[] = {
        { -0x3000, 100, 0 },
        { -0x37FF, 100, 0 },
        { -0x3800, 100, 0 },
        { -0x3810, 100, 1 },
        { -0x3C00, 100, 64 },
        { -0x4000, 200, 128 },
        { -0x4000, 50, 50 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(org_FallDamage(c.vz, c.hp), c.loss) << std::hex << c.vz;
}

TEST_F(PlayerTickTest, LandingAtTheSpeedFloorCosts128HitPoints)
{
    person.hp = 200;
    p->hit_points = 200;
    // High enough to reach the floor of -0x4000 before the ground.
    p->place.z = U + ORG_ROOT_HEIGHT + 40 * U;
    p->flags |= DCB_AIRBORNE;
    int32_t lastVz = 0;
    for (uint32_t t = 1; t < 400 && (p->flags & DCB_AIRBORNE); t++) {
        lastVz = p->velocity.z;
        Run(t, 1);
    }
    EXPECT_EQ(lastVz, -0x4000);
    EXPECT_EQ(p->hit_points, 200 - 128);
    EXPECT_EQ(p->damage_source, p);
}

TEST_F(PlayerTickTest, AFallThatTakesEveryHitPointKillsOnTheNextUpdate)
{
    p->hit_points = 20;
    p->place.z = U + ORG_ROOT_HEIGHT + 40 * U;
    p->flags |= DCB_AIRBORNE;
    for (uint32_t t = 1; t < 400 && (p->flags & DCB_AIRBORNE); t++)
        Run(t, 1);
    EXPECT_EQ(p->hit_points, 0);
    Run(500, 1);
    EXPECT_NE(p->flags & DCB_NOT_ALIVE, 0u);
    EXPECT_GT(p->person.current_anim, 177);
}

TEST_F(PlayerTickTest, TheServerKeepsTheFallSpeedARemoteBodysHeightShows)
{
    const int32_t z = 10 * U;
    struct Case
    {
        int32_t reported, newZ, updates, kept;
    } cases[] = {
        { 0, z - 0x3000 * 2, 2, -0x3000 }, // reported none while falling
        { -0x2000, z - 0x1000, 1, -0x2000 }, // reported faster than shown
        { 0, z - 0x9000, 1, -0x4000 }, // never below the floor
        { 0x1600, z + 0x1600, 1, 0x1600 }, // rising: as reported
        { 0, z, 0, 0 }, // no time passed
    };
    for (const Case& c : cases)
        EXPECT_EQ(org_ServerVerticalSpeed(z, c.reported, c.newZ, c.updates), c.kept) << std::hex << c.newZ;
}

TEST_F(PlayerTickTest, ARemoteBodyThatClaimsNoFallSpeedStillPaysForItsLanding)
{
    // A host's view of another player's body: the client lowers it by
    // 0x3C00 an update, says its vertical speed is 0 and at last reports
    // it standing on the ground.
    NetGame = 1;
    ServerHasPlayer = 1;
    Dcb* me = P(1, 1, 30, 0);
    LocalPlayer.body = me;
    p->place.z = U + ORG_ROOT_HEIGHT + 3 * U;
    p->flags |= DCB_AIRBORNE;
    Run(1, 1);
    for (uint32_t t = 2; t < 40 && (p->flags & DCB_AIRBORNE); t++) {
        const int32_t z = p->person.server_last_z - 0x3C00;
        p->place.z = z < U + ORG_ROOT_HEIGHT ? U + ORG_ROOT_HEIGHT : z;
        p->velocity.z = 0;
        Run(t, 1);
    }
    NetGame = 0;
    ServerHasPlayer = 0;
    EXPECT_EQ(p->flags & DCB_AIRBORNE, 0u);
    // It fell at -0x3C00 an update: (0x3C00 - 0x3800) / 16.
    EXPECT_EQ(p->hit_points, 100 - 0x400 / 16);
}

int g_steps;
// A running clip: 0x600 forward a tick.
void RunStep(Dcb* p, RootMotionSample* s, uint32_t* events)
{
    StillStep(p, s, events);
    s->x = 0x600;
    g_steps++;
}

// A dedicated host (no body of its own) plays a client's body where the
// client's reports put it: the animation steps and the body turns after its
// reported yaw, but no root motion, gravity or landing of its own moves or
// hurts it, even when the reports show it landing at the speed floor. A
// robot's body, which no client reports, the host walks and lets fall.
TEST_F(PlayerTickTest, ADedicatedHostAnimatesAClientsBodyWhereItsReportsPutIt)
{
    std::vector<PlayerSlot> slots(2);
    PlayerTable table {};
    table.count = 2;
    table.slots = slots.data();
    PlayerTable* const keptTable = ServerPlayerTable;
    ServerPlayerTable = &table;
    NetGame = 1;
    ServerHasPlayer = 0;
    LocalPlayer.body = nullptr;
    OrgAnimStep = RunStep;
    slots[1].inUse = 1;
    slots[1].object = p;
    const int32_t ground = U + ORG_ROOT_HEIGHT;
    for (const int robot : { 0, 1 }) {
        slots[1].robot = (uint8_t)robot;
        g_steps = 0;
        p->hit_points = 100;
        p->place.x = p->place.y = 0;
        p->place.yaw = 0;
        person_PoseWords(p)->bodyHeading = person_PoseWords(p)->torsoYaw = person_PoseWords(p)->hipYaw = 0;
        p->person.torso_yaw_target = p->person.hip_yaw_target = 0;
        // Reported: running north, 3 units up and falling at -0x2000.
        p->place.z = ground + 3 * U;
        p->place.yaw = 0x40000000;
        p->flags |= DCB_AIRBORNE;
        p->flags2 = Move(0);
        p->person.current_anim = ORG_ANIM_RUN;
        p->velocity = { 0, 0, -0x2000 };
        Run(1, 20);
        EXPECT_EQ(g_steps, 20) << robot;
        EXPECT_GT(person_PoseWords(p)->bodyHeading, 0x10000000) << robot << ": turned toward north";
        if (robot) {
            EXPECT_LT(p->place.z, ground + 3 * U) << "the host's robot falls";
            continue;
        }
        EXPECT_EQ(p->place.x, 0);
        EXPECT_EQ(p->place.y, 0);
        EXPECT_EQ(p->place.z, ground + 3 * U);
        EXPECT_EQ(p->velocity.z, -0x2000) << "the reported vertical speed stands";
        EXPECT_EQ(p->person.current_anim, ORG_ANIM_RUN) << "the reported animation plays";
        // Reported on the ground at the speed floor.
        p->place.z = ground;
        p->velocity.z = -0x4000;
        Run(21, 20);
        EXPECT_EQ(p->hit_points, 100);
        EXPECT_EQ(p->place.z, ground);
    }
    ServerPlayerTable = keptTable;
    NetGame = 0;
    p->flags &= ~DCB_AIRBORNE;
}

TEST_F(PlayerTickTest, AHealthZoneOfMinus5KillsA3HitPointBodyOnThe16thTick)
{
    const uint8_t minus5[8] = { 0xFB, 0xFF, 0, 0, 0, 0, 0, 0 };
    ZoneHere(ORG_ZONE_HEALTH, minus5);
    p->hit_points = 3;
    p->event_handler = Killed;
    Run(1, 15);
    EXPECT_EQ(p->hit_points, 3);
    Run(16, 1);
    EXPECT_EQ(p->hit_points, -2);
    EXPECT_EQ(g_killed, 1);
    EXPECT_EQ(p->damage_source, p);
    Run(17, 1);
    EXPECT_NE(p->flags & DCB_NOT_ALIVE, 0u);
}

TEST_F(PlayerTickTest, AHealthZoneHealsUpToTheMaximumOnly)
{
    const uint8_t plus30[8] = { 30, 0, 0, 0, 0, 0, 0, 0 };
    ZoneHere(ORG_ZONE_HEALTH, plus30);
    p->hit_points = 90;
    Run(16, 1);
    EXPECT_EQ(p->hit_points, 100);
    // Outside the box nothing changes.
    mission_ClearTables();
    Zone(500, 500, 0, 510, 510, 10, ORG_ZONE_HEALTH, plus30);
    p->hit_points = 50;
    Run(32, 1);
    EXPECT_EQ(p->hit_points, 50);
}

TEST_F(PlayerTickTest, AnExitZoneNamesTheNextMissionAndEndsThisOne)
{
    struct Case
    {
        uint8_t value[8];
        const char* file; // null: refused
    } cases[] = {
        { { 'a', 'b', 'c', 0, 0, 0, 0, 0 }, "abc.bms" },
        { { 'm', 'i', 's', 's', 'i', 'o', 'n', '8' }, "mission8.bms" }, // all 8, no zero byte
        { { 'a', '_', 'b', '-', '2', 0, 'x', 'y' }, "a_b-2.bms" }, // cut at the zero byte
        { { '.', '.', '/', 'e', 't', 'c', 0, 0 }, nullptr }, { { 'a', ' ', 'b', 0, 0, 0, 0, 0 }, nullptr },
        { { 'a', '%', 's', 0, 0, 0, 0, 0 }, nullptr }, { { 0, 'x', 0, 0, 0, 0, 0, 0 }, nullptr }, // empty
    };
    for (const Case& c : cases) {
        mission_ClearTables();
        ZoneHere(ORG_ZONE_EXIT, c.value);
        MissionEndCode = 0;
        MissionFileName[0] = 0;
        Run(16, 1);
        if (c.file) {
            EXPECT_STREQ(MissionFileName, c.file);
            EXPECT_EQ(MissionEndCode, 8);
        } else {
            EXPECT_STREQ(MissionFileName, "") << (const char*)c.value;
            EXPECT_EQ(MissionEndCode, 0) << (const char*)c.value;
        }
    }
}

TEST_F(PlayerTickTest, OnlyTheLocalPlayersBodyLeavesByAnExitZone)
{
    const uint8_t abc[8] = { 'a', 'b', 'c', 0, 0, 0, 0, 0 };
    ZoneHere(ORG_ZONE_EXIT, abc);
    LocalPlayer.body = nullptr;
    MissionFileName[0] = 0;
    Run(16, 1);
    EXPECT_EQ(MissionEndCode, 0);
    EXPECT_STREQ(MissionFileName, "");
}

// A fixture mission with one zone of each of the six types around the
// origin, written by the mission tool and read by the game's reader.
TEST_F(PlayerTickTest, ZonesOfAllSixTypesFromAMissionFile)
{
    filestest_Setup();
    const std::string dir = filestest_Dir("zones");
    ASSERT_TRUE(test_WriteFile(dir + "/zones.txt",
        "name \"Zones\"\n"
        "box 1 -10 -10 -10 10 10 10 -5\n"
        "box 2 -10 -10 -10 10 10 10 -7\n"
        "box 3 -10 -10 -10 10 10 10 next\n"
        "box 4 -10 -10 -10 10 10 10 3\n"
        "box 5 -10 -10 -10 10 10 10 11\n"
        "box 6 -10 -10 -10 10 10 10 12\n"));
    ASSERT_EQ(filestest_RunTool("missiontool build " + dir + "/zones.txt " + dir + "/zones.bms"), 0);
    ASSERT_EQ(world_ReadBms((dir + "/zones.bms").c_str(), 1), 1);
    ASSERT_EQ(mission_BoxCount(), 6);
    for (int32_t i = 0; i < 6; i++)
        EXPECT_EQ(mission_Box(i)->type, i + 1);
    // The reader emptied the world: a body at the origin, inside them all.
    p = P(0, 1, 0, 0);
    p->place = { 0, 0, U, 0, 0, 0 };
    p->flags = DCB_PLAYER_BODY;
    p->mana = 20;
    person.mana = 50;
    LocalPlayer.body = p;
    MissionFileName[0] = 0;
    org_ApplyZones(p);
    EXPECT_EQ(p->hit_points, 95);
    EXPECT_EQ(p->mana, 13);
    EXPECT_STREQ(MissionFileName, "next.bms");
    EXPECT_EQ(MissionEndCode, 8);
    person.mana = 0;
}

TEST_F(PlayerTickTest, ASeatedPlayerSlidesOntoTheSeat)
{
    // A vehicle facing +y 8 units east; its "sit" point one unit behind it
    // (so 1 south) at the height of a body standing on the ground (the
    // vehicle has no collision).
    ModelNode sit {};
    str_Copy(sit.name, sizeof sit.name, "sit");
    sit.pos[0] = -U;
    sit.pos[2] = (int32_t)(U + ORG_ROOT_HEIGHT - Z0 * U);
    sit.segment = -1;
    ModelHeader seats {};
    seats.nodes = &sit;
    seats.nodeCount = 1;
    Dcb* v = M(0, &vehicle, 8, 0, 0);
    v->model = &seats;
    v->place.yaw = 0x40000000u;
    ASSERT_TRUE(dcb_AllocAiData(p));
    ASSERT_EQ(org_CanExitAt(p, v, 1), 1);
    const FixedVec seat = At(8, -1, 0);

    // One update: 1/16 of the way across, the body a sixteenth of a quarter
    // turn round.
    const int32_t x0 = p->place.x, y0 = p->place.y;
    Run(1, 1);
    EXPECT_EQ(p->place.x, x0 + (seat.x - x0) / 16);
    EXPECT_EQ(p->place.y, y0 + (seat.y - y0) / 16);
    EXPECT_NEAR(person_PoseWords(p)->bodyHeading, 0x04000000, 0x100);
    EXPECT_NEAR((int32_t)p->place.yaw, 0x04000000, 0x100);

    // Within 1/16 unit it sits on the point, facing the vehicle's way, and
    // keeps its seat.
    p->place.x = seat.x + 0xFFF;
    p->place.y = seat.y - 0xFFF;
    Run(2, 1);
    EXPECT_EQ(p->place.x, seat.x);
    EXPECT_EQ(p->place.y, seat.y);
    EXPECT_NEAR(person_PoseWords(p)->bodyHeading, 0x40000000, 0x100);
    EXPECT_EQ(org_GetSeatVehicle(p), v);
}

TEST_F(PlayerTickTest, APlayersBodyTurnsAroundAfterItsYaw)
{
    // The player's body has no AI record; turned half round it stays turned
    // and its heading (which its steps follow) comes round after it.
    ASSERT_EQ(p->ai_data, nullptr);
    person_PoseWords(p)->bodyHeading = 0;
    p->place.yaw = 0x80000000u;
    Run(1, 200);
    EXPECT_EQ((uint32_t)p->place.yaw, 0x80000000u) << "the yaw was pulled back toward the old heading";
    const int32_t gap = (int32_t)((uint32_t)person_PoseWords(p)->bodyHeading - 0x80000000u);
    EXPECT_LE(std::abs(gap), 0x04000000) << "the heading stayed behind: " << gap;
}

} // namespace
