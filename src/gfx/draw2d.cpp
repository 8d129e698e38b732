/*
 * Draws lines, outline and filled shapes, and text over the screen. Callers give either virtual
 * units, which draw2d_ToScreen turns into pixels, or pixels directly. The shapes work in pixels
 * and are broken into segments for LinePixels, which cuts each one to the clip rectangle of the
 * screen record passed in. The opaque virtual line and the alpha lines go through DrawTwo instead,
 * with a material each. Text calls meet in draw2d_FontText after their colour is halved, and the
 * clip rectangle is not applied to them here.
 */
#include "gfx/draw2d.h"

#include <cmath>

#include "core/math.h"
#include "gfx/gdraw.h"
#include "gfx/gfont.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"

Screen2D Screen;
HudFont HudFonts[HUD_SHARED_FONTS];

// The products are 64-bit so that large coordinates cannot overflow. On y the bias is half the
// divisor, so positive values round to nearest; on x the fraction must reach 640/1024 to round up.
// At width 1280, unit 1023 is 1278.75 pixels and becomes 1279.
void draw2d_ToScreen(const Screen2D* s, int32_t* x, int32_t* y)
{
    // The bias is 384 on both axes.
    *x = (int32_t)(((int64_t)*x * s->width + 384) / 1024);
    *y = (int32_t)(((int64_t)*y * s->height + 384) / 768);
}

// The division truncates: pixel 1279 of 1280 is 1023.2 units and gives 1023. A size of zero gives
// 0 instead of dividing by it.
void draw2d_ToVirtual(const Screen2D* s, int32_t* x, int32_t* y)
{
    *x = s->width ? (int32_t)((int64_t)*x * 1024 / s->width) : 0;
    *y = s->height ? (int32_t)((int64_t)*y * 768 / s->height) : 0;
}

Screen2D* draw2d_SetClip(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    s->clipX0 = x0;
    s->clipY0 = y0;
    s->clipX1 = x1;
    s->clipY1 = y1;
    return s;
}

Screen2D* draw2d_ResetClip(Screen2D* s)
{
    return draw2d_SetClip(s, 0, 0, s->width - 1, s->height - 1);
}

// ---- clipping ---------------------------------------------------------------------------------

static int OutCode(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // One bit for each edge the point lies beyond. Two codes with a common bit mean both ends are
    // beyond the same edge, so nothing of the segment can show.
    return (x < x0 ? 8 : 0) | (x > x1 ? 4 : 0) | (y < y0 ? 2 : 0) | (y > y1 ? 1 : 0);
}

// Moves an end lying beyond the vertical edge X onto it along the segment.
static void ToVertical(int32_t* xo, int32_t* yo, int32_t xi, int32_t yi, int32_t X)
{
    // The inner end is the reference and the step is cut to whole units. From (-10, 0) towards
    // (30, 20) with X = 0, y becomes 0 + 20 * 10 / 40 = 5. The test avoids dividing by zero on a
    // vertical segment.
    if (xi != *xo) *yo = (int32_t)(*yo + (int64_t)(yi - *yo) * (X - *xo) / (xi - *xo));
    *xo = X;
}

static void ToHorizontal(int32_t* xo, int32_t* yo, int32_t xi, int32_t yi, int32_t Y)
{
    if (yi != *yo) *xo = (int32_t)(*xo + (int64_t)(xi - *xo) * (Y - *yo) / (yi - *yo));
    *yo = Y;
}

// Both ends are brought inside the left and right edges first, then inside the top and bottom. The
// caller's coordinates are changed on the way, so after -1 they may be partly clipped and should
// not be drawn.
int draw2d_ClipSegment(
    int32_t* ax, int32_t* ay, int32_t* bx, int32_t* by, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (OutCode(*ax, *ay, x0, y0, x1, y1) & OutCode(*bx, *by, x0, y0, x1, y1)) return -1;
    if (*ax < x0)
        ToVertical(ax, ay, *bx, *by, x0);
    else if (*ax > x1)
        ToVertical(ax, ay, *bx, *by, x1);
    // The first end may have moved already, so this one is interpolated against the rounded
    // position.
    if (*bx < x0)
        ToVertical(bx, by, *ax, *ay, x0);
    else if (*bx > x1)
        ToVertical(bx, by, *ax, *ay, x1);
    // The first test cannot catch a segment that passes outside a corner. With the region starting
    // at 0, 0, (-10, 5) to (5, -10) has no common bit; its first end moves to (0, -5), and only
    // now are both ends seen to be above the top.
    if ((*ay < y0 && *by < y0) || (*ay > y1 && *by > y1)) return -1;
    if (*ay < y0)
        ToHorizontal(ax, ay, *bx, *by, y0);
    else if (*ay > y1)
        ToHorizontal(ax, ay, *bx, *by, y1);
    if (*by < y0)
        ToHorizontal(bx, by, *ax, *ay, y0);
    else if (*by > y1)
        ToHorizontal(bx, by, *ax, *ay, y1);
    return 0;
}

