// Scenery and structure handlers: doors and targets, breakable towers, the
// capture flag and the small destructibles. Expected values are worked out
// by hand from the handlers' rules.
#include "world/structs.h"
#include "world/pathstep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mp/msgids.h"
#include "support/servertap.h"
#include "weapons/roundhit.h"
#include "render/models/gpmfile.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "weapons/killzone.h"
#include "world/alarm.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/savefile.h"
#include "world/saveobj.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

// One world unit in 16.16 fixed point. Positions, radii and speeds below are raw values, so 2 * U
// + 1 is the smallest distance past two units, and a bare 64 used as a tolerance is under a
// thousandth of a unit.
const int32_t U = 0x10000;

// Every test works on the global pools, door records and last-hit record, which SetUp empties. A
// test places objects, sets their state by hand, calls a handler directly with an event and reads
// back the timer, flags and messages. No world tick runs, so a think timer shows what the handler
// asked for and never counts down.
class Structs : public ::testing::Test
{
protected:
    // One definition shared by every object that Place hands out. Changing it in the middle of a
    // test also changes the objects placed earlier.
    ItemDef def;
    int32_t savedServer = 0;
    ServerTap tap = {};
    // Counts what is waiting for the tapped player. The count adds up over a test, so an expected
    // 2 means two sends since the queue was last empty, not two sends by the latest call.
    int32_t Told(uint8_t id) const { return servertap_Count(tap, id); }
    void SetUp() override
    {
        math_InitSinTable();
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        door_ClearParts();
        svclog_Clear();
        memset(&def, 0, sizeof def);
        // Taken before the tap starts, because the tap sets up a hosted game and the tests then
        // rely on LocalServer being set. Tests that play a client clear it themselves, and
        // TearDown puts this value back.
        savedServer = LocalServer;
        // A hosted network game with a player, who hears what the host tells.
        tap = servertap_Start();
        // The last hit is global. Zeroed here, a DCBEV_HIT sent without calling Hit first reads
        // part 0 and damage 0 instead of what an earlier test left.
        memset(round_GetLastHit(), 0, sizeof(RoundHit));
    }
    void TearDown() override
    {
        // The tap is stopped before LocalServer is restored, so the saved value is the last one
        // written.
        servertap_Stop(tap);
        LocalServer = savedServer;
        door_ClearParts();
        dcb_FreePools();
    }
    // A static object of the test definition.
    Dcb* Place(int32_t i = 0)
    {
        // Sets only the identity of the slot. Hit points, flags, timer and class words keep what
        // they had, so a test that places the same slot again must set what it depends on.
        Dcb* o = &DItems[i];
        o->type_index = 1;
        o->def = &def;
        // -1 means no door records. 0 would be a valid index and would point at the first record
        // handed out, whoever owns it.
        o->first_door = -1;
        // The count only grows. Placing slot 2 alone makes it 3, with slots 0 and 1 inside the
        // range even if nothing was put there.
        if (DItemCount <= i) DItemCount = i + 1;
        return o;
    }
    // A door object of `doors` parts whose door nodes start at firstNode.
    Dcb* DoorObject(int32_t doors, int32_t firstNode = 0)
    {
        // The first class parameter is read as separate bytes: byte 0 is the number of door parts,
        // byte 1 the model node of the first one. Writing through a byte pointer gives the same
        // layout on any byte order.
        uint8_t* b = (uint8_t*)&def.class_params[0];
        b[0] = (uint8_t)doors;
        b[1] = (uint8_t)firstNode;
        // The opening speed for each tick. Eight ticks of 0x2000 make 0x10000, a fully open door.
        def.class_params[3] = 0x2000;
        Dcb* o = Place();
        // SetUp has cleared the records, so the first object made here owns DoorParts[0] up to
        // doors - 1, and the tests index them directly. This is EXPECT rather than ASSERT because
        // a fatal gtest assertion needs a function returning void.
        EXPECT_EQ(door_CreateParts(o), doors);
        return o;
    }
    // Fills the global record that the hit handlers read; the event must still be sent. The record
    // stays until the next call, so sending DCBEV_HIT twice counts the same hit twice. Everything
    // else in it is zeroed, so a flight direction has to be set after this call.
    static void Hit(int32_t part, int32_t damage)
    {
        RoundHit* h = round_GetLastHit();
        memset(h, 0, sizeof *h);
        h->part = part;
        h->damage = damage;
    }
};

// ---- doors ----

TEST_F(Structs, DoorStatesFollowOpenCloseAndToggle)
{
    // Each row starts from a state forced into the record. Opening and closing can reverse a
    // moving door, while a touch only acts on one at rest.
    const struct
    {
        int32_t event, from, to;
    } cases[] = {
        { DCBEV_OPEN, DOOR_CLOSED, DOOR_OPENING },
        { DCBEV_OPEN, DOOR_CLOSING, DOOR_OPENING },
        { DCBEV_OPEN, DOOR_OPENING, DOOR_OPENING },
        { DCBEV_OPEN, DOOR_OPEN, DOOR_OPEN },
        { DCBEV_CLOSE, DOOR_OPENING, DOOR_CLOSING },
        { DCBEV_CLOSE, DOOR_OPEN, DOOR_CLOSING },
        { DCBEV_CLOSE, DOOR_CLOSED, DOOR_CLOSED },
        { DCBEV_CLOSE, DOOR_CLOSING, DOOR_CLOSING },
        { DCBEV_TOUCHED, DOOR_CLOSED, DOOR_OPENING },
        { DCBEV_TOUCHED, DOOR_OPEN, DOOR_CLOSING },
        { DCBEV_TOUCHED, DOOR_OPENING, DOOR_OPENING }, // a moving door stays as it is
        { DCBEV_TOUCHED, DOOR_CLOSING, DOOR_CLOSING },
        { DCBEV_THINK, DOOR_CLOSED, DOOR_CLOSED },
        { DCBEV_HIT, DOOR_OPEN, DOOR_OPEN },
    };
    Dcb* o = DoorObject(1);
    for (const auto& c : cases) {
        DoorParts[0].state = c.from;
        // Bit 0 selects part 0. Without it the touch rows would select no part and the door would
        // never move.
        o->class_block.class_word[0] = 1;
        // Cleared so that the 1920 below proves this call set the timer, even for rows that leave
        // the state alone.
        o->think_timer = 0;
        objclass_DoorEvent(o, c.event, 0);
        EXPECT_EQ(DoorParts[0].state, c.to) << "event " << c.event << " from " << c.from;
        EXPECT_EQ(o->think_timer, 1920) << "event " << c.event;
    }
}

