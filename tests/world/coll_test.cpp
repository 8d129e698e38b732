// Collision volumes: plane tests, pushes out of solids, interior regions that
// make objects indoors, and door nodes that AI bodies pass through.
#include "world/coll.h"

#include <gtest/gtest.h>

#include <cstring>

#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

namespace {

const int32_t UNIT = 65536;

// A cube of half size 1 unit around the node origin: six planes n . p + d > 0 outside.
const CollPlane kCube[6] = {
    { { UNIT, 0, 0 }, -UNIT }, { { -UNIT, 0, 0 }, -UNIT }, { { 0, UNIT, 0 }, -UNIT },
    { { 0, -UNIT, 0 }, -UNIT }, { { 0, 0, UNIT }, -UNIT }, { { 0, 0, -UNIT }, -UNIT },
};

struct Shape
{
    CollVolume volume {};
    CollNode nodes[2] {};
    CollShape shape {};
};
Shape g_shape;
const CollShape* ShapeOf(Dcb*) { return &g_shape.shape; }

class CollTest : public ::testing::Test
{
protected:
    ItemDef building {}, crate {};
    Dcb* b = nullptr;
    void SetUp() override
    {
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
        coll_ShapeOf = nullptr;
        LocalPlayer.object = nullptr;
        door_ClearParts();
        world_Clear();
        dcb_FreePools();
    }
    // One node (at the building's origin) holding one cube volume.
    void Use(int32_t type, int32_t value)
    {
        Shape& s = g_shape;
        s = {};
        s.volume = { type, value, { -UNIT, UNIT, -UNIT, UNIT, -UNIT, UNIT }, 6, kCube };
        math_FixedIdentity(&s.nodes[0].matrix);
        int32_t nb[6] = { -2 * UNIT, 2 * UNIT, -2 * UNIT, 2 * UNIT, -2 * UNIT, 2 * UNIT };
        memcpy(s.nodes[0].box, nb, sizeof nb);
        s.nodes[0].volumeCount = 1;
        s.nodes[0].volumes = &s.volume;
        s.shape = { 1, s.nodes, -1, 0 };
    }
};

TEST_F(CollTest, SphereOnThePlaneIsOutside)
{
    int32_t push[4];
    uint32_t contacts;
    const int32_t r[1] = { UNIT / 2 };
    // Surface at x = 1; a sphere of radius 0.5 centred at 1.5 touches it exactly.
    const int32_t on[1][4] = { { UNIT + UNIT / 2, 0, 0, 0 } };
    EXPECT_EQ(coll_BodyVsObject(on, r, 1, b, push, &contacts, 0), 0);
    // 0.25 into the cube: pushed back along +x (the push points into the object).
    const int32_t in[1][4] = { { UNIT + UNIT / 4, 0, 0, 0 } };
    EXPECT_EQ(coll_BodyVsObject(in, r, 1, b, push, &contacts, 0), 1);
    EXPECT_NEAR(push[0], -UNIT / 4, 2);
    EXPECT_EQ(push[1], 0);
    EXPECT_EQ(contacts, 0u);
}

TEST_F(CollTest, SpecialVolumesGiveTheirContacts)
{
    const struct { int32_t type; uint32_t contact; int result; } cases[] = {
        { VOL_LADDER, CONTACT_LADDER, 0 }, { VOL_BLOCKER, 0, 1 }, { VOL_MARK6, CONTACT_MARK6, 0 },
        { VOL_DOOR, CONTACT_DOOR, 0 }, { VOL_TEAM, CONTACT_TEAM, 0 }, { VOL_HURT50, CONTACT_HURT50, 0 },
        { VOL_HURT6, CONTACT_HURT6, 0 }, { VOL_HURT1, CONTACT_HURT1, 0 }, { VOL_PLAYER_SOLID, 0, 0 },
    };
    const int32_t c[1][4] = { { 0, 0, 0, 0 } };
    const int32_t r[1] = { UNIT / 4 };
    for (const auto& k : cases) {
        Use(k.type, 0);
        int32_t push[4];
        uint32_t contacts;
        EXPECT_EQ(coll_BodyVsObject(c, r, 1, b, push, &contacts, 0), k.result) << k.type;
        EXPECT_EQ(contacts, k.contact) << k.type;
    }
    // Type 19 is solid for player bodies only.
    Use(VOL_PLAYER_SOLID, 0);
    int32_t push[4];
    uint32_t contacts;
    EXPECT_EQ(coll_BodyVsObject(c, r, 1, b, push, &contacts, COLL_PLAYER), 1);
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
        EXPECT_EQ(o->region_entries[0], code == 4 || code == 6 ? (2u << 20) : 0u) << code;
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
}

TEST_F(CollTest, OpenDoorNodesLetAiBodiesThrough)
{
    Use(1, 0);
    g_shape.shape.firstDoor = 0;
    g_shape.shape.doorCount = 1;
    int32_t index = door_AllocRecord();
    ASSERT_GE(index, 0);
    b->first_door = (int16_t)index;
    const int32_t c[1][4] = { { 0, 0, 0, 0 } };
    const int32_t r[1] = { UNIT / 4 };
    int32_t push[4];
    uint32_t contacts;
    for (int32_t state : { DOOR_OPEN, DOOR_OPENING, DOOR_CLOSED }) {
        door_Part(index)->state = state;
        const int closed = state == DOOR_CLOSED;
        EXPECT_EQ(coll_BodyVsObject(c, r, 1, b, push, &contacts, 0), closed) << state;
        EXPECT_EQ(coll_BodyVsObject(c, r, 1, b, push, &contacts, COLL_PLAYER), 1) << state;
    }
}

} // namespace
