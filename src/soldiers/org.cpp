#include "soldiers/org.h"

#include "soldiers/troop.h"
#include "world/itemdef.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/segment.h"

void org_InitFixedOrients() { }

enum
{
    SUPPORT_REACH = 0x4000,
};

int32_t org_SupportHeight(Dcb* o, int32_t dx, int32_t dy, int32_t dz, int32_t step, int32_t all)
{
    (void)step;
    o->support = nullptr;
    const int32_t x = o->place.x + dx, y = o->place.y + dy;
    int32_t result = (o->flags & DCB_INDOORS) ? 0 : polytrn_HeightAtSmooth(x, y);
    Dcb** list = (Dcb**)o->near_first;
    if (!list || o->near_count <= 0) return result;
    // Looked for from a quarter unit above, the most a body sinks in a tick,
    // so that a body that sank into what it landed on still finds its top.
    const FixedVec from = { x, y, o->place.z + dz + SUPPORT_REACH };
    for (int32_t i = 0; i < o->near_count; i++) {
        Dcb* p = list[i];
        if (!p || !p->def || (p->def->attrib & ITEMA_POWERUP) || (!all && !(p->def->attrib & ITEMA_LANDABLE))) continue;
        const FixedVec to = { x, y, result };
        SegmentTest seg;
        if (from.z <= result || coll_InitSegment(&seg, &from, &to, 0)) continue;
        seg.excluded[0] = o;
        if (coll_ObjectBlocks(p, 1, &seg, 1) != 0 || !seg.hit) continue;
        const int32_t top = from.z - seg.hitDistance;
        if (top >= result) {
            result = top;
            o->support = p;
        }
    }
    return result;
}

// Ground velocity keeps 7/8 a tick; what is left below 9 stops.
static int32_t Settle(int32_t v)
{
    v = v * 7 / 8;
    return v > -9 && v < 9 ? 0 : v;
}

void org_PlayerTick(Dcb* o)
{
    if (!o || !o->type_index || (o->flags & DCB_INACTIVE)) return;
    o->prev_place = o->place;
    const uint32_t input = o->flags2;
    const uint32_t speed = (input >> INPUT_SPEED_SHIFT) & 3;
    const int airborne = (o->flags & DCB_AIRBORNE) != 0;
    if (airborne) {
        o->velocity.x -= o->velocity.x / 64;
        o->velocity.y -= o->velocity.y / 64;
    } else {
        o->velocity.x = Settle(o->velocity.x);
        o->velocity.y = Settle(o->velocity.y);
    }
    o->velocity.z -= 0xD0;
    if (o->velocity.z < -0x4000) o->velocity.z = -0x4000;
    int32_t mx = 0, my = 0;
    if (speed && !airborne && !(o->flags & DCB_NOT_ALIVE)) {
        // Direction 0 is ahead, then counter-clockwise by eighths of a turn.
        const BinAngle along = o->place.yaw + (BinAngle)((input & 7) * 0x20000000u);
        int32_t s, c;
        math_SinCos(along, &s, &c);
        const int64_t step = speed == 2 ? ORG_WALK_STEP : ORG_RUN_STEP;
        mx = (int32_t)((step * c) >> 22);
        my = (int32_t)((step * s) >> 22);
    }
    dcb_Heading(o) = (int32_t)o->place.yaw;
    o->place.x += o->velocity.x + mx;
    o->place.y += o->velocity.y + my;
    o->place.z += o->velocity.z;
    o->place.z -= ORG_ROOT_HEIGHT;
    const int32_t h = move_MoveWithCollision(o, ORG_ROOT_HEIGHT, ORG_TOP_HEIGHT);
    o->place.z += ORG_ROOT_HEIGHT;
    if (h < 1) {
        o->place.z -= h;
        o->velocity.z = 0;
        o->flags &= ~DCB_AIRBORNE;
    } else if (h > 0xF000) {
        o->flags |= DCB_AIRBORNE;
    }
    move_BuildTransform(o);
}
