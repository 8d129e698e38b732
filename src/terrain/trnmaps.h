// The terrain's maps: the 16-bit height field from the raw 1024 x 1024 depth
// map (smoothed), the min/max pyramid over it, the material and foliage-mask
// maps from 8-bit PCX images, the shadow height map (marched along +x or
// read from the mission's ".smp" cache), the premultiplied colour map with its
// quadrant textures and coarse copy, the tile-strip atlas and its ".TSD"
// material table, and the check values. Every map lives in Terrain
// (trnstate.h). The terrain load calls, in this order:
//   polytrn_CopyDefToState; polytrn_LoadHeightField (stop on -1); the LOD
//   stream; polytrn_BuildPyramid (stop on -1); polytrn_LoadMaterialMap;
//   polytrn_LoadFoliageMap; the quadtree; polytrn_BuildShadowMap(mission
//   base name + "smp", the "/shadowmap" switch);
// its first texture step calls polytrn_InitMaps(water height, 1); teardown
// calls polytrn_FreeMapTextures with the textures and polytrn_FreeMaps with
// the data. Load errors go to the load-error list as (type, "Polytrn",
// detail).
#pragma once
#include <cstdint>
#include <string>

#include "terrain/trnstate.h"

struct TokenLine;

enum
{
    TERRAIN_DEPTH_BYTES = TERRAIN_GRID * TERRAIN_GRID,
    TERRAIN_ATLAS_TILE = 64, // pixels of one atlas tile
};

// Height samples from raw depth bytes: every sample = byte x scale, then
// rows and columns R + 2 .. R + 499 (C likewise) of each 512 quadrant get
// the 1-2-1 kernel over the raw bytes, x scale >> 4.
void polytrn_DepthToHeights(const uint8_t* depth, int32_t scale, uint16_t* heights);
// The depth map named in Terrain.def into a new height field. 0; -1 when the
// field cannot be allocated ("depthmap"). A missing file leaves the field 0;
// a file shorter than 1 MiB is read, the rest zero-filled, and reported
// ("depthmap", type 2). A field that exists already is kept.
int polytrn_LoadHeightField();
// 0; -1 without a height field or memory ("depthmapm").
int polytrn_BuildPyramid();
// The material ("polytrn_charmap") and foliage ("polytrn_foliagemap") maps.
// An absent, unreadable or wrongly sized image (not a square power of two of
// 1 .. 1024) gives no map. Foliage masks use the definition's foliage blocks.
void polytrn_LoadMaterialMap();
void polytrn_LoadFoliageMap();
// Marches the shadow height map along +x from the height field. The march is
// a quarter of a billion steps, so it calls the progress hook (when set:
// mission start sets the loading screen's refresh) once per row of the map.
extern void (*TerrainShadowProgress)();
void polytrn_MarchShadows(const uint16_t* heights, uint16_t* shadow);
// The shadow height map: read from cacheName (a 1024 x 1024 PCX; anything
// else is treated as absent) unless rebuild is set, else marched; with
// rebuild set the cache is written. cacheName may be NULL (always march).
// 0; -1 without a height field or memory ("shadowmap").
int polytrn_BuildShadowMap(const char* cacheName, int rebuild);
// The ".smp" cache: pixel = (sample >> 7) in all four bytes, as a 32-bit PCX,
// written through a temporary file. 0 or -1.
int polytrn_WriteShadowCache(const char* name, const uint16_t* shadow);

// Colour map (premultiplied) from a 1024 x 1024 ARGB image.
void polytrn_PremultiplyColors(const uint32_t* image, uint32_t* colorMap);
// The 256 x 256 coarse map from the image, the raw depth bytes, the water
// height (16.16) and the terrain colour.
void polytrn_BuildCoarseColors(const uint32_t* image, const uint8_t* depth, int32_t waterHeight,
    uint32_t terrainColor, uint32_t* coarse);
// The map part of the terrain's first texture step: detail check value and
// textures, colour map (load errors "colormap", "colortga", "colormipmap"),
// quadrant textures (when makeTextures), coarse map, the generated textures,
// the tile-strip atlas and table, the scale check value. 0, or -1 when a
// colour-map step stopped it.
int polytrn_InitMaps(int32_t waterHeight, int makeTextures);

// Atlas image and geometry (tiles across stays 1 without an image).
void polytrn_LoadTileStrip(int makeTexture);
// ".TSD" line: "INDEX_n NAME" sets Terrain.materialTable[n]; always 0.
int polytrn_TsdLineCallback(TokenLine* line, int32_t lineNumber);
// Clears the material table and reads the table file if it exists.
void polytrn_LoadTileStripTable(const char* name);
// The material code of a "TSD_..." name (any case); 0 for an unknown name.
int32_t polytrn_MaterialCode(const char* name);

// Frees every map (heights, shadow, material, foliage, colour, coarse,
// pyramid, tile-info file) and nulls the pointers.
void polytrn_FreeMaps();
// Releases the textures the maps made.
void polytrn_FreeMapTextures();

// ---- writers (tools, tests, content) ----
// 1 MiB of raw depth bytes, through a temporary file. 0 or -1.
int polytrn_WriteDepthMap(const char* name, const uint8_t* depth);
// "INDEX_n NAME\r\n" for every kind whose code is not 0 (nor past the
// names), in kind order; the file holds that text. 0 or -1.
std::string polytrn_TsdText(const uint8_t table[256]);
int polytrn_WriteTsd(const char* name, const uint8_t table[256]);
// A colour, detail or atlas image as a 32-bit TGA. 0 or -1.
int polytrn_WriteColorTga(const char* name, const uint32_t* argb, int32_t width, int32_t height);
// An 8-bit material or foliage map as a PCX with a grey palette. 0 or -1.
int polytrn_WriteIndexPcx(const char* name, const uint8_t* indices, int32_t side);

// ---- tools ----
// The maps of a terrain straight from its files, with no game started and no
// device: ClearState, copy of def, height field, pyramid, material, foliage,
// shadow map (marched unless cacheName names a readable cache), colour map and
// coarse map, tile-strip table. 0, or -1 when the height field failed.
int polytrn_LoadMapsFromDef(const TerrainDef* def, const char* cacheName, int32_t waterHeight);
enum TerrainMapKind
{
    TERRAIN_MAP_HEIGHT = 0, // samples >> 7, grey
    TERRAIN_MAP_SMOOTH = 1, // polytrn_HeightAtSmooth at cell centres, grey
    TERRAIN_MAP_SHADOW = 2, // shadow samples >> 7, grey
    TERRAIN_MAP_MATERIAL = 3, // material codes, a fixed palette
    TERRAIN_MAP_COLOR = 4, // the colour map, alpha 255
};
// "height", "smoothed", "shadow", "material", "colour"/"color"; -1 unknown.
int polytrn_MapKindByName(const char* name);
// One map as an RGBA PNG (1024 x 1024, the material map at its own size).
// 0; -1 when the map is absent or the file cannot be written.
int polytrn_WriteMapPng(int kind, const char* fileName);
