// Loading and freeing the HUD's font records (one "FNT0" font and its two
// scales), and composing tagged text into a picture through the font's
// memory drawing.
#pragma once
#include <cstdint>

struct HudFont;
struct GFont;

// Frees what the record held, then loads the file into a new font at the
// 16.16 scale (65536 = 1.0, both axes). 0, or -1 when the file is missing or
// not a font (the record then has no font but keeps the scale).
int hud_FontLoad(HudFont* font, const char* fileName, int32_t scale);
// Frees the record's font; the record is cleared.
void hud_FontFree(HudFont* font);

// A font that draws into memory (its glyph pages kept), tab width in pixels;
// null when the file is missing or not a font. Free with hud_FreeMemoryFont.
GFont* hud_LoadMemoryFont(const char* fileName, int32_t tabWidth);
void hud_FreeMemoryFont(GFont* font);

// Composition types: how a text sits in its box.
enum
{
    HUD_COMPOSE_LEFT = 3, // from the box's left edge
    HUD_COMPOSE_CENTRE = 4, // centred between its edges
    HUD_COMPOSE_RIGHT = 5, // ending at its right edge
};

// Draws tagged text ("<cRRGGBB>" colours, tabs, line breaks) into a picture
// of width x height pixels (rows top first), inside the box left, top to
// right, bottom; nothing outside the box (nor the picture) changes. 0, or -1
// without a font, a picture or a box inside it.
int hud_ComposeText(const char* text, GFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom,
    int32_t type, uint32_t* pixels, int32_t width, int32_t height);
