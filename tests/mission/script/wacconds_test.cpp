/*
 * Checks script condition handlers against a small hand-built world. The tests place objects or
 * fill global tables, then run a handler straight from WacConditions through Cond, so no script is
 * compiled and only the tick test needs Load and RunTo. Results come back as 0 or 1, and many
 * cases pin a limit: the value on the edge beside the one past it, or an id that nothing has. The
 * closing test holds the keyword tables to their row order, since compiled words name a keyword by
 * its row.
 */
#include "wacfixture.h"

#include "world/door.h"
#include "world/gun.h"
#include "world/structs.h"

// Calls condition `name` with values n and m.
static int32_t Cond(const char* name, int32_t n = 0, int32_t m = 0)
{
    // Both value slots and both string slots are filled whatever paramCount says, so a one-value
    // condition just gets a 0 beside its argument.
    for (const ScriptKeyword& k : WacConditions)
        if (strcmp(k.name, name) == 0) {
            int32_t a = n, b = m;
            WacCall call {};
            call.v[0] = &a;
            call.v[1] = &b;
            call.s[0] = call.s[1] = "";
            call.count = k.paramCount;
            return k.handler(&call);
        }
    // ADD_FAILURE lets a function with a return value go on; -1 is neither 0 nor 1, so the
    // caller's own check fails as well.
    ADD_FAILURE() << "no condition " << name;
    return -1;
}

// An object of the definition (PDEF_*) with a mission id at (x, y, z) whole
// units, on side 1.
static Dcb* Add(int32_t def, int32_t id, int32_t x, int32_t y, int32_t z, uint32_t flags = 0)
{
    // Positions are 16.16 fixed point: 20 units are stored as 20 << 16. The flags are ORed in
    // below to keep those pools_Put has set.
    Dcb* o = pools_Put(def, id, 0, 1, x << 16, y << 16, z << 16);
    o->flags |= flags;
    return o;
}

static Dcb* AddPlayer(int32_t id, int32_t x, int32_t y, int32_t z)
{
    Dcb* p = Add(PDEF_PERSON, id, x, y, z, DCB_PLAYER_BODY);
    LocalPlayer.object = p;
    return p;
}