// Bit n of class word 0 selects part n, and only a touch obeys it. The mask is still 0x2 when
// DCBEV_OPEN arrives, yet all three parts open, including part 1, which was closing.
TEST_F(Structs, ATouchTogglesOnlyTheSelectedPartsAndOpenAndCloseTakeThemAll)
{
    Dcb* o = DoorObject(3);
    DoorParts[1].state = DOOR_OPEN;
    o->class_block.class_word[0] = 0x2; // part 1
    objclass_DoorEvent(o, DCBEV_TOUCHED, 0);
    EXPECT_EQ(DoorParts[0].state, DOOR_CLOSED);
    EXPECT_EQ(DoorParts[1].state, DOOR_CLOSING);
    EXPECT_EQ(DoorParts[2].state, DOOR_CLOSED);
    objclass_DoorEvent(o, DCBEV_OPEN, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(DoorParts[i].state, DOOR_OPENING);
    // Opening at 0x2000 a tick: open after 8 ticks, then a condition sees it.
    EXPECT_EQ(door_IsOpen(o), 0);
    for (int t = 0; t < 8; t++)
        door_UpdateAllParts();
    EXPECT_EQ(DoorParts[0].state, DOOR_OPEN);
    EXPECT_EQ(door_IsOpen(o), 1);
    // door_IsOpen drops to 0 as soon as the parts start to close, not when they are shut.
    objclass_DoorEvent(o, DCBEV_CLOSE, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(DoorParts[i].state, DOOR_CLOSING);
    EXPECT_EQ(door_IsOpen(o), 0);
}

// An index within range is not enough: the record must also belong to the object. Otherwise a
// copied or stale first_door would move another object's doors. The timer is still set to 1920, so
// the object goes on being called although it has nothing to move.
TEST_F(Structs, ADoorWithoutRecordsOrOfAnotherObjectsRecordsIsLeftAlone)
{
    Dcb* other = DoorObject(1);
    Dcb* o = Place(1);
    o->first_door = other->first_door; // someone else's record
    objclass_DoorEvent(o, DCBEV_OPEN, 0);
    EXPECT_EQ(DoorParts[0].state, DOOR_CLOSED);
    EXPECT_EQ(door_IsOpen(o), 0);
    o->first_door = 30000; // past the records handed out
    objclass_DoorEvent(o, DCBEV_OPEN, 0);
    EXPECT_EQ(door_IsOpen(nullptr), 0);
    EXPECT_EQ(o->think_timer, 1920);
}

// ---- practice targets ----

TEST_F(Structs, ATargetPartFlipsWhenHitWhileItsRecordIsClosed)
{
    // Three target parts on nodes 1 to 3: part p is door record p - 1.
    Dcb* o = DoorObject(3, 1);
    Hit(2, 5);
    obj_TargetEvent(o, DCBEV_HIT, 0);
    // Part 2 less first node 1 is bit 1, hence 0x2. This is the same mask that selects parts for a
    // touch on a door.
    EXPECT_EQ(o->class_block.class_word[0], 0x2);
    EXPECT_EQ(DoorParts[0].state, DOOR_CLOSED);
    EXPECT_EQ(DoorParts[1].state, DOOR_OPENING);
    EXPECT_EQ(DoorParts[2].state, DOOR_CLOSED);
    // A part already down ignores further hits.
    DoorParts[1].state = DOOR_OPEN;
    // The recorded hit is still part 2. A plain door would start closing when touched in this
    // state; a target must stay down.
    obj_TargetEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(DoorParts[1].state, DOOR_OPEN);
}

TEST_F(Structs, TargetHitsOutsideItsPartsDoNothing)
{
    Dcb* o = DoorObject(3, 1);
    // 0 and 31 are outside 1..30; 4 would select door part 3 of three;
    // -5 and 1000 are nonsense part numbers.
    for (int32_t p : { 0, 31, 4, -5, 1000 }) {
        // With first node 1, part 4 becomes door index 3, while the three records end at index 2.
        // The range check on the part number alone would let it through.
        Hit(p, 5);
        obj_TargetEvent(o, DCBEV_HIT, 0);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(DoorParts[i].state, DOOR_CLOSED) << "part " << p;
    }
    // Part 1 on a target whose parts start at node 2 selects nothing.
    Dcb* t = Place(2);
    ((uint8_t*)&def.class_params[0])[1] = 2;
    // The object gets no records of its own and borrows the index of the first. Part 1 less first
    // node 2 is -1, which must not turn into a shift or an array index.
    t->first_door = o->first_door;
    Hit(1, 5);
    obj_TargetEvent(t, DCBEV_HIT, 0);
    EXPECT_EQ(DoorParts[0].state, DOOR_CLOSED);
}

// No hit is recorded and no part is selected, yet both parts open: events other than a hit get the
// whole door behaviour, timer included.
TEST_F(Structs, TargetsPassOtherEventsToTheDoorHandler)
{
    Dcb* o = DoorObject(2, 1);
    obj_TargetEvent(o, DCBEV_OPEN, 0);
    EXPECT_EQ(DoorParts[0].state, DOOR_OPENING);
    EXPECT_EQ(DoorParts[1].state, DOOR_OPENING);
    EXPECT_EQ(o->think_timer, 1920);
}

// ---- towers ----

class Tower : public Structs
{
protected:
    // The part count includes the base, part 0, which cannot break off. Four parts therefore means
    // parts 1 to 3 can take damage and fall.
    Dcb* MakeTower(int32_t parts)
    {
        def.husk_sub_parts = (uint8_t)parts;
        Dcb* o = Place();
        o->radius = 3 * U;
        o->hit_points = 100;
        o->place = Orient { 10 * U, 20 * U, 0, 0, 0, 0 };
        return o;
    }
    // Returns null past the pool's count, so tests assert MItemCount before they use the result.
    static Dcb* Section(int32_t i) { return i < MItemCount ? &MItems[i] : nullptr; }
};

// Damage adds up per part: 10, then 14, then 15, and only 15 passes the limit. The part then falls
// together with everything above it as one moving object. A set bit in part_mask hides a part, so
// the masks of tower and section complement each other: 0xC and 0x3 together cover all four parts.
TEST_F(Tower, APartBreaksOffWhenItsDamageExceeds14)
{
    Dcb* o = MakeTower(4);
    Hit(2, 10);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(*tower_Damage(o, 2), 10);
    EXPECT_EQ(MItemCount, 0);
    Hit(2, 4);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(*tower_Damage(o, 2), 14);
    EXPECT_EQ(MItemCount, 0) << "14 does not break";
    Hit(2, 1);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    ASSERT_EQ(MItemCount, 1);
    Dcb* s = Section(0);
    EXPECT_EQ(s->move_fn, move_TowerSection);
    EXPECT_EQ(s->event_handler, obj_NullEvent);
    EXPECT_EQ(s->hit_points, 20);
    EXPECT_EQ(s->flags & 0x1000C, 0x1000Cu);
    EXPECT_EQ(s->part_mask, 0x3u) << "parts 0 and 1 stay with the tower";
    EXPECT_EQ(s->work_storage[1], 2) << "lowest part";
    EXPECT_EQ(s->def, &def);
    // Two parts still show on the section: 2 degrees at 2.0.
    EXPECT_EQ(s->class_block.class_word[7], 0x16C16C0);
    // The direction has a random turn in it, so only the length of the push is checked, with a
    // small margin for fixed-point rounding.
    EXPECT_NEAR(std::hypot((double)s->velocity.x, (double)s->velocity.y), 2.0 * U, 64);
    EXPECT_EQ(o->part_mask, 0xCu) << "the tower hides parts 2 and 3";
    EXPECT_TRUE(o->flags & DCB_HUSK);
    EXPECT_FALSE(o->flags & DCB_NOT_ALIVE) << "part 1 still stands";
    EXPECT_EQ(o->hit_points, 100);
    EXPECT_EQ(o->think_timer, 32);
    // A further hit on the broken part breaks nothing more.
    Hit(2, 30);
    // The damage would now be 45, far over the limit, but the part is already hidden on the tower
    // and must not produce a second section.
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(MItemCount, 1);
}

// A section that broke off before a save: a new start of the mission has no
// such object, and the load makes it again falling as it fell.
TEST_F(Tower, ABrokenOffSectionComesBackFromASaveFalling)
{
    // The section itself carries obj_NullEvent, so its definition's handler is what still ties it
    // to a tower when it is restored.
    def.event_handler = obj_TowerEvent;
    ItemDef defs[2] = {};
    ItemDef* const savedDefs = ItemDefs;
    const int32_t savedCount = ItemDefCount;
    Dcb* o = MakeTower(4);
    o->type_index = 1;
    Hit(2, 15);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    ASSERT_EQ(MItemCount, 1);
    Dcb* s = Section(0);
    // Moved away from where it broke off, so that the height found after the load can only come
    // from the record.
    s->place.z = 5 * U;
    const Dcb before = *s;
    defs[1] = def;
    // The load finds the definition by type index, so the global table is replaced by one whose
    // entry 1 is the test's definition. The array is local: the old pointer and count must be put
    // back before the test returns.
    ItemDefs = defs;
    ItemDefCount = 2;
    uint8_t record[SAVE_OBJECT_RECORD];
    saveobj_Put(record, s);
    // Stands for the newly started mission, where the slot is empty. saveobj_Restore gets only the
    // record and has to find the slot and rebuild the handlers from it.
    memset(s, 0, sizeof *s);
    saveobj_Restore(record);
    EXPECT_EQ(s->type_index, 1);
    EXPECT_EQ(s->move_fn, move_TowerSection);
    EXPECT_EQ(s->event_handler, obj_NullEvent);
    EXPECT_EQ(s->flags, before.flags);
    EXPECT_EQ(s->hit_points, 20);
    EXPECT_EQ(s->radius, 3 * U);
    EXPECT_EQ(s->part_mask, 0x3u);
    EXPECT_EQ(s->work_storage[1], 2);
    EXPECT_EQ(s->class_block.class_word[7], before.class_block.class_word[7]);
    EXPECT_EQ(s->velocity.x, before.velocity.x);
    EXPECT_EQ(s->place.z, 5 * U);
    // The tower itself, of the same type and not broken off, is left alone.
    const DcbMoveFn towerMove = o->move_fn;
    tower_RestoreSection(o);
    EXPECT_EQ(o->move_fn, towerMove);
    ItemDefs = savedDefs;
    ItemDefCount = savedCount;
}

TEST_F(Tower, TheTopSectionTips16DegreesAtSpeed4)
{
    Dcb* o = MakeTower(4);
    // Part 3 is the highest of four, so the section shows a single part and takes the strongest
    // push.
    Hit(3, 15);
    // Angles use the full 32 bits for one turn, so 0x40000000 is a quarter turn. It is set after
    // Hit, which clears the whole record.
    round_GetLastHit()->orient[0] = 0x40000000; // the round flew along +y
    obj_TowerEvent(o, DCBEV_HIT, 0);
    ASSERT_EQ(MItemCount, 1);
    Dcb* s = Section(0);
    EXPECT_EQ(s->class_block.class_word[7], 0xB60B600);
    EXPECT_NEAR(std::hypot((double)s->velocity.x, (double)s->velocity.y), 4.0 * U, 64);
    EXPECT_EQ(s->velocity.z, 0);
    // Pushed along the hit, turned by at most 10 degrees: y dominates.
    EXPECT_GT(s->velocity.y, 0);
    // 10.5 degrees leaves half a degree for rounding in the sine table. At speed 4 it allows about
    // 0.73 of a unit sideways.
    EXPECT_LT(std::abs(s->velocity.x), (int32_t)(4.0 * U * std::sin(10.5 * M_PI / 180)));
    EXPECT_EQ(o->part_mask, 0x8u);
}

// The fewer parts a section shows, the harder it is tipped and pushed. Three or more share the
// weakest push, and 0 gets it too, so the function has an answer for a section that shows nothing.
TEST_F(Tower, SectionPushByPartsShown)
{
    const struct
    {
        int32_t shown, push, speed;
    } cases[] = {
        { 1, 0xB60B600, 4 * U },
        { 2, 0x16C16C0, 2 * U },
        { 3, 0x1000000, U },
        { 0, 0x1000000, U },
    };
    for (const auto& c : cases) {
        int32_t push = 0, speed = 0;
        tower_SectionPush(c.shown, &push, &speed);
        EXPECT_EQ(push, c.push) << c.shown;
        EXPECT_EQ(speed, c.speed) << c.shown;
    }
}

// Falling and breaking have different limits. A part breaks off above 14 but counts towards the
// fall above 13, so a tower whose parts all stand at 14 falls without having lost one. The damage
// is written directly here, which keeps sections from breaking off first.
TEST_F(Tower, TheTowerFallsWhenEveryPartAboveTheBaseExceeds13)
{
    Dcb* o = MakeTower(4);
    for (int32_t part = 1; part <= 3; part++)
        *tower_Damage(o, part) = 14;
    *tower_Damage(o, 1) = 13;
    obj_TowerEvent(o, DCBEV_THINK, 0);
    EXPECT_FALSE(o->flags & DCB_NOT_ALIVE) << "13 on part 1 keeps it standing";
    EXPECT_EQ(o->hit_points, 100);
    EXPECT_EQ(o->think_timer, 32);
    *tower_Damage(o, 1) = 14;
    svclog_Clear();
    obj_TowerEvent(o, DCBEV_THINK, 0);
    EXPECT_TRUE(o->flags & DCB_NOT_ALIVE);
    EXPECT_EQ(o->hit_points, 0);
    EXPECT_EQ(o->think_timer, 1024);
    ASSERT_EQ(Told(SC_OBJECT_DESTROY), 1);
    // Walks the player's waiting messages to look inside the destroy message. Bytes 2 and 3 of its
    // payload hold the kind as a signed little-endian number.
    for (const QueuedMessage* m = tap.player->channel.pending.first; m; m = m->next)
        if (m->id == SC_OBJECT_DESTROY) {
            EXPECT_EQ(le_I16(m->payload + 2), -1) << "the kind";
        }
    // Dead: only the timer.
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->think_timer, 1024);
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 1);
}

