// Stand-ins of the map marker table: see mapmark.h.
#include "hud/mapmark.h"

#include "core/svclog.h"
#include "mp/clstatus.h"
#include "world/dcb.h"

Dcb* mapmark_Object(int32_t entry)
{
    if (entry < 0 || entry >= MAP_MARKERS || entry >= ClientMapMarkerCount || entry >= CLIENT_MAP_MARKERS)
        return nullptr;
    return dcb_ByNetIndex(ClientMapMarkers[entry].object);
}

void mapmark_DrawAll(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha)
{
    svclog_Add("mapmark_DrawAll %d %d %d %d %08x %d", x0, y0, x1, y1, angle, alpha);
}
