// The navigation graph: a mission's ".ain" nodes and links, nearest-node,
// path and cover searches, edge penalties and node occupancy. Least form
// until the graph is built: no graph is loaded, so every query answers "no
// node" (0xFFFF) or 0, and the debug drawing only logs its call.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum : uint16_t
{
    AINODE_NONE = 0xFFFF,
};

int32_t ainode_Count();
// The nearest usable node to a position within maxScore (16.16; callers pass
// 8.0 units), or AINODE_NONE.
uint16_t ainode_FindNearest(const FixedVec* position, int32_t maxScore, Dcb* looker);
// 1 when a path was written into the person's path record.
int ainode_FindPath(Dcb* person, uint16_t from, uint16_t to);
int ainode_FindCoverPath(Dcb* person, uint16_t from, Dcb* threat);
// Element 0 of the person's found path (its goal), else AINODE_NONE.
uint16_t ainode_PathGoal(Dcb* person);
void ainode_TakeOccupancy(Dcb* person);
void ainode_ReleaseOccupancy(Dcb* person);
void ainode_AddEdgePenalty(uint16_t from, uint16_t to, int32_t amount);
// World update, every 64th update.
void ainode_DecayEdgePenalties();

// The selected navigation-node group's markers (nothing without a group).
void ainode_DebugDraw();
