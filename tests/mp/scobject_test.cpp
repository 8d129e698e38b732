// The server's object messages: their bytes, their readers' bounds and what
// the client's handlers do with them.
#include "mp/scobject.h"

#include <gtest/gtest.h>

#include "core/gamestate.h"

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "mp/clientmsg.h"
#include "mp/server.h"
#include "mp/worldxfer.h"
#include "rulesfixture.h"
#include "soldiers/orgpath.h"
#include "soldiers/player.h"
#include "soldiers/troop.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "worlddefs.h"

namespace {

TEST(ScObject, SpawnPersonIs28BytesInOrder)
{
    SpawnPersonMsg m = { 0x0102, 3, 0x10000, -0x10000, 5, 0x40000000, 7, 8 };
    uint8_t b[64];
    ASSERT_EQ(scobj_WriteSpawnPerson(&m, b, sizeof b), 28);
    const uint8_t want[28] = {
        0x02, 0x01, 0x03, 0x00, // person, spawn argument
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00, // x, y, z
        0x00, 0x00, 0x00, 0x40, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, // yaw, pitch, roll
    };
    EXPECT_EQ(memcmp(b, want, 28), 0);
    SpawnPersonMsg r = {};
    ASSERT_EQ(scobj_ReadSpawnPerson(want, 28, &r), 0);
    EXPECT_EQ(r.y, -0x10000);
    EXPECT_EQ(r.yaw, 0x40000000u);
    EXPECT_EQ(scobj_ReadSpawnPerson(want, 27, &r), -1);
}

TEST(ScObject, SpawnLocalCarriesAtMost128Markers)
{
    static SpawnLocalMsg m = {}, r = {};
    m.tick = 9;
    m.x = 1;
    m.reserves[29] = 77;
    m.count = 200;
    for (int i = 0; i < SPAWN_MARKERS_MAX; i++) {
        m.marker[i] = (int16_t)i;
        m.name[i] = (int16_t)(1000 + i);
    }
    uint8_t b[1024];
    // tick, position, three angles, 30 reserves, count, 128 pairs.
    const int32_t len = scobj_WriteSpawnLocal(&m, b, sizeof b);
    ASSERT_EQ(len, 4 + 12 + 6 + 120 + 2 + 128 * 4);
    EXPECT_EQ(le_U16(b + 142), 128);
    ASSERT_EQ(scobj_ReadSpawnLocal(b, len, &r), 0);
    EXPECT_EQ(r.count, 128);
    EXPECT_EQ(r.reserves[29], 77u);
    EXPECT_EQ(r.name[127], 1127);
    // A count of 129, a negative one, or pairs past the end do not read.
    le_PutU16(b + 142, 129);
    EXPECT_EQ(scobj_ReadSpawnLocal(b, sizeof b, &r), -1);
    le_PutU16(b + 142, 0xFFFF);
    EXPECT_EQ(scobj_ReadSpawnLocal(b, len, &r), -1);
    le_PutU16(b + 142, 128);
    EXPECT_EQ(scobj_ReadSpawnLocal(b, len - 1, &r), -1);
    EXPECT_EQ(scobj_ReadSpawnLocal(b, 143, &r), -1);
}

TEST(ScObject, ObjectFullReadsBackAndRefusesShortOrUnterminated)
{
    ObjectFullMsg m = {};
    m.index = 300;
    m.itemId = 6006;
    m.kind = 1;
    memcpy(m.name, "truck", 6);
    m.x = 0x123456;
    m.appearance[5] = 9;
    m.variantB = 4;
    uint8_t b[128];
    const int32_t len = scobj_WriteObjectFull(&m, b, sizeof b);
    // 2+2+1+1+2+4, "truck" and NUL, 2+2+2, 12, 2+2, 1+1, 6, 1+1+1+1.
    ASSERT_EQ(len, 12 + 6 + 6 + 12 + 4 + 2 + 6 + 4);
    ObjectFullMsg r;
    ASSERT_EQ(scobj_ReadObjectFull(b, len, &r), 0);
    EXPECT_STREQ(r.name, "truck");
    EXPECT_EQ(r.x, 0x123456);
    EXPECT_EQ(r.appearance[5], 9);
    EXPECT_EQ(r.variantB, 4);
    EXPECT_EQ(scobj_ReadObjectFull(b, len - 1, &r), -1);
    // A name of 16 letters without its NUL does not fit the name field.
    uint8_t bad[80] = {};
    memset(bad + 12, 'A', 40);
    EXPECT_EQ(scobj_ReadObjectFull(bad, sizeof bad, &r), -1);
}

TEST(ScObject, AnIndexListStopsAtItsRoomAndAtAnOddByte)
{
    uint8_t b[9] = { 1, 0, 2, 0, 3, 0, 4, 0, 5 };
    uint16_t out[8];
    EXPECT_EQ(scobj_ReadIndexList(b, 9, out, 8), 4);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(scobj_ReadIndexList(b, 9, out, 2), 2);
    EXPECT_EQ(scobj_ReadIndexList(b, 1, out, 8), 0);
}

class ScObjectClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartTestWorld(), 0);
        worldtest_SetRole(1, 0, 0);
        WirePerson p = {};
        p.kind = 3;
        p.itemId = 1;
        xfer_PutPerson(4, &p);
        OItems[4].hit_points = 50;
        WireMoving m = {};
        m.itemId = 6006;
        xfer_PutMoving(10, &m, 0);
        MItems[10].hit_points = 50;
    }
    void TearDown() override
    {
        xfer_Clear();
        worldtest_SetRole(0, 0, 0);
        EndTestWorld();
    }
};

