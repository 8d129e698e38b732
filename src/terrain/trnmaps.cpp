// The terrain's maps: see trnmaps.h.
#include "terrain/trnmaps.h"

#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/lineread.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"
#include "gfx/tex.h"
#include "platform/d3dx8/dximage.h"
#include "platform/files/files.h"
#include "terrain/trnquery.h"

// Map blocks carry TERRAIN_OWNER_ID and a tag. The result can be null, so the callers test it
// before they write. Release goes through FreeMap.
static void* AllocMap(int32_t size, const char* tag)
{
    return mem_AllocTaggedId(size, 4, 0, tag, TERRAIN_OWNER_ID);
}

// Takes the pointer by reference and nulls it, so a second release does nothing and a loader can
// call this before it allocates a replacement.
template <typename T> static void FreeMap(T*& block)
{
    if (block) mem_Free((void*)block);
    block = nullptr;
}

// ---- height field ----

// The raw depth bytes of the definition's depth map, zero past what the file
// holds; the byte count read.
static int32_t ReadDepthBytes(std::vector<uint8_t>& depth)
{
    // The buffer gets its full size before any early return, so callers may index the whole grid
    // even when no file was read.
    depth.assign(TERRAIN_DEPTH_BYTES, 0);
    const char* name = Terrain.def.depthMapFile;
    if (!name[0] || !file_Exists(name)) return 0;
    int32_t size = file_FileSizeEx(name);
    // A file longer than the grid is cut to TERRAIN_DEPTH_BYTES; a shorter one fills the first
    // rows and leaves zeros behind them.
    int32_t want = size < TERRAIN_DEPTH_BYTES ? size : TERRAIN_DEPTH_BYTES;
    int32_t got = want > 0 ? file_RawLoadBlockEx(name, depth.data(), 0, want) : 0;
    // A read that stops early is thrown away whole. The caller sees either the wanted bytes or an
    // all-zero map with count 0, not a half-read one.
    if (got != want) {
        depth.assign(TERRAIN_DEPTH_BYTES, 0);
        return 0;
    }
    return got;
}

// Scales the raw samples and smooths the inside of each quadrant with a 3 x 3 kernel. Results are
// cut to 16 bits, so a depth of 255 fits up to a scale of 257 (65535).
void polytrn_DepthToHeights(const uint8_t* depth, int32_t scale, uint16_t* heights)
{
    // First pass: every sample, margins included, gets its plain scaled value. The second pass
    // reads from depth rather than from heights, so smoothed cells don't feed into their
    // neighbours.
    for (int32_t i = 0; i < TERRAIN_DEPTH_BYTES; i++)
        heights[i] = (uint16_t)(depth[i] * scale);
    // The margins (2 cells low, 12 high) keep their raw samples, so the
    // kernel never reads across a quadrant edge.
    for (int32_t R = 0; R < TERRAIN_GRID; R += TERRAIN_QUADRANT)
        for (int32_t C = 0; C < TERRAIN_GRID; C += TERRAIN_QUADRANT)
            for (int32_t r = R + 2; r <= R + 499; r++)
                for (int32_t c = C + 2; c <= C + 499; c++) {
                    auto d = [&](int32_t rr, int32_t cc) { return (int32_t)depth[rr * TERRAIN_GRID + cc]; };
                    // The weights 1, 2 and 4 add up to 16, which the shift by 4 takes out again,
                    // so flat ground keeps its height and meets the margins without a step. A lone
                    // sample of 16 at scale 128 becomes 512, with 256 beside it and 128 at its
                    // corners.
                    int32_t sum = d(r - 1, c - 1) + d(r - 1, c + 1) + d(r + 1, c - 1) + d(r + 1, c + 1)
                        + 2 * (d(r - 1, c) + d(r + 1, c) + d(r, c - 1) + d(r, c + 1)) + 4 * d(r, c);
                    heights[r * TERRAIN_GRID + c] = (uint16_t)((sum * scale) >> 4);
                }
}

// Returns -1 only when the allocation fails. A missing depth map still gives a valid field of
// zeros, so later steps can rely on the block being there.
int polytrn_LoadHeightField()
{
    // A field that is already loaded is kept as it is; to read another map, free the old one
    // first.
    if (Terrain.heightField) return 0;
    Terrain.heightField = (uint16_t*)AllocMap(TERRAIN_DEPTH_BYTES * 2, "PolyTrn Depth");
    if (!Terrain.heightField) {
        sys_AddLoadError(1, "Polytrn", "depthmap");
        return -1;
    }
    // Needed for the return just below, which leaves with the field flat when there is no file.
    std::memset(Terrain.heightField, 0, TERRAIN_DEPTH_BYTES * 2);
    if (!Terrain.def.depthMapFile[0] || !file_Exists(Terrain.def.depthMapFile)) return 0;
    std::vector<uint8_t> depth;
    // A short map keeps what it has; the rows it lacks stay at 0.
    if (ReadDepthBytes(depth) < TERRAIN_DEPTH_BYTES) sys_AddLoadError(2, "Polytrn", "depthmap");
    polytrn_DepthToHeights(depth.data(), Terrain.scale, Terrain.heightField);
    return 0;
}

// ---- min/max pyramid ----

