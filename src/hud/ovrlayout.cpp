// The overlay windows' item lists: see ovrlayout.h.
#include "hud/ovrlayout.h"

#include <cstring>

#include "core/str.h"
#include "gfx/draw2d.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/hudtext.h"

// Static storage starts both hooks as null, and ovrl_Draw tests each before calling it, so a list
// drawn before start-up has set them just leaves its boxes out.
OvrHooks_t OvrHooks;

// Resets only the two counters. Old items stay in memory until Add zeroes and reuses them, so a
// reader must stop at count.
void ovrl_Clear(OvrLayout* l)
{
    l->count = 0;
    l->dropped = 0;
}

int ovrl_CopyText(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0) return -1;
    if (str_Copy(dst, cap, src) == 0) return 0;
    // Cut: the first dropped byte is src[n]. When it continues a UTF-8
    // sequence, the sequence's lead byte and what follows it go as well, so
    // the font never gets half a character.
    size_t n = strlen(dst);
    // A byte whose top bits are 10 continues a sequence. With cap 4 and the bytes a, b, C3, A9,
    // dst holds a, b, C3 and src[3] is A9, so the C3 has to go and dst ends as "ab".
    if (((unsigned char)src[n] & 0xC0) != 0x80) return -1;
    size_t i = n;
    // Steps back over at most three continuation bytes, the most a UTF-8 sequence can have, so
    // malformed text cannot pull the cut further back.
    for (int back = 0; i > 0 && back < 3 && ((unsigned char)dst[i - 1] & 0xC0) == 0x80; back++)
        i--;
    if (i > 0 && ((unsigned char)dst[i - 1] & 0xC0) == 0xC0) dst[i - 1] = 0;
    return -1;
}

// Hands out the next item zeroed except for its kind and full opacity. The pointer leads into the
// list itself, so a caller can still adjust the item afterwards, for instance set pixels or turn a
// text into OVR_TEXT_RAW.
static OvrItem* Add(OvrLayout* l, int32_t kind)
{
    // A negative count is handled like a full list, so it never becomes an index.
    if (l->count < 0 || l->count >= OVR_ITEMS) {
        l->dropped++;
        return nullptr;
    }
    OvrItem* it = &l->items[l->count++];
    memset(it, 0, sizeof *it);
    it->kind = kind;
    it->alpha = 255;
    return it;
}

OvrItem* ovrl_Box(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* title, uint32_t alpha)
{
    OvrItem* it = Add(l, OVR_BOX);
    if (!it) return nullptr;
    *it = OvrItem { OVR_BOX, x0, y0, x1, y1, 0, 0, alpha > 255 ? 255u : alpha, 0, 0, 0, 0, {} };
    // Has to follow the whole-item assignment, which blanks the text.
    ovrl_CopyText(it->text, sizeof it->text, title);
    return it;
}

// Built as a plain box and then relabelled. Its alpha stays 255, but ovrl_Draw does not pass it to
// the standard box hook.
OvrItem* ovrl_StdBox(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* title)
{
    OvrItem* it = ovrl_Box(l, x0, y0, x1, y1, title, 255);
    if (it) it->kind = OVR_STDBOX;
    return it;
}

// A font outside the shared fonts becomes plain and an unknown alignment becomes left, so bad
// arguments still give a readable text. Opacity is not a parameter: it stays at the 255 set by Add
// unless the caller changes the returned item.
OvrItem* ovrl_Text(OvrLayout* l, int32_t font, int32_t align, int32_t x, int32_t y, const char* text,
    uint32_t colour, uint32_t flags)
{
    OvrItem* it = Add(l, OVR_TEXT);
    if (!it) return nullptr;
    it->x0 = it->x1 = x;
    it->y0 = it->y1 = y;
    it->font = font >= 0 && font < HUD_SHARED_FONTS ? font : OVR_FONT_PLAIN;
    it->align = align == OVR_RIGHT || align == OVR_CENTRE ? align : OVR_LEFT;
    it->colour = colour;
    it->flags = flags;
    ovrl_CopyText(it->text, sizeof it->text, text);
    return it;
}

OvrItem* ovrl_Line(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t alpha)
{
    OvrItem* it = Add(l, OVR_LINE);
    if (!it) return nullptr;
    *it = OvrItem { OVR_LINE, x0, y0, x1, y1, 0, colour, alpha > 255 ? 255u : alpha, 0, 0, 0, 0, {} };
    return it;
}

OvrItem* ovrl_Bar(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t fraction)
{
    OvrItem* it = Add(l, OVR_BAR);
    if (!it) return nullptr;
    // Limited here so the drawn share stays between 0 and 1: 1500 becomes 1000, a full bar.
    fraction = fraction < 0 ? 0 : fraction > 1000 ? 1000 : fraction;
    *it = OvrItem { OVR_BAR, x0, y0, x1, y1, 0, colour, 255, 0, 0, 0, fraction, {} };
    return it;
}

// ---- drawing ----

