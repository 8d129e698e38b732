#include "world/coll.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/models/gpmfile.h"
#include "soldiers/anim.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

const CollShape* (*coll_ShapeOf)(Dcb* object) = coll_ModelShape;
CollState_t CollState;
int32_t LocalIndoorBits;

static const int64_t HALF_UNIT = 0x8000;
static const int64_t ONE_UNIT = 0x10000;
static const int64_t FAR_BELOW = -((int64_t)1 << 30);

static_assert((int)COLL_MAX_NODES == (int)GPM_MAX_SEGMENTS, "one node matrix per model segment");

static int32_t Kind(const Dcb* o)
{
    return o && o->def ? o->def->kind : 0;
}

int32_t coll_VolumeValue(const CollisionVolume* v)
{
    const uint8_t* b = v->unread4;
    return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}

void coll_SetVolumeValue(CollisionVolume* v, int32_t value)
{
    for (int i = 0; i < 4; i++) v->unread4[i] = (uint8_t)((uint32_t)value >> (8 * i));
}

// The touched doors are the door class's part selection: a touch toggles them.
uint32_t& coll_DoorTouchMask(Dcb* b)
{
    return *(uint32_t*)&b->class_block.class_word[0];
}

uint32_t& coll_OwnRegion(Dcb* b)
{
    return *(uint32_t*)&b->work6[1];
}

uint32_t coll_RegionEntry(int32_t buildingIndex, int32_t node)
{
    return ((uint32_t)(buildingIndex & 0xFFF) << 20) | ((uint32_t)(node & 0x1F) << 12);
}

// The placements of a door object's nodes as its doors stand, from the
// node-transform hook of the item's render class (which poses the door
// nodes by their door parts); null for anything else.
static const NodePlacement* DoorPlacements(Dcb* o, ModelHeader* m, int32_t* count)
{
    *count = 0;
    if (!o->def || item_DoorCount(o->def) <= 0 || !o->def->render_function[0] || o->first_door < 0)
        return nullptr;
    if (m->lodCount <= 0 || !m->lods[0] || m->lods[0]->segmentCount <= 0) return nullptr;
    const ModelNodesHook hook = anim_GetPoseFlags(anim_PackTag(o->def->render_function));
    const NodePlacement* placed = hook ? hook(m, o) : nullptr;
    if (placed) *count = m->lods[0]->segmentCount;
    return placed;
}

const CollShape* coll_ModelShape(Dcb* o)
{
    static CollNode nodes[COLL_MAX_NODES];
    static CollShape shape;
    if (!o) return nullptr;
    const ModelHeader* m = (o->flags & DCB_HUSK) && o->husk_model ? o->husk_model : o->model;
    const CollisionModel* c = m ? m->collision : nullptr;
    if (!c || c->partCount <= 0 || !c->parts || c->volumeCount <= 0) return nullptr;
    // More parts than segments cannot be posed.
    if (c->partCount > COLL_MAX_NODES) return nullptr;
    FixedMatrix pose = o->transform;
    if (pose.m[0][0] == 0 && pose.m[0][1] == 0 && pose.m[0][2] == 0) // never built
        math_OrientToFixedMatrix(&pose, &o->place);
    int32_t placedCount = 0;
    const NodePlacement* placed = DoorPlacements(o, const_cast<ModelHeader*>(m), &placedCount);
    const int32_t firstDoor = o->def ? item_FirstDoorNode(o->def) : 0;
    const int32_t doors = o->def ? item_DoorCount(o->def) : 0;
    for (int32_t k = 0; k < c->partCount; k++) {
        const CollisionPart& p = c->parts[k];
        CollNode& n = nodes[k];
        const bool door = placed && k < placedCount && k >= firstDoor && k < firstDoor + doors;
        n.matrix = door ? placed[k].matrix : pose;
        n.hidden = 0;
        memcpy(n.box, p.box, sizeof n.box);
        n.volumeCount = p.volumes ? p.volumeCount : 0;
        n.volumes = p.volumes;
    }
    shape.nodeCount = c->partCount;
    shape.nodes = nodes;
    return &shape;
}

static const CollShape* ShapeOf(Dcb* o)
{
    const CollShape* s = coll_ShapeOf ? coll_ShapeOf(o) : nullptr;
    return s && s->nodeCount > 0 && s->nodes ? s : nullptr;
}

