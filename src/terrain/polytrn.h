// The terrain's definition and life cycle: the ".trn"/".env" keys that fill
// the definition, the sector map, the load at mission start, the order in
// which the maps, targets, buffers and parts are built and released, the
// device-loss pair, the per-update step, and the ".TIL" tile overrides.
//
// Mission start calls polytrn_ReadDefinition, polytrn_Load and
// polytrn_ResetState (only the last on the paths that keep the terrain),
// later polytrn_InitTargets, polytrn_InitBuffers, polytrn_InitPart(0..4) and
// polytrn_StartMission; teardown calls polytrn_ClearTextures,
// polytrn_ClearBuffers, polytrn_ClearTargets and last polytrn_ClearData.
#pragma once
#include <cstddef>
#include <cstdint>

#include "terrain/trnstate.h"

struct ByteBuffer;
struct TokenLine;

// The definition the key reader fills (cleared before every read).
extern TerrainDef PolytrnDef;

// The six environment values the terrain records and the client's
// environment report carries to the server; a new mission clears them.
enum
{
    TERRAIN_ENV_VALUES = 6
};
extern int32_t TerrainEnvReport[TERRAIN_ENV_VALUES];

// ---- definition ------------------------------------------------------------------
// Sets the environment's defaults, reads "<terrain>.trn" and "<env>.env"
// (every line to polytrn_DefLineCallback, then to the environment's keys),
// applies the mission header's tile-strip name and checks the definition: a
// broken one ends the program with a "!Polytrn ..." Program Error.
void polytrn_ReadDefinition(const char* terrainName, const char* environmentName);
// Clears the definition (scale and detail density 128, the high-detail flag
// from the settings) and the key reader's block state.
void polytrn_BeginDefinition();
// The definition keys of one line; always 0.
int polytrn_DefLineCallback(TokenLine* line, int32_t lineNumber);
// Columns from the sector count on and rows from the line count on repeat the
// stored ones (the last column/row, or the whole pattern on a wrapped axis).
int polytrn_CompleteSectorMap();
// The checks of polytrn_ReadDefinition without ending the program: the
// "!Polytrn ..." text of the first failure, or NULL when the definition is
// sound.
const char* polytrn_CheckDefinition(const TerrainDef* def);

// ---- load ------------------------------------------------------------------------
enum : uint32_t
{
    POLYTRN_WATER_OVERRIDE = 0x80000000u, // bit of the water-override word: it applies
};
// The water-override word mission start hands polytrn_Load: the header's
// 16-bit water height (half world units) << 15 with bit 31 set when header
// flag bit 0 is set, else 0.
uint32_t polytrn_WaterOverride(uint32_t headerFlags, int32_t headerWaterHeight);
// Detail from the settings, terrain colour, night lights, fog limit, water
// override, then polytrn_LoadData.
void polytrn_Load(uint32_t waterOverride, uint32_t nightLightsRequest);
// The maps of the definition into the run-time state: 0, or -1 when the
// height field or the pyramid could not be made (the rest stays empty).
int polytrn_LoadData(const TerrainDef* def);
// The LOD factor is clamped to 0.0-1.0; the LOD scale is 0.25 + 0.75 x factor.
void polytrn_SetDetail(float lodFactor, int32_t highDetail, int32_t shadowQuality, int32_t foliageLevel);
// 0xFF000000 | colour, and the half colour.
void polytrn_SetTerrainColor(uint32_t colour);

// ---- mission start and teardown --------------------------------------------------
// 0 textures and materials, 1 shadow set-up, 2 sky layer, 3 light table,
// 4 map icons; other n do nothing.
void polytrn_InitPart(int32_t n);
void polytrn_InitBuffers();
void polytrn_InitTargets();
// The environment reset and the terrain's light colours. Mission start calls
// it after the environment file's values (env_ApplyFileValues) and the
// mission script (wac_Load), which the script's first step may change.
void polytrn_StartMission();
void polytrn_ResetState();
void polytrn_ClearTextures();
void polytrn_ClearBuffers();
void polytrn_ClearTargets();
// polytrn_FreeData; teardown frees the mission script (wac_Free) after it.
void polytrn_ClearData();
// Every map, the tile overrides, the quadtree and the LOD stream; each
// pointer becomes null.
void polytrn_FreeData();

// ---- device loss, frame --------------------------------------------------------------
void polytrn_DeviceLost();
void polytrn_DeviceRestore();
// Once per game update, after the mission script's tick (wac_Tick): the
// environment tick and, unless the world is frozen, the dynamic lights'
// fades.
void polytrn_FrameStep();
void polytrn_AddWake(int32_t x, int32_t y, int32_t unused, float strength);
// height 16.16
void polytrn_SetSkyHeight(int32_t height);

// ---- ".TIL" tile overrides -------------------------------------------------------------
// "0lit", count n, 8 unused bytes, then n 12-byte overrides. A block whose
// magic differs, whose count is negative or whose 16 + 12n bytes do not fit
// in size counts as no file: -1 and nothing is written. Otherwise the
// overrides are copied into a new block ("PolyTrn TileInfo", main heap) that
// the caller frees with mem_Free (*out NULL when n is 0).
int polytrn_ParseTileInfo(const uint8_t* data, size_t size, TileOverride** out, int32_t* count);
// The file bytes of n overrides.
int polytrn_WriteTileInfo(const TileOverride* list, int32_t count, ByteBuffer* out);
// Tries the mission's tile-info file, then the definition's, in folder mode;
// the first one that reads becomes the state's override list. 1 when one was
// loaded, else 0 (list and count 0).
int polytrn_LoadTileInfo();

// ---- ".trn" key files -------------------------------------------------------------------
// The definition as the key lines the reader takes ("polytrn_sectors" lines
// after "polytrn_sectorcount", foliage blocks last), CR LF line ends.
int polytrn_WriteDefinition(const TerrainDef* def, ByteBuffer* out);
