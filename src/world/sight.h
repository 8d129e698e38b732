// Line-of-sight and nearest-hit queries: can one point (or object) see
// another past the terrain and the objects between them, and which object a
// segment hits first. The terrain goes first (cheapest), then objects, with
// fixed rules for what never blocks: the two objects and what they ride or
// carry, what rests on the viewer, what is not targetable, and the viewer's
// own side close by.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// Game option bit: coll_SegmentNearestObject tests triangles in place of
// volumes (and then leaves the end where it was).
enum : uint32_t
{
    GAMEOPT_TRIANGLE_HITS = 0x40000,
};

// All return 1 when the line is clear and 0 when it is blocked. lower drops
// both points for the terrain test and widens every object for the object
// test. a and b may be null.
int coll_LineOfSight(Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower);
// Terrain, then only a's near list: buildings unless allKinds; the blocker
// goes to *blocker (null first; may be null). A null a has no near list.
int coll_LineOfSightNear(
    Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower, int32_t allKinds, Dcb** blocker);
// Terrain, then only indestructible things that are not vehicles. A null a
// has no near list.
int coll_BlastLineOfSight(Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower);
// Between the two objects' aim points.
int coll_ObjectsCanSee(Dcb* a, Dcb* b);

// The nearest object the segment start..*end hits, or null; *end moves to
// the hit (not in the triangle variant).
Dcb* coll_SegmentNearestObject(Dcb* viewer, const FixedVec* start, FixedVec* end, int32_t acceptNoTarget);
Dcb* coll_SegmentNearestTarget(Dcb* viewer, const FixedVec* start, FixedVec* end);
// 1 when a static or moving object is hit, *end moved to the nearest hit;
// else 0 with *end unchanged.
int coll_SegmentHitPoint(Dcb* shooter, const FixedVec* start, FixedVec* end);
// The nearest static or moving object whose collision triangles the segment
// hits, or null.
Dcb* coll_PolygonSegmentNearest(Dcb* viewer, const FixedVec* start, const FixedVec* end);
// The nearest living person hit, *end moved to the hit; null when none (or
// the nearest is dead).
Dcb* coll_SegmentHitsPerson(Dcb* viewer, const FixedVec* start, FixedVec* end);
