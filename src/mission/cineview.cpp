/*
 * Answers whether a cinematic plays from the CinePlaying flag, logs the drawing and speech calls
 * by name, and points the follow camera at the local player's object.
 */
#include "mission/cineview.h"

#include "core/gamestate.h"
#include "core/svclog.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"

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

void dlg_UpdateSpeechSound()
{
    svclog_Add("dlg_UpdateSpeechSound");
}

void mission_ResetCamera()
{
    if (LocalPlayer.object) trackcam_SetTarget(LocalPlayer.object, TRACKCAM_OWN_VIEW);
}
