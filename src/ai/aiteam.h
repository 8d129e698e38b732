// AI teams: numbered groups of brains in slot order (slot 0 leads), their
// team-wide hold and fire orders and the radio (aiteam_Message, brain.h).
// Least form until the teams are built: membership, the table and the order
// flags are kept; no team task is ever chosen, so a team's step does nothing.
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