// A tower with only its base has no part left to hold it up, so its first think brings it down. A
// part count of 0 must not be taken the same way, or every object without parts would fall.
TEST_F(Tower, OnePartTowersFallAndPartlessOnesStand)
{
    Dcb* one = MakeTower(1);
    obj_TowerEvent(one, DCBEV_THINK, 0);
    EXPECT_TRUE(one->flags & DCB_NOT_ALIVE);
    def.husk_sub_parts = 0;
    Dcb* none = Place(1);
    obj_TowerEvent(none, DCBEV_THINK, 0);
    EXPECT_FALSE(none->flags & DCB_NOT_ALIVE);
    // Place gives no hit points, so the 100 was filled in by the handler: a standing tower is
    // never worn down through its hit points.
    EXPECT_EQ(none->hit_points, 100);
}

// Part numbers come from the hit record and index the damage kept in the object, so a bad one
// could overwrite other state. The whole work storage is compared before and after, for server and
// client alike. The cleared timer shows that the call still runs to its normal end.
TEST_F(Tower, PartIndexesPastTheTowerAreRefusedOnBothSides)
{
    Dcb* o = MakeTower(3);
    uint8_t before[sizeof o->work_storage];
    memcpy(before, o->work_storage, sizeof before);
    for (int32_t server : { 1, 0 }) {
        LocalServer = server;
        for (int32_t k : { 4, 31, 32, 255, 100000, -3 }) {
            Hit(k, 200);
            o->think_timer = 0;
            obj_TowerEvent(o, DCBEV_HIT, 0);
            EXPECT_EQ(o->think_timer, 32) << "part " << k;
        }
    }
    EXPECT_EQ(memcmp(before, o->work_storage, sizeof before), 0);
    EXPECT_EQ(MItemCount, 0);
    EXPECT_EQ(o->part_mask, 0u);
}

