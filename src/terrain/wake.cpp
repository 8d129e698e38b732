#include "terrain/wake.h"

#include <cmath>
#include <cstring>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "render/view.h"
#include "terrain/env.h"
#include "terrain/skylayer.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/tick.h"

WakeRing WakeRings[WAKE_RINGS];

namespace {

struct WakeDevice
{
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    GTexture* ripples; // "wake5.tga"
    GTexture* gradient; // "wakegrad.tga"
    GMaterial* material; // null when either texture is missing: no wake is drawn
    VertexPool userVertices;
    IndexPool userIndices;
    int32_t poolsMade;
    int32_t drawn;
};
WakeDevice Wake;

const uint32_t WAKE_TEX_FLAGS = 0x100000;
const uint32_t WAKE_PIPELINE = 0x651;
const uint32_t WAKE_SELECT_FLAGS = 0x100000;
const int WAKE_TEXGEN_COUNT2 = 8; // stage coordinates through a 2-D texture matrix

// The ring's look spelled out rather than searched: the block the search
// finds for key 0x651, parameter 2, leaves the rings wholly transparent on
// the OpenGL device. Foam = ripples x lit colour x 2, times the
// ring profile x 2; its alpha ripples x opacity x profile, blended over the
// water by that alpha.
const int32_t* WakeBlock()
{
    static int32_t d[SP_CODE + 1];
    memset(d, 0, sizeof d);
    d[SP_STAGES] = 2;
    d[SP_SRCBLEND] = D3DBLEND_SRCALPHA;
    d[SP_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    d[SP_BLENDENABLE] = 1;
    int32_t* s0 = &d[SP_STAGE0];
    s0[ST_COLOROP] = D3DTOP_MODULATE2X;
    s0[ST_COLORARG1] = D3DTA_TEXTURE;
    s0[ST_COLORARG2] = D3DTA_DIFFUSE;
    s0[ST_ALPHAOP] = D3DTOP_MODULATE;
    s0[ST_ALPHAARG1] = D3DTA_TEXTURE;
    s0[ST_ALPHAARG2] = D3DTA_DIFFUSE;
    int32_t* s1 = &d[SP_STAGE0 + 9];
    s1[ST_COLOROP] = D3DTOP_MODULATE2X;
    s1[ST_COLORARG1] = D3DTA_CURRENT;
    s1[ST_COLORARG2] = D3DTA_TEXTURE;
    s1[ST_ALPHAOP] = D3DTOP_MODULATE;
    s1[ST_ALPHAARG1] = D3DTA_CURRENT;
    s1[ST_ALPHAARG2] = D3DTA_TEXTURE;
    return d;
}

} // namespace

void wake_Add(int32_t x, int32_t y, float strength)
{
    for (WakeRing& r : WakeRings) {
        if (r.active) continue;
        r.active = 1;
        // Snapped down to a multiple of 2 units: rings of one spot overlap exactly.
        r.x = (int32_t)((uint32_t)x & ~0x1FFFFu);
        r.y = (int32_t)((uint32_t)y & ~0x1FFFFu);
        r.age = 0;
        r.strength = strength;
        r.value = 0.0f;
        return;
    }
}

void wake_Update()
{
    int32_t i = 0;
    while (i < WAKE_RINGS && WakeRings[i].active) {
        WakeRing& r = WakeRings[i];
        const int32_t a = ++r.age;
        if (a >= WAKE_LIFE) {
            // The table stays packed at the front: the later rings move up and
            // the one that moved into this place is processed next.
            memmove(&WakeRings[i], &WakeRings[i + 1], sizeof(WakeRing) * (size_t)(WAKE_RINGS - 1 - i));
            WakeRings[WAKE_RINGS - 1] = WakeRing {};
            continue;
        }
        if (a <= 11)
            r.value = (float)a * (1.0f / 12.0f) * r.strength;
        else
            r.value = (float)(WAKE_LIFE - a) * 0.05f * r.strength;
        i++;
    }
}

void wake_AddWaders(uint32_t update)
{
    const int32_t level = EnvSettings.waterHeight;
    if (level == 0 || (update & 7) != 0 || !OItems) return;
    for (int32_t i = 0; i < OItemCount; i++) {
        const Dcb& o = OItems[i];
        if (o.type_index == 0 || (o.flags & DCB_NOT_ALIVE)) continue;
        if (o.place.x == o.prev_place.x && o.place.y == o.prev_place.y) continue;
        // The feet stand on the ground under him: the water over it must be
        // shallower than WAKE_WADE_DEPTH, and he must be on his feet there,
        // not in the air or on a deck above it.
        const int32_t ground = polytrn_HeightAt(o.place.x, o.place.y);
        const int64_t depth = (int64_t)level - ground, lift = (int64_t)o.place.z - ground;
        if (depth <= 0 || depth >= WAKE_WADE_DEPTH || lift >= WAKE_WADE_DEPTH) continue;
        wake_Add(o.place.x, o.place.y, 1.0f);
    }
}

void wake_Reset()
{
    memset(WakeRings, 0, sizeof WakeRings);
}

int32_t wake_DrawnLastFrame()
{
    return Wake.drawn;
}

void wake_BuildVertices(WakeVertex out[WAKE_VERTICES])
{
    for (int32_t i = 0; i < WAKE_MESH_RINGS; i++) {
        const double r = (i + 0.1) * 2.5;
        for (int32_t j = 0; j < WAKE_MESH_SPOKES; j++) {
            // Twenty degrees a spoke; spoke 18 closes the ring on spoke 0.
            const double a = j * 20.0 * M_PI / 180.0;
            WakeVertex& v = out[WAKE_MESH_SPOKES * i + j];
            v.x = (float)(std::sin(a) * r);
            v.y = 0.0f;
            v.z = (float)(std::cos(a) * r);
            v.diffuse = 0xFF606060u;
            v.specular = 0;
            v.tu0 = (float)j / 18.0f;
            v.tv0 = (float)i / 8.0f;
            v.tu1 = (float)j * 2.0f / 9.0f;
            v.tv1 = (float)i / 8.0f;
        }
    }
}

void wake_BuildIndices(uint16_t out[WAKE_INDICES])
{
    int32_t n = 0;
    for (int32_t k = 0; k < WAKE_MESH_RINGS - 1; k++)
        for (int32_t c = 0; c < WAKE_MESH_SPOKES - 1; c++) {
            const int32_t d = WAKE_MESH_SPOKES * k + c;
            const int32_t tri[6] = { d, d + 19, d + 20, d, d + 20, d + 1 };
            for (int32_t t : tri) out[n++] = (uint16_t)t;
        }
}

void wake_CreateBuffers()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    if (!Wake.indexBuffer
        && dev->CreateIndexBuffer(WAKE_INDICES * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
               &Wake.indexBuffer)
            != D3D_OK)
        Wake.indexBuffer = nullptr;
    if (!Wake.vertexBuffer
        && dev->CreateVertexBuffer(WAKE_VERTICES * WAKE_VERTEX_SIZE, D3DUSAGE_WRITEONLY, WAKE_FVF, D3DPOOL_DEFAULT,
               &Wake.vertexBuffer)
            != D3D_OK)
        Wake.vertexBuffer = nullptr;
    // A buffer that will not lock stays unfilled.
    BYTE* data = nullptr;
    if (Wake.indexBuffer && Wake.indexBuffer->Lock(0, WAKE_INDICES * 2, &data, 0) == D3D_OK && data) {
        wake_BuildIndices((uint16_t*)data);
        Wake.indexBuffer->Unlock();
    }
    data = nullptr;
    if (Wake.vertexBuffer && Wake.vertexBuffer->Lock(0, WAKE_VERTICES * WAKE_VERTEX_SIZE, &data, 0) == D3D_OK
        && data) {
        wake_BuildVertices((WakeVertex*)data);
        Wake.vertexBuffer->Unlock();
    }
}