int polytrn_BuildPyramid()
{
    // Works from the scaled heights, so the height field has to be loaded first.
    if (!Terrain.heightField) return -1;
    FreeMap(Terrain.pyramid);
    Terrain.pyramid = (uint8_t*)AllocMap(TERRAIN_PYRAMID_BYTES, "PolyTrn mips");
    if (!Terrain.pyramid) {
        sys_AddLoadError(1, "Polytrn", "depthmapm");
        return -1;
    }
    // A block in a level is two bytes, minimum then maximum, and the levels lie one after another
    // from the finest (512 x 512) on.
    std::memset(Terrain.pyramid, 0, TERRAIN_PYRAMID_BYTES);
    uint8_t* level = Terrain.pyramid;
    int32_t side = 512;
    for (int32_t k = 0; k < TERRAIN_PYRAMID_LEVELS; k++) {
        Terrain.pyramidLevel[k] = level;
        // The same levels indexed from the coarsest, where 0 is the last one built. Both tables
        // point into the pyramid block and own nothing.
        Terrain.pyramidByDepth[TERRAIN_PYRAMID_LEVELS - 1 - k] = level;
        // Two bytes per block: level 0 takes 2 * 512 * 512 = 524288 bytes, the next a quarter of
        // that.
        level += 2 * side * side;
        side >>= 1;
    }
    const uint16_t* h = Terrain.heightField;
    uint8_t* l0 = Terrain.pyramidLevel[0];
    // Each level-0 pair spans 3 x 3 samples so that a cell's far corner is
    // inside its block.
    for (int32_t i = 0; i < 512; i++)
        for (int32_t j = 0; j < 512; j++) {
            int32_t lo = 0xFFFF, hi = 0;
            for (int32_t r = 2 * i; r <= 2 * i + 2; r++)
                for (int32_t c = 2 * j; c <= 2 * j + 2; c++) {
                    // The mask wraps the third sample round the map: block 511 reads samples 1022,
                    // 1023 and 0.
                    int32_t s = h[(r & 1023) * TERRAIN_GRID + (c & 1023)];
                    lo = s < lo ? s : lo;
                    hi = s > hi ? s : hi;
                }
            // The minimum is rounded down here and the maximum up on the next line, so the byte
            // range still encloses the ground. A block flat at 300 is stored as 2 and 3, that is
            // 256 to 384. A byte reaches up to 32640 (255 * 128).
            l0[2 * (i * 512 + j)] = (uint8_t)(lo >> 7);
            l0[2 * (i * 512 + j) + 1] = (uint8_t)((hi + 127) >> 7);
        }
    side = 512;
    // Coarser levels are built from the level before, not from the heights. The rounding made at
    // level 0 is carried up, and a parent's range encloses those of its four children.
    for (int32_t k = 0; k + 1 < TERRAIN_PYRAMID_LEVELS; k++) {
        const uint8_t* src = Terrain.pyramidLevel[k];
        uint8_t* dst = Terrain.pyramidLevel[k + 1];
        int32_t half = side >> 1;
        for (int32_t i = 0; i < half; i++)
            for (int32_t j = 0; j < half; j++) {
                // The four children of a parent: block (1, 2) reads rows 2 and 3, columns 4 and 5
                // of the finer level.
                const uint8_t* p[4] = { src + 2 * ((2 * i) * side + 2 * j),
                    src + 2 * ((2 * i) * side + 2 * j + 1), src + 2 * ((2 * i + 1) * side + 2 * j),
                    src + 2 * ((2 * i + 1) * side + 2 * j + 1) };
                uint8_t lo = 255, hi = 0;
                for (const uint8_t* q : p) {
                    lo = q[0] < lo ? q[0] : lo;
                    hi = q[1] > hi ? q[1] : hi;
                }
                dst[2 * (i * half + j)] = lo;
                dst[2 * (i * half + j) + 1] = hi;
            }
        side = half;
    }
    return 0;
}

// ---- material and foliage maps ----

// The indices of an 8-bit PCX as a new map block; NULL for no map.
static uint8_t* ReadIndexMap(const char* name, const char* tag, int32_t* width, int32_t* exponent)
{
    // Width and exponent are written only on success, so the callers zero them beforehand. The
    // caller owns the returned block.
    if (!name[0] || !file_Exists(name)) return nullptr;
    PalImage image;
    tex_ClearPalImage(&image);
    if (pcx_ReadPal8(&image, name) != IMG_OK) {
        tex_FreePalImage(&image);
        return nullptr;
    }
    int32_t w = image.width, h = image.height;
    // Finds the largest power of two that is not above the width. A width of 512 gives 9; a width
    // of 300 gives 8, and the test below then refuses it because 256 is not 300.
    int32_t e = 0;
    while (e < 10 && (1 << (e + 1)) <= w)
        e++;
    // The queries scale a 1024 cell index down by 10 - exponent over a square
    // map: any other shape would be read out of bounds.
    uint8_t* map = nullptr;
    if (w == h && w >= 1 && w <= TERRAIN_GRID && (1 << e) == w) {
        map = (uint8_t*)AllocMap(w * h, tag);
        if (map) {
            // The indices are copied out because the decoded image is freed on the way out,
            // whether or not the map was accepted.
            std::memcpy(map, image.pixels, (size_t)(w * h));
            *width = w;
            *exponent = e;
        }
    }
    tex_FreePalImage(&image);
    return map;
}

// A missing or refused map is not reported: the pointer stays null and width and exponent stay 0.
void polytrn_LoadMaterialMap()
{
    FreeMap(Terrain.materialMap);
    Terrain.materialWidth = Terrain.materialExp = 0;
    Terrain.materialMap = ReadIndexMap(
        Terrain.def.charMapFile, "PolyTrn Charmap", &Terrain.materialWidth, &Terrain.materialExp);
}

