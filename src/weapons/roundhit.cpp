/*
 * Finds what a flying round strikes and carries out the result. A RoundTrace is set up by
 * round_InitTrace, given its ignore pointers, then run against an object pool by
 * round_HitTestObjects or round_SegmentFirstHit, or against people by round_ProximityTest; these
 * return 0 for a hit and 1 for none, and leave the hit in the trace. The round_Hit... handlers
 * take the impact point and work out effects, energy loss, damage and whether the round flies on.
 * Structure and person hits pass through round_DamageObject, which, like round_HitTerrain, writes
 * the shared LastHit record. Positions, lengths and directions are 16.16 fixed point, matrix
 * rotations have 22 fraction bits and face normals 14.
 */
#include "weapons/roundhit.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/netgame.h"
#include "hud/hitind.h"
#include "mission/event.h"
#include "mp/deaths.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "soldiers/trackcam.h"
#include "terrain/decal.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/segment.h"

// One record for the whole program, overwritten by each damaging or terrain hit, so a reader must
// take what it needs before the next impact.
static RoundHit LastHit;

// These bits belong to different words, so equal values do not clash: POLY_ goes with a face's
// flags, DCB_ with an object's flags, ATTR_ with the attrib of its definition, WPN_FLAG_ with the
// weapon type and AIOPT_ with the options of ai_data. POLY_SKIP and DCB_SNIPER_HIT are both 0x100,
// for instance.
enum : uint32_t
{
    POLY_TWO_SIDED = 0x1,
    POLY_RENDER_SKIP = 0x2,
    POLY_SKIP = 0x100,
    POLY_ONE_SIDED = 0x800,
    DCB_NOT_BY_ROUNDS = 0x20000000,
    DCB_SNIPER_HIT = 0x100,
    DCB_HEAD_SHOT = 0x8000,
    DCB_MULTI_KILL = 0x10000000,
    ATTR_HEAD_PARTS = 0x200,
    ATTR_NO_ATTACKER = 0x20,
    ATTR_WOUNDED_ONLY = 0x40000000,
    WPN_FLAG_SNIPER = 0x1000,
    AIOPT_NO_FRIENDLY_FIRE = 0x200,
};

// The first three are 16.16 distances, so 0x3000 / 65536 gives 0.1875; FIXED_DAMAGE is in plain
// hit points.
enum : int32_t
{
    PERSON_MARGIN = 3276, // 0.05
    SMALL_NODE_REACH = 0x3000, // nodes 15 and 16 of a body: 0.1875 at most
    DIVIDE_ERROR_DISTANCE = 0x40000000,
    FIXED_DAMAGE = 500,
};

// Saturates instead of wrapping, so a coordinate pushed past the range stays at the edge of the
// world rather than jumping to the opposite side.
static int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Products of 64-bit coordinates and matrix terms are summed in 128 bits and brought back here, so
// a far-off point cannot change sign.
static int64_t Sat64(__int128 v)
{
    return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : (int64_t)v;
}

RoundHit* round_GetLastHit()
{
    return &LastHit;
}

// Clears the whole record first, so damage, part and victim are zero afterwards and callers must
// set them after this call, not before. With no round the record stays all zero.
void round_FillHitRecord(Dcb* r, RoundHit* record)
{
    if (!record) return;
    memset(record, 0, sizeof *record);
    if (!r) return;
    record->position[0] = r->place.x;
    record->position[1] = r->place.y;
    record->position[2] = r->place.z;
    record->orient[0] = (int32_t)r->place.yaw;
    record->orient[1] = (int32_t)r->place.pitch;
    record->orient[2] = (int32_t)r->place.roll;
    record->motion[0] = r->velocity.x;
    record->motion[1] = r->velocity.y;
    record->motion[2] = r->velocity.z;
    record->round = r;
    record->shooter = round_Shooter(r);
    record->weaponStat = round_WeaponStat(r);
}

// Clears the entire trace, including the ignore pointers and ammoFlags, so callers must set those
// afterwards. A missing end point leaves a zero trace of length 0. Example: from the origin to
// (3.0, 4.0, 0) gives length 5.0 (327680) and dir (39321, 52428, 0), which is 0.6 and 0.8 in
// 16.16.
void round_InitTrace(RoundTrace* t, const FixedVec* start, const FixedVec* end)
{
    if (!t) return;
    memset(t, 0, sizeof *t);
    if (!start || !end) return;
    const int32_t s[3] = { start->x, start->y, start->z }, e[3] = { end->x, end->y, end->z };
    double sum = 0;
    // Summed in double because the square of a full-range coordinate difference, added over three
    // axes, would not fit in 64 bits.
    for (int k = 0; k < 3; k++)
        sum += ((double)e[k] - s[k]) * ((double)e[k] - s[k]);
    const double root = std::sqrt(sum);
    const int64_t length = root >= 2147483647.0 ? INT32_MAX : std::llround(root);
    for (int k = 0; k < 3; k++) {
        t->start[k] = s[k];
        t->end[k] = e[k];
        // A segment of no length gets a zero direction, which avoids the division and makes every
        // point project to distance 0 along it.
        t->dir[k] = length ? Clamp32(((int64_t)e[k] - s[k]) * 65536 / length) : 0;
        t->boxMin[k] = s[k] < e[k] ? s[k] : e[k];
        t->boxMax[k] = s[k] < e[k] ? e[k] : s[k];
    }
    t->length = (int32_t)length;
    // The search starts with the end of the segment as the nearest hit, so anything farther is
    // refused without a special case.
    t->best = t->length;
}

// ---- the object tests ----

static int BoxMisses(const RoundTrace* t, const int32_t c[3], int64_t reach)
{
    for (int k = 0; k < 3; k++)
        if ((int64_t)c[k] + reach < t->boxMin[k] || (int64_t)c[k] - reach > t->boxMax[k]) return 1;
    return 0;
}

static int32_t FastDistance(int64_t a, int64_t b, int64_t c)
{
    return math_FastDistance(Clamp32(llabs(a)), Clamp32(llabs(b)), Clamp32(llabs(c)));
}

