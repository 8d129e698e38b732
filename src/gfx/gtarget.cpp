/*
 * Creates textures that can be rendered into, points the device at them, puts the previous target
 * back and reads their pixels into memory. Each GTarget links itself into one list, newest first,
 * which the bulk release and recreate calls walk around a device reset. A target selected on its
 * own keeps the surfaces and viewport it replaced, and its deselect puts them back. Between
 * gtarget_SaveScreen and gtarget_RestoreScreen the screen is held once in file-level state
 * instead, so targets can be switched repeatedly while deselecting leaves the device alone.
 */
#include "gfx/gtarget.h"

#include "gfx/gcube.h"
#include "gfx/gtex.h"
#include "platform/d3dx8/d3dx8.h"

static GTarget* s_targets = nullptr;

// Render-to-texture bracket of gtarget_SaveScreen.
static int s_active = 0;
static D3DVIEWPORT8 s_screenViewport;
static IDirect3DSurface8* s_screenTarget = nullptr;
static IDirect3DSurface8* s_screenDepth = nullptr;

// Counts four bytes a pixel whatever format was created, doubled for depth: 256 x 256 with depth
// gives 524288. It uses only values fixed at construction, so the destructor subtracts exactly
// what the constructor added, even if creation failed.
static int32_t TargetBytes(const GTarget* t)
{
    return (t->hasDepth ? 2 : 1) * t->width * t->height * 4;
}

// The initialiser of next takes the old list head, so s_targets may be moved to this object only
// afterwards. No device object is made here; that is left to CreateResources.
GTarget::GTarget(int32_t w, int32_t h, int32_t depth)
    : m_pTex(nullptr)
    , width(w)
    , height(h)
    , depthSurface(nullptr)
    , savedViewport {}
    , savedTarget(nullptr)
    , savedDepth(nullptr)
    , hasDepth(depth ? 1 : 0)
    , next(s_targets)
{
    ghw_RegisterObject(&header, GOBJ_TARGET);
    ghw_AddMemory(5, TargetBytes(this));
    s_targets = this;
}

GTarget::~GTarget()
{
    ghw_SubMemory(5, TargetBytes(this));
    // These are still held only when the target is deleted between its select and its deselect.
    if (savedTarget) savedTarget->Release();
    if (savedDepth) savedDepth->Release();
    ReleaseResources();
    // Walking the links rather than the nodes lets the head be removed like any other entry.
    for (GTarget** p = &s_targets; *p; p = &(*p)->next)
        if (*p == this) {
            *p = next;
            break;
        }
    ghw_UnregisterObject(&header);
}

// Nulling both pointers makes a second call harmless. Size, depth flag and list entry stay, which
// is what lets CreateResources rebuild the target later.
void GTarget::ReleaseResources()
{
    if (m_pTex) m_pTex->Release();
    if (depthSurface) depthSurface->Release();
    m_pTex = nullptr;
    depthSurface = nullptr;
}

int GTarget::CreateResources()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    ReleaseResources();
    if (!dev) return RIRA_E_TARGETTEXTURE;
    const D3DFORMAT back = Ghw.m_PresentParams.BackBufferFormat;
    D3DFORMAT format = back;
    // Prefers a format with alpha. An X8R8G8B8 back buffer is taken as enough to go ahead;
    // otherwise the adapter is asked, and if it declines the back buffer's own format is used.
    if (back == D3DFMT_X8R8G8B8
        || (Ghw.m_pD3D
            && Ghw.m_pD3D->CheckDeviceFormat((UINT)Ghw.m_AdapterIndex, D3DDEVTYPE_HAL, Ghw.m_DisplayFormat,
                   D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)
                == D3D_OK))
        format = D3DFMT_A8R8G8B8;
    if (D3DXCreateTexture(
            dev, (UINT)width, (UINT)height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &m_pTex)
        != D3D_OK) {
        m_pTex = nullptr;
        return RIRA_E_TARGETTEXTURE;
    }
    if (!hasDepth) return 0;
    // Tried in order, and the first format the device accepts wins.
    static const D3DFORMAT deep[] = { D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16 };
    static const D3DFORMAT shallow[] = { D3DFMT_D16, D3DFMT_D15S1 };
    const bool isDeep = format == D3DFMT_A8R8G8B8;
    const D3DFORMAT* list = isDeep ? deep : shallow;
    for (int i = 0; i < (isDeep ? 4 : 2); i++)
        if (dev->CreateDepthStencilSurface(
                (UINT)width, (UINT)height, list[i], D3DMULTISAMPLE_NONE, &depthSurface)
            == D3D_OK)
            return 0;
    // The colour texture is kept despite the error code, so Select still works and treats the
    // target as one without depth.
    depthSurface = nullptr;
    return RIRA_E_TARGETDEPTH;
}

