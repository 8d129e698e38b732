// Which buildings, rooms and objects a view can see: frustum tests, portal
// clipping through the openings of buildings (view-throughs) and occlusion by
// large buildings near the camera. Fills a visibility word per building (one
// bit per room) and the draw lists the world render's passes walk.
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "world/dcb.h"

struct Occluder;
struct ViewFrustum;

enum
{
    VIS_BUILDINGS = DCB_DITEMS, // the building pool
    VIS_NEAR_MAX = 128,
    VIS_NEAR_KEPT = 14,
    VIS_FRUSTUMS = 512,
    VIS_FRUSTUM_PLANES = 2048,
    VIS_PLANES_PER_FRUSTUM = 64,
    VIS_OCCLUDER_PLANES = 31,
    VIS_LINKED_MAX = 16,
    VIS_LINKS = 2048,
    VIS_EXITS_MAX = 4096, // exterior openings collected at mission start
    VIS_DEPTH_MAX = 10,
    VIS_OBJECTS_MAX = DCB_DITEMS + DCB_MITEMS + 512, // the pools and the rounds in flight
    VIS_PEOPLE_MAX = DCB_OITEMS,
};

// Building visibility word bits besides the rooms (bit 0 = outside).
enum : uint32_t
{
    VIS_ALL_ROOMS = 0x0FFFFFFF,
    VIS_NEAR_OCCLUDER = 0x40000000, // word bit: owns a building-sized occluder
    VIS_OCCLUDES_OUTSIDE = 0x80000000, // word bit: it hides while the camera is outside
};

// Kinds of a model's occlusion records (byte 0 of the record).
enum
{
    VIS_OCCLUDER = 0,
    VIS_BUILDING_OCCLUDER = 1, // used only while the camera is outside buildings
    VIS_EXTERIOR = 2,
    VIS_INTERIOR = 3,
    VIS_LINKED = 5, // exterior, facing one of another building
};

// Per-building marks made at mission start.
enum
{
    VIS_HAS_OCCLUDERS = 1,
    VIS_HAS_EXTERIOR = 2,
    VIS_HAS_LINKED = 4,
};

struct VisEntry
{
    Dcb* object;
    int32_t projectedRadius; // 16.16 pixels; 0x10000000 with the camera inside
    int32_t frustum; // 1 outside, else the bits of the planes touched
    int16_t screenX, screenY;
    int32_t depth; // 16.16
    uint8_t flags; // bit 0: the building has view-through or occluder records
};

// A plane: normal x, y, z and distance in world render axes; p is inside when
// normal . p + distance >= 0.
struct ClipFrustum
{
    float (*planes)[4];
    int32_t planeCount;
};

struct NearOccluder
{
    Dcb* object;
    Occluder* record;
    int32_t key; // apparent size x weight, 2^24 = 1
    ClipFrustum* frustums; // its openings seen from outside
    int32_t frustumCount;
};

struct ViewThruLink
{
    Dcb* a;
    int32_t roomA;
    int32_t indexA;
    Dcb* b;
    int32_t indexB;
    int32_t roomB;
};

struct FramePool
{
    ClipFrustum frustums[VIS_FRUSTUMS];
    int32_t frustumCount;
    float planes[VIS_FRUSTUM_PLANES][4];
    int32_t planeCount;
};

struct VisState_t
{
    uint32_t words[VIS_BUILDINGS];
    VisEntry buildings[VIS_BUILDINGS];
    int32_t buildingCount;
    VisEntry objects[VIS_OBJECTS_MAX];
    int32_t objectCount;
    VisEntry people[VIS_PEOPLE_MAX];
    int32_t peopleCount;
    NearOccluder nearList[VIS_NEAR_MAX];
    int32_t nearCount;
    FramePool global; // exterior openings seen from inside the camera's building
    FramePool thru; // openings of occluding buildings seen from outside
    const ViewThruLink* linked[VIS_LINKED_MAX];
    int32_t linkedCount;
    // The traversal
    Dcb* current;
    Matrix4 matrix;
    Vec3 camera; // render axes
    const float (*view)[4]; // the view frustum's five planes
    int32_t depth;
    uint32_t roomsSeen;
    int32_t cameraRoom;
    int32_t exitPlane;
    Vec3 exitPoint, exitNormal;
    int32_t collect; // store exterior openings as view-through frustums
    int32_t continueOutside;
    int32_t inside;
    int32_t waterSeen;
    int32_t seen; // objects render_TOC let through
};

extern VisState_t VisState;
// The rounds in flight a view may show (the round ring, its size and its
// live test), set by the game at start-up: the rounds belong to the weapons,
// above this floor. Without it a view shows no rounds.
struct VisRoundSource
{
    Dcb* (*pool)();
    int32_t count;
    int (*live)(const Dcb* round);
};
extern VisRoundSource VisRounds;
extern ViewThruLink VisLinks[VIS_LINKS];
extern int32_t VisLinkCount;
extern uint8_t VisMarks[VIS_BUILDINGS];

// A record's kind and the two rooms it joins (0 = outside).
int32_t vis_RecordKind(const Occluder* rec);
int32_t vis_RecordRoomA(const Occluder* rec);
int32_t vis_RecordRoomB(const Occluder* rec);

// Mission start, once the objects are placed: links facing exterior
// view-throughs of neighbouring buildings (kind 2 becomes 5) and marks every
// building.
void vis_LinkViewThroughs();

// Per view: the buildings, their near occluders, the building visibility
// words and the object and people lists of the view.
void vis_NearestObjects(ViewFrustum* view);
// The object's bounding sphere from its model's collision box: the centre's
// offset from its position (16.16, world axes) into centre; the radius is
// stored in the object when it is still 0 and returned.
int32_t vis_ComputeBounds(Dcb* object, FixedVec* centre);

// Per view. Empties the lists and the pools; camera in render axes; view the
// view frustum's five planes in the form above.
void vis_BeginView(const Vec3* camera, const float (*view)[4]);
// Offers a building's occluders to the near-occluder list (kinds 0 and 1):
// apparent size s = radius^2 / squared distance to the camera must be above
// 0.01. Sets bit 0 of the entry's flags when the model has any record of a
// non-zero kind. Stops at 128.
void vis_AddNearOccluders(VisEntry* entry);
// Largest key first; keeps 14.
void vis_SortNearOccluders();
// Building visibility words and the frustum pools from the building list.
void vis_GatherVisible();
// Makes the building current and walks its rooms from `room` (0 = outside)
// through the view frustum; inside: the camera stands in that room. Returns
// the rooms seen (also left in VisState.roomsSeen).
uint32_t vis_TraverseBuilding(Dcb* building, int32_t room, int32_t inside);
// Portal traversal of the current building from room `key` (0 = outside)
// through the frustum of n planes.
void render_VPT(int32_t key, const float (*planes)[4], int32_t n);
// 1 with the entry's object cleared when the object is hidden, else 0.
int render_TOC(VisEntry* entry);
// 1 when that room bit of the building is set, or the object is not in the
// building pool.
int vis_BuildingRoomVisible(const Dcb* building, int32_t room);
