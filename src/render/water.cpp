#include "render/water.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "core/rand.h"
#include "core/settings.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/d3dx8/d3dx8.h"
#include "render/drawqueue.h"
#include "render/models/gpmdraw.h"
#include "render/render.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/viewer.h"
#include "render/vis.h"
#include "render/watershader.h"
#include "terrain/env.h"
#include "terrain/trndraw.h"
#include "terrain/viewfx.h"
#include "terrain/wake.h"
#include "world/coll.h"
#include "world/frustum.h"

WaterState Water;
WaterHooks WaterHook;

namespace {

const uint32_t WAVE_TEX_FLAGS = 0x20140000;
const uint32_t KEY_SKY = 0x20600, KEY_WAVE = 0x621, KEY_SKY_WAVE = 0x20651, KEY_TARGET = 0x600;
const uint32_t KEY_SURFACE_A = 0x102065B, KEY_SURFACE_B = 0x1020600, KEY_BLANK = 0x222;
// Every grid is drawn without culling: its rows run up or down the screen
// with the camera, and so its triangles turn either way.
const uint32_t SEL_SURFACE = 0x500000, SEL_GRID = 0x500000, SEL_BLANK = 0x700000;
const int32_t WATER_ALPHA_REF = 32;
const float CLEAR_DEPTH = 0.99997f;
const int32_t INDOOR_NO_TERRAIN = 0x2; // indoor view flag: the terrain is not shown

// A grid vertex of the shader quality: sets 1 and 2 are the rows of the
// 3 x 2 matrix the bump texel turns into the reflection lookup.
struct ShaderVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float t0[2]; // bump map
    float t1[3]; // (scale, 0, reflection u)
    float t2[3]; // (0, scale, reflection v)
    float t3[2]; // wave texture
};
static_assert(sizeof(ShaderVertex) == WATER_SHADER_VERTEX, "a shader grid vertex is 64 bytes");

