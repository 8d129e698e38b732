// Stand-ins of the command map: see cmap.h.
#include "hud/cmap.h"

#include "core/svclog.h"

int32_t CmapPage;

void cmap_SelectPage(int32_t page)
{
    CmapPage = page;
    svclog_Add("cmap_SelectPage %d", page);
}
