#include "hud/hitind.h"

#include "core/svclog.h"

void hud_AddHitIndicator(Dcb*, const FixedVec* position, int32_t kind)
{
    if (position)
        svclog_Add("hud_AddHitIndicator %d %d %d %d", (int)position->x, (int)position->y, (int)position->z,
            (int)kind);
}

void hud_UpdateHitMarkers(int32_t tick)
{
    svclog_Add("hud_UpdateHitMarkers %d", (int)tick);
}

void hud_DrawThreatRing()
{
    svclog_Add("hud_DrawThreatRing");
}

void hud_DrawMiniMapBezel(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    svclog_Add("hud_DrawMiniMapBezel %d %d %d %d", (int)x0, (int)y0, (int)x1, (int)y1);
}

void hud_ClearHitMarkers()
{
    svclog_Add("hud_ClearHitMarkers");
}
