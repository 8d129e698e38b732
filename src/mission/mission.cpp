// The mission hooks: see mission.h.
#include "mission/mission.h"

#include "soldiers/player.h"
#include "soldiers/trackcam.h"

void mission_ResetCamera()
{
    trackcam_Reset();
    if (!LocalPlayer.object) return;
    trackcam_SetTarget(LocalPlayer.object, LocalPlayer.chosenCamMode);
    FollowCamState.distance = 0x10000; // 1.0
    FollowCamState.yawOffset = FollowCamState.pitchOffset = 0;
}
