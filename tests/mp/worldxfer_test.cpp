// The world transfer reads the world's own pools on the server and places
// what it receives in them on the client, with the item definitions bound.
#include "mp/worldxfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "worlddefs.h"

namespace {

class WorldXferTest : public ::testing::Test
{
protected:
    int32_t doorIndex = 0;
    void SetUp() override
    {
        ASSERT_EQ(StartTestWorld(), 0);
        // A building with three doors, item 4000.
        ItemDef* d = item_NewDef();
        ASSERT_NE(d, nullptr);
        d->id = 4000;
        d->kind = ITEM_BUILDING;
        d->attrib = ITEMA_DOOR;
        d->class_params[0] = 3;
        d->class_params[3] = 0x800;
        doorIndex = ItemDefCount - 1;
    }
    void TearDown() override
    {
        EndTestWorld();
    }
    static Dcb* Place(Dcb* o, int32_t itemId)
    {
        o->type_index = item_IndexById(itemId);
        o->def = &ItemDefs[o->type_index];
        o->first_door = -1;
        return o;
    }
};

TEST_F(WorldXferTest, TheServerReadsThePlacedObjectsFields)
{
    Dcb* s = Place(&DItems[3], 101);
    s->place = { 0x10000, -0x20000, 0x30000, 0x40008000u, 0xC0000000u, 0 };
    s->broken_parts = 0x12;
    s->team = 2;
    s->flags = 0x80105; // only the low byte travels
    DItemCount = 4;
    WireStatic w;
    ASSERT_EQ(xfer_GetStatic(3, &w), 0);
    EXPECT_EQ(w.itemId, 101);
    EXPECT_EQ(w.x, 0x10000);
    EXPECT_EQ(w.y, -0x20000);
    EXPECT_EQ(w.yaw, 0x4000);
    EXPECT_EQ(w.pitch, (int16_t)0xC000);
    EXPECT_EQ(w.partBits, 0x12u);
    EXPECT_EQ(w.team, 2);
    EXPECT_EQ(w.flags, 0x05);
    ASSERT_EQ(xfer_GetStatic(2, &w), 0);
    EXPECT_EQ(w.itemId, 0); // an empty place
    EXPECT_EQ(xfer_StaticCount(), 4);

    // A door object's part bits come from its doors: bit n while door n
    // opens or stands open.
    Dcb* b = Place(&DItems[5], 4000);
    ASSERT_EQ(door_CreateParts(b), 3);
    door_Part(b->first_door + 0)->state = DOOR_OPENING;
    door_Part(b->first_door + 1)->state = DOOR_CLOSING;
    door_Part(b->first_door + 2)->state = DOOR_OPEN;
    b->broken_parts = 0xFFFF;
    ASSERT_EQ(xfer_GetStatic(5, &w), 0);
    EXPECT_EQ(w.partBits, 0x2u | 0x8u);

    // A moving object with AI data sends its AI name; links are index + 1.
    Dcb* m = Place(&MItems[7], 6006);
    m->link = &OItems[4];
    m->flags = 0x10;
    WireMoving mv;
    int32_t hasAi = 1;
    ASSERT_EQ(xfer_GetMoving(7, &mv, &hasAi), 1);
    EXPECT_EQ(hasAi, 0); // its definition asks for no AI data
    EXPECT_EQ(mv.index, 7);
    EXPECT_EQ(mv.itemId, 6006);
    EXPECT_EQ(mv.riderLink, 5);
    EXPECT_EQ(mv.flags, 0x10u);
    EXPECT_EQ(xfer_GetMoving(8, &mv, &hasAi), 0);

    // A person goes only with an AI record.
    Dcb* p = Place(&OItems[2], 77);
    memcpy(p->name, "Kovac", 6);
    p->char_class = 3;
    p->owner_slot = 4;
    p->mounted_on = &MItems[7]; // 256 + 7, sent as + 1
    WirePerson pw;
    EXPECT_EQ(xfer_GetPerson(2, &pw), 0);
    ASSERT_NE(dcb_AllocAiData(p), nullptr);
    ASSERT_EQ(xfer_GetPerson(2, &pw), 1);
    EXPECT_EQ(pw.kind, ITEM_PERSON);
    EXPECT_EQ(pw.itemId, 77);
    EXPECT_STREQ(pw.name, "Kovac");
    EXPECT_EQ(pw.characterClass, 3);
    EXPECT_EQ(pw.ownerSlot, 4);
    EXPECT_EQ(pw.mountedLink, 264);

    // A marker's yaw goes as its upper 16 bits in the low half.
    Dcb* k = Place(&MarkerItems[1], 6003);
    k->place.yaw = 0x8000FFFFu;
    k->radius = 0x50000;
    k->mission_id = 42;
    MarkerCount = 2;
    WireMarker mk;
    ASSERT_EQ(xfer_GetMarker(1, &mk), 1);
    EXPECT_EQ(mk.yaw, 0x8000);
    EXPECT_EQ(mk.radius, 0x50000u);
    EXPECT_EQ(mk.missionId, 42u);
    EXPECT_EQ(xfer_GetMarker(0, &mk), 0);
    EXPECT_EQ(xfer_MarkerCount(), 2);
}

TEST_F(WorldXferTest, TheClientPlacesObjectsWithTheirDefinitionsBound)
{
    WireStatic s = {};
    s.itemId = 4000;
    s.x = 0x70000;
    s.yaw = 0x2000;
    s.pitch = -1;
    s.partBits = 0x4; // door 2 open
    s.team = 1;
    s.flags = 0x40;
    s.variantA = 9;
    ASSERT_EQ(xfer_PutStatic(6, &s), 0);
    const Dcb* o = &DItems[6];
    EXPECT_EQ(o->type_index, doorIndex);
    EXPECT_EQ(o->def, &ItemDefs[doorIndex]);
    EXPECT_EQ(o->place.x, 0x70000);
    EXPECT_EQ(o->place.yaw, 0x20000000u);
    EXPECT_EQ(o->place.pitch, 0xFFFF0000u);
    EXPECT_EQ(o->team, 1);
    EXPECT_EQ(o->flags, 0x40u);
    EXPECT_EQ(o->dirty, 1);
    EXPECT_EQ(DItemCount, 7);
    ASSERT_GE(o->first_door, 0);
    const int32_t wantState[3] = { DOOR_CLOSED, DOOR_OPEN, DOOR_CLOSED };
    const int32_t wantProgress[3] = { 0, 0x10000, 0 };
    for (int32_t n = 0; n < 3; n++) {
        const DoorPart* d = door_Part(o->first_door + n);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->object, o);
        EXPECT_EQ(d->part, n + 1);
        EXPECT_EQ(d->state, wantState[n]) << n;
        EXPECT_EQ(d->progress, wantProgress[n]) << n;
    }
    // What the client placed reads back the same, variant bytes included.
    WireStatic back;
    ASSERT_EQ(xfer_GetStatic(6, &back), 0);
    EXPECT_EQ(back.partBits, 0x4u);
    EXPECT_EQ(back.variantA, 9);

