// Collision volumes: convex volumes bounded by planes, per model node, that
// push bodies out of solid things and report contacts with the special ones
// (ladders, hurt zones, door triggers, interior regions, team changes); and
// the interior regions of buildings that make objects indoors.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    VOL_LADDER = 4,
    VOL_BLOCKER = 5,
    VOL_MARK6 = 6,
    VOL_MARK7 = 7,
    VOL_REGION = 8,
    VOL_DOOR = 9,
    VOL_TEAM = 10,
    VOL_HURT50 = 16,
    VOL_HURT6 = 17,
    VOL_HURT1 = 18,
    VOL_PLAYER_SOLID = 19,

    CONTACT_LADDER = 0x1,
    CONTACT_MARK6 = 0x4,
    CONTACT_MARK7 = 0x8,
    CONTACT_REGION = 0x10,
    CONTACT_DOOR = 0x20,
    CONTACT_HURT1 = 0x40,
    CONTACT_HURT6 = 0x80,
    CONTACT_HURT50 = 0x100,
    CONTACT_TEAM = 0x200,

    COLL_ON_LADDER = 1,
    COLL_PLAYER = 2,
    COLL_REMOTE_PLAYER = 4,

    REGION_ENTRIES = 4,
    REGION_ORDINALS = 16,
};

struct CollPlane
{
    int32_t normal[3]; // unit, 16.16
    int32_t d; // 16.16; n . p + d > 0 outside
};

struct CollVolume
{
    int32_t type;
    int32_t value; // region code for type 8
    int32_t box[6]; // min x, max x, min y, max y, min z, max z (node space)
    int32_t planeCount;
    const CollPlane* planes;
};

struct CollNode
{
    FixedMatrix matrix; // the node's pose for the object, world space
    int32_t hidden;
    int32_t box[6];
    int32_t volumeCount;
    const CollVolume* volumes;
};

// The collision geometry of an object in its current pose, as the model code
// gives it; door nodes are firstDoor .. firstDoor + doorCount - 1.
struct CollShape
{
    int32_t nodeCount;
    const CollNode* nodes;
    int32_t firstDoor;
    int32_t doorCount;
};

// How the world gets an object's shape (the model's node matrices); null, or
// a null result, means no collision geometry.
extern const CollShape* (*coll_ShapeOf)(Dcb* object);

struct CollState_t
{
    int32_t ladderX, ladderY, ladderTop;
    int32_t ladderYaw, ladderPitch;
    uint32_t regionBits;
    uint32_t regions[REGION_ENTRIES];
    int32_t regionCount; // -1: not recording
};
extern CollState_t CollState;

// The local player's interior state: bit 0x2 inside a building interior.
extern int32_t LocalIndoorBits;

// centres: count spheres (x, y, z, unused); push (x, y, z, 0) points into the
// object. 1 when a solid or blocker volume touched the body.
int coll_BodyVsObject(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* object,
    int32_t push[4], uint32_t* contacts, int32_t mode);
int world_RegionTest(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* building);
void world_BuildingCoverAt(const FixedVec* point, uint32_t entries[REGION_ENTRIES], int32_t* count);
void world_UpdateBuildingCover(Dcb* object);
