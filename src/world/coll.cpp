#include "world/coll.h"

#include <cstdlib>
#include <cstring>

#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

const CollShape* (*coll_ShapeOf)(Dcb* object);
CollState_t CollState;
int32_t LocalIndoorBits;

static const int64_t HALF_UNIT = 0x8000;

static int32_t Kind(const Dcb* o)
{
    return o && o->def ? o->def->kind : 0;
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

// World point into the node's frame: R^T (p - t), rounded.
static void ToNode(const FixedMatrix& m, const int32_t p[3], int64_t out[3])
{
    const int64_t d[3] = { (int64_t)p[0] - m.m[0][3], (int64_t)p[1] - m.m[1][3], (int64_t)p[2] - m.m[2][3] };
    for (int c = 0; c < 3; c++)
        out[c] = (m.m[0][c] * d[0] + m.m[1][c] * d[1] + m.m[2][c] * d[2] + (1 << 21)) >> 22;
}

static void Rotate(const FixedMatrix& m, const int64_t v[3], int64_t out[3])
{
    for (int r = 0; r < 3; r++) out[r] = (m.m[r][0] * v[0] + m.m[r][1] * v[1] + m.m[r][2] * v[2]) >> 22;
}

static int BoxOverlap(const int64_t c[3], int64_t r, const int32_t box[6])
{
    for (int a = 0; a < 3; a++)
        if (c[a] + r < box[2 * a] || c[a] - r > box[2 * a + 1]) return 0;
    return 1;
}

static void AddRegion(Dcb* building, int32_t node, int32_t value, int32_t ordinal)
{
    CollState.regionBits |= (uint32_t)(value ^ 6);
    if (CollState.regionCount != -1 && CollState.regionCount < REGION_ENTRIES && ordinal < REGION_ORDINALS) {
        const int32_t index = (int32_t)(building - DItems);
        CollState.regions[CollState.regionCount++] = ((uint32_t)(index & 0xFFF) << 20) | ((uint32_t)(node & 0x1F) << 12);
    }
}

static int DoorSkipped(const Dcb* o, const CollShape* s, int32_t node)
{
    if (Kind(o) != ITEM_BUILDING || s->doorCount <= 0 || o->first_door < 0) return 0;
    if (node < s->firstDoor || node >= s->firstDoor + s->doorCount) return 0;
    const DoorPart* part = door_Part(o->first_door + node - s->firstDoor);
    return part && (part->state == DOOR_OPENING || part->state == DOOR_OPEN);
}

int coll_BodyVsObject(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* o, int32_t push[4],
    uint32_t* contacts, int32_t mode)
{
    *contacts = 0;
    push[0] = push[1] = push[2] = push[3] = 0;
    if (!o || o->radius == 0 || FirstNear(centres, radii, count, o) < 0) return 0;
    const CollShape* s = coll_ShapeOf ? coll_ShapeOf(o) : nullptr;
    if (!s || s->nodeCount <= 0 || !s->nodes) return 0;
    const int building = Kind(o) == ITEM_BUILDING;
    int result = 0;
    int32_t ordinal = -1;
    int64_t total[3] = { 0, 0, 0 };
    for (int32_t n = 0; n < s->nodeCount; n++) {
        const CollNode& node = s->nodes[n];
        if (node.volumeCount <= 0 || node.hidden) continue;
        if (!(mode & COLL_PLAYER) && DoorSkipped(o, s, n)) continue;
        int64_t primary[3] = { 0, 0, 0 }, secondary[3] = { 0, 0, 0 };
        int touched = 0;
        for (int32_t i = 0; i < count; i++) {
            int64_t c[3];
            ToNode(node.matrix, centres[i], c);
            const int64_t r = radii[i];
            if (!BoxOverlap(c, r, node.box)) continue;
            const int wasTouched = touched;
            for (int32_t v = 0; v < node.volumeCount; v++) {
                const CollVolume& vol = node.volumes[v];
                if (vol.type == VOL_REGION) ordinal++;
                const int ladder = (mode & (COLL_ON_LADDER | COLL_REMOTE_PLAYER)) && vol.type == VOL_LADDER;
                int32_t box[6];
                memcpy(box, vol.box, sizeof box);
                const int64_t grow = ladder ? HALF_UNIT : 0;
                for (int a = 0; a < 3; a++) {
                    box[2 * a] = (int32_t)(box[2 * a] - grow);
                    box[2 * a + 1] = (int32_t)(box[2 * a + 1] + grow);
                }
                if (!BoxOverlap(c, r, box)) continue;
                int64_t s1 = -((int64_t)1 << 30), s2 = s1;
                int32_t i1 = 0, i2 = 0;
                int missed = vol.planeCount <= 0 || !vol.planes;
                for (int32_t p = 0; p < vol.planeCount && !missed; p++) {
                    const CollPlane& pl = vol.planes[p];
                    const int64_t dot = pl.normal[0] * c[0] + pl.normal[1] * c[1] + pl.normal[2] * c[2];
                    const int64_t sv = ((int64_t)pl.d - r - grow) * 32 + dot / 2048;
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
                case VOL_LADDER: *contacts |= CONTACT_LADDER; break;
                case VOL_BLOCKER: touched = 1; break;
                case VOL_MARK6: *contacts |= CONTACT_MARK6; break;
                case VOL_MARK7: *contacts |= CONTACT_MARK7; break;
                case VOL_REGION:
                    *contacts |= CONTACT_REGION;
                    if (building) AddRegion(o, n, vol.value, ordinal);
                    break;
                case VOL_DOOR:
                    *contacts |= CONTACT_DOOR;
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
                const CollPlane& a = vol.planes[i1];
                const CollPlane& b = vol.planes[i2];
                if (s2 + r * 32 > 0 && !(mode & COLL_ON_LADDER))
                    for (int k = 0; k < 3; k++) secondary[k] += (int64_t)b.normal[k] * s1 / 65536;
                for (int k = 0; k < 3; k++) primary[k] += (int64_t)a.normal[k] * s1 / 65536;
                touched = 1;
            }
        }
        if (touched) {
            int64_t w[3];
            Rotate(node.matrix, primary, w);
            for (int k = 0; k < 3; k++) total[k] += w[k];
            if (secondary[0] || secondary[1] || secondary[2]) {
                int64_t w2[3];
                Rotate(node.matrix, secondary, w2);
                for (int k = 0; k < 2; k++)
                    if (llabs(w2[k]) > llabs(total[k])) total[k] += w2[k];
            }
            result = 1;
        }
    }
    for (int k = 0; k < 3; k++) push[k] = (int32_t)((total[k] + 16) >> 5);
    return result;
}

int world_RegionTest(const int32_t (*centres)[4], const int32_t* radii, int32_t count, Dcb* b)
{
    if (Kind(b) != ITEM_BUILDING || FirstNear(centres, radii, count, b) < 0) return 0;
    const CollShape* s = coll_ShapeOf ? coll_ShapeOf(b) : nullptr;
    if (!s || s->nodeCount <= 0 || !s->nodes) return 0;
    int found = 0;
    int32_t ordinal = -1;
    for (int32_t n = 0; n < s->nodeCount; n++) {
        const CollNode& node = s->nodes[n];
        if (node.volumeCount <= 0 || node.hidden) continue;
        for (int32_t i = 0; i < count; i++) {
            int64_t c[3];
            ToNode(node.matrix, centres[i], c);
            const int64_t r = radii[i];
            if (!BoxOverlap(c, r, node.box)) continue;
            for (int32_t v = 0; v < node.volumeCount; v++) {
                const CollVolume& vol = node.volumes[v];
                if (vol.type != VOL_REGION) continue;
                ordinal++;
                if (!BoxOverlap(c, r, vol.box) || vol.planeCount <= 0 || !vol.planes) continue;
                int inside = 1;
                for (int32_t p = 0; p < vol.planeCount && inside; p++) {
                    const CollPlane& pl = vol.planes[p];
                    const int64_t dot = pl.normal[0] * c[0] + pl.normal[1] * c[1] + pl.normal[2] * c[2];
                    if ((int64_t)pl.d - r + dot / 65536 >= 0) inside = 0;
                }
                if (!inside) continue;
                AddRegion(b, n, vol.value, ordinal);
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

void world_BuildingCoverAt(const FixedVec* point, uint32_t entries[REGION_ENTRIES], int32_t* count)
{
    ResetRegions();
    const int32_t centre[1][4] = { { point->x, point->y, point->z, 0 } };
    const int32_t radius[1] = { (int32_t)HALF_UNIT };
    for (int32_t i = 0; DItems && i < DItemCount; i++)
        if (DItems[i].type_index && Kind(&DItems[i]) == ITEM_BUILDING) world_RegionTest(centre, radius, 1, &DItems[i]);
    memcpy(entries, CollState.regions, sizeof CollState.regions);
    *count = CollState.regionCount;
}

void world_UpdateBuildingCover(Dcb* o)
{
    if (!o) return;
    ResetRegions();
    o->flags &= ~DCB_INDOORS;
    const int local = o == LocalPlayer.object;
    if (local) LocalIndoorBits = 0;
    const int32_t centre[1][4] = { { o->place.x, o->place.y, o->place.z, 0 } };
    const int32_t radius[1] = { (int32_t)HALF_UNIT };
    for (int32_t i = 0; DItems && i < DItemCount; i++) {
        Dcb* b = &DItems[i];
        if (b == o || !b->type_index || Kind(b) != ITEM_BUILDING) continue;
        if (Kind(o) == ITEM_BUILDING)
            CollState.regions[0] = o->region_entries[0];
        else
            world_RegionTest(centre, radius, 1, b);
    }
    memcpy(o->region_entries, CollState.regions, sizeof CollState.regions);
    if (local) LocalIndoorBits = (int32_t)CollState.regionBits;
    if (CollState.regionBits & 0x2) o->flags |= DCB_INDOORS;
}
