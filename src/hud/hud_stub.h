// The HUD's and overlays' mission services: definitions, textures, box
// styles, the multi-function displays, the campaign's mission names and the
// round's windows. Least form until the HUD is built: the colour table and
// the window flags are kept and every call is written to the service log.
#pragma once
#include <cstdint>

enum
{
    HUD_COLOURS = 15,
};
// The HUD's colour table (ARGB); mission start sets it.
extern uint32_t HudColours[HUD_COLOURS];
// Show flags of the score window and the first in-game overlay window,
// and the round flag the overlays keep.
extern int32_t ScoreWindowShown;
extern int32_t OverlayWindowShown;
extern int32_t OverlayRoundFlag;
void hud_LoadDefs();
void hud_LoadTextures();
void hud_AddBoxStyle(const char* name, const char* border, const char* tile, const char* monogram);
void hud_BuildBoxStyle(const char* name);
void hud_InitMfd();
void hud_FreeTextures();
void hud_Free();
void hud_FreeBoxStyles();
void hud_FreeMarkerTextures();
void ovr_LoadMissionNames();
void ovr_Free();