// ---- lines ------------------------------------------------------------------------------------

static void DrawTwo(int type, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int material)
{
    // A segment that shrinks to one point after clipping or scaling draws nothing.
    if (x0 == x1 && y0 == y1) return;
    const GScreenVertex v[2] = {
        { (float)x0, (float)y0, 0.5f, 1.0f, colour, 0, 0, 0, 0, 0 },
        { (float)x1, (float)y1, 0.5f, 1.0f, colour, 0, 0, 0, 0, 0 },
    };
    // Depth is neither tested nor written, so the 0.5 in the vertices hides nothing and is hidden
    // by nothing. The material must be selected before the primitive is drawn.
    gmat_Select(ghw_GetStdMaterial(material), GMAT_NOZTEST | GMAT_NOZWRITE);
    gdraw_Primitive(type, v, 2);
}

void draw2d_Line(Screen2D* s, const int32_t* p0, const int32_t* p1, uint32_t colour)
{
    int32_t ax = p0[0], ay = p0[1], bx = p1[0], by = p1[1];
    // Clipped to the whole virtual screen, not to the record's clip rectangle as the other lines
    // are.
    if (draw2d_ClipSegment(&ax, &ay, &bx, &by, 0, 0, 1023, 767) != 0) return;
    draw2d_ToScreen(s, &ax, &ay);
    draw2d_ToScreen(s, &bx, &by);
    DrawTwo(D3DPT_LINESTRIP, ax, ay, bx, by, colour | 0xFF000000u, 1);
}

void draw2d_LineAlpha(
    Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t alpha)
{
    // The points are virtual and the clip rectangle is in pixels: the
    // rectangle is brought to virtual units for the test.
    int32_t cx0 = s->clipX0, cy0 = s->clipY0, cx1 = s->clipX1, cy1 = s->clipY1;
    draw2d_ToVirtual(s, &cx0, &cy0);
    draw2d_ToVirtual(s, &cx1, &cy1);
    if (draw2d_ClipSegment(&x0, &y0, &x1, &y1, cx0, cy0, cx1, cy1) != 0) return;
    draw2d_ToScreen(s, &x0, &y0);
    draw2d_ToScreen(s, &x1, &y1);
    // The alpha argument replaces the colour's top byte: alpha 128 with 0xFFFF0000 gives
    // 0x80FF0000. It must be 0..255, as higher bits are shifted out.
    DrawTwo(D3DPT_LINESTRIP, x0, y0, x1, y1, (alpha << 24) | (colour & 0xFFFFFFu), 2);
}

static void LinePixels(Screen2D* s, int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t colour)
{
    if (draw2d_ClipSegment(&ax, &ay, &bx, &by, s->clipX0, s->clipY0, s->clipX1, s->clipY1) != 0) return;
    if (ax == bx && ay == by) return;
    // The colour reaches gdraw_LineXY as drawing state, so it is set just before each line.
    ghw_SetDrawColor(colour);
    gdraw_LineXY(ax, ay, bx, by);
}

void draw2d_LinePixels(Screen2D* s, const int32_t* p0, const int32_t* p1, uint32_t colour)
{
    LinePixels(s, p0[0], p0[1], p1[0], p1[1], colour);
}

void draw2d_LineAlphaPixels(
    Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t alpha)
{
    if (draw2d_ClipSegment(&x0, &y0, &x1, &y1, s->clipX0, s->clipY0, s->clipX1, s->clipY1) != 0) return;
    DrawTwo(D3DPT_LINELIST, x0, y0, x1, y1, (alpha << 24) | (colour & 0xFFFFFFu), 2);
}

// ---- shapes -----------------------------------------------------------------------------------

