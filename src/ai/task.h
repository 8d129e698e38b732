// AI person tasks: what a brain is doing. Tasks are a class family with
// virtual operations; each names itself and saves a 180-byte record whose
// byte 0 is its type (bytes 1-11 zero, the rest per class, little-endian):
//   0x80 guard          +12 position  +72 fromRoom
//   0x81 guard teammate +12 point  +24 moveAction  +28 arriveRadius
//                       +32 arrived  +36 endTick
//   0x82 go to          +12 goal  +24 moveAction  +28 arriveRadius
//   0x83 follow         +12 leader's mission id  +16 spacing  +20 ahead's id
//   0x84 overwatch      nothing
//   0x85 throw grenade  +12 kind  +16 points (12 bytes each, at most 10)
//                       +136 throwPos  +148 startPos  +160 pointCount
//                       +164 active  +168 replan  +172 mode  +176 chosen
#pragma once
#include <cstdint>

#include "ai/brain.h"
#include "core/math.h"

struct Dcb;

enum : uint8_t
{
    AITASK_GUARD = 0x80,
    AITASK_GUARD_TEAMMATE = 0x81,
    AITASK_GOTO = 0x82,
    AITASK_FOLLOW = 0x83,
    AITASK_OVERWATCH = 0x84,
    AITASK_THROW_GRENADE = 0x85,
};

// Results of Execute; only FINISHED ends the task.
enum
{
    AITASK_CONTINUE = 0,
    AITASK_FINISHED = 1,
    AITASK_NO_ROUTE = 2,
    AITASK_HELD = 3,
    AITASK_GRENADE_POINTS = 10,
};

// Team formation values (the squad menu's formation page sets them).
enum : int32_t
{
    AIFORM_NONE = 0,
    AIFORM_FILE = 1,
    AIFORM_ABREAST = 3,
    AIFORM_WEDGE = 4,
    AIFORM_ECHELON_LEFT = 5,
    AIFORM_ECHELON_RIGHT = 6,
    AIFORM_ARRIVE = 0x8000, // on his place within half a unit
    AIFORM_RUN = 36, // the actions that carry a man to his place
    AIFORM_WALK = 44,
};

struct AITask
{
    AIBrain* brain = nullptr;
    AITeam* team = nullptr;

    virtual const char* GetName() const;
    // Unlinks the task from its brain when it is the brain's current one.
    virtual ~AITask();
    virtual int Execute() = 0;
    virtual void DebugDraw();
    // Writes the whole record (the base: 180 zero bytes).
    virtual void Save(uint8_t out[AI_TASK_RECORD]) const;
    virtual void Restore(const uint8_t in[AI_TASK_RECORD], AIBrain* brain, AITeam* team);
};

// The task of the record's type with its fields restored and bound to brain
// and team; null for any other type byte or when memory runs out.
AITask* ai_CreateTask(const uint8_t in[AI_TASK_RECORD], AIBrain* brain, AITeam* team);

AITask* aitask_NewGuard(AIBrain* brain, const FixedVec* position, int32_t fromRoom);
AITask* aitask_NewGuardTeammate(AIBrain* brain, const FixedVec* point);
AITask* aitask_NewGoTo(AIBrain* brain, const FixedVec* goal, int32_t moveAction, int32_t arriveRadius);
AITask* aitask_NewFollow(AIBrain* brain, Dcb* leader, int32_t spacing, Dcb* ahead);
AITask* aitask_NewThrowGrenade(
    AIBrain* brain, const FixedVec* points, int32_t count, int32_t kind, int32_t mode);

// Services the team tasks use.
// The task's type byte (its record's byte 0), 0 for null.
uint8_t aitask_Type(const AITask* task);
// A go-to task gets a new goal; the person's path found flag is cleared when
// the goal differs. False when the task is not a go-to.
bool aitask_SetGoToGoal(AITask* task, const FixedVec* goal);
// A follow task's leader, spacing and member ahead; false when not a follow.
bool aitask_SetFollow(AITask* task, Dcb* leader, int32_t spacing, Dcb* ahead);
// The formation a Follow task keeps while its team follows the leader
// (AIFORM_*); false for another task.
bool aitask_SetFollowFormation(AITask* task, int32_t formation);
// The place of the member at that slot (1 up) in the formation round the
// leader, turned with the leader's heading, at the leader's height: abreast
// on a line through him, odd slots left and even slots right, one spacing
// further out each pair; the wedge the same a spacing further back each
// pair; an echelon a diagonal back to one side. False for a file (0, 1 and
// anything unknown) and for slot 0.
bool aitask_FormationPlace(const Dcb* leader, int32_t formation, int32_t slot, int32_t spacing, FixedVec* out);
// The people's distance estimate, the differences taken in 64 bits.
int32_t ai_Distance(const FixedVec* a, const FixedVec* b);
FixedVec ai_Where(const Dcb* object);
// Person flags the tasks set for the person decisions.
enum : uint32_t
{
    AI_FLAG_BLOCKED_FACING = 0x100000,
    AI_FLAG_NO_SELF_ENGAGE = 0x200000,
};