// Distance from the segment's line to a point, and how far along it lies.
static int32_t Approach(const RoundTrace* t, const int32_t c[3], int64_t* along)
{
    int64_t dot = 0;
    for (int k = 0; k < 3; k++)
        dot += ((int64_t)c[k] - t->start[k]) * t->dir[k];
    const int64_t u = dot >> 16;
    int64_t d[3];
    for (int k = 0; k < 3; k++)
        d[k] = (int64_t)t->start[k] + (((int64_t)t->dir[k] * u) >> 16) - c[k];
    *along = u;
    return FastDistance(d[0], d[1], d[2]);
}

static int Ignored(const RoundTrace* t, const Dcb* o)
{
    return o == t->ignore1 || o == t->ignore2 || o == t->ignore3 || o == t->ignore4;
}

// A wrecked object is tested with its husk model when it has one, so rounds meet the shape it has
// now; otherwise the ordinary model stands in.
static const ModelHeader* HitModel(const Dcb* o)
{
    if ((o->flags & DCB_HUSK) && o->husk_model) return o->husk_model;
    return o->model;
}

// One coordinate of a world point in the node's own space. The translation is taken off first,
// then column c of the rotation is used, which is the transpose and therefore the inverse of a
// pure rotation. The shift by 22 removes the matrix's fraction bits and leaves 16.16.
static int64_t ToNode(const FixedMatrix& m, const int64_t p[3], int c)
{
    const int64_t d[3] = { p[0] - m.m[0][3], p[1] - m.m[1][3], p[2] - m.m[2][3] };
    return Sat64(
        ((__int128)m.m[0][c] * d[0] + (__int128)m.m[1][c] * d[1] + (__int128)m.m[2][c] * d[2]) >> 22);
}

// Signed distance of p from the face's plane: positive in front, zero or negative behind. The
// normal has 14 fraction bits, so the shift leaves the result in the scale of p and d.
static int64_t FacePlane(const FaceNormal& n, int32_t d, const int64_t p[3])
{
    const __int128 dot = (__int128)n.x * p[0] + (__int128)n.y * p[1] + (__int128)n.z * p[2];
    return Sat64((dot >> 14) + d);
}

// Joins the two bytes low byte first, so 0x02 and 0x01 give 0x0102; coll_PointInPolygon takes the
// value as its last argument.
static uint32_t Projection(const FaceNormal& n)
{
    return (uint32_t)n.unread6[0] | (uint32_t)n.unread6[1] << 8;
}

// Nearest mode goes through all faces and keeps the closest crossing. First mode stops at
// whichever crossing comes first in storage order, which need not be the closest.
enum
{
    TEST_NEAREST = 0,
    TEST_FIRST = 1,
};

// The polygons of one object against the trace; 1 when a crossing was taken
// (and, in first mode, the test can end).
static int PolygonsOf(Dcb* o, int32_t index, RoundTrace* t, int32_t twoSided, int mode)
{
    const ModelHeader* m = HitModel(o);
    const CollisionModel* c = m ? m->collision : nullptr;
    // A model without collision parts can never be hit here, even when the line passes through its
    // radius.
    if (!c || !c->parts || c->partCount <= 0) return 0;
    dcb_ReadyTransform(o);
    const CollShape* shape = coll_ShapeOf ? coll_ShapeOf(o) : nullptr;
    const int64_t ws[3] = { t->start[0], t->start[1], t->start[2] };
    const int64_t we[3] = { t->end[0], t->end[1], t->end[2] };
    int taken = 0;
    for (int32_t j = 0; j < c->partCount; j++) {
        const CollisionPart& part = c->parts[j];
        if (!part.faces || !part.vertices || !part.normals) continue;
        // Parts without a node of their own follow the object's transform; those with one follow
        // the node's matrix, and a hidden node takes its part out of the test.
        const FixedMatrix* mx = &o->transform;
        if (shape && shape->nodes && j < shape->nodeCount) {
            if (shape->nodes[j].hidden) continue;
            mx = &shape->nodes[j].matrix;
        }
        // The segment is moved into the part's space once, so the faces can be tested against
        // their stored boxes and planes without transforming any vertex.
        int64_t s[3], e[3], dir[3], lo[3], hi[3];
        for (int k = 0; k < 3; k++) {
            s[k] = ToNode(*mx, ws, k);
            e[k] = ToNode(*mx, we, k);
            dir[k] = ((int64_t)mx->m[0][k] * t->dir[0] + (int64_t)mx->m[1][k] * t->dir[1]
                         + (int64_t)mx->m[2][k] * t->dir[2])
                >> 22;
            lo[k] = s[k] < e[k] ? s[k] : e[k];
            hi[k] = s[k] < e[k] ? e[k] : s[k];
        }
        for (int32_t k = 0; k < part.faceCount; k++) {
            const CollisionFace& f = part.faces[k];
            int overlap = 1;
            // The face box holds a low and a high value for each axis in turn; the loop ends at
            // the first axis that does not overlap.
            for (int a = 0; a < 3 && overlap; a++)
                overlap = f.box[2 * a] <= hi[a] && f.box[2 * a + 1] >= lo[a];
            if (!overlap || (f.flags & POLY_SKIP)) continue;
            if (mode == TEST_FIRST && (f.flags & POLY_RENDER_SKIP)) continue;
            if (mode == TEST_NEAREST && f.material == ROUND_MAT_FOLIAGE
                && (t->ammoFlags & ROUND_IGNORFOILAGE))
                continue;
            // Indices come from model data, so a face with a normal or vertex outside its tables
            // is passed over instead of read.
            if (f.normal < 0 || f.normal >= part.normalCount) continue;
            int bad = 0;
            for (int a = 0; a < 3; a++)
                bad |= f.vertex[a] < 0 || f.vertex[a] >= part.vertexCount;
            if (bad) continue;
            const FaceNormal& n = part.normals[f.normal];
            const int64_t d1 = FacePlane(n, f.d, s), d2 = FacePlane(n, f.d, e);
            // The ends must lie on different sides, with a point exactly on the plane counted as
            // behind. A round that ends one step on the plane from the front hits it, and the next
            // step, starting at 0 and going behind, does not hit it again.
            if (!((d1 > 0 && d2 <= 0) || (d1 <= 0 && d2 > 0))) continue;
            if (mode == TEST_NEAREST) {
                // A face struck from behind counts only if it is marked two-sided, or if the
                // caller asked for two-sided tests and the face is not marked one-sided.
                const int counts
                    = (f.flags & POLY_TWO_SIDED) || (twoSided == 1 && !(f.flags & POLY_ONE_SIDED)) || d1 > 0;
                if (!counts) continue;
            }
            // The two plane distances share out the segment length. With length 10.0, 3.0 in front
            // and 2.0 behind, the crossing lies at 10.0 * 3.0 / 5.0 = 6.0 from the start.
            const int64_t a = llabs(d1), b = a + llabs(d2);
            int64_t dist;
            if (mode == TEST_NEAREST && (b > INT32_MAX || a > INT32_MAX)) {
                sys_ErrLogF("Rounds Divide Error: %i / %i", (int)Clamp32(a), (int)(int32_t)(uint32_t)b);
                dist = DIVIDE_ERROR_DISTANCE;
            } else {
                dist = b ? (int64_t)t->length * a / b : 0;
            }
            // best carries over from part to part and object to object, so the trace ends with the
            // nearest hit of the whole pool. Equal distances pass, so of two coinciding faces the
            // later one is kept.
            if (mode == TEST_NEAREST && t->best < dist) continue;
            int32_t at[3];
            for (int q = 0; q < 3; q++)
                at[q] = Clamp32(s[q] + ((dir[q] * dist) >> 16));
            // Crossing the plane is not enough: the point, still in the part's space like the
            // vertices, must lie inside the polygon before anything is written to the trace.
            if (!coll_PointInPolygon(at, &f, part.vertices, Projection(n))) continue;
            t->hitFlags = f.flags;
            t->hitMaterial = f.material;
            t->hitObject = index;
            t->hitPart = j;
            t->hitPolygon = k;
            t->best = (int32_t)dist;
            t->hit = 1;
            taken = 1;
            if (mode == TEST_FIRST) return 1;
        }
    }
    return taken;
}

