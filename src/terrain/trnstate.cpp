// The terrain's run-time record and its reset helpers.
#include "terrain/trnstate.h"

#include <cstring>

// Holds the single Terrain record and the helpers that reset and fill such records. A definition
// is cleared to its defaults, and once filled is copied into a state, from which polytrn_LockPair
// later serves the height queries.
TerrainState Terrain;
TerrainCheckValues TerrainChecks;

const char* const TerrainMaterialNames[TERRAIN_MATERIALS] = {
    "TSD_NULL",
    "TSD_DIRT",
    "TSD_GRASS",
    "TSD_SNOW",
    "TSD_CEMENT",
    "TSD_SAND",
    "TSD_PACKEDDIRT",
    "TSD_UNDERWATER",
    "TSD_RAILROAD",
    "TSD_MUD",
    "TSD_ICE",
    "TSD_QUICKSAND",
    "TSD_STONE",
    "TSD_WOOD",
    "TSD_METAL",
    "TSD_GLASS",
    "TSD_CLOTH",
    "TSD_FOLIAGE",
    "TSD_HMETAL",
    "TSD_FLESH",
};

void polytrn_ClearDef(TerrainDef* def)
{
    std::memset(def, 0, sizeof(*def));
    def->scale = 128;
    def->detailDensity = 128;
}

void polytrn_ClearState(TerrainState* state)
{
    std::memset(state, 0, sizeof(*state));
    state->scale = 128;
    state->tileTextureSize = 128;
    state->largeTargetSize = 256;
    // -16 has every bit above the low four set, so any sector index outside 0-15 is caught: until
    // a definition is copied in, neither axis wraps.
    state->sectorMaskX = -16;
    state->sectorMaskY = -16;
    state->atlas.across = 1;
    state->detail.lodFactor = 1.0f;
    state->detail.lodScale = 1.0f;
    state->detail.highDetail = 1;
    state->detail.foliageLevel = 2;
    state->detail.shadowQuality = 1;
    state->terrainColor = 0xFFFFFFFFu;
    state->halfTerrainColor = 0xFF7F7F7Fu;
}

void polytrn_CopyDefToState(TerrainState* state, const TerrainDef* def)
{
    state->def = *def;
    state->tileTextureSize = def->highDetail ? 256 : 128;
    state->largeTargetSize = def->highDetail ? 512 : 256;
    std::memcpy(state->SectorMap, def->sectors, sizeof(state->SectorMap));
    state->sectorMaskX = def->wrapX ? 0 : -16;
    state->sectorMaskY = def->wrapY ? 0 : -16;
    state->sectorOriginX = def->originX;
    state->sectorOriginY = def->originY;
    state->scale = def->scale;
}

const int32_t* polytrn_LockPair(const TerrainState* state, int32_t row, int32_t column)
{
    const TerrainDef& d = state->def;
    // Bit 512 of the row selects bottom and of the column right: row 600, column 100 gives
    // lockBottomLeft. The pointer leads into the state's own def, so the next clear or copy
    // changes what it shows.
    if (row & TERRAIN_QUADRANT) return (column & TERRAIN_QUADRANT) ? d.lockBottomRight : d.lockBottomLeft;
    return (column & TERRAIN_QUADRANT) ? d.lockTopRight : d.lockTopLeft;
}
