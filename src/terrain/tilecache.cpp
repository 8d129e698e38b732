// Tile-texture cache: see tilecache.h.
#include "terrain/tilecache.h"

#include <utility>

#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/tex.h"
#include "render/drawqueue.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"
#include "terrain/scorch.h"
#include "terrain/trndraw.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/itemdef.h"

TileCacheState TileCache = { {}, nullptr, 1, 0, 0 };

// Texture times the draw colour doubled (0xFF808080 draws the texture as it
// is), opaque.
static const uint32_t kLayerMaterial = 0x620;
static GMaterial* s_colourMaterial[5]; // the quadrants', then the whole map's
static GMaterial* s_atlasMaterial;
static const uint32_t kNoiseMaterial = 0x428;
static GMaterial* s_noiseMaterial;
// The shadow target multiplied into the tile: texture times the colour,
// blended as the destination times the source.
static const uint32_t kShadowBlendMaterial = 0x626;
static GMaterial* s_shadowBlend;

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
    for (GMaterial** m : { &s_atlasMaterial, &s_noiseMaterial, &s_shadowBlend }) {
        if (*m && gmat_IsLive(*m)) gmat_Destroy(*m);
        *m = nullptr;
    }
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
    scorch_ReleaseMaterials();
}

void polytrn_ResetTileCache()
{
    scorch_Clear();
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

static GMaterial* LayerMaterial(GMaterial** slot, GTexture* texture, uint32_t flagWord = kLayerMaterial)
{
    if (!texture) return nullptr;
    if (!*slot || !gmat_IsLive(*slot)) *slot = gmat_Create(texture, flagWord);
    return *slot;
}

static uint32_t OverlayColour()
{
    const uint32_t c = Terrain.textureDoubling ? Terrain.halfTerrainColor : Terrain.terrainColor;
    if (Terrain.multiTexture && Terrain.pixelShader) return c;
    return 0xFF000000u | ((c >> 1) & 0x7F7F7F);
}

// The 2-D layers over the colour map: grey doubles on devices that modulate
// by twice the colour, white where they do not.
static uint32_t LayerColour()
{
    return Terrain.textureDoubling ? 0xFF808080u : 0xFFFFFFFFu;
}

// Minification on stage 0 through the render-state shadow, so later
// selections know what the device has.
static void StageZeroFilter(int32_t linear)
{
    Ghw.m_RenderState[GHW_SLOT_FILTER0] = linear;
    ghw_ApplyRenderStates();
}

void tilecache_QuadVertices(
    const float screen[4], const float tex[4], uint32_t colour, int32_t orientation, GScreenVertex out[4])
{
    // top left, top right, bottom left, bottom right: the strip's order
    float u[4] = { tex[0], tex[2], tex[0], tex[2] };
    float v[4] = { tex[1], tex[1], tex[3], tex[3] };
    if (orientation & 1) {
        std::swap(u[0], u[1]);
        std::swap(u[2], u[3]);
    }
    if (orientation & 2) {
        std::swap(v[0], v[2]);
        std::swap(v[1], v[3]);
    }
    if (orientation & 4) {
        // a quarter turn: each corner takes the next one's coordinates,
        // top left <- top right <- bottom right <- bottom left <- top left
        const float u0 = u[0], v0 = v[0];
        u[0] = u[1], v[0] = v[1];
        u[1] = u[3], v[1] = v[3];
        u[3] = u[2], v[3] = v[2];
        u[2] = u0, v[2] = v0;
    }
    // Half an atlas texel, towards the way the coordinates run, so that the
    // edge texels of the neighbouring atlas tiles never bleed in.
    const TileStripGeometry& g = Terrain.atlas;
    const float hu = g.width > 0 ? 0.5f / (float)g.width : 0.0f;
    const float hv = g.height > 0 ? 0.5f / (float)g.height : 0.0f;
    const float du = (u[0] > u[1] || u[0] > u[2]) ? -hu : hu;
    const float dv = (v[0] > v[2] || v[0] > v[1]) ? -hv : hv;
    const float x[4] = { screen[0], screen[2], screen[0], screen[2] };
    const float y[4] = { screen[1], screen[1], screen[3], screen[3] };
    for (int i = 0; i < 4; i++) {
        const float tu = u[i] + du, tv = v[i] + dv;
        out[i] = { x[i], y[i], 0.5f, 1.0f, colour, 0xFF000000u, tu, tv, tu, tv };
    }
}

void tilecache_DrawQuad(const float screen[4], const float tex[4], uint32_t colour, int32_t orientation)
{
    GScreenVertex v[4];
    tilecache_QuadVertices(screen, tex, colour, orientation, v);
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
}

// A tile's texture has its first and last texels' centres on the tile's
// edges, so that two tiles side by side show the same colour where they meet
// and the filtering runs on across the border. The target's pixels centre on
// whole screen coordinates: the point a fraction f across the tile is drawn
// at f x (T - 1), and the whole target, -0.5 to T - 0.5, spans the fractions
// Fraction(0) to Fraction(1).
static float Fraction(float T, int end)
{
    return end ? (T - 0.5f) / (T - 1.0f) : -0.5f / (T - 1.0f);
}

static void DrawOverlays(int32_t key, int32_t sectorX, int32_t sectorZ, float side, float T)
{
    const TileStripGeometry& g = Terrain.atlas;
    GMaterial* m = LayerMaterial(&s_atlasMaterial, Terrain.atlasTex);
    if (!m || !Terrain.overrides || g.across < 1 || g.down < 1) return;
    const float left = (float)(sectorZ + (key >> 16 & 511));
    const float top = (float)(sectorX + (key & 511));
    const float s = (T - 1.0f) / side;
    gmat_Select(m, 0x700000);
    const uint32_t colour = OverlayColour();
    for (int32_t n = 0; n < Terrain.overrideCount; n++) {
        const TileOverride& o = Terrain.overrides[n];
        const float x0 = (float)o.x / 65536.0f, v0 = -(float)o.w / 65536.0f;
        if (x0 > left + side || x0 + 16.0f < left || v0 > top + side || v0 + 16.0f < top) continue;
        const int32_t k = o.kind;
        const float u0 = (float)(k % g.across) / (float)g.across, t0 = (float)(k / g.across) / (float)g.down;
        const float tex[4] = { u0, t0, u0 + 1.0f / (float)g.across, t0 + 1.0f / (float)g.down };
        const float scr[4] = { (x0 - left) * s, (v0 - top) * s, (x0 + 16.0f - left) * s, (v0 + 16.0f - top) * s };
        tilecache_DrawQuad(scr, tex, colour, o.orientation);
    }
}

// One noise texel a tile texel, the noise running on from tile to tile of a
// level: the texel a tile shares with its neighbour (its last, their first)
// takes the same noise on both sides.
static void DrawNoise(int32_t key, float side, float T)
{
    GMaterial* m = LayerMaterial(&s_noiseMaterial, Terrain.noiseTex, kNoiseMaterial);
    if (!m || Terrain.noiseTex->width < 1 || Terrain.noiseTex->height < 1) return;
    gmat_Select(m, 0x700000);
    StageZeroFilter(0);
    ghw_SetDrawColor(LayerColour());
    const int32_t n = Terrain.noiseTex->width, h = Terrain.noiseTex->height;
    const int32_t across = (int32_t)T - 1, cells = (int32_t)side;
    const int32_t u0 = (key >> 16 & 1023) / cells * across % n, v0 = (key & 1023) / cells * across % h;
    const float tex[4] = { (float)u0 / (float)n, (float)v0 / (float)h, (float)(u0 + (int32_t)T) / (float)n,
        (float)(v0 + (int32_t)T) / (float)h };
    const float scr[4] = { -0.5f, -0.5f, T - 0.5f, T - 0.5f };
    gdraw_TexturedRect(tex, scr);
    StageZeroFilter(1);
}

// Tiles are composed before the frame's scene begins, and the device draws
// only inside a scene: each target gets one of its own. True when it began one.
static bool BeginTargetScene()
{
    return !ghw_InScene() && ghw_BeginScene() == 0;
}

// ---- object shadows ----------------------------------------------------------------

// The model an object shows: the husk once destroyed, when it has one.
static const ModelHeader* ShownModel(const Dcb& o)
{
    if ((o.flags & DCB_HUSK) && o.husk_model) return o.husk_model;
    return o.model;
}

static bool CastsTileShadow(const Dcb& o, bool movingPool)
{
    if (o.type_index == 0 || (o.flags & DCB_INACTIVE) || !o.def) return false;
    if ((o.def->attrib & 0x4000000u) || o.def->husk_sub_parts != 0) return false;
    if (movingPool) {
        const int32_t id = o.def->id;
        if (id != 4098 && (id < 4100 || id > 4103)) return false;
    }
    return ShownModel(o) != nullptr;
}

int32_t tilecache_ShadowCandidates(
    int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ, const Dcb** out, int32_t capacity)
{
    const int32_t d = depth < 0 ? 0 : (depth > 9 ? 9 : depth);
    const int64_t side = (int64_t)(1024 >> d) << 16;
    const int64_t left = (int64_t)(sectorZ + (key >> 16 & 511)) * 65536;
    const int64_t top = (int64_t)(-sectorX - (key & 511)) * 65536;
    int32_t n = 0;
    const struct
    {
        const Dcb* pool;
        int32_t used, capacity;
        bool moving;
    } pools[2] = { { DItems, DItemCount, DCB_DITEMS, false }, { MItems, MItemCount, DCB_MITEMS, true } };
    for (const auto& p : pools) {
        const int32_t used = p.used < 0 ? 0 : (p.used > p.capacity ? p.capacity : p.used);
        for (int32_t i = 0; p.pool && i < used && n < capacity; i++) {
            const Dcb& o = p.pool[i];
            if (!CastsTileShadow(o, p.moving)) continue;
            const int64_t r = ShownModel(o)->radius;
            const int64_t x = o.place.x, y = o.place.y;
            if (x + r < left || x - r > left + side || y + r < top - side || y - r > top) continue;
            out[n++] = &o;
        }
    }
    return n;
}

int32_t tilecache_ObjectShadows(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ)
{
    static const Dcb* candidates[TILECACHE_SHADOW_CANDIDATES];
    const int32_t n
        = tilecache_ShadowCandidates(depth, key, sectorX, sectorZ, candidates, TILECACHE_SHADOW_CANDIDATES);
    GTarget* target = TileCache.large;
    if (n == 0 || !target) return 0;
    if (gtarget_Select(target, 0xFFFFFFFFu, 0.99998f) != 0) return 0;
    const bool scene = BeginTargetScene();
    TileCache.shadowTiles++;
    // The view being collected keeps its camera and lights.
    const RenderViewState savedView = RenderView;
    const SceneLightSet savedLights = RenderSceneLights;
    StageZeroFilter(0);
    ghw_SetDrawColor(0xFF808080u);
    ghw_SetDrawDepth(0.5f);
    const int32_t d = depth < 0 ? 0 : (depth > 9 ? 9 : depth);
    const float side = (float)(1024 >> d);
    float sun[3];
    tex_GetSunDirection(sun);
    const Vec3 dir = { -sun[0], sun[1], -sun[2] };
    render_SetTopDownCamera(&dir, side * 0.5f);
    const SceneLightSet none {};
    render_SetSceneLights(&none);
    render_SetCullFlip(0);
    // Tile space: the tile's centre at the origin, each object on the ground
    // under it as the ground lies there.
    const int32_t centreX
        = (int32_t)(((int64_t)sectorZ + (key >> 16 & 511)) * 65536 + ((int64_t)(1024 >> d) << 15));
    const int32_t centreY
        = (int32_t)(((int64_t)-sectorX - (key & 511)) * 65536 - ((int64_t)(1024 >> d) << 15));
    static Matrix4 segments[GPM_MAX_SEGMENTS];
    for (int32_t i = 0; i < n; i++) {
        const Dcb& o = *candidates[i];
        const ModelHeader* model = ShownModel(o);
        const RenderModel* rm = model->lods[0];
        if (!rm) continue;
        Orient at = o.place;
        at.x = o.place.x - centreX;
        at.y = o.place.y - centreY;
        at.z = o.place.z - polytrn_HeightAt(o.place.x, o.place.y);
        Matrix4 m;
        math_OrientToMatrix4(&m, &at);
        for (Matrix4& seg : segments)
            seg = m;
        tex_PushPassForceTransform();
        if (model->flags & 1)
            model_DrawAlpha(rm, segments);
        else
            model_Draw(rm, segments);
        tex_PopPass();
    }
    tex_DrawSortedQueue();
    // The shadows in the colour the ground has where the sun does not reach.
    gmat_Select(ghw_GetStdMaterial(6), 0x700000);
    ghw_SetDrawColor(TerrainTextureFactor);
    ghw_SetDrawDepth(0.5f);
    const float tex[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    const float scr[4] = { 0.0f, 0.0f, (float)target->width, (float)target->height };
    gdraw_TexturedRect(tex, scr);
    if (scene) ghw_EndScene();
    gtarget_Deselect(target);
    RenderView = savedView;
    if (IDirect3DDevice8* dev = ghw_GetDevice()) {
        dev->SetTransform(D3DTS_VIEW, (const D3DMATRIX*)&savedView.view);
        dev->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX*)&savedView.projection);
    }
    render_SetSceneLights(&savedLights);
    render_SetCullFlip(savedView.cullFlip);
    return 1;
}