TEST_F(WacTest, ValueConditions)
{
    struct Case
    {
        const char* name;
        int32_t n, m, expected;
    };
    // Rows sit on the limits: "le" holds for 2, 2 where "lt" does not. An index of -1 must give 0
    // instead of reading in front of a table.
    const Case cases[] = {
        { "true", 5, 0, 1 },
        { "true", 0, 0, 0 },
        { "false", 0, 0, 1 },
        { "false", -1, 0, 0 },
        { "eq", 3, 3, 1 },
        { "eq", 3, 4, 0 },
        { "ne", 3, 4, 1 },
        { "lt", -5, 2, 1 },
        { "lt", 2, 2, 0 },
        { "gt", 2, -5, 1 },
        { "le", 2, 2, 1 },
        { "le", 3, 2, 0 },
        { "ge", 2, 2, 1 },
        { "ge", -1, 0, 0 },
        { "weaponfired", 12, 0, 0 },
        { "weaponfired", -1, 0, 0 },
        { "weaponfired", 3, 0, 0 },
        { "waveready", 0, 0, 1 },
        { "event", 0, 0, 0 },
        { "event", -1, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cond(c.name, c.n, c.m), c.expected) << c.name << " " << c.n << " " << c.m;
    WacWeaponFired[3] = 1;
    EXPECT_EQ(Cond("weaponfired", 3), 1);
    // With no channel set "waveready" gave 1 in the table above; channel 5 turns it to 0.
    WacRadio.channel = 5;
    EXPECT_EQ(Cond("waveready"), 0);
}

TEST_F(WacTest, TickConditions)
{
    Load("");
    RunTo(4);
    // At tick 4 "past" includes its own tick and "before" excludes it, so for the same number they
    // are opposites; "ontick" needs equality.
    EXPECT_EQ(Cond("past", 4), 1);
    EXPECT_EQ(Cond("past", 5), 0);
    EXPECT_EQ(Cond("before", 4), 0);
    EXPECT_EQ(Cond("before", 5), 1);
    EXPECT_EQ(Cond("ontick", 4), 1);
    EXPECT_EQ(Cond("ontick", 3), 0);
}

TEST_F(WacTest, PersonConditionsSearchByMissionId)
{
    Add(PDEF_PERSON, 10, 0, 0, 0);
    Add(PDEF_PERSON, 11, 0, 0, 0, DCB_NOT_ALIVE);
    Dcb* hurt = Add(PDEF_VEHICLE, 12, 0, 0, 0);
    Dcb* hut = Add(PDEF_BUILDING, 13, 0, 0, 0);
    Add(PDEF_MARKER, 14, 0, 0, 0); // markers are not searched
    // An id without an owner counts as dead, not as an error, which keeps "ssndead" and "ssnalive"
    // opposites.
    EXPECT_EQ(Cond("ssndead", 99), 1); // nobody has it
    EXPECT_EQ(Cond("ssnalive", 99), 0);
    EXPECT_EQ(Cond("ssndead", 0), 1);
    EXPECT_EQ(Cond("ssnalive", 10), 1);
    EXPECT_EQ(Cond("ssndead", 11), 1);
    EXPECT_EQ(Cond("ssnalive", 11), 0);
    // The limit is inclusive: 50 hit points are wounded, 51 are not. It holds for a vehicle too,
    // despite the test's name.
    hurt->hit_points = 50;
    EXPECT_EQ(Cond("ssnwounded", 12), 1);
    hurt->hit_points = 51;
    EXPECT_EQ(Cond("ssnwounded", 12), 0);
    EXPECT_EQ(Cond("ssnwounded", 99), 0);
    EXPECT_EQ(Cond("ssnalive", 13), 1);
    hut->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(Cond("ssndead", 13), 1);
    // Marker 14 has no not-alive flag, yet reads as dead because the search passes it by.
    EXPECT_EQ(Cond("ssnalive", 14), 0);
    EXPECT_EQ(Cond("ssndead", 14), 1);
    // A slot above its pool's used count is still searched; a freed one is not.
    Dcb* late = &OItems[200];
    late->type_index = PDEF_PERSON;
    late->def = &ItemDefs[PDEF_PERSON];
    late->mission_id = 15;
    EXPECT_EQ(Cond("ssnalive", 15), 1);
    dcb_Remove(late);
    EXPECT_EQ(Cond("ssnalive", 15), 0);
}

TEST_F(WacTest, TeamConditionsReadTheLiveCounts)
{
    TeamRecords[4].membersAlive = 2;
    EXPECT_EQ(Cond("groupalive", 4), 1);
    EXPECT_EQ(Cond("groupdead", 4), 0);
    EXPECT_EQ(Cond("groupdead", 5), 1);
    // A number outside the table acts like a team without members: alive 0, dead 1.
    EXPECT_EQ(Cond("groupalive", 64), 0); // outside the team table
    EXPECT_EQ(Cond("groupdead", -3), 1);
}

TEST_F(WacTest, AreaConditionsIncludeTheBounds)
{
    MissionArea rows[2] {};
    // Area 7 spans 10 to 20 in x and y and 0 to 5 in z. The player at (20, 10, 9) is on the x
    // maximum and the y minimum, so "area" holds, while z 9 fails "area3D".
    rows[0] = MissionArea { 7, 10 << 16, 20 << 16, 10 << 16, 20 << 16, 0, 5 << 16, AREA_Z_VALID, {} };
    rows[1] = MissionArea { 8, 0, 1 << 16, 0, 1 << 16, 0, 0, 0, {} };
    world_SetAreas(rows, 2);
    AddPlayer(1, 20, 10, 9); // on the corner, above the box
    Add(PDEF_VEHICLE, 30, 15, 15, 1);
    EXPECT_EQ(Cond("area", 7), 1);
    EXPECT_EQ(Cond("area3D", 7), 0);
    EXPECT_EQ(Cond("area", 8), 0);
    EXPECT_EQ(Cond("area", 99), 0); // no such row
    EXPECT_EQ(Cond("area", 0), 0);
    // The object's id comes first, then the area's. Vehicle 30 at (15, 15, 1) passes with and
    // without the height check; nobody has id 31.
    EXPECT_EQ(Cond("ssnarea", 30, 7), 1);
    EXPECT_EQ(Cond("ssnarea3D", 30, 7), 1);
    EXPECT_EQ(Cond("ssnarea", 31, 7), 0);
}

TEST_F(WacTest, LocationConditions)
{
    LocationZone zones[3] = {
        { 0, 0, 0, 100 << 16, 100 << 16, 100 << 16, 5, 3 },
        { 10 << 16, 10 << 16, 0, 20 << 16, 20 << 16, 100 << 16, 5, 4 }, // later row wins
        { 0, 0, 0, 100 << 16, 100 << 16, 100 << 16, 6, 9 }, // not a location
    };
    world_SetZones(zones, 3);
    // Person 40 lies in all three zones: the second row overrides the first, and the third is
    // passed over for its kind, 6 instead of 5, so the location is 4.
    Dcb* a = Add(PDEF_PERSON, 40, 15, 15, 1);
    Add(PDEF_PERSON, 41, 50, 50, 1);
    Add(PDEF_PERSON, 42, 10, 15, 1); // on an edge: outside the inner zone
    EXPECT_EQ(Cond("ssnloc", 40, 4), 1);
    EXPECT_EQ(Cond("ssnloc", 41, 3), 1);
    EXPECT_EQ(Cond("ssnloc", 42, 3), 1);
    // Asking for location 0 does not match a missing person by accident.
    EXPECT_EQ(Cond("ssnloc", 99, 0), 0);
    // Inside a building the building's location counts.
    // The building's location is its definition's "music" value; the
    // reference's upper 12 bits name its static slot.
    ItemDefs[PDEF_BUILDING].music = 12;
    // Seven buildings put static slot 6 in use and leave slot 9 free for the case below.
    for (int i = 0; i < 7; i++)
        Add(PDEF_BUILDING, 500 + i, 0, 0, 0);
    a->region_entries[0] = (6u << 20) | (2u << 12);
    EXPECT_EQ(Cond("ssnloc", 40, 12), 1);
    // An entry that names a free slot gives location 0; the zones, which would say 4, are not
    // asked.
    a->region_entries[0] = 9u << 20; // a free static slot: no location
    EXPECT_EQ(Cond("ssnloc", 40, 0), 1);
    PlayerLocation = 2;
    EXPECT_EQ(Cond("location", 2), 1);
    EXPECT_EQ(Cond("location", 3), 0);
    EXPECT_EQ(Cond("outside"), 0); // no player
    Dcb* p = AddPlayer(1, 0, 0, 0);
    EXPECT_EQ(Cond("outside"), 1);
    p->region_entries[0] = 1 << 20;
    EXPECT_EQ(Cond("outside"), 0);
}

TEST_F(WacTest, RidingGunAndDoorConditions)
{
    Dcb* driver = Add(PDEF_PERSON, 50, 0, 0, 0);
    Dcb* dead = Add(PDEF_PERSON, 51, 0, 0, 0, DCB_NOT_ALIVE);
    Dcb* player = AddPlayer(1, 0, 0, 0);
    Dcb* jeep = Add(PDEF_VEHICLE, 200, 0, 0, 0);
    Dcb* boat = Add(PDEF_VEHICLE, 201, 0, 0, 0);
    Dcb* truck = Add(PDEF_VEHICLE, 202, 0, 0, 0);
    driver->mounted_on = jeep;
    dead->mounted_on = boat;
    player->person.seat_vehicle = truck; // a seat counts as riding
    EXPECT_EQ(Cond("ssnride", 200), 1);
    EXPECT_EQ(Cond("ssnride", 201), 0); // only the dead ride it
    EXPECT_EQ(Cond("ssnride", 0), 0);
    // The two ids may come in either order, but the rider must be alive.
    EXPECT_EQ(Cond("ssnridessn", 50, 200), 1);
    EXPECT_EQ(Cond("ssnridessn", 200, 50), 1);
    EXPECT_EQ(Cond("ssnridessn", 51, 201), 0);
    EXPECT_EQ(Cond("ssnridessn", 1, 200), 0);
    EXPECT_EQ(Cond("meride", 202), 1);
    EXPECT_EQ(Cond("meride", 200), 0);
    EXPECT_EQ(Cond("ssngun", 50), 0); // a jeep is no gun
    // Same definition as the jeep: the event handler alone makes it a gun.
    Dcb* gun = Add(PDEF_VEHICLE, 210, 0, 0, 0);
    gun->event_handler = gun_Event;
    driver->mounted_on = gun;
    EXPECT_EQ(Cond("ssngun", 50), 1);
    EXPECT_EQ(Cond("ssngun", 1), 0);

    // A building of team 9 with one door, its door class's handler.
    ItemDefs[PDEF_BUILDING].class_params[0] = 1;
    Dcb* shed = Add(PDEF_BUILDING, 299, 0, 0, 0);
    shed->team = 9; // no door handler: not a door
    Dcb* door = Add(PDEF_BUILDING, 300, 0, 0, 0);
    door->team = 9;
    door->event_handler = objclass_DoorEvent;
    ASSERT_EQ(door_CreateParts(door), 1);
    EXPECT_EQ(Cond("dooropen", 9), 0);
    DoorParts[door->first_door].state = DOOR_OPEN;
    EXPECT_EQ(Cond("dooropen", 9), 1);
    EXPECT_EQ(Cond("dooropen", 8), 0);
}

TEST_F(WacTest, EventConditionReadsTheFiredFlag)
{
    MissionEvent events[2] {};
    events[1].fired = 1;
    EventTable = events;
    EventCount = 2;
    EXPECT_EQ(Cond("event", 1), 1);
    EXPECT_EQ(Cond("event", 0), 0);
    EXPECT_EQ(Cond("event", 2), 0);
    // The array lives on this stack frame and TearDown calls event_Clear after it is gone, so the
    // table must let go of it here.
    EventTable = nullptr;
    EventCount = 0;
}

TEST_F(WacTest, KeywordTablesHaveTheirRowsInOrder)
{
    struct Row
    {
        const ScriptKeyword* table;
        int row;
        const char* name;
        int params;
    };
    // A row inserted in the middle of a table would shift the ones after it and change what
    // already compiled words mean.
    const Row rows[] = {
        { WacConditions, 0, "previous", 0 },
        { WacConditions, 13, "squadevent", 1 },
        { WacConditions, 29, "ssnridessn", 2 },
        { WacConditions, 37, "weaponfired", 1 },
        { WacActions, 0, "SSNtoWP", 2 },
        { WacActions, 18, "set", 2 },
        { WacActions, 23, "sound", 3 },
        { WacActions, 46, "report#", 2 },
        { WacActions, 61, "fogcolor", 3 },
        { WacActions, 79, "squadclear", 0 },
        { WacActions, 82, "blockfire", 2 },
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(r.table[r.row].name, r.name);
        EXPECT_EQ(r.table[r.row].paramCount, r.params) << r.name;
    }
    EXPECT_EQ(WacActions[61].handler, WacActions[62].handler); // fogcolor and fog
    EXPECT_EQ(WacActions[63].handler, WacActions[64].handler);
    EXPECT_STREQ(WacSysVarNames[45], "RND");
    EXPECT_STREQ(WacSysVarNames[38], "seatbelt");
}
