// Falling objects, ground height, a body's collision response (spheres,
// pushes, hurt, team and ladder volumes, people kept apart) and the touch
// rules of the flag items, with expected values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "mp/gamelimits.h"
#include "mp/server.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "terrain/env.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/segment.h"
#include "world/world.h"

namespace {

const int32_t U = 65536;

// Volumes in world space (the nodes stand at the origin unturned): boxes
// whose six planes hold the outside positive.
struct Shape
{
    VolumePlane planes[4][6] {};
    CollisionVolume volumes[4] {};
    CollNode nodes[4] {};
    CollShape shape {};
};
Shape g_shapes[2];
Dcb* g_shapeOwner[2];

const CollShape* ShapeOf(Dcb* o)
{
    for (int i = 0; i < 2; i++)
        if (o == g_shapeOwner[i] && g_shapes[i].shape.nodeCount) return &g_shapes[i].shape;
    return nullptr;
}

class MoveBodyTest : public ::testing::Test
{
protected:
    ItemDef objectDef {}, personDef {};
    Dcb* wall = nullptr;
    Dcb* body = nullptr;
    Dcb* nearList[2] {};
    std::vector<uint16_t> heights;

    void SetUp() override
    {
        math_InitSinTable();
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        svclog_Clear();
        NetGame = 0;
        LocalServer = 1;
        NetGameType = 1;
        MissionOver = 0;
        ServerRoundState = 0;
        for (Shape& sh : g_shapes) sh = Shape {};
        objectDef.kind = ITEM_OBJECT;
        personDef.kind = ITEM_PERSON;
        wall = &DItems[0];
        wall->type_index = 1;
        wall->def = &objectDef;
        wall->radius = 20 * U;
        DItemCount = 1;
        g_shapeOwner[0] = wall;
        g_shapeOwner[1] = nullptr;
        body = &OItems[0];
        body->type_index = 1;
        body->def = &personDef;
        body->flags = DCB_PLAYER_BODY;
        body->hit_points = 100;
        OItemCount = 1;
        nearList[0] = wall;
        body->near_first = nearList;
        body->near_count = 1;
        coll_ShapeOf = ShapeOf;
    }
    void TearDown() override
    {
        coll_ShapeOf = coll_ModelShape;
        LocalPlayer.object = nullptr;
        NetGame = LocalServer = 0;
        NetGameType = 0;
        polytrn_ClearState(&Terrain);
        EnvSettings.waterHeight = 0;
        world_Clear();
        dcb_FreePools();
    }
    // Box volume n of shape s: x0..x1, y0..y1, z0..z1.
    void Box(int s, int n, int32_t type, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1)
    {
        Shape& sh = g_shapes[s];
        VolumePlane* p = sh.planes[n];
        // The first plane faces +x: a ladder faces along its first plane.
        p[0] = { { U, 0, 0 }, -x1 };
        p[1] = { { -U, 0, 0 }, x0 };
        p[2] = { { 0, U, 0 }, -y1 };
        p[3] = { { 0, -U, 0 }, y0 };
        p[4] = { { 0, 0, U }, -z1 };
        p[5] = { { 0, 0, -U }, z0 };
        CollisionVolume& v = sh.volumes[n];
        v = {};
        v.type = type;
        const int32_t box[6] = { x0, x1, y0, y1, z0, z1 };
        memcpy(v.box, box, sizeof box);
        v.planeCount = 6;
        v.planes = p;
        CollNode& node = sh.nodes[n];
        node = {};
        math_FixedIdentity(&node.matrix);
        const int32_t big[6] = { -64 * U, 64 * U, -64 * U, 64 * U, -64 * U, 64 * U };
        memcpy(node.box, big, sizeof big);
        node.volumeCount = 1;
        node.volumes = &v;
        if (sh.shape.nodeCount <= n) sh.shape = { n + 1, sh.nodes };
    }
    // A wall whose near face stands at x = face, tall and wide.
    void Wall(int32_t face, int32_t type = VOL_SOLID) { Box(0, 0, type, face, face + 4 * U, -8 * U, 8 * U, -8 * U, 8 * U); }
    // Flat terrain at height h (a multiple of 256) over the whole map.
    void FlatTerrain(int32_t h)
    {
        polytrn_ClearState(&Terrain);
        heights.assign(1 << 20, (uint16_t)(h >> 8));
        Terrain.SectorMap[0][0] = 1;
        Terrain.SectorMap[0][1] = 3;
        Terrain.SectorMap[1][0] = 2;
        Terrain.SectorMap[1][1] = 4;
        Terrain.heightField = heights.data();
    }
    int32_t Move() { return move_MoveWithCollision(body, 0x10000, 0x1C000); }
    // A thrown object in MITEMS whose own move function is the empty one.
    ItemDef thrownDef {};
    Dcb* Thrown()
    {
        thrownDef.move_fn = move_Empty;
        Dcb* o = &MItems[0];
        o->type_index = 1;
        o->def = &thrownDef;
        MItemCount = 1;
        return o;
    }
};

// ---- falling ----

TEST_F(MoveBodyTest, ACrateDroppedFromTenUnitsLandsOnTheNinetiethTick)
{
    FlatTerrain(0);
    Dcb* crate = &MItems[0];
    crate->type_index = 1;
    crate->def = &objectDef;
    crate->place = { 3 * U, 4 * U, 10 * U, 0, 0, 0 };
    crate->velocity = { 100, 0, 0 };
    crate->move_fn = move_Fall;
    // z after n ticks: 10.0 - 167 x n (n - 1) / 2, while that is above the ground.
    for (int tick = 1; tick < 90; tick++) move_Fall(crate);
    EXPECT_EQ(crate->place.z, 10 * U - 167 * 89 * 88 / 2); // 1388
    EXPECT_EQ(crate->velocity.z, -167 * 89);
    EXPECT_EQ(crate->place.x, 3 * U + 89 * 100);
    EXPECT_EQ(crate->prev_place.z, 10 * U - 167 * 88 * 87 / 2);
    EXPECT_EQ(crate->move_fn, move_Fall);
    move_Fall(crate);
    EXPECT_EQ(crate->place.z, 0);
    EXPECT_EQ(crate->place.x, 3 * U + 89 * 100); // no sideways step on the landing tick
    EXPECT_EQ(crate->velocity.x, 0);
    EXPECT_EQ(crate->velocity.z, 0);
    EXPECT_EQ(crate->support, nullptr);
    EXPECT_EQ(crate->move_fn, move_RideSupport);
    EXPECT_EQ(crate->transform.m[2][3], 0);
}

TEST_F(MoveBodyTest, WhatALandedObjectMovesWithAfterwards)
{
    FlatTerrain(2 * U);
    struct Row
    {
        int32_t id;
        int hasDef;
        DcbMoveFn expected;
    } rows[] = {
        { 4091, 1, nullptr }, // flag items on the terrain keep still
        { 4093, 1, nullptr },
        { 4095, 1, nullptr },
        { 2001, 1, move_RideSupport },
        { 0, 0, nullptr },
    };
    for (const Row& r : rows) {
        Dcb* o = &MItems[1];
        memset(o, 0, sizeof *o);
        ItemDef def {};
        def.id = r.id;
        o->type_index = 1;
        o->def = r.hasDef ? &def : nullptr;
        o->place = { 0, 0, 2 * U + 100, 0, 0, 0 };
        o->velocity.z = -200;
        o->move_fn = move_Fall;
        move_Fall(o);
        EXPECT_EQ(o->place.z, 2 * U) << r.id;
        EXPECT_EQ(o->move_fn, r.expected) << r.id;
    }
}

TEST_F(MoveBodyTest, IndoorsTheTerrainIsNotTheGround)
{
    FlatTerrain(5 * U);
    const FixedVec p = { U, U, 10 * U };
    Dcb* out = wall;
    EXPECT_EQ(move_GroundHeight(&p, nullptr, &out, 0), 5 * U);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(move_GroundHeight(&p, nullptr, nullptr, 1), 10 * U); // nothing below: the point itself
}

// A roof slab 3.0 to 3.5 over a building at the origin, and what stands under a point.
TEST_F(MoveBodyTest, TheGroundUnderARoofAndOnTheTerrain)
{
    Box(0, 0, VOL_SOLID, -4 * U, 4 * U, -4 * U, 4 * U, 3 * U, 3 * U + U / 2);
    objectDef.kind = ITEM_BUILDING;
    Dcb* crate = &MItems[0];
    crate->type_index = 1;
    crate->def = &objectDef;
    crate->radius = 2 * U;
    crate->place = { 2 * U, 0, 4 * U, 0, 0, 0 };
    MItemCount = 1;
    g_shapeOwner[1] = crate;
    Box(1, 0, VOL_SOLID, U, 3 * U, -U, U, 3 * U + U / 2, 5 * U); // standing on the roof at x 1..3
    struct Row
    {
        const char* what;
        int32_t x, z, terrain;
        Dcb* ignore;
        int ignoreTerrain;
        int32_t expected;
        Dcb* expectedOut;
    } rows[] = {
        { "above the roof", -2 * U, 10 * U, U, nullptr, 0, 3 * U + U / 2, wall },
        { "terrain higher than the roof", -2 * U, 10 * U, 5 * U, nullptr, 0, 5 * U, wall },
        { "roof indoors", -2 * U, 10 * U, 5 * U, nullptr, 1, 3 * U + U / 2, wall },
        { "under the roof", -2 * U, 2 * U, U, nullptr, 0, U, nullptr },
        { "the asker is the building", -2 * U, 10 * U, U, wall, 0, U, nullptr },
        { "a crate on the roof is higher", 2 * U, 10 * U, U, nullptr, 0, 5 * U, crate },
        { "beside the building", 6 * U, 10 * U, U, nullptr, 0, U, nullptr },
    };
    for (const Row& r : rows) {
        FlatTerrain(r.terrain);
        const FixedVec p = { r.x, 0, r.z };
        Dcb* out = body;
        EXPECT_EQ(move_GroundHeight(&p, r.ignore, &out, r.ignoreTerrain), r.expected) << r.what;
        EXPECT_EQ(out, r.expectedOut) << r.what;
    }
}

TEST_F(MoveBodyTest, ObjectsLandingOnObjectsRideThemUnlessTheyAreWrecks)
{
    FlatTerrain(0);
    Box(0, 0, VOL_SOLID, -4 * U, 4 * U, -4 * U, 4 * U, 0, 2 * U);
    ItemDef flagDef {}, crateDef {};
    flagDef.id = 4091;
    crateDef.id = 2001;
    struct Row
    {
        ItemDef* def;
        uint32_t supportFlags;
        DcbMoveFn expected;
    } rows[] = {
        { &flagDef, 0, move_RideSupport },
        { &flagDef, DCB_NOT_ALIVE, move_RideSupport },
        { &crateDef, 0, move_RideSupport },
        { &crateDef, DCB_NOT_ALIVE, move_FollowSupport },
    };
    for (const Row& r : rows) {
        wall->flags = r.supportFlags;
        Dcb* o = &MItems[0];
        memset(o, 0, sizeof *o);
        o->type_index = 1;
        o->def = r.def;
        o->place = { U, 0, 2 * U + 100, 0, 0, 0 };
        o->velocity.z = -200;
        MItemCount = 1;
        move_Fall(o);
        EXPECT_EQ(o->place.z, 2 * U) << r.def->id << " " << r.supportFlags;
        EXPECT_EQ(o->support, wall);
        EXPECT_EQ(o->move_fn, r.expected) << r.def->id << " " << r.supportFlags;
    }
}

// ---- bouncing ----

TEST_F(MoveBodyTest, AThrownObjectFliesSlowsAndComesToRest)
{
    Dcb* o = Thrown();
    o->place = { -20 * U, 0, 10 * U, 0, 0, 0 };
    o->velocity = { 0x1000, -0x400, 0x800 };
    o->bounce_count = 16;
    o->move_fn = move_Bounce;
    move_Bounce(o);
    // Nothing in the way: one velocity on, a 64th less sideways, 334 less upwards.
    EXPECT_EQ(o->place.x, -20 * U + 0x1000);
    EXPECT_EQ(o->place.y, -0x400);
    EXPECT_EQ(o->place.z, 10 * U + 0x800);
    EXPECT_EQ(o->velocity.x, 0x1000 - 0x40);
    EXPECT_EQ(o->velocity.y, -0x400 + 0x10);
    EXPECT_EQ(o->velocity.z, 0x800 - 334);
    EXPECT_EQ(o->prev_place.x, -20 * U);
    // Still with no bounces left: back to its own move function at once.
    o->velocity = { 0, 0, 0 };
    o->bounce_count = 0;
    move_Bounce(o);
    EXPECT_EQ(o->move_fn, move_Empty);
    // A fall to the terrain stops there.
    FlatTerrain(10 * U);
    o->move_fn = move_Bounce;
    o->bounce_count = 3;
    o->velocity = { 0x100, 0, -0x8000 };
    move_Bounce(o);
    EXPECT_EQ(o->place.z, 10 * U);
    EXPECT_EQ(o->velocity.x, 0);
    EXPECT_EQ(o->velocity.z, 0);
}

// A thin wall (x 2.0 to 2.25) in the way of something thrown at half a unit a
// tick: it turns back at the wall and never comes out on the far side.
TEST_F(MoveBodyTest, AThrownObjectNeverPassesThroughAWall)
{
    Box(0, 0, VOL_SOLID, 2 * U, 2 * U + U / 4, -4 * U, 4 * U, -4 * U, 8 * U);
    Dcb* o = Thrown();
    o->place = { 0, 0, 4 * U, 0, 0, 0 };
    o->velocity = { U / 2, 0, 0 };
    o->bounce_count = 16;
    int32_t most = o->place.x;
    int turned = 0;
    for (int tick = 0; tick < 40 && o->move_fn != move_Empty; tick++) {
        o->move_fn = move_Bounce;
        move_Bounce(o);
        if (o->place.x > most) most = o->place.x;
        if (o->velocity.x < 0) turned = 1;
    }
    EXPECT_LE(most, 2 * U);
    EXPECT_EQ(turned, 1);
    EXPECT_EQ(o->bounce_count, 15); // one hit
    EXPECT_EQ(o->lean, 1); // the turned-round mark
}

TEST_F(MoveBodyTest, ABounceReflectsOnTheHitPolygon)
{
    // The hit object's box model: the face whose normal points up.
    GpmBoxCollision box;
    const float lo[3] = { -1, -1, -1 }, hi[3] = { 1, 1, 1 };
    gpm_BuildBoxCollision(&box, lo, hi);
    ModelHeader model {};
    model.collision = &box.model;
    wall->model = &model;
    coll_ShapeOf = coll_ModelShape;
    int32_t up = -1;
    for (int32_t i = 0; i < box.part.faceCount; i++)
        if (box.part.normals[box.part.faces[i].normal].z == 16384) up = i;
    ASSERT_GE(up, 0);
    SegmentTest seg {};
    seg.hitPolygon = up;
    Dcb* o = &MItems[0];
    o->velocity = { 100, 0, -1000 };
    move_BounceOffModel(o, &seg, wall);
    // v - 1.37 (v . n) n, then 0.9 of it: (100, 0, -1000 + 1370) x 0.9, truncated.
    EXPECT_EQ(o->velocity.x, 89);
    EXPECT_EQ(o->velocity.y, 0);
    EXPECT_EQ(o->velocity.z, 332);

    // No such polygon: the horizontal velocity turns round, once.
    seg.hitPolygon = 99;
    o->velocity = { 100, -50, -1000 };
    move_BounceOffModel(o, &seg, wall);
    EXPECT_EQ(o->velocity.x, -100);
    EXPECT_EQ(o->velocity.y, 50);
    EXPECT_EQ(o->velocity.z, -1000);
    move_BounceOffModel(o, &seg, wall);
    EXPECT_EQ(o->velocity.x, -100);
    wall->model = nullptr;
}

// ---- the body ----

// The lowered body at the origin against a wall whose face stands at x = F:
// the spheres that reach past F push the body back by what they overlap.
TEST_F(MoveBodyTest, TheBodysSpheresFromItsHeights)
{
    struct Row
    {
        const char* what;
        int32_t lower, upper, lean;
        uint32_t flags;
        int remoteOnHost;
        int32_t face;
        int32_t expectedX;
    } rows[] = {
        // r1 = 1.0 / 2 = 0x8000, r2 = 0.75 / 2 + 1 / 16 = 0x7000: only the lower one reaches 0x7800.
        { "standing", 0x10000, 0x1C000, 0, 0, 0, 0x7800, -0x800 },
        { "standing, both reach", 0x10000, 0x1C000, 0, 0, 0, 0x6000, -(0x2000 + 0x1000) },
        // r2 = 0x1200 is below the floor 0xE000 - 0x2400: r2 = 0xBC00, r1 = 0 -> at least 0x1800.
        { "small body", 0x2000, 0x4000, 0, 0, 0, 0xB000, -0xC00 },
        { "small body, lower sphere", 0x2000, 0x4000, 0, 0, 0, 0x1000, -(0x800 + 0xAC00) },
        // A quarter-turn lean widens r2 by 3 x 0.75 / 8 = 0x4800.
        { "leaning", 0x10000, 0x1C000, 0x40000000, 0, 0, 0xA000, -0x1800 },
        // Both 0x6200; on a ladder only the first sphere of a touched node pushes.
        { "on a ladder", 0x10000, 0x1C000, 0, DCB_ON_LADDER, 0, 0x6000, -0x200 },
        { "remote body on the host", 0x10000, 0x1C000, 0, 0, 1, 0x6000, -0x400 },
    };
    for (const Row& r : rows) {
        Wall(r.face);
        body->place = { 0, 0, 0, 0, 0, 0 };
        body->prev_place = body->place;
        body->lean = r.lean;
        body->flags = DCB_PLAYER_BODY | r.flags;
        NetGame = r.remoteOnHost;
        LocalPlayer.object = r.remoteOnHost ? nullptr : body;
        move_MoveWithCollision(body, r.lower, r.upper);
        EXPECT_EQ(body->place.x, r.expectedX) << r.what;
        EXPECT_EQ(body->place.y, 0) << r.what;
        EXPECT_EQ(body->place.z, 0) << r.what;
        EXPECT_EQ(MoveState.contact, 1) << r.what;
        EXPECT_FALSE(body->flags & DCB_ON_LADDER) << r.what; // no ladder renewed it
    }
}

TEST_F(MoveBodyTest, FloorsNeverLiftABodyAndCeilingsEndAJump)
{
    // A slab under the feet reaching into the lower sphere: a push mostly down is dropped whole.
    Box(0, 0, VOL_SOLID, -4 * U, 4 * U, -4 * U, 4 * U, -4 * U, 0xE666);
    body->place = { 0, 0, 0, 0, 0, 0 };
    // Its top is what the body stands on (0.9 above the feet, to a raw unit
    // of the segment's rounding): the caller lifts it there.
    EXPECT_NEAR(Move(), -0xE666, 2);
    EXPECT_EQ(body->place.x, 0);
    EXPECT_EQ(body->place.z, 0);
    EXPECT_EQ(MoveState.contact, 1);

    // A ceiling at 1.5: the spheres (tops 1.5625 and 1.875) go down by 0x1000 + 0x6000,
    // and a rising jump falls from here on.
    Box(0, 0, VOL_SOLID, -4 * U, 4 * U, -4 * U, 4 * U, 0x18000, 4 * U);
    body->place = { 0, 0, 0, 0, 0, 0 };
    body->flags |= DCB_AIRBORNE;
    body->velocity.z = 0x1600;
    Move();
    EXPECT_EQ(body->place.z, -0x7000);
    EXPECT_EQ(body->velocity.z, -167);
    // Not jumping: pushed down, the velocity stays.
    body->place = { 0, 0, 0, 0, 0, 0 };
    body->flags &= ~DCB_AIRBORNE;
    body->velocity.z = 0x1600;
    Move();
    EXPECT_EQ(body->place.z, -0x7000);
    EXPECT_EQ(body->velocity.z, 0x1600);
}

TEST_F(MoveBodyTest, HurtVolumesCostHitPointsOnTheAuthorityOnly)
{
    struct Row
    {
        int32_t type;
        int server;
        int16_t before, after;
    } rows[] = {
        { VOL_HURT1, 1, 30, 29 },
        { VOL_HURT6, 1, 30, 24 },
        { VOL_HURT50, 1, 30, -20 },
        { VOL_HURT50, 1, 0, 0 }, // nothing left to take
        { VOL_HURT50, 0, 30, 30 }, // a client waits for the host
    };
    for (const Row& r : rows) {
        Box(0, 0, r.type, -U, U, -U, U, 0, 2 * U);
        body->place = { 0, 0, 0, 0, 0, 0 };
        body->hit_points = r.before;
        body->damage_source = nullptr;
        LocalServer = r.server;
        NetGame = !r.server;
        Move();
        EXPECT_EQ(body->hit_points, r.after) << r.type << " " << r.before;
        EXPECT_EQ(body->damage_source, r.after != r.before ? body : nullptr);
        EXPECT_EQ(body->place.x, 0); // hurt volumes do not push
    }
}

TEST_F(MoveBodyTest, TeamChangeVolumesActOutsideDeathmatchKingAndFlagMatch)
{
    objectDef.attrib = ITEMA_CHANGE_TEAM;
    Box(0, 0, VOL_TEAM, -U, U, -U, U, 0, 2 * U);
    body->side = 2;
    // The volume takes the toucher's side.
    for (int32_t type = 0; type <= 9; type++) {
        wall->team = 1;
        NetGameType = type;
        body->place = { 0, 0, 0, 0, 0, 0 };
        Move();
        const int acts = type != 0 && type != 4 && type != 9;
        EXPECT_EQ(wall->team, acts ? 2 : 1) << type;
    }
    NetGameType = 1;
    struct Gate
    {
        int32_t* word;
        int32_t value;
    } gates[] = { { &MissionOver, 1 }, { &ServerRoundState, 2 } };
    for (const Gate& g : gates) {
        wall->team = 1;
        *g.word = g.value;
        Move();
        EXPECT_EQ(wall->team, 1);
        *g.word = 0;
    }
    wall->team = 1;
    body->hit_points = 0;
    Move();
    EXPECT_EQ(wall->team, 1);
}

TEST_F(MoveBodyTest, AnAiBodyStandingStillDoesItsCollisionWorkInThirteenTicksOfTwentyFive)
{
    // A hurt volume costs a hit point on every tick that does the work.
    Box(0, 0, VOL_HURT1, -U, U, -U, U, 0, 2 * U);
    body->flags = 0;
    body->place = { 0, 0, 0, 0, 0, 0 };
    body->prev_place = body->place;
    for (int tick = 0; tick < 25; tick++) Move();
    EXPECT_EQ(body->hit_points, 100 - 13);
    for (int tick = 0; tick < 25; tick++) Move();
    EXPECT_EQ(body->hit_points, 100 - 26);
    // Moving it does the work every tick.
    for (int tick = 0; tick < 5; tick++) {
        body->prev_place.x = body->place.x - 1;
        Move();
    }
    EXPECT_EQ(body->hit_points, 100 - 31);
}

int g_touched;
void CountTouch(Dcb*, int32_t event, int32_t)
{
    if (event == DCBEV_TOUCHED) g_touched++;
}

TEST_F(MoveBodyTest, RegionsMakeTheBodyIndoorsAndDoorsHearItsTouch)
{
    objectDef.kind = ITEM_BUILDING;
    wall->event_handler = CountTouch;
    // A region volume of code 4 (bits 4 ^ 6 = 0x2: indoors).
    Box(0, 0, VOL_REGION, -U, U, -U, U, 0, 2 * U);
    coll_SetVolumeValue(&g_shapes[0].volumes[0], 4);
    LocalPlayer.object = body;
    LocalIndoorBits = 0x4;
    body->place = { 0, 0, 0, 0, 0, 0 };
    Move();
    EXPECT_TRUE(body->flags & DCB_INDOORS);
    EXPECT_EQ(LocalIndoorBits, 0x2); // cleared, then the region's bits
    EXPECT_EQ(body->region_entries[0], coll_RegionEntry(0, 0));
    EXPECT_EQ(g_touched, 0);
    // Out of it: no longer indoors.
    body->place = { 5 * U, 0, 0, 0, 0, 0 };
    Move();
    EXPECT_FALSE(body->flags & DCB_INDOORS);
    EXPECT_EQ(LocalIndoorBits, 0);
    // A door trigger hears the touch (event 6).
    Box(0, 0, VOL_DOOR, -U, U, -U, U, 0, 2 * U);
    body->place = { 0, 0, 0, 0, 0, 0 };
    Move();
    EXPECT_EQ(g_touched, 1);
    // A type 6 volume marks the body for the tick.
    Box(0, 0, VOL_MARK6, -U, U, -U, U, 0, 2 * U);
    Move();
    EXPECT_TRUE(body->flags & DCB_TOUCHED_MARK6);
}

// The ladder's first plane faces +x: its facing is a half turn.
TEST_F(MoveBodyTest, APlayerEntersALadderFacingItWithinSixtyDegrees)
{
    EnvSettings.waterHeight = -10 * U;
    const uint32_t ladderYaw = 0x80000000u;
    const uint32_t deg = 11930464u;
    struct Row
    {
        const char* what;
        uint32_t yaw;
        int32_t pitch;
        int32_t top; // the volume's top: the ladder's top is 1.0 below it
        int enters;
    } rows[] = {
        { "facing it, looking up", ladderYaw, 0x100000, 4 * U, 1 },
        { "59 degrees off", ladderYaw + 59 * deg, 0x100000, 4 * U, 1 },
        { "61 degrees off", ladderYaw + 61 * deg, 0x100000, 4 * U, 0 },
        { "61 degrees the other way", ladderYaw - 61 * deg, 0x100000, 4 * U, 0 },
        { "facing it, looking down", ladderYaw, -0x100000, 4 * U, 0 },
        // Above the ladder's top any facing climbs down, looking down.
        { "from the top, turned away", 0, -0x100000, 0xC000, 1 },
        { "from the top, looking up", 0, 0x100000, 0xC000, 0 },
    };
    for (const Row& r : rows) {
        Box(0, 0, VOL_LADDER, -U / 2, U / 2, -U / 2, U / 2, -U, r.top);
        body->place = { 0, 0, 0, r.yaw, (uint32_t)r.pitch, 0 };
        body->prev_place = body->place;
        body->flags = DCB_PLAYER_BODY;
        Move();
        EXPECT_EQ((body->flags & DCB_ON_LADDER) != 0, r.enters) << r.what;
        if (r.enters) {
            // Onto the ladder: 0x5000 up below its top, 1.0 down above it.
            EXPECT_EQ(body->place.z, r.top - U > 0 ? 0x5000 : -U) << r.what;
            EXPECT_EQ(body->prev_place.pitch, CollState.ladderPitch) << r.what;
        } else {
            EXPECT_EQ(body->place.z, 0) << r.what;
            EXPECT_EQ(body->place.x, 0) << r.what;
        }
    }
    // An AI body climbs only with its ladder option.
    body->flags = 0;
    body->place = { 0, 0, 0, ladderYaw, 0x100000, 0 };
    body->prev_place = { 1, 0, 0, ladderYaw, 0x100000, 0 };
    Move();
    EXPECT_FALSE(body->flags & DCB_ON_LADDER);
}

TEST_F(MoveBodyTest, PeopleOutOfContactEaseApart)
{
    body->near_count = 0;
    body->radius = U;
    body->region_entries[0] = 0x12345;
    Dcb* other = &OItems[1];
    other->type_index = 1;
    other->radius = U;
    OItemCount = 2;
    // r = (1.0 + 1.0) x 30 / 100 = 39321; at 0.25 apart each step is (39321 - 16384) / 4.
    struct Row
    {
        int32_t otherX, otherZ;
        uint32_t otherFlags;
        int32_t expectedX;
    } rows[] = {
        { 0x4000, U, 0, -5734 }, // other feet level with ours (its z is our lowered z + lower)
        { -0x4000, U, 0, 5734 },
        { 0x4000, U + 39322, 0, 0 }, // too far above
        { 39322, U, 0, 0 },
        { 0x4000, U, DCB_NOT_ALIVE, 0 },
    };
    for (const Row& r : rows) {
        body->place = { 0, 0, 0, 0, 0, 0 };
        other->place = { r.otherX, 0, r.otherZ, 0, 0, 0 };
        other->flags = r.otherFlags;
        Move();
        EXPECT_EQ(body->place.x, r.expectedX) << r.otherX << " " << r.otherZ;
        EXPECT_EQ(body->place.y, 0);
    }
    EXPECT_EQ(body->region_entries[0], 0x12345u); // no near list: the entries stay
}

TEST_F(MoveBodyTest, TheResultIsTheHeightAboveTheTerrain)
{
    FlatTerrain(3 * U);
    body->near_count = 0;
    body->place = { 0, 0, 3 * U + 0x2345, 0, 0, 0 };
    EXPECT_EQ(Move(), 0x2345);
    body->place = { 0, 0, 3 * U - 0x100, 0, 0, 0 };
    EXPECT_EQ(Move(), -0x100);
}

// A crate 0.5 high under the body: its top is what the body stands on.
TEST_F(MoveBodyTest, ABodyStandsOnTheTopOfANearObject)
{
    FlatTerrain(0);
    Box(0, 0, VOL_SOLID, -U, U, -U, U, 0, U / 2);
    struct Row
    {
        const char* what;
        int32_t x, feet;
        uint32_t attrib;
        int32_t expected;
        Dcb* support;
    } rows[] = {
        { "on it", 0, U / 2 + 0x100, 0, 0x100, wall },
        { "sunk a little into it", 0, U / 2 - 0x1000, 0, -0x1000, wall },
        { "beside it", 3 * U, U / 2 + 0x100, 0, U / 2 + 0x100, nullptr },
        { "a power-up carries nobody", 0, U / 2 + 0x100, ITEMA_POWERUP, U / 2 + 0x100, nullptr },
    };
    for (const Row& r : rows) {
        objectDef.attrib = r.attrib;
        body->place = { r.x, 0, r.feet, 0, 0, 0 };
        body->support = body;
        EXPECT_EQ(Move(), r.expected) << r.what;
        EXPECT_EQ(body->support, r.support) << r.what;
    }
}

// ---- flag items ----

TEST_F(MoveBodyTest, FlagItemsAreReturnedTakenAndCaptured)
{
    ItemDef itemDef {}, carriedDef {};
    Dcb* item = &MItems[0];
    Dcb* flag = &MItems[1];
    MItemCount = 2;
    struct Row
    {
        int32_t item, side, carried, gameType;
        const char* expected; // the one call made, or "" for none
    } rows[] = {
        { 4091, 1, 0, 1, "dcb_ReturnHome 256" },
        { 4091, 2, 0, 1, "dcb_PickUp 0 256" },
        { 4093, 2, 0, 1, "dcb_ReturnHome 256" },
        { 4093, 1, 0, 1, "dcb_PickUp 0 256" },
        { 4093, 1, 4095, 1, "" }, // already carrying one
        { 4095, 3, 0, 1, "dcb_PickUp 0 256" },
        { 4098, 1, 4093, 1, "server_FlagCaptured 0 257" },
        { 4098, 1, 4095, 1, "server_FlagCaptured 0 257" },
        { 4098, 1, 4091, 1, "" },
        { 4098, 2, 4093, 1, "" },
        { 4098, 2, 4093, 9, "server_FlagCaptured 0 257" }, // flag match: any side
        { 4100, 2, 4091, 1, "server_FlagCaptured 0 257" },
        { 4100, 2, 4095, 1, "server_FlagCaptured 0 257" },
        { 4100, 1, 4091, 1, "" },
        { 4102, 4, 4095, 1, "server_FlagCaptured 0 257" },
        { 4102, 3, 4095, 1, "" },
        { 4103, 3, 4095, 1, "server_FlagCaptured 0 257" },
        { 4103, 3, 4091, 1, "" },
        { 2001, 1, 0, 1, "" },
    };
    for (const Row& r : rows) {
        svclog_Clear();
        itemDef.id = r.item;
        item->type_index = 1;
        item->def = &itemDef;
        item->link = nullptr;
        item->flags = 0;
        carriedDef.id = r.carried;
        flag->type_index = 1;
        flag->def = &carriedDef;
        body->carried = r.carried ? flag : nullptr;
        body->side = (int8_t)r.side;
        body->flags2 = 0x80000;
        body->protection = 7;
        NetGameType = r.gameType;
        move_TouchItem(body, item);
        const std::string want = r.expected;
        // A capture also sends the flag home (its stand-in logs that too).
        const int32_t home = want.rfind("server_FlagCaptured", 0) == 0 ? svclog_CountPrefix("dcb_ReturnHome") : 0;
        EXPECT_EQ(svclog_Count() - home, want.empty() ? 0 : 1) << r.item << " side " << r.side;
        if (!want.empty()) {
            EXPECT_EQ(std::string(svclog_Line(0)), want) << r.item << " side " << r.side;
        }
        if (want.rfind("dcb_PickUp", 0) == 0) {
            EXPECT_EQ(body->carried, item);
            EXPECT_EQ(item->link, body);
            EXPECT_TRUE(item->flags & DCB_INACTIVE);
            EXPECT_EQ(body->protection, 0);
        }
    }
}

TEST_F(MoveBodyTest, OnlyAMovingLivingPlayerOnTheAuthorityTouches)
{
    ItemDef takeable {};
    takeable.id = 2001;
    takeable.attrib = ITEMA_TAKEABLE;
    Dcb* item = &MItems[0];
    item->type_index = 1;
    item->def = &takeable;
    MItemCount = 1;
    struct Row
    {
        uint32_t control, flags;
        int server;
        int taken;
    } rows[] = {
        { 0x80000, DCB_PLAYER_BODY, 1, 1 },
        { 0x100000, DCB_PLAYER_BODY, 1, 1 },
        { 0, DCB_PLAYER_BODY, 1, 0 },
        { 0x80000, DCB_PLAYER_BODY | DCB_NOT_ALIVE, 1, 0 },
        { 0x80000, DCB_PLAYER_BODY, 0, 0 },
        { 0x80000, 0, 1, 0 }, // AI people do not pick things up
    };
    for (const Row& r : rows) {
        body->carried = nullptr;
        item->link = nullptr;
        body->flags2 = r.control;
        body->flags = r.flags;
        LocalServer = r.server;
        move_TouchItem(body, item);
        EXPECT_EQ(body->carried == item, r.taken) << r.control << " " << r.flags << " " << r.server;
    }
}

TEST_F(MoveBodyTest, AStaleCarryIsLetGoAtABase)
{
    ItemDef base {};
    base.id = 4098;
    Dcb* item = &MItems[0];
    item->type_index = 1;
    item->def = &base;
    Dcb* stale = &MItems[1];
    stale->link = body;
    MItemCount = 2;
    body->carried = stale;
    body->side = 1;
    body->flags2 = 0x80000;
    move_TouchItem(body, item);
    EXPECT_EQ(body->carried, nullptr);
    EXPECT_EQ(stale->link, nullptr);
    EXPECT_EQ(svclog_Count(), 0);
}

} // namespace