void wake_Init()
{
    wake_CreateBuffers();
    if (!Wake.poolsMade && ghw_GetDevice()) {
        Wake.userVertices.Create(WAKE_FVF, WAKE_VERTEX_SIZE, WAKE_POOL_VERTICES);
        Wake.userIndices.Create(WAKE_POOL_INDICES);
        Wake.poolsMade = 1;
    }
}

void wake_Release()
{
    if (Wake.poolsMade) {
        Wake.userIndices.Release();
        Wake.userVertices.Release();
        Wake.poolsMade = 0;
    }
    if (Wake.indexBuffer) Wake.indexBuffer->Release();
    if (Wake.vertexBuffer) Wake.vertexBuffer->Release();
    Wake.indexBuffer = nullptr;
    Wake.vertexBuffer = nullptr;
}

void wake_LoadTextures()
{
    wake_ReleaseTextures();
    Wake.ripples = tex_LoadWithAlphaFile("wake5.tga", "", 0, WAKE_TEX_FLAGS);
    Wake.gradient = tex_LoadWithAlphaFile("wakegrad.tga", "", 0, WAKE_TEX_FLAGS);
    if (!Wake.ripples || !Wake.gradient) return;
    Wake.material = gmat_Create2WithStates(Wake.ripples, Wake.gradient, WakeBlock(), WAKE_PIPELINE);
    // Lit by the device material alone: its alpha is the ring's opacity.
    if (Wake.material) Wake.material->SetLighting(1, 0, 0, 0);
}

