// What people and vehicles stand on, and the small probes of models that go
// with it: support heights from a column of points, ground fitting from four
// support heights, push-out of spheres and named user points. See org.h.
#include <cmath>
#include <cstdlib>

#include "core/netgame.h"
#include "core/str.h"
#include "mission/event.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/org.h"
#include "terrain/trnquery.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/targetscan.h"

namespace {

const int64_t FIXED_ONE = 0x10000;

// A husk without a husk model of its own falls back to the ordinary model.
const ModelHeader* ShapeModel(const Dcb* o)
{
    return (o->flags & DCB_HUSK) && o->husk_model ? o->husk_model : o->model;
}

// World point into the node's frame: R^T (p - t), rounded.
void ToNode(const FixedMatrix& m, const FixedVec& p, int64_t out[3])
{
    // The differences are taken in 64 bits because two 32-bit coordinates can lie further apart
    // than an int32_t holds. Matrix entries carry 22 fraction bits, so adding 1 << 21 before the
    // shift rounds to nearest.
    const int64_t d[3] = { (int64_t)p.x - m.m[0][3], (int64_t)p.y - m.m[1][3], (int64_t)p.z - m.m[2][3] };
    for (int c = 0; c < 3; c++)
        out[c] = (m.m[0][c] * d[0] + m.m[1][c] * d[1] + m.m[2][c] * d[2] + (1 << 21)) >> 22;
}

// A node vector into the world (rotation only). Volume data is the model's,
// so the products are taken wide.
void ToWorld(const FixedMatrix& m, const int64_t v[3], int64_t out[3])
{
    for (int r = 0; r < 3; r++) {
        const __int128 s
            = (__int128)m.m[r][0] * v[0] + (__int128)m.m[r][1] * v[1] + (__int128)m.m[r][2] * v[2];
        // The shift rounds down, and the result is held to the 32-bit range so that callers can
        // add several of these in 64 bits.
        const __int128 q = s >> 22;
        out[r] = q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : (int64_t)q;
    }
}

// The box holds a minimum and a maximum for each axis in turn, so box[4] is the lowest z. Both
// bounds are inclusive, and grow widens the box by a sphere's radius.
int InBox(const int64_t p[3], const int32_t box[6], int64_t grow)
{
    for (int a = 0; a < 3; a++)
        if (p[a] < box[2 * a] - grow || p[a] > box[2 * a + 1] + grow) return 0;
    return 1;
}

// A coarse test on a cube rather than a sphere: it may accept an object whose corner regions alone
// are in reach, but it rejects none whose bounding sphere touches.
int Near(const FixedVec& p, int64_t r, const Dcb* o)
{
    const int64_t reach = r + o->radius;
    return llabs((int64_t)p.x - o->place.x) <= reach && llabs((int64_t)p.y - o->place.y) <= reach
        && llabs((int64_t)p.z - o->place.z) <= reach;
}

// Nodes a query walks: those with volumes, not hidden, and for a building
// not one of its door nodes.
int Walked(const Dcb* o, const CollNode& node, int32_t n)
{
    if (node.volumeCount <= 0 || !node.volumes || node.hidden) return 0;
    if (!o->def || o->def->kind != ITEM_BUILDING) return 1;
    const int32_t doors = item_DoorCount(o->def), first = item_FirstDoorNode(o->def);
    // Door nodes form one unbroken run: with first 5 and two doors, nodes 5 and 6 are skipped. The
    // sum is widened so that it cannot overflow.
    return doors <= 0 || n < first || (int64_t)n >= (int64_t)first + doors;
}

// A sphere of radius r at p (node space) inside a convex volume: the push of
// its least-penetrated plane (value minus r, times the normal), or 0.
int Penetration(const CollisionVolume& v, const int64_t p[3], int64_t r, int64_t push[3])
{
    // The box grown by r is a cheap way out before the planes are tried; volumes of another type
    // than VOL_SOLID give no contact.
    if (v.type != VOL_SOLID || v.planeCount <= 0 || !v.planes || !InBox(p, v.box, r)) return 0;
    int64_t least = INT64_MIN;
    int32_t at = 0;
    for (int32_t k = 0; k < v.planeCount; k++) {
        const VolumePlane& pl = v.planes[k];
        const __int128 dot
            = (__int128)pl.normal[0] * p[0] + (__int128)pl.normal[1] * p[1] + (__int128)pl.normal[2] * p[2];
        // Negative means that the sphere reaches behind the plane. A centre 0x4000 in front of a
        // plane with r 0x10000 gives -0xC000, still a touch. One plane with a value of zero or
        // more separates the sphere from the whole convex volume.
        const __int128 value = (__int128)pl.d + (dot >> 16) - r;
        if (value >= 0) return 0;
        // The floor stays above the INT64_MIN that least starts from, so the first plane always
        // replaces it.
        const int64_t v64 = value < INT64_MIN / 2 ? INT64_MIN / 2 : (int64_t)value;
        if (v64 > least) {
            least = v64;
            at = k;
        }
    }
    // The value is negative, so the push points against the plane's normal, into the volume.
    // Callers subtract it to move a sphere out.
    for (int c = 0; c < 3; c++)
        push[c] = (int64_t)(((__int128)least * v.planes[at].normal[c]) >> 16);
    return 1;
}

// Gives null when no shape provider is set or the shape has no nodes, so callers need a single
// test.
const CollShape* Shape(Dcb* o)
{
    const CollShape* s = coll_ShapeOf ? coll_ShapeOf(o) : nullptr;
    return s && s->nodeCount > 0 && s->nodes ? s : nullptr;
}

// The limits are symmetric: with INT32_MAX the lowest result is -INT32_MAX, which can still be
// negated.
int32_t Clamp(int64_t v, int64_t limit)
{
    return (int32_t)(v > limit ? limit : v < -limit ? -limit : v);
}

} // namespace

