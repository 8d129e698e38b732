// View effects (binoculars, night vision, scope masks): see viewfx.h.
#include "terrain/viewfx.h"

#include <cstring>
#include <initializer_list>

#include "core/errlog.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/d3dx8/d3dx8.h"
#include "terrain/env.h"
#include "terrain/viewfxshaders.h"
#include "world/frustum.h"

ViewfxState Viewfx;
ViewfxHooks ViewfxHook;

namespace {

const float CLEAR_DEPTH = 0.99997f;
const double SINCOS_UNIT = 1.0 / 4194304.0; // math_SinCosNearest answers in 2^22
const uint32_t NO_CLEAR = GTARGET_KEEP_COLOUR;
const uint32_t SEL_NO_DEPTH = 0x300000; // no depth write or test
const uint32_t SEL_FLAT = 0x700000; // and no culling
const uint32_t SEL_FLAT_CLAMP = 0x1700000; // and stage 0 clamped

int32_t Binoculars()
{
    return ViewfxHook.binocularsOn ? ViewfxHook.binocularsOn() : 0;
}

int32_t ZoomLevel()
{
    const int32_t z = ViewfxHook.zoomLevel ? ViewfxHook.zoomLevel() : 1;
    return z < 1 ? 1 : z; // a scope without magnification leaves the view unzoomed
}

void CosSin(BinAngle a, double* c, double* s)
{
    int32_t si = 0, co = 0;
    math_SinCosNearest(a, &si, &co);
    *c = co * SINCOS_UNIT;
    *s = si * SINCOS_UNIT;
}

GScreenVertex Vertex(float x, float y, uint32_t colour)
{
    GScreenVertex v {};
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.rhw = 1.0f;
    v.diffuse = colour;
    return v;
}

uint32_t Assemble(const char* text, int32_t chars)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return 0;
    ID3DXBuffer* code = nullptr;
    if (D3DXAssembleShader(text, (UINT)chars, 0, nullptr, &code, nullptr) != D3D_OK || !code) return 0;
    DWORD handle = 0;
    if (dev->CreatePixelShader((const DWORD*)code->GetBufferPointer(), &handle) != D3D_OK) handle = 0;
    code->Release();
    return handle;
}

void DeleteShader(uint32_t& handle)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (handle && dev) dev->DeletePixelShader(handle);
    handle = 0;
}

// The shader materials' blocks: words 1-3 are the blend.
void ShaderBlock(int32_t* d, int32_t src, int32_t dst, int32_t on)
{
    memset(d, 0, sizeof(int32_t) * (SP_CODE + 1));
    d[SP_SRCBLEND] = src;
    d[SP_DESTBLEND] = dst;
    d[SP_BLENDENABLE] = on;
}

// The fixed-function night material's block by what the device can do.
void NightBlock(int32_t* d, bool dot, int32_t stages)
{
    memset(d, 0, sizeof(int32_t) * (SP_CODE + 1));
    struct W
    {
        int i, v;
    };
    static const W kDot3[] = { { 0, 3 }, { 1, 2 }, { 2, 2 }, { 3, 1 }, { 4, 24 }, { 6, 2 }, { 7, 3 }, { 8, 24 },
        { 10, 2 }, { 11, 3 }, { 13, 3 }, { 15, 1 }, { 16, 1 }, { 17, 4 }, { 19, 1 }, { 20, 1 }, { 22, 3 },
        { 24, 0 }, { 25, 1 }, { 26, 6 }, { 28, 0 }, { 29, 1 } };
    static const W kDot2[] = { { 0, 2 }, { 1, 5 }, { 2, 2 }, { 3, 1 }, { 4, 24 }, { 6, 2 }, { 7, 3 }, { 8, 24 },
        { 10, 2 }, { 11, 3 }, { 13, 3 }, { 15, 0 }, { 16, 1 }, { 17, 6 }, { 19, 0 }, { 20, 1 } };
    static const W kNoDot[] = { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 1 }, { 4, 3 }, { 6, 2 }, { 7, 0 }, { 8, 4 },
        { 10, 2 }, { 11, 2 }, { 13, 3 }, { 15, 0 }, { 16, 1 }, { 17, 6 }, { 19, 0 }, { 20, 1 } };
    const W* w = kNoDot;
    size_t n = sizeof kNoDot / sizeof kNoDot[0];
    if (dot && stages >= 3) {
        w = kDot3;
        n = sizeof kDot3 / sizeof kDot3[0];
    } else if (dot) {
        w = kDot2;
        n = sizeof kDot2 / sizeof kDot2[0];
    }
    for (size_t i = 0; i < n; i++)
        d[w[i].i] = w[i].v;
}

