// The reference scenes of the device tests and of the reference-image tool:
// each draws a few large shapes that exercise one part of the pipeline, using
// nothing but the device interface. Values are picked so that tests can work
// out a few pixels by hand from Direct3D's formulas.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/d3dx8.h"
#include "platform/platform.h"

namespace {

struct Scene
{
    HRESULT hr = D3D_OK;
    IDirect3DDevice8* dev;
    void Try(HRESULT r)
    {
        if (FAILED(r) && !FAILED(hr))
            hr = r;
    }
};

struct TLVertex  // XYZRHW | DIFFUSE | TEX1
{
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v;
};
const DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A screen rectangle from (x0, y0) to (x1, y1) as a triangle strip.
void Rect(TLVertex* v, float x0, float y0, float x1, float y1, D3DCOLOR c, float u0 = 0, float v0 = 0, float u1 = 1,
          float v1 = 1, float z = 0.5f)
{
    v[0] = {x0, y0, z, 1, c, u0, v0};
    v[1] = {x1, y0, z, 1, c, u1, v0};
    v[2] = {x0, y1, z, 1, c, u0, v1};
    v[3] = {x1, y1, z, 1, c, u1, v1};
}

void DrawRect(Scene& s, float x0, float y0, float x1, float y1, D3DCOLOR c, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1)
{
    TLVertex v[4];
    Rect(v, x0, y0, x1, y1, c, u0, v0, u1, v1);
    s.Try(s.dev->SetVertexShader(kTLFvf));
    s.Try(s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)));
}

IDirect3DTexture8* MakeTexture(Scene& s, UINT w, UINT h, D3DFORMAT f, const void* texels, UINT rowBytes)
{
    IDirect3DTexture8* t = nullptr;
    s.Try(s.dev->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t));
    if (!t)
        return nullptr;
    D3DLOCKED_RECT lr;
    s.Try(t->LockRect(0, &lr, nullptr, 0));
    if (lr.pBits) {
        for (UINT y = 0; y < h; y++)
            memcpy((uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch, (const uint8_t*)texels + (size_t)y * rowBytes,
                   rowBytes);
        s.Try(t->UnlockRect(0));
    }
    return t;
}

void Stage(Scene& s, DWORD stage, DWORD op, DWORD a1, DWORD a2, DWORD aop, DWORD aa1, DWORD aa2)
{
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_COLOROP, op));
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_COLORARG1, a1));
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_COLORARG2, a2));
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, aop));
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, aa1));
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, aa2));
}

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
    return m;
}

// Left-handed perspective: 90 degrees, square, depth 1 to 100.
D3DMATRIX Perspective()
{
    D3DMATRIX m{};
    float zn = 1, zf = 100;
    m.m[0][0] = 1;
    m.m[1][1] = 1;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

// ---- 1: a lit, fogged, textured mesh ------------------------------------------------------
struct LitVertex  // XYZ | NORMAL | TEX1
{
    float x, y, z, nx, ny, nz, u, v;
};

void LitFogMesh(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    // 2x2: three white texels and one grey.
    const uint32_t texels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080};
    IDirect3DTexture8* tex = MakeTexture(s, 2, 2, D3DFMT_A8R8G8B8, texels, 8);
    // A plane rising away from the viewer, 8 x 8 cells: y from -4 to 4 at depth 6 + y.
    const int N = 8;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    s.Try(d->CreateVertexBuffer((N + 1) * (N + 1) * sizeof(LitVertex), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb));
    s.Try(d->CreateIndexBuffer(N * N * 6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib));
    BYTE* p = nullptr;
    if (vb && vb->Lock(0, 0, &p, 0) == D3D_OK) {
        LitVertex* v = (LitVertex*)p;
        float k = 1.0f / std::sqrt(2.0f);
        for (int j = 0; j <= N; j++)
            for (int i = 0; i <= N; i++) {
                float x = -4.0f + i, y = -4.0f + j;
                *v++ = {x, y, 6.0f + y, 0, k, -k, i * 0.5f, j * 0.5f};
            }
        s.Try(vb->Unlock());
    }
    if (ib && ib->Lock(0, 0, &p, 0) == D3D_OK) {
        uint16_t* x = (uint16_t*)p;
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++) {
                uint16_t a = (uint16_t)(j * (N + 1) + i), b = (uint16_t)(a + 1), c = (uint16_t)(a + N + 1),
                         e = (uint16_t)(c + 1);
                // Clockwise on screen (y up in the world, down on screen).
                *x++ = a, *x++ = c, *x++ = b, *x++ = b, *x++ = c, *x++ = e;
            }
        s.Try(ib->Unlock());
    }
    D3DMATRIX id = Identity(), proj = Perspective();
    s.Try(d->SetTransform(D3DTS_WORLD, &id));
    s.Try(d->SetTransform(D3DTS_VIEW, &id));
    s.Try(d->SetTransform(D3DTS_PROJECTION, &proj));
    D3DMATERIAL8 m{};
    m.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    m.Ambient = {1, 1, 1, 1};
    s.Try(d->SetMaterial(&m));
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    s.Try(d->SetLight(0, &l));
    s.Try(d->LightEnable(0, TRUE));
    // A red point light over the plane's near right part, falling off with
    // distance and reaching 2.5 units (not as far as the square below).
    D3DLIGHT8 pl{};
    pl.Type = D3DLIGHT_POINT;
    pl.Diffuse = {1, 0, 0, 1};
    pl.Position = {3, -2.5f, 3};
    pl.Range = 2.5f;
    pl.Attenuation0 = 0;
    pl.Attenuation1 = 0.5f;
    s.Try(d->SetLight(1, &pl));
    s.Try(d->LightEnable(1, TRUE));
    s.Try(d->SetRenderState(D3DRS_LIGHTING, TRUE));
    s.Try(d->SetRenderState(D3DRS_AMBIENT, 0x00404040));
    s.Try(d->SetRenderState(D3DRS_FOGENABLE, TRUE));
    s.Try(d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR));
    s.Try(d->SetRenderState(D3DRS_FOGCOLOR, 0x000000FF));
    float start = 2, end = 10;
    DWORD bits;
    memcpy(&bits, &start, 4);
    s.Try(d->SetRenderState(D3DRS_FOGSTART, bits));
    memcpy(&bits, &end, 4);
    s.Try(d->SetRenderState(D3DRS_FOGEND, bits));
    s.Try(d->SetTexture(0, tex));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetVertexShader(fvf));
    s.Try(d->SetStreamSource(0, vb, sizeof(LitVertex)));
    s.Try(d->SetIndices(ib, 0));
    s.Try(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (N + 1) * (N + 1), 0, N * N * 2));
    // A square facing the viewer at depth 4 in front of the plane, on the
    // white texel only: lit 0.25 + 0.5, fogged (10 - 4) / 8.
    LitVertex q[4] = {{-0.8f, 0.8f, 4, 0, 0, -1, 0, 0},
                      {0.8f, 0.8f, 4, 0, 0, -1, 0.5f, 0},
                      {-0.8f, -0.8f, 4, 0, 0, -1, 0, 0.5f},
                      {0.8f, -0.8f, 4, 0, 0, -1, 0.5f, 0.5f}};
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LitVertex)));
    s.Try(d->EndScene());
    s.Try(d->SetTexture(0, nullptr));
    s.Try(d->SetStreamSource(0, nullptr, 0));
    s.Try(d->SetIndices(nullptr, 0));
    if (tex)
        tex->Release();
    if (vb)
        vb->Release();
    if (ib)
        ib->Release();
}

