// Mission events: the event, trigger and action tables of a mission file, the
// host's stepping of them, their actions and the fact bits that triggers read.
// Host state only: clients never evaluate events.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;

// ---- records (file layout; the memory layout is the same) ----
enum : uint8_t
{
    EVENT_REPEAT = 1,
    EVENT_START_PASS = 2,
    EVENT_END_PASS = 4
};

struct MissionEvent
{
    uint8_t flags; // EVENT_*
    uint8_t reserved1[3];
    // Indices of the event's first trigger and first action. The loader
    // refuses a section whose runs leave their tables, so an event's run is
    // always inside them.
    uint32_t firstTrigger;
    uint32_t firstAction;
    int16_t repeatCountdown; // game ticks, 0 = not counting
    int16_t repeatInterval;
    int16_t delayCountdown; // game ticks, 0 = not counting
    int16_t delay;
    uint8_t fired; // 0 armed, 1 fired
    int8_t triggerCount;
    int8_t actionCount;
    uint8_t reserved2;
};
static_assert(sizeof(MissionEvent) == 24, "an event record is 24 bytes");

enum : uint8_t
{
    TRIG_NEGATE = 1,
    TRIG_OR = 2,
    TRIG_XOR = 4
};

struct EventTrigger
{
    uint8_t flags; // TRIG_*: how this trigger's result combines with the next one's
    uint8_t reserved1[3];
    int32_t type; // 1..7, 0 = disabled (always false)
    int32_t subType;
    int32_t arg1, arg2, arg3;
    uint8_t reserved2[8];
};
static_assert(sizeof(EventTrigger) == 32, "a trigger record is 32 bytes");

struct EventAction
{
    int32_t reserved;
    int32_t type; // 1..49, 0 = disabled
    int32_t kind;
    // Actions 12 and 13 carry their area's box after loading: x minimum in
    // arg1, x maximum in arg3, y minimum in arg4, y maximum in arg5 (arg2 is
    // the value they apply).
    int32_t arg1, arg2, arg3, arg4, arg5;
};
static_assert(sizeof(EventAction) == 32, "an action record is 32 bytes");

enum
{
    EVENT_SECTION_HEAD = 12,
    EVENT_RECORD_BYTES = 24,
    EVENT_TRIGGER_BYTES = 32,
    EVENT_ACTION_BYTES = 32,
    // Largest count of each table a section may hold.
    EVENT_MAX_RECORDS = 65536,
    MISSION_VARS = 256,
};

// ---- tables and state ----
extern MissionEvent* EventTable;
extern EventTrigger* EventTriggers;
extern EventAction* EventActions;
extern int32_t EventCount, EventTriggerCount, EventActionCount;

struct EventMissionState
{
    uint32_t winReached; // bit n: win objective n reached
    uint32_t loseRaised; // bit n: lose condition n raised
    uint32_t winDirectives; // bit n: win directive n shown
    uint32_t loseDirectives;
    int32_t squadCommandsDisabled;
    int32_t quarter; // 0..3: the quarter of the table the next pass steps
};
extern EventMissionState EventState;

// 1 when the program starts; every mission load flips it.
extern int32_t EventAlternateFlag;
// V0..V255, shared with the mission script.
extern int32_t MissionVars[MISSION_VARS];
// Bits the local player's commands set; trigger type 7 tests and consumes them.
extern uint32_t PlayerActionFlags;

// ---- loading ----
// Reads an events section from memory: the three counts, then the records.
// The area references of triggers and actions are bound against the world's
// area table. 0 on success with *used (when given) the bytes taken; -1 when
// the section is malformed (a negative or too large count, a truncated
// table, a run that leaves its table): the tables are left empty and a load
// error names the fault.
int event_LoadBytes(const uint8_t* data, size_t size, size_t* used);
// The same; with bindAreas 0 the area references stay as stored (tools that
// show a section without its mission's area table).
int event_LoadBytesEx(const uint8_t* data, size_t size, size_t* used, int bindAreas);
// The mission reader's call right after the area table: reads the section
// from the current file, the plain disk file (fromDisk non-zero, file_Read)
// or the archive layer (file_ReadEx). 0 or -1 as event_LoadBytes.
int event_Load(int32_t fromDisk);
// Frees the tables and clears the event state (EventAlternateFlag stays).
void event_Clear();
void event_FixTriggerAreas();
void event_FixActionAreas();
void event_GetObjectiveMasks(uint32_t* winReached, uint32_t* loseRaised);
void event_GetDirectiveMasks(uint32_t* winDirectives, uint32_t* loseDirectives);
// True when any event's run holds an action of type 39 with kind 1 or 2.
int event_UsesTransportHelicopters();
// Writes a section field by field (the mission writer's and the tests').
int event_WriteSection(ByteBuffer* out, const MissionEvent* events, int32_t eventCount,
    const EventTrigger* triggers, int32_t triggerCount, const EventAction* actions, int32_t actionCount);
