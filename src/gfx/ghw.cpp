// The RIra device: start-up and shutdown, the frame calls, device loss and
// reset with the before and after hooks, gamma, the built-in materials and
// the destruction of all objects between missions.
#include <cmath>
#include <cstring>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "platform/debug/crashinfo.h"
#include "platform/platform.h"

GhwDevice Ghw;

static int s_initialised;
static HWND s_presentWindow;
static int s_inScene;
static float s_gamma = 1.0f;
// Until a gamma is set the device shows its own straight ramp, so that is
// the ramp snapshots map through; an empty one would read every frame black.
static D3DGAMMARAMP StraightRamp()
{
    D3DGAMMARAMP r;
    for (int i = 0; i < 256; i++)
        r.red[i] = r.green[i] = r.blue[i] = (WORD)(i * 257);
    return r;
}
static D3DGAMMARAMP s_ramp = StraightRamp();
static GhwCaps s_caps;
static GMaterial* s_std[6];

// Built-in material flag words by kind 1 to 6.
static const uint32_t kStdMaterialFlags[6] = {0x80200, 0x221, 0x226, 0x228, 0x200021, 0x222};

enum : DWORD { POOL_FVF = 0x2C4, POOL_STRIDE = 40, POOL_VERTICES = 1600, POOL_INDICES = 8192 };

IDirect3DDevice8* ghw_GetDevice()
{
    return Ghw.m_pDevice;
}

int ghw_IsInitialised()
{
    return s_initialised;
}

int ghw_InScene()
{
    return s_inScene;
}

int ghw_GetFogMode()
{
    return GhwDrawSettings.fogMode;
}

float ghw_GetGamma()
{
    return s_gamma;
}

const D3DGAMMARAMP* ghw_GetGammaRamp()
{
    return &s_ramp;
}

static void CreatePools()
{
    gdraw_VertexPool()->Create(POOL_FVF, POOL_STRIDE, POOL_VERTICES);
    gdraw_IndexPool()->Create(POOL_INDICES);
}

static void ReleasePools()
{
    gdraw_VertexPool()->Release();
    gdraw_IndexPool()->Release();
}

static void CreateStdMaterials()
{
    for (int i = 0; i < 6; i++)
        s_std[i] = gmat_Create(nullptr, kStdMaterialFlags[i]);
}

// The states every new device gets; `reset` is the list used after a reset,
// with depth testing switched on and without the anisotropy.
static void DefaultStates(int reset)
{
    IDirect3DDevice8* d = Ghw.m_pDevice;
    if (!d)
        return;
    d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_AMBIENT, 0x88888888);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    if (reset)
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    for (DWORD stage = 0; stage < 2; stage++) {
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAXMIPLEVEL, 0);
        d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        if (!reset)
            d->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, 2);
        d->SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, 0);
    }
}