uint8_t Clamp255(int32_t v)
{
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// ---- the grid -------------------------------------------------------------------

enum GridKind
{
    GRID_PLAIN = 2, // world waves, the sky plane
    GRID_REFLECTION = 3, // the reflection target, world waves and the ripple
    GRID_SHADER = 4, // as 3 with the bump sets of the shader
};

struct Grid
{
    GridKind kind;
    int32_t side;
    float scale0, scale1;
    int32_t skyPlane; // 1: set 1 from where the reflected ray meets the sky plane
    float skyPlaneHeight; // above the water, units
    // The view.
    float vx, vy, vw, vh;
    float p00, p11;
    float cam[4][3];
    float level; // render Y of the water
    float far; // fog distance, whole units
};

struct GridPoint
{
    float sx, sy;
    float wx, wz; // render X and Z on the water
    float depth; // view-space z
    float ray[3]; // un-normalised direction of the view ray (render axes)
};

// The view ray through a pixel and where it meets the water plane; false when
// it runs parallel to the plane or away from it.
bool Unproject(const Grid& g, float sx, float sy, GridPoint* out)
{
    const float nx = (sx - g.vx) / g.vw * 2.0f - 1.0f;
    const float ny = 1.0f - (sy - g.vy) / g.vh * 2.0f;
    const float cx = nx / g.p00, cy = ny / g.p11;
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = cx * g.cam[0][k] + cy * g.cam[1][k] + g.cam[2][k];
    const float rise = g.level - g.cam[3][1];
    if (std::fabs(d[1]) < 1e-7f) return false;
    float t = rise / d[1];
    if (!(t > 0.0f)) return false;
    // Rays that graze the horizon meet the plane far beyond the fog: they are
    // held at a distance where the fog has long covered them.
    const float far = g.far * 8.0f;
    if (t > far) t = far;
    out->sx = sx;
    out->sy = sy;
    out->wx = g.cam[3][0] + d[0] * t;
    out->wz = g.cam[3][2] + d[2] * t;
    out->depth = t;
    for (int k = 0; k < 3; k++) out->ray[k] = d[k];
    return true;
}

// The vertical share of a ray: |ray y| / |ray|.
float Steepness(const float* ray)
{
    const float len = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
    return len > 0.0f ? std::fabs(ray[1]) / len : 1.0f;
}

uint32_t Fog(float depth, float factor, float far)
{
    const int32_t f = far > 0.0f ? (int32_t)(depth * factor) / (int32_t)far : 0;
    return (uint32_t)Clamp255(255 - f) << 24;
}

void ScreenVertex(const Grid& g, const GridPoint& p, int32_t row, GScreenVertex* v)
{
    const float w = Water.depthA, b = Water.depthB;
    float z = (p.depth * w - b) / p.depth;
    z = std::clamp(z, 1e-7f, 0.99997f);
    v->x = p.sx;
    v->y = p.sy;
    v->z = z;
    v->rhw = 1.0f / p.depth;
    const float s = Steepness(p.ray);
    const float q = s * 0.75f;
    uint32_t alpha, grey;
    if (g.kind == GRID_PLAIN) {
        alpha = Clamp255(271 - (int32_t)(q * 0.75f * 255.0f));
        grey = (uint32_t)std::clamp((int32_t)((1.0f - q * 0.5f) * 96.0f), 0, 144);
        v->specular = Fog(p.depth, 255.0f, g.far);
    } else {
        alpha = Clamp255((int32_t)(q * 1.2f * 255.0f));
        grey = Clamp255((int32_t)((1.0f - q) * 96.0f));
        v->specular = Fog(p.depth, 229.5f, g.far);
    }
    v->diffuse = alpha << 24 | grey * 0x010101u;
    // World position on the water: render Z is world x, -X world y.
    const float worldX = p.wz, worldY = -p.wx;
    if (g.kind == GRID_PLAIN) {
        v->tu0 = worldX * g.scale0;
        v->tv0 = worldY * g.scale0;
        v->tu1 = v->tv1 = 0.0f;
        if (g.skyPlane && std::fabs(p.ray[1]) > 1e-6f) {
            // The reflected ray climbs from the water to the sky plane.
            const float t = g.skyPlaneHeight / std::fabs(p.ray[1]);
            v->tu1 = (worldX + p.ray[2] * t) * g.scale1 + Water.skyOffset;
            v->tv1 = (worldY - p.ray[0] * t) * g.scale1 + Water.skyOffset;
        }
        return;
    }
    // The reflection target holds the mirrored view of the same frame: a
    // point of the water shows there at the same column, the row turned
    // upside down (from below the camera was not mirrored).
    float u = (p.sx - g.vx) / g.vw, vv = (p.sy - g.vy) / g.vh;
    if (g.side == 0) vv = 1.0f - vv;
    // The ripple: a third of a turn a row on top of the wave phase.
    const float phase = (float)Water.wavePhase * (float)(2.0 * M_PI / 4294967296.0) + (float)row * (float)(2.0 * M_PI / 3.0);
    const float a1 = std::min(400.0f / p.depth + 0.25f, 1.0f);
    const float a2 = std::min(300.0f / p.depth + 0.15f, 2.0f) * 0.5f;
    const float texel = 1.0f / (float)(Water.targetSize > 0 ? Water.targetSize : WATER_TARGET_SMALL);
    u += a1 * std::sin(phase) * texel;
    vv += a2 * std::cos(phase) * texel;
    v->tu0 = std::clamp(u, 0.0f, 1.0f);
    v->tv0 = std::clamp(vv, 0.0f, 1.0f);
    v->tu1 = worldX * g.scale1;
    v->tv1 = worldY * g.scale1;
}

// Rows of the grid, collected five at a time and drawn.
struct Batch
{
    GScreenVertex v[WATER_ROWS_A_BATCH * 3];
    GridPoint p[WATER_ROWS_A_BATCH * 3];
    int32_t rows;
};

void DrawShaderBatch(const Grid& g, const Batch& b, const uint16_t* idx, int32_t indexCount)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    IndexPool* ipool = gdraw_IndexPool();
    if (!dev || !Water.poolMade || !ipool) return;
    const int32_t n = b.rows * 3;
    int32_t vstart = 0, istart = 0;
    void* vdata = nullptr;
    void* idata = nullptr;
    if (Water.pool.Lock(n, &vstart, &vdata) != 0 || !vdata) return;
    auto* out = (ShaderVertex*)vdata;
    float base1 = 0.0f, base2 = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        const GScreenVertex& s = b.v[i];
        ShaderVertex& o = out[i];
        o.x = s.x;
        o.y = s.y;
        o.z = s.z;
        o.rhw = s.rhw;
        // Looked at more steeply, the surface is darker and lets more through.
        const float r = Steepness(b.p[i].ray);
        const uint32_t alpha = Clamp255((int32_t)(r * 0.675f * 255.0f));
        const uint32_t grey = Clamp255((int32_t)((1.0f - r) * 192.0f));
        o.diffuse = g.side == 0 ? (alpha << 24 | grey * 0x010101u) : 0xFFFFFFFFu;
        o.specular = s.specular;
        if (i == 0) {
            base1 = std::floor(s.tu1);
            base2 = std::floor(s.tv1);
        }
        // The bump map tiles twice as often as the waves it was made from.
        o.t0[0] = (s.tu1 - base1) * 2.0f;
        o.t0[1] = (s.tv1 - base2) * 2.0f;
        const float bend = 6.0f / (float)(Water.targetSize > 0 ? Water.targetSize : WATER_TARGET_SMALL);
        o.t1[0] = bend;
        o.t1[1] = 0.0f;
        o.t1[2] = s.tu0;
        o.t2[0] = 0.0f;
        o.t2[1] = bend;
        o.t2[2] = s.tv0;
        o.t3[0] = s.tu1 - base1;
        o.t3[1] = s.tv1 - base2;
    }
    Water.pool.Unlock();
    if (ipool->Lock(indexCount, &istart, &idata) != 0 || !idata) return;
    memcpy(idata, idx, (size_t)indexCount * 2);
    ipool->Unlock();
    dev->SetVertexShader(WATER_SHADER_FVF);
    dev->SetStreamSource(0, Water.pool.buffer, WATER_SHADER_VERTEX);
    dev->SetIndices(ipool->buffer, (UINT)vstart);
    dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)n, (UINT)istart, (UINT)(indexCount / 3));
}

