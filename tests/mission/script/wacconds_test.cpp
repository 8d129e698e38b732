#include "wacfixture.h"

// Calls condition `name` with values n and m.
static int32_t Cond(const char* name, int32_t n = 0, int32_t m = 0)
{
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
    ADD_FAILURE() << "no condition " << name;
    return -1;
}

static int32_t Add(int32_t pool, int32_t id, int32_t x, int32_t y, int32_t z, uint32_t flags = 0)
{
    StandInObject o {};
    o.pool = pool;
    o.id = id;
    o.x = x << 16;
    o.y = y << 16;
    o.z = z << 16;
    o.hitPoints = 100;
    o.maxHitPoints = 100;
    o.flags = flags;
    o.side = 1;
    return world_StandInAdd(&o);
}

TEST_F(WacTest, ValueConditions)
{
    struct Case
    {
        const char* name;
        int32_t n, m, expected;
    };
    const Case cases[] = {
        { "true", 5, 0, 1 }, { "true", 0, 0, 0 }, { "false", 0, 0, 1 }, { "false", -1, 0, 0 },
        { "eq", 3, 3, 1 }, { "eq", 3, 4, 0 }, { "ne", 3, 4, 1 }, { "lt", -5, 2, 1 }, { "lt", 2, 2, 0 },
        { "gt", 2, -5, 1 }, { "le", 2, 2, 1 }, { "le", 3, 2, 0 }, { "ge", 2, 2, 1 }, { "ge", -1, 0, 0 },
        { "weaponfired", 12, 0, 0 }, { "weaponfired", -1, 0, 0 }, { "weaponfired", 3, 0, 0 },
        { "waveready", 0, 0, 1 }, { "event", 0, 0, 0 }, { "event", -1, 0, 0 },
    };
    for (const Case& c : cases) EXPECT_EQ(Cond(c.name, c.n, c.m), c.expected) << c.name << " " << c.n << " " << c.m;
    WacWeaponFired[3] = 1;
    EXPECT_EQ(Cond("weaponfired", 3), 1);
    WacRadioChannel = 5;
    EXPECT_EQ(Cond("waveready"), 0);
}

TEST_F(WacTest, TickConditions)
{
    Load("");
    RunTo(4);
    EXPECT_EQ(Cond("past", 4), 1);
    EXPECT_EQ(Cond("past", 5), 0);
    EXPECT_EQ(Cond("before", 4), 0);
    EXPECT_EQ(Cond("before", 5), 1);
    EXPECT_EQ(Cond("ontick", 4), 1);
    EXPECT_EQ(Cond("ontick", 3), 0);
}

TEST_F(WacTest, PersonConditionsSearchByMissionId)
{
    Add(WPOOL_PEOPLE, 10, 0, 0, 0);
    Add(WPOOL_PEOPLE, 11, 0, 0, 0, DCBF_DEAD);
    int32_t hurt = Add(WPOOL_MOVING, 12, 0, 0, 0);
    EXPECT_EQ(Cond("ssndead", 99), 1); // nobody has it
    EXPECT_EQ(Cond("ssnalive", 99), 0);
    EXPECT_EQ(Cond("ssndead", 0), 1);
    EXPECT_EQ(Cond("ssnalive", 10), 1);
    EXPECT_EQ(Cond("ssndead", 11), 1);
    EXPECT_EQ(Cond("ssnalive", 11), 0);
    world_StandIn(hurt)->hitPoints = 50;
    EXPECT_EQ(Cond("ssnwounded", 12), 1);
    world_StandIn(hurt)->hitPoints = 51;
    EXPECT_EQ(Cond("ssnwounded", 12), 0);
    EXPECT_EQ(Cond("ssnwounded", 99), 0);
}

TEST_F(WacTest, TeamConditionsReadTheLiveCounts)
{
    TeamRecords[4].membersAlive = 2;
    EXPECT_EQ(Cond("groupalive", 4), 1);
    EXPECT_EQ(Cond("groupdead", 4), 0);
    EXPECT_EQ(Cond("groupdead", 5), 1);
    EXPECT_EQ(Cond("groupalive", 64), 0); // outside the team table
    EXPECT_EQ(Cond("groupdead", -3), 1);
}

