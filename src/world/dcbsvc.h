// The world's services by mission id and by team that mission events call.
// Least form until world objects are built: the services answer from a small
// table of stand-in objects that tests fill, searched in pool order (people,
// moving, static, markers) as the pools will be, and every service that
// changes the world writes its call to the stand-in call log (core/svclog.h).
// Team numbers 0..63; an id or team of 0 matches nothing.
#pragma once
#include <cstdint>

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
    int32_t satchel; // a moving object that is a satchel charge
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
int dcb_IsAliveById(int32_t id);
int dcb_AlertLevelIsById(int32_t id, int32_t level);
int dcb_LostHitPointsById(int32_t id, int32_t value);
int dcb_HasHitPointsById(int32_t id, int32_t value);
int dcb_IsUndamagedById(int32_t id);
// A person or moving object with the id inside area row areaRow.
int dcb_InAreaById(int32_t id, int32_t areaRow);
int dcb_CarriesTeamById(int32_t id, int32_t team);
int world_TeamInArea(int32_t team, int32_t areaRow);
int world_TeamCarriesTeam(int32_t team, int32_t otherTeam);
int world_SatchelInArea(int32_t areaRow);

// ---- changes (logged) ----
void dcb_TeamFollowPath(int32_t team, int32_t pathGroup, int32_t start);
void dcb_KillTeam(int32_t team);
void dcb_RemoveTeam(int32_t team);
// AI setting kind with value for every object of the team.
void dcb_ApplyAiSettingToTeam(int32_t team, int32_t kind, int32_t value);
// For every person of the side whose x and y lie in the box (inclusive).
void dcb_ApplyAiSettingInArea(
    int32_t side, int32_t kind, int32_t value, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
// For the first person, moving or static object with the id; then, unless it
// is a player body, kind 5 alerts it (2), 6 quiets it (0), 22 makes it
// cautious (1) for 3720 ticks.
void dcb_ApplyAiSettingById(int32_t id, int32_t kind, int32_t value);
void dcb_SetTeamSide(int32_t team, int32_t side);
void dcb_ChangeTeam(int32_t team, int32_t newTeam);
void dcb_TeleportTeamToMarker(int32_t team, int32_t key);
void dcb_FollowPathById(int32_t id, int32_t pathGroup, int32_t start);
void dcb_KillById(int32_t id);
void dcb_RemoveById(int32_t id);
void dcb_SetSpeedById(int32_t id, int32_t kmh);
void dcb_SetSideById(int32_t id, int32_t side);
void dcb_SetTeamById(int32_t id, int32_t team);
void dcb_TeleportToMarker(int32_t id, int32_t key);
// Door event 7 (open) or 8 (close) to every static, then moving, door of the team.
void dcb_TeamDoorEvent(int32_t team, int32_t event);
// The person with the id, when not mounted, mounts the nearest free gun.
void dcb_MountNearestGunById(int32_t id);
void dcb_SetPreferredIdById(int32_t id, int32_t value);
void dcb_SetOnlyIdById(int32_t id, int32_t value);
void dcb_SetPreferredTeamById(int32_t id, int32_t value);
void dcb_SetOnlyTeamById(int32_t id, int32_t value);
void dcb_SetTeamPreferredId(int32_t team, int32_t value);
void dcb_SetTeamOnlyId(int32_t team, int32_t value);
void dcb_SetTeamPreferredTeam(int32_t team, int32_t value);
void dcb_SetTeamOnlyTeam(int32_t team, int32_t value);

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
