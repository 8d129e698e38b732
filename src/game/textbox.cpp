#include "game/textbox.h"

#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "hud/boxframe.h"
#include "hud/hud.h"
#include "hud/hudtext.h"

int game_PresentFrame()
{
    // The processor's multimedia state needs no clearing here: this engine
    // keeps no MMX state across the present, so floating point may follow.
    return ghw_Present();
}

// inset: title origin from the left edge; factor: the part of the scaled
// title width given back to the frame; std: the standard box's rules.
static void Box(Screen2D* s, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text,
    uint32_t alpha, int32_t inset, int32_t factor, bool std)
{
    const StdBoxStyle* style = hud_FindBoxStyle("stdbox");
    const float scale = (float)s->width * 0.000625f; // width / 1600
    int32_t rect[4] = { left, top, right, bottom };
    draw2d_ToScreen(s, &rect[0], &rect[1]);
    draw2d_ToScreen(s, &rect[2], &rect[3]);
    int32_t tx = left + inset, ty = top + 2;
    draw2d_ToScreen(s, &tx, &ty);
    const bool titled = std ? text != nullptr : (text && text[0]);
    if (!titled) {
        hud_DrawBox(style, rect, 0, scale, alpha);
        return;
    }
    int32_t gap = hud_TextWidth(text, &HudFonts[1]) + 2;
    const int32_t m = (int32_t)(scale * (float)factor);
    if (gap > m) gap -= m;
    hud_DrawBox(style, rect, gap, scale, alpha);
    hud_DrawText(&HudFonts[1], tx, ty, text, 0xFFFFFFFFu, std ? 0 : 1);
}

void game_DrawTextBox(Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const char* text, uint32_t alpha)
{
    Box(screen, left, top, right, bottom, text, alpha, 15, 12, false);
}

void game_TextBox(Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const char* text, uint32_t alpha)
{
    game_DrawTextBox(screen, left, top, right, bottom, text, alpha);
}

void game_DrawStdBox(
    Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text)
{
    Box(screen, left, top, right, bottom, text, 255, 20, 24, true);
}
