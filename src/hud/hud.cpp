#include "hud/hud.h"

#include <cstring>

HudFont HudFonts[HUD_SHARED_FONTS];
int32_t OverlayLayout[OVERLAY_LAYOUT_VALUES];

static int32_t s_showFlags = HUD_SHOW_ALL;

void hud_ClearFonts()
{
    memset(HudFonts, 0, sizeof HudFonts);
}

void hud_SetShowFlags(int32_t flags)
{
    s_showFlags = flags;
}

int32_t hud_GetShowFlags()
{
    return s_showFlags;
}
