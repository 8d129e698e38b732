// AI team tasks: what a team as a whole is doing. A team runs at most one;
// it hands person tasks to the members: follow the leader in file, take the
// room the leader has just entered, or the automatic room entry of the
// player's team (a flash-bang into the room, then the room's positions).
// Every member's brain tick steps its team, so a team of n steps n times a
// tick.
//
// Save record, 212 bytes, little-endian, byte 0 the type (unlisted bytes 0):
//   1 follow leader  +4 formation  +8 spacing
//   2 room attack    +4 entryNode (u16)  +6 room (u8)  +7 assigned (u8)
//                    +8 target[10] (u16)  +28 firstTarget[10] (u16)
//                    +48 ordered (u8: 1 when an order began it outside
//                    the room)  +49 19 reserved  +68 state  +72 settled (bit per slot)
//                    +76 startTick[10]  +116 delay[10]  +156 deadline[10]
//   3 auto room      +4 entryNode  +6 room  +7 assigned
//                    +8 thrower's mission object id  +12 throwerPos
//                    +24 target[10]  +44 firstTarget[10]  +64 ordered (u8)
//                    +65 19 reserved
//                    +84 state  +88 settled  +92 startTick[10]
//                    +132 delay[10]  +172 deadline[10]
#pragma once
#include <cstddef>
#include <cstdint>

struct AITeam;
struct AIBrain;

enum
{
    AITEAMTASK_RECORD = 212,
    AITEAMTASK_SLOTS = 10, // member slots a room attack places; later slots only follow
};

enum : uint8_t
{
    AITEAMTASK_FOLLOW_LEADER = 1,
    AITEAMTASK_ATTACK_ROOM = 2,
    AITEAMTASK_AUTO_ATTACK_ROOM = 3,
};

// Room-attack states.
enum : int32_t
{
    AIROOM_START = 0,
    AIROOM_CHOOSE_THROWER = 1,
    AIROOM_WAIT_THROW = 2,
    AIROOM_MOVE = 3,
    AIROOM_HOLD = 5,
    AIROOM_DONE = 6,
    AIROOM_QUIET_TICKS = 465, // a room is held until this long passes with no target
};

struct AITeamTask
{
    AITeam* team = nullptr;

    virtual const char* GetName() const;
    // A team's current task, destroyed, leaves the team without one and every
    // member without a person task.
    virtual ~AITeamTask();
    virtual float Score() const = 0;
    // Non-zero ends the task.
    virtual int Execute() = 0;
    virtual void DebugDraw();
    // The whole record (the base: 212 zero bytes).
    virtual void Save(uint8_t out[AITEAMTASK_RECORD]) const;
    virtual void Restore(const uint8_t in[AITEAMTASK_RECORD], AITeam* team);
    virtual uint8_t Type() const = 0;
};

// The task of the record's type, restored and bound to the team; null for
// another type byte or when memory runs out. The team's current task is not
// changed.
AITeamTask* ai_CreateTeamTask(const uint8_t in[AITEAMTASK_RECORD], AITeam* team);
AITeamTask* aiteamtask_NewFollowLeader(AITeam* team);
// A room attack on the room the leader's current node lies in, entered by
// that node; null when the team has no leader on a node.
AITeamTask* aiteamtask_NewAttackRoom(AITeam* team);

// An ordered room attack: the team goes into the room (group) in file from
// wherever it stands, by the room's entry nearest its leader, takes the room's
// positions and holds the room until it is quiet. Null when the room has
// fewer than two positions or the team has no leader.
AITeamTask* aiteamtask_NewOrderedRoomAttack(AITeam* team, int32_t room);
// Makes task the team's current one (the old one destroyed first).
void aiteam_SetTeamTask(AITeam* team, AITeamTask* task);
// The team task the team should run now: the current one kept or a new one.
AITeamTask* aiteam_ChooseTeamTask(AITeam* team, AITeamTask* current);
float aiteam_RoomAttackScore(AITeam* team, bool force);
// Offers (or withdraws) the automatic room entry of a player-led team.
void aiteam_CheckAutoRoom(AITeam* team);
// The automatic room entry of the team, started and run once; null unless its
// leader stands on an entry node into an automatic room not taken yet.
AITeamTask* aiteam_StartAutoRoom(AITeam* team);
// The group of the pending automatic room, -1 when none.
int32_t aiteam_PendingAutoRoom();

// A room attack's progress for the tools and the tests: state, room, the
// members' target nodes (AINODE_NONE past the slots placed) and the settled
// bits. False when the task is not a room attack.
struct AIRoomView
{
    int32_t state;
    int32_t room;
    int32_t entryNode;
    uint32_t settled;
    uint16_t target[AITEAMTASK_SLOTS];
};
bool aiteamtask_RoomView(const AITeamTask* task, AIRoomView* out);

// A team task record's fields for the printer: 0, or -1 when size is short of
// a record or the type byte is unknown. text gets one line of the fields.
int aiteamtask_DescribeRecord(const uint8_t* in, size_t size, char* text, size_t cap);
