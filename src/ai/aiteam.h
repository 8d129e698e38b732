// AI teams: numbered groups of brains in slot order (slot 0 leads), their
// team-wide orders (hold position, fire at will, each for the whole team and
// for its second fire team of slots 2 and up, formation, spacing), their
// current team task (teamtask.h) and the radio (aiteam_Message, brain.h).
// The table keeps at most 64 teams in the order they were made.
//
// Orders from outside, by whom:
// - the squad menu and the soldier command handler: the aiteam_Player*
//   orders below act on the local player's team;
// - mission scripts and events: aiteam_OrderFollowLeader, aiteam_OrderTakeRoom,
//   aiteam_OrderRegroup,
//   aiteam_SetHold, aiteam_SetFireAtWill, aiteam_ClearTasksUnlessBusy (a
//   team ordered along a marker path) and aiteam_MoveMember, on a team by
//   number or record.
//
// Save record (one per team, 272 bytes, little-endian): +0 number, +4
// formation, +8 spacing, +12 flags (bit 0 hold, 1 team2Hold, 2 fireAtWill,
// 3 team2FireAtWill), +16 the team task's 212-byte record (zero when none),
// +228 44 zero bytes. Members come back with the brains' section.
#pragma once
#include <cstddef>
#include <cstdint>

struct AIBrain;
struct AITeamTask;
struct Dcb;

enum
{
    AITEAM_MAX = 64, // team numbers 0..63, at most 64 teams
    AITEAM_MEMBERS = 256, // every person of the people pool fits one team
};

struct AITeam
{
    int32_t number;
    AIBrain* members[AITEAM_MEMBERS];
    int32_t memberCount;
    AITeamTask* task; // owned; null when none
    int32_t formation;
    int32_t firstUnplaced;
    int32_t hold;
    int32_t team2Hold;
    int32_t fireAtWill;
    int32_t team2FireAtWill;
    int32_t spacing; // 16.16
};

// The team with that number, made when there is none; null for a number
// outside 0..63.
AITeam* aiteam_GetOrCreate(int32_t number);
AITeam* aiteam_ByRow(int32_t number);
// The team with that number when it exists, else null.
AITeam* aiteam_Find(int32_t number);
// Mission load and world clear: every team goes (their brains stay, teamless).
void aiteam_ResetAll();
void aiteam_DeleteAll();
// The number of teams in the table and the team at a table index (creation
// order); null past the count.
int32_t aiteam_Count();
AITeam* aiteam_At(int32_t index);
// Removes (and destroys) every team without members.
void aiteam_Compact();
// The person's brain leaves team fromNumber (when it exists), drops its task
// and joins team toNumber (made when needed).
void aiteam_MoveMember(Dcb* person, int32_t fromNumber, int32_t toNumber);
// Unless another member than brain is a person on team orders (order value
// 126), the team task and every member's task are dropped; hold, team2Hold,
// formation and firstUnplaced become 0 in any case.
void aiteam_ClearTasksUnlessBusy(AITeam* team, AIBrain* brain);
// The following order: the first member after slot 0 that can lead takes
// slot 0; the rest are sorted by distance from the leader (plus 4.0 a slot).
void aiteam_UpdateOrder(AITeam* team);
// The team's orders without radio messages.
void aiteam_SetFireAtWill(AITeam* team, int32_t a);
void aiteam_SetHold(AITeam* team, int32_t a);
// Orders a team to take a room (a node group): an ordered room attack (see
// aiteamtask_NewOrderedRoomAttack). False when the team or the room cannot.
bool aiteam_OrderTakeRoom(int32_t number, int32_t room);
// The team falls in behind its leader (slot 0) in file at its spacing.
// False when there is no such team.
bool aiteam_OrderFollowLeader(int32_t number);
// The team's task and every member's task dropped: a player's squad falls in
// on him again, a computer's team stands where it is.
void aiteam_OrderRegroup(int32_t number);
void aiteam_AddMember(AITeam* team, AIBrain* brain);
// 0 when the brain is not in the team.
int aiteam_RemoveMember(AITeam* team, AIBrain* brain);
// Adds the person's brain, if it has one, to the team with that number.
void aiteam_AddPerson(int32_t number, Dcb* person);
int32_t aiteam_MemberCount(int32_t number);
int aiteam_IsHolding(const AITeam* team);
int aiteam_IsTeam2Holding(const AITeam* team);
// The team's part of a member's brain tick: team-task choice and execution.
void aiteam_Step(AITeam* team);

// ---- saves ----
enum
{
    AITEAM_RECORD = 272,
    AITEAM_TASK_AT = 16,
};
// Compacts the table; the section's size (teams x 272) and, with out (of cap
// bytes, at least that size), the records in table order.
size_t aiteam_SaveAll(uint8_t* out, size_t cap);
// Ignored (-1) unless size is a whole number of records; else every brain
// leaves its team, the teams are made with their orders and team tasks (the
// brains' section brings the members back) and 0.
int aiteam_RestoreAll(const uint8_t* in, size_t size);

// ---- the local player's team -------------------------------------------------------

// The number of the team of the local player's body (0 when none).
int32_t aiteam_PlayerTeamNumber();
// Flags of that team (0 when there is none).
int32_t aiteam_PlayerHold();
int32_t aiteam_PlayerTeam2Hold();
int32_t aiteam_PlayerFireAtWill();
int32_t aiteam_PlayerTeam2FireAtWill();
int32_t aiteam_PlayerSpacing(); // 16.16
int32_t aiteam_PlayerFormation();
int32_t aiteam_PlayerMemberCount();
// The automatic room the player's team may take (offered while the player
// stands at its entry).
bool aiteam_AutoRoomPending();
void aiteam_ClearAutoRoom();
// The orders the squad menu and the soldier command handler give.
void aiteam_SetPlayerHold(int32_t a);
void aiteam_SetPlayerTeam2Hold(int32_t a); // only while the whole team does not hold
void aiteam_SetPlayerFormation(int32_t value);
void aiteam_SetPlayerSpacing(int32_t metres); // metres << 16 + 1.25 units
void aiteam_SetPlayerFireAtWill(int32_t a);
void aiteam_SetPlayerTeam2FireAtWill(int32_t a);
void aiteam_ThrowGrenadeOrder(int32_t kind); // 0 flash-bang, 1 fragmentation
void aiteam_PlayerTakeRoom();
bool aiteam_PlayerRoomAttackRunning();
void aiteam_PlayerRegroup();