// A client counts damage and drops sections by itself, but the fall of the whole tower waits for
// the server. The 250 breaks part 2 at once; the 10 after it only tests the byte's limit.
TEST_F(Tower, AClientCountsDamageInASaturatingByteAndBreaksThePart)
{
    LocalServer = 0;
    Dcb* o = MakeTower(3);
    Hit(2, 250);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(*tower_Damage(o, 2), 250);
    EXPECT_EQ(MItemCount, 1) << "the section falls on the client too";
    Hit(2, 10);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(*tower_Damage(o, 2), 255) << "not wrapped to 4";
    EXPECT_EQ(o->think_timer, 32);
    EXPECT_FALSE(o->flags & DCB_NOT_ALIVE) << "only the server decides the fall";
    // A client thinking over a tower whose parts are all broken sends nothing.
    for (int32_t part = 1; part < 3; part++)
        *tower_Damage(o, part) = 20;
    svclog_Clear();
    obj_TowerEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 0);
}

TEST_F(Tower, AFullMovingPoolBreaksThePartWithoutASection)
{
    Dcb* o = MakeTower(3);
    // Every slot is marked as taken and the count is set to the limit, so no section can be made.
    // Breaking part 1 must still hide parts 1 and 2 on the tower, which is 0x6.
    for (int32_t i = 0; i < DCB_MITEMS; i++)
        MItems[i].type_index = 1;
    MItemCount = DCB_MITEMS;
    Hit(1, 20);
    obj_TowerEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->part_mask, 0x6u);
}

// ---- the capture flag ----

class Flag : public Structs
{
protected:
    // The flag keeps a pointer to this, so it belongs to the fixture and outlives MakeFlag.
    ItemAiData ai {};
    int32_t savedReturn = 0;
    void SetUp() override
    {
        Structs::SetUp();
        savedReturn = GameSettings.flagreturntime;
        // Small enough to count down by hand, and at least 5, because lower settings are replaced
        // by 210.
        GameSettings.flagreturntime = 10;
    }
    void TearDown() override
    {
        GameSettings.flagreturntime = savedReturn;
        Structs::TearDown();
    }
    // The flag starts exactly at home; tests move it away as they need.
    Dcb* MakeFlag()
    {
        def.id = 4091;
        Dcb* f = &MItems[0];
        f->type_index = 1;
        f->def = &def;
        MItemCount = 1;
        ai.home = FixedVec { 100 * U, 100 * U, 5 * U };
        f->ai_data = &ai;
        f->place = Orient { 100 * U, 100 * U, 5 * U, 0, 0, 0 };
        return f;
    }
};

