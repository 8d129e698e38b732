// Stand-ins of the map icons: see mapicon.h.
#include "hud/mapicon.h"

#include "core/svclog.h"
#include "world/dcb.h"

void hud_FlushMapLists()
{
    svclog_Add("hud_FlushMapLists");
}

void hud_DrawHillCircle(const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t alpha)
{
    svclog_Add(
        "hud_DrawHillCircle %d %d %d %d %d %d", object ? object->type_index : -1, x0, y0, x1, y1, alpha);
}

void hud_DrawMapObject(
    const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha)
{
    svclog_Add("hud_DrawMapObject %d %d %d %d %d %08x %d", object ? object->type_index : -1, x0, y0, x1, y1,
        angle, alpha);
}

void hud_DrawRosterIcons(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha)
{
    svclog_Add("hud_DrawRosterIcons %d %d %d %d %08x %d", x0, y0, x1, y1, angle, alpha);
}