// ---- 2: a multi-stage combiner with TFACTOR and DOTPRODUCT3 ------------------------------
void CombinerStages(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    // Normals packed as colours: +z, +x / +y, zero.
    const uint32_t texels[4] = {0xFF8080FF, 0xFFFF8080, 0xFF80FF80, 0xFF808080};
    IDirect3DTexture8* tex = MakeTexture(s, 2, 2, D3DFMT_A8R8G8B8, texels, 8);
    s.Try(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    s.Try(d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x208080FF));  // light along +z, alpha 0x20
    s.Try(d->SetTexture(0, tex));
    s.Try(d->SetTexture(1, tex));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    // Left: dot3(texture, tfactor) * diffuse + tfactor alpha.
    Stage(s, 0, D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Stage(s, 1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    Stage(s, 2, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, D3DTOP_SELECTARG1, D3DTA_CURRENT,
          D3DTA_CURRENT);
    DrawRect(s, -0.5f, -0.5f, 31.5f, 31.5f, 0xFFFF8040);
    // Right: tfactor into TEMP, 2 x diffuse x texture, then a LERP of the two
    // by the factor's alpha.
    Stage(s, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    s.Try(d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP));
    Stage(s, 1, D3DTOP_MODULATE2X, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    s.Try(d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0));
    Stage(s, 2, D3DTOP_LERP, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    s.Try(d->SetTextureStageState(2, D3DTSS_COLORARG0, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE));
    DrawRect(s, 31.5f, -0.5f, 63.5f, 31.5f, 0xFFFF8040);
    // Bottom: ADDSIGNED and SUBTRACT of the complement, then MODULATE4X.
    s.Try(d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT));
    Stage(s, 0, D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Stage(s, 1, D3DTOP_SUBTRACT, D3DTA_CURRENT, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
          D3DTA_CURRENT);
    Stage(s, 2, D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    DrawRect(s, -0.5f, 31.5f, 63.5f, 63.5f, 0xFF806040);
    s.Try(d->EndScene());
    for (DWORD i = 0; i < 2; i++)
        s.Try(d->SetTexture(i, nullptr));
    if (tex)
        tex->Release();
}

// ---- 3: alpha test and blending ------------------------------------------------------------
void AlphaTestBlend(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const uint8_t a8[4] = {0x40, 0x40, 0x40, 0x40};
    IDirect3DTexture8* tex = MakeTexture(s, 2, 2, D3DFMT_A8, a8, 2);
    s.Try(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0));
    s.Try(d->BeginScene());
    Stage(s, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Alpha test: greater than 0x80 passes 0x81 and drops 0x80.
    s.Try(d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE));
    s.Try(d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER));
    s.Try(d->SetRenderState(D3DRS_ALPHAREF, 0x80));
    DrawRect(s, -0.5f, -0.5f, 15.5f, 15.5f, 0x80FFFFFF);
    DrawRect(s, 15.5f, -0.5f, 31.5f, 15.5f, 0x81FFFFFF);
    // A gradient of alpha across the test: the left part is dropped.
    {
        TLVertex v[4];
        Rect(v, 31.5f, -0.5f, 63.5f, 15.5f, 0x00FFFF00);
        v[1].c = v[3].c = 0xFFFFFF00;
        s.Try(d->SetVertexShader(kTLFvf));
        s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)));
    }
    s.Try(d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE));
    // Blending: source alpha over the blue, then adding.
    s.Try(d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE));
    s.Try(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    s.Try(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    DrawRect(s, -0.5f, 15.5f, 31.5f, 31.5f, 0x80FF0000);
    s.Try(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE));
    s.Try(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE));
    DrawRect(s, 31.5f, 15.5f, 63.5f, 31.5f, 0xFF00FF00);
    // Alpha from an A8 texture: white at 0x40 over the blue.
    s.Try(d->SetTexture(0, tex));
    Stage(s, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    s.Try(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    s.Try(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    DrawRect(s, -0.5f, 31.5f, 31.5f, 63.5f, 0xFFFFFFFF);
    // Multiplying the target by the source colour.
    s.Try(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO));
    s.Try(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR));
    Stage(s, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    DrawRect(s, 31.5f, 31.5f, 63.5f, 63.5f, 0xFF808080);
    s.Try(d->EndScene());
    s.Try(d->SetTexture(0, nullptr));
    if (tex)
        tex->Release();
}

// ---- 4: stencil masking ----------------------------------------------------------------------
void StencilMask(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    s.Try(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    Stage(s, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    s.Try(d->SetRenderState(D3DRS_ZENABLE, FALSE));
    s.Try(d->SetRenderState(D3DRS_STENCILENABLE, TRUE));
    // Mark a square with 1 and a smaller one inside it with 3, writing no colour.
    s.Try(d->SetRenderState(D3DRS_COLORWRITEENABLE, 0));
    s.Try(d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS));
    s.Try(d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE));
    s.Try(d->SetRenderState(D3DRS_STENCILREF, 1));
    DrawRect(s, 15.5f, 15.5f, 47.5f, 47.5f, 0xFFFFFFFF);
    s.Try(d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT));
    DrawRect(s, 23.5f, 23.5f, 39.5f, 39.5f, 0xFFFFFFFF);
    DrawRect(s, 23.5f, 23.5f, 39.5f, 39.5f, 0xFFFFFFFF);
    s.Try(d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF));
    s.Try(d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP));
    // Green where the mark is 1, white where it is 3, red on the left half elsewhere.
    s.Try(d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL));
    DrawRect(s, -0.5f, -0.5f, 63.5f, 63.5f, 0xFF00FF00);
    s.Try(d->SetRenderState(D3DRS_STENCILREF, 3));
    DrawRect(s, -0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF);
    s.Try(d->SetRenderState(D3DRS_STENCILREF, 1));
    s.Try(d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER));  // 1 > stencil: unmarked pixels
    s.Try(d->SetRenderState(D3DRS_STENCILMASK, 0x3));
    DrawRect(s, -0.5f, -0.5f, 31.5f, 63.5f, 0xFFFF0000);
    s.Try(d->EndScene());
}

