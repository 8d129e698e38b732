// Stand-ins of the credits screen: see credits.h.
#include "frontend/credits.h"

#include "core/svclog.h"

int32_t credits_InitCallback(void*, int32_t)
{
    svclog_Add("credits_InitCallback");
    return 0;
}

int32_t credits_RenderCallback(void*, int32_t)
{
    return 0;
}

int32_t credits_BackCallback(void*, int32_t value)
{
    if (value) svclog_Add("credits_BackCallback %d", (int)value);
    return 1;
}
