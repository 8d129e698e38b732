/*
 * Decides what the camera can see in a frame. vis_NearestObjects drives it: buildings pass
 * distance, frustum and terrain tests, the strongest occluder shapes near the camera are ranked,
 * and vis_GatherVisible walks the rooms through their openings with render_VPT. The result lands
 * in VisState.words, one word of room bits and flags per building, which the later gathering of
 * objects and people reads. Since the steps share VisState, their order matters.
 * vis_LinkViewThroughs prepares the links between touching buildings beforehand, because it
 * changes the record kinds that the walk relies on.
 */
#include "render/vis.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/str.h"
#include "gfx/ghw.h"
#include "platform/win32/win32.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmocc.h"
#include "terrain/decal.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/trnquery.h"
#include "world/coll.h"
#include "world/frustum.h"
#include "world/itemdef.h"

VisState_t VisState;
VisRoundSource VisRounds;
ViewThruLink VisLinks[VIS_LINKS];
int32_t VisLinkCount;
// Per building, which kinds of record its model holds. Filled once linking is done, so that an
// opening joined to a neighbour counts as linked and no longer as exterior.
uint8_t VisMarks[VIS_BUILDINGS];

namespace {

// Overflow texts go to the debugger and the graphics log, never the player
void Warn(const char* text, long count)
{
    char line[128];
    str_Format(line, sizeof line, text, count);
    OutputDebugStringA(line);
    ghw_Log(line);
}

Vec3 Sub(Vec3 a, Vec3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(Vec3 a, Vec3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

// Row vector times matrix: the translation sits in row 3, so this suits points. Directions go
// through Turn, which leaves that row out.
Vec3 Place(const Matrix4* M, const float v[3])
{
    return { v[0] * M->m[0][0] + v[1] * M->m[1][0] + v[2] * M->m[2][0] + M->m[3][0],
        v[0] * M->m[0][1] + v[1] * M->m[1][1] + v[2] * M->m[2][1] + M->m[3][1],
        v[0] * M->m[0][2] + v[1] * M->m[1][2] + v[2] * M->m[2][2] + M->m[3][2] };
}

Vec3 Turn(const Matrix4* M, const float v[3])
{
    return { v[0] * M->m[0][0] + v[1] * M->m[1][0] + v[2] * M->m[2][0],
        v[0] * M->m[0][1] + v[1] * M->m[1][1] + v[2] * M->m[2][1],
        v[0] * M->m[0][2] + v[1] * M->m[1][2] + v[2] * M->m[2][2] };
}

float PlaneAt(const float pl[4], Vec3 p)
{
    return pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3];
}

bool IsBuilding(const Dcb* o)
{
    return o && o->type_index && o->def && o->def->kind == ITEM_BUILDING && o->model;
}

// Turns a pointer into the index used for VisState.words and VisMarks. It gives -1 for a null pool
// or a pointer outside the first VIS_BUILDINGS entries, and callers must check for that before
// indexing.
int32_t BuildingIndex(const Dcb* o)
{
    if (!DItems || o < DItems || o >= DItems + VIS_BUILDINGS) return -1;
    return (int32_t)(o - DItems);
}

void BuildingMatrix(const Dcb* b, Matrix4* out)
{
    math_OrientToMatrix4(out, &b->place);
}

// A record of the opening: its plane is the one named by the first face.
bool OpeningPlane(const Occluder* rec, const Matrix4* M, Vec3* point, Vec3* normal)
{
    if (rec->faceCount <= 0) return false;
    *point = Place(M, rec->vertices[rec->faces[0].vertex]);
    *normal = Turn(M, rec->planes[rec->faces[0].plane]);
    return true;
}

// Plane values are positive inside. A sphere is rejected only when it lies wholly behind a single
// plane: with r = 2, a value of -1 still passes and -3 fails. Near a frustum's corners this can
// accept a sphere that is just outside, which errs toward drawing.
bool InFrustum(const ClipFrustum* f, Vec3 p, float r)
{
    for (int32_t i = 0; i < f->planeCount; i++)
        if (PlaneAt(f->planes[i], p) < -r) return false;
    return true;
}

bool InAnyFrustum(const ClipFrustum* f, int32_t count, Vec3 p, float r)
{
    for (int32_t i = 0; i < count; i++)
        if (InFrustum(&f[i], p, r)) return true;
    return false;
}

// Copies a frustum into a pool; a full pool keeps what it has.
ClipFrustum* StoreFrustum(FramePool* pool, const float (*planes)[4], int32_t n, const char* fullText,
    const char* planesText)
{
    // Both limits are checked before either count moves, so a refused frustum leaves the pool as
    // it was.
    if (pool->frustumCount >= VIS_FRUSTUMS) {
        Warn(fullText, pool->frustumCount);
        return nullptr;
    }
    if (pool->planeCount + n > VIS_FRUSTUM_PLANES) {
        Warn(planesText, pool->planeCount + n);
        return nullptr;
    }
    ClipFrustum* f = &pool->frustums[pool->frustumCount++];
    // The frustum points into the pool's own plane array. It stays usable until ClearTraversal
    // resets the counts and later frustums overwrite the planes.
    f->planes = &pool->planes[pool->planeCount];
    f->planeCount = n;
    memcpy(f->planes, planes, sizeof(float) * 4 * (size_t)n);
    pool->planeCount += n;
    return f;
}

// A link is stored once per direction, so matching side a alone is enough. The index is the
// record's position in the building's model.
const ViewThruLink* FindLink(const Dcb* a, int32_t index)
{
    for (int32_t i = 0; i < VisLinkCount; i++)
        if (VisLinks[i].a == a && VisLinks[i].indexA == index) return &VisLinks[i];
    return nullptr;
}

// The pools, the linked buildings, the exit plane and the flags.
void ClearTraversal()
{
    // Resetting the counts is enough to empty the pools; the old planes stay in memory. Room
    // words, the near list and the gathered entries are not touched here.
    VisState_t& s = VisState;
    s.global.frustumCount = s.global.planeCount = 0;
    s.thru.frustumCount = s.thru.planeCount = 0;
    s.linkedCount = 0;
    s.exitPlane = 0;
    s.collect = 0;
    s.continueOutside = 0;
    s.inside = 0;
    s.waterSeen = 0;
}

} // namespace

// Walks one building from a starting room, where room 0 stands for outside, and returns a bit mask
// of the rooms reached. The building, its matrix, depth, camera room and inside flag in VisState
// are overwritten, so a caller that still needs the last two must save them. Stored frustums,
// links and the exit plane accumulate from one call to the next.
uint32_t vis_TraverseBuilding(Dcb* b, int32_t room, int32_t inside)
{
    VisState_t& s = VisState;
    s.current = b;
    BuildingMatrix(b, &s.matrix);
    s.depth = 0;
    s.cameraRoom = room;
    s.inside = inside;
    // The starting room counts as seen before any opening is tested. The mask with 31 keeps the
    // shift in range.
    s.roomsSeen = 1u << (room & 31);
    if (s.view) render_VPT(room, s.view, 5);
    return s.roomsSeen;
}

// The first three bytes of unread0 hold the kind and the two rooms the record joins. The kind is
// not constant: vis_LinkViewThroughs rewrites it.
int32_t vis_RecordKind(const Occluder* rec)
{
    return rec->unread0[0];
}

int32_t vis_RecordRoomA(const Occluder* rec)
{
    return rec->unread0[1];
}

int32_t vis_RecordRoomB(const Occluder* rec)
{
    return rec->unread0[2];
}

// Pairs exterior openings of different buildings whose centres lie within 0.8 units, so that a
// view can pass straight from one building into the other. It collects the placed centres first,
// then compares them pairwise, removing both partners on a match so that an opening gets at most
// one.
void vis_LinkViewThroughs()
{
    struct Exit
    {
        Dcb* building;
        Occluder* rec;
        int32_t index;
        Vec3 centre;
    };
    static Exit exits[VIS_EXITS_MAX];
    int32_t count = 0;
    VisLinkCount = 0;
    memset(VisMarks, 0, sizeof VisMarks);
    const int32_t buildings = DItems ? (DItemCount < VIS_BUILDINGS ? DItemCount : VIS_BUILDINGS) : 0;
    bool full = false;
    for (int32_t i = 0; i < buildings; i++) {
        Dcb* b = &DItems[i];
        if (!IsBuilding(b)) continue;
        ModelHeader* h = b->model;
        Matrix4 M;
        BuildingMatrix(b, &M);
        for (int32_t r = 0; r < h->occluderCount; r++) {
            Occluder* rec = &h->occluders[r];
            if (vis_RecordKind(rec) != VIS_EXTERIOR) continue;
            if (count >= VIS_EXITS_MAX) {
                full = true;
                continue;
            }
            exits[count++] = { b, rec, r, Place(&M, rec->centre) };
        }
    }
    if (full) Warn("vis_LinkViewThroughs() : too many exterior viewthrus, the rest stay unlinked [%ld]\n", count);
    for (int32_t i = 0; i < count; i++) {
        for (int32_t j = i + 1; j < count; j++) {
            if (exits[i].building == exits[j].building) continue;
            const Vec3 d = Sub(exits[i].centre, exits[j].centre);
            // Facing openings are authored to meet; a hair of float noise on
            // the derived centres must not split them
            if (std::sqrt(Dot(d, d)) > 0.8f + 1e-5f) continue;
            // A pair needs two slots. When they no longer fit, the remaining openings keep their
            // exterior kind and work as plain ways out.
            if (VisLinkCount + 2 > VIS_LINKS) break;
            const Exit& a = exits[i];
            const Exit& b = exits[j];
            // One entry for each direction, so FindLink works from whichever building is being
            // walked. Both are written before the swaps below, as a and b refer to slots of exits
            // that are about to be overwritten.
            VisLinks[VisLinkCount++] = { a.building, vis_RecordRoomA(a.rec), a.index, b.building, b.index,
                vis_RecordRoomA(b.rec) };
            VisLinks[VisLinkCount++] = { b.building, vis_RecordRoomA(b.rec), b.index, a.building, a.index,
                vis_RecordRoomA(a.rec) };
            a.rec->unread0[0] = VIS_LINKED;
            b.rec->unread0[0] = VIS_LINKED;
            // j > i: take j out first so the move into i's place is the right one
            exits[j] = exits[--count];
            exits[i] = exits[--count];
            j = i; // look at the new entry i again
        }
    }
    // A second pass over the records, because the kinds are final only after the pairing above.
    for (int32_t i = 0; i < buildings; i++) {
        Dcb* b = &DItems[i];
        if (!IsBuilding(b)) continue;
        for (int32_t r = 0; r < b->model->occluderCount; r++) {
            const int32_t kind = vis_RecordKind(&b->model->occluders[r]);
            if (kind == VIS_BUILDING_OCCLUDER) VisMarks[i] |= VIS_HAS_OCCLUDERS;
            if (kind == VIS_EXTERIOR) VisMarks[i] |= VIS_HAS_EXTERIOR;
            if (kind == VIS_LINKED) VisMarks[i] |= VIS_HAS_LINKED;
        }
    }
}

void vis_BeginView(const Vec3* camera, const float (*view)[4])
{
    VisState_t& s = VisState;
    s.buildingCount = 0;
    s.nearCount = 0;
    ClearTraversal();
    s.seen = 0;
    s.camera = *camera;
    // Only the pointer is kept. The five planes must stay in place until the last walk of this
    // view.
    s.view = view;
}

// Adds a building's occluder shapes to the near list, ranked by how much of the view they may
// cover. It also marks the entry when the model has a record of non-zero kind, which
// vis_GatherVisible uses to choose between a walk and showing the whole building.
void vis_AddNearOccluders(VisEntry* entry)
{
    VisState_t& s = VisState;
    Dcb* b = entry->object;
    if (!b || !b->model) return;
    ModelHeader* h = b->model;
    Matrix4 M;
    BuildingMatrix(b, &M);
    for (int32_t r = 0; r < h->occluderCount; r++) {
        Occluder* rec = &h->occluders[r];
        const int32_t kind = vis_RecordKind(rec);
        // Set ahead of the filters below, so the mark holds even if none of the shapes makes it
        // into the list.
        if (kind != 0) entry->flags |= 1;
        if (kind != VIS_OCCLUDER && kind != VIS_BUILDING_OCCLUDER) continue;
        if (s.nearCount >= VIS_NEAR_MAX) continue;
        const Vec3 c = Place(&M, rec->centre);
        if (s.view) {
            bool out = false;
            for (int i = 0; i < 5 && !out; i++)
                out = PlaneAt(s.view[i], c) < -rec->radius;
            if (out) continue;
        }
        const Vec3 d = Sub(c, s.camera);
        const float dd = Dot(d, d);
        // Squared ratio of radius to distance, so no root is needed. The cut of 0.01 drops shapes
        // whose radius is a tenth of the distance or less: radius 3 at distance 20 gives 0.0225
        // and stays, at 40 it gives about 0.0056 and goes. A camera exactly on the centre gets a
        // huge value instead of a division by zero.
        const float size = dd > 0.0f ? rec->radius * rec->radius / dd : 1e6f;
        if (size <= 0.01f) continue;
        // The weight is the shape's flatness: a slab seen edge-on hides little
        const double key = (double)size * rec->flatness * 16777216.0;
        s.nearList[s.nearCount++] = { b, rec, key > 2147483647.0 ? 0x7FFFFFFF : (int32_t)key, nullptr, 0 };
    }
}

// Bubble sort, largest key first, then a cut to the best VIS_NEAR_KEPT. The cut bounds the work of
// render_TOC, which may try each remaining shape on an object.
void vis_SortNearOccluders()
{
    VisState_t& s = VisState;
    for (int32_t pass = 0; pass < s.nearCount; pass++)
        for (int32_t i = 0; i + 1 < s.nearCount - pass; i++)
            if (s.nearList[i + 1].key > s.nearList[i].key) {
                const NearOccluder t = s.nearList[i];
                s.nearList[i] = s.nearList[i + 1];
                s.nearList[i + 1] = t;
            }
    if (s.nearCount > VIS_NEAR_KEPT) s.nearCount = VIS_NEAR_KEPT;
}

// Follows the view from room key through the openings that touch it. An opening that faces the
// camera and lies in the given planes marks the room behind it, narrows the view to its outline,
// and the function calls itself for that room. Key 0 means outside and considers exterior openings
// alone.
void render_VPT(int32_t key, const float (*planes)[4], int32_t n)
{
    VisState_t& s = VisState;
    // Rooms can be joined in a ring, so the depth limit is what ends the recursion there. It also
    // bounds the stack, as each level holds its own corner and plane arrays.
    if (s.depth > VIS_DEPTH_MAX || !s.current || !s.current->model) return;
    const ModelHeader* h = s.current->model;
    const Matrix4* M = &s.matrix;
    for (int32_t r = 0; r < h->occluderCount; r++) {
        Occluder* rec = &h->occluders[r];
        const int32_t kind = vis_RecordKind(rec);
        const int32_t roomA = vis_RecordRoomA(rec), roomB = vis_RecordRoomB(rec);
        if (key == 0) {
            if (kind != VIS_EXTERIOR) continue;
        } else if ((kind != VIS_EXTERIOR && kind != VIS_INTERIOR && kind != VIS_LINKED)
            || (roomA != key && roomB != key)) {
            continue;
        }
        Vec3 point, normal;
        if (!OpeningPlane(rec, M, &point, &normal) || rec->vertexCount <= 0) continue;
        // The normal points away from room A. With the camera 2 units out on the normal's side g
        // is -2, which is a front view from room B; from room A the sign flips to 2 and the
        // opening is treated as seen from its back.
        float g = Dot(Sub(point, s.camera), normal);
        if (key == roomA) g = -g;
        if (g > 0.0f) {
            // The back of the opening
            // From outside, the back of an opening is only a wall seen from the far side
            if (s.inside && kind == VIS_EXTERIOR && key == s.cameraRoom) {
                // The camera's room has an exterior opening whose plane the camera has already
                // passed. Keep that plane: render_TOC then applies the exit frustums only to
                // objects beyond it. Bit 0 marks the outside as seen.
                s.exitPlane = 1;
                s.exitPoint = point;
                s.exitNormal = normal;
                s.roomsSeen |= 1;
                if (s.continueOutside && s.depth == 0) {
                    // A depth of 1 keeps the nested walk from entering this branch again, since it
                    // requires depth 0.
                    s.depth = 1;
                    render_VPT(0, planes, n);
                    s.depth = 0;
                }
            }
            continue;
        }
        // Clip the corners against the current frustum
        enum { CORNERS = 256 };
        const int32_t corners = rec->vertexCount < CORNERS ? rec->vertexCount : CORNERS;
        Vec3 at[CORNERS];
        Vec3 mid = { 0, 0, 0 };
        for (int32_t v = 0; v < corners; v++) {
            at[v] = Place(M, rec->vertices[v]);
            mid = { mid.x + at[v].x, mid.y + at[v].y, mid.z + at[v].z };
        }
        mid = { mid.x / corners, mid.y / corners, mid.z / corners };
        bool seen = true;
        uint64_t cuts = 0;
        // An opening is dropped when all its corners are outside one and the same plane. If some
        // are outside, the plane cuts it and its bit is remembered: with 4 corners, 4 outside
        // plane 2 means unseen, while 1 outside sets bit 2.
        for (int32_t p = 0; p < n && seen; p++) {
            int32_t out = 0;
            for (int32_t v = 0; v < corners; v++)
                out += PlaneAt(planes[p], at[v]) < 0.0f;
            if (out == corners) seen = false;
            if (out > 0 && p < 64) cuts |= 1ull << p;
        }
        if (!seen) continue;
        // The room on the other side, whichever way the record names the pair.
        const int32_t behind = key == roomA ? roomB : roomA;
        s.roomsSeen |= 1u << (behind & 31);
        // The new frustum: the opening's outline through the camera, the
        // parent planes that cut it, and the opening's own plane
        float fresh[VIS_PLANES_PER_FRUSTUM][4];
        int32_t m = 0;
        bool over = false;
        auto add = [&](Vec3 nn, float d) {
            // Planes that do not fit are left out. That makes the frustum wider, so more is drawn
            // rather than less.
            if (m >= VIS_PLANES_PER_FRUSTUM) {
                over = true;
                return;
            }
            fresh[m][0] = nn.x;
            fresh[m][1] = nn.y;
            fresh[m][2] = nn.z;
            fresh[m][3] = d;
            m++;
        };
        // Outline edges: an edge two triangles share is inner
        uint16_t edges[GPM_OCC_MAX_EDGES];
        int32_t edgeCount = 0;
        const int32_t tris = rec->faceCount < GPM_OCC_MAX_FACES ? rec->faceCount : GPM_OCC_MAX_FACES;
        for (int32_t t = 0; t < tris; t++)
            for (uint16_t code : rec->faces[t].edge)
                gpm_ToggleEdge(edges, &edgeCount, code);
        for (int32_t e = 0; e < edgeCount; e++) {
            // An edge code packs two vertex numbers, the first in bits 0 to 7 and the second in
            // bits 8 to 14. For example 0x0302 joins vertices 2 and 3. Bit 15 is masked off.
            const int32_t ia = edges[e] & 0xFF, ib = (edges[e] >> 8) & 0x7F;
            if (ia >= corners || ib >= corners) continue;
            Vec3 nn = Cross(Sub(at[ia], s.camera), Sub(at[ib], s.camera));
            const float len = std::sqrt(Dot(nn, nn));
            if (len <= 0.0f) {
                // The camera is in line with the edge, so there is no plane through both. An
                // all-zero plane evaluates to 0 everywhere and therefore rejects nothing.
                add({ 0, 0, 0 }, 0.0f);
                continue;
            }
            nn = { nn.x / len, nn.y / len, nn.z / len };
            // The plane was built from two directions leaving the camera, so it passes through the
            // camera as well as the edge.
            float d = -Dot(nn, at[ia]);
            // Inward is toward the opening's middle, whatever the winding
            if (Dot(nn, mid) + d < 0.0f) {
                nn = { -nn.x, -nn.y, -nn.z };
                d = -d;
            }
            add(nn, d);
        }
        // Planes that did not cut the opening are left out, as it lies wholly inside them and its
        // outline bounds the view more tightly. The bit mask covers the first 64 planes.
        for (int32_t p = 0; p < n && p < 64; p++)
            if (cuts & (1ull << p)) add({ planes[p][0], planes[p][1], planes[p][2] }, planes[p][3]);
        {
            // What lies past the opening, away from the camera
            Vec3 nn = normal;
            float d = -Dot(nn, point);
            if (Dot(nn, s.camera) + d > 0.0f) {
                nn = { -nn.x, -nn.y, -nn.z };
                d = -d;
            }
            add(nn, d);
        }
        if (over) Warn("render_VPT() : too many planes generated!\n", m);
        if ((kind == VIS_EXTERIOR || kind == VIS_LINKED) && key != 0) {
            // Camera outside, looking out again through the far side of the building. Such a
            // frustum is a hole in the building's shadow, and it is stored only while
            // vis_GatherVisible is collecting holes for an occluder.
            if (!s.inside) {
                if (kind == VIS_LINKED || !s.collect) continue;
                StoreFrustum(&s.thru, fresh, m, "render_VPT() : too many global viewthrus generated! [%ld]\n",
                    "render_VPT() : too many global viewthru planes generated! [%ld]\n");
                continue;
            }
            if (kind == VIS_LINKED) {
                // The neighbour is not walked here, because VisState describes one building at a
                // time. The link is queued, and vis_GatherVisible walks it afterwards.
                const ViewThruLink* link = FindLink(s.current, r);
                if (link && s.linkedCount < VIS_LINKED_MAX) s.linked[s.linkedCount++] = link;
            } else {
                StoreFrustum(&s.global, fresh, m, "render_VPT() : too many global frustums generated! [%ld]\n",
                    "render_VPT() : too many global frustum planes generated! [%ld]\n");
                // With continueOutside set, the walk goes on from outside, so other exterior
                // openings of the same building can show rooms through this one.
                if (!s.continueOutside) continue;
            }
        }
        s.depth++;
        render_VPT(behind, fresh, m);
        s.depth--;
    }
}

namespace {

// The object's centre in render axes and its radius in units.
void ObjectSphere(const Dcb* o, Vec3* p, float* r)
{
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    math_FixedVecToFloat(p, &at);
    *r = (float)o->radius / 65536.0f;
}

// The eight corners of the object's model bounds, placed; a sphere's box
// when the model has none.
void ObjectCorners(const Dcb* o, Vec3 corners[8])
{
    // The sphere is the fallback for a model without collision data: its box runs from centre
    // minus radius to centre plus radius on each axis.
    Vec3 p;
    float r;
    ObjectSphere(o, &p, &r);
    const CollisionModel* c = o->model ? o->model->collision : nullptr;
    if (!c) {
        for (int i = 0; i < 8; i++)
            corners[i] = { p.x + ((i & 1) ? r : -r), p.y + ((i & 2) ? r : -r), p.z + ((i & 4) ? r : -r) };
        return;
    }
    Matrix4 M;
    math_OrientToMatrix4(&M, &o->place);
    for (int i = 0; i < 8; i++) {
        // The box stores low and high for x, then y, then z, and the three bits of i choose
        // between them. For i = 5 that is high x, low y, high z: entries 1, 2 and 5.
        const FixedVec local = { c->box[(i & 1) ? 1 : 0], c->box[(i & 2) ? 3 : 2], c->box[(i & 4) ? 5 : 4] };
        Vec3 v;
        math_FixedVecToFloat(&v, &local);
        const float f[3] = { v.x, v.y, v.z };
        corners[i] = Place(&M, f);
    }
}

// 1 when the near occluder hides the sphere.
bool OccluderHides(const NearOccluder* no, const Dcb* o, Vec3 p, float r)
{
    Matrix4 M;
    BuildingMatrix(no->object, &M);
    float sil[VIS_OCCLUDER_PLANES][4], face[VIS_OCCLUDER_PLANES][4];
    int32_t ns = 0, nf = 0;
    if (gpm_BuildOccluderPlanes(no->record, &M, &VisState.camera, sil, VIS_OCCLUDER_PLANES, &ns, face,
            VIS_OCCLUDER_PLANES, &nf)
        != 0)
        return false; // too large to test: it hides nothing
    if (ns > VIS_OCCLUDER_PLANES || nf > VIS_OCCLUDER_PLANES) {
        Warn("render_TOC() : too many planes generated!\n", ns > nf ? ns : nf);
        // A cut silhouette would hide what shows past the missing edges
        if (ns > VIS_OCCLUDER_PLANES) return false;
        nf = VIS_OCCLUDER_PLANES;
    }
    // The centre must lie past at least one face of the shape as seen from the camera; otherwise
    // the object may stand in front of it or inside it.
    bool beyond = false;
    for (int32_t i = 0; i < nf && !beyond; i++)
        beyond = PlaneAt(face[i], p) > 0.0f;
    if (!beyond) return false;
    for (int32_t i = 0; i < ns; i++) {
        const float v = PlaneAt(sil[i], p);
        // Negative values are inside the shadow. With r = 2, -3 is wholly inside this edge, -1
        // reaches over it and calls for the box test, and 0.5 means the centre itself is out, so
        // the object shows.
        if (v <= -r) continue;
        // The sphere reaches over this edge: only the model's own box can
        // still lie wholly in the shadow
        if (v > 0.0f) return false;
        Vec3 corners[8];
        ObjectCorners(o, corners);
        for (const Vec3& c : corners)
            for (int32_t k = 0; k < ns; k++)
                if (PlaneAt(sil[k], c) > 0.0f) return false;
        // The corners were tested against the whole silhouette, so the remaining edges need no
        // further look.
        break;
    }
    // Seen through the building's own openings
    return !(no->frustums && InAnyFrustum(no->frustums, no->frustumCount, p, r));
}

} // namespace

// Returns 1 when the entry is hidden or empty and 0 when it stays. A hidden entry has its object
// cleared, so callers must take what they need from it before the call. The frustums of the exits
// are tried first, then the near occluders until one hides the object.
int render_TOC(VisEntry* entry)
{
    VisState_t& s = VisState;
    Dcb* o = entry->object;
    if (!o) return 1;
    Vec3 p;
    float r;
    ObjectSphere(o, &p, &r);
    bool hidden = false;
    const FramePool& g = s.global;
    // The camera is inside and sees out through openings, so the sphere must touch at least one of
    // their frustums.
    if (g.frustumCount > 0 && !s.exitPlane) {
        hidden = !InAnyFrustum(g.frustums, g.frustumCount, p, r);
    } else if (s.exitPlane) {
        // Past the opening the camera stands in, as seen from the camera's side
        const float cam = Dot(Sub(s.camera, s.exitPoint), s.exitNormal);
        const float obj = Dot(Sub(p, s.exitPoint), s.exitNormal);
        // Wholly on the far side of the plane from the camera. With the camera at 0.5 and r = 2,
        // an object at -3 is past it, while one at -1 straddles the plane and skips the frustum
        // test.
        const bool past = cam >= 0.0f ? obj < -r : obj > r;
        if (past) hidden = !InAnyFrustum(g.frustums, g.frustumCount, p, r);
    } else if (s.inside) {
        hidden = true; // walled in: no opening leads out
    }
    for (int32_t k = 0; k < s.nearCount && !hidden; k++) {
        const NearOccluder* no = &s.nearList[k];
        // A building must not be hidden by its own shapes.
        if (no->object == o) continue;
        if (vis_RecordKind(no->record) == VIS_BUILDING_OCCLUDER) {
            const int32_t bi = BuildingIndex(no->object);
            // This flag is set only when the camera stands in no building, so walls around the
            // camera do not act as building occluders.
            if (bi < 0 || !(s.words[bi] & VIS_OCCLUDES_OUTSIDE)) continue;
        }
        hidden = OccluderHides(no, o, p, r);
    }
    if (hidden) {
        entry->object = nullptr;
        return 1;
    }
    s.seen++;
    return 0;
}

int vis_BuildingRoomVisible(const Dcb* building, int32_t room)
{
    const int32_t bi = BuildingIndex(building);
    // An object outside the building range has no room word, so it counts as visible rather than
    // vanishing.
    if (bi < 0) return 1;
    return (VisState.words[bi] >> (room & 31)) & 1;
}

// Fills the room words for the frame. With the camera in one or more buildings, their rooms,
// linked neighbours and the buildings seen through the exits are walked. Otherwise the near
// buildings become occluders with their see-through holes collected, and the rest are tested
// against them. Needs the gathered buildings and the sorted near list.
void vis_GatherVisible()
{
    VisState_t& s = VisState;
    memset(s.words, 0, sizeof s.words);
    for (int32_t k = 0; k < s.nearCount; k++) {
        NearOccluder& no = s.nearList[k];
        no.frustums = nullptr;
        no.frustumCount = 0;
        const int32_t bi = BuildingIndex(no.object);
        if (bi >= 0 && vis_RecordKind(no.record) == VIS_BUILDING_OCCLUDER) s.words[bi] |= VIS_NEAR_OCCLUDER;
    }
    uint32_t cover[REGION_ENTRIES];
    int32_t coverCount = 0;
    FixedVec camera;
    math_FloatVecToFixed(&camera, &s.camera);
    world_BuildingCoverAt(&camera, cover, &coverCount);
    if (coverCount < 0) coverCount = 0;
    if (coverCount > REGION_ENTRIES) coverCount = REGION_ENTRIES;
    ClearTraversal();
    int32_t insideCount = 0;
    for (int32_t i = 0; i < coverCount; i++) {
        // A cover entry holds the building index from bit 20 up and the room in bits 12 to 16:
        // 0x00503000 is building 5, room 3.
        const int32_t bi = (int32_t)(cover[i] >> 20);
        const int32_t room = (int32_t)((cover[i] >> 12) & 0x1F);
        if (!DItems || bi >= VIS_BUILDINGS || bi >= DItemCount || room > 27) continue;
        Dcb* b = &DItems[bi];
        if (!IsBuilding(b)) continue;
        // Set per building before its walk, as render_VPT reads it to decide whether the view goes
        // on past an exterior opening.
        s.continueOutside = (b->def->attrib >> 27) & 1;
        vis_TraverseBuilding(b, room, 1);
        s.words[bi] |= s.roomsSeen;
        insideCount++;
    }
    if (insideCount > 0) {
        // The count is read afresh each round, because walking a neighbour can queue further
        // links. Chains of buildings are followed this way until VIS_LINKED_MAX. Reaching a room
        // twice does no harm, as the bits are merged.
        for (int32_t l = 0; l < s.linkedCount; l++) {
            const ViewThruLink* link = s.linked[l];
            const int32_t bi = BuildingIndex(link->b);
            if (bi < 0 || !IsBuilding(link->b) || link->roomB > 27) continue;
            vis_TraverseBuilding(link->b, link->roomB, 1);
            s.words[bi] |= s.roomsSeen;
        }
        for (int32_t e = 0; e < s.buildingCount; e++) {
            VisEntry* entry = &s.buildings[e];
            const int32_t bi = BuildingIndex(entry->object);
            // Rooms of this building were already found by the walks above, so testing it again
            // could only lose them.
            if (bi < 0 || (s.words[bi] & VIS_ALL_ROOMS)) continue;
            Dcb* b = entry->object;
            if (render_TOC(entry)) continue;
            if (entry->flags & 1) {
                // The walk from outside overwrites both values, and render_TOC reads inside for
                // the next building in this loop.
                const int32_t inside = s.inside, cameraRoom = s.cameraRoom;
                vis_TraverseBuilding(b, 0, 0);
                s.words[bi] |= s.roomsSeen;
                s.inside = inside;
                s.cameraRoom = cameraRoom;
            } else {
                s.words[bi] |= VIS_ALL_ROOMS;
            }
        }
        s.inside = 1;
        return;
    }
    // Done for the whole set before the first render_TOC below, which ignores building occluders
    // without this flag.
    for (int32_t bi = 0; bi < VIS_BUILDINGS; bi++)
        if (s.words[bi] & VIS_NEAR_OCCLUDER) s.words[bi] |= VIS_OCCLUDES_OUTSIDE;
    for (int32_t bi = 0; DItems && bi < VIS_BUILDINGS && bi < DItemCount; bi++) {
        if (!(s.words[bi] & VIS_NEAR_OCCLUDER) || !IsBuilding(&DItems[bi])) continue;
        // Holes of one building are stored in a row, so a start and a count describe them. If the
        // first building stores 3, the second starts at 3, and with 2 more stored its shapes get
        // frustums 3 and 4.
        const int32_t first = s.thru.frustumCount;
        s.collect = 1;
        vis_TraverseBuilding(&DItems[bi], 0, 0);
        s.collect = 0;
        // The openings were stored one after the other
        for (int32_t k = 0; k < s.nearCount; k++)
            if (s.nearList[k].object == &DItems[bi] && s.thru.frustumCount > first) {
                s.nearList[k].frustums = &s.thru.frustums[first];
                s.nearList[k].frustumCount = s.thru.frustumCount - first;
            }
    }
    for (int32_t e = 0; e < s.buildingCount; e++) {
        VisEntry* entry = &s.buildings[e];
        const int32_t bi = BuildingIndex(entry->object);
        if (bi < 0 || (s.words[bi] & VIS_NEAR_OCCLUDER)) continue;
        if (render_TOC(entry)) continue;
        // A building with openings shows its rooms without a walk; one without them gets bit 0
        // alone.
        s.words[bi] |= (VisMarks[bi] & (VIS_HAS_EXTERIOR | VIS_HAS_LINKED)) ? VIS_ALL_ROOMS : 1u;
    }
}

// Gives the middle of the collision box as an offset from the object's place, and returns the
// bounding radius. The radius is worked out from the half diagonal once and then kept in the
// object; a radius already set is used as it is. Without a collision model the offset is zero.
int32_t vis_ComputeBounds(Dcb* o, FixedVec* centre)
{
    *centre = { 0, 0, 0 };
    const CollisionModel* c = o->model ? o->model->collision : nullptr;
    if (!c) return o->radius;
    int64_t mid[3];
    double sum = 0.0;
    // The object's own scale wins over its definition's, and 0 in both means unscaled.
    uint32_t scale = o->scale ? o->scale : (o->def ? o->def->scale : 0);
    for (int a = 0; a < 3; a++) {
        const int64_t hi = c->box[2 * a + 1] < 0x40000000 ? c->box[2 * a + 1] : 0x40000000;
        const int64_t lo = c->box[2 * a] > -0x40000000 ? c->box[2 * a] : -0x40000000;
        mid[a] = lo + (hi - lo) / 2;
        // Halves are divided by 16 before squaring and the root is multiplied back. A box from
        // -2.0 to 4.0 on one axis has its middle at 1.0 and a half of 196608 / 16 = 12288; with
        // the other axes flat the radius is 12288 x 16, which is 3.0.
        double half = (double)(lo > mid[a] ? lo - mid[a] : mid[a] - lo) / 16.0;
        if (scale) {
            mid[a] = mid[a] * scale / 65536;
            half = half * scale / 65536.0;
        }
        sum += half * half;
    }
    *centre = { (int32_t)mid[0], (int32_t)mid[1], (int32_t)mid[2] };
    if (o->radius == 0) o->radius = math_TruncSat(std::sqrt(sum) * 16.0);
    return o->radius;
}

namespace {

// Static because vis_BeginView keeps a pointer to these planes for the rest of the frame.
float s_viewPlanes[5][4];
uint8_t s_countdown[DCB_TOTAL]; // frames until an object's next terrain test
uint32_t s_seed = 1;

// Depth and frustum test; fills the entry's screen values.
bool TestSphere(ViewFrustum* f, const FixedVec* centre, int32_t radius, int64_t fog, VisEntry* e)
{
    FixedVec v;
    math_TransformPoint(&f->view, centre, &v);
    // Taken now, since the frustum test below gets v by pointer and v is read as screen
    // coordinates after it.
    const int64_t depth = v.x;
    if ((depth < 0 ? -depth : depth) >= (int64_t)radius + fog) return false;
    const int32_t result = world_FrustumTestSphere(f, &v, radius);
    if (result == FRUSTUM_CULLED) return false;
    // A sphere around the camera has no meaningful projection, so it gets 4096.0 in 16.16, well
    // above the size cut for people.
    e->projectedRadius = result == FRUSTUM_AROUND_CAMERA ? 0x10000000 : f->projectedRadius;
    e->frustum = result;
    if (result != FRUSTUM_AROUND_CAMERA) {
        e->screenX = (int16_t)(v.x >> 16);
        e->screenY = (int16_t)(v.y >> 16);
        e->depth = v.z;
    } else {
        e->depth = (int32_t)depth;
    }
    return true;
}

// Seen once, an object skips the terrain test for the next 16 to 23 frames.
bool TerrainHides(const Dcb* o, const FixedVec* centre, int32_t radius)
{
    const int32_t i = dcb_NetIndex(o);
    // Without an index there is no countdown slot, so the object counts as visible.
    if (i < 0) return false;
    if (s_countdown[i]) {
        s_countdown[i]--;
        return false;
    }
    if (LocalIndoorBits & 0x2) return false; // indoors: no terrain culling
    // A hidden object gets no countdown, so it is tested again next frame and appears as soon as
    // the terrain clears.
    if (!polytrn_PointVisibleFromCamera(centre, radius)) return true;
    s_seed = s_seed * 1103515245u + 12345u;
    // The random 0 to 7 spreads the next tests, so that objects first seen together do not all
    // come due in the same frame.
    s_countdown[i] = (uint8_t)(16 + ((s_seed >> 16) & 7));
    return false;
}

bool Near(const Dcb* o, const Orient* camera, int64_t range)
{
    // The differences are widened to 64 bits, as two far-apart 32-bit positions could overflow.
    // The test is a square in x and y, cheaper than a true distance.
    const int64_t dx = (int64_t)o->place.x - camera->x, dy = (int64_t)o->place.y - camera->y;
    return (dx < 0 ? -dx : dx) <= range && (dy < 0 ? -dy : dy) <= range;
}

// Standing in buildings, an object shows only when one of its rooms is seen.
bool RoomSeen(const Dcb* o)
{
    bool any = false;
    for (uint32_t e : o->region_entries) {
        if (!e) continue;
        any = true;
        const int32_t bi = (int32_t)(e >> 20);
        if (!DItems || bi >= VIS_BUILDINGS || vis_BuildingRoomVisible(&DItems[bi], (int32_t)((e >> 12) & 0x1F)))
            return true;
    }
    // An object with no region entry stands in no building and is not restricted by rooms.
    return !any;
}

void GatherObjects(ViewFrustum* f, Dcb* pool, int32_t count, int64_t fog)
{
    // The tests run from cheap to costly, with the terrain query last. Buildings are skipped, as
    // they were gathered before. Once a list is full, further finds are dropped.
    VisState_t& s = VisState;
    for (int32_t i = 0; pool && i < count; i++) {
        Dcb* o = &pool[i];
        if (!o->type_index || (o->flags & DCB_INACTIVE) || !o->model || !o->def) continue;
        if (o->def->kind == ITEM_BUILDING) continue;
        FixedVec offset;
        const int32_t radius = vis_ComputeBounds(o, &offset);
        if (!Near(o, &f->camera, (int64_t)radius + fog) || !RoomSeen(o)) continue;
        const FixedVec centre = { o->place.x + offset.x, o->place.y + offset.y, o->place.z + offset.z };
        VisEntry e {};
        e.object = o;
        if (!TestSphere(f, &centre, radius, fog, &e)) continue;
        if (o->def->kind == ITEM_PERSON) {
            if (e.projectedRadius <= 0xC000) continue; // under 0.75 pixel
            if (TerrainHides(o, &centre, radius)) continue;
            if (s.peopleCount < VIS_PEOPLE_MAX) s.people[s.peopleCount++] = e;
        } else {
            if (TerrainHides(o, &centre, radius)) continue;
            if (s.objectCount < VIS_OBJECTS_MAX) s.objects[s.objectCount++] = e;
        }
    }
}

// Rounds in flight that show a model (tracers, thrown grenades, rockets),
// within the fog on every axis, tested with four times their model's radius.
void GatherRounds(ViewFrustum* f, int64_t fog)
{
    VisState_t& s = VisState;
    // Both hooks must be set; otherwise no rounds are gathered. Unlike objects, rounds skip the
    // room and terrain tests.
    Dcb* pool = VisRounds.pool && VisRounds.live ? VisRounds.pool() : nullptr;
    for (int32_t i = 0; pool && i < VisRounds.count; i++) {
        Dcb* r = &pool[i];
        if (!VisRounds.live(r) || !r->type_index || (r->flags & DCB_INACTIVE) || !r->model || !r->def)
            continue;
        const int64_t dz = (int64_t)r->place.z - f->camera.z;
        if (!Near(r, &f->camera, fog) || (dz < 0 ? -dz : dz) > fog) continue;
        const FixedVec centre = { r->place.x, r->place.y, r->place.z };
        VisEntry e {};
        e.object = r;
        const int64_t radius = 4 * (int64_t)r->model->radius;
        // The fourfold radius is computed in 64 bits and capped, as the test takes a 32-bit one.
        if (!TestSphere(f, &centre, radius > INT32_MAX ? INT32_MAX : (int32_t)radius, fog, &e)) continue;
        if (s.objectCount < VIS_OBJECTS_MAX) s.objects[s.objectCount++] = e;
    }
}

} // namespace

// Builds the visible lists of a frame. Buildings come first because they supply the occluders and
// the room words; objects, debris, rounds and scars follow.
void vis_NearestObjects(ViewFrustum* f)
{
    VisState_t& s = VisState;
    for (int i = 0; i < 5; i++) {
        const RenderPlane& p = f->renderPlanes[i];
        s_viewPlanes[i][0] = p.a;
        s_viewPlanes[i][1] = p.b;
        s_viewPlanes[i][2] = p.c;
        s_viewPlanes[i][3] = p.d;
    }
    const FixedVec eye = { f->camera.x, f->camera.y, f->camera.z };
    Vec3 camera;
    math_FixedVecToFloat(&camera, &eye);
    vis_BeginView(&camera, s_viewPlanes);
    s.objectCount = 0;
    s.peopleCount = 0;
    const int64_t fog = EnvSettings.fogDistance;
    for (int32_t i = 0; DItems && i < DItemCount && i < VIS_BUILDINGS; i++) {
        Dcb* b = &DItems[i];
        if (!IsBuilding(b)) continue;
        FixedVec offset;
        const int32_t radius = vis_ComputeBounds(b, &offset);
        if (!Near(b, &f->camera, (int64_t)radius + fog)) continue;
        const FixedVec centre = { b->place.x + offset.x, b->place.y + offset.y, b->place.z + offset.z };
        VisEntry e {};
        e.object = b;
        if (!TestSphere(f, &centre, radius, fog, &e)) continue;
        if (TerrainHides(b, &centre, radius)) continue;
        VisEntry* kept = &s.buildings[s.buildingCount++];
        *kept = e;
        // Within 250 units (0xFA0000 in 16.16) on x and y. The stored copy is passed, not e,
        // because the call sets a flag that vis_GatherVisible later reads from the list.
        if (Near(b, &f->camera, 0xFA0000) && s.nearCount < VIS_NEAR_MAX) vis_AddNearOccluders(kept);
    }
    // Must precede the gathering, which marks a building as an occluder only if one of its shapes
    // survived the cut.
    vis_SortNearOccluders();
    vis_GatherVisible();
    // RoomSeen reads the room words, so the pools can be gathered only after vis_GatherVisible has
    // filled them.
    GatherObjects(f, DItems, DItemCount < DCB_DITEMS ? DItemCount : (int32_t)DCB_DITEMS, fog);
    GatherObjects(f, MItems, MItemCount < DCB_MITEMS ? MItemCount : (int32_t)DCB_MITEMS, fog);
    GatherObjects(f, OItems, OItemCount < DCB_OITEMS ? OItemCount : (int32_t)DCB_OITEMS, fog);
    fx_CollectVisibleDebris();
    GatherRounds(f, fog);
    scar_CollectVisible(f);
}