// The first sphere within the object's bounding cube, or -1.
static int FirstNear(const int32_t (*c)[4], const int32_t* r, int32_t count, const Dcb* o)
{
    for (int32_t i = 0; i < count; i++) {
        const int64_t reach = (int64_t)o->radius + r[i];
        if (llabs((int64_t)c[i][0] - o->place.x) <= reach && llabs((int64_t)c[i][1] - o->place.y) <= reach
            && llabs((int64_t)c[i][2] - o->place.z) <= reach)
            return i;
    }
    return -1;
}

static int64_t Clamp64(__int128 v)
{
    return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : (int64_t)v;
}

// World point into the node's frame: R^T (p - t), rounded.
static void ToNode(const FixedMatrix& m, const int32_t p[3], int64_t out[3])
{
    const int64_t d[3] = { (int64_t)p[0] - m.m[0][3], (int64_t)p[1] - m.m[1][3], (int64_t)p[2] - m.m[2][3] };
    for (int c = 0; c < 3; c++)
        out[c] = (m.m[0][c] * d[0] + m.m[1][c] * d[1] + m.m[2][c] * d[2] + (1 << 21)) >> 22;
}

// Node direction into the world (rotation only). Sums of pushes from model
// data are not bounded, so the products are wide.
static void Rotate(const FixedMatrix& m, const int64_t v[3], int64_t out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = Clamp64(((__int128)m.m[r][0] * v[0] + (__int128)m.m[r][1] * v[1] + (__int128)m.m[r][2] * v[2]) >> 22);
}

static int64_t Dot(const VolumePlane& p, const int64_t c[3])
{
    return Clamp64((__int128)p.normal[0] * c[0] + (__int128)p.normal[1] * c[1] + (__int128)p.normal[2] * c[2]);
}

static int BoxOverlap(const int64_t c[3], int64_t r, const int32_t box[6], int64_t grow)
{
    for (int a = 0; a < 3; a++)
        if (c[a] + r < box[2 * a] - grow || c[a] - r > box[2 * a + 1] + grow) return 0;
    return 1;
}

static void AddRegion(Dcb* building, int32_t node, int32_t value, int32_t ordinal)
{
    CollState.regionBits |= (uint32_t)(value ^ 6);
    if (CollState.regionCount != -1 && CollState.regionCount < REGION_ENTRIES && ordinal < REGION_ORDINALS)
        CollState.regions[CollState.regionCount++] = coll_RegionEntry((int32_t)(building - DItems), node);
}

static int DoorSkipped(const Dcb* o, int32_t node)
{
    if (Kind(o) != ITEM_BUILDING) return 0;
    const int32_t doors = item_DoorCount(o->def), first = item_FirstDoorNode(o->def);
    if (doors <= 0 || node < first || node >= first + doors) return 0;
    const DoorPart* part = door_Part(o->first_door + node - first);
    return part && (part->state == DOOR_OPENING || part->state == DOOR_OPEN);
}

static BinAngle AngleOf(double y, double x)
{
    return (BinAngle)llround(atan2(y, x) * (2147483648.0 / 3.14159265358979323846));
}

// The ladder of a touched type-4 volume: its foot below the sphere, its top
// 1.0 under the volume's top, its facing from the volume's first plane.
static void NoteLadder(const Dcb* o, const FixedMatrix& m, const CollisionVolume& v, int64_t localZ)
{
    const int64_t mx = ((int64_t)v.box[0] + v.box[1]) / 2, my = ((int64_t)v.box[2] + v.box[3]) / 2;
    const int64_t foot[3] = { mx, my, localZ }, top[3] = { mx, my, (int64_t)v.box[5] - ONE_UNIT };
    int64_t wf[3], wt[3];
    Rotate(m, foot, wf);
    Rotate(m, top, wt);
    const VolumePlane& p = v.planes[0];
    const double nx = p.normal[0], ny = p.normal[1], nz = p.normal[2];
    // Negated as integers: a zero stays +0 for atan2.
    const BinAngle yaw = o->place.yaw - AngleOf((double)-(int64_t)p.normal[1], (double)-(int64_t)p.normal[0]);
    const BinAngle pitch = o->place.pitch - AngleOf(nz, sqrt(nx * nx + ny * ny));
    int32_t s, c;
    math_SinCos(yaw, &s, &c);
    CollState.ladderX = (int32_t)(o->place.x + wf[0] - (((int64_t)c * 0x6000) >> 22));
    CollState.ladderY = (int32_t)(o->place.y + wf[1] - (((int64_t)s * 0x6000) >> 22));
    CollState.ladderTop = (int32_t)(o->place.z + wt[2]);
    CollState.ladderYaw = yaw;
    CollState.ladderPitch = pitch;
}