void ClipRect(float* r)
{
    r[0] = (float)Screen.clipX0;
    r[1] = (float)Screen.clipY0;
    r[2] = (float)Screen.clipX1;
    r[3] = (float)Screen.clipY1;
}

void Rect(GMaterial* m, uint32_t flags, GTarget* target, uint32_t colour)
{
    static const float kWhole[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    float r[4];
    ClipRect(r);
    ghw_SetDrawColor(colour);
    gmat_Select(m, flags);
    if (target) gtarget_SetTexture(target, 0);
    gdraw_TexturedRect(kWhole, r);
}

// Lens geometry from the screen's clip rectangle.
struct Lens
{
    int32_t cx, cy, hh, R;
};

Lens LensFromScreen()
{
    Lens l;
    l.cx = (Screen.clipX0 + Screen.clipX1) >> 1;
    l.cy = (Screen.clipY0 + Screen.clipY1) >> 1;
    l.hh = (Screen.clipY1 - Screen.clipY0) >> 1;
    l.R = l.hh + (l.hh >> 2);
    return l;
}

const int32_t SEGMENTS = 64; // a ring is 65 columns, 130 vertices

// The dark band between 0.71 R and 1.5 R, x offsets scaled by f; with the rim
// target on both stages its picture is stretched round the lens.
void RimBand(const Lens& l, float f, bool textured)
{
    GScreenVertex v[2 * (SEGMENTS + 1)];
    for (int32_t k = 0; k <= SEGMENTS; k++) {
        double c, s;
        CosSin((BinAngle)((uint32_t)k << 26), &c, &s);
        const float u = (float)k / (float)SEGMENTS;
        GScreenVertex& a = v[2 * k];
        GScreenVertex& b = v[2 * k + 1];
        a = Vertex((float)(l.cx + c * 0.71 * l.R * f), (float)(l.cy - s * 0.71 * l.R), 0xFF181820u);
        b = Vertex((float)(l.cx + c * 1.5 * l.R * f), (float)(l.cy - s * 1.5 * l.R), 0xFF040408u);
        if (textured) {
            a.tu0 = a.tu1 = u;
            b.tu0 = b.tu1 = u;
            b.tv0 = 1.0f;
        }
    }
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 2 * (SEGMENTS + 1));
}

