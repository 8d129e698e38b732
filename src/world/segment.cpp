/*
 * Tests line segments in 16.16 world coordinates against objects, model triangles, terrain and
 * water. A SegmentTest carries both the query and its answer: coll_InitSegment fills in ends, unit
 * direction, length and bounding box, and the tests write the hit fields. Object tests begin with
 * SphereStage, which discards what lies too far from the line, then go on to convex volumes
 * (ClipToVolume) or triangles (TriangleHit) in local space. RayTest builds its own segment and
 * folds range, terrain, models and water into one verdict. The int tests return 0 for blocked or
 * crossed and 1 for clear, whereas coll_SegmentVsSphereModel returns a distance, 0 meaning no hit.
 */
#include "world/segment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "render/models/gpmfile.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// Clamps instead of wrapping: a wrapped coordinate would jump to the opposite side of the world.
static int32_t Sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

static int64_t Sat64(__int128 v)
{
    return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : (int64_t)v;
}

static int32_t Kind(const Dcb* o)
{
    return o->def ? o->def->kind : 0;
}

static double Distance(const int32_t a[3], const int32_t b[3])
{
    double s = 0;
    for (int k = 0; k < 3; k++) {
        const double d = (double)b[k] - (double)a[k];
        s += d * d;
    }
    return std::sqrt(s);
}

// Rounded; a segment across the whole world (over 32767 units) keeps the
// largest length a record holds.
static int32_t RoundedLength(const int32_t a[3], const int32_t b[3])
{
    const double len = Distance(a, b) + 0.5;
    return len >= 2147483647.0 ? INT32_MAX : (int32_t)len;
}

// Has to run again after either end changes, because SphereStage rejects objects by this box
// before it does any other geometry.
static void SetBox(SegmentTest* seg)
{
    for (int k = 0; k < 3; k++) {
        seg->boxMin[k] = seg->start[k] < seg->end[k] ? seg->start[k] : seg->end[k];
        seg->boxMax[k] = seg->start[k] < seg->end[k] ? seg->end[k] : seg->start[k];
    }
}

// start + direction x t, each axis.
static void PointAt(const SegmentTest* seg, int64_t t, int64_t out[3])
{
    // t is a 16.16 distance, not a fraction of the segment: start 65536, direction 32768 (0.5) and
    // t 131072 (2 units) give 131072. Nothing limits t, so a negative one gives a point behind the
    // start.
    for (int k = 0; k < 3; k++) out[k] = seg->start[k] + (((int64_t)seg->direction[k] * t) >> 16);
}

// Returns 1 for a segment shorter than SEG_MIN_LENGTH, which leaves seg all zero, and 0 when it is
// ready. The memset also empties the exclusion list, so exclusions must be set after this call.
int coll_InitSegment(SegmentTest* seg, const FixedVec* start, const FixedVec* end, int32_t widening)
{
    memset(seg, 0, sizeof *seg);
    const int32_t s[3] = { start->x, start->y, start->z }, e[3] = { end->x, end->y, end->z };
    const int32_t length = RoundedLength(s, e);
    if (length < SEG_MIN_LENGTH) return 1;
    seg->widening = widening;
    // The direction stays a unit vector even when the length is capped.
    const double scale = 65536.0 / (length == INT32_MAX ? Distance(s, e) : length);
    for (int k = 0; k < 3; k++) {
        // From the origin to (3, 4, 0) units the length is 327680 and the scale 0.2, so the
        // direction becomes (39321, 52428, 0), that is 0.6 and 0.8 truncated.
        seg->direction[k] = (int32_t)(scale * ((double)e[k] - (double)s[k]));
        seg->start[k] = s[k];
        seg->end[k] = e[k];
    }
    seg->length = length;
    SetBox(seg);
    return 0;
}

// Moves the end to distance t and keeps start and direction. The box shrinks with it, so later
// objects beyond the new end drop out early. The length is measured again from the rounded end and
// can differ slightly from t.
void coll_SegmentShorten(SegmentTest* seg, int32_t t)
{
    int64_t p[3];
    PointAt(seg, t, p);
    for (int k = 0; k < 3; k++) seg->end[k] = Sat32(p[k]);
    SetBox(seg);
    seg->length = RoundedLength(seg->start, seg->end);
}

