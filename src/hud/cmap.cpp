// Stand-ins of the command map: see cmap.h.
#include "hud/cmap.h"

#include "core/svclog.h"

int32_t CmapPage;

void cmap_SelectPage(int32_t page)
{
    CmapPage = page;
    svclog_Add("cmap_SelectPage %d", page);
}

void cmap_DrawMapView()
{
    svclog_Add("cmap_DrawMapView");
}

void cmap_DrawRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    svclog_Add("cmap_DrawRegion %d %d %d %d", x0, y0, x1, y1);
}