void DrawLens()
{
    ViewfxState& s = Viewfx;
    const Lens l = LensFromScreen();
    static const double kRadius[7] = { 0.0, 0.5, 0.7, 0.705, 0.71, 1.0, 1.5 };
    static const double kTexRadius[7] = { 0.0, 0.324, 0.475, 0.4775, 0.48, 0.49, 0.5 };
    static const int32_t kTwist[7] = { 0, 8, 26, 32, 36, 40, 48 };
    const int32_t passes = s.shaderFlag ? 5 : 4;
    if (!s.shaderFlag) ghw_SetTextureFactor(0x20B0C0B0u);
    for (int32_t i = 0; i < passes; i++) {
        const int32_t H = s.shaderFlag ? (i == 0 ? 0 : i - 1) : i;
        uint32_t colour;
        bool fadeInner = false;
        if (i == 0) {
            if (s.shaderFlag) {
                gmat_Select(s.nightMaterial, SEL_FLAT);
                gtarget_SetTexture(s.zoomTarget, 0);
                colour = 0xFF408040u;
            } else {
                gmat_Select(ghw_GetStdMaterial(1), SEL_FLAT);
                colour = 0xFF084808u;
            }
        } else if (s.shaderFlag) {
            gmat_Select(s.bloomMaterial, SEL_FLAT);
            gtarget_SetTexture(s.glowTarget, 0);
            colour = 0xFF202020u;
            fadeInner = true; // the bloom fades in between 0.5 R and 0.7 R
        } else {
            gmat_Select(s.nightMaterial, SEL_FLAT);
            gtarget_SetTexture(s.zoomTarget, 0);
            colour = 0xFF102810u;
        }
        const float ju = (float)((i & 1) ? 0.5 : -0.5) / (float)s.width;
        const float jv = (float)((i & 2) ? 0.5 : -0.5) / (float)s.height;
        for (int32_t j = 0; j < 4; j++) {
            GScreenVertex v[2 * (SEGMENTS + 1)];
            for (int32_t k = 0; k <= SEGMENTS; k++) {
                const BinAngle a = (BinAngle)((uint32_t)k << 26);
                BinAngle b = a;
                if (H == 2) b = a + (BinAngle)((uint32_t)kTwist[j] << 17);
                if (H == 3) b = a - (BinAngle)((uint32_t)kTwist[j] << 17);
                double ca, sa, cb, sb;
                CosSin(a, &ca, &sa);
                CosSin(b, &cb, &sb);
                for (int32_t e = 0; e < 2; e++) {
                    const int32_t edge = j + e;
                    uint32_t c = colour;
                    if (fadeInner && edge <= 1) c &= 0x00FFFFFFu;
                    GScreenVertex& out = v[2 * k + e];
                    out = Vertex((float)(l.cx + ca * kRadius[edge] * l.R), (float)(l.cy - sa * kRadius[edge] * l.R), c);
                    const double t = kTexRadius[edge] - kTwist[edge] * H * 0.00018;
                    out.tu0 = 0.5f + ju + (float)(cb * t);
                    out.tv0 = 0.5f + jv - (float)(sb * t);
                }
            }
            gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 2 * (SEGMENTS + 1));
        }
    }
    gmat_Select(s.rimMaterial, SEL_FLAT);
    gtarget_SetTexture(s.rimTarget, 0);
    gtarget_SetTexture(s.rimTarget, 1);
    RimBand(l, 1.0f, true);
    viewfx_DrawReticle(l.R, l.cx, l.cy, 1.0f);
    gmat_Select(ghw_GetStdMaterial(1), 0);
}

// The zoomed picture's edge unwrapped into the 64 x 16 rim target: eight
// passes slightly turned and shrunk, averaged by their falling alpha.
void RimUnwrap()
{
    ViewfxState& s = Viewfx;
    if (gtarget_Select(s.rimTarget, 0xFFFF0000u, CLEAR_DEPTH) != 0) return;
    if (ghw_BeginScene() == 0) {
        gmat_Select(s.greyMaterial, SEL_FLAT);
        gtarget_SetTexture(s.zoomTarget, 0);
        gtarget_SetTexture(s.zoomTarget, 1);
        for (int32_t p = 0; p < 8; p++) {
            const BinAngle o = (BinAngle)(-(1 << 25) + p * (1 << 23));
            const double rA = 0.48 - 0.01 * p, rB = 0.5 - 0.005 * p;
            const uint32_t colour = ((uint32_t)(255 / (p + 1)) << 24) | 0x3F3F3Fu;
            GScreenVertex v[2 * (SEGMENTS + 1)];
            for (int32_t k = 0; k <= SEGMENTS; k++) {
                double c, sn;
                CosSin(o + (BinAngle)((uint32_t)k << 26), &c, &sn);
                GScreenVertex& top = v[2 * k];
                GScreenVertex& bottom = v[2 * k + 1];
                top = Vertex((float)k, 0.0f, colour);
                bottom = Vertex((float)k, (float)VIEWFX_RIM_HEIGHT, colour);
                top.tu0 = top.tu1 = (float)(0.5 + c * rA);
                top.tv0 = top.tv1 = (float)(0.5 - sn * rA);
                bottom.tu0 = bottom.tu1 = (float)(0.5 + c * rB);
                bottom.tv0 = bottom.tv1 = (float)(0.5 - sn * rB);
            }
            gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 2 * (SEGMENTS + 1));
        }
        ghw_EndScene();
    }
    gtarget_Deselect(s.rimTarget);
}