static int Excluded(const SegmentTest* seg, const Dcb* o)
{
    for (Dcb* x : seg->excluded)
        if (x == o) return 1;
    return 0;
}

enum
{
    DIST_FLOAT = 0, // volume tests: float distance, truncated
    DIST_FAST = 1, // polygon tests: the fast estimate
};

// The filter and sphere stage every object test starts with. On a pass, *t
// is the distance along the segment to the point nearest the centre.
static int SphereStage(const SegmentTest* seg, const Dcb* o, int64_t reach, int distance, int64_t* t)
{
    // An object of type 0, an inactive one or one without a radius can never be hit. The cheap box
    // test comes before the exclusion search and the projection.
    if (o->type_index == 0 || (o->flags & DCB_INACTIVE) || o->radius == 0) return 0;
    const int32_t c[3] = { o->place.x, o->place.y, o->place.z };
    for (int k = 0; k < 3; k++)
        if ((int64_t)c[k] + reach < seg->boxMin[k] || (int64_t)c[k] - reach > seg->boxMax[k]) return 0;
    if (Excluded(seg, o)) return 0;
    // Projects the centre onto the unit direction. The result is not limited to the segment: it is
    // negative for a centre behind the start and exceeds the length for one past the end, so
    // callers that need a point on the segment must clamp it.
    int64_t dot = 0;
    for (int k = 0; k < 3; k++) dot += ((int64_t)c[k] - seg->start[k]) * seg->direction[k];
    *t = dot >> 16;
    int64_t p[3], d[3];
    PointAt(seg, *t, p);
    for (int k = 0; k < 3; k++) {
        // Besides rejecting early, this bounds each difference by reach. The DIST_FAST callers
        // pass the plain radius as reach, so the int32 casts below lose nothing.
        d[k] = llabs(p[k] - c[k]);
        if (d[k] > reach) return 0;
    }
    int64_t dist;
    if (distance == DIST_FAST)
        dist = math_FastDistance((int32_t)d[0], (int32_t)d[1], (int32_t)d[2]);
    else
        dist = (int64_t)std::sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
    return dist <= reach;
}

// World point into a frame given by its matrix: R^T (p - t), rounded.
static void ToFrame(const FixedMatrix& m, const int64_t p[3], int64_t out[3])
{
    // Matrix entries count 1.0 as 1 << 22 while the translation is in world units, so it is
    // subtracted before the rotation. Using the transpose as the inverse holds only for a rotation
    // without scale. 1 << 21 is the rounding half, and the 128-bit products keep far points from
    // overflowing.
    const int64_t d[3] = { p[0] - m.m[0][3], p[1] - m.m[1][3], p[2] - m.m[2][3] };
    for (int c = 0; c < 3; c++)
        out[c] = Sat64(((__int128)m.m[0][c] * d[0] + (__int128)m.m[1][c] * d[1] + (__int128)m.m[2][c] * d[2]
                           + (1 << 21))
            >> 22);
}

static void FromFrame(const FixedMatrix& m, const int64_t p[3], int64_t out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = Sat64((((__int128)m.m[r][0] * p[0] + (__int128)m.m[r][1] * p[1] + (__int128)m.m[r][2] * p[2]
                           + (1 << 21))
                           >> 22)
            + m.m[r][3]);
}

// Positive means outside the plane, zero or negative inside. A positive widening lowers the value,
// which pushes every plane outwards and thickens the volume by that distance.
static int64_t PlaneValue(const VolumePlane& pl, const int64_t p[3], int64_t widening)
{
    const __int128 dot = (__int128)pl.normal[0] * p[0] + (__int128)pl.normal[1] * p[1] + (__int128)pl.normal[2] * p[2];
    return Sat64((dot >> 16) + pl.d - widening);
}

