// Stand-ins of the water: see water.h.
#include "render/water.h"

#include "core/svclog.h"

void water_PoolInit()
{
    svclog_Add("water_PoolInit");
}

void water_PoolFree()
{
    svclog_Add("water_PoolFree");
}

void water_FreeTargets()
{
    svclog_Add("water_FreeTargets");
}

void water_UpdateReflection()
{
    svclog_Add("water_UpdateReflection");
}

void water_Draw(int32_t side)
{
    svclog_Add("water_Draw %d", side);
}
