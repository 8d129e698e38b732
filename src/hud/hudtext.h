// The HUD's text routines the 2-D drawing and the text boxes call, and the
// framed box styles. Least form until the HUD is built: text goes straight to
// the font; a box style is a plain frame.
#pragma once
#include <cstdint>

struct HudFont;

// Flags: 0x100 tags drawn as text; 2 depth-tested at the second text scale.
int hud_DrawText(HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextAlpha(HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextCentered(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextCenteredAlpha(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextRight(HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextRightAlpha(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
// Width in pixels of a text in a font (its x scale applied); without a font,
// the overlay's fixed glyph width.
int32_t hud_FontTextWidth(const char* text, const HudFont* font);

// A framed box style; only its name is kept so far.
struct HudBoxStyle
{
    char name[32];
};
HudBoxStyle* hud_FindBoxStyle(const char* name);
// rect {left, top, right, bottom} in pixels; titleGap pixels of the top frame
// are left open after the title inset. Draws a plain frame.
int hud_DrawBox(HudBoxStyle* style, const int32_t* rect, int32_t titleGap, float scale, uint32_t alpha);
