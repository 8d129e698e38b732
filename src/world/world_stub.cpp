// Stand-ins: see world_stub.h.
#include "world/world_stub.h"

#include "core/svclog.h"

// Each function here just writes its own name to the service log; no alarm or spawn point changes.
void alarm_ClearAll()
{
    svclog_Add("alarm_ClearAll");
}

void world_ClearAlarms()
{
    svclog_Add("world_ClearAlarms");
}

void alarm_ResetCount()
{
    svclog_Add("alarm_ResetCount");
}

void world_BuildSpawnPoints()
{
    svclog_Add("world_BuildSpawnPoints");
}