// Loads the map's codes, then replaces each one by a bit mask of the foliage definitions that
// match it.
void polytrn_LoadFoliageMap()
{
    FreeMap(Terrain.foliageMap);
    Terrain.foliageWidth = Terrain.foliageExp = 0;
    Terrain.foliageMap = ReadIndexMap(
        Terrain.def.foliageMapFile, "PolyTrn Foliagemap", &Terrain.foliageWidth, &Terrain.foliageExp);
    if (!Terrain.foliageMap) return;
    uint8_t masks[256] = {};
    int32_t count = Terrain.def.foliageCount;
    // Clamped so that k stays inside the definition table.
    if (count > TERRAIN_FOLIAGE_DEFS) count = TERRAIN_FOLIAGE_DEFS;
    for (int32_t k = 0; k < count; k++) {
        const FoliageDef& f = Terrain.def.foliage[k];
        // A definition without a graphic gets no bit, but it keeps its number, so the bits of
        // later definitions don't move.
        if (!f.graphic[0]) continue;
        // Bit k stands for definition k, and several may share a code: if definitions 0 and 2 both
        // list code 7, masks[7] is 5. A match entry of 0 is skipped, so code 0 can't select
        // foliage.
        for (uint8_t code : f.match)
            if (code) masks[code] |= (uint8_t)(1 << k);
    }
    masks[0] = 0;
    int32_t n = Terrain.foliageWidth * Terrain.foliageWidth;
    // Done in place: from here on the block holds masks, not codes. Running this step again on the
    // same block would look the masks up as if they were codes.
    for (int32_t i = 0; i < n; i++)
        Terrain.foliageMap[i] = masks[Terrain.foliageMap[i]];
}

// ---- shadow height map ----

void (*TerrainShadowProgress)() = nullptr;

// Sets of the row's 1024 columns (or rays, by start column), one bit each.
enum
{
    // 1024 / 64 = 16 words per set; column x is bit x & 63 of word x >> 6.
    ROW_WORDS = TERRAIN_GRID / 64
};
static_assert(TERRAIN_GRID % 64 == 0, "a row is a whole number of 64-bit words");

// to[x] = from[(x + by) mod TERRAIN_GRID] for every bit x.
static void RotateRow(uint64_t* to, const uint64_t* from, int32_t by)
{
    by %= TERRAIN_GRID;
    // The remainder of a negative number is negative in C++, so a turn by -179 becomes one by 845.
    if (by < 0) by += TERRAIN_GRID;
    const int32_t words = by >> 6, bits = by & 63;
    for (int32_t w = 0; w < ROW_WORDS; w++) {
        // An output word usually straddles two input words. For by = 70, to[0] takes from[1] >> 6
        // and the low 6 bits of from[2] moved to the top. Input and output must be different
        // arrays, since words are still read after others are written.
        const uint64_t lo = from[(w + words) % ROW_WORDS], hi = from[(w + words + 1) % ROW_WORDS];
        // Whole-word turns are handled apart because shifting a 64-bit value by 64 is undefined.
        to[w] = bits ? lo >> bits | hi << (64 - bits) : lo;
    }
}

// Fills the shadow map one row at a time; rows don't affect each other. A lone peak of 25600 is
// met at step 155 (offset -70) by the ray that starts 70 columns to its right. The ray marks the
// peak with 25600, the next column with 25088 at step 157, and so on down to 0.
void polytrn_MarchShadows(const uint16_t* heights, uint16_t* shadow)
{
    // Columns that no ray marks keep this 0.
    std::memset(shadow, 0, TERRAIN_DEPTH_BYTES * 2);
    // A ray starts 179.2 cells to the left of its start column, 256 units
    // up, and falls one unit per 0.7 cells: the sun always shines along +x.
    // Its step n lands on the start column plus offset[n] (wrapping round
    // the row) at height level[n] = (255 - n) * 256, the same for every start
    // column. A ray marks every column it passes from the first one it meets
    // at or below its height on; a shadow sample is the highest of the marks.
    //
    // The rays of a row are taken side by side, a step at a time, as sets of
    // bits: the columns at or above the step's height (a set that only grows,
    // as the rays fall), the rays that have met the ground, and the columns
    // marked. The heights fall with the steps, so a column's first mark is
    // its highest: it is written once, when it joins the marked set.
    int32_t offset[256];
    // The steps are 0xB333 / 65536, about 0.7 of a cell. The offsets run from -179 at step 0 to 0
    // at step 255, so the last step lands on the start column itself.
    for (int32_t n = 0; n < 256; n++)
        offset[n] = ((n + 1) * 0xB333 - 0xB33300) >> 16;
    // Columns by the first step whose height they reach: a sample h reaches
    // level[n] from step 255 - (h >> 8) on.
    uint16_t order[TERRAIN_GRID];
    // Bounds of a counting sort. Counts go in one place up, so after the running sum the columns
    // that join at step n are order[first[n]] up to, but not including, order[first[n + 1]].
    int32_t first[257];
    for (int32_t j = 0; j < TERRAIN_GRID; j++) {
        // Called once per row, so a caller can show progress during the long march; null means no
        // callback.
        if (TerrainShadowProgress) TerrainShadowProgress();
        const uint16_t* hrow = heights + j * TERRAIN_GRID;
        uint16_t* srow = shadow + j * TERRAIN_GRID;
        std::memset(first, 0, sizeof first);
        for (int32_t c = 0; c < TERRAIN_GRID; c++)
            first[255 - (hrow[c] >> 8) + 1]++;
        for (int32_t n = 0; n < 256; n++)
            first[n + 1] += first[n];
        int32_t fill[256];
        // The placing below advances its positions, so it works on a copy; the march still needs
        // first as it is.
        std::memcpy(fill, first, sizeof fill);
        for (int32_t c = 0; c < TERRAIN_GRID; c++)
            order[fill[255 - (hrow[c] >> 8)]++] = (uint16_t)c;
        uint64_t high[ROW_WORDS] = {}, met[ROW_WORDS] = {}, marked[ROW_WORDS] = {};
        uint64_t moved[ROW_WORDS];
        // Steps still above the row's highest sample meet nothing.
        for (int32_t n = 255 - (hrow[order[0]] >> 8); n < 256; n++) {
            // Adds the columns whose height this step has just come down to. Nothing is ever
            // removed, because a column at or above one step is above the later ones too.
            for (int32_t k = first[n]; k < first[n + 1]; k++)
                high[order[k] >> 6] |= 1ull << (order[k] & 63);
            // Ray i stands over column i + offset[n] and column c under ray
            // c - offset[n].
            RotateRow(moved, high, offset[n]);
            // A ray that has met the ground stays in the set, which is why it goes on marking the
            // columns behind an obstacle.
            for (int32_t w = 0; w < ROW_WORDS; w++)
                met[w] |= moved[w];
            RotateRow(moved, met, -offset[n]);
            const uint16_t s = (uint16_t)((255 - n) * 256);
            for (int32_t w = 0; w < ROW_WORDS; w++) {
                // Only columns without a mark are written. Dropping the test would let later,
                // lower steps overwrite the highest mark.
                uint64_t fresh = moved[w] & ~marked[w];
                marked[w] |= fresh;
                // Takes the set bits from the lowest up; fresh & (fresh - 1) clears the one just
                // written.
                for (; fresh; fresh &= fresh - 1)
                    srow[w * 64 + __builtin_ctzll(fresh)] = s;
            }
        }
    }
}

