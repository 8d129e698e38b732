// Stand-ins of the terrain foliage: see foliage.h.
#include "terrain/foliage.h"

#include <cstring>

#include "core/svclog.h"

FoliageDef FoliageSets[TERRAIN_FOLIAGE_DEFS];

void foliage_SetDefinitions(const FoliageDef* defs)
{
    memcpy(FoliageSets, defs, sizeof FoliageSets);
}

void foliage_CreateBuffers()
{
    svclog_Add("foliage_CreateBuffers");
}

void foliage_ReleaseBuffers()
{
    svclog_Add("foliage_ReleaseBuffers");
}

void foliage_RecreateBuffers()
{
    svclog_Add("foliage_RecreateBuffers");
}
