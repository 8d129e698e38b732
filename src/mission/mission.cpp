// The mission hooks: see mission.h.
#include "mission/mission.h"

#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "world/dcb.h"

void mission_ResetCamera()
{
    trackcam_Reset();
    if (!LocalPlayer.object) return;
    trackcam_SetTarget(LocalPlayer.object, LocalPlayer.chosenCamMode);
    FollowCamState.distance = 0x10000; // 1.0
    FollowCamState.yawOffset = FollowCamState.pitchOffset = 0;
}

MissionGauges_t MissionGauges;

void mission_Tick()
{
    const Dcb* p = LocalPlayer.object;
    const float hp = p ? (float)p->hit_points : 0.0f, mana = p ? (float)p->mana : 0.0f;
    MissionGauges.hitPoints = (hp + MissionGauges.hitPoints * 7.0f) * 0.125f;
    MissionGauges.mana = (mana + MissionGauges.mana * 7.0f) * 0.125f;
}
