// Collision volumes: plane tests, pushes out of solids, ladders, door
// triggers, interior regions that make objects indoors, door nodes that AI
// bodies pass through, and the volumes of a real model in its object's pose.
#include "world/coll.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

namespace {

const int32_t UNIT = 65536;

// A cube of half size 1 unit around the node origin: six planes n . p + d > 0 outside.
VolumePlane g_cube[6] = {
    { { UNIT, 0, 0 }, -UNIT }, { { -UNIT, 0, 0 }, -UNIT }, { { 0, UNIT, 0 }, -UNIT },
    { { 0, -UNIT, 0 }, -UNIT }, { { 0, 0, UNIT }, -UNIT }, { { 0, 0, -UNIT }, -UNIT },
};

struct Shape
{
    CollisionVolume volumes[2] {};
    CollNode nodes[2] {};
    CollShape shape {};
};
Shape g_shape;
const CollShape* ShapeOf(Dcb*) { return &g_shape.shape; }

CollisionVolume Volume(int32_t type, int32_t value, VolumePlane* planes = g_cube)
{
    CollisionVolume v {};
    v.type = type;
    coll_SetVolumeValue(&v, value);
    const int32_t box[6] = { -UNIT, UNIT, -UNIT, UNIT, -UNIT, UNIT };
    memcpy(v.box, box, sizeof box);
    v.planeCount = 6;
    v.planes = planes;
    return v;
}

struct Body
{
    int32_t push[4] = { 9, 9, 9, 9 };
    uint32_t contacts = 0xFFFF;
    int result = -1;
    Body(Dcb* o, std::vector<std::array<int32_t, 4>> centres, int32_t radius, int32_t mode)
    {
        std::vector<int32_t> radii(centres.size(), radius);
        result = coll_BodyVsObject(
            (const int32_t(*)[4])centres.data(), radii.data(), (int32_t)centres.size(), o, push, &contacts, mode);
    }
};

class CollTest : public ::testing::Test
{
protected:
    ItemDef building {}, crate {};
    Dcb* b = nullptr;
    void SetUp() override
    {
        math_InitSinTable();
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        building.kind = ITEM_BUILDING;
        crate.kind = ITEM_OBJECT;
        b = &DItems[2];
        b->type_index = 1;
        b->def = &building;
        b->radius = 10 * UNIT;
        b->first_door = -1;
        DItemCount = 3;
        Use(1, 0);
        coll_ShapeOf = ShapeOf;
    }
    void TearDown() override
    {
        coll_ShapeOf = coll_ModelShape;
        LocalPlayer.object = nullptr;
        door_ClearParts();
        world_Clear();
        dcb_FreePools();
    }
    // Nodes at the building's origin, node n holding one cube volume of types[n].
    void Use(int32_t type, int32_t value, int32_t type2 = 0)
    {
        Shape& s = g_shape;
        s = {};
        const int32_t nodes = type2 ? 2 : 1;
        for (int32_t n = 0; n < nodes; n++) {
            s.volumes[n] = Volume(n ? type2 : type, value);
            math_FixedIdentity(&s.nodes[n].matrix);
            const int32_t nb[6] = { -2 * UNIT, 2 * UNIT, -2 * UNIT, 2 * UNIT, -2 * UNIT, 2 * UNIT };
            memcpy(s.nodes[n].box, nb, sizeof nb);
            s.nodes[n].volumeCount = 1;
            s.nodes[n].volumes = &s.volumes[n];
        }
        s.shape = { nodes, s.nodes };
    }
    // num_doors and first_door of the building's definition.
    void Doors(int32_t count, int32_t firstNode)
    {
        ((uint8_t*)&building.class_params[0])[0] = (uint8_t)count;
        ((uint8_t*)&building.class_params[0])[1] = (uint8_t)firstNode;
    }
};

TEST_F(CollTest, SphereOnThePlaneIsOutside)
{
    // Surface at x = 1; a sphere of radius 0.5 centred at 1.5 touches it exactly.
    Body on(b, { { UNIT + UNIT / 2, 0, 0, 0 } }, UNIT / 2, 0);
    EXPECT_EQ(on.result, 0);
    EXPECT_EQ(on.push[0], 0);
    EXPECT_EQ(on.push[3], 0);
    // 0.25 into the cube: pushed back along +x (the push points into the object).
    Body in(b, { { UNIT + UNIT / 4, 0, 0, 0 } }, UNIT / 2, 0);
    EXPECT_EQ(in.result, 1);
    EXPECT_EQ(in.push[0], -UNIT / 4);
    EXPECT_EQ(in.push[1], 0);
    EXPECT_EQ(in.contacts, 0u);
    // Beyond the object's bounding cube nothing is tested.
    b->radius = UNIT / 4;
    EXPECT_EQ(Body(b, { { UNIT + UNIT / 4, 0, 0, 0 } }, UNIT / 2, 0).result, 0);
}

TEST_F(CollTest, SpecialVolumesGiveTheirContacts)
{
    const struct
    {
        int32_t type;
        uint32_t contact;
        int result;
        int32_t mode;
    } cases[] = {
        { VOL_LADDER, CONTACT_LADDER, 0, 0 },
        { VOL_BLOCKER, 0, 1, 0 },
        { VOL_MARK6, CONTACT_MARK6, 0, 0 },
        { VOL_MARK7, CONTACT_MARK7, 0, 0 },
        { VOL_REGION, CONTACT_REGION, 0, 0 },
        { VOL_DOOR, CONTACT_DOOR, 0, 0 },
        { VOL_TEAM, CONTACT_TEAM, 0, 0 },
        { VOL_HURT50, CONTACT_HURT50, 0, 0 },
        { VOL_HURT6, CONTACT_HURT6, 0, 0 },
        { VOL_HURT1, CONTACT_HURT1, 0, 0 },
        { VOL_PLAYER_SOLID, 0, 0, 0 },
        { VOL_PLAYER_SOLID, 0, 1, COLL_PLAYER }, // solid for player bodies only
        { 2, 0, 1, 0 }, // any other type is solid
    };
    for (const auto& k : cases) {
        Use(k.type, 0);
        Body body(b, { { 0, 0, 0, 0 } }, UNIT / 4, k.mode);
        EXPECT_EQ(body.result, k.result) << k.type;
        EXPECT_EQ(body.contacts, k.contact) << k.type;
    }
}

TEST_F(CollTest, SecondSphereOnALadderAddsNoPush)
{
    // Two spheres 0.25 into the +x face of a solid cube.
    const std::vector<std::array<int32_t, 4>> two = { { UNIT + UNIT / 4, 0, 0, 0 }, { UNIT + UNIT / 4, UNIT / 2, 0, 0 } };
    EXPECT_EQ(Body(b, two, UNIT / 2, 0).push[0], -UNIT / 2);
    Body climbing(b, two, UNIT / 2, COLL_ON_LADDER);
    EXPECT_EQ(climbing.result, 1);
    EXPECT_EQ(climbing.push[0], -UNIT / 4);
}

TEST_F(CollTest, LadderContactGivesFootTopAndFacing)
{
    // The ladder volume is the cube 3 units tall (z -1..3), its first plane
    // facing the climber. The building stands at (10, 20, 5).
    b->place = { 10 * UNIT, 20 * UNIT, 5 * UNIT, 0, 0, 0 };
    const struct
    {
        VolumePlane first;
        BinAngle yaw; // 0 minus the angle of -n
        int32_t dx, dy; // 0.375 back along that yaw
        BinAngle pitch;
    } cases[] = {
        { { { UNIT, 0, 0 }, -UNIT }, 0x80000000u, 0x6000, 0, 0 },
        { { { 0, -UNIT, 0 }, -UNIT }, 0xC0000000u, 0, 0x6000, 0 },
        { { { -UNIT, 0, 0 }, -UNIT }, 0, -0x6000, 0, 0 },
        { { { 0, 0, UNIT }, -UNIT }, 0, -0x6000, 0, 0xC0000000u }, // a normal straight up: pitch -90
    };
    for (const auto& k : cases) {
        VolumePlane planes[6];
        memcpy(planes, g_cube, sizeof planes);
        planes[0] = k.first;
        planes[1] = { { -k.first.normal[0], -k.first.normal[1], -k.first.normal[2] }, -UNIT };
        Use(VOL_LADDER, 0);
        g_shape.volumes[0] = Volume(VOL_LADDER, 0, planes);
        g_shape.volumes[0].box[5] = 3 * UNIT;
        planes[4].d = planes[5].d = -3 * UNIT; // taller than the test sphere needs
        math_OrientToFixedMatrix(&g_shape.nodes[0].matrix, &b->place);
        CollState = {};
        Body body(b, { { 10 * UNIT, 20 * UNIT, 5 * UNIT + UNIT / 2, 0 } }, UNIT / 4, 0);
        EXPECT_EQ(body.contacts, CONTACT_LADDER);
        EXPECT_EQ(CollState.ladderX, 10 * UNIT + k.dx) << k.yaw;
        EXPECT_EQ(CollState.ladderY, 20 * UNIT + k.dy) << k.yaw;
        EXPECT_EQ(CollState.ladderTop, 5 * UNIT + 2 * UNIT) << k.yaw;
        EXPECT_EQ(CollState.ladderYaw, k.yaw);
        EXPECT_EQ(CollState.ladderPitch, k.pitch);
    }
}

TEST_F(CollTest, ABodyOnALadderHoldsOnHalfAUnitOut)
{
    Use(VOL_LADDER, 0);
    // Centre 1.5 out, radius 0.25: 0.25 clear of the ladder's +x face.
    const std::vector<std::array<int32_t, 4>> beside = { { UNIT + UNIT / 2, 0, 0, 0 } };
    EXPECT_EQ(Body(b, beside, UNIT / 4, 0).contacts, 0u);
    EXPECT_EQ(Body(b, beside, UNIT / 4, COLL_ON_LADDER).contacts, CONTACT_LADDER);
    EXPECT_EQ(Body(b, beside, UNIT / 4, COLL_REMOTE_PLAYER).contacts, CONTACT_LADDER);
    // 0.5 clear is beyond the grown planes.
    EXPECT_EQ(Body(b, { { UNIT + 3 * UNIT / 4, 0, 0, 0 } }, UNIT / 4, COLL_ON_LADDER).contacts, 0u);
}

TEST_F(CollTest, DoorTriggersMarkTheirDoorInTheTouchMask)
{
    Use(1, 0, VOL_DOOR); // node 1 is door 0's trigger
    Doors(1, 1);
    coll_DoorTouchMask(b) = 0x80;
    Body inside(b, { { 0, 0, 0, 0 } }, UNIT / 4, COLL_PLAYER);
    EXPECT_EQ(inside.contacts, CONTACT_DOOR);
    EXPECT_EQ(coll_DoorTouchMask(b), 1u) << "cleared, then door 0";
    Body away(b, { { 5 * UNIT, 0, 0, 0 } }, UNIT / 4, COLL_PLAYER);
    EXPECT_EQ(coll_DoorTouchMask(b), 0u) << "rebuilt by every test";
}

TEST_F(CollTest, OpenDoorNodesLetAiBodiesThrough)
{
    Use(1, 0);
    Doors(1, 0);
    int32_t index = door_AllocRecord();
    ASSERT_GE(index, 0);
    b->first_door = (int16_t)index;
    for (int32_t state : { DOOR_OPEN, DOOR_OPENING, DOOR_CLOSED, DOOR_CLOSING }) {
        door_Part(index)->state = state;
        const int shut = state == DOOR_CLOSED || state == DOOR_CLOSING;
        EXPECT_EQ(Body(b, { { 0, 0, 0, 0 } }, UNIT / 4, 0).result, shut) << state;
        EXPECT_EQ(Body(b, { { 0, 0, 0, 0 } }, UNIT / 4, COLL_PLAYER).result, 1) << state;
    }
}

TEST_F(CollTest, RegionCodeFourMakesAnObjectIndoors)
{
    Dcb* o = &MItems[0];
    o->type_index = 1;
    o->def = &crate;
    for (int32_t code : { 4, 6 }) {
        Use(VOL_REGION, code);
        world_UpdateBuildingCover(o);
        EXPECT_EQ((o->flags & DCB_INDOORS) != 0, code == 4) << code;
        EXPECT_EQ(CollState.regionBits, (uint32_t)(code ^ 6)) << code;
        EXPECT_EQ(o->region_entries[0], 2u << 20) << "building 2, node 0";
    }
    // The local player's indoor state follows.
    Use(VOL_REGION, 4);
    LocalPlayer.object = o;
    world_UpdateBuildingCover(o);
    EXPECT_EQ(LocalIndoorBits, 2);
    o->place.x = 5 * UNIT; // outside every region
    world_UpdateBuildingCover(o);
    EXPECT_EQ(LocalIndoorBits, 0);
    EXPECT_EQ(o->flags & DCB_INDOORS, 0u);
    EXPECT_EQ(o->region_entries[0], 0u);
}

TEST_F(CollTest, RegionEntriesStopAtFourAndSixteenVolumes)
{
    // Five buildings, each with the point inside a region: four entries kept.
    Dcb* o = &MItems[0];
    o->type_index = 1;
    o->def = &crate;
    Use(VOL_REGION, 4);
    for (int i = 0; i < 5; i++) DItems[i] = *b;
    DItemCount = 5;
    world_UpdateBuildingCover(o);
    EXPECT_EQ(CollState.regionCount, REGION_ENTRIES);
    EXPECT_EQ(o->region_entries[3], coll_RegionEntry(3, 0));
    EXPECT_EQ(coll_RegionEntry(0x1234, 0x25), (0x234u << 20) | (5u << 12));

    // A region volume after the sixteenth of the model adds its bits but no entry.
    static CollisionVolume many[17];
    for (auto& v : many) {
        v = Volume(VOL_REGION, 6);
        v.box[0] = 5 * UNIT; // away from the point, but counted
        v.box[1] = 6 * UNIT;
    }
    many[16] = Volume(VOL_REGION, 4);
    g_shape.nodes[0].volumes = many;
    g_shape.nodes[0].volumeCount = 17;
    CollState = {};
    const int32_t centre[1][4] = { { 0, 0, 0, 0 } };
    const int32_t radius[1] = { UNIT / 2 };
    EXPECT_EQ(world_RegionTest(centre, radius, 1, b), 1);
    EXPECT_EQ(CollState.regionBits, 2u);
    EXPECT_EQ(CollState.regionCount, 0);
}

TEST_F(CollTest, ABuildingTakesItsOwnRegionEntry)
{
    Dcb* other = &DItems[0];
    other->type_index = 1;
    other->def = &building;
    Use(VOL_REGION, 4); // would make the building indoors if it were tested
    coll_OwnRegion(other) = coll_RegionEntry(0, 3);
    world_UpdateBuildingCover(other);
    EXPECT_EQ(other->region_entries[0], coll_RegionEntry(0, 3));
    EXPECT_EQ(other->flags & DCB_INDOORS, 0u);
}

// A cube model written and read as a 3DI file: its collision box is the
// mesh's bounds with six axis planes.
struct CubeModel
{
    ByteBuffer file;
    ModelResource res {};
    CubeModel()
    {
        filestest_Setup();
        const float lo[3] = { -1, -1, -1 }, hi[3] = { 1, 1, 1 };
        EXPECT_EQ(worldtest_BoxModel(&file, &res, lo, hi), 0) << gpm_LastReadError();
    }
    ~CubeModel()
    {
        gpm_FreeModel(&res);
        bytebuf_Release(&file);
    }
};

TEST_F(CollTest, ModelVolumesInTheObjectsPose)
{
    coll_ShapeOf = coll_ModelShape;
    CubeModel cube;
    ASSERT_NE(cube.res.header.collision, nullptr);
    Dcb* o = &MItems[0];
    o->type_index = 1;
    o->def = &crate;
    o->radius = 2 * UNIT;
    o->model = &cube.res.header;
    // At (10, 20, 0) turned a quarter left: the cube's +x face looks along world +y.
    o->place = { 10 * UNIT, 20 * UNIT, 0, 0x40000000, 0, 0 };
    math_OrientToFixedMatrix(&o->transform, &o->place);
    // Radius 0.5 at 1.25 along local x: 0.25 deep, pushed along local -x = world -y.
    Body deep(o, { { 10 * UNIT, 20 * UNIT + UNIT + UNIT / 4, 0, 0 } }, UNIT / 2, 0);
    EXPECT_EQ(deep.result, 1);
    EXPECT_EQ(deep.push[0], 0);
    EXPECT_EQ(deep.push[1], -UNIT / 4);
    EXPECT_EQ(deep.push[2], 0);
    // The same distance along world +x is along local -y: 0.25 deep there.
    Body side(o, { { 10 * UNIT + UNIT + UNIT / 4, 20 * UNIT, 0, 0 } }, UNIT / 2, 0);
    EXPECT_EQ(side.push[0], -UNIT / 4);
    EXPECT_EQ(side.push[1], 0);

    // An object never given a transform is posed from its place.
    memset(&o->transform, 0, sizeof o->transform);
    EXPECT_EQ(Body(o, { { 10 * UNIT, 20 * UNIT + UNIT + UNIT / 4, 0, 0 } }, UNIT / 2, 0).push[1], -UNIT / 4);

    // The husk model (flag 0x8) is used when there is one; this one has no volumes.
    ModelHeader bare {};
    o->husk_model = &bare;
    o->flags |= DCB_HUSK;
    EXPECT_EQ(Body(o, { { 10 * UNIT, 20 * UNIT, 0, 0 } }, UNIT / 2, 0).result, 0);
    o->husk_model = nullptr; // no husk: the normal model
    EXPECT_EQ(Body(o, { { 10 * UNIT, 20 * UNIT, 0, 0 } }, UNIT / 2, 0).result, 1);
    o->model = nullptr;
    EXPECT_EQ(coll_ModelShape(o), nullptr);
}

} // namespace
