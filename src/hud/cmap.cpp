// The command map's page: see cmap.h.
#include "hud/cmap.h"

int32_t CmapPage;

void cmap_SelectPage(int32_t page)
{
    CmapPage = page;
}