// Clips s..e to the inside of a convex volume. 1 when something of the
// segment is left (a hit), with s and e clipped. zeroSumAsOne: the
// traversal's rule for a clip whose two weights are both 0.
static int ClipToVolume(const CollisionVolume& v, int64_t s[3], int64_t e[3], int64_t widening, int zeroSumAsOne)
{
    if (v.planeCount <= 0 || !v.planes) return 0;
    for (int32_t i = 0; i < v.planeCount; i++) {
        // The ends used here are those already clipped by earlier planes. A segment that crosses
        // several planes but misses the volume therefore ends up wholly outside one of them and
        // returns 0.
        const int64_t p1 = PlaneValue(v.planes[i], s, widening), p2 = PlaneValue(v.planes[i], e, widening);
        if (p1 > 0 && p2 > 0) return 0;
        if (p1 <= 0 && p2 <= 0) continue;
        // Quartering keeps the sum of two saturated 64-bit values in range. With plane values 400
        // at s and -100 at e the weights are 100 and 25, so the crossing lies 100/125, or four
        // fifths, of the way from s to e, and s moves there.
        const int64_t w1 = llabs(p1 / 4), w2 = llabs(p2 / 4);
        int64_t sum = w1 + w2;
        // Both ends are within 3 of the plane. Without zeroSumAsOne the plane leaves the segment
        // as it is; with it w1 is 0, the crossing is s itself, and an outside e collapses onto s.
        if (sum == 0) {
            if (!zeroSumAsOne) continue;
            sum = 1;
        }
        int64_t at[3];
        for (int k = 0; k < 3; k++) at[k] = Sat64((__int128)s[k] + ((__int128)e[k] - s[k]) * w1 / sum);
        int64_t* outside = p1 > 0 ? s : e;
        for (int k = 0; k < 3; k++) outside[k] = at[k];
    }
    return 1;
}

// Null when no shape provider is set or the shape has no nodes; callers treat such an object as
// not solid.
static const CollShape* Shape(Dcb* o)
{
    const CollShape* s = coll_ShapeOf ? coll_ShapeOf(o) : nullptr;
    return s && s->nodeCount > 0 && s->nodes ? s : nullptr;
}

// Stops at the first object in array order that is hit, which need not be the nearest. hitDistance
// is the projection of its centre from the sphere stage, not the point where the volume is
// entered. On a miss the hit fields keep their old values.
int coll_SegmentVsObjects(Dcb* objects, int32_t count, SegmentTest* seg)
{
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        int64_t t;
        if (!o->def || !SphereStage(seg, o, o->radius, DIST_FLOAT, &t)) continue;
        dcb_ReadyTransform(o);
        const CollShape* shape = Shape(o);
        if (!shape) continue;
        const int64_t ws[3] = { seg->start[0], seg->start[1], seg->start[2] };
        const int64_t we[3] = { seg->end[0], seg->end[1], seg->end[2] };
        int64_t ls[3], le[3];
        ToFrame(o->transform, ws, ls);
        ToFrame(o->transform, we, le);
        int hit = 0;
        for (int32_t n = 0; n < shape->nodeCount && !hit; n++) {
            const CollNode& node = shape->nodes[n];
            if (node.hidden || !node.volumes) continue;
            for (int32_t v = 0; v < node.volumeCount && !hit; v++) {
                if (node.volumes[v].type != VOL_SOLID) continue;
                // ClipToVolume moves the ends it is given, so each volume starts from fresh
                // copies.
                int64_t s[3] = { ls[0], ls[1], ls[2] }, e[3] = { le[0], le[1], le[2] };
                hit = ClipToVolume(node.volumes[v], s, e, 0, 0);
            }
        }
        if (!hit) continue;
        seg->hit = 1;
        seg->hitDistance = Sat32(t);
        seg->hitIndex = i;
        return 0;
    }
    return 1;
}