// Both limits are inclusive, and height is judged apart from ground distance: 2 units along y with
// 2 units of height is still home. On the ground the distance is the longer axis plus half the
// shorter, so one unit on each makes 1.5.
TEST_F(Flag, AtHomeWithinTwoUnits)
{
    Dcb* f = MakeFlag();
    const struct
    {
        int32_t dx, dy, dz;
        int home;
    } cases[] = {
        { 0, 0, 0, 1 }, { 2 * U, 0, 0, 1 }, { 2 * U + 1, 0, 0, 0 }, { 0, -2 * U, 2 * U, 1 },
        { 0, 0, -2 * U - 1, 0 }, { U, U, 0, 1 }, // fast distance: 1 + 1/2
    };
    for (const auto& c : cases) {
        f->place.x = ai.home.x + c.dx;
        f->place.y = ai.home.y + c.dy;
        f->place.z = ai.home.z + c.dz;
        EXPECT_EQ(flag_AtHome(f), c.home) << c.dx << " " << c.dy << " " << c.dz;
    }
    // Without this data the flag has no home position, and the answer is no rather than a read
    // through null.
    f->ai_data = nullptr;
    EXPECT_EQ(flag_AtHome(f), 0);
}

// A setting below 5 is replaced, not raised to the limit: 4 gives 210 while 5 gives 5.
TEST_F(Flag, TheReturnTimeIs210BelowFive)
{
    const struct
    {
        int32_t setting, counter;
    } cases[] = { { 4, 210 }, { 0, 210 }, { -7, 210 }, { 5, 5 }, { 300, 300 } };
    for (const auto& c : cases) {
        GameSettings.flagreturntime = c.setting;
        EXPECT_EQ(flag_ReturnTime(), c.counter) << c.setting;
    }
}

// The handler compares the flag's place with the one it saw before. The first call finds a change
// and fills the counter with 10, nine calls at rest take it to 1, and the next brings the flag
// home and fills the counter again.
TEST_F(Flag, AFlagLeftLyingRunsDownAndGoesHome)
{
    Dcb* f = MakeFlag();
    f->place.x += 30 * U; // away from home
    Dcb* carrier = &OItems[0];
    carrier->type_index = 1;
    OItemCount = 1;
    // The first call sees it moved: the counter starts at the return time.
    obj_FlagEvent(f, DCBEV_THINK, 0);
    EXPECT_EQ(f->class_words_b[2], 10);
    EXPECT_EQ(f->think_timer, 62);
    for (int i = 0; i < 9; i++)
        obj_FlagEvent(f, DCBEV_THINK, 0);
    EXPECT_EQ(f->class_words_b[2], 1);
    EXPECT_EQ(svclog_CountPrefix("dcb_ReturnHome"), 0);
    // Carrier and flag point at each other. The link is made just before the last call, to show
    // that going home lets go of the carrier; otherwise he would still hold a flag that stands at
    // its base.
    carrier->carried = f;
    f->link = carrier;
    obj_FlagEvent(f, DCBEV_THINK, 0);
    EXPECT_EQ(svclog_CountPrefix("dcb_ReturnHome"), 1);
    EXPECT_EQ(f->place.x, 100 * U) << "it stands at home again";
    EXPECT_EQ(f->place.y, 100 * U);
    EXPECT_EQ(f->place.z, 5 * U);
    EXPECT_EQ(carrier->carried, nullptr) << "its carrier dropped it";
    EXPECT_EQ(f->class_words_b[2], 10);
}

// Movement normally means someone is carrying the flag, so each call fills the counter again. On a
// vehicle the movement is the vehicle's, and the flag counts as left lying: three calls take it
// from 10 to 7.
TEST_F(Flag, AMovingFlagAwayFromHomeKeepsItsCounterUnlessItRidesAVehicle)
{
    Dcb* f = MakeFlag();
    f->place.x += 30 * U;
    for (int i = 0; i < 5; i++) {
        f->place.x += U; // carried about
        obj_FlagEvent(f, DCBEV_THINK, 0);
        EXPECT_EQ(f->class_words_b[2], 10);
    }
    // A definition of its own, because the shared one belongs to the flag and the support is
    // recognised as a vehicle by the kind in its definition.
    ItemDef vehicleDef;
    memset(&vehicleDef, 0, sizeof vehicleDef);
    vehicleDef.kind = ITEM_VEHICLE;
    Dcb* truck = &MItems[1];
    truck->type_index = 1;
    truck->def = &vehicleDef;
    f->support = truck;
    for (int i = 0; i < 3; i++) {
        f->place.x += U;
        obj_FlagEvent(f, DCBEV_THINK, 0);
    }
    EXPECT_EQ(f->class_words_b[2], 7);
    // At home and still, the counter is kept full.
    f->support = nullptr;
    f->place = Orient { ai.home.x, ai.home.y, ai.home.z, 0, 0, 0 };
    obj_FlagEvent(f, DCBEV_THINK, 0);
    obj_FlagEvent(f, DCBEV_THINK, 0);
    EXPECT_EQ(f->class_words_b[2], 10);
}

TEST_F(Flag, AClientLeavesTheFlagToTheServer)
{
    LocalServer = 0;
    Dcb* f = MakeFlag();
    obj_FlagEvent(f, DCBEV_THINK, 0);
    // The same long wait that obj_NullEvent sets: the client's copy all but stops thinking, and
    // its counter is never started.
    EXPECT_EQ(f->think_timer, 0x1000000);
    EXPECT_EQ(f->class_words_b[2], 0);
}

// ---- buildings and the small destructibles ----

TEST_F(Structs, ABuildingWhoseHitPointsRunOutKillsWhatStandsInItsBoxWithoutAModelOnlyItself)
{
    Dcb* b = Place();
    b->hit_points = 10;
    // A value no handler would set, so finding it unchanged proves that a living building leaves
    // its timer alone.
    b->think_timer = -3;
    obj_BuildingEvent(b, DCBEV_THINK, 0);
    EXPECT_EQ(b->think_timer, -3) << "alive: the timer is left";
    b->hit_points = 0;
    obj_BuildingEvent(b, DCBEV_HIT, 0);
    EXPECT_EQ(b->flags & 0xC, 0xCu);
    EXPECT_EQ(b->think_timer, 1024);
}