// Returns 0 when something was hit and 1 when the way is clear or there is no trace. Tests run
// from cheap to dear: flags, box, line distance, then polygons. hitObject is an index into the
// pool passed in, so the caller must remember which pool that was.
int round_HitTestObjects(Dcb* objects, int32_t count, RoundTrace* t, int32_t twoSided)
{
    if (!t) return 1;
    t->hit = 0;
    t->best = t->length;
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        if (o->type_index == 0 || (o->flags & ((uint32_t)DCB_INACTIVE | (uint32_t)DCB_NOT_BY_ROUNDS))
            || o->radius == 0)
            continue;
        const int32_t c[3] = { o->place.x, o->place.y, o->place.z };
        if (BoxMisses(t, c, o->radius) || Ignored(t, o)) continue;
        // Objects in the same non-zero group as ignore2 are let through; group 0 means no group
        // and never matches.
        if (t->ignore2 && o->group != 0 && o->group == t->ignore2->group) continue;
        const ModelHeader* m = HitModel(o);
        if (!m) continue;
        // The object's own scale goes before its definition's, and 0 in both means unscaled. A
        // model radius of 4.0 with scale 0x18000 (1.5) gives 6.0.
        const uint32_t scale = o->scale ? o->scale : o->def && o->def->scale ? o->def->scale : 0;
        const int64_t radius = scale ? ((int64_t)m->radius * scale) >> 16 : m->radius;
        if (BoxMisses(t, c, radius)) continue;
        int64_t along;
        if (Approach(t, c, &along) > radius) continue;
        PolygonsOf(o, i, t, twoSided, TEST_NEAREST);
    }
    return t->hit ? 0 : 1;
}

// A yes-or-no test for a blocked line, with the same return values as round_HitTestObjects. It
// stops at the first object that blocks, so the recorded hit is not necessarily the nearest.
int round_SegmentFirstHit(Dcb* objects, int32_t count, RoundTrace* t)
{
    if (!t) return 1;
    t->hit = 0;
    t->best = t->length;
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        if (o->type_index == 0 || (o->flags & DCB_INACTIVE) || Ignored(t, o)) continue;
        const int32_t c[3] = { o->place.x, o->place.y, o->place.z };
        int miss = 0;
        // The margin in x and y is a fixed 128.0 rather than the object's own radius.
        for (int k = 0; k < 2; k++)
            miss |= (int64_t)c[k] < (int64_t)t->boxMin[k] - 128 * 65536
                || (int64_t)c[k] > (int64_t)t->boxMax[k] + 128 * 65536;
        miss |= c[2] < t->boxMin[2] || c[2] > t->boxMax[2];
        if (miss) continue;
        if (t->ignore2 && o->group != 0 && o->group == t->ignore2->group) continue;
        const ModelHeader* m = HitModel(o);
        if (!m) continue;
        int64_t along;
        if (Approach(t, c, &along) > m->radius) continue;
        if (PolygonsOf(o, i, t, 1, TEST_FIRST)) return 0;
    }
    return 1;
}

// A person's body nodes: the collision parts of its model in their pose, or,
// for a body without them, one node around the middle of the body.
struct BodyNode
{
    int32_t centre[3];
    int32_t radius;
};

