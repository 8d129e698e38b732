// Stand-ins of the cinematic player: see cine.h.
#include "mission/cine.h"

#include "core/gamestate.h"
#include "core/svclog.h"

void cine_Load()
{
    svclog_Add("cine_Load");
}

void cine_Stop()
{
    svclog_Add("cine_Stop");
}

void cine_LoadMissionCinematics(int32_t full)
{
    svclog_Add("cine_LoadMissionCinematics %d", full);
}

void cine_FreeTargets()
{
    svclog_Add("cine_FreeTargets");
}

void cine_FreeData()
{
    svclog_Add("cine_FreeData");
}

void cine_Tick()
{
    svclog_Add("cine_Tick");
}

int32_t cine_IsPlaying()
{
    return CinePlaying ? 1 : 0;
}

void cine_PrepareView()
{
    svclog_Add("cine_PrepareView");
}

void cine_DrawView()
{
    svclog_Add("cine_DrawView");
}

void cine_DrawFade()
{
    svclog_Add("cine_DrawFade");
}