// Finds the lowest-numbered point whose sphere of radius r touches the model and writes the spot
// under that sphere after it is pushed out. For a column running downward this is the topmost
// contact. Without a contact the result is 0 and out stays zero.
int org_ColumnVsModel(const FixedVec* points, int32_t r, int32_t count, Dcb* other, FixedVec* out)
{
    if (!out) return 0;
    *out = FixedVec { 0, 0, 0 };
    if (!points || count <= 0 || !other) return 0;
    if (count > ORG_COLUMN_MAX) count = ORG_COLUMN_MAX;
    // Leading points out of reach are dropped once for all nodes; later ones are left to the box
    // tests.
    int32_t first = 0;
    while (first < count && !Near(points[first], r, other))
        first++;
    if (first == count) return 0;
    const CollShape* s = Shape(other);
    if (!s) return 0;
    // best equal to count means that nothing has been touched yet.
    int32_t best = count;
    int64_t bestPush[3] = { 0, 0, 0 };
    for (int32_t n = 0; n < s->nodeCount; n++) {
        const CollNode& node = s->nodes[n];
        if (!Walked(other, node, n)) continue;
        int32_t nodeBest = -1;
        int64_t nodePush[3] = { 0, 0, 0 };
        // Points after the best so far cannot do better.
        const int32_t last = best < count ? best : count - 1;
        // The best point itself is tried again in each further node, because another node touching
        // at the same point adds to the push below.
        for (int32_t k = first; k <= last && nodeBest < 0; k++) {
            int64_t p[3];
            ToNode(node.matrix, points[k], p);
            if (!InBox(p, node.box, r)) continue;
            for (int32_t v = 0; v < node.volumeCount; v++) {
                int64_t push[3];
                if (!Penetration(node.volumes[v], p, r, push)) continue;
                // The first volume hit at this point sets the push. A further one counts only when
                // its z is lower, that is, when it lifts more, and is then added whole.
                if (nodeBest < 0) {
                    nodeBest = k;
                    for (int c = 0; c < 3; c++)
                        nodePush[c] = push[c];
                } else if (push[2] < nodePush[2]) {
                    for (int c = 0; c < 3; c++)
                        nodePush[c] += push[c];
                }
            }
        }
        if (nodeBest < 0) continue;
        int64_t w[3];
        ToWorld(node.matrix, nodePush, w);
        // An earlier point replaces all that was gathered. At the same point the horizontal pushes
        // add up, while z keeps only the strongest lift, so overlapping nodes do not raise the
        // contact twice.
        if (nodeBest < best) {
            best = nodeBest;
            for (int c = 0; c < 3; c++)
                bestPush[c] = w[c];
        } else if (nodeBest == best) {
            bestPush[0] += w[0];
            bestPush[1] += w[1];
            if (w[2] < bestPush[2]) bestPush[2] = w[2];
        }
    }
    if (best == count) return 0;
    // Subtracting the push moves the sphere out, and taking r off z goes from its centre to its
    // underside: z 0x30000, push -0x4000 and r 0x10000 give 0x24000.
    out->x = Clamp((int64_t)points[best].x - bestPush[0], INT32_MAX);
    out->y = Clamp((int64_t)points[best].y - bestPush[1], INT32_MAX);
    out->z = Clamp((int64_t)points[best].z - bestPush[2] - r, INT32_MAX);
    return 1;
}

