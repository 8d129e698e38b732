// AI vehicle definitions: the ".aip" files that say what kind of vehicle an
// AI brain drives (helicopter or ground vehicle, boat, train, plane), the
// state it starts in, its senses, target preferences, skills, two weapons
// and its speeds. Each file is read once a mission into a cache of 128
// records that every vehicle naming the same file shares.
//
// Units of the stored values: angles BinAngle, distances 16.16 world units,
// speeds and climbs 16.16 units per 16 ms update, times updates (62.5 a
// second), rates 16.16 fractions (1.0 = 100 %).
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;
struct TokenLine;

enum : int32_t
{
    AIDEF_CACHE = 128,
    AIDEF_NAME = 16, // "%s.aip" with its terminator
    AIDEF_TAIL = 16, // words of the type-specific movement tail
};

// AiDef type
enum : int32_t
{
    AIDEF_NONE = 0,
    AIDEF_HELO = 1,
    AIDEF_GROUND = 2,
    AIDEF_ORGANIC = 3,
};

// AiSubtype
enum : int32_t
{
    AISUB_STD = 0,
    AISUB_BOAT = 1,
    AISUB_PLANE = 2,
    AISUB_TRAIN = 3,
};

// AiAlert
enum : int32_t
{
    AIALERT_GREEN = 0,
    AIALERT_YELLOW = 1,
    AIALERT_RED = 2,
};

// AiTargetKind, the index of the four priorities
enum : int32_t
{
    AITK_AIR = 0,
    AITK_GROUND = 1,
    AITK_ORGANICS = 2,
    AITK_DECORATIONS = 3,
};

// AiWeaponFlags
enum : int32_t
{
    AIWF_TURRET = 1,
    AIWF_SLOW = 2,
    AIWF_FAST = 4,
    AIWF_PITCHLOCKED = 8,
    AIWF_PITCHLOCKED_MINUS45 = 16,
};

// AiEvadeFlags and AiCombatFlags (the evade flags are the first five)
enum : int32_t
{
    AICF_FOLLOW_WP = 1,
    AICF_NO_ACTION = 2,
    AICF_FLEE = 4,
    AICF_NO_CAP = 8,
    AICF_COUNTER = 16,
    AICF_ATEAM = 32,
    AICF_ATEAM_LOCK = 64,
    AICF_RC_FIRE = 128,
};

// Helicopter hunt flags
enum : int32_t
{
    AIHUNT_MAINTAIN_SPEED = 2,
};

// AiStateId
enum : int32_t
{
    AIST_NULL = 0,
    AIST_HELO_LAND = 6,
    AIST_HELO_FOLLOWWP = 7,
    AIST_HELO_COMBAT = 8,
    AIST_HELO_HUNT = 9,
    AIST_HELO_EVADE = 10,
    AIST_HELO_FORMATION = 11,
    AIST_HELO_RETURNTOBASE = 12,
    AIST_HELO_DYING = 13,
    AIST_HELO_PRETTY = 14,
    AIST_HELO_DEAD = 15,
    AIST_HELO_WINGMAN = 16,
    AIST_GROUND_FOLLOWWP = 17,
    AIST_GROUND_COMBAT = 18,
    AIST_GROUND_EVADE = 19,
    AIST_GROUND_FORMATION = 20,
    AIST_GROUND_RETURNTOBASE = 21,
    AIST_GROUND_DYING = 22,
    AIST_GROUND_PRETTY = 23,
    AIST_GROUND_DEAD = 24,
    AIST_COUNT = 25,
    AIST_END_OF_LIST = -1,
};

struct AiStateNameEntry
{
    const char* name;
    int32_t number;
};
// The state names in file order; the last row (STATE_END_OF_LIST) ends the
// table and is never matched by name.
extern const AiStateNameEntry AiStateNames[];
// The name of a state number, "?" for a number no row has.
const char* aiveh_StateName(int32_t state);

// One weapon of a definition.
struct AiWeaponDef
{
    int32_t weapon; // AmmoDef index, 0 = none
    int32_t ammo; // rounds carried
    int32_t rate; // updates between shots
    int32_t field; // BinAngle, full width of the firing cone
    int32_t range; // 16.16
    int32_t flags; // AiWeaponFlags
    int32_t facing; // BinAngle, turret rest relative to the hull
    int32_t pitch; // BinAngle, pitch of a pitch-locked weapon
};