void FlushBatch(const Grid& g, Batch& b)
{
    if (b.rows < 2) return;
    uint16_t idx[(WATER_ROWS_A_BATCH - 1) * 12];
    int32_t k = 0;
    for (int32_t r = 0; r + 1 < b.rows; r++) {
        const uint16_t l0 = (uint16_t)(3 * r), m0 = (uint16_t)(l0 + 1), r0 = (uint16_t)(l0 + 2);
        const uint16_t l1 = (uint16_t)(l0 + 3), m1 = (uint16_t)(l0 + 4), r1 = (uint16_t)(l0 + 5);
        const uint16_t tri[12] = { l0, m0, l1, m0, m1, l1, m0, r0, m1, r0, r1, m1 };
        memcpy(idx + k, tri, sizeof tri);
        k += 12;
    }
    if (g.kind == GRID_SHADER) {
        DrawShaderBatch(g, b, idx, k);
    } else {
        // Texture coordinates stay small: the batch's whole part comes off.
        GScreenVertex v[WATER_ROWS_A_BATCH * 3];
        const int32_t n = b.rows * 3;
        memcpy(v, b.v, sizeof(GScreenVertex) * (size_t)n);
        const float b0u = g.kind == GRID_PLAIN ? std::floor(v[0].tu0) : 0.0f;
        const float b0v = g.kind == GRID_PLAIN ? std::floor(v[0].tv0) : 0.0f;
        const float b1u = std::floor(v[0].tu1), b1v = std::floor(v[0].tv1);
        for (int32_t i = 0; i < n; i++) {
            v[i].tu0 -= b0u;
            v[i].tv0 -= b0v;
            v[i].tu1 -= b1u;
            v[i].tv1 -= b1v;
        }
        gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, v, n, idx, k);
    }
    // The last row starts the next batch.
    const int32_t last = (b.rows - 1) * 3;
    memmove(&b.v[0], &b.v[last], sizeof(GScreenVertex) * 3);
    memmove(&b.p[0], &b.p[last], sizeof(GridPoint) * 3);
    b.rows = 1;
}

// Where the line n . s = k crosses the viewport; false when it misses.
bool CrossViewport(const Grid& g, const float n[2], float k, float a[2], float b[2])
{
    const float tx = -n[1], ty = n[0]; // along the line
    const float px = n[0] * k, py = n[1] * k; // its point nearest the origin
    float t0 = -1e30f, t1 = 1e30f;
    const float lo[2] = { g.vx, g.vy }, hi[2] = { g.vx + g.vw, g.vy + g.vh };
    const float p[2] = { px, py }, t[2] = { tx, ty };
    for (int i = 0; i < 2; i++) {
        if (std::fabs(t[i]) < 1e-9f) {
            if (p[i] < lo[i] || p[i] > hi[i]) return false;
            continue;
        }
        float e0 = (lo[i] - p[i]) / t[i], e1 = (hi[i] - p[i]) / t[i];
        if (e0 > e1) std::swap(e0, e1);
        t0 = std::max(t0, e0);
        t1 = std::min(t1, e1);
    }
    if (t0 > t1) return false;
    a[0] = px + tx * t0;
    a[1] = py + ty * t0;
    b[0] = px + tx * t1;
    b[1] = py + ty * t1;
    return true;
}

void SetUpGrid(Grid* g, GridKind kind, int32_t side, float scale0, float scale1, int32_t skyPlane)
{
    const RenderViewState& r = RenderView;
    g->kind = kind;
    g->side = side;
    g->scale0 = scale0;
    g->scale1 = scale1;
    g->skyPlane = skyPlane;
    // The sky plane lies the sky height above the water.
    g->skyPlaneHeight = std::max((float)(EnvSettings.skyHeight - EnvSettings.waterHeight) / 65536.0f, 1.0f);
    g->vx = (float)r.viewportX;
    g->vy = (float)r.viewportY;
    g->vw = (float)r.viewportWidth;
    g->vh = (float)r.viewportHeight;
    g->p00 = r.projection.m[0][0];
    g->p11 = r.projection.m[1][1];
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) g->cam[i][k] = r.camera.m[i][k];
    g->level = (float)EnvSettings.waterHeight / 65536.0f;
    g->far = (float)(EnvSettings.fogDistance >> 16);
    if (g->far < 1.0f) g->far = 1.0f;
}