TEST_F(ScObjectClient, DeathsAndDestructionNameObjectsInTheirPools)
{
    const uint8_t death[4] = { 4, 0, 7, 0 };
    scobj_OnObjectDeath(nullptr, death, 3); // short: nothing
    EXPECT_EQ(OItems[4].hit_points, 50);
    scobj_OnObjectDeath(nullptr, death, 4);
    EXPECT_EQ(OItems[4].hit_points, 0);
    EXPECT_EQ(OItems[4].last_hit_kind, 7);
    // An index past every pool, and an empty place, change nothing.
    const uint8_t far[4] = { 0xFF, 0xFF, 1, 0 }, empty[4] = { 5, 0, 1, 0 };
    scobj_OnObjectDeath(nullptr, far, 4);
    scobj_OnObjectDestroy(nullptr, empty, 4);
    const uint8_t destroy[4] = { (uint8_t)(256 + 10), 1, 3, 0 };
    scobj_OnObjectDestroy(nullptr, destroy, 4);
    EXPECT_EQ(MItems[10].hit_points, 0);
    EXPECT_EQ(MItems[10].last_hit_kind, 3);
    // Not on the host: its server changed the world already.
    MItems[10].hit_points = 50;
    LocalServer = 1;
    scobj_OnObjectDestroy(nullptr, destroy, 4);
    EXPECT_EQ(MItems[10].hit_points, 50);
}

TEST_F(ScObjectClient, DeadObjectsNeedFourBytesAndSkipWhatIsOutOfRange)
{
    const uint8_t three[3] = { 0, 0, 4 };
    scobj_OnDeadObjects(nullptr, three, 3);
    EXPECT_EQ(OItems[4].hit_points, 50);
    const uint8_t list[8] = { 0x10, 0x00, 4, 0, 0xFF, 0xFF, (uint8_t)(256 + 10), 1 };
    scobj_OnDeadObjects(nullptr, list, 8);
    EXPECT_EQ(OItems[4].hit_points, 0);
    EXPECT_EQ(MItems[10].hit_points, 0);
}

int g_events, g_lastEvent;
void CountEvent(Dcb*, int32_t event, int32_t)
{
    g_events++;
    g_lastEvent = event;
}