void draw2d_Frame(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t colour)
{
    (void)z;
    // The edges run head to tail, so each corner starts one line and ends another.
    LinePixels(s, x0, y0, x1, y0, colour);
    LinePixels(s, x1, y0, x1, y1, colour);
    LinePixels(s, x1, y1, x0, y1, colour);
    LinePixels(s, x0, y1, x0, y0, colour);
}

// Lines across the longer side for every step of the shorter one, from
// first to last inclusive.
static void Fill(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int inset, uint32_t colour)
{
    // Stepping along the shorter side needs fewer lines: (0, 0) to (99, 9) takes 10 horizontal
    // lines, not 100 vertical ones. The corners must come in ascending order, or the loop does not
    // run. The inset shortens the stepping side alone; the lines still reach both ends of the
    // longer side.
    if (std::abs(y0 - y1) < std::abs(x0 - x1)) {
        for (int32_t y = y0 + inset; y <= y1 - inset; y++)
            LinePixels(s, x0, y, x1, y, colour);
    } else {
        for (int32_t x = x0 + inset; x <= x1 - inset; x++)
            LinePixels(s, x, y0, x, y1, colour);
    }
}

void draw2d_FillRect(Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t colour)
{
    (void)z;
    Fill(s, x0, y0, x1, y1, 0, colour);
}

void draw2d_FrameFilled(
    Screen2D* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t border, uint32_t fill)
{
    // The fill's lines end on two of the border's edges, so the border is drawn second to cover
    // them.
    Fill(s, x0, y0, x1, y1, 1, fill);
    draw2d_Frame(s, x0, y0, x1, y1, z, border);
}

// Draws the closed or open chain of n points as lines.
static void Chain(Screen2D* s, const int32_t (*p)[2], int n, uint32_t colour)
{
    for (int i = 0; i + 1 < n; i++)
        LinePixels(s, p[i][0], p[i][1], p[i + 1][0], p[i + 1][1], colour);
}

void draw2d_Diamond(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour)
{
    (void)z;
    // The last point repeats the first, which is what closes the outline in Chain.
    const int32_t p[5][2] = { { x - r, y }, { x, y + r }, { x + r, y }, { x, y - r }, { x - r, y } };
    Chain(s, p, 5, colour);
}

void draw2d_Octagon(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour)
{
    (void)z;
    // 45/64 stands for the cosine of 45 degrees, about 0.707: radius 10 puts the diagonal corners
    // 7 pixels out on each axis.
    const int32_t f = (r * 45) >> 6;
    const int32_t p[9][2] = { { x - r, y }, { x - f, y + f }, { x, y + r }, { x + f, y + f }, { x + r, y },
        { x + f, y - f }, { x, y - r }, { x - f, y - f }, { x - r, y } };
    Chain(s, p, 9, colour);
}

void draw2d_Triangle(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour)
{
    (void)z;
    const int32_t p[4][2] = { { x - r, y - r }, { x + r, y }, { x - r, y + r }, { x - r, y - r } };
    Chain(s, p, 4, colour);
}

void draw2d_Plus(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour)
{
    (void)z;
    LinePixels(s, x - r, y, x + r, y, colour);
    LinePixels(s, x, y + r, x, y - r, colour);
}

void draw2d_Cross(Screen2D* s, int32_t x, int32_t y, int32_t z, int32_t r, uint32_t colour)
{
    (void)z;
    LinePixels(s, x - r, y - r, x + r, y + r, colour);
    LinePixels(s, x - r, y + r, x + r, y - r, colour);
}

