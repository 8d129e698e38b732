// AI brains: one per person with an AI record. A brain belongs to at most
// one team, owns its current task, reports its owner's hit-point losses on
// the team radio and turns the task's decision into the action the person
// plays. Its save record is 304 bytes, little-endian:
//   0 owner's mission object id   4 team number (0 when none)   8 formation
//   12 slot   16 placed   20 placeKey   24 placeSpare   28 action
//   32 prevAction   36 lastHp   40 hp75   44 hp50
//   48 the current task's 180-byte record (zero when none)   228 76 zero bytes
// The brains' save section holds one record per people-pool slot; a slot
// without a brain is 304 bytes of 0xFF.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct AITask;
struct AITeam;

enum
{
    AI_BRAIN_RECORD = 304,
    AI_BRAIN_TASK_AT = 48,
    AI_TASK_RECORD = 180,
    AI_NO_THRESHOLD = 0x7FFFFFFF, // a person without a definition never reports losses
};

// Team radio codes the AI sends (mission speech is keyed by them).
enum : int32_t
{
    AIMSG_ROOM_ATTACK = 1,
    AIMSG_ROOM_ATTACK_ENDS = 2,
    AIMSG_HURT = 4, // below three quarters of the hit points
    AIMSG_GUARD_FALLEN = 6,
    AIMSG_FLASHBANG = 9,
    AIMSG_FRAG = 10,
    AIMSG_SPACING_2 = 11,
    AIMSG_SPACING_5 = 12,
    AIMSG_SPACING_10 = 13,
    AIMSG_FIRE_AT_WILL = 14,
    AIMSG_HOLD_FIRE = 15,
    AIMSG_TEAM2_FIRE_AT_WILL = 16,
    AIMSG_TEAM2_HOLD_FIRE = 17,
    AIMSG_HOLD = 18,
    AIMSG_TEAM2_HOLD = 19,
    AIMSG_REGROUP = 20,
    AIMSG_TEAM2_REGROUP = 21,
    AIMSG_ROOM_OFFERED = 22,
    AIMSG_ROOM_BEGINS = 23,
    AIMSG_ROOM_GRENADE_OUT = 24,
    AIMSG_ROOM_MOVE_IN = 25,
    AIMSG_ROOM_ENDS = 26,
    AIMSG_BADLY_HURT = 27, // below half the hit points
};

struct AIBrain
{
    Dcb* owner; // null: a free pool entry
    AITeam* team;
    AITask* task; // owned
    int32_t formation;
    int32_t slot; // 0 leads its team
    int32_t placed;
    int32_t placeKey;
    int32_t placeSpare;
    int32_t action; // animation id requested for this tick
    int32_t prevAction;
    int32_t lastHp;
    int32_t hp75;
    int32_t hp50;
    int32_t lastResult;
};

// The person's brain, made when it has none (every field 0 but the owner and
// the hit-point values); null without an AI record or when every brain is
// taken.
AIBrain* ai_GetBrain(Dcb* person);
// Death or removal: a teammate (never the leader, never a player body) takes
// a guard task over the person's position, then the brain is destroyed. 1.
int32_t ai_ReleaseBrain(Dcb* person);
// Destroys the task, leaves the team and unlinks the AI record.
void ai_DestroyBrain(AIBrain* brain);
// World clear: every brain is destroyed.
void ai_DestroyAllBrains();
// Destroys the current task (unless it is task) and makes task current.
void ai_SetTask(AIBrain* brain, AITask* task);
void ai_DropTask(AIBrain* brain);
// Runs the team, the hit-point reports and the task for a person with order
// 126; action is the animation it would play (in) and the one to play (out)
// when true. False without a task and when the task finished.
bool ai_BrainTick(AIBrain* brain, int32_t* action);
// A new grenade task over count points (at most 10 are kept), kind 0
// flash-bang or 1 fragmentation.
void ai_GiveThrowGrenade(AIBrain* brain, const FixedVec* points, int32_t count, int32_t kind, int32_t mode);
// A player body, or a person not on order 126, may lead its team.
bool ai_CanLead(const AIBrain* brain);
// The team formation value the brain copied when it joined (0 = none); 0 for
// a null brain.
int32_t ai_BrainFormation(const AIBrain* brain);
// The team radio: the brain (or a random member of team) speaks message code.
void aiteam_Message(AITeam* team, AIBrain* brain, int32_t code, int32_t lifetime);
// The radio voice of an item id.
int32_t ai_VoiceOf(int32_t itemId);

// A brain record's fields as the restore takes them.
struct AIBrainRecordView
{
    int32_t missionId, team, formation, slot, placed, placeKey, placeSpare, action, prevAction, lastHp, hp75,
        hp50;
    const uint8_t* task; // the task's 180 bytes inside the record
};
// 0, 1 for an empty slot (304 x 0xFF), -1 when size is short of a record.
int ai_ParseBrainRecord(const uint8_t* in, size_t size, AIBrainRecordView* out);

void ai_SaveBrain(const AIBrain* brain, uint8_t out[AI_BRAIN_RECORD]);
// 1, or 0 when no object has the record's mission object id (the brain is
// then untouched). The team is joined by ai_RestoreBrains.
int ai_RestoreBrain(AIBrain* brain, const uint8_t in[AI_BRAIN_RECORD]);
// The section's size (people slots x 304); with out (of cap bytes, at least
// that size), writes it.
size_t ai_SaveBrains(uint8_t* out, size_t cap);
// Ignored (-1) when size is short of the section; else 0.
int ai_RestoreBrains(const uint8_t* in, size_t size);