int polytrn_WriteShadowCache(const char* name, const uint16_t* shadow)
{
    ImageBuffer image;
    tex_ClearImage(&image);
    if (tex_AllocImage(&image, TERRAIN_GRID, TERRAIN_GRID) != IMG_OK) {
        tex_FreeImage(&image);
        return -1;
    }
    // The byte is repeated in all four channels. Marched samples are multiples of 256, so for
    // those under 32768 nothing is lost: 25600 is stored as 200, and the reader's 200 * 128 gives
    // 25600 again.
    for (int32_t i = 0; i < TERRAIN_DEPTH_BYTES; i++)
        image.pixels[i] = (uint32_t)(shadow[i] >> 7) * 0x01010101u;
    // pcx_Write replaces the old cache whole.
    const int rc = pcx_Write(&image, name) == 0 ? 0 : -1;
    tex_FreeImage(&image);
    return rc;
}

// 0 when a 1024 x 1024 cache was read into shadow; anything else (missing,
// malformed, another size) is rebuilt by the caller.
static int ReadShadowCache(const char* name, uint16_t* shadow)
{
    if (!name || !name[0] || !file_Exists(name)) return -1;
    ImageBuffer image;
    tex_ClearImage(&image);
    int rc = -1;
    // The size is checked before the loop reads a pixel, and shadow is left untouched unless the
    // whole image is accepted.
    if (pcx_Read(&image, name) == IMG_OK && image.width == TERRAIN_GRID && image.height == TERRAIN_GRID
        && image.pixels) {
        for (int32_t i = 0; i < TERRAIN_DEPTH_BYTES; i++)
            shadow[i] = (uint16_t)((image.pixels[i] & 0xFF) * 128);
        rc = 0;
    }
    tex_FreeImage(&image);
    return rc;
}

// Needs the height field. Without rebuild a cache of the right size is taken as it stands and not
// compared with the heights, so after a change of the ground the caller must ask for a rebuild.
int polytrn_BuildShadowMap(const char* cacheName, int rebuild)
{
    if (!Terrain.heightField) return -1;
    if (!Terrain.shadowMap) Terrain.shadowMap = (uint16_t*)AllocMap(TERRAIN_DEPTH_BYTES * 2, "PolyTrn Shd");
    if (!Terrain.shadowMap) {
        sys_AddLoadError(1, "Polytrn", "shadowmap");
        return -1;
    }
    std::memset(Terrain.shadowMap, 0, TERRAIN_DEPTH_BYTES * 2);
    // When the cache can't be used the map is marched anyway, but the result is not saved; writing
    // the file is left to the rebuild case.
    if (!rebuild && ReadShadowCache(cacheName, Terrain.shadowMap) == 0) return 0;
    polytrn_MarchShadows(Terrain.heightField, Terrain.shadowMap);
    // The result of the write is ignored: the map in memory is complete either way.
    if (rebuild && cacheName && cacheName[0]) polytrn_WriteShadowCache(cacheName, Terrain.shadowMap);
    return 0;
}

// ---- colour map ----

void polytrn_PremultiplyColors(const uint32_t* image, uint32_t* colorMap)
{
    for (int32_t i = 0; i < TERRAIN_DEPTH_BYTES; i++) {
        uint32_t p = image[i];
        uint32_t a = p >> 24;
        // The product is shifted by 8 rather than divided by 255, so full alpha darkens slightly:
        // 255 * 255 >> 8 is 254. The alpha itself is passed on unchanged.
        uint32_t r = ((p >> 16) & 255) * a >> 8, g = ((p >> 8) & 255) * a >> 8, b = (p & 255) * a >> 8;
        colorMap[i] = a << 24 | r << 16 | g << 8 | b;
    }
}