TEST_F(Structs, SmallDestructiblesDieInTheirSteps)
{
    // Alive they wait; with no hit points left they die (flag 4) and are
    // called again after the dying timer; that call ends them.
    const struct
    {
        const char* name;
        void (*handler)(Dcb*, int32_t, int32_t);
        int32_t alive, dying;
        int removed; // else the timer after the last step
        int32_t after;
    } cases[] = {
        { "barrel", obj_BarrelEvent, 1920, 10, 1, 0 },
        { "charge", obj_ChargeEvent, 1024, 2, 1, 0 },
        { "bomb", obj_BombEvent, 32, 32, 0, 0x1000000 },
        { "smoke", obj_SmokeEvent, 1920, 32, 0, 32 },
    };
    // Each row takes a fresh slot, so the smoke pot, last in the table, is DItems[3]. The checks
    // after the loop depend on that order.
    int32_t slot = 0;
    for (const auto& c : cases) {
        Dcb* o = Place(slot++);
        o->hit_points = 5;
        c.handler(o, DCBEV_THINK, 0);
        EXPECT_EQ(o->think_timer, c.alive) << c.name;
        EXPECT_EQ(o->flags & 0xC, 0u) << c.name;
        o->hit_points = 0;
        c.handler(o, DCBEV_HIT, 0);
        EXPECT_EQ(o->think_timer, c.dying) << c.name;
        EXPECT_EQ(o->flags & 0xC, 0x4u) << c.name;
        c.handler(o, DCBEV_THINK, 0);
        if (c.removed) {
            EXPECT_EQ(o->type_index, 0) << c.name << " leaves the world";
        } else {
            EXPECT_EQ(o->type_index, 1) << c.name;
            EXPECT_EQ(o->think_timer, c.after) << c.name;
        }
    }
    // The smoke pot's last step showed its effect and told the clients.
    EXPECT_EQ(DItems[3].flags & 0xC, 0xCu);
    // The queue is not emptied between rows, so a total of 1 also shows that barrel, charge and
    // bomb sent no destroy message.
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 1);
    obj_SmokeEvent(&DItems[3], DCBEV_THINK, 0);
    EXPECT_EQ(DItems[3].think_timer, 1024);
}

// Death on the server takes two calls with one destroy message each: the hit sets flag 4 and
// reports the kill, the next call adds flag 8 and reports the destruction. Further calls only set
// the long timer, so the clients are not told again.
TEST_F(Structs, GenericDestructiblesDieThenTellTheClientsOnTheNextCall)
{
    const struct
    {
        const char* name;
        void (*handler)(Dcb*, int32_t, int32_t);
        int32_t alive, told, finished;
        int debris;
    } cases[] = {
        { "gnrl", obj_GenericDeathFxEvent, 1860, 31, 992, 0 },
        { "gnl2", obj_GenericLoopEvent, 1920, 32, 1024, 1 },
    };
    // Not 0, so that the death tick can be told from an untouched field. It is global and is reset
    // at the end of the test.
    WorldTick.tickCount = 77;
    int32_t slot = 0;
    for (const auto& c : cases) {
        svclog_Clear();
        alarm_ClearAll();
        // Empties the player's queue, so that the counts of 1 and 2 below start from nothing for
        // the second row too.
        while (tap.player->channel.pending.first)
            channel_ReleaseNode(tap.player->channel.pending.first);
        Dcb* o = Place(slot++);
        o->hit_points = 5;
        c.handler(o, DCBEV_THINK, 0);
        EXPECT_EQ(o->think_timer, c.alive) << c.name << ": no looping sound";
        o->hit_points = 0;
        c.handler(o, DCBEV_HIT, 0);
        EXPECT_EQ(o->flags & 0xC, 0x4u) << c.name;
        EXPECT_EQ(o->think_timer, 32) << c.name;
        EXPECT_EQ(o->class_words_a[1], 77) << c.name << ": death tick";
        EXPECT_EQ(Told(SC_OBJECT_DESTROY), 1) << c.name << ": the kill";
        c.handler(o, DCBEV_THINK, 0);
        EXPECT_EQ(o->flags & 0xC, 0xCu) << c.name;
        EXPECT_EQ(o->think_timer, c.told) << c.name;
        EXPECT_EQ(Told(SC_OBJECT_DESTROY), 2) << c.name << ": the destruction";
        EXPECT_EQ(Told(SC_DEBRIS), c.debris) << c.name;
        EXPECT_EQ(alarm_ZonesInUse(), c.debris) << c.name << ": the burst's alarm";
        c.handler(o, DCBEV_THINK, 0);
        EXPECT_EQ(o->think_timer, c.finished) << c.name;
        EXPECT_EQ(Told(SC_OBJECT_DESTROY), 2) << c.name << ": told once";

        // A client dies on the server's destroy message, once.
        LocalServer = 0;
        Dcb* remote = Place(slot++);
        remote->hit_points = 0;
        c.handler(remote, DCBEV_THINK, 0);
        EXPECT_EQ(remote->flags & 0xC, 0u) << c.name << ": only the server decides";
        // The server's message takes a client's object to its final state in one step, with no
        // dying stage between.
        c.handler(remote, DCBEV_DESTROYED, 0);
        EXPECT_EQ(remote->flags & 0xC, 0xCu) << c.name;
        EXPECT_EQ(remote->think_timer, c.finished) << c.name;
        EXPECT_EQ(remote->class_words_a[1], 77) << c.name;
        // The next row begins on the server side again.
        LocalServer = 1;
    }
    WorldTick.tickCount = 0;
}

TEST_F(Structs, AGenericObjectRestsOnWhatIsBelowIt)
{
    // Without anything below it, it keeps no support; one it has is kept.
    Dcb* o = Place();
    o->place = Orient { 5 * U, 5 * U, 3 * U, 0, 0, 0 };
    obj_FindSupport(o);
    EXPECT_EQ(o->support, nullptr);
    Dcb* other = Place(1);
    // This object is given no position and serves only as a value to recognise. A search that
    // finds nothing must not clear a support the object already has.
    o->support = other;
    obj_FindSupport(o);
    EXPECT_EQ(o->support, other);
    obj_FindSupport(nullptr);
}

TEST_F(Structs, AmbientSourcesWaitBasetimePlusAFractionOfAddtime)
{
    def.class_params[0] = 310;
    def.class_params[1] = 124;
    Dcb* o = Place();
    // The wait is random, so it is drawn many times. The upper bound is exclusive: with 310 and
    // 124 the longest wait is 433.
    for (int i = 0; i < 50; i++) {
        obj_AmbientSoundEvent(o, DCBEV_THINK, 0);
        EXPECT_GE(o->think_timer, 310);
        EXPECT_LT(o->think_timer, 310 + 124);
    }
    o->think_timer = 7;
    obj_AmbientSoundEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->think_timer, 7) << "only thinking plays";
    obj_NullEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer, 0x1000000);
}

// ---- collapsing buildings, cranes, trees, the locomotive ----