int coll_BodyVsObject(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* o, int32_t push[4],
    uint32_t* contacts, int32_t mode)
{
    *contacts = 0;
    push[0] = push[1] = push[2] = push[3] = 0;
    if (!o || o->radius == 0 || FirstNear(centres, radii, count, o) < 0) return 0;
    const CollShape* s = ShapeOf(o);
    if (!s) return 0;
    const int building = Kind(o) == ITEM_BUILDING;
    const int32_t firstDoor = building ? item_FirstDoorNode(o->def) : 0;
    if (building) coll_DoorTouchMask(o) = 0;
    const int skipDoors = building && !(mode & COLL_PLAYER);
    int result = 0;
    int32_t ordinal = -1;
    int64_t total[3] = { 0, 0, 0 };
    for (int32_t n = 0; n < s->nodeCount; n++) {
        const CollNode& node = s->nodes[n];
        if (node.volumeCount <= 0 || !node.volumes || node.hidden) continue;
        if (skipDoors && DoorSkipped(o, n)) continue;
        int64_t primary[3] = { 0, 0, 0 }, secondary[3] = { 0, 0, 0 };
        int touched = 0;
        for (int32_t i = 0; i < count; i++) {
            int64_t c[3];
            ToNode(node.matrix, centres[i], c);
            const int64_t r = radii[i];
            if (!BoxOverlap(c, r, node.box, 0)) continue;
            const int wasTouched = touched;
            for (int32_t v = 0; v < node.volumeCount; v++) {
                const CollisionVolume& vol = node.volumes[v];
                if (vol.type == VOL_REGION) ordinal++;
                // A body on a ladder holds on to it half a unit beyond its volume.
                const int64_t grow = (mode & (COLL_ON_LADDER | COLL_REMOTE_PLAYER)) && vol.type == VOL_LADDER ? HALF_UNIT : 0;
                if (!BoxOverlap(c, r, vol.box, grow) || vol.planeCount <= 0 || !vol.planes) continue;
                int64_t s1 = FAR_BELOW, s2 = FAR_BELOW;
                int32_t i1 = 0, i2 = 0;
                int missed = 0;
                for (int32_t p = 0; p < vol.planeCount && !missed; p++) {
                    const VolumePlane& pl = vol.planes[p];
                    const int64_t sv = ((int64_t)pl.d - r - grow) * 32 + Dot(pl, c) / 2048;
                    if (sv >= 0) {
                        missed = 1;
                    } else if (sv > s1) {
                        s2 = s1;
                        i2 = i1;
                        s1 = sv;
                        i1 = p;
                    } else if (sv > s2) {
                        s2 = sv;
                        i2 = p;
                    }
                }
                if (missed) continue;
                int solid = 0;
                switch (vol.type) {
                case VOL_LADDER:
                    *contacts |= CONTACT_LADDER;
                    NoteLadder(o, node.matrix, vol, c[2]);
                    break;
                case VOL_BLOCKER: touched = 1; break;
                case VOL_MARK6: *contacts |= CONTACT_MARK6; break;
                case VOL_MARK7: *contacts |= CONTACT_MARK7; break;
                case VOL_REGION:
                    *contacts |= CONTACT_REGION;
                    if (building) AddRegion(o, n, coll_VolumeValue(&vol), ordinal);
                    break;
                case VOL_DOOR:
                    *contacts |= CONTACT_DOOR;
                    if (building && n - firstDoor >= 0 && n - firstDoor < 32)
                        coll_DoorTouchMask(o) |= 1u << (n - firstDoor);
                    break;
                case VOL_TEAM: *contacts |= CONTACT_TEAM; break;
                case VOL_HURT50: *contacts |= CONTACT_HURT50; break;
                case VOL_HURT6: *contacts |= CONTACT_HURT6; break;
                case VOL_HURT1: *contacts |= CONTACT_HURT1; break;
                case VOL_PLAYER_SOLID: solid = (mode & COLL_PLAYER) != 0; break;
                default: solid = 1; break;
                }
                if (!solid) continue;
                if ((mode & COLL_ON_LADDER) && wasTouched) continue;
                const VolumePlane& a = vol.planes[i1];
                const VolumePlane& b = vol.planes[i2];
                if (s2 + r * 32 > 0 && !(mode & COLL_ON_LADDER))
                    for (int k = 0; k < 3; k++) secondary[k] += (int64_t)b.normal[k] * s1 / 65536;
                for (int k = 0; k < 3; k++) primary[k] += (int64_t)a.normal[k] * s1 / 65536;
                touched = 1;
            }
        }
        if (!touched) continue;
        int64_t w[3];
        Rotate(node.matrix, primary, w);
        for (int k = 0; k < 3; k++) total[k] = Clamp64((__int128)total[k] + w[k]);
        if (secondary[0] || secondary[1] || secondary[2]) {
            int64_t w2[3];
            Rotate(node.matrix, secondary, w2);
            for (int k = 0; k < 2; k++)
                if (llabs(w2[k]) > llabs(total[k])) total[k] = Clamp64((__int128)total[k] + w2[k]);
        }
        result = 1;
    }
    for (int k = 0; k < 3; k++) {
        const int64_t v = (int64_t)(((__int128)total[k] + 16) >> 5);
        push[k] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    }
    return result;
}

