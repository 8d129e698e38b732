#include "hud/mapview.h"

#include "core/svclog.h"

void hud_DrawMiniMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mask)
{
    svclog_Add("hud_DrawMiniMap %d %d %d %d %d", (int)x0, (int)y0, (int)x1, (int)y1, (int)mask);
}

void hud_DrawCompassRing(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    svclog_Add("hud_DrawCompassRing %d %d %d %d", (int)x0, (int)y0, (int)x1, (int)y1);
}

void hud_DrawMapCoords(int32_t x, int32_t y, uint32_t colour)
{
    svclog_Add("hud_DrawMapCoords %d %d %08X", (int)x, (int)y, (unsigned)colour);
}