int GTarget::Select(uint32_t colour, float depth)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!m_pTex || !dev) {
        ghw_Log("GTarget::Select()   m_pTex is NULL\n");
        return -1;
    }
    // A target selected again before its deselect keeps what it saved the
    // first time: saving again would lose the screen (and leak its surfaces).
    const bool holding = savedTarget || savedDepth;
    // Taken inside the screen bracket too, because the target's viewport is built from it below.
    if (!holding) dev->GetViewport(&savedViewport);
    // Inside the bracket the file-level state already holds the screen's surfaces, so the target
    // takes no references of its own.
    if (!s_active && !holding) {
        dev->GetRenderTarget(&savedTarget);
        dev->GetDepthStencilSurface(&savedDepth);
    }
    IDirect3DSurface8* surface = nullptr;
    m_pTex->GetSurfaceLevel(0, &surface);
    HRESULT hr = dev->SetRenderTarget(surface, depthSurface);
    // GetSurfaceLevel added a reference; the device keeps its own while the surface is the target.
    if (surface) surface->Release();
    if (hr != D3D_OK) {
        ghw_LogFormat("GTarget::Select()   Error calling SetRenderTarget()   (%08x)\n", (unsigned)hr);
        return RIRA_E_TARGET;
    }
    // Starting from the saved viewport carries over its depth range; only origin and size change.
    D3DVIEWPORT8 v = savedViewport;
    v.X = 0;
    v.Y = 0;
    v.Width = (DWORD)width;
    v.Height = (DWORD)height;
    hr = dev->SetViewport(&v);
    if (hr != D3D_OK) {
        ghw_LogFormat("GTarget::Select()   Error calling SetViewport()   (%08x)\n", (unsigned)hr);
        return RIRA_E_TARGETVIEWPORT;
    }
    // Keeping the colour does not keep the depth: a depth surface is cleared on each select.
    const bool keep = colour == GTARGET_KEEP_COLOUR;
    if (depthSurface) {
        dev->Clear(
            0, nullptr, (DWORD)D3DCLEAR_ZBUFFER | (keep ? 0u : (DWORD)D3DCLEAR_TARGET), colour, depth, 0);
    } else {
        // With no depth surface there is nothing to test against. Deselecting or restoring the
        // screen turns the test on again.
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        if (!keep) dev->Clear(0, nullptr, D3DCLEAR_TARGET, colour, depth, 0);
    }
    return 0;
}

// Repeats the top bits in the low ones so the full range is reached: 31 becomes 248 | 7 = 255, and
// 16 becomes 128 | 4 = 132.
static uint32_t Expand5(uint32_t c)
{
    return (c << 3) | (c >> 2);
}

