#include "hud/hudwaypoint.h"

#include <cmath>

#include "core/input.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/mapview.h"
#include "hud/overlay.h"
#include "soldiers/console.h"
#include "soldiers/player.h"
#include "soldiers/waypoint.h"
#include "terrain/mapview.h"
#include "world/dcb.h"

namespace {

enum : uint32_t
{
    MARK_COLOUR = 0x00FFD040u, // amber
    SELECTED_COLOUR = 0x00FFFFFFu,
    CURSOR_COLOUR = 0xFFFFFFFFu,
};
enum : int32_t
{
    NAME_PROMPT_CHARS = 16,
};

Dcb* s_naming;

int32_t Down(int32_t v)
{
    int32_t x = 0;
    draw2d_ToScreen(&Screen, &x, &v);
    return v;
}

// The cursor on the screen: in the mission the mouse moves in a 640 x 480
// input area, stretched over the whole screen.
void CursorOnScreen(float* x, float* y)
{
    const int32_t mx = Mouse.x < 0 ? 0 : Mouse.x > 639 ? 639 : Mouse.x;
    const int32_t my = Mouse.y < 0 ? 0 : Mouse.y > 479 ? 479 : Mouse.y;
    *x = (float)((int64_t)mx * Screen.width / 640);
    *y = (float)((int64_t)my * Screen.height / 480);
}

bool Inside(const int32_t r[4], float x, float y)
{
    return x >= (float)r[0] && x < (float)r[2] && y >= (float)r[1] && y < (float)r[3];
}

void NameGiven(const char* line)
{
    Dcb* w = s_naming;
    s_naming = nullptr;
    // Escape leaves the waypoint as "WP" and the goal as it was; a slot
    // taken over meanwhile (a full pool, a received waypoint) is not ours.
    if (!line || !player_IsPlayerWaypoint(w) || w->link != LocalPlayer.body) return;
    if (line[0]) {
        const int32_t x = w->place.x, y = w->place.y;
        w->type_index = 0; // its slot is the first free one again
        w = player_AddWaypoint(x, y, line, LocalPlayer.body);
    }
    if (w) player_SetGoal(w);
}

} // namespace

bool hud_MapPixelToWorld(float px, float py, int32_t* x, int32_t* y)
{
    // The map's own transform, measured: where the origin and a point 64
    // units along each axis land. Any turn and scale the terrain's map view
    // uses is inverted the same way.
    const FixedVec o = PolytrnMap.origin;
    const FixedVec ex { o.x + (64 << 16), o.y, o.z }, ey { o.x, o.y + (64 << 16), o.z };
    float a[3], b[3], c[3];
    polytrn_WorldToMap(a, &o);
    polytrn_WorldToMap(b, &ex);
    polytrn_WorldToMap(c, &ey);
    const double m00 = b[0] - a[0], m10 = b[1] - a[1], m01 = c[0] - a[0], m11 = c[1] - a[1];
    const double det = m00 * m11 - m01 * m10;
    if (!(std::fabs(det) > 1e-12)) return false;
    const double dx = px - a[0], dy = py - a[1];
    const double u = (m11 * dx - m01 * dy) / det, v = (m00 * dy - m10 * dx) / det;
    const double wx = o.x + u * (64 << 16), wy = o.y + v * (64 << 16);
    if (!(std::fabs(wx) < 2.0e9) || !(std::fabs(wy) < 2.0e9)) return false;
    *x = (int32_t)std::lround(wx);
    *y = (int32_t)std::lround(wy);
    return true;
}

void hud_DrawPlayerWaypoints(const int32_t rect[4], int32_t alpha)
{
    if (!rect || !ExtraItems) return;
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    const uint32_t a = (uint32_t)alpha << 24;
    // The full map over the whole screen draws no HUD: the arrow after this
    // reads the goal from here.
    hud_FillWaypointInfo();
    const Dcb* goal = player_CurrentGoal();
    const float half = (float)Down(8);
    HudFont* font = &HudFonts[2];
    for (int32_t i = 0; i < DCB_EXTRA; i++) {
        const Dcb* w = &ExtraItems[i];
        if (!player_IsPlayerWaypoint(w)) continue;
        float at[3];
        const FixedVec p { w->place.x, w->place.y, w->place.z };
        polytrn_WorldToMap(at, &p);
        if (!Inside(rect, at[0], at[1])) continue;
        const uint32_t colour = a | (w == goal ? SELECTED_COLOUR : MARK_COLOUR);
        // A square outline round the spot, two pixels wide.
        const int32_t x = (int32_t)at[0], y = (int32_t)at[1], h = (int32_t)half;
        for (int32_t k = 0; k < 2; k++) {
            const int32_t e = h - k;
            draw2d_LineAlphaPixels(&Screen, x - e, y - e, x + e, y - e, colour, alpha);
            draw2d_LineAlphaPixels(&Screen, x + e, y - e, x + e, y + e, colour, alpha);
            draw2d_LineAlphaPixels(&Screen, x + e, y + e, x - e, y + e, colour, alpha);
            draw2d_LineAlphaPixels(&Screen, x - e, y + e, x - e, y - e, colour, alpha);
        }
        if (font->font)
            hud_DrawTextCenteredAlpha(
                font, (int32_t)at[0], (int32_t)(at[1] + half), w->name, colour, HUDTEXT_NOMARKUP);
    }
    float cx = 0, cy = 0;
    CursorOnScreen(&cx, &cy);
    if (OverlayState.commandMap && Inside(rect, cx, cy)) {
        const int32_t x = (int32_t)cx, y = (int32_t)cy, s = Down(6);
        draw2d_LineAlphaPixels(&Screen, x - s, y, x + s, y, CURSOR_COLOUR, 255);
        draw2d_LineAlphaPixels(&Screen, x, y - s, x, y + s, CURSOR_COLOUR, 255);
    }
}

Dcb* cmap_NamingWaypoint()
{
    return s_naming;
}

void cmap_Mouse(int32_t event, uint32_t buttons)
{
    CommandMapMouse(event, buttons);
    if (event != MOUSEEV_LDOWN || MapViewMode == 0 || !LocalPlayer.body || console_IsPromptOpen()) return;
    int32_t r[4];
    hud_FullMapRect(MapViewMode == 2 ? 2 : 1, r);
    float px = 0, py = 0;
    CursorOnScreen(&px, &py);
    int32_t x = 0, y = 0;
    if (!Inside(r, px, py) || !hud_MapPixelToWorld(px, py, &x, &y)) return;
    Dcb* w = player_AddWaypoint(x, y, "WP", LocalPlayer.body);
    if (!w) return;
    s_naming = w;
    console_OpenPrompt(
        text_GameStringDef("Cmap", "CMAP_WPNAME", "!Waypoint name:"), "", NameGiven, NAME_PROMPT_CHARS);
}