TEST_F(Structs, ACollapsingBuildingDiesTellsAndCollapsesIn64StepsOf8Ticks)
{
    ModelHeader model = {};
    model.halfSize = 4 * U;
    def.ups_pfx[0] = 0;
    Dcb* o = Place();
    o->model = &model;
    o->radius = 5 * U;
    o->hit_points = 50;
    for (int i = 0; i < 20; i++) {
        obj_CollapseEvent(o, DCBEV_THINK, 0);
        // ((generator >> 14) + 5) x 64: 320, 384, 448 or 512.
        EXPECT_EQ(o->think_timer % 64, 0);
        EXPECT_GE(o->think_timer, 320);
        EXPECT_LE(o->think_timer, 512);
    }
    obj_CollapseEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->think_timer, 1920) << "a hit that leaves hit points";
    EXPECT_EQ(o->flags & 0xC, 0u);

    WorldTick.tickCount = 91;
    world_ClearAlarms();
    scorch_Clear();
    o->hit_points = -4;
    obj_CollapseEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->flags & 0xC, 0xCu);
    EXPECT_EQ(o->think_timer, 16);
    EXPECT_EQ(o->class_words_a[1], 91) << "death tick";
    // The kill report and the destroy message.
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 2);
    // The collapse: 64 calls of 8 ticks, the alarm at the first, the two
    // scorch marks (the tree's and the kind-7 one) once.
    for (int step = 0; step < 64; step++) {
        obj_CollapseEvent(o, DCBEV_THINK, 0);
        EXPECT_EQ(o->think_timer, 8) << step;
    }
    EXPECT_EQ(AlarmList1Count, 1);
    EXPECT_EQ(AlarmList1[0].xMax - AlarmList1[0].xMin, 1000) << "half size 500";
    EXPECT_EQ(Scorches.count, 2);
    obj_CollapseEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer, 64) << "collapsed";
    // The collapse keeps its progress elsewhere and leaves the death tick as it was.
    EXPECT_EQ(o->class_words_a[1], 91);
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 2) << "told once";
    EXPECT_EQ(AlarmList1Count, 1);
    WorldTick.tickCount = 0;
}

TEST_F(Structs, AClientCollapsesOnTheServersDestroyMessage)
{
    LocalServer = 0;
    Dcb* o = Place();
    o->hit_points = 0;
    obj_CollapseEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->flags & 0xC, 0u) << "only the server decides";
    o->hit_points = 30;
    obj_CollapseEvent(o, DCBEV_DESTROYED, 0);
    EXPECT_EQ(o->flags & 0xC, 0xCu);
    EXPECT_EQ(o->hit_points, 0);
    // The first of the 64 steps already ran inside the destroy message, which is why the loop
    // below starts at 1.
    EXPECT_EQ(o->think_timer, 8) << "its collapse has begun";
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 0);
    // It goes on to its end here too, even begun at the mission's tick 0.
    scorch_Clear();
    for (int step = 1; step < 64; step++)
        obj_CollapseEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(Scorches.count, 2);
}

// A copy that joined after the collapse gets the building dead with its
// rubble and destroys it as fallen before it came (argument 1, as the
// mission start does with what the transfer marked dead): rubble at once,
// with no dust, alarm or scorch mark played again.
TEST_F(Structs, AJoinedCopyHasTheRubbleWithoutTheCollapse)
{
    LocalServer = 0;
    WorldTick.tickCount = 500;
    world_ClearAlarms();
    scorch_Clear();
    Dcb* o = Place();
    obj_CollapseEvent(o, DCBEV_DESTROYED, 1);
    EXPECT_EQ(o->flags & 0xC, 0xCu);
    EXPECT_EQ(o->hit_points, 0);
    EXPECT_EQ(o->think_timer, 64) << "collapsed";
    // More calls than the 64 steps of a collapse, so one that had started by mistake would show
    // its alarm and scorch marks here.
    for (int i = 0; i < 70; i++)
        obj_CollapseEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer, 64);
    EXPECT_EQ(AlarmList1Count, 0);
    EXPECT_EQ(Scorches.count, 0) << "the server's marks come with the join";
    EXPECT_EQ(o->class_words_a[1], 500) << "dead from now on";
    WorldTick.tickCount = 0;
}

TEST_F(Structs, ACraneMastsFallDropsTheBoomStandingOnItsXAndY)
{
    ModelHeader model = {};
    ItemDef mastDef = def, boomDef = def;
    strcpy(mastDef.graphic, "SCrane.3di");
    strcpy(boomDef.graphic, "scrane2.3di");
    // Starts each object with move_Empty, so that a changed move function shows which one began to
    // fall. All share the same y and differ only in x and height.
    auto put = [&](int32_t i, ItemDef* d, int32_t x, int32_t z) {
        Dcb* o = &MItems[i];
        o->type_index = 1;
        o->def = d;
        o->model = &model;
        o->first_door = -1;
        o->hit_points = 100;
        o->move_fn = move_Empty;
        o->place = Orient { x, 7 * U, z, 0, 0, 0 };
        if (MItemCount <= i) MItemCount = i + 1;
        return o;
    };
    // Placed in the lowest slot, so a search that took the first boom it met, without comparing x,
    // would pick this one.
    Dcb* stray = put(0, &boomDef, 11 * U, 12 * U); // another x: not its boom
    Dcb* mast = put(1, &mastDef, 10 * U, 0);
    Dcb* boom = put(2, &boomDef, 10 * U, 12 * U);
    // The pairing happens while the mast thinks, not when it dies, and it is stored on both
    // objects.
    obj_CraneEvent(mast, DCBEV_THINK, 0);
    EXPECT_EQ(mast->work_ptr, boom);
    EXPECT_EQ(boom->work_ptr, mast);
    EXPECT_EQ(stray->work_ptr, nullptr);
    // (generator >> 14) x 62 + 310.
    EXPECT_EQ((mast->think_timer - 310) % 62, 0);
    EXPECT_LE(mast->think_timer, 310 + 3 * 62);

    mast->hit_points = 0;
    obj_CraneEvent(mast, DCBEV_HIT, 0);
    EXPECT_EQ(mast->flags & 0xC, 0xCu);
    EXPECT_EQ(boom->move_fn, move_CraneBoomFall) << "the boom falls";
    EXPECT_EQ(stray->move_fn, move_Empty);
    // The boom's own death drops nothing.
    boom->hit_points = 0;
    // The boom points back at its mast, so the handler must tell the two apart or it would set the
    // mast falling.
    obj_CraneEvent(boom, DCBEV_HIT, 0);
    EXPECT_EQ(mast->move_fn, move_Empty);
}