    // An item id no definition has leaves the place empty.
    s.itemId = 3999;
    ASSERT_EQ(xfer_PutStatic(8, &s), 0);
    EXPECT_EQ(DItems[8].type_index, 0);
    EXPECT_EQ(DItems[8].def, nullptr);

    // A moving object that arrives not alive has 0 hit points and the husk flag.
    WireMoving m = {};
    m.itemId = 6006;
    m.flags = DCB_NOT_ALIVE;
    m.riderLink = 3; // OITEMS 2
    ASSERT_EQ(xfer_PutMoving(11, &m, 0), 0);
    EXPECT_EQ(MItems[11].flags, (uint32_t)(DCB_NOT_ALIVE | DCB_HUSK));
    EXPECT_EQ(MItems[11].hit_points, 0);
    EXPECT_EQ(MItems[11].link, &OItems[2]);
    EXPECT_EQ(MItemCount, 12);

    // A person gets an AI record and its name in the record.
    WirePerson p = {};
    p.kind = ITEM_PERSON;
    p.itemId = 77;
    p.playerId = 0x01020304;
    memcpy(p.name, "Adler", 6);
    p.yaw = 0x12345678;
    p.mountedLink = 256 + 11 + 1;
    ASSERT_EQ(xfer_PutPerson(5, &p), 0);
    const Dcb* q = &OItems[5];
    EXPECT_EQ(q->type_index, item_IndexById(77));
    ASSERT_NE(q->ai_data, nullptr);
    EXPECT_EQ(q->ai_data->owner, q);
    EXPECT_STREQ(q->name, "Adler");
    EXPECT_EQ(q->place.yaw, 0x12345678u);
    EXPECT_EQ(q->mounted_on, &MItems[11]);
    EXPECT_EQ(OItemCount, 6);
    WirePerson pb;
    ASSERT_EQ(xfer_GetPerson(5, &pb), 1);
    EXPECT_EQ(pb.playerId, 0x01020304u);

    // Markers: the yaw's low half becomes the angle's upper half.
    WireMarker k = {};
    k.itemId = 6001;
    k.yaw = 0x4000;
    k.radius = 0x30000;
    k.missionId = 7;
    ASSERT_EQ(xfer_PutMarker(3, &k), 0);
    EXPECT_EQ(MarkerItems[3].place.yaw, 0x40000000u);
    EXPECT_EQ(MarkerItems[3].radius, 0x30000);
    EXPECT_EQ(MarkerItems[3].mission_id, 7);
    EXPECT_EQ(MarkerCount, 4);
}

TEST_F(WorldXferTest, ClearingEmptiesThePoolsAndWhatIsKeptBesideThem)
{
    WireStatic s = {};
    s.itemId = 100;
    s.byte230 = 5;
    ASSERT_EQ(xfer_PutStatic(0, &s), 0);
    uint8_t g[3] = { 1, 2, 3 };
    ASSERT_EQ(xfer_SetGroupData(g, 3), 0);
    ASSERT_EQ(xfer_ReadExtraObjects(g, 3), 0);
    xfer_Clear();
    EXPECT_EQ(DItems[0].type_index, 0);
    EXPECT_EQ(xfer_StaticCount(), 0);
    EXPECT_EQ(xfer_ExtraLength(), 0);
    uint8_t buf[8];
    EXPECT_EQ(xfer_GroupPiece(0, buf, sizeof buf), 0);
    // An object the mission places there later carries none of the old wire bytes.
    Place(&DItems[0], 100);
    WireStatic back;
    ASSERT_EQ(xfer_GetStatic(0, &back), 0);
    EXPECT_EQ(back.byte230, 0);
}

} // namespace
