#include "hud/hudtext.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "hud/hud.h"

const float hudTextDepth = draw2dTextDepth;

uint32_t hud_TextColour(uint32_t c)
{
    return draw2d_TextColour(c);
}

uint32_t hud_TextColourAlpha(uint32_t c)
{
    return draw2d_TextColourAlpha(c);
}

// ---- single strings ------------------------------------------------------------------------------

static int Draw(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags, uint32_t mode)
{
    return draw2d_FontText(font, x, y, text, colour, flags, mode);
}

int hud_DrawText(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, hud_TextColour(c), fl, 0);
}

int hud_DrawTextAlpha(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, hud_TextColourAlpha(c), fl, 0);
}

int hud_DrawTextCentered(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, hud_TextColour(c), fl, GFONT_CENTRE);
}

int hud_DrawTextCenteredAlpha(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, hud_TextColourAlpha(c), fl, GFONT_CENTRE);
}

int hud_DrawTextRight(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, hud_TextColour(c), fl, GFONT_RIGHT);
}

int hud_DrawTextRightAlpha(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    return Draw(f, x, y, t, hud_TextColourAlpha(c), fl, GFONT_RIGHT);
}

int hud_DrawTextVirtual(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    draw2d_ToScreen(&Screen, &x, &y);
    return hud_DrawText(f, x, y, t, c, fl);
}

int hud_DrawTextCenteredVirtual(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    draw2d_ToScreen(&Screen, &x, &y);
    return hud_DrawTextCentered(f, x, y, t, c, fl);
}

int hud_DrawTextRightVirtual(HudFont* f, int32_t x, int32_t y, const char* t, uint32_t c, uint32_t fl)
{
    draw2d_ToScreen(&Screen, &x, &y);
    return hud_DrawTextRight(f, x, y, t, c, fl);
}

// ---- measuring -----------------------------------------------------------------------------------

// A size truncated toward zero, kept inside int32 (a scale of 0 or less
// from a broken record must not overflow).
static int32_t Trunc(double v)
{
    if (v != v) return 0;
    if (v <= (double)INT32_MIN) return INT32_MIN;
    if (v >= (double)INT32_MAX) return INT32_MAX;
    return (int32_t)v;
}

static int32_t Scaled(int32_t v, float scale)
{
    return Trunc((double)((float)v * scale));
}

int32_t hud_TextSize(const char* text, const HudFont* font, int32_t* width, int32_t* height)
{
    int32_t m[2] = { 0, 0 };
    if (text && font && font->font) font->font->MeasureText(text, m, nullptr);
    const int32_t w = font ? Scaled(m[0], font->scaleX) : 0;
    const int32_t h = font ? Scaled(m[1], font->scaleY) : 0;
    if (width) *width = w;
    if (height) *height = h;
    return h;
}

int32_t hud_TextWidth(const char* text, const HudFont* font)
{
    int32_t w = 0;
    hud_TextSize(text, font, &w, nullptr);
    return w;
}

int32_t hud_TextHeight(int character, const HudFont* font)
{
    if (!font || !font->font) return 0;
    int32_t g[2] = { 0, 0 };
    font->font->GetGlyphSize(character, g);
    return Scaled(g[1], font->scaleY);
}

// ---- wrapping ------------------------------------------------------------------------------------

static int32_t GlyphWidth(const GFont* font, int code)
{
    int32_t g[2] = { 0, 0 };
    font->GetGlyphSize(code, g);
    return g[0];
}

int32_t hud_WrapText(const HudFont* font, char* text, int32_t width, int32_t indent)
{
    if (!font || !font->font || !text) return 0;
    const GFont* f = font->font;
    // One pass a line; every pass that breaks consumes at least the blank it
    // breaks at, so the loop ends on any text.
    int32_t lines = 0;
    for (char* rest = text;; lines++) {
        int32_t m[2] = { 0, 0 };
        f->MeasureText(rest, m, nullptr);
        if ((int64_t)m[0] < (int64_t)width + indent) return lines + 1;
        int64_t run = indent;
        char* blank = nullptr;
        char* next = nullptr;
        for (char* p = rest; *p; p++) {
            if (*p == ' ') blank = p;
            run += GlyphWidth(f, (uint8_t)*p) + 1;
            if (run > width) {
                if (!blank) return lines + 1; // one word too wide: left too long
                *blank = 0;
                next = blank + 1;
                break;
            }
        }
        if (!next) return lines + 1; // the measure and the walk differ: it fits
        rest = next;
        indent = 2 * GlyphWidth(f, ' '); // continuations sit behind two blanks
    }
}

// ---- text boxes ----------------------------------------------------------------------------------

