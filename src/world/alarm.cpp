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
