// Tile-texture cache: see tilecache.h.
#include "terrain/tilecache.h"

#include <utility>

#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "terrain/trnstate.h"

TileCacheState TileCache = { {}, nullptr, 1, 0 };

// Texture times the draw colour doubled (0xFF808080 draws the texture as it
// is), opaque.
static const uint32_t kLayerMaterial = 0x620;
static GMaterial* s_colourMaterial[4];
static GMaterial* s_atlasMaterial;

static void EmptyEntry(TileCacheEntry* e)
{
    e->depth = -1;
    e->key = -1;
    e->sectorX = TILECACHE_EMPTY_OFFSET;
    e->sectorZ = TILECACHE_EMPTY_OFFSET;
    e->stamp = 0;
}

void tilecache_MarkAllEmpty()
{
    for (TileCacheEntry& e : TileCache.entries)
        EmptyEntry(&e);
}

static void DestroyMaterials()
{
    for (GMaterial*& m : s_colourMaterial) {
        if (m && gmat_IsLive(m)) gmat_Destroy(m);
        m = nullptr;
    }
    if (s_atlasMaterial && gmat_IsLive(s_atlasMaterial)) gmat_Destroy(s_atlasMaterial);
    s_atlasMaterial = nullptr;
}

void tilecache_CreateTargets()
{
    const int32_t t = Terrain.tileTextureSize > 0 ? Terrain.tileTextureSize : 128;
    const int32_t big = Terrain.largeTargetSize > 0 ? Terrain.largeTargetSize : 256;
    for (TileCacheEntry& e : TileCache.entries) {
        EmptyEntry(&e);
        e.target = gtarget_Create(t, t);
        if (e.target) gtarget_Select(e.target, 0xFFFF6060u, 1.0f), gtarget_Deselect(e.target);
    }
    TileCache.large = gtarget_Create(big, big);
    if (TileCache.large) gtarget_Select(TileCache.large, 0xFFFF6060u, 1.0f), gtarget_Deselect(TileCache.large);
}

void tilecache_ReleaseTargets()
{
    for (TileCacheEntry& e : TileCache.entries) {
        if (e.target) gtarget_Destroy(e.target);
        e.target = nullptr;
        EmptyEntry(&e);
    }
    if (TileCache.large) gtarget_Destroy(TileCache.large);
    TileCache.large = nullptr;
    DestroyMaterials();
}

void polytrn_ResetTileCache()
{
    tilecache_MarkAllEmpty();
    TileCache.noise = !TileCache.noise;
    TileCache.composed = 0;
}

// Flat tiles (no terrain under them) all look alike: one shared entry.
static void LookupKey(int32_t* depth, int32_t* key, int32_t* sectorX, int32_t* sectorZ)
{
    if (*key & (int32_t)0x80000000) {
        *key = (int32_t)0x80000000;
        *depth = 0;
        *sectorX = 0;
        *sectorZ = 0;
    }
}

int32_t tilecache_Find(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ)
{
    LookupKey(&depth, &key, &sectorX, &sectorZ);
    for (int32_t i = 0; i < TILECACHE_ENTRIES; i++) {
        const TileCacheEntry& e = TileCache.entries[i];
        if (e.depth == depth && e.key == key && e.sectorX == sectorX && e.sectorZ == sectorZ) return i;
    }
    return -1;
}

GTarget* tilecache_TargetFor(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ, uint32_t frame)
{
    const int32_t i = tilecache_Find(depth, key, sectorX, sectorZ);
    if (i < 0) return nullptr;
    TileCache.entries[i].stamp = frame;
    return TileCache.entries[i].target;
}

static GMaterial* LayerMaterial(GMaterial** slot, GTexture* texture)
{
    if (!texture) return nullptr;
    if (!*slot || !gmat_IsLive(*slot)) *slot = gmat_Create(texture, kLayerMaterial);
    return *slot;
}

static uint32_t OverlayColour()
{
    const uint32_t c = Terrain.textureDoubling ? Terrain.halfTerrainColor : Terrain.terrainColor;
    if (Terrain.multiTexture && Terrain.pixelShader) return c;
    return 0xFF000000u | ((c >> 1) & 0x7F7F7F);
}

