#include "hud/hudtext.h"

#include <cstring>

#include "core/str.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "hud/hud.h"
#include "hud/overlay.h"

// The depth passed with text flag 2.
static float s_secondTextScale = 0.5f;

static int Draw(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags, uint32_t mode)
{
    if (!font || !font->font) return -1;
    float z = 0.5f;
    if (flags & 0x100) mode |= GFONT_NOMARKUP;
    if (flags & 2) {
        mode |= GFONT_DEPTHTEST;
        z = s_secondTextScale;
    }
    return font->font->DrawText(
        (float)x, (float)y, colour, text, font->scaleX, font->scaleY, mode, z, nullptr);
}

static uint32_t Opaque(uint32_t c)
{
    return 0xFF000000u | ((c >> 1) & 0x7F7F7Fu);
}

static uint32_t KeepAlpha(uint32_t c)
{
    return (c & 0xFF000000u) | ((c >> 1) & 0x7F7F7Fu);
}

int hud_DrawText(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, Opaque(c), fl, 0);
}
int hud_DrawTextAlpha(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, KeepAlpha(c), fl, 0);
}
int hud_DrawTextCentered(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, Opaque(c), fl, GFONT_CENTRE);
}
int hud_DrawTextCenteredAlpha(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, KeepAlpha(c), fl, GFONT_CENTRE);
}
int hud_DrawTextRight(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, Opaque(c), fl, GFONT_RIGHT);
}
int hud_DrawTextRightAlpha(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, KeepAlpha(c), fl, GFONT_RIGHT);
}

int32_t hud_FontTextWidth(const char* text, const HudFont* font)
{
    if (!text) return 0;
    if (!font || !font->font) return hud_TextWidth(text);
    int32_t m[2] = { 0, 0 };
    font->font->MeasureText(text, m, nullptr);
    return (int32_t)((float)m[0] * font->scaleX);
}

HudBoxStyle* hud_FindBoxStyle(const char* name)
{
    static HudBoxStyle stdbox = { "stdbox" };
    return (name && str_ICmp(name, stdbox.name) == 0) ? &stdbox : nullptr;
}

int hud_DrawBox(HudBoxStyle* style, const int32_t* rect, int32_t titleGap, float scale, uint32_t alpha)
{
    (void)style;
    if (!rect) return -1;
    const uint32_t c = 0xC0C0C0u;
    const int32_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
    if (titleGap > 0) {
        // The top frame stops short of the title and starts again after it.
        const int32_t inset = (int32_t)(8.0f * scale);
        draw2d_LineAlphaPixels(&Screen, l, t, l + inset, t, c, alpha);
        draw2d_LineAlphaPixels(&Screen, l + inset + titleGap, t, r, t, c, alpha);
    } else {
        draw2d_LineAlphaPixels(&Screen, l, t, r, t, c, alpha);
    }
    draw2d_LineAlphaPixels(&Screen, r, t, r, b, c, alpha);
    draw2d_LineAlphaPixels(&Screen, r, b, l, b, c, alpha);
    draw2d_LineAlphaPixels(&Screen, l, b, l, t, c, alpha);
    return 0;
}
