#include "frontend/newgame.h"

#include "core/svclog.h"

int32_t newgame_BackLoadout(void*, int32_t value)
{
    return svclog_Used("newgame_BackLoadout", value);
}

int32_t newgame_LoadGame(void*, int32_t value)
{
    return svclog_Used("newgame_LoadGame", value);
}

int32_t newgame_BriefingScroll(void*, int32_t)
{
    return 0;
}

int32_t newgame_BriefingAdjust(void*, int32_t value)
{
    return svclog_Used("newgame_BriefingAdjust", value);
}

int32_t newgame_StepIa(void*, int32_t value)
{
    return svclog_Used("newgame_StepIa", value);
}

int32_t newgame_StepCamp(void*, int32_t value)
{
    return svclog_Used("newgame_StepCamp", value);
}

int32_t newgame_StepAll(void*, int32_t value)
{
    return svclog_Used("newgame_StepAll", value);
}

int32_t newgame_ScrollIa(void*, int32_t)
{
    return 0;
}

int32_t newgame_ScrollCamp(void*, int32_t)
{
    return 0;
}

int32_t newgame_ScrollAll(void*, int32_t)
{
    return 0;
}

int32_t newgame_HoverInIa(void*, int32_t value)
{
    return svclog_Used("newgame_HoverInIa", value);
}

int32_t newgame_HoverInCamp(void*, int32_t value)
{
    return svclog_Used("newgame_HoverInCamp", value);
}

int32_t newgame_HoverOut(void*, int32_t value)
{
    return svclog_Used("newgame_HoverOut", value);
}

int32_t newgame_Start(void*, int32_t value)
{
    return svclog_Used("newgame_Start", value);
}

int32_t newgame_LoadSavedGame(void*, int32_t value)
{
    return svclog_Used("newgame_LoadSavedGame", value);
}

int32_t newgame_PreStartJump(void*, int32_t value)
{
    return svclog_Used("newgame_PreStartJump", value);
}

int32_t newgame_ChangeLoadout(void*, int32_t value)
{
    return svclog_Used("newgame_ChangeLoadout", value);
}

int32_t newgame_InitLoadGame(void*, int32_t)
{
    return svclog_Opened("newgame_InitLoadGame");
}

int32_t newgame_ExitLoadGame(void*, int32_t value)
{
    return svclog_Used("newgame_ExitLoadGame", value);
}

int32_t newgame_SetLoadGame(void*, int32_t value)
{
    return svclog_Used("newgame_SetLoadGame", value);
}

int32_t newgame_LoadGameStart(void*, int32_t value)
{
    return svclog_Used("newgame_LoadGameStart", value);
}

int32_t newgame_LoadGameImage(void*, int32_t value)
{
    return svclog_Used("newgame_LoadGameImage", value);
}