// The nearest point where s..e enters a solid volume of the object, as a
// distance along the segment; 0 when none does.
static int VolumeEntry(Dcb* o, const SegmentTest* seg, int64_t* t)
{
    dcb_ReadyTransform(o);
    const CollShape* shape = Shape(o);
    if (!shape) return 0;
    const int64_t ws[3] = { seg->start[0], seg->start[1], seg->start[2] };
    const int64_t we[3] = { seg->end[0], seg->end[1], seg->end[2] };
    int found = 0;
    for (int32_t n = 0; n < shape->nodeCount; n++) {
        const CollNode& node = shape->nodes[n];
        if (node.hidden || !node.volumes || node.volumeCount <= 0) continue;
        // Here each node has its own matrix, so the ends are transformed per node, unlike
        // coll_SegmentVsObjects, which uses the object's transform for all of them.
        int64_t ls[3], le[3];
        ToFrame(node.matrix, ws, ls);
        ToFrame(node.matrix, we, le);
        // The node's box grows with the query's thickness as its volumes do,
        // or a thick query would pass beside a thin wall it should touch.
        int inBox = 1;
        for (int k = 0; k < 3 && inBox; k++) {
            const int64_t lo = ls[k] < le[k] ? ls[k] : le[k], hi = ls[k] < le[k] ? le[k] : ls[k];
            inBox = lo <= (int64_t)node.box[2 * k + 1] + seg->widening && hi >= (int64_t)node.box[2 * k] - seg->widening;
        }
        if (!inBox) continue;
        for (int32_t v = 0; v < node.volumeCount; v++) {
            if (node.volumes[v].type != VOL_SOLID) continue;
            int64_t s[3] = { ls[0], ls[1], ls[2] }, e[3] = { le[0], le[1], le[2] };
            if (!ClipToVolume(node.volumes[v], s, e, seg->widening, 1)) continue;
            int64_t w[3];
            // After the clip s is the entry point, or still the segment's start when that lies
            // inside the volume. It goes back to world space because the distance is measured
            // along the world direction.
            FromFrame(node.matrix, s, w);
            int64_t dot = 0;
            for (int k = 0; k < 3; k++) dot = Sat64((__int128)dot + ((__int128)w[k] - seg->start[k]) * seg->direction[k]);
            const int64_t at = dot >> 16;
            // On entry *t still holds the sphere stage's distance, so the first volume found must
            // replace it whatever its value; only later ones compete for the smallest.
            if (!found || at < *t) *t = at;
            found = 1;
        }
    }
    return found;
}

// Every blocker cuts the segment at its distance, so the following objects are tested against what
// remains and the last one recorded is the closest. The caller gets seg back shortened and must
// set it up again to repeat the full query.
static int Traverse(Dcb* objects, int32_t count, SegmentTest* seg, int32_t accept, int indestructibleOnly)
{
    seg->hitDistance = seg->length;
    seg->hit = 0;
    int result = 1;
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        if (!o->def || ((o->flags & DCB_NO_TARGET) && !accept)) continue;
        if (indestructibleOnly && (!(o->flags & DCB_INDESTRUCTIBLE) || Kind(o) == ITEM_VEHICLE)) continue;
        int64_t t;
        if (!SphereStage(seg, o, (int64_t)o->radius + seg->widening, DIST_FLOAT, &t)) continue;
        // A person blocks by the bounding sphere alone, with no volume test. One on the side of
        // excluded[0] is passed over when closer to the start than SEG_SIDE_CLEARANCE.
        if (Kind(o) == ITEM_PERSON) {
            const Dcb* viewer = seg->excluded[0];
            if (viewer && viewer->side == o->side) {
                const int32_t p[3] = { o->place.x, o->place.y, o->place.z };
                if (RoundedLength(seg->start, p) < SEG_SIDE_CLEARANCE) continue;
            }
        } else if (!VolumeEntry(o, seg, &t)) {
            continue;
        }
        // A blocker only ever shortens the segment: a sphere reaching past
        // either end must not stretch it or turn it round.
        if (t < 0) t = 0;
        if (t > seg->length) t = seg->length;
        if ((!(o->flags & DCB_NO_TARGET) && !(o->flags & DCB_HUSK)) || accept) {
            seg->hit = 1;
            seg->hitIndex = i;
        } else {
            // Reached only by a husk while accept is 0, since no-target objects were skipped
            // above. It still cuts the segment and makes the result 0, but hit stays 0, so callers
            // must tell "blocked" from "hit something".
            seg->hit = 0;
            seg->hitIndex = 0;
        }
        result = 0;
        coll_SegmentShorten(seg, (int32_t)t);
        seg->hitDistance = seg->length;
    }
    return result;
}