// The common frame of the three night-vision pre-renders: the fog pulled in
// to half its distance for the zoomed render only.
void NightPreRender(const Orient* camera, int32_t first, int32_t fov, float aspectFactor, int32_t fine,
                    int32_t weapon, int32_t sight)
{
    ViewfxState& s = Viewfx;
    s.lastFov = fov;
    s.lastFirstFrame = first;
    if (!s.zoomTarget) return;
    const uint32_t tint = (!s.shaderFlag && !s.noDotProduct) ? 0x80FFFFFFu : 0;
    const int32_t fog = EnvSettings.fogDistance;
    EnvSettings.fogDistance = fog / 2;
    viewfx_RenderZoomScene(camera, fov, aspectFactor, fine, weapon, sight, tint);
    EnvSettings.fogDistance = fog;
    if (s.shaderFlag) viewfx_GlowPass(first);
}

} // namespace

void viewfx_Init()
{
    ViewfxState& s = Viewfx;
    GhwCaps caps {};
    s.shaderFlag = ghw_GetCaps(&caps) == 0 && caps.word[GHWCAP_HWPS] ? 1 : 0;
    s.width = VIEWFX_TARGET_WIDTH;
    s.height = s.shaderFlag ? 512 : 256;
    s.fullScreenScope = 1;
    s.lastFov = 0;
    s.lastFirstFrame = 0;
}

void viewfx_CreateTargets()
{
    ViewfxState& s = Viewfx;
    if (s.width <= 0 || s.height <= 0) viewfx_Init();
    s.aspect = (float)s.width / (float)s.height;
    // A second call (a reset's restore without the release) keeps what is there.
    if (!s.zoomTarget) s.zoomTarget = gtarget_Create(s.width, s.height);
    if (!s.glowTarget) s.glowTarget = gtarget_Create(s.width >> 1, s.height >> 1);
    if (!s.rimTarget) s.rimTarget = gtarget_Create(VIEWFX_RIM_WIDTH, VIEWFX_RIM_HEIGHT);
    if (s.shaderFlag && !s.quadPoolMade)
        s.quadPoolMade = s.quadPool.Create(VIEWFX_QUAD_FVF, VIEWFX_QUAD_STRIDE, VIEWFX_QUAD_POOL) == 0;
}

void viewfx_ReleaseTargets()
{
    ViewfxState& s = Viewfx;
    if (s.quadPoolMade) s.quadPool.Release();
    s.quadPoolMade = 0;
    for (GTarget** t : { &s.zoomTarget, &s.glowTarget, &s.rimTarget }) {
        if (*t) gtarget_Destroy(*t);
        *t = nullptr;
    }
}