// Averages blocks of 4 x 4 samples, darkens and blues those under water, and tints the result with
// the terrain colour.
void polytrn_BuildCoarseColors(
    const uint32_t* image, const uint8_t* depth, int32_t waterHeight, uint32_t terrainColor, uint32_t* coarse)
{
    // Brings the 16.16 water height to the scale of the depth bytes, two steps per unit. A height
    // of 0x140000 (20.0) gives 40, so a depth of 40 counts as under water and 41 as dry.
    uint32_t w = (uint32_t)(waterHeight >> 15) & 255;
    uint32_t tr = (terrainColor >> 16) & 255, tg = (terrainColor >> 8) & 255, tb = terrainColor & 255;
    for (int32_t i = 0; i < TERRAIN_COARSE; i++)
        for (int32_t j = 0; j < TERRAIN_COARSE; j++) {
            uint32_t R = 0, G = 0, B = 0;
            for (int32_t r = 0; r < 4; r++) {
                // One depth byte per row of four samples decides the water.
                bool dry = depth[(4 * i) * TERRAIN_GRID + 4 * j + r] > w;
                for (int32_t c = 0; c < 4; c++) {
                    uint32_t p = image[(4 * i + r) * TERRAIN_GRID + 4 * j + c];
                    uint32_t pr = (p >> 16) & 255, pg = (p >> 8) & 255, pb = p & 255;
                    if (dry) {
                        R += pr;
                        G += pg;
                        B += pb;
                    } else {
                        // Under water a quarter of the colour is kept and a constant added, with
                        // more in blue: white becomes 95, 95, 111.
                        R += pr / 4 + 32;
                        G += pg / 4 + 32;
                        B += pb / 4 + 48;
                    }
                }
            }
            // One shift does both divisions, by 16 samples and by 256 for the tint. White at tint
            // 128 gives 4080 * 128 >> 12 = 127, and the largest result is 254.
            R = (R * tr) >> 12;
            G = (G * tg) >> 12;
            B = (B * tb) >> 12;
            // bytes blue, green, red in memory; the fourth is left at 0
            coarse[i * TERRAIN_COARSE + j] = (R & 255) << 16 | (G & 255) << 8 | (B & 255);
        }
}

static GTexture* MakeTexture(const char* name, const uint32_t* pixels, int32_t w, int32_t h, uint32_t flags)
{
    return gtex_CreateFromPixels(name, pixels, w, h, 0, flags);
}

// Quadrant q serves sector slot q + 1: bit 0 lower rows, bit 1 right columns.
// The whole map is a texture too: a quadrant without locks meets its
// neighbours' ground, and a tile at its edge filters across into their
// colours from it (a quadrant's own texture would stop short by a texel and
// draw a seam along the middle of the map).
static void MakeQuadrantTextures(const uint32_t* pixels, int32_t side)
{
    Terrain.colorTexWhole = MakeTexture("Colormap", pixels, side, side, 0x100001);
    int32_t half = side / 2;
    std::vector<uint32_t> quad((size_t)half * (size_t)half);
    for (int32_t q = 0; q < 4; q++) {
        // For a side of 1024, q = 2 takes rows 0-511 and columns 512-1023.
        int32_t r0 = (q & 1) ? half : 0, c0 = (q & 2) ? half : 0;
        // The rows are packed together first, since a quadrant's rows lie a full map width apart
        // in the source.
        for (int32_t r = 0; r < half; r++)
            std::memcpy(&quad[(size_t)r * (size_t)half],
                pixels + (size_t)(r0 + r) * (size_t)side + (size_t)c0, (size_t)half * 4);
        char name[16];
        str_Format(name, sizeof name, "Colormap%d", q);
        Terrain.colorTex[q] = MakeTexture(name, quad.data(), half, half, 0x100001);
    }
}

// Nothing is replaced until the image has passed its checks, so a missing or refused file leaves
// earlier colour maps in place.
static int LoadColorMap(const std::vector<uint8_t>& depth, int32_t waterHeight, int makeTextures)
{
    const char* name = Terrain.def.colorMapFile;
    if (!name[0] || !file_Exists(name)) {
        sys_AddLoadError(2, "Polytrn", "colormap");
        return -1;
    }
    ImageBuffer image;
    tex_ClearImage(&image);
    // The maps are 1024 x 1024; an image of another size is refused rather
    // than read past its end.
    if (tga_Read(&image, name) != IMG_OK || image.width != TERRAIN_GRID || image.height != TERRAIN_GRID) {
        tex_FreeImage(&image);
        sys_AddLoadError(1, "Polytrn", "colortga");
        return -1;
    }
    // The fixed count is 1024 * 1024 * 4 bytes, which holds only because the size was checked
    // above.
    TerrainChecks.color = mission_ByteSum(image.pixels, 0x400000);
    // With pixel shaders the textures take the colours as read; without them they take the
    // premultiplied ones and so must wait until the colour map is filled, further down.
    if (makeTextures && Terrain.pixelShader) MakeQuadrantTextures(image.pixels, TERRAIN_GRID);
    FreeMap(Terrain.colorMap);
    Terrain.colorMap = (uint32_t*)AllocMap(TERRAIN_DEPTH_BYTES * 4, "PolyTrn colormap");
    if (!Terrain.colorMap) {
        tex_FreeImage(&image);
        sys_AddLoadError(1, "Polytrn", "colormap");
        return -1;
    }
    polytrn_PremultiplyColors(image.pixels, Terrain.colorMap);
    FreeMap(Terrain.coarseColorMap);
    Terrain.coarseColorMap = (uint32_t*)AllocMap(TERRAIN_COARSE * TERRAIN_COARSE * 4, "PolyTrn colormap2");
    if (!Terrain.coarseColorMap) {
        tex_FreeImage(&image);
        sys_AddLoadError(1, "Polytrn", "colormipmap");
        return -1;
    }
    // Uses the image as read, not the premultiplied map, so alpha doesn't darken the coarse
    // colours.
    polytrn_BuildCoarseColors(
        image.pixels, depth.data(), waterHeight, Terrain.terrainColor, Terrain.coarseColorMap);
    if (makeTextures && !Terrain.pixelShader) MakeQuadrantTextures(Terrain.colorMap, TERRAIN_GRID);
    tex_FreeImage(&image);
    return 0;
}

