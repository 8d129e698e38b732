/*
 * Turns loud events into boxes, kept in two lists or in a table of timed zones. world_RaiseAlarm
 * picks the store from the flags and the selector, and Row builds the box for all of them. List
 * rows fill up from the start to a counter, while a zone row is in use as long as its lifetime is
 * not 0, so zones may lie anywhere in their table.
 */
#include "world/alarm.h"

#include <cstring>

#include "core/netgame.h"

AlarmRow AlarmList1[ALARM_ROWS];
AlarmRow AlarmList2[ALARM_ROWS];
int32_t AlarmList1Count;
int32_t AlarmList2Count;
AlarmRow AlarmZones[ALARM_ROWS];

// A coordinate moved by d, held inside the 32-bit range.
static int32_t Edge(int32_t v, int64_t d)
{
    // Summed in 64 bits: 2147483000 + 65536 is held at 2147483647 instead of wrapping round to a
    // negative edge.
    const int64_t r = (int64_t)v + d;
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

static AlarmRow Row(int32_t x, int32_t y, int32_t z, int32_t d, int32_t value, int32_t flags, Dcb* owner)
{
    AlarmRow r = {};
    r.flags = flags;
    r.value = value;
    r.xMin = Edge(x, -(int64_t)d);
    r.xMax = Edge(x, d);
    r.yMin = Edge(y, -(int64_t)d);
    r.yMax = Edge(y, d);
    r.zMin = Edge(z, -(int64_t)d);
    r.zMax = Edge(z, d);
    r.owner = owner;
    return r;
}

void alarm_ClearAll()
{
    for (AlarmRow& r : AlarmZones)
        r.lifetime = 0;
}

void alarm_ResetCount()
{
    AlarmList2Count = 0;
}

void world_ClearAlarms()
{
    AlarmList1Count = 0;
}

void world_AddAlarmZone(
    const FixedVec* c, int32_t halfSize, int32_t value, int32_t flags, Dcb* owner, int32_t lifetime)
{
    if (!LocalServer || !c || lifetime <= 0) return;
    for (AlarmRow& r : AlarmZones) {
        if (r.lifetime != 0) continue;
        r = Row(c->x, c->y, c->z, halfSize, value, flags, owner);
        // Row gives back a lifetime of 0, so this has to follow the copy, or the new zone would
        // still count as free.
        r.lifetime = lifetime;
        return;
    }
}

void world_RaiseAlarm(
    int32_t x, int32_t y, int32_t z, int32_t d, int32_t value, int32_t flags, int32_t selector, Dcb* owner)
{
    if (!LocalServer) return;
    if (flags & ALARM_ZONE_FLAG) {
        const FixedVec c = { x, y, z };
        world_AddAlarmZone(&c, d, value, flags, owner, ALARM_ZONE_LIFETIME);
        return;
    }
    AlarmRow* list = selector ? AlarmList2 : AlarmList1;
    int32_t* count = selector ? &AlarmList2Count : &AlarmList1Count;
    if (*count < 0 || *count >= ALARM_ROWS) return;
    list[(*count)++] = Row(x, y, z, d, value, flags, owner);
}

void world_AgeAlarmZones()
{
    for (AlarmRow& r : AlarmZones)
        if (r.lifetime != 0) r.lifetime--;
}

int32_t alarm_ZonesInUse()
{
    int32_t n = 0;
    for (const AlarmRow& r : AlarmZones)
        n += r.lifetime != 0;
    return n;
}
