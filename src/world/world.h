// The world as mission events, the mission script and the world tick ask for
// it. Least form until world objects are built: the services answer from a
// small table of stand-in objects that tests fill, searched in pool order
// (people, moving, static, markers) as the pools will be; a record per
// stand-in (same index) holds the animation, AI and riding values the script
// reads; the teams, location zones, buildings' location values, the sound
// listener's place and the mission header bytes are plain values. Team
// numbers 0..63; an id or team of 0 matches nothing.
#pragma once
#include <cstdint>

#include "core/math.h"

enum
{
    WPOOL_PEOPLE = 0,
    WPOOL_MOVING = 1,
    WPOOL_STATIC = 2,
    WPOOL_MARKERS = 3
};
enum : uint32_t
{
    DCBF_PLAYER = 1,
    DCBF_HIDDEN = 2,
    DCBF_DEAD = 4
};
enum
{
    ITEM_KEYED_MARKER = 6088,
    STANDIN_OBJECTS = 64,
    WORLD_TEAMS = 64
};

struct StandInObject
{
    int32_t pool; // WPOOL_*
    int32_t id; // mission id
    int16_t team;
    int8_t side; // 1 or 2 (2 hostile)
    int32_t x, y, z; // 16.16
    int16_t hitPoints;
    int16_t maxHitPoints; // its item definition's; 0: no item definition
    uint32_t flags; // DCBF_*
    int32_t hasAi; // has an AI record
    int32_t alertLevel; // 0 quiet, 1 cautious, 2 alarmed
    int32_t cautiousTimer;
    uint32_t aiOptions; // the AI record's option flags
    int32_t carriedTeam; // team of the carried object; -1 carries nothing
    int32_t door; // its event handler is the door class's
    int32_t mounted; // on a gun or in a vehicle
    int32_t itemId; // ITEM_KEYED_MARKER for keyed markers
    int32_t key; // keyed markers
    char effectName[32]; // the effect a marker's placement names
    void* attachedEffect;
};

// Adds a copy; its index, or -1 when the table is full.
int32_t world_StandInAdd(const StandInObject* object);
StandInObject* world_StandIn(int32_t index); // NULL out of range
int32_t world_StandInCount();
// Empties the table and the team records.
void world_StandInClear();
// The first stand-in with the id in the given pools (WPOOL_*), searched pool by
// pool; NULL for id 0 or none.
StandInObject* world_FindInPools(int32_t id, const int* pools, int poolCount);
// The first stand-in with the id in people, moving, static (markers when
// withMarkers); NULL for id 0 or none.
StandInObject* world_FindById(int32_t id, int withMarkers);
// The local player's body: the first person with DCBF_PLAYER; NULL when no
// local player exists.
StandInObject* world_PlayerObject();

// ---- team records ----
struct TeamRecord
{
    int32_t state; // 0 quiet, 1 cautious, 2 alarmed
    int32_t membersAtStart;
    int32_t membersAlive;
    int32_t generation;
    int32_t trainSpeed; // 16.16 units per second
    uint32_t fileWord = 0; // the words the mission file's team row gives
    int32_t fileWords[2] = {};
};
extern TeamRecord TeamRecords[WORLD_TEAMS];
void world_SetTeamAlarm(int32_t team);
void world_SetTeamCautious(int32_t team);
void world_SetTeamQuiet(int32_t team);
// km/h to 16.16 units a second: the low 21 bits, x 256000 / 60, x 256 / 60,
// each step truncated toward zero in 32-bit arithmetic.
int32_t world_KmhToSpeed(int32_t kmh);
// Teams 0..63; others are ignored.
void world_SetTeamTrainSpeed(int32_t team, int32_t kmh);
// Recounts the living members of every team (not dead, hit points above 0)
// in the people, moving and static pools (and the stand-ins) and bumps each
// team's generation; team 0 counts none.
void world_CountTeamAlive();

// ---- queries (0 or 1) ----
int world_TeamInArea(int32_t team, int32_t areaRow);
int world_TeamCarriesTeam(int32_t team, int32_t otherTeam);

// ---- mission header bytes the events read ----
// Least form until the mission reader is built: a block of header bytes that
// the reader (or a test) fills; offsets outside it read 0.
enum
{
    MISSION_HEADER_STANDIN = 1024,
    MHDR_WIN_MESSAGE = 187, // + objective
    MHDR_LOSE_MESSAGE = 195, // + objective
    MHDR_QUORUM = 251,
    MHDR_WIN_END_MASK = 262,
    MHDR_LOSE_END_MASK = 263,
    MHDR_POINTS = 555, // + objective; x 100 points
};
extern uint8_t MissionHeaderBytes[MISSION_HEADER_STANDIN];
int32_t world_HeaderByte(int32_t offset);

// ---- people, zones and buildings ----

struct StandInPersonInfo
{
    int32_t rateWord; // the item definition's "sqb_rate" word; 0 = not a rated person
    int32_t animState;
    int32_t mode;
    int32_t fire;
    int32_t hasFace;
    int32_t faceNext; // next expression of its face
    int32_t mana;
    int32_t aiAttackMax, aiEngageMax, aiEngageMin; // 16.16
    uint32_t aiFlags;
    int32_t pathGroup, pathStart;
    int32_t aiTargetId; // mission id of its AI target, 0 none
    int32_t building; // building reference, 0 outside
    int32_t ridesId; // mission id of the vehicle it rides, 0 none
    int32_t onGun; // mounted on a gun
    int32_t doorState; // doors: 2 = open
    int32_t seenHostileId; // the player's: the hostile person it sees, 0 none
};

// The record of stand-in index; NULL outside the stand-in table's size.
StandInPersonInfo* world_PersonInfo(int32_t index);
void world_PersonInfoClear();

// Location zones (kind 5 rows of the mission's zone table).
struct LocationZone
{
    int32_t xMin, yMin, zMin, xMax, yMax, zMax; // 16.16
    int32_t kind;
    int32_t value;
};
enum
{
    LOCATION_ZONES = 64,
    ZONE_KIND_LOCATION = 5
};
// Copies at most LOCATION_ZONES rows; -1 for a negative count.
int world_SetZones(const LocationZone* rows, int32_t count);
// The value of the last location zone holding the point strictly inside, 0
// when none.
int32_t world_ZoneLocation(int32_t x, int32_t y, int32_t z);
// The location value ("music" key of its item definition) of the building a
// building reference names (static object index in the upper 12 bits).
int32_t world_BuildingLocation(int32_t buildingRef);
void world_SetBuildingLocation(int32_t staticIndex, int32_t value);
// The local player's location number, kept by the people update.
extern int32_t PlayerLocation;

// ---- sound listener ----
// Where the sound listener stands: the local player object's place (until
// cinematic and spectator cameras are built), zero until the first update with
// a local player. The update is logged.
extern Orient ListenerPlace;
void world_UpdateListener();