static void MakeGeneratedTextures(const std::vector<uint8_t>& depth)
{
    std::vector<uint32_t> px(256 * 256);
    for (int32_t i = 0; i < 256; i++)
        for (int32_t j = 0; j < 256; j++) {
            auto d = [&](int32_t r, int32_t c) { return (uint32_t)depth[r * TERRAIN_GRID + c]; };
            // Four of the sixteen samples in a 4 x 4 block are averaged and go into alpha; the
            // colour stays white.
            uint32_t avg
                = (d(4 * i, 4 * j) + d(4 * i, 4 * j + 2) + d(4 * i + 2, 4 * j) + d(4 * i + 2, 4 * j + 2)) / 4;
            px[(size_t)(i * 256 + j)] = avg << 24 | 0xFFFFFF;
        }
    Terrain.depthSpinTex = MakeTexture("depthspin", px.data(), 256, 256, 0x140000);
    uint32_t clip[16];
    // Bit 1 of k is set in columns 2 and 3 of each row of four, so the right half is opaque and
    // the left half transparent.
    for (int32_t k = 0; k < 16; k++)
        clip[k] = (k & 2) ? 0xFF808080u : 0x00808080u;
    Terrain.clipTex = MakeTexture("PolyTrnClip", clip, 4, 4, 0x140003);
    px.assign(128 * 128, 0);
    for (int32_t y = 0; y < 128; y++)
        for (int32_t x = 0; x < 128; x++)
            px[(size_t)(y * 128 + x)] = ((x + y) & 1) ? 0xFFFF40C0u : 0xFFFFC040u;
    Terrain.tempTex = MakeTexture("PolyTrnTemp", px.data(), 128, 128, 0);
    int32_t n = Terrain.tileTextureSize;
    px.assign((size_t)(n * n), 0);
    for (auto& p : px) {
        // One brightness offset from -8 to 7 is shared by the three channels, and each then moves
        // 0 to 3 further from the middle. The noise stays near grey, between 117 and 138.
        int32_t b = (math_Random4() & 15) - 8;
        uint32_t ch[3];
        for (uint32_t& c : ch)
            c = (uint32_t)(b >= 0 ? b + (math_Random4() & 3) + 128 : b - (math_Random4() & 3) + 128) & 255;
        p = 0xFF000000u | ch[2] << 16 | ch[1] << 8 | ch[0];
    }
    Terrain.noiseTex = MakeTexture("PolyTrnNoise", px.data(), n, n, 0);
    // Slot 3 has no image and stays null, so users of the table have to allow for that.
    static const char* const scorch[5]
        = { "trscrch1.tga", "trscrch2.tga", "trscrch3.tga", nullptr, "qburn01.tga" };
    for (int32_t k = 0; k < 5; k++)
        Terrain.scorchTex[k] = scorch[k] ? tex_Load(scorch[k], 0, 0) : nullptr;
}

// Loads the colour, detail and tile-strip data. With makeTextures 0 the maps and check sums are
// still made but no textures. Only a failed colour map gives -1, and the tile strip and its table
// are then not loaded.
int polytrn_InitMaps(int32_t waterHeight, int makeTextures)
{
    std::vector<uint8_t> depth;
    // Reads the file again because the water test and the depth texture use raw bytes, while the
    // height field holds scaled and smoothed ones. The count is ignored: with no file the bytes
    // are zeros.
    ReadDepthBytes(depth);
    const char* detail = Terrain.def.detailMapFile;
    if (detail[0] && file_Exists(detail)) {
        ImageBuffer image;
        tex_ClearImage(&image);
        if (tga_Read(&image, detail) == IMG_OK) {
            // The sum is taken before makeTextures is looked at, so it is the same with or without
            // textures.
            TerrainChecks.detail = mission_ByteSum(image.pixels, image.width * image.height * 4);
            if (makeTextures) {
                Terrain.detailTex
                    = Terrain.textureDoubling ? tex_Load(detail, 1, 0) : tex_LoadDoubled(detail, 1, 0);
                Terrain.detailBump = tex_LoadBump(detail, 1, 0, 0.03125f);
            }
        }
        tex_FreeImage(&image);
    }
    if (LoadColorMap(depth, waterHeight, makeTextures) != 0) return -1;
    if (makeTextures) MakeGeneratedTextures(depth);
    polytrn_LoadTileStrip(makeTextures);
    polytrn_LoadTileStripTable(Terrain.def.tileStripTableFile);
    TerrainChecks.scale = Terrain.scale;
    return 0;
}

// ---- tile-strip atlas and table ----