// The batches of a palette-skinned level, each vertex counted for the joint
// that weighs most in it, give every node the box of the body it moves: the
// box in model space (render axes), taken into the world by the node's posed
// matrix. Returns the nodes filled (0 when the person's model is not
// skinned or cannot be posed).
static int32_t PosedBodyNodes(Dcb* o, BodyNode* out, int32_t room)
{
    if (!o->def || o->def->kind != ITEM_PERSON || (o->flags & DCB_HUSK)) return 0;
    const ModelHeader* h = o->model;
    const RenderModel* m = h && h->lodCount > 0 ? h->lods[0] : nullptr;
    if (!m || !m->skin || m->kind != GPM_KIND_PALETTE || !h->vertices || h->vertexCount <= 0) return 0;
    // A node number is used as an index into the local arrays and into out, so the count is held
    // to the smallest of the model's segments, the caller's room and PERSON_NODES_MAX.
    int32_t count = m->segmentCount < room ? m->segmentCount : room;
    if (count > PERSON_NODES_MAX) count = PERSON_NODES_MAX;
    if (count <= 0) return 0;
    float lo[PERSON_NODES_MAX][3], hi[PERSON_NODES_MAX][3];
    bool any[PERSON_NODES_MAX] = {};
    const ModelVertexP* vertices = (const ModelVertexP*)h->vertices;
    for (int32_t g = 0; m->skin->groups && g < m->skin->groupCount; g++) {
        const PrimitiveGroup& group = m->skin->groups[g];
        for (int pass = 0; pass < 2; pass++) {
            const PrimitiveBatch* batches = pass ? group.second : group.first;
            const int32_t n = pass ? group.secondCount : group.firstCount;
            for (int32_t b = 0; batches && b < n; b++) {
                const PrimitiveBatch& batch = batches[b];
                // Written as a subtraction because baseVertex + span could overflow on bad model
                // data.
                if (batch.baseVertex < 0 || batch.span <= 0 || batch.baseVertex > h->vertexCount - batch.span)
                    continue;
                for (int32_t v = 0; v < batch.span; v++) {
                    const ModelVertexP& mv = vertices[batch.baseVertex + v];
                    // Only three weights are stored; the fourth is what remains to 1. Weights 0.2,
                    // 0.5 and 0.1 leave 0.2, so index 1 is the heaviest. On a tie the lower index
                    // stays.
                    const float w[4] = { mv.weight[0], mv.weight[1], mv.weight[2],
                        1.0f - (mv.weight[0] + mv.weight[1] + mv.weight[2]) };
                    int heaviest = 0;
                    for (int k = 1; k < 4; k++)
                        if (w[k] > w[heaviest]) heaviest = k;
                    // The vertex names an entry of its batch's palette, not a node; the palette
                    // gives the node. Entries or nodes outside their tables drop the vertex.
                    const uint8_t entry = mv.bone[heaviest];
                    if (entry >= batch.paletteSize || entry >= GPM_PALETTE_SIZE) continue;
                    const int32_t node = batch.palette[entry];
                    if (node >= count) continue;
                    for (int k = 0; k < 3; k++) {
                        // lo and hi are not initialised, so the first vertex of a node must set
                        // both, which is what any[node] decides. It is raised only after all three
                        // axes are done.
                        if (!any[node] || mv.pos[k] < lo[node][k]) lo[node][k] = mv.pos[k];
                        if (!any[node] || mv.pos[k] > hi[node][k]) hi[node][k] = mv.pos[k];
                    }
                    any[node] = true;
                }
            }
        }
    }
    Matrix4 nodes[PERSON_NODES_MAX];
    // A failed pose returns 0 like an unskinned model, and the caller then falls back to
    // ShapeNodes.
    if (person_BuildNodeMatrices(nodes, o, nullptr, nullptr, nullptr) != 0) return 0;
    // The model stands on its origin; a body carried on its root has its
    // feet that far below its position.
    const int32_t drop = org_FeetBelow(o);
    for (int32_t j = 0; j < count; j++) {
        if (!any[j]) {
            // A node that moves no vertex cannot be met: out of every reach.
            out[j].radius = 0;
            out[j].centre[0] = out[j].centre[1] = out[j].centre[2] = INT32_MIN / 2;
            continue;
        }
        // half gathers the squared half extents, so its root is half the box's diagonal. Half
        // extents of 0.3, 0.4 and 0 give a radius of 0.5, or 32768.
        float c[3], half = 0.0f;
        for (int k = 0; k < 3; k++) {
            c[k] = (lo[j][k] + hi[j][k]) * 0.5f;
            const float e = (hi[j][k] - lo[j][k]) * 0.5f;
            half += e * e;
        }
        const Matrix4& mx = nodes[j];
        Vec3 world;
        // Row vector times matrix: the translation is in row 3, unlike FixedMatrix, which has it
        // in column 3.
        world.x = c[0] * mx.m[0][0] + c[1] * mx.m[1][0] + c[2] * mx.m[2][0] + mx.m[3][0];
        world.y = c[0] * mx.m[0][1] + c[1] * mx.m[1][1] + c[2] * mx.m[2][1] + mx.m[3][1];
        world.z = c[0] * mx.m[0][2] + c[1] * mx.m[1][2] + c[2] * mx.m[2][2] + mx.m[3][2];
        FixedVec f;
        math_FloatVecToFixed(&f, &world);
        out[j].centre[0] = f.x;
        out[j].centre[1] = f.y;
        out[j].centre[2] = Clamp32((int64_t)f.z - drop);
        // The sphere round the node's box.
        out[j].radius = Clamp32((int64_t)(std::sqrt(half) * 65536.0));
    }
    return count;
}

// The nodes of the object's collision shape, or one node round the middle
// of the body for a model without one.
static int32_t ShapeNodes(Dcb* o, BodyNode* out, int32_t room)
{
    const ModelHeader* m = HitModel(o);
    const CollisionModel* c = m ? m->collision : nullptr;
    const CollShape* shape = c && c->parts && coll_ShapeOf ? coll_ShapeOf(o) : nullptr;
    int32_t n = 0;
    if (shape && shape->nodes) {
        dcb_ReadyTransform(o);
        for (int32_t j = 0; j < c->partCount && j < shape->nodeCount && n < room; j++) {
            const CollisionPart& part = c->parts[j];
            const FixedMatrix& mx = shape->nodes[j].matrix;
            int64_t local[3], half = 0;
            for (int k = 0; k < 3; k++) {
                local[k] = ((int64_t)part.box[2 * k] + part.box[2 * k + 1]) / 2;
                const int64_t h = ((int64_t)part.box[2 * k + 1] - part.box[2 * k]) / 2;
                if (h > half) half = h;
            }
            for (int r = 0; r < 3; r++)
                out[n].centre[r] = Clamp32(((int64_t)mx.m[r][0] * local[0] + (int64_t)mx.m[r][1] * local[1]
                                               + (int64_t)mx.m[r][2] * local[2])
                        / (1 << 22)
                    + mx.m[r][3]);
            out[n].radius = Clamp32(half);
            n++;
        }
        if (n) return n;
    }
    // The middle of the body is taken as halfway along body_offset from the object's position,
    // with the object's full radius as reach.
    out[0].centre[0] = Clamp32((int64_t)o->place.x + o->body_offset.x / 2);
    out[0].centre[1] = Clamp32((int64_t)o->place.y + o->body_offset.y / 2);
    out[0].centre[2] = Clamp32((int64_t)o->place.z + o->body_offset.z / 2);
    out[0].radius = o->radius;
    return 1;
}

