// The mission hooks: see mission.h.
#include "mission/mission.h"

#include "soldiers/player.h"
#include "soldiers/trackcam.h"

void mission_ResetCamera()
{
    if (LocalPlayer.object) trackcam_SetTarget(LocalPlayer.object, TRACKCAM_OWN_VIEW);
}
