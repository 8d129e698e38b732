// The decision block of computer-driven people: orders, paths, guns,
// targets, aim wobble and lead, the movement mode and the animation request.
// The person tick runs it every 16th update on the server for a live person
// with an animation controller.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// Order values of an AI record (its path group); any other non-zero value is
// a marker group to walk along.
enum : int32_t
{
    ORDER_MAN_GUN = 125,
    ORDER_HOLD = 126,
    ORDER_FOLLOW_PLAYER = 127,
};

// Movement modes of a decision; a failed steer records 33, 55 or 66.
enum : uint8_t
{
    DECIDE_STAND = 0,
    DECIDE_CLOSE_IN = 1,
    DECIDE_LOST_THREAT = 2,
    DECIDE_GOAL = 3,
    DECIDE_NEXT_MARKER = 4,
    DECIDE_TAKE_COVER = 5,
    DECIDE_SEAT = 6,
    DECIDE_ATTACK = 7,
    DECIDE_AT_AIM_POINT = 8,
};

// One decision; ends with org_RequestAnimation and may set the person's
// fire request.
void org_Decide(Dcb* person);
// The movement mode of the last decision (the mission script reads it).
uint8_t org_GetEngagementMode(Dcb* person);

// The target scan range of a scan at that phase: cycling (phase / 32) mod 4
// through the sight distance, the capped distance, the larger of half the
// sight and the cap, and the cap again; the cap is min(sight, 6.0).
int32_t org_ScanRange(int32_t sight, uint32_t phase);
// Aim wobble amplitude of a skill percentage: (skill x 0x123456 + 0xB60B6) / 32,
// taken in 64 bits.
int32_t org_AimWobble(int32_t skill);
// Where the shooter aims to lead a moving threat: 17 x position - 16 x
// previous position on x and y, 5 x - 4 x on z (clamped to the 32-bit range).
void org_LeadPoint(const Dcb* threat, FixedVec* out);
// The number of gun positions of a manned object: the highest of 8..1 whose
// point "E1".."E8" exists, 0 when none.
int32_t org_GunPositions(Dcb* gun);