// SC_PERSON_EVENT: the event step of a living player's body, and of nothing
// else.
TEST_F(ScObjectClient, APersonEventStepsALivingPlayersBodyOnly)
{
    Dcb& body = OItems[4];
    body.event_handler = CountEvent;
    body.flags |= DCB_PLAYER_BODY;
    MItems[10].event_handler = CountEvent;
    g_events = 0;
    const uint8_t four[4] = { 4, 0, 0, 0 };
    scobj_OnPersonEvent(nullptr, four, 3);
    scobj_OnPersonEvent(nullptr, nullptr, 4);
    EXPECT_EQ(g_events, 0) << "short";
    scobj_OnPersonEvent(nullptr, four, 4);
    EXPECT_EQ(g_events, 1);
    EXPECT_EQ(g_lastEvent, DCBEV_THINK);
    const uint8_t moving[4] = { (uint8_t)(256 + 10), 1, 0, 0 }, far[4] = { 4, 0, 0, 1 }, empty[4] = { 5, 0, 0, 0 };
    for (const uint8_t* m : { moving, far, empty })
        scobj_OnPersonEvent(nullptr, m, 4);
    EXPECT_EQ(g_events, 1) << "a moving object, an index past the pools, an empty place";
    GamePaused = 1;
    scobj_OnPersonEvent(nullptr, four, 4);
    GamePaused = 0;
    body.flags |= DCB_NOT_ALIVE;
    scobj_OnPersonEvent(nullptr, four, 4);
    body.flags &= ~(DCB_NOT_ALIVE | DCB_PLAYER_BODY);
    scobj_OnPersonEvent(nullptr, four, 4);
    EXPECT_EQ(g_events, 1) << "paused, a dead body, a person who is no player's";
}

TEST_F(ScObjectClient, RemovalsOfObjectsAndPeople)
{
    const uint8_t remove[2] = { (uint8_t)(256 + 10), 1 };
    scobj_OnRemoveObject(nullptr, remove, 1);
    EXPECT_NE(MItems[10].type_index, 0);
    scobj_OnRemoveObject(nullptr, remove, 2);
    EXPECT_EQ(MItems[10].type_index, 0);
    // People only: an index beyond the people pool is not a person.
    const uint8_t people[4] = { 4, 0, 0, 1 };
    scobj_OnRemovePeople(nullptr, people, 4);
    EXPECT_FALSE(xfer_PersonInUse(4));
}

TEST_F(ScObjectClient, AnObjectRebuiltWholeGoesToThePoolOfItsIndex)
{
    ObjectFullMsg m = {};
    m.itemId = 6006;
    m.kind = 1;
    m.x = 5 << 16;
    uint8_t b[128];
    // The first moving object is index 256, the last person 255.
    m.index = 256;
    scobj_OnObjectFull(nullptr, b, scobj_WriteObjectFull(&m, b, sizeof b));
    EXPECT_NE(MItems[0].type_index, 0);
    EXPECT_EQ(MItems[0].place.x, 5 << 16);
    m.index = 255;
    m.itemId = 1;
    m.kind = 3;
    scobj_OnObjectFull(nullptr, b, scobj_WriteObjectFull(&m, b, sizeof b));
    EXPECT_TRUE(xfer_PersonInUse(255));
    // Kind 0 clears the place; an index past the moving objects is ignored.
    m.kind = 0;
    scobj_OnObjectFull(nullptr, b, scobj_WriteObjectFull(&m, b, sizeof b));
    EXPECT_FALSE(xfer_PersonInUse(255));
    m.index = 1456;
    m.kind = 1;
    m.itemId = 6006;
    scobj_OnObjectFull(nullptr, b, scobj_WriteObjectFull(&m, b, sizeof b));
    EXPECT_EQ(DItems[0].type_index, 0);

    // The server's side builds the same ranges.
    ObjectFullMsg out;
    EXPECT_EQ(server_BuildObjectFull(256 + 10, nullptr, &out), 0);
    EXPECT_EQ(out.kind, 1);
    EXPECT_EQ(out.itemId, 6006);
    EXPECT_EQ(server_BuildObjectFull(4, nullptr, &out), 0);
    EXPECT_EQ(out.kind, 3);
    EXPECT_EQ(server_BuildObjectFull(5, nullptr, &out), 0);
    EXPECT_EQ(out.kind, 0);
    EXPECT_EQ(server_BuildObjectFull(1456, nullptr, &out), -1);
    EXPECT_EQ(server_BuildObjectFull(-1, nullptr, &out), -1);
}

