#include "world/pathstep.h"

#include <cstdlib>

#include "mission/event.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/dev.h"

namespace {

const int32_t UNIT = 0x10000;

// The marker the path stands at, with its index put back in range: an index
// from a save or a script past the group's end starts the group over.
const Dcb* CurrentMarker(ItemAiData* ai, const MissionPath** pathOut)
{
    const MissionPath* path = ai->path_group > 0 ? mission_Path(ai->path_group) : nullptr;
    const int32_t count = path ? (path->count < 0 ? 0 : path->count > BMS_PATH_MARKERS ? BMS_PATH_MARKERS : path->count)
                               : 0;
    if (count == 0 || !MarkerItems) return nullptr;
    if (ai->path_start < 0 || ai->path_start >= count) ai->path_start = 0;
    const int32_t m = path->markers[ai->path_start];
    if (m < 0 || m >= MarkerCount || m >= DCB_MARKERS) return nullptr;
    if (pathOut) *pathOut = path;
    return &MarkerItems[m];
}

int32_t Count(const MissionPath* path)
{
    return path->count < 0 ? 0 : path->count > BMS_PATH_MARKERS ? BMS_PATH_MARKERS : path->count;
}

} // namespace

int32_t obj_PathStep(Dcb* o, BinAngle* yaw, int32_t* distance, int32_t* radius, BinAngle* heading)
{
    ItemAiData* ai = o ? o->ai_data : nullptr;
    if (!ai) return 0;
    switch (ai->order_pending) {
    case PATH_MARKERS: {
        const Dcb* m = CurrentMarker(ai, nullptr);
        if (!m) return 0;
        const int64_t dx = (int64_t)m->place.x - o->place.x, dy = (int64_t)m->place.y - o->place.y;
        const int64_t ax = llabs(dx), ay = llabs(dy);
        const int64_t d = ax > ay ? ax + ay / 2 : ay + ax / 2;
        if (yaw) *yaw = dev_Angle((double)dy, (double)dx);
        if (distance) *distance = d > INT32_MAX ? INT32_MAX : (int32_t)d;
        if (radius) *radius = m->radius;
        if (heading) *heading = m->place.yaw;
        return 1;
    }
    case PATH_STAY:
        if (distance) *distance = 0;
        if (radius) *radius = UNIT;
        return 1;
    default:
        // The modes that go to or follow an object need a path object no
        // order of ours gives yet.
        return 0;
    }
}

int32_t obj_PathReached(Dcb* o, int32_t distance, int32_t radius)
{
    ItemAiData* ai = o ? o->ai_data : nullptr;
    if (!ai || ai->order_pending != PATH_MARKERS) return 0;
    const int64_t speed = llabs((int64_t)dcb_Speed(o));
    if (distance > radius && (int64_t)distance >= 2 * speed) return 0;
    const MissionPath* path = nullptr;
    if (!CurrentMarker(ai, &path)) return 0;
    event_SetGroupClassFact(o->team, ai->path_group, ai->path_start);
    event_SetUnitClassFact(o->mission_id, ai->path_group, ai->path_start);
    int32_t next = ai->path_start + 1;
    if (next >= Count(path)) {
        // A one-way group ends at its last marker.
        if (path->flags & 1) {
            ai->order_pending = PATH_NONE;
            ai->path_group = 0;
            return 1;
        }
        next = 0;
    }
    ai->path_start = next;
    return 1;
}

void obj_PathClear(Dcb* o)
{
    if (!o || !o->ai_data) return;
    o->ai_data->order_pending = PATH_NONE;
}
