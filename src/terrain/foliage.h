// Terrain foliage as the terrain's load and life cycle ask for it. Least form
// until the foliage is built: the definitions are kept, the buffer calls are
// written to the service log.
#pragma once
#include <cstdint>

#include "terrain/trnstate.h"

// The four foliage blocks of the definition, copied at load.
extern FoliageDef FoliageSets[TERRAIN_FOLIAGE_DEFS];
void foliage_SetDefinitions(const FoliageDef* defs);
void foliage_CreateBuffers();
void foliage_ReleaseBuffers();
void foliage_RecreateBuffers();
