// AI teams: numbered groups of brains in slot order (slot 0 leads), their
// team-wide hold and fire orders and the radio (aiteam_Message, brain.h).
// Least form until the teams are built: membership, the table and the order
// flags are kept; no team task is ever chosen, so a team's step does nothing.
// The orders for the local player's team set their flags and write the call
// to the service log; no member is told (no radio message, no hold-fire bit,
// no grenade, no room attack) until the teams are built.
#pragma once
#include <cstdint>

struct AIBrain;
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
    void* task; // the team task; none in the least form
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
// The automatic room the player's team may take (none in the least form:
// team tasks are not built, so no room is ever offered).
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