// ---- 5: a cube map with reflection coordinates ---------------------------------------------
struct NormalVertex  // XYZ | NORMAL
{
    float x, y, z, nx, ny, nz;
};

void CubeReflection(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    IDirect3DCubeTexture8* cube = nullptr;
    s.Try(d->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube));
    // +X red, -X green, +Y blue, -Y yellow, +Z magenta, -Z cyan.
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    for (UINT f = 0; cube && f < 6; f++) {
        D3DLOCKED_RECT lr;
        if (cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0) == D3D_OK) {
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &colours[f], 4);
            s.Try(cube->UnlockRect((D3DCUBEMAP_FACES)f, 0));
        }
    }
    D3DMATRIX id = Identity();
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        s.Try(d->SetTransform(t, &id));
    s.Try(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    s.Try(d->SetRenderState(D3DRS_LOCALVIEWER, FALSE));
    s.Try(d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE));
    s.Try(d->SetTexture(0, cube));
    Stage(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    s.Try(d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL));
    // Five squares whose normals reflect the view ray (0, 0, 1) onto -Z, -X,
    // +X, +Y and -Y; a sixth with normals that differ per corner.
    float k = 1.0f / std::sqrt(2.0f);
    const float normals[5][3] = {{0, 0, -1}, {-k, 0, -k}, {k, 0, -k}, {0, k, -k}, {0, -k, -k}};
    const float at[5][2] = {{-0.5f, 0.5f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.25f}, {0.0f, -0.25f}};
    for (int i = 0; i < 5; i++) {
        float x = at[i][0], y = at[i][1], h = 0.2f;
        const float* n = normals[i];
        NormalVertex v[4] = {{x - h, y + h, 0.5f, n[0], n[1], n[2]},
                             {x + h, y + h, 0.5f, n[0], n[1], n[2]},
                             {x - h, y - h, 0.5f, n[0], n[1], n[2]},
                             {x + h, y - h, 0.5f, n[0], n[1], n[2]}};
        s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(NormalVertex)));
    }
    NormalVertex v[4] = {{0.3f, -0.05f, 0.5f, -0.6f, 0.6f, -0.5f},
                         {0.9f, -0.05f, 0.5f, 0.6f, 0.6f, -0.5f},
                         {0.3f, -0.65f, 0.5f, -0.6f, -0.6f, -0.5f},
                         {0.9f, -0.65f, 0.5f, 0.6f, -0.6f, -0.5f}};
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(NormalVertex)));
    s.Try(d->EndScene());
    s.Try(d->SetTexture(0, nullptr));
    if (cube)
        cube->Release();
}

