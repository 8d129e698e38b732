// The weapon view and scope: see weaponview.h.
#include "soldiers/weaponview.h"

#include "core/svclog.h"
#include "soldiers/player.h"
#include "weapons/weapon.h"

static int32_t ZoomWithFlag(uint32_t flag)
{
    const WeaponSlot* s = player_CurrentSlot();
    if (!s || !s->type || !(s->type->flags & flag)) return 0;
    return LocalPlayer.scopeOn;
}

int32_t player_ScopedZoom()
{
    return ZoomWithFlag(WF_SCOPED);
}

int32_t player_SightedZoom()
{
    return ZoomWithFlag(WF_SIGHTED);
}

void player_DrawWeaponView()
{
    svclog_Add("player_DrawWeaponView");
}

void player_DrawScopeOverlay()
{
    svclog_Add("player_DrawScopeOverlay");
}
