// The HUD's services that start-up and the display-mode switch call. Least
// form until the HUD is built: the records exist and are set, nothing draws.
#pragma once
#include <cstdint>

#include "hud/boxframe.h" // the box styles mission start and end build and free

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

// The HUD element mode table (entries 0..HUD_ELEMENT_MODES-1; others are
// ignored) and the display switch (1 after a HUD reset; 0 hides the elements
// that test it). Least form: stored and logged, nothing derives from them yet.
enum { HUD_ELEMENT_MODES = 64 };
extern int32_t HudElementModes[HUD_ELEMENT_MODES];
extern int32_t HudDisplaySwitch;
void hud_SetElementMode(int32_t index, int32_t value);
void hud_SetDisplaySwitch(int32_t value);
// The HUD's view-state byte; bit 0 is read by mission triggers.
extern uint8_t HudViewState;

// The mission's HUD: definitions, textures, box styles and the multi-function
// displays, and the frame's HUD and network messages. Least form: the colour
// table is kept and every call is written to the service log.
enum
{
    HUD_COLOURS = 15,
};
// The HUD's colour table (ARGB); mission start sets it.
extern uint32_t HudColours[HUD_COLOURS];
void hud_LoadDefs();
void hud_LoadTextures();
void hud_InitMfd();
void hud_FreeTextures();
void hud_Free();
void hud_FreeMarkerTextures();
void hud_Draw();
void hud_DrawNetMessages();
