#include "frontend/mpscreen.h"

#include "core/svclog.h"
#include "frontend/mpgame.h"

int32_t mpscreen_Back(void*, int32_t value)
{
    return svclog_Used("mpscreen_Back", value);
}

int32_t mpscreen_JoinGame(void*, int32_t value)
{
    return svclog_Used("mpscreen_JoinGame", value);
}

int32_t mpscreen_SelectTeam(void*, int32_t value)
{
    return svclog_Used("mpscreen_SelectTeam", value);
}

int32_t mpscreen_Search(void*, int32_t value)
{
    return svclog_Used("mpscreen_Search", value);
}

int32_t mpscreen_JoinSelect(void*, int32_t value)
{
    return svclog_Used("mpscreen_JoinSelect", value);
}

int32_t mpscreen_SearchPump(void*, int32_t)
{
    return 0;
}

int32_t mpscreen_StartHosting(void*, int32_t value)
{
    return svclog_Used("mpscreen_StartHosting", value);
}

int32_t mpscreen_HostSelectMission(void*, int32_t value)
{
    return svclog_Used("mpscreen_HostSelectMission", value);
}

int32_t mpscreen_StartDelay(void*, int32_t value)
{
    return svclog_Used("mpscreen_StartDelay", value);
}

int32_t mpscreen_Replay(void*, int32_t value)
{
    return svclog_Used("mpscreen_Replay", value);
}

int32_t mpscreen_MaxPlayers(void*, int32_t value)
{
    return svclog_Used("mpscreen_MaxPlayers", value);
}

int32_t mpscreen_InternetSpeed(void*, int32_t value)
{
    return svclog_Used("mpscreen_InternetSpeed", value);
}

int32_t mpscreen_ZqLogin(void*, int32_t value)
{
    return svclog_Used("mpscreen_ZqLogin", value);
}

int32_t mpscreen_Skins(void*, int32_t value)
{
    return svclog_Used("mpscreen_Skins", value);
}

int32_t mpscreen_Dedicated(void*, int32_t value)
{
    return svclog_Used("mpscreen_Dedicated", value);
}

int32_t mpscreen_GameScroll(void*, int32_t)
{
    return 0;
}

int32_t mpscreen_Difficulty(void*, int32_t value)
{
    return svclog_Used("mpscreen_Difficulty", value);
}

int32_t mpscreen_GameListStep(void*, int32_t value)
{
    return svclog_Used("mpscreen_GameListStep", value);
}

int32_t mpscreen_WeaponAvail(void*, int32_t value)
{
    return svclog_Used("mpscreen_WeaponAvail", value);
}

int32_t mpscreen_WeaponScroll(void*, int32_t)
{
    return 0;
}

int32_t mpscreen_WeaponListStep(void*, int32_t value)
{
    return svclog_Used("mpscreen_WeaponListStep", value);
}

int32_t mpscreen_InitHost(void*, int32_t)
{
    return svclog_Opened("mpscreen_InitHost");
}

int32_t mpscreen_Uninit(void*, int32_t)
{
    return svclog_Opened("mpscreen_Uninit");
}

int32_t mpscreen_Init(void*, int32_t)
{
    // The connection type is the one part of the screen's set-up built.
    mp_InitScreen();
    return svclog_Opened("mpscreen_Init");
}
