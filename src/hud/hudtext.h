// The HUD's text routines: single strings in a font record's scales at half
// brightness, measuring, word-wrapping, and word-wrapped text boxes with
// alignment and paging. Every colour is drawn with its red, green and blue
// bytes halved, so callers pass twice the brightness they want on screen.
#pragma once
#include <cstdint>

#include "gfx/draw2d.h"

struct GFont;

// Flag word of the drawing routines (the 2-D text's); other bits are ignored.
enum : uint32_t
{
    HUDTEXT_DEPTHTEST = DRAW2D_TEXT_DEPTHTEST, // depth-tested (no depth writes) at hudTextDepth
    HUDTEXT_NOMARKUP = DRAW2D_TEXT_NOMARKUP, // tags in angle brackets drawn as characters
};

// Alignment codes of the box routines; any other value is left-aligned.
enum
{
    HUDTEXT_ALIGN_CENTRE = 4,
    HUDTEXT_ALIGN_RIGHT = 5,
};

// The depth every HUD text is drawn at.
extern const float hudTextDepth;

// 0xFF000000 | halved channels, and the caller's alpha with halved channels.
uint32_t hud_TextColour(uint32_t colour);
uint32_t hud_TextColourAlpha(uint32_t colour);

// Single strings at a pixel position: left edge, centre or right edge at x.
// The plain routines draw opaque, the Alpha ones keep the colour's alpha.
// They return the font's draw result (-1 without a font).
int hud_DrawText(HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextAlpha(HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextCentered(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextCenteredAlpha(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextRight(HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextRightAlpha(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
// The same at a point of the virtual 1024 x 768 screen (Screen), opaque.
int hud_DrawTextVirtual(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextCenteredVirtual(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);
int hud_DrawTextRightVirtual(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags);

// Pixels, scaled by the record's scales and truncated; 0 without a font.
int32_t hud_TextWidth(const char* text, const HudFont* font);
int32_t hud_TextHeight(int character, const HudFont* font);
// Both sizes of a text; returns the height.
int32_t hud_TextSize(const char* text, const HudFont* font, int32_t* width, int32_t* height);

// Breaks text in place into lines no wider than width (unscaled font
// pixels): the blank at each break becomes a terminator, so the lines follow
// one another. Lines after the first are measured behind two blanks. A word
// wider than the width is left whole. Returns the number of lines (1 for a
// text that fits), 0 without a font or text. Callers pass indent 0.
int32_t hud_WrapText(const HudFont* font, char* text, int32_t width, int32_t indent);

// Word-wrapped text in the box left..right from top down, aligned by align,
// the first skipLines lines laid out but not drawn. Lines end at a carriage
// return, a line feed (a CR LF pair is one end), the last blank before the
// box's edge, or, for a word wider than the box, before the character that
// does not fit (which starts the next line). An empty line advances half a
// line. A colour or style tag stays in force on the following lines. Returns
// 0 when all the text was laid out, else the number of lines laid out before
// the bottom was reached: passed back as skipLines it shows the next page.
// top == bottom means no bottom. The text is not changed.
int32_t hud_DrawTextBox(const char* text, HudFont* font, int32_t left, int32_t top, int32_t right,
    int32_t bottom, int32_t align, uint32_t colour, int32_t skipLines);
// The same layout with a bare font at its own size and the colour as given.
// A tab width of indent goes before the first line and every line after an
// empty one when indentFirst is set, before every other line when
// indentFollowing is set. A line of tags alone is handed to the font (so
// they take effect) and advances half a line.
int32_t hud_DrawTextBoxRaw(const char* text, GFont* font, int32_t left, int32_t top, int32_t right,
    int32_t bottom, int32_t align, uint32_t colour, int32_t skipLines, int32_t indentFirst,
    int32_t indentFollowing);
