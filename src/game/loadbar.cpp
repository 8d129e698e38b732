/*
 * Draws the loading screen: an optional picture, a progress bar and, when switched on, a
 * percentage made of line segments. Progress lives in LoadingProgress, which a reset clears and
 * each drawn frame moves on. Drawing goes through the function table s_draw, which holds the
 * game's own routines unless a caller replaces some of them. Positions are written for a 1024 x
 * 768 screen and scaled to the viewport.
 */
#include "game/loadbar.h"

#include "core/cmdline.h"
#include "core/sys.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "platform/win32/win32.h"

LoadProgress LoadingProgress;

enum
{
    VIRTUAL_W = 1024,
    VIRTUAL_H = 768,
};

static uint32_t GameClock()
{
    return GetTickCount();
}

static void GameFill(const int32_t rect[4], uint32_t colour)
{
    ghw_SetClearColor(colour);
    ghw_Clear(rect, 1);
}

static void GameLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    gdraw_LineXY(x0, y0, x1, y1);
}

static void GamePicture(void* picture, int32_t w, int32_t h, uint32_t colour)
{
    const int32_t rect[4] = { 0, 0, w, h };
    gimg_Draw((GImage*)picture, rect, colour);
}

// Called in pairs around a frame's drawing, 1 to begin and 0 to end. Ending also pumps window
// messages, so the window keeps responding during a long load.
static void GameFrame(int begin)
{
    if (begin) {
        ghw_BeginScene();
        ghw_Clear(nullptr, 3);
        return;
    }
    ghw_EndScene();
    ghw_Present();
    sys_PumpMessages();
}

static const LoadbarDrawing GameDrawing = { GameClock, GameFill, GameLine, GamePicture, GameFrame };
static LoadbarDrawing s_draw = GameDrawing;

// Starts again from the game's own table on every call, so replacements never pile up: null
// entries keep the default, and a null table restores all of them.
void game_SetLoadbarDrawing(const LoadbarDrawing* d)
{
    s_draw = GameDrawing;
    if (!d) return;
    if (d->clock) s_draw.clock = d->clock;
    if (d->fillRect) s_draw.fillRect = d->fillRect;
    if (d->line) s_draw.line = d->line;
    if (d->picture) s_draw.picture = d->picture;
    if (d->frame) s_draw.frame = d->frame;
}

// Drops the picture too, so set the picture after the reset.
void game_ResetLoadingProgress()
{
    LoadingProgress = LoadProgress {};
    LoadingProgress.digits = SysSwitches.loadBar;
}

void game_SetLoadingPicture(void* picture, uint32_t colour)
{
    LoadingProgress.picture = picture;
    LoadingProgress.pictureColour = colour;
}

static void Viewport(int32_t r[4])
{
    ghw_GetViewportRect(r);
    // An empty or inverted viewport becomes the full virtual screen, which keeps the scaled sizes
    // from falling to zero.
    if (r[2] <= r[0] || r[3] <= r[1]) {
        r[0] = r[1] = 0;
        r[2] = VIRTUAL_W;
        r[3] = VIRTUAL_H;
    }
}

// A virtual 1024 x 768 pair in pixels of the viewport.
static void ToScreen(int32_t vx, int32_t vy, int32_t* px, int32_t* py)
{
    int32_t r[4];
    Viewport(r);
    *px = (int32_t)((int64_t)vx * (r[2] - r[0]) / VIRTUAL_W);
    *py = (int32_t)((int64_t)vy * (r[3] - r[1]) / VIRTUAL_H);
}

uint32_t game_ProgressBarColour(int32_t v, uint32_t tick)
{
    if (v <= 90) return 0x00FF00;
    if (v <= 100) return 0xE0E000;
    if (v <= 150) return 0xFF0000;
    // Above 150 the two reds swap whenever bit 8 of the tick flips, every 256 ms with the game's
    // clock.
    return (tick & 0x100) ? 0xA02020 : 0xFF4040;
}

static void Shrink(int32_t r[4])
{
    r[0]++, r[1]++, r[2]--, r[3]--;
}