int ghw_Init(HINSTANCE instance, HWND window, int adapter, int width, int height, int useDepth, int windowed,
             int colourDepthCode, int multisample)
{
    if (!window)
        return RIRA_E_NOWINDOW;
    int rc = ghw_CreateDevice(window, adapter, width, height, useDepth, windowed, colourDepthCode, multisample);
    if (rc != 0)
        return rc;
    if (!windowed) {
        SetWindowLongA(window, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
        MoveWindow(window, 0, 0, width, height, TRUE);
    } else {
        // Outer size for the wanted client size; the window keeps its place.
        // Game windows have no parent, so there is no parent offset to add.
        RECT outer = {0, 0, width, height};
        AdjustWindowRect(&outer, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
        RECT now = {0, 0, 0, 0};
        GetWindowRect(window, &now);
        MoveWindow(window, now.left, now.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
    }
    CreatePools();
    gmat_ForgetDeviceState();
    gmat_DestroyAll();
    gtex_DestroyAll();
    ghw_GetCaps(&s_caps);
    gtex_SetMaxSize(s_caps.word[GHWCAP_MAXTEXWIDTH], s_caps.word[GHWCAP_MAXTEXHEIGHT]);
    gmat_SetStageCount(s_caps.word[GHWCAP_MAXTEXTURES]);
    CreateStdMaterials();
    DefaultStates(0);
    Ghw.m_RenderState[GHW_SLOT_CULL] = D3DCULL_NONE;
    GhwDrawSettings.fogMode = -1;
    s_inScene = 0;
    s_initialised = 1;
    return 0;
}

int ghw_Shutdown()
{
    gimg_DestroyAll();
    gmat_DestroyAll();
    for (GMaterial*& m : s_std)
        m = nullptr;
    gtex_DestroyAll();
    ReleasePools();
    ghw_ReportObjects();
    ghw_Log("Destroying device....\n");
    if (Ghw.m_pDevice) {
        Ghw.m_pDevice->Release();
        Ghw.m_pDevice = nullptr;
    }
    s_initialised = 0;
    s_inScene = 0;
    return 0;
}

void GhwDevice::ReleaseDeviceResources()
{
    if (m_BeforeReset)
        m_BeforeReset();
    gtarget_ReleaseDeviceResources();
}

int GhwDevice::Reset()
{
    if (!m_pDevice)
        return -1;
    ghw_Log("Resetting device....\n");
    ReleaseDeviceResources();
    if (m_pDevice->Reset(&m_PresentParams) != D3D_OK)
        return -1;
    s_inScene = 0;
    m_pDevice->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    gtarget_RestoreDeviceResources();
    gmat_ResetDeviceState();
    if (m_AfterReset)
        m_AfterReset();
    return 0;
}

int ghw_ResizeDevice(HWND window, int width, int height)
{
    Ghw.m_PresentParams.BackBufferWidth = (UINT)width;
    Ghw.m_PresentParams.BackBufferHeight = (UINT)height;
    Ghw.m_PresentParams.hDeviceWindow = window;
    ReleasePools();
    if (Ghw.Reset() != 0)
        return -1;
    CreatePools();
    DefaultStates(1);
    return 0;
}

void ghw_GetViewportRect(int32_t rect[4])
{
    D3DVIEWPORT8 v;
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (!Ghw.m_pDevice || Ghw.m_pDevice->GetViewport(&v) != D3D_OK)
        return;
    rect[0] = (int32_t)v.X;
    rect[1] = (int32_t)v.Y;
    rect[2] = (int32_t)(v.X + v.Width);
    rect[3] = (int32_t)(v.Y + v.Height);
}

GMaterial* ghw_GetStdMaterial(int kind)
{
    return (kind >= 1 && kind <= 6) ? s_std[kind - 1] : nullptr;
}

int GhwDevice::DestroyAllObjects()
{
    ghw_Log("Call to: Ghw.DestroyAllObjects\n");
    ghw_ReportObjects();
    gimg_LogAll();
    gmat_DestroyAll();
    gtex_DestroyAll();
    CreateStdMaterials();
    return 0;
}

int ghw_CheckDevice()
{
    if (!s_initialised || !Ghw.m_pDevice)
        return RIRA_E_NOTINIT;
    HRESULT hr = Ghw.m_pDevice->TestCooperativeLevel();
    if (hr == D3D_OK)
        return 0;
    if (hr == D3DERR_DEVICELOST)
        return RIRA_E_DEVICELOST;
    if (hr != D3DERR_DEVICENOTRESET)
        return -1;
    ReleasePools();
    if (Ghw.Reset() != 0)
        return -1;
    CreatePools();
    DefaultStates(1);
    ghw_SetGamma(s_gamma);
    // The caller skips this one frame.
    return -1;
}

int ghw_BeginScene()
{
    if (s_inScene)
        return RIRA_E_INSCENE;
    if (!Ghw.m_pDevice || Ghw.m_pDevice->BeginScene() != D3D_OK)
        return -1;
    s_inScene = 1;
    Ghw.m_ResendAll = 1;
    gdraw_VertexPool()->discardNext = 1;
    gdraw_IndexPool()->discardNext = 1;
    return 0;
}

int ghw_EndScene()
{
    IDirect3DDevice8* d = Ghw.m_pDevice;
    if (!d) {
        s_inScene = 0;
        return -1;
    }
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetStreamSource(0, nullptr, 0);
    d->SetIndices(nullptr, 0);
    d->SetPixelShader(0);
    HRESULT hr = d->EndScene();
    s_inScene = 0;
    return hr == D3D_OK ? 0 : -1;
}

int ghw_Present()
{
    Ghw.m_FrameCounter++;
    gtex_ResetFrameStats();
    Ghw.m_ResendAll = 1;
    if (!Ghw.m_pDevice)
        return -1;
    if (Ghw.m_pDevice->Present(nullptr, nullptr, s_presentWindow, nullptr) != D3D_OK)
        return -1;
    // The first frame the game drew; "present" is the first picture the
    // window showed (the window's black paint, when that came first).
    plat_StartupMark("frame");
    plat_StartupMark("present");
    // The crash report's names are read from now on, off the way to this
    // first picture.
    crashinfo_SymbolsGo();
    return 0;
}

int ghw_SetPresentWindow(HWND window)
{
    if (window && !IsWindow(window))
        return RIRA_E_NOWINDOW;
    s_presentWindow = window;
    return 0;
}

GhwHook ghw_SetDeviceLossHooks(GhwHook before, GhwHook after)
{
    Ghw.m_BeforeReset = before;
    Ghw.m_AfterReset = after;
    return before;
}

void ghw_SetGamma(float gamma)
{
    s_gamma = gamma;
    ghw_LogFormat("Setting Gamma to %f\n", (double)gamma);
    double r[256], m = 0;
    for (int i = 0; i < 256; i++) {
        r[i] = (double)powf((float)i, gamma);
        if (r[i] > m)
            m = r[i];
    }
    for (int i = 0; i < 256; i++) {
        // Gammas of 0 or below make infinities and NaNs here: they give 0
        // rather than an undefined conversion.
        double v = 65535.0 / m * r[i];
        WORD e = (v >= 65535.0) ? 65535 : (v >= 0.0 ? (WORD)v : 0);
        s_ramp.red[i] = s_ramp.green[i] = s_ramp.blue[i] = e;
    }
    if (Ghw.m_pDevice)
        Ghw.m_pDevice->SetGammaRamp(D3DSGR_NO_CALIBRATION, &s_ramp);
}
