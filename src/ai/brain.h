// AI brains: one per computer-driven person, owning its current task, its
// team membership, hit-point loss reports and radio messages, and their save
// records. Least form until the brains are built: nobody has a brain and no
// task runs.
#pragma once
#include <cstdint>

struct Dcb;
struct AIBrain;
struct AITeam;

// The person's brain, made on first use; null in the least form.
AIBrain* ai_GetBrain(Dcb* person);
int32_t ai_ReleaseBrain(Dcb* person);
// Runs the brain's current task for a person with order 126; action is the
// animation it would play (in) and the one to play (out) when true.
bool ai_BrainTick(AIBrain* brain, int32_t* action);
bool ai_CanLead(AIBrain* brain);
// The team formation value the brain copied when it joined (0 = none); 0 for
// a null brain.
int32_t ai_BrainFormation(const AIBrain* brain);
// The team radio: the brain (or a random member of team) speaks message code.
void aiteam_Message(AITeam* team, AIBrain* brain, int32_t code, int32_t lifetime);