// ---- 6: render to a texture, then draw it ----------------------------------------------------
void RenderToTexture(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    IDirect3DTexture8* rt = nullptr;
    IDirect3DSurface8 *level = nullptr, *back = nullptr, *depth = nullptr;
    s.Try(d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt));
    if (rt)
        s.Try(rt->GetSurfaceLevel(0, &level));
    s.Try(d->GetRenderTarget(&back));
    s.Try(d->GetDepthStencilSurface(&depth));
    s.Try(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    s.Try(d->SetRenderState(D3DRS_ZENABLE, FALSE));
    Stage(s, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Into the texture: red with a green top-left quarter and a blue triangle
    // in the bottom-right one (clockwise, so it survives the default culling).
    s.Try(d->SetRenderTarget(level, nullptr));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0));
    s.Try(d->BeginScene());
    DrawRect(s, -0.5f, -0.5f, 15.5f, 15.5f, 0xFF00FF00);
    TLVertex tri[3] = {{15.5f, 15.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                       {31.5f, 15.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                       {31.5f, 31.5f, 0.5f, 1, 0xFF0000FF, 0, 0}};
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TLVertex)));
    s.Try(d->EndScene());
    // Back to the back buffer: the texture 1:1 in the middle.
    s.Try(d->SetRenderTarget(back, depth));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, rt));
    Stage(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    DrawRect(s, 15.5f, 15.5f, 47.5f, 47.5f, 0xFFFFFFFF);
    s.Try(d->EndScene());
    s.Try(d->SetTexture(0, nullptr));
    for (IUnknown* u : {(IUnknown*)level, (IUnknown*)back, (IUnknown*)depth, (IUnknown*)rt})
        if (u)
            u->Release();
}

// ---- 7: pre-transformed 2-D quads at pixel centres -----------------------------------------
void Pretransformed2D(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    // 4x4 texels, red by column and green by row.
    uint32_t texels[16];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            texels[y * 4 + x] = D3DCOLOR_ARGB(255, x * 60 + 20, y * 60 + 20, 128);
    IDirect3DTexture8* tex = MakeTexture(s, 4, 4, D3DFMT_X8R8G8B8, texels, 16);
    s.Try(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, tex));
    Stage(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Texel for pixel: corners half a pixel up and left of the pixels.
    DrawRect(s, 7.5f, 7.5f, 11.5f, 11.5f, 0xFFFFFFFF);
    // Four times larger, point sampled.
    DrawRect(s, 19.5f, 7.5f, 35.5f, 23.5f, 0xFFFFFFFF);
    // Untextured rectangles on whole numbers: pixels whose centres lie inside
    // (top and left edges included, bottom and right not).
    s.Try(d->SetTexture(0, nullptr));
    Stage(s, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    DrawRect(s, 40, 8, 48, 16, 0xFFFF0000);
    DrawRect(s, 48, 16, 56, 24, 0xFF00FF00);
    // A gouraud-shaded strip and a line list.
    {
        TLVertex v[4];
        Rect(v, 7.5f, 39.5f, 55.5f, 55.5f, 0xFF0000FF);
        v[1].c = v[3].c = 0xFFFFFFFF;
        s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)));
        TLVertex line[2] = {{8, 60, 0.5f, 1, 0xFFFFFF00, 0, 0}, {56, 60, 0.5f, 1, 0xFFFFFF00, 0, 0}};
        s.Try(d->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TLVertex)));
    }
    s.Try(d->EndScene());
    if (tex)
        tex->Release();
}

// ---- 8-11: vertex and pixel shaders -------------------------------------------------------------
// Assembled tokens of a shader text; empty (and the scene failed) when it does not assemble.
std::vector<DWORD> Assemble(Scene& s, const char* text)
{
    ID3DXBuffer* code = nullptr;
    std::vector<DWORD> out;
    s.Try(D3DXAssembleShader(text, (UINT)strlen(text), 0, nullptr, &code, nullptr));
    if (code) {
        out.resize(code->GetBufferSize() / 4);
        memcpy(out.data(), code->GetBufferPointer(), out.size() * 4);
        code->Release();
    }
    return out;
}

DWORD VertexShader(Scene& s, const DWORD* decl, const char* text)
{
    std::vector<DWORD> t = Assemble(s, text);
    DWORD h = 0;
    if (!t.empty())
        s.Try(s.dev->CreateVertexShader(decl, t.data(), &h, 0));
    return h;
}

DWORD PixelShader(Scene& s, const char* text)
{
    std::vector<DWORD> t = Assemble(s, text);
    DWORD h = 0;
    if (!t.empty())
        s.Try(s.dev->CreatePixelShader(t.data(), &h));
    return h;
}

// A rectangle in clip space (x right, y up) with position only, clockwise on screen.
void ClipRect(Scene& s, float x0, float y0, float x1, float y1)
{
    const float v[4][3] = {{x0, y1, 0.5f}, {x1, y1, 0.5f}, {x0, y0, 0.5f}, {x1, y0, 0.5f}};
    s.Try(s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0])));
}

