/*
 * Answers sight and nearest-hit questions along a segment between two fixed-point points. The
 * sight tests judge the terrain first, then look for blocking objects in whole item arrays or in
 * the looking object's near list, and return 1 for clear. The hit queries run no terrain stage;
 * they compare candidates from the arrays by distance, and some move the caller's end to the hit.
 * The traversal shortens the shared SegmentTest at a blocker, so the order of passes matters.
 */
#include "world/sight.h"

#include <cmath>
#include <cstring>

#include "soldiers/player.h"
#include "terrain/trnquery.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/segment.h"
#include "world/tick.h"

// The terrain stage: 0 when the ground cuts the lowered line.
static int TerrainClear(Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower)
{
    if (!a || !b) {
        // A point under the ground (a cellar, a tunnel) cannot be judged
        // against the height field: leave it to the objects.
        if (pa->z < polytrn_HeightAt(pa->x, pa->y) || pb->z < polytrn_HeightAt(pb->x, pb->y)) return 1;
    } else if ((a->flags & DCB_INDOORS) && (b->flags & DCB_INDOORS)) {
        return 1;
    }
    // Both ends drop equally, so the tested line stays parallel to the real one; a positive value
    // demands that much clearance over the ground.
    const FixedVec la = { pa->x, pa->y, (int32_t)((int64_t)pa->z - lower) };
    const FixedVec lb = { pb->x, pb->y, (int32_t)((int64_t)pb->z - lower) };
    return polytrn_LineOfSight(&la, &lb, nullptr);
}

// The segment of a sight test, with what never blocks it. 1 when the points
// are too close to make a segment (always clear).
static int SightSegment(SegmentTest* seg, Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower)
{
    if (coll_InitSegment(seg, pa, pb, lower)) return 1;
    seg->excluded[0] = a;
    seg->excluded[1] = b;
    // One slot serves three candidates: the mount wins, then what a rides on, then what it
    // carries. While a is mounted, its carried object can still block.
    if (a) seg->excluded[2] = a->mounted_on ? a->mounted_on : dcb_RidesOn(a) ? dcb_RidesOn(a) : a->carried;
    if (b) seg->excluded[3] = b->mounted_on;
    return 0;
}

int coll_LineOfSight(Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower)
{
    if (!TerrainClear(a, b, pa, pb, lower)) return 0;
    SegmentTest seg;
    if (SightSegment(&seg, a, b, pa, pb, lower)) return 1;
    // OItems is left out, so a person in between does not block the line.
    return coll_ObjectBlocks(DItems, DItemCount, &seg, 0) && coll_ObjectBlocks(MItems, MItemCount, &seg, 0);
}

// a's near list, or an empty one: a null object, or a list that does not lie
// inside the shared near array, has none.
static int32_t NearList(const Dcb* a, Dcb* const** first)
{
    *first = nullptr;
    if (!a || !a->near_first || a->near_count <= 0) return 0;
    Dcb* const* list = (Dcb* const*)a->near_first;
    Dcb* const* base = WorldTick.nearArray;
    // The start is checked before the subtraction, which gives the entries left: a list starting 3
    // entries before the array's end with a near_count of 4 is refused.
    if (list < base || list >= base + NEAR_ARRAY_SIZE || a->near_count > (base + NEAR_ARRAY_SIZE) - list) return 0;
    *first = list;
    return a->near_count;
}

int coll_LineOfSightNear(
    Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower, int32_t allKinds, Dcb** blocker)
{
    // Cleared before the terrain stage, so a 0 with a null blocker means the ground cut the line.
    if (blocker) *blocker = nullptr;
    if (!TerrainClear(a, b, pa, pb, lower)) return 0;
    SegmentTest seg;
    if (SightSegment(&seg, a, b, pa, pb, lower)) return 1;
    Dcb* const* near;
    const int32_t count = NearList(a, &near);
    for (int32_t i = 0; i < count; i++) {
        Dcb* o = near[i];
        // What a supports never blocks its view. A null a gives an empty list, so an unsupported o
        // cannot match a null a here.
        if (!o || o->support == a || !o->def) continue;
        if (!allKinds && o->def->kind != ITEM_BUILDING) continue;
        if (!coll_ObjectBlocks(o, 1, &seg, allKinds)) {
            if (blocker) *blocker = o;
            return 0;
        }
    }
    return 1;
}