namespace {

// What differs between the scaled box and the raw one.
struct BoxFont
{
    GFont* font;
    float sx, sy;
    bool raw;
    int32_t indentFirst, indentFollowing;
};

// The box's lines, laid out one at a time.
int32_t LayOutBox(const char* text, const BoxFont& b, int32_t left, int32_t top, int32_t right,
    int32_t bottom, int32_t align, uint32_t colour, int32_t skipLines)
{
    if (!b.font || !text) return 0;
    GFont* f = b.font;
    const int32_t boxWidth = right - left;
    const int32_t limit = b.raw ? boxWidth : Trunc((double)((float)boxWidth / b.sx));
    if (limit <= 0) return 0;
    int32_t g[2] = { 0, 0 };
    f->GetGlyphSize('I', g);
    const int32_t lineHeight = b.raw ? g[1] : Scaled(g[1], b.sy);
    // One markup state for the whole box: a colour tag on one line colours
    // the lines after it too.
    MarkupState state {};
    state.colour = state.savedColour = colour;
    state.tabWidth = f->tabWidth;
    const int32_t tab = f->tabWidth;
    bool paragraphStart = true; // raw boxes: the next line gets the first-line indent
    int64_t y = top;
    int32_t count = 0;
    std::string line;
    size_t pos = 0;
    for (;;) {
        const size_t start = pos;
        const int32_t indent = !b.raw ? 0
            : paragraphStart          ? (b.indentFirst ? tab : 0)
                                      : (b.indentFollowing ? tab : 0);
        size_t end = start, lastBlank = SIZE_MAX;
        bool split = false; // ended inside a word: the next line starts at end
        line.clear();
        for (;; end++) {
            const char c = text[end];
            if (c == 0 || c == '\r' || c == '\n') break;
            if (c == ' ') lastBlank = end;
            if (c == '<') {
                // A whole tag has no width; measured character by character
                // its opening half would count as glyphs and could break the
                // line inside the tag.
                int32_t close = 0;
                MarkupState scratch = state;
                if (gfont_ParseMarkup(text + end, nullptr, &close, &scratch) == 0 && close > 0) {
                    line.append(text + end, (size_t)close + 1);
                    end += (size_t)close;
                    continue;
                }
            }
            line.push_back(c);
            int32_t m[2] = { 0, 0 };
            f->MeasureText(line.c_str(), m, nullptr);
            if ((int64_t)m[0] + indent > limit) {
                if (lastBlank != SIZE_MAX) {
                    end = lastBlank;
                } else if (end > start) {
                    split = true;
                } else {
                    // A single character wider than the box takes a line of
                    // its own, so that the layout always moves on.
                    end++;
                    split = true;
                }
                break;
            }
        }
        line.assign(text + start, end - start);
        const bool drawn = count >= skipLines;
        count++;
        int32_t width[2] = { 0, 0 };
        if (!line.empty()) f->MeasureText(line.c_str(), width, nullptr);
        if (line.empty()) {
            if (drawn) y += lineHeight >> 1;
            paragraphStart = true;
        } else if (b.raw && width[0] == 0) {
            // Tags alone: drawn so that they take effect, half a line.
            if (drawn) {
                f->DrawText((float)(left + indent), (float)y, colour, line.c_str(), 1.0f, 1.0f, 0,
                    hudTextDepth, &state);
                y += lineHeight >> 1;
            }
            paragraphStart = true;
        } else {
            if (drawn) {
                int32_t x = left;
                uint32_t mode = 0;
                if (align == HUDTEXT_ALIGN_CENTRE) {
                    x = left + (boxWidth >> 1);
                    mode = GFONT_CENTRE;
                } else if (align == HUDTEXT_ALIGN_RIGHT) {
                    x = right;
                    mode = GFONT_RIGHT;
                }
                f->DrawText((float)((int64_t)x + indent), (float)y, colour, line.c_str(), b.sx, b.sy, mode,
                    hudTextDepth, &state);
                y += lineHeight;
            }
            paragraphStart = false;
        }
        if (text[end] == 0) return 0;
        if (top != bottom && y + lineHeight > bottom) return count;
        pos = split ? end : end + 1;
        if (text[end] == '\r' && text[pos] == '\n') pos++; // a CR LF pair ends one line
    }
}

} // namespace

int32_t hud_DrawTextBox(const char* text, HudFont* font, int32_t left, int32_t top, int32_t right,
    int32_t bottom, int32_t align, uint32_t colour, int32_t skipLines)
{
    if (!font || !font->font || !(font->scaleX > 0.0f) || !(font->scaleY > 0.0f)) return 0;
    const BoxFont b { font->font, font->scaleX, font->scaleY, false, 0, 0 };
    return LayOutBox(text, b, left, top, right, bottom, align, hud_TextColourAlpha(colour), skipLines);
}

int32_t hud_DrawTextBoxRaw(const char* text, GFont* font, int32_t left, int32_t top, int32_t right,
    int32_t bottom, int32_t align, uint32_t colour, int32_t skipLines, int32_t indentFirst,
    int32_t indentFollowing)
{
    const BoxFont b { font, 1.0f, 1.0f, true, indentFirst, indentFollowing };
    return LayOutBox(text, b, left, top, right, bottom, align, colour, skipLines);
}