int world_RegionTest(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* b)
{
    if (Kind(b) != ITEM_BUILDING || FirstNear(centres, radii, count, b) < 0) return 0;
    const CollShape* s = ShapeOf(b);
    if (!s) return 0;
    int found = 0;
    int32_t ordinal = -1;
    for (int32_t n = 0; n < s->nodeCount; n++) {
        const CollNode& node = s->nodes[n];
        if (node.volumeCount <= 0 || !node.volumes || node.hidden) continue;
        for (int32_t i = 0; i < count; i++) {
            int64_t c[3];
            ToNode(node.matrix, centres[i], c);
            const int64_t r = radii[i];
            if (!BoxOverlap(c, r, node.box, 0)) continue;
            for (int32_t v = 0; v < node.volumeCount; v++) {
                const CollisionVolume& vol = node.volumes[v];
                if (vol.type != VOL_REGION) continue;
                ordinal++;
                if (!BoxOverlap(c, r, vol.box, 0) || vol.planeCount <= 0 || !vol.planes) continue;
                int inside = 1;
                for (int32_t p = 0; p < vol.planeCount && inside; p++) {
                    const VolumePlane& pl = vol.planes[p];
                    if ((int64_t)pl.d - r + Dot(pl, c) / 65536 >= 0) inside = 0;
                }
                if (!inside) continue;
                AddRegion(b, n, coll_VolumeValue(&vol), ordinal);
                found = 1;
            }
        }
    }
    return found;
}

static void ResetRegions()
{
    CollState.regionBits = 0;
    CollState.regionCount = 0;
    memset(CollState.regions, 0, sizeof CollState.regions);
}

