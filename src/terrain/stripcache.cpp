// Stand-ins of the strip buffers: see stripcache.h.
#include "terrain/stripcache.h"

#include "core/svclog.h"

int32_t StripLocks[4][2];
int32_t StripDetailDensity;

void stripcache_SetLocks(const int32_t* topLeft, const int32_t* topRight, const int32_t* bottomLeft,
    const int32_t* bottomRight)
{
    const int32_t* pairs[4] = { topLeft, topRight, bottomLeft, bottomRight };
    for (int q = 0; q < 4; q++)
        for (int a = 0; a < 2; a++)
            StripLocks[q][a] = pairs[q] ? pairs[q][a] : 0;
}

void stripcache_SetDetailDensity(int32_t density)
{
    StripDetailDensity = density;
}

void stripcache_CreateAll()
{
    svclog_Add("stripcache_CreateAll");
}

void stripcache_ReleaseAll()
{
    svclog_Add("stripcache_ReleaseAll");
}

void stripcache_RecreateAll()
{
    svclog_Add("stripcache_RecreateAll");
}
