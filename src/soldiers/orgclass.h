// The person classes: the init functions of the person and player-body item
// classes, settling a new person's animation and feet, the 4 ms tick
// dispatch of the people pool, seats on objects (taking, leaving and
// locating them), the status record of an observed person and the transform
// of a person's weapon point.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "world/itemdef.h"

struct Dcb;
struct ModelNode;
struct WeaponSlot;

enum : int32_t
{
    ORG_SEAT_SPAN = 0x4000, // 0.25: a person this near a seat point occupies it
    ORG_SETTLE_STEPS = 186, // animation steps of a restored person
    ORG_SETTLE_DROP = 0x10000, // 1.0: a support nearer below than this is stepped onto
    ORG_AIM_AHEAD = 0x30000, // 3.0: the first aim point along the yaw
    PLYR_MISSION_BASE = 10000,
};

// Class init of "org0" and "org1".
void org_Init(Dcb* person);
// Class init of "plyr".
void plyr_Init(Dcb* person);
// One animation step and one collision step; a support less than 1.0 below
// is stepped onto.
void org_SettleOnGround(Dcb* person);
// 186 animation steps with the root motion thrown away (a restored game).
void org_SettleAnimation(Dcb* person);
// The number of animation steps that spreads people's animations by the
// low four bits of a number (the mission id): 10 + 256 x bit 0 + 128 x bit 1
// + 8 x (bits 2 and 3).
int32_t org_AnimationSpread(int32_t missionId);

// The 4 ms tick of the people pool: each person's tick function (its own
// 4 ms function, else the function its move word stands for), then its
// attached effect, shadow and face follow. Nothing while frozen or paused or
// without a local player; a dedicated server leaves its own slot's body.
void org_RunTickFunctions();
// Turns a move word into the function it stands for (null for a plain
// word); tests replace it.
extern ItemMoveFn (*OrgMoveWordFn)(int32_t word);
// The debug freeze of every person.
extern int32_t OrgFreezeAll;

// Makes the person hold the "attach" point (case ignored) of the MITEMS
// object with that mission id (the last such point wins): the model's point
// count. Without such an object: the number of objects searched. Id 0
// releases the seat (0).
int32_t org_AttachByMissionId(Dcb* person, int32_t missionId);
// The object whose seat the person holds, or null.
Dcb* org_GetSeatVehicle(const Dcb* person);
// Takes seat (model point) n of the object: refused for a person without AI
// data or already seated, and while another living person stands within
// 0.25 of the point (x and y; z below 0x4001). 1 when taken.
int32_t org_CanExitAt(Dcb* person, Dcb* object, int32_t point);
// Releases the seat when it is one of that object. 1 when released.
int32_t org_DetachFromVehicle(Dcb* person, Dcb* object);

// The target query of the person classes: the AI target's placement and the
// target itself (either output may be null).
void org_GetAiTarget(Dcb* person, int32_t spare, Orient* placement, Dcb** target);

// What the status display shows of an observed person.
struct OrgStatus
{
    Dcb* person;
    int32_t stance; // 0 standing, 1 crouching, 2 prone, 3 seated or at a station, 4 manning a gun
    uint32_t stamp;
    int32_t side;
    int32_t health; // 16.16 fraction of the maximum, at most 1.0
    Dcb* target; // the AI target, else the look object
    int32_t targetIsAi;
    uint32_t aiBits; // options 0x1 and 0x200
    int32_t aimPoint[3];
    int32_t aimDistance;
    char name[32];
    WeaponSlot* slot;
    int32_t weaponId;
    int32_t slotIndex;
    int32_t roundsLeft; // -1 when the slot shows none
    int32_t reserve;
    int32_t speed; // horizontal speed for the display
};
void org_FillStatus(OrgStatus* status, Dcb* person);

// Where a person's weapon fires from: the mount point of a gun it mans, else
// its own placement and transform. Any output may be null.
void org_WeaponTransform(
    Dcb* person, const ModelNode* point, FixedMatrix* matrix, Orient* placement, int32_t own);