int coll_ObjectBlocks(Dcb* objects, int32_t count, SegmentTest* seg, int32_t accept)
{
    return Traverse(objects, count, seg, accept, 0);
}

int coll_IndestructibleBlocks(Dcb* objects, int32_t count, SegmentTest* seg, int32_t accept)
{
    return Traverse(objects, count, seg, accept, 1);
}

// ---- triangles ----

// A triangle's plane value at p (node space): normals count 1.0 as 16384.
static int64_t FacePlane(const FaceNormal& n, int32_t d, const int64_t p[3])
{
    const __int128 dot = (__int128)n.x * p[0] + (__int128)n.y * p[1] + (__int128)n.z * p[2];
    return Sat32(Sat64((dot >> 14) + d));
}

static uint32_t Projection(const FaceNormal& n)
{
    return (uint32_t)n.unread6[0] | (uint32_t)n.unread6[1] << 8;
}

// Drops one axis and counts the edges crossed by a ray from the point towards greater first
// coordinate. For corners (0,0), (4,0), (0,4) and point (1,1) only the slanted edge counts,
// crossing at 3, so the total is 1: inside. A ray that passes through the whole triangle counts 2.
int coll_PointInPolygon(
    const int32_t point[3], const CollisionFace* face, const CollisionVertex* vertices, uint32_t projection)
{
    int a = 0, b = 1; // x-y
    if (!(projection & SEG_PROJECT_XY)) {
        if (projection & SEG_PROJECT_XZ)
            b = 2;
        else if (projection & SEG_PROJECT_YZ)
            a = 1, b = 2;
    }
    int64_t u[3], v[3];
    for (int i = 0; i < 3; i++) {
        const CollisionVertex& cv = vertices[face->vertex[i]];
        // Vertices have 8 fraction bits; the shift brings them to the point's 16.
        const int64_t c[3] = { (int64_t)cv.x << 8, (int64_t)cv.y << 8, (int64_t)cv.z << 8 };
        u[i] = c[a];
        v[i] = c[b];
    }
    const int64_t pu = point[a], pv = point[b];
    int crossings = 0;
    for (int i = 0; i < 3 && crossings < 2; i++) {
        const int j = (i + 1) % 3;
        // Counting "equal" as below on both ends skips level edges, so the slope's divisor is
        // never 0, and a corner at the ray's height is not counted twice.
        if ((v[i] <= pv) == (v[j] <= pv)) continue;
        if (u[i] >= pu && u[j] >= pu) {
            crossings++;
        } else if (u[i] >= pu || u[j] >= pu) {
            const int64_t slope = ((u[j] - u[i]) * 65536) / (v[j] - v[i]);
            const int64_t cu = u[i] + Sat64(((__int128)(pv - v[i]) * slope) >> 16);
            if (cu >= pu) crossings++;
        }
    }
    return crossings == 1;
}

struct TriHit
{
    int32_t distance;
    int32_t node;
    uint32_t flags;
    int32_t material;
};