// A constant colour from c0, then the same with oFog = c1.x under blue fog.
void ShaderColour(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    DWORD plain = VertexShader(s, decl, "vs.1.1\nmov oPos, v0\nmov oD0, c0\n");
    DWORD fogged = VertexShader(s, decl, "vs.1.1\nmov oPos, v0\nmov oD0, c0\nmov oFog.x, c1.x\n");
    const float c[2][4] = {{1.0f, 0.5f, 0.25f, 1.0f}, {0.25f, 0, 0, 0}};
    s.Try(d->SetVertexShaderConstant(0, c, 2));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetVertexShader(plain));
    ClipRect(s, -0.75f, 0.0f, -0.125f, 0.75f);
    s.Try(d->SetRenderState(D3DRS_FOGENABLE, TRUE));
    s.Try(d->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF));
    s.Try(d->SetVertexShader(fogged));
    ClipRect(s, 0.125f, 0.0f, 0.75f, 0.75f);
    s.Try(d->SetRenderState(D3DRS_FOGENABLE, FALSE));
    s.Try(d->EndScene());
    s.Try(d->SetVertexShader(D3DFVF_XYZ));
    s.Try(d->DeleteVertexShader(plain));
    s.Try(d->DeleteVertexShader(fogged));
}

// Two bones from a palette in the constants, the game's way: index bytes in a
// D3DCOLOR (read z, y, x, w), times c9.x = 1023 so that byte k picks c[32 + 4k].
struct SkinVertex
{
    float x, y, z, weight;
    D3DCOLOR indices, colour;
};

void ShaderSkinned(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT1),
                          D3DVSD_REG(2, D3DVSDT_D3DCOLOR), D3DVSD_REG(3, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    DWORD vs = VertexShader(s, decl,
                            "vs.1.1\n"
                            "mul r0, v2.zyxw, c9.x\n"
                            "mov a0.x, r0.x\n"
                            "dp4 r1.x, v0, c[a0.x + 32]\n"
                            "dp4 r1.y, v0, c[a0.x + 33]\n"
                            "dp4 r1.z, v0, c[a0.x + 34]\n"
                            "mov a0.x, r0.y\n"
                            "dp4 r2.x, v0, c[a0.x + 32]\n"
                            "dp4 r2.y, v0, c[a0.x + 33]\n"
                            "dp4 r2.z, v0, c[a0.x + 34]\n"
                            "add r3.x, c8.x, -v1.x        ; the second weight\n"
                            "mul r1.xyz, r1, v1.x\n"
                            "mad r1.xyz, r2, r3.x, r1\n"
                            "mov r1.w, c8.x\n"
                            "dp4 oPos.x, r1, c0\n"
                            "dp4 oPos.y, r1, c1\n"
                            "dp4 oPos.z, r1, c2\n"
                            "dp4 oPos.w, r1, c3\n"
                            "mov oD0, v3\n");
    // c0-c3 the identity; bone 0 (c32-c34) the identity; bone 2 (c40-c42)
    // moves up by 0.5. Rows as dp4 reads them.
    float c[44][4] = {};
    for (int i = 0; i < 4; i++)
        c[i][i] = 1;
    for (int i = 0; i < 3; i++)
        c[32 + i][i] = c[40 + i][i] = 1;
    c[41][3] = 0.5f;
    c[8][0] = 1;
    c[9][0] = 1023;
    s.Try(d->SetVertexShaderConstant(0, c, 44));
    // Three columns: all bone 0, half and half, all bone 2.
    const D3DCOLOR idx = 0x00000200, col = 0xFF20A0E0;  // byte 0 = index 0, byte 1 = index 2
    SkinVertex v[6];
    const float xs[3] = {-0.75f, 0.0f, 0.75f}, ws[3] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; i++) {
        v[i * 2] = {xs[i], 0.25f, 0.5f, ws[i], idx, col};
        v[i * 2 + 1] = {xs[i], -0.25f, 0.5f, ws[i], idx, col};
    }
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    s.Try(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    s.Try(d->BeginScene());
    s.Try(d->SetVertexShader(vs));
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, v, sizeof(SkinVertex)));
    s.Try(d->EndScene());
    s.Try(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW));
    s.Try(d->SetVertexShader(D3DFVF_XYZ));
    s.Try(d->DeleteVertexShader(vs));
}

// Dot3 bump: a 2x2 normal map against a light vector in the diffuse colour,
// times c0, on pre-transformed quads through the fixed-function vertex stage.
void ShaderDot3(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const uint32_t normals[4] = {0xFF8080FF, 0xFFFF8080, 0xFF80FF80, 0xFF008080};  // +z, +x / +y, -x
    IDirect3DTexture8* tex = MakeTexture(s, 2, 2, D3DFMT_X8R8G8B8, normals, 8);
    DWORD ps = PixelShader(s,
                           "ps.1.1\n"
                           "tex t0\n"
                           "dp3_sat r1, t0_bx2, v0_bx2\n"
                           "mul r0, r1, c0\n");
    const float c0[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    s.Try(d->SetPixelShaderConstant(0, c0, 1));
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, tex));
    s.Try(d->SetPixelShader(ps));
    DrawRect(s, -0.5f, -0.5f, 63.5f, 63.5f, 0xFF8080FF);  // light along +z
    s.Try(d->EndScene());
    s.Try(d->SetPixelShader(0));
    s.Try(d->SetTexture(0, nullptr));
    s.Try(d->DeletePixelShader(ps));
    if (tex)
        tex->Release();
}

// The water's bent lookup: texm3x2pad / texm3x2tex with the rows in
// coordinate sets 1 and 2 and the normal from a 2x1 bump map.
struct BumpVertex  // XYZRHW | DIFFUSE | TEX3, sets 1 and 2 of three components
{
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v, r1[3], r2[3];
};