TEST_F(WacTest, AreaConditionsIncludeTheBounds)
{
    MissionArea rows[2] {};
    rows[0] = MissionArea { 7, 10 << 16, 20 << 16, 10 << 16, 20 << 16, 0, 5 << 16, AREA_Z_VALID, {} };
    rows[1] = MissionArea { 8, 0, 1 << 16, 0, 1 << 16, 0, 0, 0, {} };
    world_SetAreas(rows, 2);
    Add(WPOOL_PEOPLE, 1, 20, 10, 9, DCBF_PLAYER); // on the corner, above the box
    Add(WPOOL_MOVING, 30, 15, 15, 1);
    EXPECT_EQ(Cond("area", 7), 1);
    EXPECT_EQ(Cond("area3D", 7), 0);
    EXPECT_EQ(Cond("area", 8), 0);
    EXPECT_EQ(Cond("area", 99), 0); // no such row
    EXPECT_EQ(Cond("area", 0), 0);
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
    int32_t a = Add(WPOOL_PEOPLE, 40, 15, 15, 1);
    Add(WPOOL_PEOPLE, 41, 50, 50, 1);
    Add(WPOOL_PEOPLE, 42, 10, 15, 1); // on an edge: outside the inner zone
    EXPECT_EQ(Cond("ssnloc", 40, 4), 1);
    EXPECT_EQ(Cond("ssnloc", 41, 3), 1);
    EXPECT_EQ(Cond("ssnloc", 42, 3), 1);
    EXPECT_EQ(Cond("ssnloc", 99, 0), 0);
    // Inside a building the building's location counts.
    world_SetBuildingLocation(6, 12);
    world_PersonInfo(a)->building = 6 << 20;
    EXPECT_EQ(Cond("ssnloc", 40, 12), 1);
    PlayerLocation = 2;
    EXPECT_EQ(Cond("location", 2), 1);
    EXPECT_EQ(Cond("location", 3), 0);
    EXPECT_EQ(Cond("outside"), 0); // no player
    int32_t p = Add(WPOOL_PEOPLE, 1, 0, 0, 0, DCBF_PLAYER);
    EXPECT_EQ(Cond("outside"), 1);
    world_PersonInfo(p)->building = 1 << 20;
    EXPECT_EQ(Cond("outside"), 0);
}

TEST_F(WacTest, RidingGunAndDoorConditions)
{
    int32_t driver = Add(WPOOL_PEOPLE, 50, 0, 0, 0);
    int32_t dead = Add(WPOOL_PEOPLE, 51, 0, 0, 0, DCBF_DEAD);
    int32_t player = Add(WPOOL_PEOPLE, 1, 0, 0, 0, DCBF_PLAYER);
    world_PersonInfo(driver)->ridesId = 200;
    world_PersonInfo(dead)->ridesId = 201;
    world_PersonInfo(player)->ridesId = 202;
    EXPECT_EQ(Cond("ssnride", 200), 1);
    EXPECT_EQ(Cond("ssnride", 201), 0); // only the dead ride it
    EXPECT_EQ(Cond("ssnride", 0), 0);
    EXPECT_EQ(Cond("ssnridessn", 50, 200), 1);
    EXPECT_EQ(Cond("ssnridessn", 200, 50), 1);
    EXPECT_EQ(Cond("ssnridessn", 51, 201), 0);
    EXPECT_EQ(Cond("ssnridessn", 1, 200), 0);
    EXPECT_EQ(Cond("meride", 202), 1);
    EXPECT_EQ(Cond("meride", 200), 0);
    world_PersonInfo(driver)->onGun = 1;
    EXPECT_EQ(Cond("ssngun", 50), 1);
    EXPECT_EQ(Cond("ssngun", 1), 0);
    int32_t door = Add(WPOOL_STATIC, 300, 0, 0, 0);
    world_StandIn(door)->door = 1;
    world_StandIn(door)->team = 9;
    EXPECT_EQ(Cond("dooropen", 9), 0);
    world_PersonInfo(door)->doorState = 2;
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
    const Row rows[] = {
        { WacConditions, 0, "previous", 0 }, { WacConditions, 13, "squadevent", 1 },
        { WacConditions, 29, "ssnridessn", 2 }, { WacConditions, 37, "weaponfired", 1 },
        { WacActions, 0, "SSNtoWP", 2 }, { WacActions, 18, "set", 2 }, { WacActions, 23, "sound", 3 },
        { WacActions, 46, "report#", 2 }, { WacActions, 61, "fogcolor", 3 }, { WacActions, 79, "squadclear", 0 },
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
