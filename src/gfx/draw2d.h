// 2-D drawing on the virtual screen of 1024 x 768 units, whatever the back
// buffer's size: conversions between units and pixels, a clip rectangle in
// pixels, lines, frames, filled rectangles, markers, circles and text.
#pragma once
#include <cstdint>

struct GFont;

// A graphics-layer font and its two scales: the record every 2-D text is
// drawn with (the HUD's fonts are these).
struct HudFont
{
    GFont* font;
    float scaleX;
    float scaleY;
};

enum
{
    HUD_SHARED_FONTS = 4
};
// The HUD's shared fonts, which the world's name labels use too: cleared at
// start-up, loaded by mission start, freed at teardown (hud/hud.h).
extern HudFont HudFonts[HUD_SHARED_FONTS];

// Flag word of the single-string text routines; other bits are ignored.
enum : uint32_t
{
    DRAW2D_TEXT_DEPTHTEST = 0x2, // depth-tested (no depth writes) at draw2dTextDepth
    DRAW2D_TEXT_NOMARKUP = 0x100, // tags in angle brackets drawn as characters
};
// The depth every 2-D text is drawn at.
inline constexpr float draw2dTextDepth = 0.5f;

struct Screen2D
{
    int32_t width; // back buffer, pixels
    int32_t height;
    int32_t clipX0; // clip edges in pixels, inclusive
    int32_t clipY0;
    int32_t clipX1;
    int32_t clipY1;
};

// The one screen record all 2-D drawing shares; the display-mode switch sets
// its size and resets its clip.
extern Screen2D Screen;

// {x, y, z, radius, outline colour, fill colour}
struct Circle2D
{
    int32_t x, y, z, r;
    uint32_t outline, fill;
};

void draw2d_ToScreen(const Screen2D* s, int32_t* x, int32_t* y);
void draw2d_ToVirtual(const Screen2D* s, int32_t* x, int32_t* y);
Screen2D* draw2d_SetClip(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
Screen2D* draw2d_ResetClip(Screen2D* s);

// Points are {x, y, z}; z is not used.
void draw2d_Line(Screen2D* s, const int32_t* p0, const int32_t* p1, uint32_t colour);
void draw2d_LineAlpha(
    Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t alpha);
void draw2d_LinePixels(Screen2D* s, const int32_t* p0, const int32_t* p1, uint32_t colour);
void draw2d_LineAlphaPixels(
    Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t alpha);

void draw2d_Frame(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t colour);
void draw2d_FillRect(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t colour);
void draw2d_FrameFilled(
    Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t border, uint32_t fill);
void draw2d_Diamond(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour);
void draw2d_Octagon(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour);
void draw2d_Triangle(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour);
void draw2d_Plus(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour);
void draw2d_Cross(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour);
void draw2d_Circle(Screen2D* s, const Circle2D* c);

// Text colours are drawn with their red, green and blue bytes halved, so
// callers pass twice the brightness they want on screen: 0xFF000000 | the
// halved channels, and the caller's alpha with the halved channels.
uint32_t draw2d_TextColour(uint32_t colour);
uint32_t draw2d_TextColourAlpha(uint32_t colour);
// One string at a pixel position, in the colour as given (already halved):
// its left edge at x, or its centre or right edge with GFONT_CENTRE or
// GFONT_RIGHT in mode. The font's draw result; -1 without a font (a record
// whose font failed to load is left empty).
int draw2d_FontText(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags, uint32_t mode);

// alignment 0 left, 1 right, 2 centred; others draw nothing (-1).
int draw2d_Text(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment);
int draw2d_TextPixels(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment);
int draw2d_TextEx(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment, uint32_t flags);
int draw2d_TextPixelsEx(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment, uint32_t flags);
int draw2d_TextAlpha(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment);

// Clips a segment to the region x0..x1, y0..y1 (inclusive) with the integer
// rules of the 2-D lines. 0 with the clipped ends in place, -1 when nothing
// remains.
int draw2d_ClipSegment(
    int32_t* ax, int32_t* ay, int32_t* bx, int32_t* by, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
