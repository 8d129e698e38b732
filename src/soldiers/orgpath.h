// Path following and steering of computer-driven people along the
// navigation graph: goals, legs, jumps, ladders and look-ahead. Least form
// until it is built: no path is ever found and nobody moves along one.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// Desired heading := the direction from the person to the point.
void org_FaceTowards(Dcb* person, const FixedVec* point);
// Releases node occupancy and forgets the person's path state.
void org_ClearNavState(Dcb* person);
// Speed kind 0..3 for the wished kind, -1 for a dead person; sets or clears
// the blocked-facing flag (0x100000).
int32_t org_PathMoveKind(Dcb* person, int32_t wish);
// One step of path following; writes the requested animation id. Returns 1.
int32_t org_FollowNodePath(Dcb* person, int32_t* requestedId);
// Sets up or keeps the path to a goal: kind 0 goes to the goal, kinds 1 and
// 2 look for cover against the person's threat. 1 when a path exists or the
// goal is reached, 0 when no way was found.
int32_t org_SteerToPoint(Dcb* person, const FixedVec* goal, int32_t same, int32_t kind, uint16_t goalNode);
int32_t org_ResetMotion(Dcb* person, int32_t announce);
