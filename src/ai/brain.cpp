// Stand-ins of the AI brains: see brain.h.
#include "ai/brain.h"

AIBrain* ai_GetBrain(Dcb*)
{
    return nullptr;
}

int32_t ai_ReleaseBrain(Dcb*)
{
    return 1;
}

bool ai_BrainTick(AIBrain*, int32_t*)
{
    return false;
}

bool ai_CanLead(AIBrain*)
{
    return false;
}

int32_t ai_BrainFormation(const AIBrain*)
{
    return 0;
}

void aiteam_Message(AITeam*, AIBrain*, int32_t, int32_t) { }
