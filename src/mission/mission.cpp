// The mission hooks: see mission.h.
#include "mission/mission.h"

#include "mission/cine.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "world/dcb.h"

void camera_ResetZoom()
{
    FollowCamState.distance = 0x10000; // 1.0
    FollowCamState.yawOffset = FollowCamState.pitchOffset = 0;
}

void mission_ResetCamera()
{
    trackcam_Reset();
    // Without a body there is nothing to follow, so the camera stays as the reset left it.
    if (!LocalPlayer.object) return;
    trackcam_SetTarget(LocalPlayer.object, LocalPlayer.chosenCamMode);
    camera_ResetZoom();
}

void mission_StartHook() {}

void mission_StartCinematic(int32_t inPlaceRestart)
{
    // The sense is turned round: a restart in place passes 0, a full start 1.
    cine_LoadMissionCinematics(inPlaceRestart ? 0 : 1);
}

void mission_ClearCinematic()
{
    cine_FreeData();
}

MissionGauges_t MissionGauges;

void mission_Tick()
{
    const Dcb* p = LocalPlayer.object;
    const float hp = p ? (float)p->hit_points : 0.0f, mana = p ? (float)p->mana : 0.0f;
    // Seven eighths of the old value remain each tick. From 0 toward 80 hit points the gauge shows
    // 10, then 18.75, closing in without a jump.
    MissionGauges.hitPoints = (hp + MissionGauges.hitPoints * 7.0f) * 0.125f;
    MissionGauges.mana = (mana + MissionGauges.mana * 7.0f) * 0.125f;
}

int32_t mission_CineRunning()
{
    return cine_IsPlaying();
}

int32_t mission_CineEndCheck(int32_t fov)
{
    return cine_IsPlaying() ? cine_LookupFov() : fov;
}

void mission_CineOverlay()
{
    cine_DrawOverlay();
}