// Tests people as spheres round their body nodes instead of polygons, over the whole OItems pool.
// Returns 0 on a hit and 1 otherwise. hitPolygon is not written, so only the part number has
// meaning after a hit from here.
int round_ProximityTest(RoundTrace* t, int32_t margin)
{
    if (!t) return 1;
    t->hit = 0;
    t->best = t->length;
    const int64_t m = (int64_t)margin + PERSON_MARGIN;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index == 0) continue;
        const int64_t d = o->radius + m;
        const int32_t c[3] = { o->place.x, o->place.y, o->place.z };
        // The shooter, and the pilot of a vehicle that shoots (ignore3).
        if (BoxMisses(t, c, d) || o == t->ignore1 || o == t->ignore3) continue;
        if (t->ignore1 && o->group != 0 && o->group == t->ignore1->group) continue;
        if (o->flags & DCB_INACTIVE) continue;
        int64_t p;
        // A body whose position lies behind the start is left out, even if it is within reach of
        // the line.
        if (Approach(t, c, &p) > d || p < 0 || !o->model) continue;
        // Meets node n (part `part`) when the line passes within its reach.
        auto Meets = [&](const BodyNode& node, int32_t n, int32_t part) {
            int64_t w;
            const int32_t dist = Approach(t, node.centre, &w);
            // best is shared by all people in the loop, so a person farther along than the hit
            // already found is refused.
            if (w < 0 || w > t->best) return false;
            // Only 65 percent of the sphere counts, since a sphere round a box is larger than the
            // limb. A node of radius 0.4 with margin 0 is met within 0.26 + 0.05 = 0.31.
            int64_t reach = (int64_t)node.radius * 65 / 100 + m;
            if ((n == 15 || n == 16) && reach > SMALL_NODE_REACH) reach = SMALL_NODE_REACH;
            if (dist > reach) return false;
            t->hitFlags = 0;
            t->hit = 1;
            // The hit is placed half a radius before the closest approach, so the impact lies
            // towards the near side of the limb and not at its centre.
            t->best = Clamp32(w - node.radius / 2);
            t->hitObject = i;
            t->hitPart = part;
            t->hitMaterial = ROUND_MAT_FLESH;
            return true;
        };
        BodyNode nodes[64];
        int32_t count = PosedBodyNodes(o, nodes, 64);
        const bool posed = count > 0;
        if (!posed) count = ShapeNodes(o, nodes, 64);
        bool met = false;
        // Runs from the last node down and stops at the first one met, so where spheres overlap
        // the higher part number wins. That matters because round_DamageObject chooses its head
        // multiplier by part number.
        for (int32_t n = count - 1; n >= 0 && !met; n--) {
            // broken_parts has 32 bits; nodes from 32 up have none and are always tested.
            if (n < 32 && (o->broken_parts & (1u << n))) continue;
            met = Meets(nodes[n], n, n);
        }
        // A round that misses every part of a posed body but passes within
        // the body's bounds still grazes it: a hit on the body as a whole
        // (part 0), never a head shot. The soldiers' aim was set for that
        // reach, and a body drawn thinner than it must not turn them blind.
        if (!met && posed) {
            BodyNode whole;
            if (ShapeNodes(o, &whole, 1) == 1) Meets(whole, 0, 0);
        }
    }
    return t->hit ? 0 : 1;
}

// ---- energy and damage ----

static const struct
{
    int32_t material;
    int32_t energy;
} EnergyTable[] = {
    { ROUND_MAT_FLESH, 20 << 16 },
    { ROUND_MAT_CLOTH, 4 << 16 },
    { ROUND_MAT_GLASS, 20 << 16 },
    { ROUND_MAT_FOLIAGE, 4 << 16 },
    { ROUND_MAT_WATER, 4 << 16 },
};

// A material not in the table costs nothing, and round_LoseEnergy then leaves the round unchanged.
int32_t round_MaterialEnergy(int32_t material)
{
    for (const auto& row : EnergyTable)
        if (row.material == material) return row.energy;
    return 0;
}

// Energy here is mass times speed squared, without the half. Example: mass 1.0 and speed 10.0 hold
// 100.0; flesh takes 20.0, and the velocity is scaled by the root of 80/100 to about 8.94, keeping
// its direction. A round without enough energy is freed, except one flagged ROUND_TGRENADE, which
// keeps its speed.
void round_LoseEnergy(int32_t e, Dcb* r)
{
    if (!r || e == 0) return;
    const int64_t v[3] = { r->velocity.x, r->velocity.y, r->velocity.z };
    __int128 sq = 0;
    for (int k = 0; k < 3; k++)
        sq += (__int128)v[k] * v[k];
    const int64_t speedSq = Sat64(sq >> 16);
    const int32_t mass = round_Mass(r);
    const int64_t k = Sat64(((__int128)mass * speedSq) >> 16);
    if (k > e) {
        // The root of a 16.16 number has 8 fraction bits, so shifting left by 8 makes it 16.16
        // again. s1 is built the same way, which makes their ratio a plain 16.16 factor.
        const int64_t s0 = std::llround(std::sqrt((double)speedSq * 65536.0 / 65536.0)) << 8;
        if (s0 == 0 || mass == 0) {
            round_Free(r);
            return;
        }
        const double left = (double)((k - e) * 65536) / (double)mass;
        const int64_t s1 = std::llround(std::sqrt(left)) << 8;
        const int64_t f = (s1 << 16) / s0;
        r->velocity.x = Clamp32((v[0] * f) >> 16);
        r->velocity.y = Clamp32((v[1] * f) >> 16);
        r->velocity.z = Clamp32((v[2] * f) >> 16);
    } else if (!(round_Flags(r) & ROUND_TGRENADE)) {
        round_Free(r);
    }
}

// True for an object whose type is one of the two ids listed by the satchel or claymore ammo.
// round_DamageObject uses it to let a charge be shot by its own side.
static int IsCharge(const Dcb* victim)
{
    static const char* const names[] = { "satchel", "claymore" };
    for (const char* name : names) {
        const int32_t a = ammo_FindIndex(name);
        if (a <= 0) continue;
        const AmmoDef* d = ammo_GetDef(a);
        if (victim->type_index != 0
            && (victim->type_index == d->frndlyTrcrID || victim->type_index == d->foeTrcrID))
            return 1;
    }
    return 0;
}

static void Event(Dcb* o, int32_t event)
{
    if (o->event_handler) o->event_handler(o, event, 0);
}

