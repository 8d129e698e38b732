// Stands in for what the engine's floors may read of the world (see
// kvq_engine_floorcheck): render and terrain draw the world, so they read its
// object pools, its tick and view records, the mission header and the local
// player's start values, and ask it a few questions about its objects. Each
// stand-in is defined against the world's own header, so a changed name or
// type shows here too. The program is linked, never run.
#include "world/bms.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/move.h"
#include "world/playerstart.h"
#include "world/segment.h"
#include "world/tick.h"
#include "world/world.h"

Dcb* OItems;
Dcb* MItems;
Dcb* DItems;
int32_t OItemCount;
int32_t MItemCount;
int32_t DItemCount;
int32_t LocalIndoorBits;
uint8_t MissionHeaderBytes[MISSION_HEADER_STANDIN];
PlayerStartInfo PlayerStart;
int32_t WorldFrozenFlag;
WorldTick_t WorldTick;
ViewFrustum WorldView;

int32_t dcb_NetIndex(const Dcb*)
{
    return -1;
}

const uint8_t* mission_HeaderBytes()
{
    return MissionHeaderBytes;
}

int mission_ParseHeader(const uint8_t*, MissionHeader*)
{
    return -1;
}

void move_BuildTransform(Dcb*) { }

void world_BuildingCoverAt(const FixedVec*, uint32_t*, int32_t* count)
{
    *count = 0;
}

int32_t world_FrustumTestSphere(ViewFrustum*, FixedVec*, int32_t)
{
    return 0;
}

Dcb* world_PlayerObject()
{
    return nullptr;
}

// The sky's sight lines to the sun and to light points: does a segment pass
// through the objects of a pool.
int coll_InitSegment(SegmentTest*, const FixedVec*, const FixedVec*, int32_t)
{
    return 1;
}

int coll_SegmentVsObjects(Dcb*, int32_t, SegmentTest*)
{
    return 1;
}

int coll_RayVsSphereModel(Dcb*, int32_t, SegmentTest*)
{
    return 1;
}
