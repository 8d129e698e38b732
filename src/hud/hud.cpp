#include "hud/hud.h"

#include <cstring>

#include "core/svclog.h"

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

int32_t HudElementModes[HUD_ELEMENT_MODES];
int32_t HudDisplaySwitch = 1;
uint8_t HudViewState;

void hud_SetElementMode(int32_t index, int32_t value)
{
    svclog_Add("hud_SetElementMode %d %d", index, value);
    if (index >= 0 && index < HUD_ELEMENT_MODES)
        HudElementModes[index] = value;
}

void hud_SetDisplaySwitch(int32_t value)
{
    svclog_Add("hud_SetDisplaySwitch %d", value);
    HudDisplaySwitch = value;
}

uint32_t HudColours[HUD_COLOURS];

void hud_LoadDefs()
{
    svclog_Add("hud_LoadDefs");
}

void hud_LoadTextures()
{
    svclog_Add("hud_LoadTextures");
}

void hud_InitMfd()
{
    svclog_Add("hud_InitMfd");
}

void hud_FreeTextures()
{
    svclog_Add("hud_FreeTextures");
}

void hud_Free()
{
    svclog_Add("hud_Free");
}

void hud_FreeMarkerTextures()
{
    svclog_Add("hud_FreeMarkerTextures");
}

void hud_Draw()
{
    svclog_Add("hud_Draw");
}

void hud_DrawNetMessages()
{
    svclog_Add("hud_DrawNetMessages");
}