void viewfx_CreateMaterials()
{
    ViewfxState& s = Viewfx;
    s.rimMaterial = gmat_Create2TexGen(nullptr, nullptr, 0x400600, 2);
    s.noDotProduct = 0;
    int32_t d[SP_CODE + 1];
    if (s.shaderFlag) {
        s.greyShader = Assemble(ViewfxGreyShaderText, VIEWFX_GREY_SHADER_CHARS);
        s.greenShader = Assemble(ViewfxGreenShaderText, VIEWFX_GREEN_SHADER_CHARS);
        s.glowShader = Assemble(ViewfxGlowShaderText, VIEWFX_GLOW_SHADER_CHARS);
        // A device that takes the shader version but not these texts gets
        // the fixed-function picture rather than none.
        if (!s.greyShader || !s.greenShader || !s.glowShader || !s.quadPoolMade) {
            sys_ErrLog("viewfx: the device refused the night-vision shaders; fixed-function night vision");
            DeleteShader(s.greyShader);
            DeleteShader(s.greenShader);
            DeleteShader(s.glowShader);
            s.shaderFlag = 0;
        }
    }
    if (s.shaderFlag) {
        ShaderBlock(d, D3DBLEND_ONE, D3DBLEND_ZERO, 0);
        s.greyMaterial = gmat_Create2WithShader(nullptr, nullptr, d, s.greyShader, 0x400000);
        s.nightMaterial = gmat_Create2WithShader(nullptr, nullptr, d, s.greenShader, 0x400000);
        ShaderBlock(d, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 1);
        s.glowMaterial = gmat_Create4WithShader(nullptr, nullptr, nullptr, nullptr, d, s.glowShader, 0x400000);
        if (s.glowMaterial) s.glowMaterial->SetSlots(1, 1, 1, 1);
        s.bloomMaterial = gmat_CreateTexGen(nullptr, 0x602);
    } else {
        s.greyMaterial = gmat_Create2TexGen(nullptr, nullptr, 0x400621, 2);
        D3DCAPS8 dc {};
        IDirect3DDevice8* dev = ghw_GetDevice();
        if (dev) dev->GetDeviceCaps(&dc);
        const bool dot = (dc.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
        NightBlock(d, dot, (int32_t)dc.MaxSimultaneousTextures);
        s.noDotProduct = dot ? 0 : 1;
        s.nightMaterial = gmat_Create2WithStates(nullptr, nullptr, d, 0x400000);
    }
    s.overlayTexture = tex_Load("Binoculr.tga", 0, 0x100000);
    s.overlayMaterial = s.overlayTexture ? gmat_CreateTexGen(s.overlayTexture, 0x431) : nullptr;
}

void viewfx_ReleaseMaterials()
{
    ViewfxState& s = Viewfx;
    if (s.overlayMaterial) gmat_Destroy(s.overlayMaterial);
    s.overlayMaterial = nullptr;
    DeleteShader(s.greyShader);
    DeleteShader(s.greenShader);
    DeleteShader(s.glowShader);
    // The rest goes with every device object at mission clear; the handles
    // are forgotten so that no draw reaches a destroyed material.
    s.greyMaterial = s.nightMaterial = s.glowMaterial = s.bloomMaterial = s.rimMaterial = nullptr;
    s.overlayTexture = nullptr;
}

int32_t viewfx_IsFullScreenScope()
{
    return Viewfx.fullScreenScope;
}

void viewfx_RenderScopeView(const Orient*) { }

void viewfx_RenderNightView(const Orient* camera, int32_t first, int32_t weapon)
{
    const int32_t fov = (Binoculars() ? 20 : 80) << 16;
    NightPreRender(camera, first, fov, Viewfx.aspect * 0.75f, 0, weapon, 0);
}

void viewfx_RenderNightScopeView(const Orient* camera, int32_t first)
{
    NightPreRender(camera, first, (60 << 16) / ZoomLevel(), Viewfx.aspect, 1, 0, 0);
}

void viewfx_RenderNightSightView(const Orient* camera, int32_t first)
{
    NightPreRender(camera, first, 64 << 16, Viewfx.aspect * 0.75f, 0, 0, 1);
}

void viewfx_RenderZoomScene(const Orient* camera, int32_t fov, float aspectFactor, int32_t fineTerrain,
                            int32_t weapon, int32_t sightOverlay, uint32_t tint)
{
    ViewfxState& s = Viewfx;
    if (!s.zoomTarget || !camera) return;
    ViewParams v {};
    v.camera = *camera;
    v.screenWidth = s.width;
    v.screenHeight = s.height;
    v.right = s.width - 1;
    v.bottom = s.height - 1;
    v.fov = fov;
    if (ViewfxHook.prepareZoomScene) ViewfxHook.prepareZoomScene(&v, fineTerrain ? 1.66f : 0.5f);
    if (gtarget_Select(s.zoomTarget, EnvSettings.skyFog.current, CLEAR_DEPTH) != 0) return;
    if (ghw_BeginScene() == 0) {
        if (ViewfxHook.drawZoomScene) ViewfxHook.drawZoomScene(&v, aspectFactor, weapon, sightOverlay);
        if (tint) {
            static const float kWhole[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
            const float r[4] = { 0.0f, 0.0f, (float)(s.width - 1), (float)(s.height - 1) };
            gmat_Select(ghw_GetStdMaterial(2), SEL_NO_DEPTH);
            ghw_SetDrawColor(tint);
            ghw_SetDrawDepth(0.5f);
            gdraw_TexturedRect(kWhole, r);
        }
        ghw_EndScene();
    }
    gtarget_Deselect(s.zoomTarget);
    RimUnwrap();
}

void viewfx_GlowPass(int32_t clear)
{
    ViewfxState& s = Viewfx;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!s.shaderFlag || !s.glowTarget || !s.quadPoolMade || !s.glowMaterial || !dev) return;
    if (ghw_BeginScene() != 0) return;
    if (gtarget_Select(s.glowTarget, clear ? 0x0000FF00u : NO_CLEAR, CLEAR_DEPTH) == 0) {
        dev->SetVertexShader(VIEWFX_QUAD_FVF);
        dev->SetStreamSource(0, s.quadPool.buffer, VIEWFX_QUAD_STRIDE);
        TexSlotTable[1] = nullptr;
        gmat_Select(s.glowMaterial, 0x400000);
        for (int stage = 0; stage < 4; stage++)
            gtarget_SetTexture(s.zoomTarget, stage);
        for (int32_t q = 0; q < 2; q++) {
            const float d = 1.5f * (float)(q + 1) / (float)s.width;
            int32_t start = 0;
            void* data = nullptr;
            if (s.quadPool.Lock(4, &start, &data) != 0 || !data) continue;
            ViewfxQuadVertex* v = (ViewfxQuadVertex*)data;
            for (int32_t k = 0; k < 4; k++) {
                ViewfxQuadVertex& o = v[k];
                o.x = (k & 1) ? (float)(s.width / 2) : 0.0f;
                o.y = (k & 2) ? (float)(s.height / 2) : 0.0f;
                o.z = 0.5f;
                o.rhw = 0.5f;
                const float u = (k & 1) ? 1.0f : 0.0f, w = (k & 2) ? 1.0f : 0.0f;
                const float taps0[4][2] = { { u - d, w - d }, { u + d, w - d }, { u - d, w + d }, { u + d, w + d } };
                const float taps1[4][2] = { { u - d, w }, { u + d, w }, { u, w - d }, { u, w + d } };
                memcpy(o.uv, q == 0 ? taps0 : taps1, sizeof o.uv);
            }
            s.quadPool.Unlock();
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, (UINT)start, 2);
        }
        gtarget_Deselect(s.glowTarget);
    }
    ghw_EndScene();
}

