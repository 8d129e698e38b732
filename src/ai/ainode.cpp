// Stand-ins of the navigation graph: see ainode.h.
#include "ai/ainode.h"

#include "core/svclog.h"

int32_t ainode_Count()
{
    return 0;
}

uint16_t ainode_FindNearest(const FixedVec*, int32_t, Dcb*)
{
    return AINODE_NONE;
}

int ainode_FindPath(Dcb*, uint16_t, uint16_t)
{
    return 0;
}

int ainode_FindCoverPath(Dcb*, uint16_t, Dcb*)
{
    return 0;
}

uint16_t ainode_PathGoal(Dcb*)
{
    return AINODE_NONE;
}

void ainode_TakeOccupancy(Dcb*) { }

void ainode_ReleaseOccupancy(Dcb*) { }

void ainode_AddEdgePenalty(uint16_t, uint16_t, int32_t) { }

void ainode_DecayEdgePenalties() { }

void ainode_DebugDraw()
{
    svclog_Add("ainode_DebugDraw");
}