int coll_BlastLineOfSight(Dcb* a, Dcb* b, const FixedVec* pa, const FixedVec* pb, int32_t lower)
{
    if (!TerrainClear(a, b, pa, pb, lower)) return 0;
    SegmentTest seg;
    if (SightSegment(&seg, a, b, pa, pb, lower)) return 1;
    Dcb* const* near;
    const int32_t count = NearList(a, &near);
    // With no near list, all of DItems goes through the traversal that applies the same filter as
    // the loop below. A list without a matching object means clear and does not fall back.
    if (count == 0) return coll_IndestructibleBlocks(DItems, DItemCount, &seg, 1);
    for (int32_t i = 0; i < count; i++) {
        Dcb* o = near[i];
        if (!o || !o->def || o->def->kind == ITEM_VEHICLE || !(o->flags & DCB_INDESTRUCTIBLE)) continue;
        if (!coll_ObjectBlocks(o, 1, &seg, 1)) return 0;
    }
    return 1;
}

int coll_ObjectsCanSee(Dcb* a, Dcb* b)
{
    if (!a || !b) return 0;
    FixedVec pa, pb;
    dcb_GetAimPoint(&pa, a);
    dcb_GetAimPoint(&pb, b);
    return coll_LineOfSight(a, b, &pa, &pb, 0);
}

static void EndAt(const SegmentTest* seg, int64_t t, FixedVec* end)
{
    int64_t p[3];
    for (int k = 0; k < 3; k++) {
        // Two 16.16 factors, so the product is shifted back: direction 46341 (about 0.707) and t
        // 131072 (2.0) add 92682, about 1.414.
        p[k] = seg->start[k] + (((int64_t)seg->direction[k] * t) >> 16);
        p[k] = p[k] > INT32_MAX ? INT32_MAX : p[k] < INT32_MIN ? INT32_MIN : p[k];
    }
    *end = { (int32_t)p[0], (int32_t)p[1], (int32_t)p[2] };
}

static void RoundRecordOf(const SegmentTest* seg, Dcb* shooter, RoundTrace* r)
{
    memset(r, 0, sizeof *r);
    for (int k = 0; k < 3; k++) {
        r->start[k] = seg->start[k];
        r->end[k] = seg->end[k];
        r->dir[k] = seg->direction[k];
        r->boxMin[k] = seg->boxMin[k];
        r->boxMax[k] = seg->boxMax[k];
    }
    r->length = seg->length;
    r->best = seg->length;
    r->ignore1 = shooter;
}

Dcb* coll_SegmentNearestObject(Dcb* viewer, const FixedVec* start, FixedVec* end, int32_t accept)
{
    SegmentTest seg;
    if (coll_InitSegment(&seg, start, end, 0)) return nullptr;
    seg.excluded[0] = viewer;
    if (GameOptionBits & GAMEOPT_TRIANGLE_HITS) {
        Dcb* const pools[3] = { DItems, MItems, OItems };
        const int32_t counts[3] = { DItemCount, MItemCount, OItemCount };
        Dcb* best = nullptr;
        int32_t bestDistance = 0;
        for (int p = 0; p < 3; p++) {
            seg.hit = 0;
            if (coll_RayVsSphereModel(pools[p], counts[p], &seg)) continue;
            // Equal distances keep the earlier pool. In this mode the caller's end is not moved.
            if (best && seg.hitDistance >= bestDistance) continue;
            best = &pools[p][seg.hitIndex];
            bestDistance = seg.hitDistance;
        }
        return best;
    }
    Dcb* best = nullptr;
    int32_t bestDistance = seg.length;
    // A blocker that is not reported leaves best null but still shortens seg, so the MItems pass
    // only reaches what lies in front of it.
    if (!coll_ObjectBlocks(DItems, DItemCount, &seg, accept) && seg.hit) {
        best = &DItems[seg.hitIndex];
        bestDistance = seg.hitDistance;
    }
    if (!coll_ObjectBlocks(MItems, MItemCount, &seg, accept)) {
        // Something nearer: reported, or a thing that hides the first.
        best = seg.hit ? &MItems[seg.hitIndex] : nullptr;
        bestDistance = seg.hitDistance;
    }
    RoundTrace r;
    // Copied after both passes, so the round test starts from the shortened segment, not the
    // caller's full one.
    RoundRecordOf(&seg, viewer, &r);
    round_ProximityTest(&r, 0);
    if (r.hit && r.best <= bestDistance && r.hitObject >= 0 && r.hitObject < OItemCount) {
        EndAt(&seg, r.best, end);
        return &OItems[r.hitObject];
    }
    // The caller's end stays untouched here, even when an unreported blocker has shortened seg.
    if (!best) return nullptr;
    *end = { seg.end[0], seg.end[1], seg.end[2] };
    return best;
}