// Sums the pushes of every touching sphere over all walked nodes, unlike the column test, which
// stops at its first point. The sum points into the model, so moving out means subtracting it.
int org_SpheresVsModel(
    const FixedVec* centres, const int32_t* radii, int32_t count, Dcb* other, int32_t out[3])
{
    if (!out) return 0;
    out[0] = out[1] = out[2] = 0;
    if (!centres || !radii || count <= 0 || !other) return 0;
    int32_t first = 0;
    while (first < count && !Near(centres[first], radii[first], other))
        first++;
    if (first == count) return 0;
    const CollShape* s = Shape(other);
    if (!s) return 0;
    int64_t total[3] = { 0, 0, 0 };
    for (int32_t n = 0; n < s->nodeCount; n++) {
        const CollNode& node = s->nodes[n];
        if (!Walked(other, node, n)) continue;
        int64_t sum[3] = { 0, 0, 0 };
        int touched = 0;
        for (int32_t k = first; k < count; k++) {
            int64_t p[3];
            ToNode(node.matrix, centres[k], p);
            if (!InBox(p, node.box, radii[k])) continue;
            for (int32_t v = 0; v < node.volumeCount; v++) {
                int64_t push[3];
                if (!Penetration(node.volumes[v], p, radii[k], push)) continue;
                // Clamping after each addition keeps the running sum within 32 bits however many
                // volumes overlap.
                for (int c = 0; c < 3; c++)
                    sum[c] = Clamp(sum[c] + push[c], INT32_MAX);
                touched = 1;
            }
        }
        if (!touched) continue;
        int64_t w[3];
        ToWorld(node.matrix, sum, w);
        for (int c = 0; c < 3; c++)
            total[c] = Clamp(total[c] + w[c], INT32_MAX);
    }
    for (int c = 0; c < 3; c++)
        out[c] = (int32_t)total[c];
    // Pushes that cancel out move nothing: that is no touch.
    return out[0] != 0 || out[1] != 0 || out[2] != 0;
}