// A default-pool render target cannot be locked, so level 0 is copied to an image surface and read
// there. Pixels are written without row padding, and reaching count ends the copy early.
int GTarget::GetSnapshot(const int32_t* rect, uint32_t* buffer, int32_t count, int mode)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!buffer || count <= 0) return -1;
    ghw_Log("Taking Snapshot\n");
    if (!m_pTex || !dev) return -1;
    IDirect3DSurface8* surface = nullptr;
    if (m_pTex->GetSurfaceLevel(0, &surface) != D3D_OK || !surface) {
        ghw_Log("GTarget::GetSnapshot()   Error calling GetSurfaceLevel()\n");
        return -1;
    }
    D3DSURFACE_DESC desc;
    IDirect3DSurface8* copy = nullptr;
    if (surface->GetDesc(&desc) != D3D_OK
        || dev->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy) != D3D_OK || !copy) {
        surface->Release();
        return -1;
    }
    D3DLOCKED_RECT lr;
    if (dev->CopyRects(surface, nullptr, 0, copy, nullptr) != D3D_OK
        || copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        copy->Release();
        surface->Release();
        return -1;
    }
    // The region, kept inside the surface.
    int32_t l = 0, t = 0, r = (int32_t)desc.Width, b = (int32_t)desc.Height;
    // Right and bottom are exclusive. On a 256 x 256 surface {-10, 0, 300, 50} becomes columns 0
    // to 255 and rows 0 to 49; an inverted rectangle writes nothing.
    if (rect) {
        l = rect[0] < 0 ? 0 : rect[0];
        t = rect[1] < 0 ? 0 : rect[1];
        r = rect[2] > (int32_t)desc.Width ? (int32_t)desc.Width : rect[2];
        b = rect[3] > (int32_t)desc.Height ? (int32_t)desc.Height : rect[3];
    }
    int32_t written = 0;
    if (mode == 1) {
        for (int32_t y = t; y < b && written < count; y++) {
            const uint8_t* row = (const uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch;
            for (int32_t x = l; x < r && written < count; x++) {
                uint32_t out;
                // 32-bit pixels keep their top byte as stored, while the 16-bit branches leave it
                // zero.
                if (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) {
                    out = ((const uint32_t*)row)[x];
                } else if (desc.Format == D3DFMT_R5G6B5) {
                    const uint32_t p = ((const uint16_t*)row)[x];
                    const uint32_t g6 = (p >> 5) & 63;
                    out = (Expand5(p >> 11) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | Expand5(p & 31);
                } else if (desc.Format == D3DFMT_X1R5G5B5 || desc.Format == D3DFMT_A1R5G5B5) {
                    const uint32_t p = ((const uint16_t*)row)[x];
                    out = (Expand5((p >> 10) & 31) << 16) | (Expand5((p >> 5) & 31) << 8) | Expand5(p & 31);
                } else {
                    // The break leaves only the inner loop; setting y to b ends the outer one.
                    y = b; // other formats write nothing
                    break;
                }
                buffer[written++] = out;
            }
        }
    }
    copy->UnlockRect();
    copy->Release();
    surface->Release();
    return 0;
}

// ---- C calls -----------------------------------------------------------------------------------

GTarget* gtarget_CreateEx(int32_t width, int32_t height, int32_t hasDepth)
{
    GTarget* t = new GTarget(width, height, hasDepth);
    t->CreateResources();
    return t;
}

GTarget* gtarget_Create(int32_t width, int32_t height)
{
    return gtarget_CreateEx(width, height, 1);
}

int gtarget_Destroy(GTarget* target)
{
    if (!target) return -1;
    delete target;
    return 0;
}

int gtarget_Select(GTarget* target, uint32_t colour, float depth)
{
    return target ? target->Select(colour, depth) : -1;
}

// Inside the screen bracket this returns 0 without touching the device, since
// gtarget_RestoreScreen does the work once for all targets.
int gtarget_Deselect(GTarget* target)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!target || !target->m_pTex || !dev) return -1;
    if (s_active) return 0;
    HRESULT hr = dev->SetRenderTarget(target->savedTarget, target->savedDepth);
    if (target->savedTarget) target->savedTarget->Release();
    if (target->savedDepth) target->savedDepth->Release();
    // Cleared even when the device refused, so the next Select saves afresh instead of believing
    // it still holds the screen.
    target->savedTarget = target->savedDepth = nullptr;
    if (hr != D3D_OK || dev->SetViewport(&target->savedViewport) != D3D_OK) return RIRA_E_TARGETRESTORE;
    if (!target->depthSurface) dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    return 0;
}

// Call it while the screen is the current target. A repeated call is ignored, so the first saved
// screen survives.
void gtarget_SaveScreen()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev || s_active) return;
    dev->GetViewport(&s_screenViewport);
    s_screenTarget = s_screenDepth = nullptr;
    dev->GetRenderTarget(&s_screenTarget);
    dev->GetDepthStencilSurface(&s_screenDepth);
    s_active = 1;
}

void gtarget_RestoreScreen()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!s_active || !dev) return;
    // If the device refuses, the surfaces stay held and the bracket stays open, so the call can be
    // repeated.
    if (dev->SetRenderTarget(s_screenTarget, s_screenDepth) != D3D_OK) return;
    if (s_screenTarget) s_screenTarget->Release();
    if (s_screenDepth) s_screenDepth->Release();
    s_screenTarget = s_screenDepth = nullptr;
    if (dev->SetViewport(&s_screenViewport) != D3D_OK) return;
    // Needed because a target without depth turned this off, and its deselect returned early
    // inside the bracket.
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    s_active = 0;
}

int gtarget_IsScreenSaved()
{
    return s_active;
}

void gtarget_SetTexture(GTarget* target, int stage)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (dev && target) dev->SetTexture((DWORD)stage, target->m_pTex);
}

// Only the device objects go; the GTarget objects stay listed, so pointers held by callers survive
// a reset.
void gtarget_ReleaseAll()
{
    for (GTarget* t = s_targets; t; t = t->next)
        t->ReleaseResources();
}

void gtarget_RecreateAll()
{
    for (GTarget* t = s_targets; t; t = t->next)
        t->CreateResources();
}

GTarget* gtarget_First()
{
    return s_targets;
}

// The cubes and targets live in the default pool: a reset needs them
// released, and they come back empty for their owners to refill.
void gtarget_ReleaseDeviceResources()
{
    gcube_ReleaseAll();
    gtarget_ReleaseAll();
}

void gtarget_RestoreDeviceResources()
{
    gcube_RecreateAll();
    gtarget_RecreateAll();
}
