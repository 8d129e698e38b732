// Stand-ins of the cinematic player: see cine.h.
#include "mission/cine.h"

#include <cstring>

#include "audio/sound.h"
#include "core/gamestate.h"
#include "core/svclog.h"
#include "mission/dlg.h"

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

CineEnding_t CineEnding;

void cine_ClearEnding()
{
    memset(&CineEnding, 0, sizeof CineEnding);
}

int32_t cine_EndingRuns()
{
    return CineEnding.kind != CINE_ENDING_NONE;
}

void cine_StartWinEnding()
{
    cine_ClearEnding();
    // No ending cinematic is read yet: the player's own view holds for the
    // ending's flight, then the screen comes.
    CineEnding.endTick = CINE_WIN_VIEW_TICKS;
    CineEnding.kind = CINE_ENDING_WIN;
}

void cine_StartLoseEnding()
{
    MissionOver = 1;
    dlg_ResetActive();
    snd_StopAllChannels();
    cine_ClearEnding();
    CineEnding.kind = CINE_ENDING_LOSE;
}

// The screen holds for its time, then the mission is left as its Return
// would leave it.
static void HoldScreen()
{
    if (++CineEnding.timer > CINE_ENDING_HOLD_TICKS) MissionEndCode = 1;
}

void cine_EndingTick()
{
    CineEnding_t& e = CineEnding;
    const int32_t tick = e.tick++;
    if (e.kind == CINE_ENDING_WIN) {
        if (e.step == 0 && tick >= e.endTick) e.step = 5;
        else if (e.step == 5) HoldScreen();
        return;
    }
    if (e.step == 0) e.step = 1;
    else if (e.step == 1) {
        dlg_ResetActive();
        snd_StopAllChannels();
        e.step = 2;
    } else {
        HoldScreen();
    }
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