// Walks rows parallel to the horizon from the horizon across the water part
// of the viewport, three vertices a row, and draws them in batches.
int32_t DrawGrid(const Grid& g)
{
    if (g.vw < 1.0f || g.vh < 1.0f || g.p00 == 0.0f || g.p11 == 0.0f) return 0;
    // The vertical part of the ray through (sx, sy) is linear in the pixel:
    // f(s) = fx sx + fy sy + f0, positive on the water's side.
    const float sign = g.side == 0 ? -1.0f : 1.0f;
    const float fx = sign * (2.0f / (g.vw * g.p00)) * g.cam[0][1];
    const float fy = sign * (-2.0f / (g.vh * g.p11)) * g.cam[1][1];
    const float f0 = sign
        * ((-1.0f - 2.0f * g.vx / g.vw) / g.p00 * g.cam[0][1] + (1.0f + 2.0f * g.vy / g.vh) / g.p11 * g.cam[1][1]
            + g.cam[2][1]);
    float n[2];
    float len = std::sqrt(fx * fx + fy * fy);
    float offset; // n . s = c - offset: c = distance from the horizon, pixels
    if (len < 1e-9f) {
        // Straight down or up: no horizon; all water or none.
        if (f0 <= 0.0f) return 0;
        n[0] = 0.0f;
        n[1] = 1.0f;
        offset = 0.0f;
        len = 1.0f;
    } else {
        n[0] = fx / len;
        n[1] = fy / len;
        offset = f0 / len;
    }
    const float corners[4][2] = { { g.vx, g.vy }, { g.vx + g.vw, g.vy }, { g.vx, g.vy + g.vh }, { g.vx + g.vw, g.vy + g.vh } };
    float cmin = 1e30f, cmax = -1e30f;
    for (const auto& c : corners) {
        const float d = n[0] * c[0] + n[1] * c[1] + offset;
        cmin = std::min(cmin, d);
        cmax = std::max(cmax, d);
    }
    if (cmax <= 0.0f) return 0;
    // Half a pixel past the horizon: at the horizon itself the plane is at
    // infinity.
    float c = std::max(cmin, 0.5f);
    Batch batch {};
    int32_t rows = 0;
    for (int guard = 0; guard < 4096; guard++) {
        const bool last = c >= cmax;
        if (last) c = cmax - 0.01f;
        float a[2], b[2];
        if (!CrossViewport(g, n, c - offset, a, b)) break;
        const float m[2] = { (a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f };
        GridPoint pts[3];
        bool ok = Unproject(g, a[0], a[1], &pts[0]);
        ok = Unproject(g, m[0], m[1], &pts[1]) && ok;
        ok = Unproject(g, b[0], b[1], &pts[2]) && ok;
        if (ok) {
            for (int i = 0; i < 3; i++) {
                batch.p[batch.rows * 3 + i] = pts[i];
                ScreenVertex(g, pts[i], rows, &batch.v[batch.rows * 3 + i]);
            }
            batch.rows++;
            rows++;
            if (batch.rows == WATER_ROWS_A_BATCH) FlushBatch(g, batch);
        }
        if (last) break;
        c += (float)water_RowStep(ok ? pts[1].depth : 1.0f, g.side);
    }
    FlushBatch(g, batch);
    return rows;
}

// A rectangle over the whole reflection target in that colour at depth 0.1;
// a non-zero source blend factor replaces the material's pair.
void WholeTarget(int32_t size, GMaterial* material, uint32_t colour, int32_t srcBlend, int32_t destBlend)
{
    static const float whole[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    const float rect[4] = { 0.0f, 0.0f, (float)size, (float)size };
    gmat_Select(material, SEL_BLANK);
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (srcBlend && dev) {
        dev->SetRenderState(D3DRS_SRCBLEND, (DWORD)srcBlend);
        dev->SetRenderState(D3DRS_DESTBLEND, (DWORD)destBlend);
    }
    ghw_SetDrawColor(colour);
    ghw_SetDrawDepth(0.1f);
    gdraw_TexturedRect(whole, rect);
}

// One way of drawing the surface: material, selection flags, alpha test,
// grid kind, texture scales and the sky plane.
struct WaterPass
{
    GMaterial* material;
    uint32_t select;
    int32_t alphaTest;
    GridKind kind;
    float scale0, scale1;
    int32_t skyPlane;
};

// ---- resources --------------------------------------------------------------------

GTexture* SkyTexture(const char* file, const char* fallbackName, uint32_t flags)
{
    GTexture* t = file && file[0] ? tex_Load(file, 0, flags) : nullptr;
    if (t) return t;
    // A missing sky map: a small built-in sky of pale blue.
    uint32_t px[64];
    for (int i = 0; i < 64; i++) px[i] = 0xFF8CA8C8u + (uint32_t)((i * 7) & 7) * 0x010101u;
    return gtex_CreateFromPixels(fallbackName, px, 8, 8, 0, flags);
}

void DestroyMaterial(GMaterial** m)
{
    if (*m) gmat_Destroy(*m);
    *m = nullptr;
}

void DestroyTexture(GTexture** t)
{
    if (*t) gtex_Destroy(*t);
    *t = nullptr;
}

} // namespace

// ---- public -----------------------------------------------------------------------

void water_BuildNoise(uint8_t out[WATER_MAP * WATER_MAP])
{
    // Generator A's state is put back afterwards: a dedicated host draws no
    // water, and the game's sequences must stay the same on every machine.
    const uint32_t saved = RandomStateA;
    static int32_t v[WATER_MAP * WATER_MAP];
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int32_t& x : v) {
        x = 2 * math_Random() - 65536;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    RandomStateA = saved;
    const int64_t den = (int64_t)hi + ((hi - lo) >> 8) - lo;
    for (int i = 0; i < WATER_MAP * WATER_MAP; i++)
        out[i] = den > 0 ? (uint8_t)std::min<int64_t>(255, ((int64_t)(v[i] - lo) << 8) / den) : 0;
}

void water_BuildSine(int8_t out[256])
{
    for (int j = 0; j < 256; j++) out[j] = (int8_t)(int32_t)(std::sin(j * 2.0 * M_PI / 256.0) * 64.0);
}

void water_MakeWaves(const uint8_t* noise, const int8_t* sine, int32_t t, uint32_t* waves, uint32_t* bumps)
{
    // Runs every frame with water: the loops walk rows with the wrapped
    // neighbour row and column looked up once a row, not once a texel (most
    // of a frame's time in an unoptimised build went into the index sums).
    constexpr int S = WATER_MAP;
    static uint8_t a[WATER_MAP * WATER_MAP], b[WATER_MAP * WATER_MAP];
    const int32_t h = t >> 1;
    // Even noise values move on by 2 entries a half clock, odd ones twice as
    // fast (modulo 256: unsigned, so that no clock overflows).
    const uint32_t evenStep = (uint32_t)h * 2u, oddStep = (uint32_t)h * 4u;
    for (int i = 0; i < S * S; i++) {
        const uint32_t n = noise[i];
        a[i] = Clamp255(sine[(n + ((n & 1) ? oddStep : evenStep)) & 255] + 128);
    }
    // The mean of each texel and its right, lower and lower-right
    // neighbours (wrapping): the column pairs' sums, added two by two.
    auto box = [](const uint8_t* in, uint8_t* out) {
        for (int y = 0; y < S; y++) {
            const uint8_t* row = in + y * S;
            const uint8_t* below = in + ((y + 1) & (S - 1)) * S;
            uint8_t* o = out + y * S;
            const int32_t first = row[0] + below[0];
            int32_t left = first;
            for (int x = 1; x < S; x++) {
                const int32_t right = row[x] + below[x];
                o[x - 1] = (uint8_t)((left + right) >> 2);
                left = right;
            }
            o[S - 1] = (uint8_t)((left + first) >> 2);
        }
    };
    box(a, b);
    box(b, a);
    box(a, b); // the mean the wave picture takes
    for (int i = 0; i < S * S; i++) {
        const int32_t c = std::max(0, 128 - std::abs((int32_t)b[i] - 128));
        a[i] = (uint8_t)c;
        waves[i] = (uint32_t)(255 - (((c * c) >> 9) & 255)) << 24 | (uint32_t)c * 0x010101u;
    }
    for (int y = 0; y < S; y++) {
        const uint8_t* row = a + y * S;
        const uint8_t* above = a + ((y - 1) & (S - 1)) * S;
        uint32_t* out = bumps + y * S;
        int32_t left = row[S - 1];
        for (int x = 0; x < S; x++) {
            const int32_t c = row[x];
            const uint32_t du = Clamp255((c - left) * 2 + 128), dv = Clamp255((c - above[x]) * 2 + 128);
            out[x] = du << 16 | dv << 8 | 0xFFu;
            left = c;
        }
    }
}

int32_t water_RowStep(float depth, int32_t side)
{
    if (side != 0) return 4;
    const float q = depth > 0.0f ? 500.0f / depth : 9.0f;
    const int32_t n = q >= 9.0f ? 9 : (int32_t)q;
    return std::max(2, std::min(9, n));
}

int32_t water_SideVisible(int32_t side, int32_t cameraZ, int32_t level)
{
    if (level == 0) return 0;
    return side == 0 ? cameraZ > level : cameraZ < level;
}

void water_Init()
{
    WaterState& w = Water;
    GhwCaps caps {};
    const GhwCaps* c = tex_GetCaps();
    if (c) caps = *c;
    w.quality = std::clamp(GameSettings.water_quality, 0, 3);
    if (w.quality == 3 && !caps.word[GHWCAP_HWPS]) w.quality = 2;
    water_BuildNoise(w.noise);
    water_BuildSine(w.sine);
    water_MakeWaves(w.noise, w.sine, 0, w.waves, w.bumps);
    w.wavesHalfClock = 0;
    w.wavesMade = 1;
    if (!w.w2a) w.w2a = gtex_CreateFromPixels("w2a", w.waves, WATER_MAP, WATER_MAP, 0, WAVE_TEX_FLAGS);
    if (!w.w2b) w.w2b = gtex_CreateFromPixels("w2b", w.bumps, WATER_MAP, WATER_MAP, 0, WAVE_TEX_FLAGS);
    if (!w.skyMaterial) {
        uint32_t flags = GameSettings.texture_res > 0 ? GTEX_HALF : 0;
        if (w.quality >= 2) flags |= GTEX_CLAMP;
        w.sky1 = SkyTexture(EnvSettings.skyMap1, "watersky1", flags);
        w.sky2 = SkyTexture(EnvSettings.skyMap2, "watersky2", flags);
        w.skyMaterial = gmat_Create2(w.sky2, w.sky1, KEY_SKY, 2);
    }
    if (!w.waveMaterial) w.waveMaterial = gmat_Create(w.w2a, KEY_WAVE);
    if (!w.skyWaveMaterial) w.skyWaveMaterial = gmat_Create2(w.w2a, w.sky1, KEY_SKY_WAVE, 2);
    // Stage 0 of the target materials is the reflection target, bound after
    // each selection.
    if (!w.targetMaterial) w.targetMaterial = gmat_Create(nullptr, KEY_TARGET);
    if (!w.blankMaterial) w.blankMaterial = gmat_CreateTexGen(nullptr, KEY_BLANK);
    if (w.quality == 3 && !w.shader) {
        ID3DXBuffer* code = nullptr;
        DWORD handle = 0;
        IDirect3DDevice8* dev = ghw_GetDevice();
        if (dev && D3DXAssembleShader(WaterShaderText, WATER_SHADER_CHARS, 0, nullptr, &code, nullptr) == D3D_OK && code) {
            if (dev->CreatePixelShader((const DWORD*)code->GetBufferPointer(), &handle) != D3D_OK) handle = 0;
            code->Release();
        }
        w.shader = handle;
        // A device that cannot make it draws the water as quality 2.
        if (!w.shader) w.quality = 2;
    }
    if (!w.surfaceA) {
        if (w.quality == 3) {
            static const int32_t kStatesA[3] = { 1, 6, 5 }, kStatesB[3] = { 0, 2, 1 };
            int32_t a[41] = {}, b[41] = {};
            a[SP_STAGES] = 4;
            a[SP_SRCBLEND] = kStatesA[1];
            a[SP_DESTBLEND] = kStatesA[2];
            a[SP_BLENDENABLE] = kStatesA[0];
            b[SP_STAGES] = 4;
            b[SP_SRCBLEND] = kStatesB[1];
            b[SP_DESTBLEND] = kStatesB[2];
            b[SP_BLENDENABLE] = kStatesB[0];
            w.surfaceA = gmat_Create4WithShader(w.w2b, nullptr, nullptr, w.w2a, a, w.shader, 0x20000);
            w.surfaceB = gmat_Create4WithShader(w.w2b, nullptr, nullptr, w.w2a, b, w.shader, 0x20000);
        } else {
            w.surfaceA = gmat_Create2(nullptr, w.w2a, KEY_SURFACE_A, 2);
            w.surfaceB = gmat_Create2(nullptr, w.w2a, KEY_SURFACE_B, 2);
        }
    }
}

void water_CreateTarget()
{
    if (Water.target) return;
    Water.targetSize = WATER_TARGET_SMALL;
    Water.target = gtarget_Create(Water.targetSize, Water.targetSize);
}

void water_PoolInit()
{
    if (Water.poolMade || !ghw_GetDevice()) return;
    Water.poolMade = Water.pool.Create(WATER_SHADER_FVF, WATER_SHADER_VERTEX, WATER_POOL_VERTICES) == 0;
}

void water_PoolFree()
{
    if (!Water.poolMade) return;
    Water.pool.Release();
    Water.poolMade = 0;
}

void water_Release()
{
    WaterState& w = Water;
    DestroyMaterial(&w.surfaceA);
    DestroyMaterial(&w.surfaceB);
    DestroyMaterial(&w.blankMaterial);
    DestroyMaterial(&w.targetMaterial);
    DestroyMaterial(&w.skyWaveMaterial);
    DestroyMaterial(&w.waveMaterial);
    DestroyMaterial(&w.skyMaterial);
    if (w.sky2 == w.sky1) w.sky2 = nullptr; // one file named twice is one texture
    DestroyTexture(&w.sky2);
    DestroyTexture(&w.sky1);
    DestroyTexture(&w.w2b);
    DestroyTexture(&w.w2a);
    if (w.shader) {
        IDirect3DDevice8* dev = ghw_GetDevice();
        if (dev) dev->DeletePixelShader(w.shader);
        w.shader = 0;
    }
}

void water_ReleaseTarget()
{
    if (Water.target) gtarget_Destroy(Water.target);
    Water.target = nullptr;
    Water.targetSize = 0;
}

void water_UpdateReflection()
{
    Water.reflectionPasses++;
    water_RenderReflection(&FollowCamState.place);
}

void water_RenderReflection(const Orient* camera)
{
    WaterState& w = Water;
    const int32_t level = EnvSettings.waterHeight;
    if (w.quality < 2 || level == 0 || !camera || !w.target || !w.blankMaterial || !WaterHook.buildView) return;
    // 1-2: the field of view of the main view, the camera mirrored in the water.
    int32_t fov = EnvSettings.fov;
    if (ViewfxHook.binocularsOn && ViewfxHook.binocularsOn()) fov = 20 << 16;
    ViewParams v {};
    v.camera = *camera;
    if (camera->z > level) {
        v.camera.z = (int32_t)std::clamp<int64_t>(2 * (int64_t)level - camera->z, INT32_MIN, INT32_MAX);
        v.camera.pitch = (BinAngle)(0u - (uint32_t)camera->pitch);
        v.camera.roll = (BinAngle)(0u - (uint32_t)camera->roll);
    }
    // 3
    const int32_t size = w.targetSize;
    v.screenWidth = size;
    v.screenHeight = size;
    v.right = size - 1;
    v.bottom = size - 1;
    v.fov = fov;
    ViewFrustum f;
    WaterHook.buildView(&f, &v);
    // 4
    const bool terrain = !(LocalIndoorBits & INDOOR_NO_TERRAIN);
    render_SetViewport(0, 0, size, size);
    render_SetCameraScaled(&f.renderView, (float)f.fov / 65536.0f, 1.0f, 0.75f);
    TerrainView tv;
    if (terrain) {
        polytrn_MakeView(&tv, 1.0f);
        tv.clip = 1;
        tv.clipHeight = (float)level / 65536.0f - 0.1f;
        tv.depthLimit = 4;
        tv.foliage = 0;
        polytrn_CollectView(&tv);
    }
    const uint32_t clear = terrain ? EnvSettings.skyFog.current : 0;
    // 5
    if (gtarget_Select(w.target, clear, CLEAR_DEPTH) != 0) return;
    if (ghw_BeginScene() != 0) {
        gtarget_Deselect(w.target);
        return;
    }
    render_SetViewport(0, 0, size, size);
    render_SetCameraScaled(&f.renderView, (float)f.fov / 65536.0f, 1.0f, 0.75f);
    render_RestoreModelDefaults();
    ghw_SetFogColor(EnvSettings.fog.current);
    ghw_SetFogMode(0);
    if (terrain) {
        polytrn_SetViewAndDrawSkyScaled(1, 1.0f, 0.75f);
        render_SetCameraScaled(&f.renderView, (float)f.fov / 65536.0f, 1.0f, 0.75f);
        polytrn_DrawTerrain(&tv);
    }
    // 6: what the mirrored camera sees of the buildings and objects.
    vis_NearestObjects(&f);
    render_ReflectionScene();
    // 7
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (w.quality == 3 && dev) {
        // The reflection darkened to 0x40 / 0xFF: the shader brightens it again.
        WholeTarget(size, ghw_GetStdMaterial(2), 0xFF404040u, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // 8: the sun, what the passes queued, then alpha 1 over the whole target
    // (the surface's blend reads it).
    sky_DrawSun();
    tex_DrawSortedQueue();
    render_LightingOff();
    WholeTarget(size, w.blankMaterial, 0xFF000000u, 0, 0);
    ghw_EndScene();
    gtarget_Deselect(w.target);
    w.reflections++;
}

namespace {

// The lighting the passes after the water find as the passes before left
// it: the surface and the wakes set the device material, ambient and
// lighting of their own, and the particles and the first-person weapon
// drawn next take them as they find them.
struct DeviceLighting
{
    D3DMATERIAL8 material;
    DWORD lighting, ambient, diffuseSource, ambientSource, emissiveSource;
    int32_t cullFlip;
    bool kept;
};

DeviceLighting KeepLighting()
{
    DeviceLighting k {};
    IDirect3DDevice8* dev = ghw_GetDevice();
    k.cullFlip = RenderView.cullFlip;
    k.kept = dev && dev->GetMaterial(&k.material) == D3D_OK && dev->GetRenderState(D3DRS_LIGHTING, &k.lighting) == D3D_OK
        && dev->GetRenderState(D3DRS_AMBIENT, &k.ambient) == D3D_OK
        && dev->GetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, &k.diffuseSource) == D3D_OK
        && dev->GetRenderState(D3DRS_AMBIENTMATERIALSOURCE, &k.ambientSource) == D3D_OK
        && dev->GetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, &k.emissiveSource) == D3D_OK;
    return k;
}

void PutBackLighting(const DeviceLighting& k)
{
    render_SetCullFlip(k.cullFlip);
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!k.kept || !dev) return;
    dev->SetMaterial(&k.material);
    dev->SetRenderState(D3DRS_LIGHTING, k.lighting);
    dev->SetRenderState(D3DRS_AMBIENT, k.ambient);
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, k.diffuseSource);
    dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, k.ambientSource);
    dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, k.emissiveSource);
}