TEST_F(Structs, AFallingTreeSpreadsItsEffectsOverItsPolygons)
{
    // One node of 300 faces (150 effects, every second face) and a model of
    // two faces, a leaf and a piece of trunk (step 3/256: 171 effects).
    struct Case
    {
        // Large models skip faces, small ones visit each face many times. For two faces, steps of
        // 3/256 from 0 up to 2 make 171 positions: 86 on the first face and 85 on the second.
        int32_t faces, effects;
    } cases[] = { { 300, 150 }, { 2, 171 } };
    for (const Case& c : cases) {
        std::vector<CollisionFace> faces((size_t)c.faces);
        // Model coordinates count 256 to the unit. The corners (0,0,0), (3,0,0) and (0,3,3) have
        // their centre at (1,1,1), so with the tree at x = 100 each effect belongs at x = 101.
        CollisionVertex v[3] = { { 0, 0, 0, {} }, { 3 * 256, 0, 0, {} }, { 0, 3 * 256, 3 * 256, {} } };
        for (int32_t k = 0; k < c.faces; k++) {
            faces[(size_t)k] = CollisionFace {};
            faces[(size_t)k].vertex[1] = 1;
            faces[(size_t)k].vertex[2] = 2;
            // Material 17 is the leaf. The pattern puts leaves on faces 1 and 2 of every four, so
            // both kinds turn up whether all faces are visited or only the even ones.
            faces[(size_t)k].material = k % 4 == 1 || k % 4 == 2 ? 17 : 0;
        }
        CollisionPart part = {};
        part.vertexCount = 3;
        part.vertices = v;
        part.faceCount = c.faces;
        part.faces = faces.data();
        CollisionModel coll = {};
        coll.partCount = 1;
        coll.parts = &part;
        ModelHeader model = {};
        model.collision = &coll;
        Dcb* o = Place();
        o->model = &model;
        o->place = Orient { 100 * U, 0, 0, 0, 0, 0 };
        // Without a previous place there is no movement to take a direction from, so the fixed
        // upward pitch is used.
        o->prev_place = Orient {};
        part_ClearSpawns();
        EXPECT_EQ(tree_SpreadFallEffects(o), c.effects) << c.faces;
        // The last spawns: leaves with the tree as owner, trunk pieces free,
        // each at the face's centre (1, 1, 1 from the tree), thrown up at
        // the fixed pitch when the tree has no previous place.
        int leaves = 0, pieces = 0;
        for (int32_t i = 0; i < part_SpawnCount(); i++) {
            const EffectSpawn* sp = part_SpawnAt(i);
            const bool leaf = strcmp(sp->name, "Effect_TreeFoliageExp") == 0;
            leaves += leaf;
            pieces += strcmp(sp->name, "Effect_TreeWoodExp") == 0;
            EXPECT_EQ(sp->request.owner, leaf ? o : nullptr);
            EXPECT_EQ(sp->request.position.x, 101 * U);
            EXPECT_EQ(sp->request.position.y, U);
            EXPECT_EQ(sp->request.position.z, U);
            EXPECT_GT(sp->request.direction.z, U / 2) << "pitch 0x2CFFFFD3, about 63 degrees";
        }
        // The record keeps the last 64: of the two-face model only its
        // second face, a leaf, is left there.
        EXPECT_GT(leaves, 0) << c.faces;
        // The last 64 of the 171 effects all fall within the 85 of the second face, so the small
        // model shows no trunk piece here, although it did spawn some.
        EXPECT_EQ(pieces > 0, c.faces > 2) << c.faces;
    }
}

TEST_F(Structs, ATreeFallsOnceWhenItsHitPointsRunOut)
{
    Dcb* o = Place();
    o->radius = U;
    o->hit_points = 20;
    obj_TreeEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer, 992) << "no sound: 992";
    strcpy(def.interrupt_sound_id, "PALM_RUSTLE");
    obj_TreeEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->think_timer % 62, 0);
    EXPECT_GE(o->think_timer, 5 * 62);
    EXPECT_LE(o->think_timer, 8 * 62);
    // A marker value: a hit that leaves hit points must not touch the timer, or each shot would
    // shift the next rustle.
    o->think_timer = 5;
    obj_TreeEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->flags & 0xC, 0u);
    EXPECT_EQ(o->think_timer, 5);
    scorch_Clear();
    o->hit_points = 0;
    obj_TreeEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->flags & 0xC, 0xCu);
    EXPECT_EQ(o->think_timer, 992);
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 1);
    EXPECT_EQ(Scorches.count, 1);
    // The hit points are still 0, so only the flags set by the fall stop a second message and a
    // second scorch mark.
    obj_TreeEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(Told(SC_OBJECT_DESTROY), 1) << "fallen once";
    EXPECT_EQ(Scorches.count, 1);
}

// The speed belongs to the team and is taken over each time the engine thinks. Its death has two
// stages: the hit sets flag 4, stops it and throws debris, and the next call adds flag 8 and the
// long timer.
TEST_F(Structs, TheLocomotiveRunsAtItsTeamsSpeedAndStopsWhenDestroyed)
{
    ItemAiData ai = {};
    Dcb* o = Place();
    o->ai_data = &ai;
    o->team = 3;
    o->hit_points = 40;
    world_SetTeamTrainSpeed(3, 36);
    obj_LocoEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(dcb_WantSpeed(o), world_KmhToSpeed(36));
    EXPECT_EQ(o->think_timer, 64);
    EXPECT_EQ(obj_PathStep(o, nullptr, nullptr, nullptr, nullptr), 0) << "it follows no path";
    o->hit_points = 0;
    obj_LocoEvent(o, DCBEV_HIT, 0);
    EXPECT_EQ(o->flags & 0xC, 0x4u);
    EXPECT_EQ(dcb_WantSpeed(o), 0);
    EXPECT_EQ(o->think_timer, 16);
    EXPECT_EQ(Told(SC_DEBRIS), 1);
    obj_LocoEvent(o, DCBEV_THINK, 0);
    EXPECT_EQ(o->flags & 0xC, 0xCu);
    EXPECT_EQ(o->think_timer, 1024);
    // The team's speed is global and TearDown does not reset it.
    world_SetTeamTrainSpeed(3, 0);
}

} // namespace