Dcb* coll_SegmentNearestTarget(Dcb* viewer, const FixedVec* start, FixedVec* end)
{
    return coll_SegmentNearestObject(viewer, start, end, 0);
}

int coll_SegmentHitPoint(Dcb* shooter, const FixedVec* start, FixedVec* end)
{
    SegmentTest seg;
    memset(&seg, 0, sizeof seg);
    const int32_t s[3] = { start->x, start->y, start->z }, e[3] = { end->x, end->y, end->z };
    double sum = 0;
    for (int k = 0; k < 3; k++) sum += ((double)e[k] - s[k]) * ((double)e[k] - s[k]);
    const double root = std::sqrt(sum);
    const int64_t length = root >= 2147483647.0 ? INT32_MAX : (int64_t)root;
    for (int k = 0; k < 3; k++) {
        seg.start[k] = s[k];
        seg.end[k] = e[k];
        // A delta of 3.0, 4.0, 0 has length 5.0 and gives 39321, 52428, 0. Coinciding points get a
        // zero direction instead of a division by zero, since no minimum length is enforced here.
        seg.direction[k] = length ? (int32_t)(((int64_t)e[k] - s[k]) * 65536 / length) : 0;
        seg.boxMin[k] = s[k] < e[k] ? s[k] : e[k];
        seg.boxMax[k] = s[k] < e[k] ? e[k] : s[k];
    }
    seg.length = (int32_t)length;
    int found = 0;
    int32_t best = seg.length;
    Dcb* const pools[2] = { DItems, MItems };
    const int32_t counts[2] = { DItemCount, MItemCount };
    for (int p = 0; p < 2; p++) {
        RoundTrace r;
        // Each pool starts again from the full length, so best carries the nearest hit across
        // pools. A hit exactly at the full length does not count.
        RoundRecordOf(&seg, shooter, &r);
        if (round_HitTestObjects(pools[p], counts[p], &r, 1) || !r.hit || r.best >= best) continue;
        best = r.best;
        found = 1;
    }
    if (found) EndAt(&seg, best, end);
    return found;
}

Dcb* coll_PolygonSegmentNearest(Dcb* viewer, const FixedVec* start, const FixedVec* end)
{
    SegmentTest seg;
    if (coll_InitSegment(&seg, start, end, 0)) return nullptr;
    seg.excluded[0] = viewer;
    Dcb* best = nullptr;
    int32_t bestDistance = seg.length;
    Dcb* const pools[2] = { DItems, MItems };
    const int32_t counts[2] = { DItemCount, MItemCount };
    for (int p = 0; p < 2; p++) {
        const int32_t d = coll_SegmentVsSphereModel(pools[p], counts[p], &seg);
        if (d == 0 || d >= bestDistance) continue;
        best = &pools[p][seg.hitIndex];
        bestDistance = d;
    }
    return best;
}

Dcb* coll_SegmentHitsPerson(Dcb* viewer, const FixedVec* start, FixedVec* end)
{
    SegmentTest seg;
    if (coll_InitSegment(&seg, start, end, 0)) return nullptr;
    seg.excluded[0] = viewer;
    // Saved first, because the traversal shortens seg.length along with the end.
    const int32_t length = seg.length;
    if (coll_ObjectBlocks(OItems, OItemCount, &seg, 0) || !seg.hit || seg.hitDistance >= length) return nullptr;
    Dcb* person = &OItems[seg.hitIndex];
    // When the nearest hit is not alive the answer is null; nobody behind is looked for.
    if (person->flags & DCB_NOT_ALIVE) return nullptr;
    *end = { seg.end[0], seg.end[1], seg.end[2] };
    return person;
}
