// The world as mission events, the mission script and the world tick ask for
// it beyond the pools: the team records, the team queries, the mission header
// bytes the events read, location zones, buildings' location values and the
// sound listener's place. Team numbers 0..63; a team of 0 matches nothing.
#pragma once
#include <cstdint>

#include "core/math.h"

enum
{
    ITEM_KEYED_MARKER = 6088,
    WORLD_TEAMS = 64
};

struct Dcb;
// The local player's body (LocalPlayer's object); null when no local player
// is in the world.
Dcb* world_PlayerObject();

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
// in the people, moving and static pools and bumps each team's generation;
// team 0 counts none.
void world_CountTeamAlive();

// ---- queries (0 or 1) ----
// A person or moving object of the team inside area row areaRow.
int world_TeamInArea(int32_t team, int32_t areaRow);
// A person of the team carries an object of the other team.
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
// building reference names (static object index in the upper 12 bits); 0
// for a reference to no object.
int32_t world_BuildingLocation(int32_t buildingRef);
// Empties the location zones and the player's location.
void world_ClearZones();
// The local player's location number, kept by the people update.
extern int32_t PlayerLocation;

// ---- sound listener ----
// Where the sound listener stands: the running cinematic's camera, else the
// local player object's place (until spectator cameras are built), zero
// until the first update with a local player. The update is logged.
extern Orient ListenerPlace;
void world_UpdateListener();
