// Stand-ins of the wind: see wind.h.
#include "terrain/wind.h"

#include "core/svclog.h"

MissionWind_t MissionWind;

void wind_Set(int32_t direction, int32_t strength)
{
    svclog_Add("wind_Set %d %d", direction, strength);
}

void wind_Randomize()
{
    svclog_Add("wind_Randomize");
}

void wind_Stop()
{
    svclog_Add("wind_Stop");
}