// Triangles of the object's model that the segment hits: the first one, or
// with nearest the nearest. 1 when one is found.
static int TriangleHit(Dcb* o, const SegmentTest* seg, int nearest, TriHit* best)
{
    const ModelHeader* m = o->model;
    const CollisionModel* c = m ? m->collision : nullptr;
    if (!c || !c->parts || c->partCount <= 0) return 0;
    dcb_ReadyTransform(o);
    // The parts rest in the object's transform until the renderer poses
    // animated nodes.
    const FixedMatrix& mx = o->transform;
    const int64_t ws[3] = { seg->start[0], seg->start[1], seg->start[2] };
    const int64_t we[3] = { seg->end[0], seg->end[1], seg->end[2] };
    int64_t s[3], e[3], dir[3];
    ToFrame(mx, ws, s);
    ToFrame(mx, we, e);
    // A direction is only rotated, without the translation ToFrame takes off.
    for (int k = 0; k < 3; k++)
        dir[k] = ((int64_t)mx.m[0][k] * seg->direction[0] + (int64_t)mx.m[1][k] * seg->direction[1]
                     + (int64_t)mx.m[2][k] * seg->direction[2])
            >> 22;
    int64_t lo[3], hi[3];
    for (int k = 0; k < 3; k++) lo[k] = s[k] < e[k] ? s[k] : e[k], hi[k] = s[k] < e[k] ? e[k] : s[k];
    int found = 0;
    for (int32_t n = 0; n < c->partCount; n++) {
        const CollisionPart& part = c->parts[n];
        if (!part.faces || !part.vertices || !part.normals) continue;
        for (int32_t f = 0; f < part.faceCount; f++) {
            const CollisionFace& face = part.faces[f];
            if (face.flags & SEG_FACE_NEVER) continue;
            // Glass stops the segment only when a second excluded object is set, as RayTest does
            // with its target b.
            if (face.material == SEG_MATERIAL_GLASS && !seg->excluded[1]) continue;
            int overlap = 1;
            for (int k = 0; k < 3 && overlap; k++) overlap = face.box[2 * k] <= hi[k] && face.box[2 * k + 1] >= lo[k];
            if (!overlap) continue;
            // The reader bounds the indices; geometry built elsewhere may not.
            if (face.normal < 0 || face.normal >= part.normalCount) continue;
            int bad = 0;
            for (int k = 0; k < 3; k++) bad |= face.vertex[k] < 0 || face.vertex[k] >= part.vertexCount;
            if (bad) continue;
            const FaceNormal& nrm = part.normals[face.normal];
            const int64_t p1 = FacePlane(nrm, face.d, s), p2 = FacePlane(nrm, face.d, e);
            // Accepts a crossing from either side of the face. One value is above 0 and the other
            // is not, so b is at least 1 and the division is defined.
            if (!((p1 <= 0 && p2 > 0) || (p1 > 0 && p2 <= 0))) continue;
            const int64_t a = llabs(p1), b = a + llabs(p2);
            int64_t dist;
            if (b > INT32_MAX) {
                sys_ErrLogF("Check Divide Error: %i / %i", (int)a, (int)(int32_t)(uint32_t)b);
                dist = 0x40000000;
            } else {
                // Plane values 300 and -100 on a segment of length 1000 give 1000 * 300 / 400 =
                // 750.
                dist = (int64_t)seg->length * a / b;
            }
            int32_t at[3];
            for (int k = 0; k < 3; k++) at[k] = Sat32(Sat64((__int128)s[k] + ((dir[k] * dist) >> 16)));
            if (!coll_PointInPolygon(at, &face, part.vertices, Projection(nrm))) continue;
            if (found && dist >= best->distance) continue;
            *best = { (int32_t)dist, n, face.flags, face.material };
            found = 1;
            if (!nearest) return 1;
        }
    }
    return found;
}

// Takes the first object and the first triangle in array order, enough for a yes or no answer;
// hitDistance need not be the nearest. coll_SegmentVsSphereModel searches them all.
int coll_RayVsSphereModel(Dcb* objects, int32_t count, SegmentTest* seg)
{
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        int64_t t;
        TriHit h;
        if (!SphereStage(seg, o, o->radius, DIST_FAST, &t) || !TriangleHit(o, seg, 0, &h)) continue;
        seg->hitPolygonFlags = h.flags;
        seg->hitMaterial = h.material;
        seg->hitDistance = h.distance;
        seg->hit = 1;
        seg->hitIndex = i;
        seg->hitNode = h.node;
        return 0;
    }
    return 1;
}

int32_t coll_SegmentVsSphereModel(Dcb* objects, int32_t count, SegmentTest* seg)
{
    int32_t best = 0;
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        int64_t t;
        TriHit h;
        if (!SphereStage(seg, o, o->radius, DIST_FAST, &t) || !TriangleHit(o, seg, 1, &h)) continue;
        // A hit on the start still counts: 0 would read as no hit.
        const int32_t d = h.distance > 0 ? h.distance : 1;
        if (best && d >= best) continue;
        best = d;
        seg->hitPolygonFlags = h.flags;
        seg->hitMaterial = h.material;
        seg->hitDistance = d;
        seg->hit = 1;
        seg->hitIndex = i;
        seg->hitNode = h.node;
    }
    return best;
}