// A dropped weapon as the server announces it: the hand-written bytes read
// as its fields, and the client makes the object at the index with its
// owner, device values and weapon; an index outside the moving objects, a
// short payload or the host's own copy changes nothing.
TEST_F(ScObjectClient, ADroppedObjectIsCreatedAtItsIndexWithItsOwner)
{
    const std::string bytes = std::string("\x0C\x01" "\x76\x17" "\x00" "\x00\x00\x00\x00", 9)
        + std::string("\x00\x00\x05\x00" "\x00\x00\x06\x00" "\x00\x00\x00\x00", 12)
        + std::string("\x00\x40" "\x00\x00" "\x02" "\x05\x00" "\x00\x00", 9)
        + std::string("\x14\x00" "\x0A" "\x28\x00" "\x1E" "\x3C\x00" "\x32" "\x07\x00", 11);
    const uint8_t* b = (const uint8_t*)bytes.data();
    const int32_t n = (int32_t)bytes.size();
    CreateObjectMsg m;
    ASSERT_EQ(scobj_ReadCreateObject(b, n, &m), 0);
    EXPECT_EQ(m.index, 268);
    EXPECT_EQ(m.itemId, 6006);
    EXPECT_EQ(m.x, 5 << 16);
    EXPECT_EQ(m.yaw, 0x4000);
    EXPECT_EQ(m.ownerLink, 5);
    const int16_t device[6] = { 10, 20, 30, 40, 50, 60 };
    EXPECT_EQ(memcmp(m.device, device, sizeof device), 0);
    EXPECT_EQ(m.weaponId, 7);
    uint8_t back[64];
    EXPECT_EQ(std::string((const char*)back, (size_t)scobj_WriteCreateObject(&m, back, sizeof back)), bytes);
    EXPECT_EQ(scobj_ReadCreateObject(b, n - 1, &m), -1);

    scobj_OnCreateObject(nullptr, b, n);
    const Dcb& o = MItems[12];
    ASSERT_NE(o.type_index, 0);
    EXPECT_EQ(o.place.x, 5 << 16);
    EXPECT_EQ(o.place.y, 6 << 16);
    EXPECT_EQ(o.link, &OItems[4]);
    EXPECT_EQ(o.team, 2);
    EXPECT_EQ(memcmp(o.values, device, sizeof device), 0);
    EXPECT_EQ(o.weapon_word, 7);
    EXPECT_GE(MItemCount, 13);

    std::string other = bytes;
    other[0] = 4; // person 4: not a moving object
    other[1] = 0;
    scobj_OnCreateObject(nullptr, (const uint8_t*)other.data(), n);
    EXPECT_TRUE(xfer_PersonInUse(4));
    EXPECT_EQ(OItems[4].hit_points, 50);
    scobj_OnCreateObject(nullptr, b, n - 1);
    xfer_FreeMoving(12);
    worldtest_SetRole(1, 1, 0);
    scobj_OnCreateObject(nullptr, b, n);
    EXPECT_EQ(MItems[12].type_index, 0);
}

TEST(ScObject, FlagStateIs19BytesInOrder)
{
    // index 300, flags 0x21, x 1.0, y -1.0, z 5, carrier link 5 (person 4), second link 0
    const uint8_t want[19] = { 0x2C, 0x01, 0x21, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x05, 0x00,
        0x00, 0x00, 0x05, 0x00, 0x00, 0x00 };
    FlagStateMsg m = { 300, 0x21, 0x10000, -0x10000, 5, 5, 0 };
    uint8_t b[32];
    ASSERT_EQ(scobj_WriteFlagState(&m, b, sizeof b), 19);
    EXPECT_EQ(memcmp(b, want, 19), 0);
    FlagStateMsg r = {};
    ASSERT_EQ(scobj_ReadFlagState(want, 19, &r), 0);
    EXPECT_EQ(r.y, -0x10000);
    EXPECT_EQ(r.carrierLink, 5);
    EXPECT_EQ(scobj_ReadFlagState(want, 18, &r), -1);
    EXPECT_EQ(r.index, 0);
}