static void DrawText(Screen2D* screen, const OvrItem* it)
{
    // The font is checked again because an item can be changed after ovrl_Text has limited it.
    HudFont* font = &HudFonts[it->font >= 0 && it->font < HUD_SHARED_FONTS ? it->font : 0];
    int32_t x = it->x0, y = it->y0;
    if (!it->pixels) draw2d_ToScreen(screen, &x, &y);
    if (it->kind == OVR_TEXT_RAW) {
        // The item's alpha replaces the colour's top byte: 0xFF00FF00 with alpha 128 gives
        // 0x8000FF00.
        const uint32_t c = (it->colour & 0x00FFFFFFu) | (it->alpha << 24);
        const int align = it->align == OVR_CENTRE ? 2 : it->align == OVR_RIGHT ? 1 : 0;
        draw2d_TextPixelsEx(screen, x, y, 0, it->text, font, c, align, it->flags);
        return;
    }
    // An opaque text keeps its colour word untouched, top byte included; only a fainter one takes
    // the alpha routines below.
    if (it->alpha >= 255) {
        if (it->align == OVR_CENTRE)
            hud_DrawTextCentered(font, x, y, it->text, it->colour, it->flags);
        else if (it->align == OVR_RIGHT)
            hud_DrawTextRight(font, x, y, it->text, it->colour, it->flags);
        else
            hud_DrawText(font, x, y, it->text, it->colour, it->flags);
        return;
    }
    const uint32_t c = (it->colour & 0x00FFFFFFu) | (it->alpha << 24);
    if (it->align == OVR_CENTRE)
        hud_DrawTextCenteredAlpha(font, x, y, it->text, c, it->flags);
    else if (it->align == OVR_RIGHT)
        hud_DrawTextRightAlpha(font, x, y, it->text, c, it->flags);
    else
        hud_DrawTextAlpha(font, x, y, it->text, c, it->flags);
}

// Draws in list order, so a window's frame has to be added before the texts that lie on it.
void ovrl_Draw(Screen2D* screen, const OvrLayout* l)
{
    const int32_t n = l->count < 0 ? 0 : l->count > OVR_ITEMS ? OVR_ITEMS : l->count;
    for (int32_t i = 0; i < n; i++) {
        const OvrItem* it = &l->items[i];
        switch (it->kind) {
        case OVR_BOX:
            if (OvrHooks.box) OvrHooks.box(screen, it->x0, it->y0, it->x1, it->y1, it->text, it->alpha);
            break;
        case OVR_STDBOX:
            if (OvrHooks.stdBox) OvrHooks.stdBox(screen, it->x0, it->y0, it->x1, it->y1, it->text);
            break;
        case OVR_TEXT:
        case OVR_TEXT_RAW:
            DrawText(screen, it);
            break;
        case OVR_LINE:
            if (it->pixels)
                draw2d_LineAlphaPixels(screen, it->x0, it->y0, it->x1, it->y1, it->colour, it->alpha);
            else
                draw2d_LineAlpha(screen, it->x0, it->y0, it->x1, it->y1, it->colour, it->alpha);
            break;
        case OVR_BAR: {
            int32_t x0 = it->x0, y0 = it->y0, x1 = it->x1, y1 = it->y1;
            if (!it->pixels) {
                // Unlike the line routines, which have a pixel and a virtual form, the progress
                // bar gets pixels only, so both corners are converted first.
                draw2d_ToScreen(screen, &x0, &y0);
                draw2d_ToScreen(screen, &x1, &y1);
            }
            hud_DrawProgressBar(x0, y0, x1, y1, it->colour, it->colour, (float)it->fraction / 1000.0f, 1);
            break;
        }
        default:
            break;
        }
    }
}

// ---- printing ----

static const char* FontName(int32_t f)
{
    static const char* const kNames[] = { "plain", "bold", "title", "large" };
    return f >= 0 && f < 4 ? kNames[f] : "plain";
}

static const char* AlignName(int32_t a)
{
    return a == OVR_CENTRE ? "centre" : a == OVR_RIGHT ? "right" : "left";
}

// Walks the list with the same limits as ovrl_Draw, but reports an unknown kind where drawing
// skips it silently.
void ovrl_Print(const OvrLayout* l, FILE* out)
{
    const int32_t n = l->count < 0 ? 0 : l->count > OVR_ITEMS ? OVR_ITEMS : l->count;
    for (int32_t i = 0; i < n; i++) {
        const OvrItem* it = &l->items[i];
        const char* unit = it->pixels ? " px" : "";
        switch (it->kind) {
        case OVR_BOX:
        case OVR_STDBOX:
            fprintf(out, "%s %d %d %d %d%s alpha %u \"%s\"\n", it->kind == OVR_BOX ? "box" : "stdbox",
                (int)it->x0, (int)it->y0, (int)it->x1, (int)it->y1, unit, (unsigned)it->alpha, it->text);
            break;
        case OVR_TEXT:
        case OVR_TEXT_RAW:
            fprintf(out, "%s %s %s %d %d%s #%08X alpha %u flags 0x%X \"%s\"\n",
                it->kind == OVR_TEXT ? "text" : "rawtext", FontName(it->font), AlignName(it->align), (int)it->x0,
                (int)it->y0, unit, (unsigned)it->colour, (unsigned)it->alpha, (unsigned)it->flags, it->text);
            break;
        case OVR_LINE:
            fprintf(out, "line %d %d %d %d%s #%08X alpha %u\n", (int)it->x0, (int)it->y0, (int)it->x1,
                (int)it->y1, unit, (unsigned)it->colour, (unsigned)it->alpha);
            break;
        case OVR_BAR:
            fprintf(out, "bar %d %d %d %d%s #%08X %d/1000\n", (int)it->x0, (int)it->y0, (int)it->x1, (int)it->y1,
                unit, (unsigned)it->colour, (int)it->fraction);
            break;
        default:
            fprintf(out, "? kind %d\n", (int)it->kind);
            break;
        }
    }
    if (l->dropped) fprintf(out, "(%d items did not fit)\n", (int)l->dropped);
}

// The table ends at the row with a null name. Case is ignored, the first match wins, and a null
// name finds nothing because the loop condition tests it too.
const OvrWindowRow* ovrl_FindWindow(const char* name)
{
    for (const OvrWindowRow* r = OvrWindows; name && r->name; r++)
        if (str_ICmp(r->name, name) == 0) return r;
    return nullptr;
}