void DrawSurface(int32_t side);

} // namespace

void water_Draw(int32_t side)
{
    const DeviceLighting kept = KeepLighting();
    DrawSurface(side);
    PutBackLighting(kept);
}

namespace {

void DrawSurface(int32_t side)
{
    WaterState& w = Water;
    // 1: the passes before may leave a camera of their own (the first-person
    // weapon's): the grid and the wakes take the view being drawn.
    polytrn_PrepareSky();
    render_RestoreModelDefaults();
    render_SetCullFlip(0);
    ghw_SetFogMode(0);
    // 2
    const int32_t level = EnvSettings.waterHeight;
    const int32_t cameraZ = math_TruncSat((double)RenderView.camera.m[3][1] * 65536.0);
    if (!water_SideVisible(side, cameraZ, level)) return;
    // 3: the clock moves the waves.
    const int32_t t = CommandTick;
    w.wavePhase = (uint32_t)(3 * t) << 24;
    w.halfClock = t >> 1;
    // The pictures change with the half clock only: two frames in a row
    // share them.
    if (!w.wavesMade || w.wavesHalfClock != w.halfClock) {
        water_MakeWaves(w.noise, w.sine, t, w.waves, w.bumps);
        w.wavesHalfClock = w.halfClock;
        w.wavesMade = 1;
    }
    if (w.w2a) gtex_UpdatePixels(w.w2a, w.waves);
    if (w.w2b && w.quality == 3) gtex_UpdatePixels(w.w2b, w.bumps);
    const float F = (float)(EnvSettings.fogDistance >> 16);
    w.depthA = F > 0.2f ? F / (F - 0.2f) * 0.99997f : 0.99997f;
    w.depthB = w.depthA * 0.2f;
    const int32_t q = w.quality;
    const bool mirrored = q >= 2;
    const GridKind mirror = q == 3 ? GRID_SHADER : GRID_REFLECTION;
    WaterPass pass {};
    w.skyOffset = 0.0f;
    if (side == 0) {
        // 4
        if (!w.skyWaveMaterial) return;
        w.skyOffset = (float)(EnvSettings.skyScroll >> 10) * (1.0f / 1048576.0f);
        if (q == 0)
            pass = { ghw_GetStdMaterial(2), SEL_SURFACE, 0, GRID_PLAIN, 1.0f / 64.0f, 1.0f / 8192.0f, 1 };
        else if (q == 1)
            pass = { w.skyWaveMaterial, SEL_SURFACE, 1, GRID_PLAIN, 1.0f / 64.0f, 1.0f / 480.0f, 1 };
        else
            pass = { w.surfaceA, SEL_GRID, 1, mirror, 1.0f, 1.0f / 8.0f, 0 };
    } else {
        // 5: from below.
        if (!mirrored)
            pass = { w.waveMaterial, SEL_GRID, 0, GRID_PLAIN, 1.0f / 128.0f, 0.0f, 0 };
        else
            pass = { w.surfaceB, SEL_GRID, 1, mirror, 1.0f, 1.0f / 8.0f, 0 };
    }
    int32_t rows = 0;
    if (pass.material && (!mirrored || w.target)) {
        gmat_Select(pass.material, pass.select);
        if (mirrored) gtarget_SetTexture(w.target, q == 3 ? 2 : 0);
        if (pass.alphaTest) ghw_SetAlphaTest(WATER_ALPHA_REF);
        Grid g {};
        SetUpGrid(&g, pass.kind, side, pass.scale0, pass.scale1, pass.skyPlane);
        rows = DrawGrid(g);
    }
    // The wakes lie on the surface seen from above.
    if (side == 0) wake_DrawAll();
    gmat_Select(ghw_GetStdMaterial(1), 0);
    w.lastRows = rows;
    w.surfaces++;
}

} // namespace