void viewfx_ComposeNightVision()
{
    ViewfxState& s = Viewfx;
    ghw_SetDrawDepth(0.5f);
    if (s.shaderFlag) {
        Rect(s.nightMaterial, SEL_FLAT_CLAMP, s.zoomTarget, 0xFF408040u);
        Rect(s.bloomMaterial, SEL_FLAT_CLAMP, s.glowTarget, 0xFF808080u);
    } else {
        Rect(ghw_GetStdMaterial(1), 0, nullptr, 0xFF084808u); // a dark green base
        ghw_SetTextureFactor(0x20E0FFE0u);
        Rect(s.nightMaterial, SEL_FLAT_CLAMP, s.zoomTarget, s.noDotProduct ? 0xFF30FF30u : 0xFF308030u);
    }
    gmat_Select(ghw_GetStdMaterial(1), 0);
}

void viewfx_ComposeNightSight()
{
    viewfx_ComposeNightVision();
}

void viewfx_ComposeNightScope()
{
    DrawLens();
}

void viewfx_DrawBinocularOverlay()
{
    ghw_SetDrawDepth(0.5f);
    Rect(Viewfx.overlayMaterial, SEL_NO_DEPTH, nullptr, 0xFFFFFFFFu);
}

void viewfx_DrawScopeRing()
{
    const Lens l = LensFromScreen();
    const float f = l.cy ? (float)l.cx / (float)l.cy * 0.75f : 1.0f;
    gmat_Select(ghw_GetStdMaterial(1), SEL_FLAT);
    RimBand(l, f, false);
    viewfx_DrawReticle(l.R, l.cx, l.cy, f);
}

