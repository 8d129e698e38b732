// Stand-ins of the AI alarm lists: see alarm.h.
#include "world/alarm.h"

#include "core/svclog.h"

void alarm_ClearAll()
{
    svclog_Add("alarm_ClearAll");
}

void alarm_ResetCount()
{
    svclog_Add("alarm_ResetCount");
}

void world_AddAlarmZone(
    const FixedVec*, int32_t halfSize, int32_t value, int32_t flags, Dcb*, int32_t lifetime)
{
    svclog_Add("world_AddAlarmZone %d %d %d %d", (int)halfSize, (int)value, (int)flags, (int)lifetime);
}
