// Stand-ins of the pre-game screen: see premenu.h.
#include "frontend/premenu.h"

#include "core/svclog.h"

int32_t premenu_InitPreGame(void*, int32_t)
{
    svclog_Add("premenu_InitPreGame");
    return 0;
}

int32_t premenu_PumpPreGame(void*, int32_t)
{
    return 0;
}

int32_t premenu_PreAccept(void*, int32_t value)
{
    if (value) svclog_Add("premenu_PreAccept %d", (int)value);
    return 1;
}