// Returns the highest surface under the offset point and leaves the object giving it in
// o->support, null for terrain. Each call overwrites support, so after several probes it tells
// only about the last one.
int32_t org_SupportHeight(Dcb* o, int32_t dx, int32_t dy, int32_t dz, int32_t step, int32_t all)
{
    if (!o) return 0;
    o->support = nullptr;
    const int32_t x = (int32_t)((int64_t)o->place.x + dx), y = (int32_t)((int64_t)o->place.y + dy);
    // Indoors the terrain is ignored and 0 serves as the lowest height.
    int32_t result = (o->flags & DCB_INDOORS) ? 0 : polytrn_HeightAtSmooth(x, y);
    Dcb** list = (Dcb**)o->near_first;
    const int32_t nearCount = list ? o->near_count : 0;
    if (nearCount <= 0) return result;

    // The column: straight down from dz above the feet, or down along the
    // ladder the body is on; it ends at the terrain.
    int64_t sx = 0, sy = 0, sz = step;
    // The ladder's angles come from the shared CollState, so they must be those of this body's
    // ladder when the call is made. A pitch of 0 gives the plain vertical column.
    if (o->flags & DCB_ON_LADDER) {
        int32_t ss, cs, sh, ch;
        math_SinCos(CollState.ladderPitch, &ss, &cs);
        math_SinCos(CollState.ladderYaw, &sh, &ch);
        const int64_t along = ((int64_t)step * ss) >> 22;
        sx = (along * ch) >> 22;
        sy = (along * sh) >> 22;
        sz = ((int64_t)step * cs) >> 22;
    }
    FixedVec column[ORG_COLUMN_MAX];
    int32_t count = 0;
    int64_t cx = x, cy = y, cz = (int64_t)o->place.z + dz;
    // A start already below the terrain yields no points, and the terrain height is returned.
    while (count < ORG_COLUMN_MAX && cz >= result && cz <= INT32_MAX && cz >= INT32_MIN) {
        column[count++] = FixedVec { (int32_t)cx, (int32_t)cy, (int32_t)cz };
        cx += sx;
        cy += sy;
        cz -= sz;
    }
    if (count == 0) return result;
    for (int32_t i = 0; i < nearCount; i++) {
        Dcb* p = list[i];
        if (!p || p == o || !p->def || (p->def->attrib & ITEMA_POWERUP)) continue;
        if (!all && !(p->def->attrib & ITEMA_LANDABLE)) continue;
        FixedVec contact;
        // The step doubles as sphere radius, so neighbouring spheres overlap and leave no gaps. An
        // object level with the terrain wins through the >=, and so becomes the support.
        if (org_ColumnVsModel(column, step, count, p, &contact) && contact.z >= result) {
            result = contact.z;
            o->support = p;
        }
    }
    return result;
}

// Probes four heights around the object along its yaw, derives the tilt from their differences and
// returns the height to place it at. Afterwards o->support comes from the right-hand probe, the
// last one made.
int32_t org_GroundFit(Dcb* o, int32_t* pitch, int32_t* roll, int32_t all)
{
    if (!o) return 0;
    int32_t s, c;
    math_SinCos(o->place.yaw, &s, &c);
    // 5.5 units ahead and behind, 1.375 to either side.
    const int64_t along = 0x58000, side = 0x16000;
    // Ahead is (cos, sin) and left is (-sin, cos): at yaw 0 they are +x and +y.
    const int32_t fx = (int32_t)((along * c) >> 22), fy = (int32_t)((along * s) >> 22);
    const int32_t lx = (int32_t)((-side * s) >> 22), ly = (int32_t)((side * c) >> 22);
    const int32_t one = (int32_t)FIXED_ONE;
    const int32_t front = org_SupportHeight(o, fx, fy, one, one, all);
    const int32_t back = org_SupportHeight(o, -fx, -fy, one, one, all);
    const int32_t left = org_SupportHeight(o, lx, ly, one, one, all);
    const int32_t right = org_SupportHeight(o, -lx, -ly, one, one, all);
    // Angles count 2^32 to the turn, so one unit of height between front and back gives 0x4000000,
    // or 5.625 degrees. The clamp at ten units stops at 56.25 degrees and keeps the product within
    // 32 bits.
    if (pitch) *pitch = Clamp((int64_t)front - back, 10 * FIXED_ONE) * 1024;
    // The sides lie closer together, so one unit gives 22.5 degrees, and 2.5 units reach the same
    // 56.25 degree limit.
    if (roll) *roll = (int32_t)((int64_t)Clamp((int64_t)left - right, 5 * FIXED_ONE / 2) * 4096);
    const int64_t mean = ((int64_t)front + back + left + right + 2) >> 2;
    const ModelHeader* m = o->model;
    // The collision box's floor under the model's origin, lifted clear of
    // the ground by 240/256 of it.
    const int64_t floor = m && m->collision ? m->collision->box[4] : 0;
    // A box floor of -0x20000 raises the mean by 0x1E000.
    return Clamp(mean - floor * 240 / 256, INT32_MAX);
}