void ShaderTexm3x2(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const uint32_t bump[2] = {0xFFFF80FF, 0xFF0080FF};  // normals (1, 0, 1) and (-1, 0, 1)
    IDirect3DTexture8* bumpTex = MakeTexture(s, 2, 1, D3DFMT_X8R8G8B8, bump, 8);
    uint32_t env[16];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            env[y * 4 + x] = D3DCOLOR_ARGB(255, 40 + 60 * x, 40 + 60 * y, 200);
    IDirect3DTexture8* envTex = MakeTexture(s, 4, 4, D3DFMT_X8R8G8B8, env, 16);
    DWORD ps = PixelShader(s,
                           "ps.1.1\n"
                           "tex t0\n"
                           "texm3x2pad t1, t0_bx2\n"
                           "texm3x2tex t2, t0_bx2\n"
                           "mov r0, t2\n");
    // u = (0.375, 0, 0) . n, v = (0, 0, 0.625) . n
    BumpVertex v[4];
    const float xy[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 63.5f}, {63.5f, 63.5f}};
    for (int i = 0; i < 4; i++)
        v[i] = {xy[i][0], xy[i][1], 0.5f, 1, 0xFFFFFFFF, (float)(i & 1), (float)(i >> 1), {0.375f, 0, 0},
                {0, 0, 0.625f}};
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, bumpTex));
    s.Try(d->SetTexture(2, envTex));
    s.Try(d->SetPixelShader(ps));
    s.Try(d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(1) |
                             D3DFVF_TEXCOORDSIZE3(2)));
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(BumpVertex)));
    s.Try(d->EndScene());
    s.Try(d->SetPixelShader(0));
    s.Try(d->SetTexture(0, nullptr));
    s.Try(d->SetTexture(2, nullptr));
    s.Try(d->DeletePixelShader(ps));
    for (IDirect3DTexture8* t : {bumpTex, envTex})
        if (t)
            t->Release();
}

// The 4 x 4 lookup picture of the bump scenes: texel (x, y) is red 40 + 60 x,
// green 40 + 60 y, blue 200.
IDirect3DTexture8* LookupTexture(Scene& s)
{
    uint32_t env[16];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            env[y * 4 + x] = D3DCOLOR_ARGB(255, 40 + 60 * x, 40 + 60 * y, 200);
    return MakeTexture(s, 4, 4, D3DFMT_X8R8G8B8, env, 16);
}

struct Tex2Vertex  // XYZRHW | DIFFUSE | TEX2
{
    float x, y, z, rhw;
    D3DCOLOR c;
    float u0, v0, u1, v1;
};

// The whole target with the first texture across it (set 0: 0..1) and set 1
// at (u1, v1) everywhere; the pixel shader made of text and the textures
// bound first.
void ShaderOverTarget(Scene& s, const char* text, IDirect3DBaseTexture8* t0, IDirect3DBaseTexture8* t1, float u1,
                      float v1)
{
    IDirect3DDevice8* d = s.dev;
    DWORD ps = PixelShader(s, text);
    Tex2Vertex v[4];
    const float xy[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 63.5f}, {63.5f, 63.5f}};
    for (int i = 0; i < 4; i++)
        v[i] = {xy[i][0], xy[i][1], 0.5f, 1, 0xFFFFFFFF, (float)(i & 1), (float)(i >> 1), u1, v1};
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, t0));
    s.Try(d->SetTexture(1, t1));
    s.Try(d->SetPixelShader(ps));
    s.Try(d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Tex2Vertex)));
    s.Try(d->EndScene());
    s.Try(d->SetPixelShader(0));
    s.Try(d->SetTexture(0, nullptr));
    s.Try(d->SetTexture(1, nullptr));
    s.Try(d->DeletePixelShader(ps));
}

void SetBumpMatrix(Scene& s, DWORD stage, float m00, float m01, float m10, float m11)
{
    const float m[4] = {m00, m01, m10, m11};
    const D3DTEXTURESTAGESTATETYPE t[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                           D3DTSS_BUMPENVMAT11};
    for (int i = 0; i < 4; i++) {
        DWORD bits;
        memcpy(&bits, &m[i], 4);
        s.Try(s.dev->SetTextureStageState(stage, t[i], bits));
    }
}

void SetBumpLuminance(Scene& s, DWORD stage, float scale, float offset)
{
    DWORD a, b;
    memcpy(&a, &scale, 4);
    memcpy(&b, &offset, 4);
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, a));
    s.Try(s.dev->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, b));
}

// A 2 x 1 du / dv map (signed bytes, u first): left (1, 0), right (0, -1).
IDirect3DTexture8* DuDvTexture(Scene& s)
{
    const int8_t dudv[4] = {127, 0, 0, -127};
    return MakeTexture(s, 2, 1, D3DFMT_V8U8, dudv, 4);
}

// Bump-environment lookups: a du / dv map turned by stage 1's matrix moves
// the lookup picture's coordinates from (0.375, 0.375), the middle of texel
// (1, 1); texbeml then scales the sample by the map's luminance (the V8U8
// map's blue reads 1) through stage 1's scale and offset.
void ShaderTexbem(Scene& s, bool luminance)
{
    IDirect3DTexture8* dudv = DuDvTexture(s);
    IDirect3DTexture8* lookup = LookupTexture(s);
    SetBumpMatrix(s, 1, 0.25f, 0.5f, 0.5f, 0.25f);
    SetBumpLuminance(s, 1, 0.5f, 0.25f);
    ShaderOverTarget(s, luminance ? "ps.1.1\ntex t0\ntexbeml t1, t0\nmov r0, t1\n" : "ps.1.1\ntex t0\ntexbem t1, t0\nmov r0, t1\n",
                     dudv, lookup, 0.375f, 0.375f);
    SetBumpMatrix(s, 1, 0, 0, 0, 0);
    SetBumpLuminance(s, 1, 0, 0);
    for (IDirect3DTexture8* t : {dudv, lookup})
        if (t)
            t->Release();
}