void draw2d_Circle(Screen2D* s, const Circle2D* c)
{
    const int32_t x = c->x, y = c->y, r = c->r;
    // A colour of 0 means that part is left out, for the fill and the outline alike.
    if (c->fill) {
        for (int32_t i = -r; i <= r - 1; i++) {
            // Half the row's width in 1/256 pixel. Adding 64 rounds up only from three quarters:
            // with r = 5 and i = -2 the root is 4.58 and the row reaches 4 pixels each way. The
            // row at i = -r has no width and LinePixels drops it.
            const int32_t n = (int32_t)std::lround(256.0 * std::sqrt((double)r * r - (double)i * i));
            const int32_t e = (n + 64) >> 8;
            LinePixels(s, x - e, y + i, x + e, y + i, c->fill);
        }
    }
    if (c->outline) {
        // The factor is 4/3 of pi, which makes segments about 1.5 pixels long: radius 10 gives 41.
        // Radius 0 is raised to one segment, whose ends coincide, so nothing is drawn.
        int32_t n = (int32_t)((double)r * 4.1887932);
        if (n < 0) return;
        if (n < 1) n = 1;
        // A sixteenth of a full turn's 2^32 units, divided by the segments, so that it fits 32
        // bits. Multiplied by 16 and with 1 added for the lost fraction, 41 steps end 119 units
        // short of the full turn, too little to leave a visible gap.
        const uint32_t step = 0x10000000u / (uint32_t)n;
        uint32_t angle = 0;
        int32_t px = 0, py = 0;
        for (int32_t k = 0; k <= n; k++) {
            int32_t sn, cs;
            math_SinCosNearest((BinAngle)angle, &sn, &cs);
            // The sine is used as a value with 22 fraction bits; the shift leaves 16, and 0x8000
            // rounds the product to the nearest pixel. A sine of one half at radius 10 gives 5.
            const int32_t qx = x + (int32_t)(((int64_t)r * (sn >> 6) + 0x8000) >> 16);
            const int32_t qy = y + (int32_t)(((int64_t)r * (cs >> 6) + 0x8000) >> 16);
            // The first pass only records the starting point.
            if (k > 0) LinePixels(s, px, py, qx, qy, c->outline);
            px = qx;
            py = qy;
            angle += step * 16 + 1;
        }
    }
}

// ---- text ------------------------------------------------------------------------------------

uint32_t draw2d_TextColour(uint32_t c)
{
    // The shift moves each channel's lowest bit into the top of the next, and the mask removes it:
    // 0xFF8040 becomes 0x7FC020, then 0x7F4020.
    return 0xFF000000u | ((c >> 1) & 0x7F7F7Fu);
}

uint32_t draw2d_TextColourAlpha(uint32_t c)
{
    return (c & 0xFF000000u) | ((c >> 1) & 0x7F7F7Fu);
}

int draw2d_FontText(
    HudFont* font, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags, uint32_t mode)
{
    if (!font || !font->font) return -1;
    if (flags & DRAW2D_TEXT_NOMARKUP) mode |= GFONT_NOMARKUP;
    if (flags & DRAW2D_TEXT_DEPTHTEST) mode |= GFONT_DEPTHTEST;
    return font->font->DrawText(
        (float)x, (float)y, colour, text, font->scaleX, font->scaleY, mode, draw2dTextDepth, nullptr);
}

static int Text(int32_t x, int32_t y, const char* text, HudFont* font, uint32_t colour, int alignment,
    uint32_t flags, bool keepAlpha)
{
    static const uint32_t modes[3] = { 0, GFONT_RIGHT, GFONT_CENTRE };
    // Checked before it indexes the three modes.
    if (alignment < 0 || alignment > 2) return -1;
    return draw2d_FontText(font, x, y, text,
        keepAlpha ? draw2d_TextColourAlpha(colour) : draw2d_TextColour(colour), flags, modes[alignment]);
}

int draw2d_Text(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment)
{
    (void)z;
    // The position alone is scaled to the screen; the size of the letters comes from the font
    // record's own scales.
    draw2d_ToScreen(s, &x, &y);
    // Flag 1 is neither of the bits draw2d_FontText tests, so this text has no depth test and its
    // markup is interpreted.
    return Text(x, y, text, font, colour, alignment, 1, false);
}

int draw2d_TextPixels(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment)
{
    (void)s;
    (void)z;
    return Text(x, y, text, font, colour, alignment, 1, false);
}

int draw2d_TextEx(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment, uint32_t flags)
{
    (void)z;
    draw2d_ToScreen(s, &x, &y);
    return Text(x, y, text, font, colour, alignment, flags | 1, false);
}

int draw2d_TextPixelsEx(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment, uint32_t flags)
{
    (void)s;
    (void)z;
    return Text(x, y, text, font, colour, alignment, flags | 1, false);
}

int draw2d_TextAlpha(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
    uint32_t colour, int alignment)
{
    (void)z;
    draw2d_ToScreen(s, &x, &y);
    // The colour's top byte is kept here, so a colour written without alpha, such as 0x00FFFFFF,
    // is passed on with alpha 0.
    return Text(x, y, text, font, colour, alignment, 1, true);
}