int32_t viewfx_BuildReticle(int32_t r, int32_t cx, int32_t cy, float f, int32_t screenWidth, GScreenVertex* out,
                            int32_t capacity)
{
    if (!out || capacity < 4 * 7 + 16 * 5) return 0;
    const float t = (float)screenWidth / 320.0f;
    int32_t n = 0;
    // Posts: left, up, right, down (screen y grows downward).
    const int32_t dirs[4][2] = { { -1, 0 }, { 0, -1 }, { 1, 0 }, { 0, 1 } };
    for (const auto& dir : dirs) {
        const bool across = dir[0] != 0; // a horizontal post
        const float scale = across ? f : 1.0f;
        const int32_t inner = (int32_t)(0.4f * (float)r * scale), outer = (int32_t)(0.71f * (float)r * scale);
        out[n++] = Vertex((float)cx, (float)cy, 0x20000000u);
        for (int32_t end : { inner, outer }) {
            const float ex = (float)(cx + dir[0] * end), ey = (float)(cy + dir[1] * end);
            for (int32_t side = -1; side <= 1; side++) {
                const float ox = across ? 0.0f : (float)side * t, oy = across ? (float)side * t : 0.0f;
                out[n++] = Vertex(ex + ox, ey + oy, side == 0 ? 0xFF000000u : 0u);
            }
        }
    }
    // Stadia marks: right, left, down, up; every width / 64 outward.
    const int32_t marks[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
    for (const auto& dir : marks)
        for (int32_t j = 1; j <= 4; j++) {
            const float mx = (float)cx + (float)(dir[0] * j * screenWidth) / 64.0f;
            const float my = (float)cy + (float)(dir[1] * j * screenWidth) / 64.0f;
            out[n++] = Vertex(mx, my, 0xFF000000u);
            out[n++] = Vertex(mx + t, my, 0x10000000u);
            out[n++] = Vertex(mx, my + t, 0x10000000u);
            out[n++] = Vertex(mx - t, my, 0x10000000u);
            out[n++] = Vertex(mx, my - t, 0x10000000u);
        }
    return n;
}

void viewfx_DrawReticle(int32_t radius, int32_t cx, int32_t cy, float aspectFactor)
{
    GScreenVertex v[4 * 7 + 16 * 5];
    if (viewfx_BuildReticle(radius, cx, cy, aspectFactor, Screen.width, v, (int32_t)(sizeof v / sizeof v[0])) == 0)
        return;
    static const uint16_t kPost[18] = { 0, 1, 2, 0, 2, 3, 2, 1, 4, 2, 4, 5, 3, 2, 5, 3, 5, 6 };
    static const uint16_t kMark[12] = { 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1 };
    gmat_Select(ghw_GetStdMaterial(2), SEL_FLAT);
    for (int32_t p = 0; p < 4; p++)
        gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, &v[p * 7], 7, kPost, 18);
    for (int32_t m = 0; m < 16; m++)
        gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, &v[28 + m * 5], 5, kMark, 12);
}