void ShaderTexbemScene(Scene& s)
{
    ShaderTexbem(s, false);
}

void ShaderTexbemlScene(Scene& s)
{
    ShaderTexbem(s, true);
}

// Dependent reads: the lookup picture at (alpha, red) or (green, blue) of
// a 2 x 1 texture. Both textures hold the same two pairs in the channels
// read, left (0x60, 0xE0) and right (0xE0, 0x20), and other values in the
// channels not read.
void ShaderTexreg2(Scene& s, bool ar)
{
    const uint32_t arTexels[2] = {0x60E020A0, 0xE0204060};
    const uint32_t gbTexels[2] = {0xE02060E0, 0x2060E020};
    IDirect3DTexture8* pairs = MakeTexture(s, 2, 1, D3DFMT_A8R8G8B8, ar ? arTexels : gbTexels, 8);
    IDirect3DTexture8* lookup = LookupTexture(s);
    ShaderOverTarget(s, ar ? "ps.1.1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n" : "ps.1.1\ntex t0\ntexreg2gb t1, t0\nmov r0, t1\n",
                     pairs, lookup, 0, 0);
    for (IDirect3DTexture8* t : {pairs, lookup})
        if (t)
            t->Release();
}

void ShaderTexreg2arScene(Scene& s)
{
    ShaderTexreg2(s, true);
}

void ShaderTexreg2gbScene(Scene& s)
{
    ShaderTexreg2(s, false);
}

struct Tex4Vertex  // XYZRHW | DIFFUSE | TEX4, sets 1-3 of three components
{
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v, r1[3], r2[3], r3[3];
};

// A diffuse cube lookup: texm3x3pad, texm3x3pad, texm3x3diff with the
// identity in coordinate sets 1-3, so the normal itself picks the face of a
// cube whose faces are one colour each; the 2 x 1 normal map points +x on
// the left and -z on the right.
void ShaderTexm3x3diff(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const uint32_t normals[2] = {0xFFFF8080, 0xFF808000};
    IDirect3DTexture8* normalTex = MakeTexture(s, 2, 1, D3DFMT_X8R8G8B8, normals, 8);
    IDirect3DCubeTexture8* cube = nullptr;
    s.Try(d->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube));
    // +X orange, -X green, +Y blue, -Y yellow, +Z magenta, -Z teal.
    const uint32_t colours[6] = {0xFFE08020, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF2080A0};
    for (UINT f = 0; cube && f < 6; f++) {
        D3DLOCKED_RECT lr;
        if (cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0) == D3D_OK) {
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++)
                    memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &colours[f], 4);
            s.Try(cube->UnlockRect((D3DCUBEMAP_FACES)f, 0));
        }
    }
    DWORD ps = PixelShader(s,
                           "ps.1.1\n"
                           "tex t0\n"
                           "texm3x3pad t1, t0_bx2\n"
                           "texm3x3pad t2, t0_bx2\n"
                           "texm3x3diff t3, t0_bx2\n"
                           "mov r0, t3\n");
    Tex4Vertex v[4];
    const float xy[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 63.5f}, {63.5f, 63.5f}};
    for (int i = 0; i < 4; i++)
        v[i] = {xy[i][0], xy[i][1], 0.5f, 1, 0xFFFFFFFF, (float)(i & 1), (float)(i >> 1), {1, 0, 0}, {0, 1, 0},
                {0, 0, 1}};
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, normalTex));
    s.Try(d->SetTexture(3, cube));
    s.Try(d->SetPixelShader(ps));
    s.Try(d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE3(1) |
                             D3DFVF_TEXCOORDSIZE3(2) | D3DFVF_TEXCOORDSIZE3(3)));
    s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Tex4Vertex)));
    s.Try(d->EndScene());
    s.Try(d->SetPixelShader(0));
    s.Try(d->SetTexture(0, nullptr));
    s.Try(d->SetTexture(3, nullptr));
    s.Try(d->DeletePixelShader(ps));
    if (normalTex)
        normalTex->Release();
    if (cube)
        cube->Release();
}

// The fixed-function bump stages: stage 0 holds the du / dv map with
// BUMPENVMAP (top half) or BUMPENVMAPLUMINANCE (bottom half), stage 1 the
// lookup picture read from coordinate set 1 at (0.375, 0.375), moved by
// stage 0's matrix (and scaled by its luminance), as texbem does.
void FixedBump(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    IDirect3DTexture8* dudv = DuDvTexture(s);
    IDirect3DTexture8* lookup = LookupTexture(s);
    SetBumpMatrix(s, 0, 0.25f, 0.5f, 0.5f, 0.25f);
    SetBumpLuminance(s, 0, 0.5f, 0.25f);
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, dudv));
    s.Try(d->SetTexture(1, lookup));
    Stage(s, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    s.Try(d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1));
    s.Try(d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    for (int half = 0; half < 2; half++) {
        Stage(s, 0, half ? D3DTOP_BUMPENVMAPLUMINANCE : D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_DIFFUSE,
              D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
        const float y0 = half ? 31.5f : -0.5f, y1 = y0 + 32.0f;
        const float xy[4][2] = {{-0.5f, y0}, {63.5f, y0}, {-0.5f, y1}, {63.5f, y1}};
        Tex2Vertex v[4];
        for (int i = 0; i < 4; i++)
            v[i] = {xy[i][0], xy[i][1], 0.5f, 1, 0xFFFFFFFF, (float)(i & 1), 0.5f, 0.375f, 0.375f};
        s.Try(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Tex2Vertex)));
    }
    s.Try(d->EndScene());
    Stage(s, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    Stage(s, 1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    s.Try(d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1));
    SetBumpMatrix(s, 0, 0, 0, 0, 0);
    SetBumpLuminance(s, 0, 0, 0);
    s.Try(d->SetTexture(0, nullptr));
    s.Try(d->SetTexture(1, nullptr));
    for (IDirect3DTexture8* t : {dudv, lookup})
        if (t)
            t->Release();
}

