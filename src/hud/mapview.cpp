#include "hud/mapview.h"

#include "core/svclog.h"
#include "hud/hud.h"

void hud_DrawMiniMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mask)
{
    svclog_Add("hud_DrawMiniMap %d %d %d %d %d", (int)x0, (int)y0, (int)x1, (int)y1, (int)mask);
}

void hud_DrawCompassRing(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const HudIcon& ring = HudIcons[HUDICON_COMPASS];
    hud_DrawIcon(x0, y0, x1 - x0, y1 - y0, ring.width, ring.height, ring.material, HudColours[HUDCOL_HUD]);
}

void hud_DrawMapCoords(int32_t x, int32_t y, uint32_t colour)
{
    svclog_Add("hud_DrawMapCoords %d %d %08X", (int)x, (int)y, (unsigned)colour);
}