void polytrn_LoadTileStrip(int makeTexture)
{
    TileStripGeometry& g = Terrain.atlas;
    // Reset before the file is tried, so a failed load doesn't leave the geometry of an earlier
    // atlas behind.
    g = TileStripGeometry {};
    g.across = 1;
    const char* name = Terrain.def.tileStripFile;
    if (!name[0] || !file_Exists(name)) return;
    ImageBuffer image;
    tex_ClearImage(&image);
    if (tga_Read(&image, name) == IMG_OK && image.width > 0 && image.height > 0) {
        TerrainChecks.tileStrip = mission_ByteSum(image.pixels, image.width * image.height * 4);
        if (makeTexture)
            Terrain.atlasTex = MakeTexture(name, image.pixels, image.width, image.height, 0x100003);
        g.width = image.width;
        g.height = image.height;
        g.across = image.width / TERRAIN_ATLAS_TILE;
        // An image narrower than one tile would give 0 here and a division by zero below.
        if (g.across < 1) g.across = 1;
        g.down = image.height / TERRAIN_ATLAS_TILE;
        g.invAcross = 1.0f / (float)g.across;
        // An image lower than one tile has no whole row; the inverse is then 0 instead of
        // infinite.
        g.invDown = g.down > 0 ? 1.0f / (float)g.down : 0.0f;
        g.invWidth = 1.0f / (float)g.width;
        g.invHeight = 1.0f / (float)g.height;
    }
    tex_FreeImage(&image);
}

// Compares without regard to case. An unknown name gives 0, the same as the first name in the
// table, so callers can't tell the two apart.
int32_t polytrn_MaterialCode(const char* name)
{
    for (int32_t i = 0; i < TERRAIN_MATERIALS; i++)
        if (str_ICmp(name, TerrainMaterialNames[i]) == 0) return i;
    return 0;
}

// Takes lines of the form INDEX_n followed by a material name. Other lines are skipped, and the
// result is 0 in every case. If an index appears twice, the later line wins.
int polytrn_TsdLineCallback(TokenLine* line, int32_t)
{
    if (!line || line->count < 1) return 0;
    const char* key = line->tokens[0];
    if (str_NICmp(key, "INDEX_", 6) != 0) return 0;
    const char* p = key + 6;
    if (*p < '0' || *p > '9') return 0;
    int32_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > 255) return 0; // outside the table: ignored
    }
    // Characters after the number refuse the line, so INDEX_12a doesn't set entry 12.
    if (*p) return 0;
    Terrain.materialTable[n] = (uint8_t)polytrn_MaterialCode(line->count > 1 ? line->tokens[1] : "");
    return 0;
}

void polytrn_LoadTileStripTable(const char* name)
{
    // Indices the file doesn't name keep material 0, also when there is no file.
    std::memset(Terrain.materialTable, 0, sizeof Terrain.materialTable);
    if (name && name[0] && file_Exists(name)) cfg_ReadDefFile(name, polytrn_TsdLineCallback, 0);
}

// ---- teardown ----

void polytrn_FreeMaps()
{
    FreeMap(Terrain.tileInfoData);
    Terrain.overrides = nullptr;
    Terrain.overrideCount = 0;
    FreeMap(Terrain.heightField);
    FreeMap(Terrain.shadowMap);
    FreeMap(Terrain.materialMap);
    Terrain.materialWidth = Terrain.materialExp = 0;
    FreeMap(Terrain.foliageMap);
    Terrain.foliageWidth = Terrain.foliageExp = 0;
    FreeMap(Terrain.colorMap);
    FreeMap(Terrain.coarseColorMap);
    FreeMap(Terrain.pyramid);
    // These tables point into the pyramid block just freed, so they have to be cleared with it.
    std::memset(Terrain.pyramidLevel, 0, sizeof Terrain.pyramidLevel);
    std::memset(Terrain.pyramidByDepth, 0, sizeof Terrain.pyramidByDepth);
}

// Textures are released apart from the maps: polytrn_FreeMaps leaves them alone. Pointers are
// nulled, and null ones, such as the empty scorch slot, are passed over.
void polytrn_FreeMapTextures()
{
    auto drop = [](GTexture*& t) {
        if (t) gtex_Destroy(t);
        t = nullptr;
    };
    for (auto& t : Terrain.colorTex)
        drop(t);
    drop(Terrain.colorTexWhole);
    drop(Terrain.detailTex);
    drop(Terrain.detailBump);
    drop(Terrain.depthSpinTex);
    drop(Terrain.clipTex);
    drop(Terrain.tempTex);
    drop(Terrain.noiseTex);
    for (auto& t : Terrain.scorchTex)
        drop(t);
    drop(Terrain.atlasTex);
}

// ---- writers ----

int polytrn_WriteDepthMap(const char* name, const uint8_t* depth)
{
    // Writes the raw bytes without a header, the layout ReadDepthBytes expects.
    return plat_WriteFileReplacing(name, depth, TERRAIN_DEPTH_BYTES) == 0 ? 0 : -1;
}

std::string polytrn_TsdText(const uint8_t table[256])
{
    std::string text;
    for (int32_t n = 0; n < 256; n++) {
        // Entries of 0 are left out because the loader starts from a cleared table. Codes past the
        // last material are dropped, as they have no name to print.
        if (!table[n] || table[n] >= TERRAIN_MATERIALS) continue;
        char line[64];
        str_Format(line, sizeof line, "INDEX_%d %s\r\n", n, TerrainMaterialNames[table[n]]);
        text += line;
    }
    return text;
}