// With a mark, v = 100 ends the fill right at the mark line and larger values run past it; without
// one, 100 fills the whole inside. A colour of 0 picks the colour from v.
void game_DrawProgressBar(
    int32_t x, int32_t y, int32_t w, int32_t h, int32_t mark, int32_t v, uint32_t colour)
{
    if (v < 0) v = 0;
    int32_t vp[4];
    Viewport(vp);
    int32_t box[4] = { x + vp[0], y + vp[1], x + w + 6 + vp[0], y + h + 6 + vp[1] };
    s_draw.fillRect(box, 0x000000);
    Shrink(box);
    s_draw.fillRect(box, 0xC0C0C0);
    Shrink(box);
    s_draw.fillRect(box, 0x000000);
    int32_t left = box[0];
    // The extra 2 makes up for the last Shrink, which takes a pixel off each side. With w = 286
    // the inside is 288 wide, so v = 50 gives an edge at left + 146 and a fill 144 pixels wide; v
    // = 0 leaves nothing to fill.
    int64_t edge = mark ? left + (int64_t)mark * v / 100 + 2 : left + (int64_t)(box[2] - left) * v / 100 + 2;
    if (edge < box[2]) box[2] = (int32_t)edge;
    s_draw.fillRect(box, 0x000000);
    if (mark) {
        int32_t line[4] = { left + mark + 1, box[1], left + mark + 2, box[3] };
        s_draw.fillRect(line, 0xA0A0A0);
    }
    Shrink(box);
    s_draw.fillRect(box, colour ? colour : game_ProgressBarColour(v, s_draw.clock()));
}

uint32_t game_DigitSegments(int digit)
{
    // top, upper right, lower right, bottom, lower left, upper left, middle
    static const uint8_t Segments[10] = {
        0x3F, // 0: all but the middle
        0x06, // 1: both right
        0x5B, // 2: top, upper right, middle, lower left, bottom
        0x4F, // 3: top, both right, middle, bottom
        0x66, // 4: upper left, middle, both right
        0x6D, // 5: top, upper left, middle, lower right, bottom
        0x7D, // 6: all but the upper right
        0x07, // 7: top, both right
        0x7F, // 8
        0x6F, // 9: all but the lower left
    };
    return digit >= 0 && digit <= 9 ? Segments[digit] : 0;
}

// Tens are written even when zero and hundreds only when not: 7 gives "07", 100 gives "100", and
// 1045 gives "45".
void game_LoadbarDigits(uint32_t value, char out[4])
{
    int n = 0;
    if (value / 100 % 10) out[n++] = (char)('0' + value / 100 % 10);
    out[n++] = (char)('0' + value / 10 % 10);
    out[n++] = (char)('0' + value % 10);
    out[n] = 0;
}

// The upper half is w tall, with the middle stroke at y + w, so h should be about twice w.
static void DrawDigit(int32_t x, int32_t y, int32_t w, int32_t h, int digit)
{
    uint32_t s = game_DigitSegments(digit);
    if (s & 0x01) s_draw.line(x + 1, y, x + w, y);
    if (s & 0x02) s_draw.line(x + w, y + 1, x + w, y + w);
    if (s & 0x04) s_draw.line(x + w, y + w + 1, x + w, y + h);
    if (s & 0x08) s_draw.line(x + 1, y + h, x + w, y + h);
    if (s & 0x10) s_draw.line(x, y + w + 1, x, y + h);
    if (s & 0x20) s_draw.line(x, y + 1, x, y + w);
    if (s & 0x40) s_draw.line(x + 1, y + w, x + w, y + w);
}

void game_DrawLoadingProgress(uint32_t p)
{
    LoadProgress& lp = LoadingProgress;
    uint32_t now = s_draw.clock();
    // Within 100 ms of the last frame, a repeated value is skipped once the bar has caught up with
    // it; a new value still draws, but without moving animStep. The unsigned difference stays
    // right when the tick count wraps.
    if (now - lp.lastFrameTime < 100) {
        if (p == lp.lastReported && p <= lp.shown) return;
    } else if (++lp.animStep > 7) {
        lp.animStep = 0;
    }
    lp.lastFrameTime = s_draw.clock();
    lp.lastReported = p;
    // The bar creeps one step per drawn frame, at most 10 ahead of the report: a steady p of 40
    // stops at 50. The 64-bit sum can't wrap for a huge p.
    if (lp.shown < (uint64_t)p + 10 && lp.shown < 100) lp.shown++;

    s_draw.frame(1);
    int32_t vp[4];
    Viewport(vp);
    if (lp.picture) s_draw.picture(lp.picture, vp[2] - vp[0], vp[3] - vp[1], lp.pictureColour);
    int32_t x, y, w, h;
    ToScreen(368, 732, &x, &y);
    ToScreen(286, 15, &w, &h);
    game_DrawProgressBar(x, y, w, h, 0, (int32_t)lp.shown, 0xFFFF5A00);
    if (lp.digits) {
        int32_t cw, ch;
        ToScreen(6, 12, &cw, &ch);
        int32_t dx = x + w / 2 - ch;
        int32_t dy = y + h / 2 - cw + 2;
        ghw_SetDrawColor(0xFFFFFFFF);
        char text[4];
        game_LoadbarDigits(lp.shown, text);
        for (const char* c = text; *c; c++, dx += cw + 2)
            DrawDigit(dx, dy, cw, ch, *c - '0');
    }
    s_draw.frame(0);
}