// Returns 1 when the victim stops the round and 0 when the round goes on, which covers soft
// materials, a missing definition and a spared friend. The steps depend on their order: damage is
// chosen, checked against armour, multiplied by part, capped, then tested for a kill before the
// hit points are lowered.
int round_DamageObject(Dcb* r, Dcb* victim, RoundTrace* t)
{
    if (!r || !victim || !victim->def) return 0;
    const ItemDef* def = victim->def;
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    Dcb* s = round_Shooter(r);
    // 2
    if (round_WeaponStat(r) != 0) {
        const WeaponType* w = wpn_FindByStatId(round_WeaponStat(r));
        if (w && (w->flags & WPN_FLAG_SNIPER)) victim->flags |= DCB_SNIPER_HIT;
    }
    // 3
    int64_t damage = 0;
    // A network client leaves the damage at 0, because only the server decides it; the effects and
    // events below still run there.
    if (!(NetGame && !LocalServer)) {
        const int personAi = s && s >= OItems && s < OItems + DCB_OITEMS && !(s->flags & DCB_PLAYER_BODY);
        if (personAi)
            damage = d->impact_AI_damage;
        else if (NetGame && LocalServer && RoundFixedDamage)
            damage = FIXED_DAMAGE;
        else
            damage = d->impact_damage;
    }
    // 4
    const int32_t armour = def->armor[0];
    // Armour is a threshold, not a reduction: 40 damage against armour 50 does nothing and 50 does
    // all of it. The test comes before the head multiplier, so a head shot cannot lift a weak
    // round over the armour. Armour -1 stops everything.
    if ((victim->flags & DCB_INDESTRUCTIBLE) || armour == -1 || damage < armour || victim->protection != 0)
        damage = 0;
    // 5
    const int32_t part = t ? t->hitPart : 0;
    if (def->kind == ITEM_PERSON) {
        // Which part numbers count as the head depends on the body's layout, and so does the
        // factor: 6 for bodies with ATTR_HEAD_PARTS, 3 for the others.
        if (def->attrib & ATTR_HEAD_PARTS) {
            if (part == 2 || part == 3 || part == 6 || part == 7) {
                damage *= 6;
                victim->flags |= DCB_HEAD_SHOT;
            }
        } else if (part == 14) {
            damage *= 3;
            victim->flags |= DCB_HEAD_SHOT;
        }
    }
    // 6
    if ((def->attrib & ATTR_WOUNDED_ONLY) && damage > (int64_t)victim->hit_points - 1)
        damage = victim->hit_points > 1 ? victim->hit_points - 1 : 0;
    // 7: friendly fire
    if (s && !IsCharge(victim) && s->side == victim->side && (GameOptionFlags & ROUND_OPT_FRIENDLY_FIRE)
        && victim->ai_data && !(victim->ai_data->options & AIOPT_NO_FRIENDLY_FIRE)) {
        if (NetGame || s != LocalPlayer.object) return 0;
    }
    // 8
    if (s && LocalServer) {
        event_SetGroupHitGroup(s->team, victim->team);
        event_SetUnitHitGroup(s->mission_id, victim->team);
        event_SetGroupHitUnit(s->team, victim->mission_id);
        event_SetUnitHitUnit(s->mission_id, victim->mission_id);
    }
    // 9: the kill
    const int32_t hp = victim->hit_points;
    // Uses the hit points from before the blow, so a victim is credited once: with 100 left, 40 to
    // the head at factor 3 is 120 and kills, while a later hit finds 0 or less and is skipped.
    if (hp > 0 && damage >= hp && victim->protection == 0 && !(victim->flags & (DCB_NOT_ALIVE | DCB_HUSK))) {
        server_CreditKill(s, victim, 1.0f);
        if (LocalServer && (victim->flags & DCB_PLAYER_BODY)) {
            if (++round_HitCount(r) > 1) victim->flags |= DCB_MULTI_KILL;
            // The weapon and the source are stored before the event is sent, so the handler can
            // read who killed with what. At this point the hit points are not yet lowered and
            // LastHit still holds the previous hit.
            victim->values[0] = round_WeaponStat(r);
            victim->damage_source = s;
            Event(victim, DCBEV_DESTROYED);
        }
    }
    // 10: saturating, so a huge blow cannot wrap the hit points round
    if (LocalServer && damage != 0) {
        const int64_t left = (int64_t)victim->hit_points - damage;
        victim->hit_points = (int16_t)(left < INT16_MIN ? INT16_MIN : left);
    }
    // 11
    round_FillHitRecord(r, &LastHit);
    LastHit.damage = Clamp32(damage);
    LastHit.part = part;
    LastHit.victim = victim;
    // 12
    if (!(def->attrib & ATTR_NO_ATTACKER)) victim->damage_source = s;
    Event(victim, DCBEV_HIT);
    // 13
    if (!(victim->flags & (DCB_NOT_ALIVE | DCB_HUSK)) && victim == LocalPlayer.object && damage > 5)
        player_HitFlash(victim, s ? s : r); // the shooter: the HUD shows where the fire came from
    // 14
    const int32_t mat = t ? t->hitMaterial : 0;
    // Water, cloth, foliage and flesh let the round through. Anything else stops it, including
    // material 0, which is also used when there is no trace.
    return mat == ROUND_MAT_WATER || mat == ROUND_MAT_CLOTH || mat == ROUND_MAT_FOLIAGE
            || mat == ROUND_MAT_FLESH
        ? 0
        : 1;
}

// ---- the hit handlers ----

static void Effect(
    AmmoDef* d, int32_t kind, Dcb* r, const int32_t at[3], uint32_t flags, Dcb* decal, const RoundTrace* t = nullptr)
{
    ImpactRequest q = {};
    // q points at this local, so the request holds good only during the call below. -1 stands for
    // no part and no polygon.
    const ScarHit hit = { t ? t->hitPart : -1, t ? t->hitPolygon : -1 };
    q.decalTarget = decal;
    q.hit = t ? &hit : nullptr;
    q.owner = r;
    q.x = at[0];
    q.y = at[1];
    q.z = at[2];
    q.flags = flags;
    q.soundSource = r;
    ammo_PlayImpactEffect(d, kind, &q);
}

static void StopTrail(Dcb* r)
{
    if (r->effect) {
        part_StopEffect(r->effect);
        r->effect = nullptr;
    }
}

