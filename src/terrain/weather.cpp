// Stand-ins of the weather: see weather.h.
#include "terrain/weather.h"

#include "core/svclog.h"

void weather_SetMode(int32_t mode)
{
    svclog_Add("weather_SetMode %d", mode);
}

void weather_Create()
{
    svclog_Add("weather_Create");
}

void weather_FollowPoint(int32_t x, int32_t y, int32_t z)
{
    svclog_Add("weather_FollowPoint %d %d %d", x, y, z);
}

void weather_Free()
{
    svclog_Add("weather_Free");
}
