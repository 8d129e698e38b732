// Path following and steering of computer-driven people along the
// navigation graph (ai/ainode.h): choosing the nodes that lead to a goal,
// skipping ahead while the way is open, jumping across jump links, climbing
// ladder links, choosing walk, jog or run from the distances, and setting the
// desired heading that the person tick turns the body toward.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// AI option bits the path following sets and reads. (The person flag it sets
// when the next node lies behind, 0x100000, is the person tick's
// ORG_BLOCKED_FACING.)
enum : uint32_t
{
    ORG_AI_LADDER = 0x400, // AI options: walking a ladder link
    ORG_AI_VERTICAL_SEEK = 0x40000, // AI options: never searches a path
};

// An arrived person stops within this distance of its goal (16.16; one unit).
const int32_t ORG_GOAL_STOP = 0x10000;

// The path-following state of a person (one per people-pool slot; the
// current and previous nodes are the AI record's nav_node[0] and [1]).
struct OrgNavState
{
    uint16_t linkFlags; // byte of the link being walked (AINODEL_*)
    int16_t pathIndex; // next node in the path array; counts down to 0 (the goal)
    int32_t arrived; // the goal is reached or lies in a straight, clear line
    uint16_t coverNode; // AINODE_NONE = none
    uint16_t jumpFrom, jumpTo;
    int32_t jumpPhase; // 0 none, 1..8 the stages of a jump
};

// The person's state; null outside the people pool.
OrgNavState* org_NavState(Dcb* person);
// Sets the index of the next node (the searches set it to count - 1).
void org_SetPathIndex(Dcb* person, int32_t index);
// The node a cover search chose, AINODE_NONE for none.
uint16_t org_CoverNode(Dcb* person);
// Speed class of an animation id: 1 walk, 2 jog, 3 run, 0 otherwise.
int32_t org_SpeedClass(int32_t id);
// The animation id of a speed kind (0 idle, 1 walk, 2 jog, 3 run); -1 keeps
// current.
int32_t org_SpeedKindAnim(int32_t kind, int32_t current);

// Desired heading := the direction from the person to the point.
void org_FaceTowards(Dcb* person, const FixedVec* point);
// Releases node occupancy and forgets the person's path state.
void org_ClearNavState(Dcb* person);
// Speed kind 0..3 for the wished kind, -1 for a dead person; sets or clears
// the blocked-facing flag (0x100000: turn on the spot).
int32_t org_PathMoveKind(Dcb* person, int32_t wish);
// One step of path following; writes the requested animation id. Returns 1.
int32_t org_FollowNodePath(Dcb* person, int32_t* requestedId);
// Sets up or keeps the path to a goal: kind 0 goes to the goal, kinds 1 and
// 2 look for cover against the person's threat. 1 when a path exists or the
// goal is reached, 0 when no way was found.
int32_t org_SteerToPoint(Dcb* person, const FixedVec* goal, int32_t same, int32_t kind, uint16_t goalNode);
// A clean motion state at the person's current place (respawn, teleport,
// placement). On the server with announce 1 the clients are told, and the
// result is that announcement's; otherwise the server-role flag.
int32_t org_ResetMotion(Dcb* person, int32_t announce);
