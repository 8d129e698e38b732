// Segment tests: a straight segment (start to end, 16.16) against world
// objects. The traversal clips the segment against the objects' convex
// collision volumes and shortens it to the nearest blocker; the older tests
// hit the objects' bounding spheres and collision triangles; two combined
// verdicts add the terrain and the water; and the water crossing of a
// segment. The line-of-sight and nearest-hit queries (world/sight.h) and the
// movers are built from these.
//
// Everything here is fixed point with 64-bit products; only the segment
// length is taken in floating point. All state is in the caller's record.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct CollisionVertex;
struct CollisionFace;

enum
{
    SEG_MIN_LENGTH = 16, // raw units (1/4096 of a world unit); shorter is no segment
    SEG_EXCLUDED = 4,
    // Triangle flag: never hit.
    SEG_FACE_NEVER = 0x2,
    // Triangle material hit only when excluded[1] is set.
    SEG_MATERIAL_GLASS = 16,
    // Same-side people block only from this far out (3.0): a squad mate
    // next to the viewer does not hide what the viewer looks at.
    SEG_SIDE_CLEARANCE = 0x30000,
};

// Projection flags of a face normal's fourth word.
enum : uint16_t
{
    SEG_PROJECT_XY = 1,
    SEG_PROJECT_XZ = 2,
    SEG_PROJECT_YZ = 4,
};

struct SegmentTest
{
    int32_t start[3];
    int32_t end[3]; // the traversal moves it to the nearest blocker
    int32_t direction[3]; // unit vector, 65536 = 1.0
    int32_t length; // 16.16
    int32_t boxMin[3];
    int32_t boxMax[3];
    // Added to every object radius and taken from every plane distance: the
    // thickness of the query.
    int32_t widening;
    // Never hit. excluded[0] is also the viewer whose side decides about
    // people; a non-null excluded[1] lets glass (material 16) be hit.
    Dcb* excluded[SEG_EXCLUDED];
    uint32_t hitPolygonFlags;
    int32_t hitMaterial;
    int32_t hit; // 1 when the last test reported an object
    int32_t hitDistance; // 16.16 from the start
    int32_t hitIndex; // in the array tested
    int32_t hitNode;
    int32_t hitPolygon; // never set, stays 0
};

// Fills the record for start..end. 1, with the record cleared, when the
// segment is shorter than 16 raw units; else 0.
int coll_InitSegment(SegmentTest* seg, const FixedVec* start, const FixedVec* end, int32_t widening);
// Box and length again after the end moved; the direction is kept.
void coll_SegmentShorten(SegmentTest* seg, int32_t t);

// The first object in array order whose solid volumes the segment passes
// through (not the nearest): 0 with hit, hitDistance (closest approach to the
// object's centre along the segment) and hitIndex; 1 when none.
int coll_SegmentVsObjects(Dcb* objects, int32_t count, SegmentTest* seg);
// The traversal: 1 when nothing blocks; 0 when something does, with the
// segment shortened to the nearest blocker. A not-targetable blocker
// (unless accepted) or a husk shortens the segment without being reported.
int coll_ObjectBlocks(Dcb* objects, int32_t count, SegmentTest* seg, int32_t acceptNoTarget);
// The traversal over indestructible objects that are not vehicles.
int coll_IndestructibleBlocks(Dcb* objects, int32_t count, SegmentTest* seg, int32_t acceptNoTarget);

// First collision triangle hit in array order: 0 on a hit (hit, hitDistance,
// hitIndex, hitNode, hitPolygonFlags, hitMaterial), 1 when none.
int coll_RayVsSphereModel(Dcb* objects, int32_t count, SegmentTest* seg);
// The nearest triangle hit of the whole array: its distance (non-zero), or 0.
int32_t coll_SegmentVsSphereModel(Dcb* objects, int32_t count, SegmentTest* seg);
// 1 when point (node space, 16.16) lies in the triangle seen along the
// projection the flags name (x-y when none). Vertex indices are the caller's
// to bound.
int coll_PointInPolygon(const int32_t point[3], const CollisionFace* face, const CollisionVertex* vertices,
    uint32_t projection);

// Combined verdicts between two objects' points: 1 clear, 2 clear with an end
// at or under the water, 3 the terrain blocks, 0 too long (beyond the view
// distance), or minus the distance to the first triangle hit.
int32_t coll_RayVsObject(Dcb* a, const FixedVec* start, Dcb* b, const FixedVec* end);
// Without the terrain; 800 units or more give 0.
int32_t coll_RayVsObjectNoTerrain(Dcb* a, const FixedVec* start, Dcb* b, const FixedVec* end);

// 0 with hitDistance = distance to the water plane when the segment crosses
// the water level; else 1. A segment starting on the level never crosses.
int coll_SegmentWaterCrossing(SegmentTest* seg);
