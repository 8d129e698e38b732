// Stand-ins of the terrain's map views: see mapview.h.
#include "terrain/mapview.h"

#include "core/svclog.h"

void polytrn_LoadMapIcons()
{
    svclog_Add("polytrn_LoadMapIcons");
}