// Within a world tick the cover tests look at the static things that have a
// building's definition through a grid instead of walking the whole pool.
// The list of buildings is taken from the pool at the tick's first test and
// again after world_BuildingsChanged, or when the pool moved or changed its
// count; it holds every building at that moment in pool order (free slots
// among them: occupancy is tested at each use, so removals need no notice).
//
// Each listed building is entered in every grid cell within its reach of a
// cover test (radius + 0.5) plus a slack of 2.0 of where it stood when the
// list was taken. A test at a point marks the buildings of its own
// cell in a bit set over the pool and takes them from it in pool order, so
// the same tests run in the same order as the walk of the list; a building
// that is not marked cannot be within reach. A building that moves or grows
// beyond its slack (world_BuildingMoved) and one too wide for the grid are
// kept aside and marked by every test. Cells are 8.0 square, hashed into a
// fixed table. Outside a tick, and with a pool count beyond the pool's size,
// the tests walk the whole pool.
namespace {
enum
{
    COVER_SHIFT = 19, // 8.0 units
    COVER_BUCKETS = 2048,
    COVER_MAX_SPAN = 8, // cells a side beyond which a building is kept aside
    COVER_ENTRIES = 16384,
    COVER_WORDS = (DCB_DITEMS + 63) / 64,
    COVER_MOVED_RETAKE = 64, // buildings set aside by moves after which the list is taken again
};
const int64_t kCoverSlack = 2 * ONE_UNIT;

enum : uint8_t
{
    COVER_UNLISTED,
    COVER_IN_CELLS,
    COVER_ASIDE,
};

struct BuildingList
{
    const Dcb* pool;
    int32_t poolCount;
    uint32_t generation;
    int32_t count;
    int32_t index[DCB_DITEMS];
    // By pool index: where the building stood and its radius when entered.
    uint8_t state[DCB_DITEMS];
    int32_t x[DCB_DITEMS], y[DCB_DITEMS], radius[DCB_DITEMS];
    int32_t start[COVER_BUCKETS + 1]; // a bucket's entries: start[b] .. start[b + 1] - 1
    uint16_t entry[COVER_ENTRIES]; // pool indices
    int32_t aside[DCB_DITEMS];
    int32_t asideCount;
    int32_t movedCount; // of those aside, the ones that moved
    uint64_t found[COVER_WORDS];
};
BuildingList s_buildings;
uint32_t s_buildingGeneration = 1;
int s_buildingListOn;

static_assert(DCB_DITEMS <= 65536, "pool indices fit the grid's entries");

uint32_t CoverBucket(int64_t cx, int64_t cy)
{
    return ((uint32_t)cx * 73856093u ^ (uint32_t)cy * 19349663u) & (COVER_BUCKETS - 1);
}

// The cells a building's slackened reach covers; false when there are more
// than COVER_MAX_SPAN a side.
bool CoverCells(int32_t i, int64_t* x0, int64_t* x1, int64_t* y0, int64_t* y1)
{
    const BuildingList& l = s_buildings;
    const int64_t reach = std::max<int64_t>(0, (int64_t)l.radius[i] + HALF_UNIT) + kCoverSlack;
    *x0 = ((int64_t)l.x[i] - reach) >> COVER_SHIFT;
    *x1 = ((int64_t)l.x[i] + reach) >> COVER_SHIFT;
    *y0 = ((int64_t)l.y[i] - reach) >> COVER_SHIFT;
    *y1 = ((int64_t)l.y[i] + reach) >> COVER_SHIFT;
    return *x1 - *x0 < COVER_MAX_SPAN && *y1 - *y0 < COVER_MAX_SPAN;
}

void SetAside(int32_t i)
{
    BuildingList& l = s_buildings;
    l.state[i] = COVER_ASIDE;
    l.aside[l.asideCount++] = i;
}

// Takes the list and enters its buildings in the grid: the cells are counted
// per bucket first, then filled in pool order.
void TakeBuildings()
{
    BuildingList& l = s_buildings;
    l.pool = DItems;
    l.poolCount = DItemCount;
    l.generation = s_buildingGeneration;
    l.count = 0;
    l.asideCount = 0;
    l.movedCount = 0;
    memset(l.state, COVER_UNLISTED, sizeof l.state);
    memset(l.start, 0, sizeof l.start);
    int32_t entries = 0;
    for (int32_t i = 0; i < DItemCount; i++) {
        const Dcb* b = &DItems[i];
        if (Kind(b) != ITEM_BUILDING) continue;
        l.index[l.count++] = i;
        l.x[i] = b->place.x;
        l.y[i] = b->place.y;
        l.radius[i] = b->radius;
        int64_t x0, x1, y0, y1;
        if (!CoverCells(i, &x0, &x1, &y0, &y1) || entries + (x1 - x0 + 1) * (y1 - y0 + 1) > COVER_ENTRIES) {
            SetAside(i);
            continue;
        }
        l.state[i] = COVER_IN_CELLS;
        for (int64_t cy = y0; cy <= y1; cy++)
            for (int64_t cx = x0; cx <= x1; cx++) {
                l.start[CoverBucket(cx, cy) + 1]++;
                entries++;
            }
    }
    for (int32_t b = 0; b < COVER_BUCKETS; b++)
        l.start[b + 1] += l.start[b];
    int32_t fill[COVER_BUCKETS];
    memcpy(fill, l.start, sizeof fill);
    for (int32_t k = 0; k < l.count; k++) {
        const int32_t i = l.index[k];
        if (l.state[i] != COVER_IN_CELLS) continue;
        int64_t x0, x1, y0, y1;
        CoverCells(i, &x0, &x1, &y0, &y1);
        for (int64_t cy = y0; cy <= y1; cy++)
            for (int64_t cx = x0; cx <= x1; cx++)
                l.entry[fill[CoverBucket(cx, cy)]++] = (uint16_t)i;
    }
}

// False when the tests walk the whole pool.
bool BuildingListReady()
{
    BuildingList& l = s_buildings;
    if (!s_buildingListOn || DItemCount > DCB_DITEMS) return false;
    if (l.pool != DItems || l.poolCount != DItemCount || l.generation != s_buildingGeneration
        || l.movedCount > COVER_MOVED_RETAKE)
        TakeBuildings();
    return true;
}

// The DITEMS indices a cover test at (x, y) has to look at, in pool order,
// into out; -1 when it walks the whole pool (index = position).
int32_t BuildingsNear(int32_t x, int32_t y, int32_t out[DCB_DITEMS])
{
    if (!DItems || DItemCount <= 0) return 0;
    if (!BuildingListReady()) return -1;
    BuildingList& l = s_buildings;
    const uint32_t b = CoverBucket((int64_t)x >> COVER_SHIFT, (int64_t)y >> COVER_SHIFT);
    for (int32_t e = l.start[b]; e < l.start[b + 1]; e++)
        l.found[l.entry[e] >> 6] |= 1ull << (l.entry[e] & 63);
    for (int32_t k = 0; k < l.asideCount; k++)
        l.found[l.aside[k] >> 6] |= 1ull << (l.aside[k] & 63);
    int32_t n = 0;
    for (int32_t w = 0; w < COVER_WORDS; w++) {
        for (uint64_t bits = l.found[w]; bits; bits &= bits - 1)
            out[n++] = w * 64 + __builtin_ctzll(bits);
        l.found[w] = 0;
    }
    return n;
}
} // namespace