static void ImpactHere(Dcb* r, AmmoDef* d, int32_t x, int32_t y, int32_t z, Dcb* other)
{
    // Starts from a copy of the round's place, so the impact keeps the round's heading while its
    // position is the point of contact.
    Orient at = r->place;
    at.x = x;
    at.y = y;
    at.z = z;
    round_AddImpactAt(d, &at, round_Shooter(r), other, round_WeaponStat(r), 0, 0, 0);
}

// The building cover of a stand-in object at the impact point (for the sounds).
static void CoverAt(Dcb* r, int32_t x, int32_t y, int32_t z)
{
    Dcb scratch = *r;
    scratch.place.x = x;
    scratch.place.y = y;
    scratch.place.z = z;
    world_UpdateBuildingCover(&scratch);
}

// Ends with the round freed, except for a ROUND_TGRENADE round, which bounces and lives on.
void round_HitTerrain(Dcb* r, int32_t x, int32_t y, int32_t z)
{
    if (!r) return;
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    CoverAt(r, x, y, z);
    if (d->kztype) {
        // A round with a kztype that lands before it is armed disappears without blast, effect or
        // scorch; its trail is stopped first.
        if (round_Age(r) < d->arm_age) {
            StopTrail(r);
            round_Free(r);
            return;
        }
        ImpactHere(r, d, x, y, z, nullptr);
    }
    const int32_t at[3] = { x, y, polytrn_HeightAtSmooth(x, y) };
    Effect(d, polytrn_MaterialAt(x, y) + 4, r, at, 0xC0000200u, nullptr);
    polytrn_AddScorchByKind(x, y, d->scorch_id);
    round_FillHitRecord(r, &LastHit);
    LastHit.damage = 0;
    LastHit.victim = nullptr;
    if (round_Flags(r) & ROUND_TGRENADE) {
        const double vx = r->velocity.x, vy = r->velocity.y, vz = r->velocity.z;
        // Velocity is 16.16, so this comes out as 256 times the speed; the limit of 32 below is a
        // speed of 0.125.
        const double before = std::sqrt((vx * vx + vy * vy + vz * vz) / 65536.0);
        r->velocity.x -= r->velocity.x >> 1;
        r->velocity.y -= r->velocity.y >> 1;
        // Taking away one and a half times the value turns it round at half strength: -10 becomes
        // -10 + 15 = 5. The sideways speed is halved too.
        r->velocity.z -= (int32_t)((double)r->velocity.z * 1.5);
        // A slow bounce that now points upwards is the last one. The round is set on the ground
        // and flagged, so it rests there instead of hopping on.
        if (before <= 32 && r->velocity.z >= 1) {
            r->velocity = { 0, 0, 0 };
            r->place.z = polytrn_HeightAt(r->place.x, r->place.y);
            round_Flags(r) |= ROUND_IGNORE | ROUND_NOGRAVITY;
        }
        return;
    }
    round_Free(r);
}

// Kind 1 means DItems and anything else MItems. It must be the pool the trace was run on, since
// hitObject is only an index; one outside the pool gives null.
static Dcb* PoolObject(int32_t kind, int32_t index)
{
    Dcb* pool = kind == 1 ? DItems : MItems;
    const int32_t count = kind == 1 ? DItemCount : MItemCount;
    return pool && index >= 0 && index < count ? &pool[index] : nullptr;
}

void round_HitStructure(Dcb* r, int32_t x, int32_t y, int32_t z, int32_t kind, RoundTrace* t)
{
    if (!r || !t) return;
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    Dcb* o = PoolObject(kind, t->hitObject);
    if (round_Age(r) < d->arm_age || !o) {
        round_Free(r);
        return;
    }
    const int32_t at[3] = { x, y, z };
    if (o->def) {
        const int32_t m = t->hitMaterial;
        round_LoseEnergy(round_MaterialEnergy(m), r);
        if (m == ROUND_MAT_GLASS && !(o->flags & DCB_HUSK) && o->def->kind == ITEM_BUILDING) {
            const FixedVec dir = { t->dir[0], t->dir[1], t->dir[2] };
            const FixedVec p = { x, y, z };
            destruct_HitPartEffect(o, t->hitPart, &dir, &p);
            // Marks the pane as broken, part 5 setting 0x20. Parts above 31 have no bit.
            if (t->hitPart >= 0 && t->hitPart < 32) o->broken_parts |= 1u << t->hitPart;
        }
        int32_t back[3];
        // dir has length 1.0, so this steps one unit back along the flight and plays the effect in
        // front of the surface instead of inside it.
        for (int k = 0; k < 3; k++)
            back[k] = Clamp32((int64_t)at[k] - t->dir[k]);
        CoverAt(r, back[0], back[1], back[2]);
        Effect(d, m + 4, r, back, 0xC0000200u, o, t);
        if (o == LocalPlayer.object) Effect(d, SURF_PLAYER, r, back, 0xC0000200u, o);
    }
    // A stopped round has its life set to 0 and, with a kztype, goes off at the exact contact
    // point. One that is let through keeps its life and is not freed here.
    if (round_DamageObject(r, o, t) == 1) {
        round_Life(r) = 0;
        if (d->kztype) ImpactHere(r, d, x, y, z, o);
    }
    if (round_Life(r) <= 0) round_Free(r);
}

// Expects a trace from the OItems pool. Flesh lets a round through, so an ordinary round goes on
// with less energy and can hit someone behind.
void round_HitPerson(Dcb* r, int32_t x, int32_t y, int32_t z, RoundTrace* t)
{
    if (!r || !t || !OItems || t->hitObject < 0 || t->hitObject >= OItemCount) return;
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    Dcb* p = &OItems[t->hitObject];
    Dcb* s = round_Shooter(r);
    if (round_Life(r) > 0 && !(round_Flags(r) & ROUND_IGNOREDMG)) {
        if (round_DamageObject(r, p, t) == 1) round_Life(r) = 0;
    }
    if (!d->kztype) round_LoseEnergy(round_MaterialEnergy(ROUND_MAT_FLESH), r);
    const int32_t at[3] = { x, y, z };
    const Dcb* local = LocalPlayer.object;
    if (p == local) {
        Effect(d, SURF_PLAYER, r, at, s && s->side == local->side ? 0x200u : 0xC0000200u, p);
    } else if (local && (p->team != local->team || (p->def && p->hit_points < p->def->hp / 2))) {
        Effect(d, SURF_FLESH, r, at, 0xC0000200u, p);
    }
    if (d->kztype && !(NetGame && !LocalServer)) {
        const int personAi = s && s >= OItems && s < OItems + DCB_OITEMS && !(s->flags & DCB_PLAYER_BODY);
        // A blast needs a non-zero damage figure for this kind of shooter: AI people use
        // kz_AI_damage, everyone else kz_damage. Without one the round is not ended by this step.
        if ((personAi ? d->kz_AI_damage : d->kz_damage) != 0) {
            ImpactHere(r, d, x, y, z, p);
            round_Life(r) = 0;
        }
    }
    if (round_Life(r) <= 0) round_Free(r);
}