static void BlendShadows(float T)
{
    if (!TileCache.large) return;
    StageZeroFilter(1);
    GMaterial* m = s_shadowBlend;
    if (!m || !gmat_IsLive(m)) m = s_shadowBlend = gmat_Create(nullptr, kShadowBlendMaterial);
    if (m) gmat_Select(m, 0x700000 | GMAT_CLAMP0);
    gtarget_SetTexture(TileCache.large, 0);
    ghw_SetDrawColor(LayerColour());
    // the shadow target covers the tile's square exactly
    const float a = Fraction(T, 0), b = Fraction(T, 1);
    const float tex[4] = { a, a, b, b };
    const float scr[4] = { -0.5f, -0.5f, T - 0.5f, T - 0.5f };
    gdraw_TexturedRect(tex, scr);
}

static void Render(const TileCacheEntry& e, int32_t key, int32_t depth, int32_t sectorX, int32_t sectorZ)
{
    if (!e.target) return;
    IDirect3DDevice8* d = ghw_GetDevice();
    const float T = (float)e.target->width;
    const int32_t dd = depth < 0 ? 0 : (depth > 9 ? 9 : depth);
    const float side = (float)(1024 >> dd);
    const bool flat = (key & (int32_t)0x80000000) != 0;
    const bool shadows = !flat && Terrain.detail.shadowQuality > 0
        && tilecache_ObjectShadows(depth, key, sectorX, sectorZ) != 0;
    if (gtarget_Select(e.target, 0xFF00E000u | (uint32_t)key, 0.99998f) != 0) return;
    const bool scene = BeginTargetScene();
    ghw_SetDrawColor(0xFF808080u);
    ghw_SetDrawDepth(0.5f);
    if (d) d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The colour layer: the quadrant's own texture where a lock keeps the
    // quadrant to itself, else the whole map, so that the tiles along the
    // middle of the map filter across into the next quadrant's colours
    // exactly as tiles inside a quadrant do.
    const int32_t q = ((key >> 25) & 1) * 2 + ((key >> 9) & 1);
    const int32_t* lock = polytrn_LockPair(&Terrain, key & 1023, key >> 16 & 1023);
    const bool whole = Terrain.colorTexWhole && !lock[0] && !lock[1];
    GMaterial** slot = whole ? &s_colourMaterial[4] : &s_colourMaterial[q];
    if (GMaterial* m = LayerMaterial(slot, whole ? Terrain.colorTexWhole : Terrain.colorTex[q])) {
        gmat_Select(m, 0x1700000);
        const int32_t mask = whole ? TERRAIN_GRID - 1 : TERRAIN_QUADRANT - 1;
        const float span = (float)(mask + 1);
        const float c = (float)(key >> 16 & mask), r = (float)(key & mask);
        const float a = side * Fraction(T, 0), b = side * Fraction(T, 1);
        const float tex[4] = { flat ? 0.0f : (c + a) / span, flat ? 0.0f : (r + a) / span,
            flat ? 0.0f : (c + b) / span, flat ? 0.0f : (r + b) / span };
        const float scr[4] = { -0.5f, -0.5f, T - 0.5f, T - 0.5f };
        gdraw_TexturedRect(tex, scr);
    }
    // The colour map's alpha stays; the layers below change colour only.
    if (d) d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    if (TileCache.noise) DrawNoise(key, side, T);
    if (!flat) {
        DrawOverlays(key, sectorX, sectorZ, side, T);
        // world y grows against v: the tile's top edge is its greatest y
        const int32_t left = sectorZ + (key >> 16 & 511), top = -sectorX - (key & 511);
        scorch_PaintTile(left, top, 1024 >> dd, T - 1.0f);
    }
    if (shadows) BlendShadows(T);
    if (d) d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    if (scene) ghw_EndScene();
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

void polytrn_InvalidateTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Corners in the wrong order would miss every tile: put them right.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (TileCacheEntry& e : TileCache.entries) {
        // The flat tiles' shared entry belongs to no place on the map.
        if (e.key == -1 || e.depth < 0 || (e.key & (int32_t)0x80000000)) continue;
        const int64_t side = (int64_t)(1024 >> (e.depth > 9 ? 9 : e.depth)) << 16;
        const int64_t left = (int64_t)(e.sectorZ + (e.key >> 16 & 511)) * 65536;
        const int64_t top = (int64_t)(-e.sectorX - (e.key & 511)) * 65536;
        if (left + side >= x0 && left <= x1 && top >= y0 && top - side <= y1) EmptyEntry(&e);
    }
}