// A world with a two-door static (item 100 at DItems 0), a flag (moving
// item 4091 at MItems 3) and two people (4 and 6).
class ScObjectRows : public ScObjectClient
{
protected:
    void SetUp() override
    {
        ScObjectClient::SetUp();
        static const int32_t flagId[] = { 4091 };
        ASSERT_EQ(xfer_AddItemDefs(flagId, 1, ITEM_VEHICLE, 0), 0);
        WireStatic d = {};
        d.itemId = 100;
        xfer_PutStatic(0, &d);
        door = &DItems[0];
        ASSERT_NE(door->def, nullptr);
        ((uint8_t*)&door->def->class_params[0])[0] = 2;
        door_ClearParts();
        ASSERT_EQ(door_CreateParts(door), 2);
        WireMoving f = {};
        f.itemId = 4091;
        f.x = 7 << 16;
        xfer_PutMoving(3, &f, 0);
        flag = &MItems[3];
        ASSERT_NE(flag->def, nullptr);
        WirePerson p = {};
        p.kind = 3;
        p.itemId = 1;
        xfer_PutPerson(6, &p);
    }
    void TearDown() override
    {
        ((uint8_t*)&door->def->class_params[0])[0] = 0;
        door_ClearParts();
        ClientLocalObject = nullptr;
        ServerGameType = 0;
        ClientFlagCarrier = nullptr;
        ScObjectClient::TearDown();
    }
    static void PartState(int32_t part, int16_t state)
    {
        uint8_t b[5];
        le_PutU16(b, (uint16_t)DCB_FIRST_DITEM);
        le_PutU16(b + 2, (uint16_t)state);
        b[4] = (uint8_t)part;
        scobj_OnObjectPartState(nullptr, b, 5);
    }
    void Flag(uint16_t carrierLink, int32_t x)
    {
        FlagStateMsg m = { (uint16_t)(DCB_FIRST_MITEM + 3), 0x40, x, 0, 0, carrierLink, 0 };
        uint8_t b[FLAG_STATE_BYTES];
        scobj_OnFlagState(nullptr, b, scobj_WriteFlagState(&m, b, sizeof b));
    }
    Dcb* door = nullptr;
    Dcb* flag = nullptr;
};

TEST_F(ScObjectRows, ADoorTakesTheServersStateForItsOwnPartsOnly)
{
    const DoorPart* first = door_Part(door->first_door);
    const DoorPart* second = door_Part(door->first_door + 1);
    PartState(2, DOOR_OPEN);
    EXPECT_EQ(second->state, DOOR_OPEN);
    EXPECT_EQ(second->progress, 0x10000);
    EXPECT_EQ(first->state, DOOR_CLOSED);
    PartState(1, DOOR_OPENING);
    EXPECT_EQ(first->state, DOOR_OPENING);
    EXPECT_EQ(first->progress, 0);
    PartState(2, DOOR_CLOSED);
    EXPECT_EQ(second->state, DOOR_CLOSED);
    EXPECT_EQ(second->progress, 0);
    // Part 0, a part past the doors, a state no door has, a short message.
    PartState(0, DOOR_OPEN);
    PartState(3, DOOR_OPEN);
    PartState(2, 7);
    PartState(2, -1);
    EXPECT_EQ(second->state, DOOR_CLOSED);
    const uint8_t shortMsg[4] = { 0x90, 0x05, 2, 0 };
    scobj_OnObjectPartState(nullptr, shortMsg, 4);
    EXPECT_EQ(second->state, DOOR_CLOSED);
    // An object without doors.
    uint8_t b[5] = { (uint8_t)(DCB_FIRST_MITEM + 10), (uint8_t)((DCB_FIRST_MITEM + 10) >> 8), 2, 0, 1 };
    scobj_OnObjectPartState(nullptr, b, 5);
}

