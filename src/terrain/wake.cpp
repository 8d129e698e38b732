// Stand-ins of the water wakes: see wake.h.
#include "terrain/wake.h"

#include "core/svclog.h"

void wake_Add(int32_t x, int32_t y, float strength)
{
    svclog_Add("wake_Add %d %d %.3f", x, y, (double)strength);
}

void wake_Init()
{
    svclog_Add("wake_Init");
}

void wake_Release()
{
    svclog_Add("wake_Release");
}
