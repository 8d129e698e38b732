// Target scan of seekers (guided rounds, gun turrets, AI vehicles): from the
// seeker's placement gather what lies inside its detection cones and ranges,
// score each by the seeker's kind, sort best first and confirm with line of
// sight. At most 128 candidates are scored, in a fixed array on the stack;
// the costly sight tests run only over the sorted list.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct TargetAngles;

// TargetScan flags
enum : uint32_t
{
    TSCAN_RADAR = 0x1,
    TSCAN_HEAT = 0x2,
    TSCAN_DIRECT_CONE = 0x4, // direct detection only inside its cone
    TSCAN_ANY_SIDE = 0x8,
    TSCAN_DIRECT = 0x10,
    TSCAN_PEOPLE = 0x20,
    TSCAN_MOVING = 0x40,
    TSCAN_STATIC = 0x80,
    TSCAN_AI_OPEN = 0x100, // also candidates when it or the owner has AI option 0x200
    TSCAN_ROUNDS = 0x200, // also the temporary round records
    TSCAN_SKIP_LINK = 0x400, // never the owner's linked object
    TSCAN_NO_SIGHT = 0x8000, // set by the scan itself while gathering
};

enum
{
    TSCAN_MAX = 128,
    TSCAN_NOT_TARGET = 0x7FFFFFFF,
    TSCAN_DEAD_TICKS = 16, // a kill is still a target this many ticks on
};

// Game option bit: the local player's object is never a target.
enum : uint32_t
{
    GAMEOPT_PLAYER_UNTARGETABLE = 0x800,
};

// Object flags the scores read.
enum : uint32_t
{
    DCB_DECOY_BONUS = 0x4000, // kind 5 counts it six times
    DCB_MARKED = 0x20000, // people: marked for kinds 2 to 10
};

struct TargetScan
{
    const Orient* orientation; // the seeker's position and angles
    Dcb* owner; // never a target
    uint32_t flags;
    int32_t kind; // 0..11, the score
    int32_t heatRange; // 16.16
    int32_t radarRange;
    int32_t directRange;
    BinAngle directCone; // also kind 5's score cone
    BinAngle heatCone;
    BinAngle radarCone;
    int16_t side; // 0 = none
    int32_t resultCount;
};

// The owner's target restrictions (0 = none), kept in the owner's record.
uint16_t& dcb_TargetOnlyId(Dcb* object);
uint16_t& dcb_TargetPreferredId(Dcb* object);
uint16_t& dcb_TargetOnlyTeam(Dcb* object);
uint16_t& dcb_TargetPreferredTeam(Dcb* object);
// The game tick of the object's death, 0 while alive.
int32_t& dcb_DeathTick(Dcb* object);

// Runs a scan: the best visible target or null. With a list, up to max (at
// most 128) visible targets best first, and the result count; without one
// the result count is 0.
Dcb* coll_RoundVsObjects(TargetScan* scan, Dcb** list, int32_t max);
// 1 when the candidate passes the filters, is inside a detection mode and
// (unless TSCAN_NO_SIGHT) in sight from viewpoint; fills its angles and
// off-boresight angle (larger + smaller x 5/16 of |azimuth| and |elevation|).
int coll_TargetVisible(Dcb* candidate, TargetScan* scan, TargetAngles* angles, const FixedMatrix* seeker,
    const FixedVec* viewpoint, int32_t* offAngle);
// Higher is better; TSCAN_NOT_TARGET refuses the candidate.
int32_t coll_TargetScore(TargetScan* scan, Dcb* candidate, int32_t distance, int32_t offAngle);
// One candidate alone, viewpoint and matrix as in a scan: 1 when visible,
// with its angles copied out.
int coll_RoundHitsObject(TargetScan* scan, Dcb* candidate, TargetAngles* angles);
// The first candidate not in the recent list; when all are, the list is
// cleared (count 0) and the first returned. Null for no candidates.
Dcb* coll_PickTarget(void* unused, int32_t count, Dcb** candidates, Dcb** recent, int32_t* recentCount);