// Once the object and name are given, pos receives the object's own place first, so it holds a
// usable position even when the result is 0.
int org_FindUserPoint(Dcb* o, const char* name, FixedVec* pos, BinAngle* dir)
{
    if (!o || !name) return 0;
    if (pos) *pos = FixedVec { o->place.x, o->place.y, o->place.z };
    const ModelHeader* m = ShapeModel(o);
    if (!m || !m->nodes || m->nodeCount <= 0) return 0;
    const ModelNode* point = nullptr;
    for (int32_t i = 0; i < m->nodeCount && !point; i++)
        if (str_NICmp(m->nodes[i].name, name, GPM_NAME_FIELD) == 0) point = &m->nodes[i];
    if (!point) return 0;
    // Without pos this only asks whether the point exists, and dir is left untouched.
    if (!pos) return 1;
    const RenderModel* lod = m->lodCount > 0 ? m->lods[0] : nullptr;
    if (!lod || !lod->segments || lod->segmentCount <= 0) return 0;
    Orient at;
    FixedVec d { 0, 0, 0 };
    model_NodeWorldPos(&at, &d, o, point, m);
    *pos = FixedVec { at.x, at.y, at.z };
    // Half a turn is 2^31, so a quarter turn becomes 0x40000000; negative angles wrap when
    // narrowed from 64 bits.
    if (dir)
        *dir = (BinAngle)(int64_t)llround(
            atan2((double)d.y, (double)d.x) * (2147483648.0 / 3.14159265358979323846));
    return 1;
}

// Passive people get no target. On the server, finding one also reports it to the mission events.
Dcb* org_FindTarget(Dcb* p, int32_t range)
{
    if (!p || (p->ai_data && (p->ai_data->options & ORG_AI_PASSIVE))) return nullptr;
    TargetScan scan {};
    scan.orientation = &p->place;
    scan.owner = p;
    scan.flags = ORG_TARGET_CLASSES;
    // The person sees all round within the range; the narrower inner range
    // looks 70 degrees either way, and not at all from a station.
    scan.directRange = range;
    scan.directCone = 0x7FFFFF80;
    const int atStation = p->ai_data && (p->ai_data->options & AIOPT_NO_PUSH);
    // The inner range is half the full one up to 80 units and stays at 40 beyond: a range of 100
    // units gives 40.
    scan.radarRange = atStation ? 0 : range < 0x500001 ? range / 2 : 0x280000;
    scan.radarCone = 0x31C71C40;
    scan.side = p->side;
    // A living rider of a mount takes precedence over the definition's attribute.
    const int mounted = p->mounted_on && p->hit_points > 0 && p->mounted_on->def;
    scan.kind = mounted ? 9 : (p->def && (p->def->attrib & ORG_ATTR_SCAN_KIND8)) ? 8 : 7;
    Dcb* t = coll_RoundVsObjects(&scan, nullptr, 0);
    // A find counts as both spotted and engaged, for each pairing of group and unit.
    if (t && LocalServer) {
        event_SetGroupSpottedGroup(p->team, t->team);
        event_SetUnitSpottedGroup(p->unit, t->team);
        event_SetGroupSpottedUnit(p->team, t->unit);
        event_SetUnitSpottedUnit(p->unit, t->unit);
        event_SetGroupEngagedGroup(p->team, t->team);
        event_SetUnitEngagedGroup(p->unit, t->team);
        event_SetGroupEngagedUnit(p->team, t->unit);
        event_SetUnitEngagedUnit(p->unit, t->unit);
    }
    return t;
}