void wake_ReleaseTextures()
{
    if (Wake.material) gmat_Destroy(Wake.material);
    if (Wake.gradient) gtex_Destroy(Wake.gradient);
    if (Wake.ripples && Wake.ripples != Wake.gradient) gtex_Destroy(Wake.ripples);
    Wake.material = nullptr;
    Wake.ripples = nullptr;
    Wake.gradient = nullptr;
}

void wake_DrawAll()
{
    Wake.drawn = 0;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!Wake.material || !dev || !Wake.vertexBuffer || !Wake.indexBuffer || !WakeRings[0].active) return;
    const float level = (float)EnvSettings.waterHeight / 65536.0f;
    // The ripple texture drifts round the ring and outward with the world updates.
    const uint32_t n = WorldTick.tickCount;
    const D3DMATRIX scroll = sky_ScrollMatrix((float)(n & 0x1FF) / 512.0f, (float)(n & 0x3FF) * -0.01171875f);
    for (const WakeRing& r : WakeRings) {
        if (!r.active) break;
        Matrix4 world;
        math_Matrix4Translation(&world, -(float)r.y / 65536.0f, level, (float)r.x / 65536.0f);
        render_SetWorldMatrix(&world);
        dev->SetRenderState(D3DRS_AMBIENT, 0xFFFFFF);
        D3DMATERIAL8 mat;
        memset(&mat, 0, sizeof mat);
        mat.Diffuse.a = r.value;
        mat.Ambient.r = mat.Ambient.g = mat.Ambient.b = 0.4f;
        dev->SetMaterial(&mat);
        gmat_Select(Wake.material, WAKE_SELECT_FLAGS);
        ghw_SetTexCoordGen(0, WAKE_TEXGEN_COUNT2, &scroll);
        dev->SetVertexShader(WAKE_FVF);
        dev->SetStreamSource(0, Wake.vertexBuffer, WAKE_VERTEX_SIZE);
        dev->SetIndices(Wake.indexBuffer, 0);
        dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, WAKE_VERTICES, 0, WAKE_TRIANGLES);
        Wake.drawn++;
    }
    ghw_SetTexCoordGen(0, 0, nullptr);
    gmat_Select(ghw_GetStdMaterial(1), 0);
}

int32_t fx_DrawUserPrimitives(int32_t type, const void* vertices, int32_t count)
{
    const int32_t primitives = gdraw_PrimitiveCount(type, count);
    IDirect3DDevice8* dev = ghw_GetDevice();
    // A caller's count beyond the pool would write past its buffer.
    if (primitives <= 0 || !vertices || count > WAKE_POOL_VERTICES || !Wake.poolsMade || !dev) return 0;
    int32_t start = 0;
    void* data = nullptr;
    if (Wake.userVertices.Lock(count, &start, &data) != 0 || !data) return 0;
    memcpy(data, vertices, (size_t)count * WAKE_VERTEX_SIZE);
    Wake.userVertices.Unlock();
    dev->SetVertexShader(WAKE_FVF);
    dev->SetStreamSource(0, Wake.userVertices.buffer, WAKE_VERTEX_SIZE);
    dev->DrawPrimitive((D3DPRIMITIVETYPE)type, (UINT)start, (UINT)primitives);
    return primitives;
}