// The reason of the last refused load ("" after a good one).
const char* event_LastLoadError();

// ---- evaluation ----
void event_Tick();
void event_RunStartPass();
void event_RunEndPass();
// Events outside the loaded table (NULL included) are ignored.
void event_Step(MissionEvent* event);
int event_TestTriggers(const MissionEvent* event);
int event_TestTrigger(const EventTrigger* trigger);
void event_CompleteWaypoints(const MissionEvent* event);

// ---- actions ----
int32_t event_RunAction(const EventAction* action);
// Raises lose condition n as event action 15 does: its "LoseConditions"
// text (the header's lose message n) becomes the mission message and the
// lose screen's reason. Nothing once the mission has ended.
void event_RaiseLoseCondition(int32_t n);
void event_AttachMarkerEffects(int32_t key);

// ---- fact bits ----
enum
{
    FACT_GROUPS = 64,
    FACT_UNITS = 128,
    FACT_PATH_GROUPS = 128,
    FACT_WAYPOINTS = 32
};
struct FactBits_t
{
    uint32_t groupPath[FACT_GROUPS][FACT_PATH_GROUPS]; // bit = waypoint
    uint32_t unitPath[FACT_UNITS][FACT_PATH_GROUPS];
    uint32_t groupSpotsGroup[FACT_GROUPS][2]; // bit = the other group
    uint32_t groupEngagesGroup[FACT_GROUPS][2];
    uint32_t groupHitsGroup[FACT_GROUPS][2];
    uint32_t unitSpotsGroup[FACT_UNITS][2]; // bit = group
    uint32_t unitEngagesGroup[FACT_UNITS][2];
    uint32_t unitHitsGroup[FACT_UNITS][2];
    uint32_t groupSpotsUnit[FACT_UNITS][2]; // row = the unit, bit = the group
    uint32_t groupEngagesUnit[FACT_UNITS][2];
    uint32_t groupHitsUnit[FACT_UNITS][2];
    uint32_t unitSpotsUnit[FACT_UNITS][4]; // bit = the other unit
    uint32_t unitEngagesUnit[FACT_UNITS][4];
    uint32_t unitHitsUnit[FACT_UNITS][4];
};
extern FactBits_t FactBits;
void event_ClearFacts();
// Setters: each sets one bit. Groups outside 0..63, units outside 0..127,
// path groups outside 0..127 and waypoints outside 0..31 are ignored.
void event_SetGroupClassFact(int32_t group, int32_t pathGroup, int32_t waypoint);
void event_SetUnitClassFact(int32_t unit, int32_t pathGroup, int32_t waypoint);
void event_SetGroupSpottedGroup(int32_t group, int32_t other);
void event_SetGroupEngagedGroup(int32_t group, int32_t other);
void event_SetGroupHitGroup(int32_t group, int32_t other);
void event_SetUnitSpottedGroup(int32_t unit, int32_t group);
void event_SetUnitEngagedGroup(int32_t unit, int32_t group);
void event_SetUnitHitGroup(int32_t unit, int32_t group);
void event_SetGroupSpottedUnit(int32_t group, int32_t unit);
void event_SetGroupEngagedUnit(int32_t group, int32_t unit);
void event_SetGroupHitUnit(int32_t group, int32_t unit);
void event_SetUnitSpottedUnit(int32_t unit, int32_t other);
void event_SetUnitEngagedUnit(int32_t unit, int32_t other);
void event_SetUnitHitUnit(int32_t unit, int32_t other);
// Readers (0 or 1; 0 for anything out of range).
int event_GroupClassFact(int32_t group, int32_t pathGroup, int32_t waypoint);
int event_UnitClassFact(int32_t unit, int32_t pathGroup, int32_t waypoint);
enum FactKind
{
    FACT_SPOTS = 0,
    FACT_ENGAGES = 1,
    FACT_HITS = 2
};
int event_GroupGroupFact(int32_t kind, int32_t group, int32_t other);
int event_UnitGroupFact(int32_t kind, int32_t unit, int32_t group);
int event_GroupUnitFact(int32_t kind, int32_t group, int32_t unit);
int event_UnitUnitFact(int32_t kind, int32_t unit, int32_t other);
// Clears a group's (action 32) or a unit's (action 33) whole path row.
void event_ClearGroupPathFacts(int32_t group);
void event_ClearUnitPathFacts(int32_t unit);