// ---- combined verdicts ----

static int32_t RayLength(const FixedVec* a, const FixedVec* b)
{
    const int64_t d[3] = { (int64_t)b->x - a->x, (int64_t)b->y - a->y, (int64_t)b->z - a->z };
    int64_t sum = 0;
    // The shift by 22 squares in steps of 2048, which the final factor restores, so lengths are
    // multiples of 1/32 unit. Three units (196608) give 96 squared, then 96 * 2048. Offsets under
    // 2048 on every axis give 0.
    for (int64_t v : d) sum += (int64_t)(((__int128)v * v) >> 22);
    const int64_t len = (int64_t)(std::sqrt((double)sum) + 0.5) * 2048;
    return len > INT32_MAX ? INT32_MAX : (int32_t)len;
}

// Returns 1 for a clear line, 2 for a clear one with an end at or below the water, 3 when terrain
// blocks, 0 when out of range, and minus the hit distance when a model blocks. Without terrain the
// range is 800 units instead of ViewDistance, and carried objects are not excluded.
static int32_t RayTest(Dcb* a, const FixedVec* start, Dcb* b, const FixedVec* end, int terrain)
{
    const int32_t length = RayLength(start, end);
    if (length == 0) return 1;
    if (terrain ? length > ViewDistance : length >= 0x3200000) return 0;
    SegmentTest seg;
    memset(&seg, 0, sizeof seg);
    const int32_t s[3] = { start->x, start->y, start->z }, e[3] = { end->x, end->y, end->z };
    // Reciprocal of the length scaled by 2^32, so one division serves three axes. The zero length
    // returned above, or this would divide by zero.
    const int64_t inv = ((int64_t)1 << 32) / length;
    for (int k = 0; k < 3; k++) {
        seg.start[k] = s[k];
        seg.end[k] = e[k];
        seg.direction[k] = Sat32((((int64_t)e[k] - s[k]) * inv) >> 16);
    }
    seg.length = length;
    SetBox(&seg);
    seg.excluded[0] = a;
    seg.excluded[1] = b;
    if (terrain) {
        seg.excluded[2] = a ? a->carried : nullptr;
        seg.excluded[3] = b ? b->carried : nullptr;
        // One end indoors is enough to skip the terrain test; the models are still tested.
        const int indoors = (a && (a->flags & DCB_INDOORS)) || (b && (b->flags & DCB_INDOORS));
        if (!indoors && !polytrn_LineOfSight(start, end, nullptr)) return 3;
    }
    if (!coll_RayVsSphereModel(DItems, DItemCount, &seg) || !coll_RayVsSphereModel(MItems, MItemCount, &seg))
        return -seg.hitDistance;
    const int32_t w = EnvSettings.waterHeight;
    return w != 0 && (start->z <= w || end->z <= w) ? 2 : 1;
}

int32_t coll_RayVsObject(Dcb* a, const FixedVec* start, Dcb* b, const FixedVec* end)
{
    return RayTest(a, start, b, end, 1);
}

int32_t coll_RayVsObjectNoTerrain(Dcb* a, const FixedVec* start, Dcb* b, const FixedVec* end)
{
    return RayTest(a, start, b, end, 0);
}

// Only hitDistance is written, and only on a crossing. An end exactly on the surface does not
// count, which also keeps e - s from being 0. Starting 6 units above the water with direction z
// -0.5 gives a distance of 12 units.
int coll_SegmentWaterCrossing(SegmentTest* seg)
{
    const int64_t w = EnvSettings.waterHeight, s = seg->start[2], e = seg->end[2];
    if (!((s > w && e < w) || (s < w && e > w))) return 1;
    const int64_t depth = llabs(s - w), dz = llabs((int64_t)seg->direction[2]);
    // A long, nearly flat segment has a direction z of 0: take the share
    // of the length instead of dividing by it.
    const int64_t d = dz ? depth * 65536 / dz : (int64_t)seg->length * depth / llabs(e - s);
    seg->hitDistance = Sat32(d);
    return 0;
}
