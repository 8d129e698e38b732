// Collision volumes: convex volumes bounded by planes, per model node, that
// push bodies out of solid things and report contacts with the special ones
// (ladders, hurt zones, door triggers, interior regions, team changes); and
// the interior regions of buildings that make objects indoors.
//
// The volumes are the model's own (the 3DI collision parts, one node per
// part); the tests read them in place through the object's posed shape.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct CollisionVolume;

// VolumeType
enum
{
    VOL_SOLID = 1,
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
};

// ContactFlags
enum : uint32_t
{
    CONTACT_LADDER = 0x1,
    CONTACT_MARK6 = 0x4,
    CONTACT_MARK7 = 0x8,
    CONTACT_REGION = 0x10,
    CONTACT_DOOR = 0x20,
    CONTACT_HURT1 = 0x40,
    CONTACT_HURT6 = 0x80,
    CONTACT_HURT50 = 0x100,
    CONTACT_TEAM = 0x200,
};

enum
{
    // coll_BodyVsObject modes
    COLL_ON_LADDER = 1,
    COLL_PLAYER = 2,
    COLL_REMOTE_PLAYER = 4,

    REGION_ENTRIES = 4,
    REGION_ORDINALS = 16,
    // Collision parts a shape can pose: one node matrix per model segment.
    COLL_MAX_NODES = 64,
};

// One collision node of an object in its current pose.
struct CollNode
{
    FixedMatrix matrix; // node space to world space
    int32_t hidden;
    int32_t box[6]; // min x, max x, min y, max y, min z, max z (node space)
    int32_t volumeCount;
    const CollisionVolume* volumes; // the model's records
};

struct CollShape
{
    int32_t nodeCount;
    const CollNode* nodes;
};

// The shape of an object's model (the husk model when flag 0x8 is set and
// the object has one) in the object's pose, or null when the model has no
// collision volumes. The door nodes of an object with doors are posed as its
// doors stand (so a door's volumes swing with it); the other parts rest in
// the object's transform; none is hidden. The result lives in module storage
// until the next call.
const CollShape* coll_ModelShape(Dcb* object);
// How the tests get an object's shape; coll_ModelShape unless a test swaps
// it. Null, or a null result, means no collision geometry.
extern const CollShape* (*coll_ShapeOf)(Dcb* object);

// A volume's value (the region code of type 8): the word after its type.
int32_t coll_VolumeValue(const CollisionVolume* volume);
void coll_SetVolumeValue(CollisionVolume* volume, int32_t value);

// Building words of the Dcb kept in its class storage: the door-touch mask
// (bit n: door n touched by the last test) and the building's own region
// entry (taken as its region in place of a volume test).
uint32_t& coll_DoorTouchMask(Dcb* building);
uint32_t& coll_OwnRegion(Dcb* building);

struct CollState_t
{
    // The last ladder touched: foot x, y and top z (16.16), yaw and pitch.
    int32_t ladderX, ladderY, ladderTop;
    BinAngle ladderYaw, ladderPitch;
    uint32_t regionBits; // OR of region codes XOR 6
    uint32_t regions[REGION_ENTRIES]; // InteriorRegionEntry
    int32_t regionCount; // -1: not recording
};
extern CollState_t CollState;

// The local player's interior state: bit 0x2 inside a building interior.
extern int32_t LocalIndoorBits;

// InteriorRegionEntry of a node of a DITEMS building.
uint32_t coll_RegionEntry(int32_t buildingIndex, int32_t node);

// centres: count spheres (x, y, z, unused); push (x, y, z, 0) points into the
// object. 1 when a solid or blocker volume touched the body.
int coll_BodyVsObject(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* object,
    int32_t push[4], uint32_t* contacts, int32_t mode);
int world_RegionTest(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* building);
void world_BuildingCoverAt(const FixedVec* point, uint32_t entries[REGION_ENTRIES], int32_t* count);
void world_UpdateBuildingCover(Dcb* object);
// The world tick turns the cover tests' list of buildings on for its length
// (1) and off after it (0). Whatever gives a static thing a definition
// (binding, placing, moving the definitions) calls world_BuildingsChanged so
// that the list is taken again before the next test.
//
// Within a tick the list finds each building where it stood when the list
// was taken, give or take 2.0: code that moves a building or makes it larger
// during a tick calls world_BuildingMoved after the move (the world tick does
// so for the static things it thinks and moves).
void world_UseBuildingList(int on);
void world_BuildingsChanged();
void world_BuildingMoved(const Dcb* building);