int polytrn_WriteTsd(const char* name, const uint8_t table[256])
{
    std::string text = polytrn_TsdText(table);
    return plat_WriteFileReplacing(name, text.data(), text.size()) == 0 ? 0 : -1;
}

int polytrn_WriteColorTga(const char* name, const uint32_t* argb, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    // The size is tested first, so a negative width or height is not turned into a huge unsigned
    // one.
    if (width < 1 || height < 1 || dximg_WriteTga(argb, (UINT)width, (UINT)height, 32, 0, 0, &out) != 0)
        return -1;
    return plat_WriteFileReplacing(name, out.data(), out.size()) == 0 ? 0 : -1;
}

int polytrn_WriteIndexPcx(const char* name, const uint8_t* indices, int32_t side)
{
    PalImage image;
    tex_ClearPalImage(&image);
    std::vector<uint8_t> pixels(indices, indices + (size_t)side * (size_t)side);
    uint32_t palette[256];
    // A grey ramp, so index 7 shows as 0x070707 while the file keeps the indices themselves.
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = i * 0x010101u;
    image.width = (int16_t)side;
    image.height = (int16_t)side;
    // The image borrows the local buffers, so it must not be passed to tex_FreePalImage.
    image.pixels = pixels.data();
    image.palette = palette;
    return pcx_WritePal8(&image, name) == 0 ? 0 : -1;
}

// ---- tools ----

int polytrn_LoadMapsFromDef(const TerrainDef* def, const char* cacheName, int32_t waterHeight)
{
    // The blocks are released while the state still holds their pointers. The definition is then
    // copied in before any loader runs, since the loaders take file names and scale from Terrain.
    polytrn_FreeMaps();
    polytrn_ClearState(&Terrain);
    polytrn_CopyDefToState(&Terrain, def);
    if (polytrn_LoadHeightField() != 0) return -1;
    if (polytrn_BuildPyramid() != 0) return -1;
    polytrn_LoadMaterialMap();
    polytrn_LoadFoliageMap();
    // The results of this and the next step are not checked: 0 from this function promises the
    // height field and pyramid, not the shadow or colour maps.
    polytrn_BuildShadowMap(cacheName, 0);
    polytrn_InitMaps(waterHeight, 0);
    return 0;
}

int polytrn_MapKindByName(const char* name)
{
    static const char* const names[] = { "height", "smoothed", "shadow", "material", "colour", "color" };
    // The first five names stand in the order of the map kinds, since the index itself is
    // returned. The sixth is a second spelling of the colour map.
    for (int i = 0; i < 6; i++)
        if (str_ICmp(name, names[i]) == 0) return i < 5 ? i : TERRAIN_MAP_COLOR;
    return -1;
}

int polytrn_WriteMapPng(int kind, const char* fileName)
{
    int32_t side = TERRAIN_GRID;
    std::vector<uint32_t> px;
    auto grey = [](int32_t v) { return 0xFF000000u | (uint32_t)(v & 255) * 0x010101u; };
    switch (kind) {
    case TERRAIN_MAP_HEIGHT:
    case TERRAIN_MAP_SHADOW: {
        const uint16_t* m = kind == TERRAIN_MAP_HEIGHT ? Terrain.heightField : Terrain.shadowMap;
        if (!m) return -1;
        px.resize(TERRAIN_DEPTH_BYTES);
        for (int32_t i = 0; i < TERRAIN_DEPTH_BYTES; i++)
            px[(size_t)i] = grey(m[i] >> 7);
        break;
    }
    case TERRAIN_MAP_SMOOTH:
        if (!Terrain.heightField) return -1;
        px.resize(TERRAIN_DEPTH_BYTES);
        for (int32_t r = 0; r < TERRAIN_GRID; r++)
            for (int32_t c = 0; c < TERRAIN_GRID; c++) {
                // Adding 0x8000, half a cell in 16.16, samples the middle of the cell: column 3 is
                // asked for at 3.5.
                int32_t h = polytrn_HeightAtCell(c * 65536 + 0x8000, r * 65536 + 0x8000);
                px[(size_t)(r * TERRAIN_GRID + c)] = grey(h >> 15);
            }
        break;
    case TERRAIN_MAP_MATERIAL: {
        if (!Terrain.materialMap) return -1;
        // This map may be smaller than the grid, so the picture takes its own side.
        side = Terrain.materialWidth;
        px.resize((size_t)side * (size_t)side);
        // A fixed, well-separated colour per code.
        for (size_t i = 0; i < px.size(); i++) {
            uint32_t m = Terrain.materialMap[i];
            // Odd multipliers give the 256 codes different values in each channel; code 1 becomes
            // 97, 121, 183.
            px[i] = 0xFF000000u | ((m * 97u) & 255) << 16 | ((m * 57u + 64) & 255) << 8
                | ((m * 151u + 32) & 255);
        }
        break;
    }
    case TERRAIN_MAP_COLOR:
        if (!Terrain.colorMap) return -1;
        px.resize(TERRAIN_DEPTH_BYTES);
        // Alpha is forced to opaque for viewing; the colours shown are the premultiplied ones.
        for (int32_t i = 0; i < TERRAIN_DEPTH_BYTES; i++)
            px[(size_t)i] = Terrain.colorMap[i] | 0xFF000000u;
        break;
    default:
        return -1;
    }
    std::vector<uint8_t> png;
    if (dximg_WritePng(px.data(), (UINT)side, (UINT)side, &png) != 0) return -1;
    return plat_WriteFileReplacing(fileName, png.data(), png.size()) == 0 ? 0 : -1;
}