TEST_F(ScObjectRows, AFlagFollowsItsCarrierAndPlace)
{
    ServerGameType = GT_FB;
    Flag(4 + 1, 9 << 16);
    EXPECT_EQ(flag->link, &OItems[4]);
    EXPECT_EQ(OItems[4].carried, flag);
    EXPECT_EQ(flag->place.x, 9 << 16);
    EXPECT_EQ(flag->flags & 0xFF, 0x40u | DCB_INACTIVE);
    EXPECT_EQ(ClientFlagCarrier, &OItems[4]);
    // Handed on: the first carrier lets go.
    Flag(6 + 1, 9 << 16);
    EXPECT_EQ(flag->link, &OItems[6]);
    EXPECT_EQ(OItems[4].carried, nullptr);
    EXPECT_EQ(OItems[6].carried, flag);
    // Dropped where it lies.
    Flag(0, 11 << 16);
    EXPECT_EQ(flag->link, nullptr);
    EXPECT_EQ(OItems[6].carried, nullptr);
    EXPECT_EQ(flag->place.x, 11 << 16);
    EXPECT_EQ(ClientFlagCarrier, nullptr);
    // A carrier that is no person, or an empty place, carries nothing.
    Flag((uint16_t)(DCB_FIRST_MITEM + 10 + 1), 11 << 16);
    EXPECT_EQ(flag->link, nullptr);
    Flag(5 + 1, 11 << 16);
    EXPECT_EQ(flag->link, nullptr);
}

TEST_F(ScObjectRows, AFlagStateOfAnotherObjectOrOnTheHostMovesNothing)
{
    FlagStateMsg m = { (uint16_t)(DCB_FIRST_MITEM + 10), 0, 3 << 16, 0, 0, 4 + 1, 0 };
    uint8_t b[FLAG_STATE_BYTES];
    scobj_OnFlagState(nullptr, b, scobj_WriteFlagState(&m, b, sizeof b));
    EXPECT_EQ(MItems[10].link, nullptr);
    EXPECT_EQ(MItems[10].place.x, 0);
    // The host's world is the server's own: only the score panel's carrier.
    LocalServer = 1;
    ServerGameType = GT_FM;
    Flag(4 + 1, 20 << 16);
    EXPECT_EQ(flag->link, nullptr);
    EXPECT_EQ(flag->place.x, 7 << 16);
    EXPECT_EQ(ClientFlagCarrier, &OItems[4]);
}

TEST_F(ScObjectRows, PersonMarksSetTheStanceBits)
{
    struct Case
    {
        int16_t code;
        uint32_t before, after;
    };
    const Case cases[] = {
        { 170, INPUT_PRONE, INPUT_CROUCHED },
        { 171, INPUT_CROUCHED, INPUT_PRONE },
        { 173, INPUT_CROUCHED | INPUT_PRONE, 0 },
        { 172, INPUT_CROUCHED, INPUT_CROUCHED },
        { 0, INPUT_PRONE, INPUT_PRONE },
    };
    for (const Case& c : cases) {
        OItems[6].flags2 = c.before | INPUT_JUMP;
        uint8_t b[4] = { 6, 0, (uint8_t)c.code, (uint8_t)(c.code >> 8) };
        scobj_OnPersonMark(nullptr, b, 4);
        EXPECT_EQ(OItems[6].flags2, c.after | INPUT_JUMP) << c.code;
    }
    // Our own body: the local player's stance follows.
    ClientLocalObject = &OItems[6];
    const uint8_t prone[4] = { 6, 0, 171, 0 };
    scobj_OnPersonMark(nullptr, prone, 4);
    EXPECT_EQ(LocalPlayer.prone, 1);
    EXPECT_EQ(LocalPlayer.crouched, 0);
    // Short, or a place past the people.
    OItems[6].flags2 = 0;
    scobj_OnPersonMark(nullptr, prone, 3);
    const uint8_t far[4] = { 0x10, 0x01, 171, 0 };
    scobj_OnPersonMark(nullptr, far, 4);
    EXPECT_EQ(OItems[6].flags2, 0u);
    EXPECT_EQ(MItems[0].flags2, 0u);
}