void world_BuildingsChanged()
{
    s_buildingGeneration++;
}

void world_UseBuildingList(int on)
{
    s_buildingListOn = on;
    world_BuildingsChanged();
}

void world_BuildingMoved(const Dcb* o)
{
    BuildingList& l = s_buildings;
    if (!o || !s_buildingListOn || l.pool != DItems || l.generation != s_buildingGeneration || !DItems)
        return;
    if (o < DItems || o >= DItems + l.poolCount) return;
    const int32_t i = (int32_t)(o - DItems);
    if (l.state[i] != COVER_IN_CELLS) return;
    const int64_t dx = llabs((int64_t)o->place.x - l.x[i]), dy = llabs((int64_t)o->place.y - l.y[i]);
    const int64_t grown = std::max<int64_t>(0, (int64_t)o->radius - l.radius[i]);
    if (std::max(dx, dy) + grown <= kCoverSlack) return;
    SetAside(i);
    l.movedCount++;
}

// The region tests of a sphere of radius 0.5 at the point against the
// buildings of DITEMS in pool order, passing over skip.
static void RegionTestsAt(int32_t x, int32_t y, int32_t z, const Dcb* skip)
{
    const int32_t centre[1][4] = { { x, y, z, 0 } };
    const int32_t radius[1] = { (int32_t)HALF_UNIT };
    int32_t nearby[DCB_DITEMS];
    const int32_t n = BuildingsNear(x, y, nearby);
    for (int32_t k = 0; k < (n < 0 ? DItemCount : n); k++) {
        Dcb* b = &DItems[n < 0 ? k : nearby[k]];
        // A building far from the point is passed over before its
        // definition is looked at: the region test's own first step.
        if (b == skip || FirstNear(centre, radius, 1, b) < 0) continue;
        if (!b->type_index || Kind(b) != ITEM_BUILDING) continue;
        world_RegionTest(centre, radius, 1, b);
    }
}

void world_BuildingCoverAt(const FixedVec* point, uint32_t entries[REGION_ENTRIES], int32_t* count)
{
    ResetRegions();
    RegionTestsAt(point->x, point->y, point->z, nullptr);
    memcpy(entries, CollState.regions, sizeof CollState.regions);
    *count = CollState.regionCount;
}

// A building takes its own region entry when any other building stands.
static int OtherBuildingStands(const Dcb* o)
{
    if (!DItems || DItemCount <= 0) return 0;
    const int32_t* list = BuildingListReady() ? s_buildings.index : nullptr;
    const int32_t n = list ? s_buildings.count : DItemCount;
    for (int32_t k = 0; k < n; k++) {
        const Dcb* b = &DItems[list ? list[k] : k];
        if (b != o && b->type_index && Kind(b) == ITEM_BUILDING) return 1;
    }
    return 0;
}

void world_UpdateBuildingCover(Dcb* o)
{
    if (!o) return;
    ResetRegions();
    o->flags &= ~DCB_INDOORS;
    const int local = o == LocalPlayer.object;
    if (local) LocalIndoorBits = 0;
    if (Kind(o) != ITEM_BUILDING)
        RegionTestsAt(o->place.x, o->place.y, o->place.z, o);
    else if (OtherBuildingStands(o))
        CollState.regions[0] = coll_OwnRegion(o);
    memcpy(o->region_entries, CollState.regions, sizeof CollState.regions);
    if (local) LocalIndoorBits = (int32_t)CollState.regionBits;
    if (CollState.regionBits & 0x2) o->flags |= DCB_INDOORS;
}