// Words of the movement tail by type: both layouts share the storage, and a
// key writes the word of the type in force at its line.
enum : int32_t
{
    AIG_MIN_CHASE = 0,
    AIG_MAX_CHASE = 1,
    AIG_PATROL_SPEED = 2,
    AIG_COMBAT_SPEED = 3,
    AIG_TURN_RATE = 4,
    AIG_ACCEL_TIME = 5,
    AIG_RADIO_DISTANCE = 6,
    AIG_RADIO_DELAY = 7,

    AIH_MIN_CHASE = 0,
    AIH_MAX_CHASE = 1,
    AIH_HUNT_FLAGS = 2,
    AIH_HUNT_LIMIT = 3,
    AIH_PATROL_SPEED = 4,
    AIH_PATROL_ALTITUDE = 5,
    AIH_PATROL_CLIMB = 6,
    AIH_COMBAT_SPEED = 7,
    AIH_COMBAT_ALTITUDE = 8,
    AIH_COMBAT_CLIMB = 9,
    AIH_TURN_RATE = 10,
    AIH_ACCEL_TIME = 11,
    AIH_MIN_AGL = 12,
    AIH_MIN_SPEED = 13,
    AIH_RADIO_DISTANCE = 14,
    AIH_RADIO_DELAY = 15,
};

struct AiDef
{
    char name[AIDEF_NAME]; // the cache key, compared without regard to case
    int32_t type; // AIDEF_*
    int32_t subtype; // AISUB_*
    int32_t default_state; // AiStateId
    int32_t aim_skill; // 0..4
    int32_t drive_skill; // 0..4
    int32_t alert; // AiAlert
    int32_t priority_order[4]; // AiTargetKind, highest priority first
    int32_t use_waypoint_z;
    int32_t rank;
    int32_t view_fov;
    int32_t view_dist;
    int32_t radar_fov;
    int32_t radar_dist;
    int32_t priority[4]; // by AiTargetKind; 0 disables the kind
    int32_t evade_flags;
    int32_t combat_flags;
    int32_t react_time;
    int32_t check_six_rate;
    int32_t target_eval_rate;
    int32_t tether_dist;
    AiWeaponDef primary;
    AiWeaponDef secondary;
    int32_t tail[AIDEF_TAIL]; // AIG_* for ground vehicles, AIH_* for helicopters
};

// The cache: emptied at mission start (aiveh_ResetAll).
extern AiDef AiDefCache[AIDEF_CACHE];
extern int32_t AiDefCount;
void aiveh_ResetDefs();

// The definition of that file name (case ignored), read through the keyed
// definition reader on first use. A file that cannot be read leaves its
// record zero but for the name. Null when the name does not fit or 128
// records are cached.
AiDef* aiveh_LoadDef(const char* fileName);
// The line callback while one definition is read: always 0 (read on).
int aiveh_ParseDefLine(TokenLine* line, int32_t lineNumber);

// A definition from a whole file in memory (a tool's or a test's bytes):
// the block must hold size + 1 bytes; with a non-zero key the body after
// the 4-byte head is unscrambled in place first. The record is zeroed, its
// name set (cut to 15 characters), read and given its priority order.
void aiveh_ReadDefText(AiDef* out, const char* name, char* text, size_t size, uint32_t key);
// The priority order from the four priorities (highest first; see the
// reader for the order of equal ones).
void aiveh_BuildPriorityOrder(AiDef* def);

// The plain text of a definition, key by key, that the reader takes back to
// the same record (the name is not part of the text). 0; -1 without a
// record or buffer.
int aiveh_WriteDef(const AiDef* def, ByteBuffer* out);
// The record as the reader holds it, one field a line with its unit.
int aiveh_DescribeDef(const AiDef* def, ByteBuffer* out);

// The conversions of the file's values (double products truncated toward
// zero, their low 32 bits kept).
int32_t aiveh_AngleOf(double degrees);
int32_t aiveh_TimeOf(double seconds);
int32_t aiveh_RateOf(double percent);
int32_t aiveh_SpeedOf(double kmh);
int32_t aiveh_ClimbOf(double unitsPerSecond);
int32_t aiveh_TurnOf(int32_t degreesPerSecond);
