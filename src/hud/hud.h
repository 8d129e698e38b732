// The HUD's services that start-up and the display-mode switch call. Least
// form until the HUD is built: the records exist and are set, nothing draws.
#pragma once
#include <cstdint>

struct GFont;

// The HUD's text-drawing record: a graphics-layer font and its two scales.
struct HudFont
{
    GFont* font;
    float scaleX;
    float scaleY;
};
enum { HUD_SHARED_FONTS = 4 };
// Cleared at start-up, loaded by mission start, freed at teardown.
extern HudFont HudFonts[HUD_SHARED_FONTS];
void hud_ClearFonts();

// Eight values the display-mode switch sets from the screen height.
enum { OVERLAY_LAYOUT_VALUES = 8 };
extern int32_t OverlayLayout[OVERLAY_LAYOUT_VALUES];

// HUD show flags: 3 all, 0 none. 3 at start.
enum { HUD_SHOW_ALL = 3, HUD_SHOW_NONE = 0 };
void hud_SetShowFlags(int32_t flags);
int32_t hud_GetShowFlags();