TEST_F(ScObjectRows, TheServerListsDeadObjects32AtATimeAndFreePeople)
{
    // Every second moving object from 20 on is dead: 40 of them.
    for (int i = 0; i < 80; i++) {
        WireMoving m = {};
        m.itemId = 6006;
        xfer_PutMoving(20 + i, &m, 0);
        MItems[20 + i].hit_points = 50;
        if (i % 2) MItems[20 + i].flags |= DCB_NOT_ALIVE;
    }
    // A player's body is never listed; a person whose definition gives no
    // hit points is not dead at 0.
    OItems[4].flags |= DCB_NOT_ALIVE | DCB_PLAYER_BODY;
    OItems[6].hit_points = 0;
    uint8_t b[2 + 64];
    int32_t len = server_BuildDeadObjects(0, b, sizeof b);
    ASSERT_EQ(len, 2 + 64);
    EXPECT_EQ(le_U16(b + 2), DCB_FIRST_MITEM + 21);
    EXPECT_EQ(le_U16(b + 64), DCB_FIRST_MITEM + 83);
    // The next start is the place after the last one looked at.
    EXPECT_EQ(le_U16(b), DCB_FIRST_MITEM + 84);
    len = server_BuildDeadObjects(le_U16(b), b, sizeof b);
    ASSERT_EQ(len, 2 + 16);
    EXPECT_EQ(le_U16(b), DCB_FIRST_MARKER);
    // From past the statics nothing: the exchange ends.
    EXPECT_EQ(server_BuildDeadObjects(DCB_FIRST_MARKER, b, sizeof b), 0);
    EXPECT_EQ(server_BuildDeadObjects(-1, b, sizeof b), 0);

    // Free places below the people count: 0-3 and 5 (4 and 6 are taken).
    uint8_t f[512];
    len = server_BuildFreePeople(f, sizeof f);
    ASSERT_EQ(len, 2 * 5);
    const uint8_t want[10] = { 0, 0, 1, 0, 2, 0, 3, 0, 5, 0 };
    EXPECT_EQ(memcmp(f, want, 10), 0);
}

// The server tells every player in the game at once when a person is put
// back into a clean motion state where it stands (a respawn or teleport) and
// when a team-change volume takes the side of a person who touched it: the
// object's whole record, with its new place or team.
class ObjectFullAllTest : public rulestest::GameTest
{
};

TEST_F(ObjectFullAllTest, AResetPersonAndATurnedVolumeGoToEveryPlayerInTheGame)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 10, 0);
    rulestest::ClearQueues();
    Dcb* p = b->object;
    p->place.x = 42 << 16;
    EXPECT_EQ(org_ResetMotion(p, 1), 1);
    for (const PlayerSlot* s : { a, b }) {
        const auto q = rulestest::Queued(s->playerNumber, SC_OBJECT_FULL);
        ASSERT_EQ(q.size(), 1u) << s->name;
        ObjectFullMsg m;
        ASSERT_EQ(scobj_ReadObjectFull((const uint8_t*)q[0].payload.data(), (int32_t)q[0].payload.size(), &m), 0);
        EXPECT_EQ(m.index, dcb_NetIndex(p));
        EXPECT_EQ(m.x, 42 << 16);
    }
    rulestest::ClearQueues();
    EXPECT_EQ(org_ResetMotion(p, 0), 1);
    EXPECT_TRUE(rulestest::Queued(a->playerNumber, SC_OBJECT_FULL).empty()) << "not asked to announce";

    // A person of side 2 touches a team-1 volume (a moving object).
    Dcb* volume = &MItems[0];
    volume->type_index = 1;
    volume->def = &items[1];
    volume->team = 1;
    if (MItemCount < 1) MItemCount = 1;
    server_TeamChangeTouch(volume, 2, b->object);
    EXPECT_EQ(volume->team, 2);
    const auto q = rulestest::Queued(a->playerNumber, SC_OBJECT_FULL);
    ASSERT_EQ(q.size(), 1u);
    ObjectFullMsg m;
    ASSERT_EQ(scobj_ReadObjectFull((const uint8_t*)q[0].payload.data(), (int32_t)q[0].payload.size(), &m), 0);
    EXPECT_EQ(m.index, dcb_NetIndex(volume));
    EXPECT_EQ(m.team, 2);
    rulestest::ClearQueues();
    server_TeamChangeTouch(volume, 2, b->object);
    EXPECT_TRUE(rulestest::Queued(a->playerNumber, SC_OBJECT_FULL).empty()) << "already that side's";
}

} // namespace
