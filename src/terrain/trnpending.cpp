// See trnpending.h.
#include "terrain/trnpending.h"

#include <cstring>

#include "core/file.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "gfx/imgfile.h"
#include "terrain/trnstate.h"

int polytrn_LoadHeightField()
{
    TerrainState& t = Terrain;
    if (t.heightField) return 0;
    t.heightField = (uint16_t*)mem_AllocTaggedId(TERRAIN_GRID * TERRAIN_GRID * 2, 16, 0, "PolyTrn Depth", TERRAIN_OWNER_ID);
    if (!t.heightField) {
        sys_AddLoadError(1, "Polytrn", "depthmap");
        return -1;
    }
    // The zero fill matters because the early return for an absent depth map leaves this field in
    // use, as flat ground at height 0.
    memset(t.heightField, 0, TERRAIN_GRID * TERRAIN_GRID * 2);
    int32_t size = 0;
    uint8_t* d = t.def.depthMapFile[0] ? (uint8_t*)file_LoadFileSizedEx(t.def.depthMapFile, &size) : nullptr;
    if (!d) return 0;
    // Reads past the loaded size yield 0, so both passes below can index the whole grid whatever
    // the file's length.
    auto at = [&](int r, int c) -> int32_t { return (size_t)r * TERRAIN_GRID + c < (size_t)size ? d[r * TERRAIN_GRID + c] : 0; };
    for (int r = 0; r < TERRAIN_GRID; r++)
        for (int c = 0; c < TERRAIN_GRID; c++)
            t.heightField[r * TERRAIN_GRID + c] = (uint16_t)(at(r, c) * t.scale);
    // Samples outside these ranges keep the unsmoothed value from the first pass. The kernel stays
    // inside its quadrant, so neighbouring quadrants never blend.
    for (int R = 0; R < TERRAIN_GRID; R += 512)
        for (int C = 0; C < TERRAIN_GRID; C += 512)
            for (int r = R + 2; r <= R + 499; r++)
                for (int c = C + 2; c <= C + 499; c++) {
                    // Summing the raw bytes rather than heightField keeps already smoothed
                    // neighbours out of the result. The weights total 16, hence the shift by 4: a
                    // flat area of byte 100 gives 1600 x scale >> 4 = 100 x scale, matching the
                    // first pass.
                    int32_t s = at(r - 1, c - 1) + at(r - 1, c + 1) + at(r + 1, c - 1) + at(r + 1, c + 1)
                        + 2 * (at(r - 1, c) + at(r + 1, c) + at(r, c - 1) + at(r, c + 1)) + 4 * at(r, c);
                    t.heightField[r * TERRAIN_GRID + c] = (uint16_t)((s * t.scale) >> 4);
                }
    mem_Free(d);
    return 0;
}

int polytrn_BuildPyramid()
{
    return 0;
}

// Width and exponent are written only on success; on a null return they keep their previous
// values.
static uint8_t* LoadIndexMap(const char* name, const char* tag, int32_t* width, int32_t* exponent)
{
    if (!name[0]) return nullptr;
    PalImage img = {};
    if (pcx_ReadPal8(&img, name) != 0 || img.width != img.height || img.width < 1 || img.width > 1024
        || (img.width & (img.width - 1))) {
        tex_FreePalImage(&img);
        return nullptr;
    }
    const int32_t n = img.width * img.height;
    uint8_t* map = (uint8_t*)mem_AllocTaggedId(n, 16, 0, tag, TERRAIN_OWNER_ID);
    if (map) {
        memcpy(map, img.pixels, (size_t)n);
        *width = img.width;
        // Base-2 logarithm of the side: 256 gives 8, 1 gives 0.
        int32_t e = 0;
        while ((1 << (e + 1)) <= img.width) e++;
        *exponent = e;
    }
    tex_FreePalImage(&img);
    return map;
}

void polytrn_LoadMaterialMap()
{
    Terrain.materialMap = LoadIndexMap(Terrain.def.charMapFile, "PolyTrn Charmap", &Terrain.materialWidth, &Terrain.materialExp);
}

void polytrn_LoadFoliageMap()
{
    Terrain.foliageMap = LoadIndexMap(Terrain.def.foliageMapFile, "PolyTrn Foliagemap", &Terrain.foliageWidth, &Terrain.foliageExp);
}
void polytrn_BuildShadowMap() {}
void polytrn_InitTextures() {}
void polytrn_ReleaseTextures() {}

// Maps a 16.16 position to a height field cell, or returns 0 with row and col unset where the
// sector map holds 0.
static int Sector(int32_t x, int32_t y, int32_t* row, int32_t* col)
{
    const TerrainState& t = Terrain;
    // A shift of 25 drops 16 fraction bits and divides by the 512-unit sector side. Rows grow as y
    // falls, hence the negation.
    int32_t sx = (x >> 25) - t.sectorOriginX, sy = ((-y) >> 25) - t.sectorOriginY;
    // An index with mask bits set clamps to the nearer edge; otherwise & 15 below wraps it.
    if (sx & t.sectorMaskX) sx = sx < 0 ? 0 : 15;
    if (sy & t.sectorMaskY) sy = sy < 0 ? 0 : 15;
    // Entries are quadrant number plus one: 3 gives q = 2, so column + 512 and row + 0.
    const int32_t q = t.SectorMap[sy & 15][sx & 15] - 1;
    if (q < 0) return 0;
    *col = ((x >> 16) & 511) + (q & 2 ? 512 : 0);
    *row = (((-y) >> 16) & 511) + (q & 1 ? 512 : 0);
    return 1;
}

int32_t polytrn_HeightAt(int32_t x, int32_t y)
{
    int32_t r, c;
    if (!Terrain.heightField || !Sector(x, y, &r, &c)) return 0;
    return Terrain.heightField[r * TERRAIN_GRID + c] << 8;
}

int32_t polytrn_HeightAtSmooth(int32_t x, int32_t y)
{
    return polytrn_HeightAt(x, y);
}

int32_t polytrn_MaterialAt(int32_t, int32_t)
{
    return 1;
}

int polytrn_LineOfSight(const FixedVec*, const FixedVec*, FixedVec*)
{
    return 1;
}

int polytrn_SegmentIntersect(const FixedVec*, const FixedVec*, FixedVec*)
{
    return 1;
}