void round_HitWater(Dcb* r, int32_t x, int32_t y, int32_t z, const int32_t dir[3])
{
    if (!r) return;
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    CoverAt(r, x, y, z);
    uint32_t flags = 0xC0000200u;
    if (d->kztype) {
        // Compares the arming age with the longest age the round can reach, not with its age now.
        if (d->arm_age < round_MaxAge(r)) ImpactHere(r, d, x, y, z, nullptr);
        flags = 0xC0000000u;
    }
    // Moves the splash 0x6000, or 0.375, along the flight direction; without a direction it stays
    // at the contact point.
    const int32_t splash[3] = { Clamp32((int64_t)x + ((0x6000LL * (dir ? dir[0] : 0)) >> 16)),
        Clamp32((int64_t)y + ((0x6000LL * (dir ? dir[1] : 0)) >> 16)),
        Clamp32((int64_t)z + ((0x6000LL * (dir ? dir[2] : 0)) >> 16)) };
    const int shift = (round_Flags(r) & ROUND_TGRENADE) && splash[2] < dev_WaterLevel() ? 4 : 3;
    r->velocity.x >>= shift;
    r->velocity.y >>= shift;
    r->velocity.z >>= shift;
    Effect(d, 11, r, splash, flags, nullptr);
    round_Flags(r) |= ROUND_IGNOREDMG;
    round_Free(r);
}

// Plays the passing sound where the path comes closest to the listener. With the start at 0,
// flight along x and the camera at (10, 3, 0), e is 10.0 and the sound is placed at (10, 0, 0),
// provided zipRange is above 10.0. The flag set at the end is not tested here, so the caller must
// do that to avoid repeats.
void round_CheckFlyBy(RoundTrace* t, Dcb* r)
{
    const Dcb* local = LocalPlayer.object;
    if (!t || !r || !local) return;
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    const Orient& ear = FollowCamState.place;
    const int64_t ev[3]
        = { (int64_t)ear.x - t->start[0], (int64_t)ear.y - t->start[1], (int64_t)ear.z - t->start[2] };
    const int64_t e = (ev[0] * t->dir[0] + ev[1] * t->dir[1] + ev[2] * t->dir[2]) >> 16;
    // Leaves out a listener behind the start or out of range, and one less than 1.0 ahead of it
    // when the shooter is ignore1.
    if (e < 0 || e >= d->zipRange || (round_Shooter(r) == t->ignore1 && e < 0x10000)) return;
    int32_t at[3];
    for (int k = 0; k < 3; k++)
        at[k] = Clamp32(t->start[k] + (((int64_t)t->dir[k] * e) >> 16));
    Effect(d, SURF_ZIP, r, at, 0xC0000000u, nullptr);
    Dcb* s = round_Shooter(r);
    if (s && s->side != local->side) {
        const FixedVec from = { s->place.x, s->place.y, s->place.z };
        hud_AddHitIndicator(s, &from, 1);
    }
    round_Flags(r) |= ROUND_FLYBY_DONE;
}

// Deflects a moving object off what it struck and hands back the surface normal in 16.16. Without
// a usable face the normal is taken straight against the motion.
void round_HitObjectPart(FixedVec* out, Dcb* mover, const RoundTrace* t, Dcb* struck)
{
    if (!mover) return;
    double v[3] = { (double)mover->velocity.x, (double)mover->velocity.y, (double)mover->velocity.z };
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double n[3] = { 0, 0, 0 };
    if (len > 0)
        for (int k = 0; k < 3; k++)
            n[k] = -v[k] / len;
    const ModelHeader* m = struck ? HitModel(struck) : nullptr;
    const CollisionModel* c = m ? m->collision : nullptr;
    if (t && c && c->parts && t->hitPart >= 0 && t->hitPart < c->partCount) {
        const CollisionPart& part = c->parts[t->hitPart];
        if (part.faces && part.normals && t->hitPolygon >= 0 && t->hitPolygon < part.faceCount) {
            const CollisionFace& f = part.faces[t->hitPolygon];
            if (f.normal >= 0 && f.normal < part.normalCount) {
                const FaceNormal& fn = part.normals[f.normal];
                const double local[3] = { fn.x / 16384.0, fn.y / 16384.0, fn.z / 16384.0 };
                dcb_ReadyTransform(struck);
                const FixedMatrix& mx = struck->transform;
                for (int r = 0; r < 3; r++)
                    n[r]
                        = (mx.m[r][0] * local[0] + mx.m[r][1] * local[1] + mx.m[r][2] * local[2]) / 4194304.0;
            }
        }
    }
    // Horizontal speed is measured before v is made a unit vector, and 35 percent of it becomes
    // the scale of the new velocity: 10.0 across gives 3.5. An object moving straight down
    // therefore comes to rest.
    const double h = std::sqrt(v[0] * v[0] + v[1] * v[1]) / 65536.0;
    if (len > 0)
        for (double& x : v)
            x /= len;
    const double w = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
    // Keeps the part of the motion along the surface and adds a push outwards that grows as the
    // hit gets more glancing. Head-on, w is -1 and the result is zero, so the object stops; at w
    // near 0 it leaves at about 45 degrees to the surface.
    for (int k = 0; k < 3; k++)
        v[k] = v[k] - w * n[k] + (1.0 - std::fabs(w)) * n[k];
    const double scale = std::trunc(h * 0.35 * 65536.0);
    mover->velocity.x = Clamp32((int64_t)(v[0] * scale));
    mover->velocity.y = Clamp32((int64_t)(v[1] * scale));
    mover->velocity.z = Clamp32((int64_t)(v[2] * scale));
    if (out)
        *out = { Clamp32((int64_t)(n[0] * 65536.0)), Clamp32((int64_t)(n[1] * 65536.0)),
            Clamp32((int64_t)(n[2] * 65536.0)) };
}
