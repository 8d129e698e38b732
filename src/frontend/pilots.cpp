#include "frontend/pilots.h"

#include "core/svclog.h"

int32_t pilots_ChangeScreen(void*, int32_t value)
{
    return svclog_Used("pilots_ChangeScreen", value);
}

int32_t pilots_Init(void*, int32_t)
{
    return svclog_Opened("pilots_Init");
}

int32_t pilots_ChangePlayer(void*, int32_t value)
{
    return svclog_Used("pilots_ChangePlayer", value);
}

int32_t pilots_DeletePlayer(void*, int32_t value)
{
    return svclog_Used("pilots_DeletePlayer", value);
}

int32_t pilots_ChangeFace(void*, int32_t value)
{
    return svclog_Used("pilots_ChangeFace", value);
}

int32_t pilots_ChangeCharacter(void*, int32_t value)
{
    return svclog_Used("pilots_ChangeCharacter", value);
}

int32_t pilots_AutoReload(void*, int32_t value)
{
    return svclog_Used("pilots_AutoReload", value);
}

int32_t pilots_AutoCry(void*, int32_t value)
{
    return svclog_Used("pilots_AutoCry", value);
}

int32_t pilots_ChangeLoadout(void*, int32_t value)
{
    return svclog_Used("pilots_ChangeLoadout", value);
}