// Wrapped coordinates: a 4 x 1 picture whose u runs from 0.875 on the left
// to 0.125 on the right, the top half with D3DRS_WRAP0 = U (the shorter way,
// 0.25 long through 1.0: texels 3 then 0), the bottom half without (0.75
// back through 0.5: texels 2 then 1).
void FixedWrap(Scene& s)
{
    IDirect3DDevice8* d = s.dev;
    const uint32_t strip[4] = {0xFFE04020, 0xFF20C040, 0xFF4060E0, 0xFFE0E040};
    IDirect3DTexture8* tex = MakeTexture(s, 4, 1, D3DFMT_X8R8G8B8, strip, 16);
    s.Try(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    s.Try(d->BeginScene());
    s.Try(d->SetTexture(0, tex));
    Stage(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    for (int half = 0; half < 2; half++) {
        s.Try(d->SetRenderState(D3DRS_WRAP0, half ? 0 : D3DWRAP_U));
        const float y0 = half ? 31.5f : -0.5f;
        DrawRect(s, -0.5f, y0, 63.5f, y0 + 32.0f, 0xFFFFFFFF, 0.875f, 0.5f, 0.125f, 0.5f);
    }
    s.Try(d->EndScene());
    s.Try(d->SetRenderState(D3DRS_WRAP0, 0));
    Stage(s, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    s.Try(d->SetTexture(0, nullptr));
    if (tex)
        tex->Release();
}

struct SceneDef
{
    const char* name;
    void (*draw)(Scene& s);
};
const SceneDef kScenes[] = {
    {"lit_fog_mesh", LitFogMesh},       {"combiner_stages", CombinerStages},   {"alpha_test_blend", AlphaTestBlend},
    {"stencil_mask", StencilMask},      {"cube_reflection", CubeReflection},   {"render_to_texture", RenderToTexture},
    {"pretransformed_2d", Pretransformed2D}, {"shader_colour", ShaderColour},   {"shader_skinned", ShaderSkinned},
    {"shader_dot3", ShaderDot3},        {"shader_texm3x2", ShaderTexm3x2},     {"shader_texbem", ShaderTexbemScene},
    {"shader_texbeml", ShaderTexbemlScene}, {"shader_texreg2ar", ShaderTexreg2arScene},
    {"shader_texreg2gb", ShaderTexreg2gbScene}, {"shader_texm3x3diff", ShaderTexm3x3diff},
    {"fixed_bump", FixedBump},          {"fixed_wrap", FixedWrap},
};

}  // namespace

int d3dtest_SceneCount()
{
    return (int)(sizeof(kScenes) / sizeof(kScenes[0]));
}

const char* d3dtest_SceneName(int scene)
{
    return scene >= 0 && scene < d3dtest_SceneCount() ? kScenes[scene].name : nullptr;
}

HRESULT d3dtest_DrawScene(IDirect3DDevice8* device, int scene)
{
    if (!device || scene < 0 || scene >= d3dtest_SceneCount())
        return D3DERR_INVALIDCALL;
    Scene s;
    s.dev = device;
    kScenes[scene].draw(s);
    return s.hr;
}

int d3dtest_ReadBackBuffer(IDirect3DDevice8* device, uint32_t* argb)
{
    IDirect3DSurface8* bb = nullptr;
    if (!device || !argb || device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK)
        return -1;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT lr;
    int rc = -1;
    if (bb->GetDesc(&desc) == D3D_OK && desc.Width == D3DTEST_SCENE_SIZE && desc.Height == D3DTEST_SCENE_SIZE &&
        (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) && bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < D3DTEST_SCENE_SIZE; y++)
            for (int x = 0; x < D3DTEST_SCENE_SIZE; x++) {
                uint32_t v;
                memcpy(&v, (const uint8_t*)lr.pBits + y * lr.Pitch + x * 4, 4);
                argb[y * D3DTEST_SCENE_SIZE + x] = v | 0xFF000000u;
            }
        bb->UnlockRect();
        rc = 0;
    }
    bb->Release();
    return rc;
}

HRESULT d3dtest_CreateSceneDevice(IDirect3D8* d3d, HWND window, IDirect3DDevice8** out)
{
    if (!d3d || !out)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = D3DTEST_SCENE_SIZE;
    pp.BackBufferHeight = D3DTEST_SCENE_SIZE;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, out);
}

HWND d3dtest_MakeWindow(const char* className, int width, int height)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    if (!RegisterClassA(&wc))
        return nullptr;
    return CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                           plat_Instance(), nullptr);
}