static void DrawOverlays(int32_t key, int32_t sectorX, int32_t sectorZ, float side, float T)
{
    const TileStripGeometry& g = Terrain.atlas;
    GMaterial* m = LayerMaterial(&s_atlasMaterial, Terrain.atlasTex);
    if (!m || !Terrain.overrides || g.across < 1 || g.down < 1) return;
    const float left = (float)(sectorZ + (key >> 16 & 511));
    const float top = (float)(sectorX + (key & 511));
    const float s = T / side;
    gmat_Select(m, 0x700000);
    ghw_SetDrawColor(OverlayColour());
    for (int32_t n = 0; n < Terrain.overrideCount; n++) {
        const TileOverride& o = Terrain.overrides[n];
        const float x0 = (float)o.x / 65536.0f, v0 = -(float)o.w / 65536.0f;
        if (x0 > left + side || x0 + 16.0f < left || v0 > top + side || v0 + 16.0f < top) continue;
        const int32_t k = o.kind;
        float u0 = (float)(k % g.across) * g.invAcross, u1 = u0 + g.invAcross;
        float t0 = (float)(k / g.across) * g.invDown, t1 = t0 + g.invDown;
        if (o.orientation & 1) std::swap(u0, u1);
        if (o.orientation & 2) std::swap(t0, t1);
        // half an atlas texel inwards, whichever way the coordinates run
        const float hu = 0.5f * g.invWidth * (u0 > u1 ? -1.0f : 1.0f);
        const float hv = 0.5f * g.invHeight * (t0 > t1 ? -1.0f : 1.0f);
        const float tex[4] = { u0 + hu, t0 + hv, u1 + hu, t1 + hv };
        const float scr[4] = { (x0 - left) * s, (v0 - top) * s, (x0 + 16.0f - left) * s, (v0 + 16.0f - top) * s };
        gdraw_TexturedRect(tex, scr);
    }
}

static void Render(const TileCacheEntry& e, int32_t key, int32_t depth, int32_t sectorX, int32_t sectorZ)
{
    if (!e.target) return;
    const float T = (float)e.target->width;
    const int32_t d = depth < 0 ? 0 : (depth > 9 ? 9 : depth);
    const float side = (float)(1024 >> d);
    const bool flat = (key & (int32_t)0x80000000) != 0;
    if (gtarget_Select(e.target, 0xFF00E000u | (uint32_t)key, 0.99998f) != 0) return;
    ghw_SetDrawColor(0xFF808080u);
    ghw_SetDrawDepth(0.5f);
    const int32_t q = ((key >> 25) & 1) * 2 + ((key >> 9) & 1);
    if (GMaterial* m = LayerMaterial(&s_colourMaterial[q], Terrain.colorTex[q])) {
        gmat_Select(m, 0x1700000);
        const float c = (float)(key >> 16 & 511), r = (float)(key & 511);
        const float tex[4] = { flat ? 0.0f : c / 512.0f, flat ? 0.0f : r / 512.0f,
            flat ? 0.0f : (c + side) / 512.0f, flat ? 0.0f : (r + side) / 512.0f };
        const float scr[4] = { 0.0f, 0.0f, T, T };
        gdraw_TexturedRect(tex, scr);
    }
    if (!flat) DrawOverlays(key, sectorX, sectorZ, side, T);
    gtarget_Deselect(e.target);
}

int32_t tilecache_Compose(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ, uint32_t frame)
{
    int32_t i = tilecache_Find(depth, key, sectorX, sectorZ);
    if (i >= 0) {
        TileCache.entries[i].stamp = frame;
        return i;
    }
    // An entry used this frame or the last one is never taken; an empty one
    // always may be, so the first frames after a reset get their textures.
    int32_t best = -1;
    for (int32_t n = 0; n < TILECACHE_ENTRIES; n++) {
        const TileCacheEntry& e = TileCache.entries[n];
        const bool free = e.depth < 0 || frame - e.stamp > 1;
        if (!free) continue;
        if (best < 0 || e.stamp < TileCache.entries[best].stamp) best = n;
    }
    if (best < 0) return -1;
    TileCacheEntry& e = TileCache.entries[best];
    const int32_t originalKey = key;
    LookupKey(&depth, &key, &sectorX, &sectorZ);
    e.depth = depth;
    e.key = key;
    e.sectorX = sectorX;
    e.sectorZ = sectorZ;
    e.stamp = frame;
    TileCache.composed++;
    Render(e, originalKey, depth, sectorX, sectorZ);
    return best;
}

void polytrn_InvalidateTileRect(float x0, float v0, float x1, float v1)
{
    if (x0 > x1) std::swap(x0, x1);
    if (v0 > v1) std::swap(v0, v1);
    for (TileCacheEntry& e : TileCache.entries) {
        if (e.depth < 0 || (e.key & (int32_t)0x80000000)) continue;
        const float side = (float)(1024 >> (e.depth > 9 ? 9 : e.depth));
        const float left = (float)(e.sectorZ + (e.key >> 16 & 511));
        const float top = (float)(e.sectorX + (e.key & 511));
        if (x0 > left + side || x1 < left || v0 > top + side || v1 < top) continue;
        EmptyEntry(&e);
    }
}
