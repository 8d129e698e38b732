/*
 * Measures how deep a person stands in a hill and shows the figure to the local player.
 * ovr_DrawZoneStatus checks the game type and the player's body, then asks ovr_ZonePercent, which
 * scans the markers anew on each call and keeps the highest percentage. A result of -1 suppresses
 * both the box and the text.
 */
#include "hud/zonebar.h"

#include "core/math.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "mp/gamelimits.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t kHillItem = 6006;
constexpr uint32_t kOverlayGreen = 0xFF00FF00u;

// The integer square root of a 64-bit value, rounded to the nearest.
uint64_t RootRounded(uint64_t v)
{
    // For v = 7 the root is 2 and the rest 3 is above 2, so the result is 3; for v = 6 the rest is
    // 2 and the result stays 2.
    const uint64_t r = math_ISqrt64(v);
    // r * r <= v < (r + 1)^2: up when v passes (r + 1/2)^2.
    return v - r * r > r ? r + 1 : r;
}

} // namespace

int32_t ovr_ZonePercent(const Dcb* person)
{
    if (!person) return -1;
    int32_t best = -1;
    for (int32_t i = 0; MarkerItems && i < MarkerCount && i < DCB_MARKERS; i++) {
        const Dcb* h = &MarkerItems[i];
        if (!h->type_index || !h->def || h->def->id != kHillItem || h->team != 0 || h->radius <= 0) continue;
        int64_t dx = (int64_t)h->place.x - person->place.x, dy = (int64_t)h->place.y - person->place.y;
        if (dx < 0) dx = -dx;
        if (dy < 0) dy = -dy;
        // The bounding square comes first: it drops distant hills cheaply and keeps dx and dy
        // within an int32_t radius, so their squares fit 64 bits.
        if (dx > h->radius || dy > h->radius) continue;
        // Squares of 16.16 values brought back to 16.16; the root is 8.8.
        const int64_t d = (int64_t)RootRounded((uint64_t)((dx * dx) >> 16) + (uint64_t)((dy * dy) >> 16))
            << 8;
        // Drops the corners of the square, since the hill is a circle.
        if (d > h->radius) continue;
        // A radius of 4 units and a distance of 1 give 3 * 100 / 4 = 75; fractions are cut off.
        const int32_t p = (int32_t)((h->radius - d) * 100 / h->radius);
        if (p > best) best = p;
    }
    return best;
}

void ovr_DrawZoneStatus(Screen2D* screen, int32_t x, int32_t y)
{
    if (!NetGame || (NetGameType != 3 && NetGameType != 4)) return;
    const Dcb* body = LocalPlayer.body;
    if (!body || (body->flags & DCB_NOT_ALIVE) || body->hit_points <= 0) return;
    const int32_t p = ovr_ZonePercent(body);
    if (p < 0) return;
    if (KeyHelpBoxHook) KeyHelpBoxHook(screen, x, y, x + 300, y + 80, nullptr, 255);
    char text[96];
    str_Format(text, sizeof text, "%s %i%%", text_GameStringDef("Overlays", "ZEDEDUV53", "!"), (int)p);
    hud_DrawTextCenteredVirtual(&HudFonts[0], x + 150, y + 30, text, kOverlayGreen, 0);
}
