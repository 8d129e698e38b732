// The device base: every state a Direct3D 8 device keeps, its resources, the
// rules of scenes, loss and reset, and the argument checks a driver makes.
// On its own it is the recording device: it draws nothing and logs the calls.
#include <algorithm>
#include <cmath>

#include "platform/d3d8/d3d8impl.h"
#include "platform/d3d8/d3d8shader.h"
#include "platform/platform.h"

// Checks, stores and records Direct3D 8 device calls. A recorded method asks the log for an
// injected result, checks its arguments while no error is set, changes st_ or creates the
// resource, then passes the outcome and its arguments to Rec. Many getters that merely copy state
// skip the log. The bindings in st_ hold references of their own, and live_ lists the tracked
// resources for the reset check and the teardown. Create and Reset must make the surfaces before
// DefaultStates binds them, and draws need BeginScene and a vertex shader first.
static const D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

DeviceBase::DeviceBase(D3DObject* owner, UINT adapterIndex, HWND focus, DWORD behaviorFlags)
    : d3d(owner), adapter(adapterIndex), focusWindow(focus), behavior(behaviorFlags)
{
    adapterInfo = owner->profile.adapters[adapterIndex];
    validate = owner->profile.validate;
    validateUser = owner->profile.validateUser;
    recording = owner->backend == D3DBACKEND_RECORD;
    log.on = recording && !plat_DrawsNothing();
    owner->devices.insert(this);
    // The starting ramp is the identity. Multiplying by 257 spreads 0..255 over the full 16 bits:
    // 128 becomes 0x8080 and 255 becomes 0xFFFF, and the top byte gives the index back, which is
    // what GetFrontBuffer relies on.
    for (int i = 0; i < 256; i++)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = (WORD)(i * 257);
}

DeviceBase::~DeviceBase()
{
    // The bindings go first, then the device's own surfaces, while the device is still whole; what
    // remains in live_ after that is cut loose below.
    ReleaseBindings();
    ReleaseSurfaces();
    // Resources the application still holds outlive the device, so they are detached rather than
    // released. The set must not be changed inside this loop, since erasing the current element
    // would invalidate the iterator; it is cleared in one go afterwards.
    for (ResTag* tag : live_) {
        tag->tracked = 0;
        tag->Detach();
    }
    live_.clear();
    if (d3d)
        d3d->devices.erase(this);
}

ULONG DeviceBase::Release()
{
    // The count is kept in a local because the object, refs_ included, is gone once it reaches
    // zero.
    ULONG r = --refs_;
    if (r == 0)
        delete this;
    return r;
}

HRESULT DeviceBase::Rec(D3DRecOp op, HRESULT hr, std::initializer_list<uint32_t> a, std::initializer_list<float> f)
{
    // Callers return this result straight to the application, so a recorded method ends here on
    // its failure paths too, and refused calls are logged like accepted ones.
    return log.Add(op, hr, a, f);
}

// A cast across the class tree: the calls made every draw that check their
// resource's owner with one record the id from that check instead.
uint32_t DeviceBase::IdOf(IUnknown* resource)
{
    // The interface and ResTag are separate bases of the resource, so a static cast can't get from
    // one to the other. Null and objects without a tag give id 0, the same value the create calls
    // log on failure.
    ResTag* tag = resource ? dynamic_cast<ResTag*>(resource) : nullptr;
    return tag ? tag->resId : 0;
}

void DeviceBase::Track(ResTag* tag)
{
    live_.insert(tag);
    tag->tracked = 1;
}

void DeviceBase::Untrack(ResTag* tag)
{
    // Forget runs while the tag is still in the set and marked as tracked; the bookkeeping is
    // undone after it.
    Forget(tag);
    live_.erase(tag);
    tag->tracked = 0;
}

int DeviceBase::LiveCount(int pool) const
{
    // A negative pool counts the resources of all pools. Reset passes D3DPOOL_DEFAULT to learn
    // whether anything blocks it.
    int n = 0;
    for (ResTag* tag : live_)
        if (pool < 0 || (int)tag->resPool == pool)
            n++;
    return n;
}

// ---- creation, surfaces, default states ----------------------------------------------
HRESULT DeviceBase::Create(const D3DPRESENT_PARAMETERS& p)
{
    // The parameters must be stored before DefaultStates, which reads the viewport size and the
    // depth setting from them. If the surfaces fail, the states are left unset and the error goes
    // to the caller.
    params = p;
    HRESULT hr = MakeSurfaces(params);
    if (hr)
        return hr;
    DefaultStates();
    return D3D_OK;
}

static D3DSURFACE_DESC SurfaceDesc(D3DFORMAT f, DWORD usage, D3DPOOL pool, UINT w, UINT h, D3DMULTISAMPLE_TYPE ms)
{
    // The description starts zeroed, so fields not assigned below read as 0.
    D3DSURFACE_DESC d{};
    d.Format = f;
    d.Type = D3DRTYPE_SURFACE;
    d.Usage = usage;
    d.Pool = pool;
    d.MultiSampleType = ms;
    d.Width = w;
    d.Height = h;
    return d;
}

HRESULT DeviceBase::MakeSurfaces(const D3DPRESENT_PARAMETERS& p)
{
    // Dropping the old pair first lets Reset call this again without leaking it, and leaves
    // autoDepth_ null when the new parameters ask for no depth buffer.
    ReleaseSurfaces();
    backBuffer_ = new Surface(this,
                              SurfaceDesc(p.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, p.BackBufferWidth,
                                          p.BackBufferHeight, p.MultiSampleType),
                              nullptr, 0);
    backBuffer_->kind = SURF_BACKBUFFER;
    // The automatic depth buffer takes its size and multisample type from the back buffer, so the
    // two can be bound together; SetRenderTarget refuses a depth surface smaller than its target.
    if (p.EnableAutoDepthStencil) {
        autoDepth_ = new Surface(this,
                                 SurfaceDesc(p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                             p.BackBufferWidth, p.BackBufferHeight, p.MultiSampleType),
                                 nullptr, 0);
        autoDepth_->kind = SURF_AUTODEPTH;
    }
    return D3D_OK;
}

// A surface the application still holds after its device dropped it stays a
// plain memory surface.
static void DropSurface(Surface*& s)
{
    if (!s)
        return;
    // Kind and owner are changed before Release, because that call may destroy the surface. With
    // no owner, a surface the application kept is turned away by OwnSurface in later calls. The
    // pointer is taken by reference so that the member itself becomes null.
    s->kind = SURF_PLAIN;
    s->owner = nullptr;
    s->Release();
    s = nullptr;
}

void DeviceBase::ReleaseSurfaces()
{
    DropSurface(backBuffer_);
    DropSurface(autoDepth_);
}

void DeviceBase::ReleaseBindings()
{
    // Each slot is nulled after its reference is given back, so calling this twice in a row is
    // harmless. Reset does so: once before the surfaces are replaced and again through
    // DefaultStates.
    for (auto& t : st_.textures)
        if (t) {
            t->Release();
            t = nullptr;
        }
    for (auto& s : st_.streams)
        if (s) {
            s->Release();
            s = nullptr;
        }
    if (st_.indices) {
        st_.indices->Release();
        st_.indices = nullptr;
    }
    if (st_.renderTarget) {
        st_.renderTarget->Release();
        st_.renderTarget = nullptr;
    }
    if (st_.depthStencil) {
        st_.depthStencil->Release();
        st_.depthStencil = nullptr;
    }
}

void DeviceBase::DefaultStates()
{
    // References must be returned before the fields are overwritten, or the bound objects would
    // leak.
    ReleaseBindings();
    DWORD* rs = st_.rs;
    memset(rs, 0, sizeof(st_.rs));
    // Depth testing starts on when the device made its own depth buffer, otherwise off.
    rs[D3DRS_ZENABLE] = params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Render states are DWORDs, so float states hold the bit pattern of the float: 1.0f is stored
    // as 0x3F800000, not as the integer 1.
    rs[D3DRS_FOGSTART] = d3d_FloatBits(0.0f);
    rs[D3DRS_FOGEND] = d3d_FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = d3d_FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs[D3DRS_POINTSIZE] = d3d_FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = d3d_FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = d3d_FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_PATCHSEGMENTS] = d3d_FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = d3d_FloatBits(64.0f);
    // Four set bits, one for each of red, green, blue and alpha, so all channels are written.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONORDER] = 3;  // cubic
    rs[D3DRS_NORMALORDER] = 1;  // linear
    // Stage 0 starts by multiplying the texture colour with the current one and takes its alpha
    // from the texture. The later stages start disabled, and the first stage with a disabled
    // colour operation ends the chain.
    for (DWORD s = 0; s < D3D_MAX_STAGES; s++) {
        DWORD* t = st_.tss[s];
        memset(t, 0, sizeof(st_.tss[s]));
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Stage s reads texture coordinate set s until told otherwise: stage 2 uses set 2.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
    }
    for (auto& m : st_.transforms)
        m = kIdentity;
    // The viewport covers the whole back buffer with the full depth range 0 to 1. Clear cuts its
    // rectangles to it, so an untouched viewport clears everything.
    st_.viewport = D3DVIEWPORT8{0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    memset(&st_.material, 0, sizeof(st_.material));
    st_.lights.clear();
    st_.lightEnabled.clear();
    memset(st_.clipPlanes, 0, sizeof(st_.clipPlanes));
    memset(st_.strides, 0, sizeof(st_.strides));
    st_.baseVertex = 0;
    // Zero means no vertex shader, and the four draw methods refuse to run until SetVertexShader
    // stores a nonzero handle.
    st_.vertexShader = 0;
    st_.pixelShader = 0;
    memset(st_.vsConst, 0, sizeof(st_.vsConst));
    memset(st_.psConst, 0, sizeof(st_.psConst));
    st_.inScene = 0;
    // The binding takes a reference besides the one backBuffer_ holds. ReleaseBindings returns the
    // first and ReleaseSurfaces the second; leaving out this AddRef would free the surface too
    // early. The depth surface below follows the same rule.
    st_.renderTarget = backBuffer_;
    if (backBuffer_)
        backBuffer_->AddRef();
    st_.depthStencil = autoDepth_;
    if (autoDepth_)
        autoDepth_->AddRef();
    ViewportChanged();
}

// ---- device and presentation ------------------------------------------------------------
HRESULT DeviceBase::TestCooperativeLevel()
{
    // An injected error wins over the stored state. The state itself is not changed by it, so the
    // next call without an injection reports cooperative again.
    HRESULT hr = log.Injected(D3DOP_TestCooperativeLevel);
    return Rec(D3DOP_TestCooperativeLevel, hr ? hr : cooperative, {});
}

UINT DeviceBase::GetAvailableTextureMem()
{
    return adapterInfo.availableTextureMem;
}

HRESULT DeviceBase::ResourceManagerDiscardBytes(DWORD bytes)
{
    HRESULT hr = log.Injected(D3DOP_ResourceManagerDiscardBytes);
    return Rec(D3DOP_ResourceManagerDiscardBytes, hr, {bytes});
}

HRESULT DeviceBase::GetDirect3D(IDirect3D8** out)
{
    if (!out || !d3d)
        return D3DERR_INVALIDCALL;
    // The caller receives a counted reference and has to release it.
    d3d->AddRef();
    *out = d3d;
    return D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = adapterInfo.caps;
    // The adapter's table is copied whole, then the ordinal and the device type are set to those
    // of this device.
    caps->AdapterOrdinal = adapter;
    caps->DeviceType = D3DDEVTYPE_HAL;
    return D3D_OK;
}

HRESULT DeviceBase::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode)
        return D3DERR_INVALIDCALL;
    // A windowed device doesn't change the display mode, so it reports the desktop's.
    if (params.Windowed) {
        *mode = adapterInfo.desktop;
        return D3D_OK;
    }
    *mode = D3DDISPLAYMODE{params.BackBufferWidth, params.BackBufferHeight, 60, params.BackBufferFormat};
    // In full screen the size is the back buffer's and the rate is reported as 60. The format
    // becomes the first display format that d3d_TypeOk accepts together with the back buffer
    // format; if none is accepted, the back buffer format set above stays. The second bound keeps
    // the index inside the format list even if the stored count is larger.
    for (UINT i = 0; i < adapterInfo.displayFormatCount && i < D3DREC_MAX_FORMATS; i++)
        if (d3d_TypeOk(adapterInfo, adapterInfo.displayFormats[i], params.BackBufferFormat, FALSE) == D3D_OK) {
            mode->Format = adapterInfo.displayFormats[i];
            break;
        }
    return D3D_OK;
}

HRESULT DeviceBase::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = D3DDEVICE_CREATION_PARAMETERS{adapter, D3DDEVTYPE_HAL, focusWindow, behavior};
    return D3D_OK;
}

HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* p)
{
    // The refusals are ordered: injected error, null parameters, a device still lost, live default
    // pool resources, bad parameters. They all come before anything is torn down, so a refused
    // reset leaves surfaces, bindings and states as they were.
    HRESULT hr = log.Injected(D3DOP_Reset);
    D3DPRESENT_PARAMETERS next{};
    if (!hr && !p)
        hr = D3DERR_INVALIDCALL;
    if (!hr && cooperative == D3DERR_DEVICELOST)
        hr = D3DERR_DEVICELOST;
    // A driver refuses to reset while resources of the default pool live.
    if (!hr && LiveCount(D3DPOOL_DEFAULT) > 0)
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // Checking works on a copy, because d3d_CheckPresentParams gets a pointer it can write
        // through. The application's structure and the stored params stay unchanged unless the
        // whole reset succeeds.
        next = *p;
        hr = d3d_CheckPresentParams(adapterInfo, &next);
    }
    if (!hr) {
        // A scene left open is dropped, so BeginScene is accepted after the reset. The bindings go
        // before MakeSurfaces because they hold references to the old back buffer and depth
        // buffer.
        st_.inScene = 0;
        ReleaseBindings();
        hr = MakeSurfaces(next);
        if (hr) {
            // Half torn down: only another Reset brings the device back.
            cooperative = D3DERR_DEVICENOTRESET;
        } else {
            // The new parameters must be in place before DefaultStates, which takes the viewport
            // from them. The caller gets the checked values back in its own structure.
            params = next;
            *p = next;
            cooperative = D3D_OK;
            DefaultStates();
        }
    }
    // This reads the caller's structure after the work, so a successful reset logs the checked
    // values and a failed one logs what was passed in. A null pointer logs zeros.
    return Rec(D3DOP_Reset, hr,
               {p ? p->BackBufferWidth : 0, p ? p->BackBufferHeight : 0, p ? (uint32_t)p->BackBufferFormat : 0,
                p ? (uint32_t)p->Windowed : 0});
}

HRESULT DeviceBase::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion)
{
    HRESULT hr = log.Injected(D3DOP_Present);
    // A frame can't be shown between BeginScene and EndScene.
    if (!hr && st_.inScene)
        hr = D3DERR_INVALIDCALL;
    // Both the lost and the not-yet-reset state are reported as a lost device here;
    // TestCooperativeLevel is the call that tells them apart.
    if (!hr && cooperative != D3D_OK)
        hr = D3DERR_DEVICELOST;
    if (!hr)
        hr = PresentFrame(destWindow);
    // Failed presents are not counted, injected failures included.
    if (!hr)
        presentCount++;
    // Rectangles, window and region are logged as given or not given, without their contents.
    return Rec(D3DOP_Present, hr, {(uint32_t)(sourceRect != nullptr), (uint32_t)(destRect != nullptr),
                                   (uint32_t)(destWindow != nullptr), (uint32_t)(dirtyRegion != nullptr)});
}

HRESULT DeviceBase::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out)
{
    HRESULT hr = log.Injected(D3DOP_GetBackBuffer);
    // Any index below BackBufferCount is accepted and gives the same surface, as one back buffer
    // object stands for the whole chain. With a count of 2, indices 0 and 1 return the same
    // pointer.
    if (!hr && (!out || index >= params.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO || !backBuffer_))
        hr = D3DERR_INVALIDCALL;
    // The output is nulled on failure too, so a caller that ignores the result doesn't go on to
    // use a stale pointer. The create methods do the same.
    if (out)
        *out = nullptr;
    if (!hr) {
        backBuffer_->AddRef();
        *out = backBuffer_;
    }
    return Rec(D3DOP_GetBackBuffer, hr, {index});
}

void DeviceBase::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp)
{
    HRESULT hr = log.Injected(D3DOP_SetGammaRamp);
    // This call has no return value, so an injected error shows up as an unchanged ramp and in the
    // log. Entries 1 and 255 of red are logged as a short sign of the curve; the identity ramp
    // gives 257 and 65535.
    if (!hr && ramp) {
        gamma_ = *ramp;
        GammaChanged();
    }
    Rec(D3DOP_SetGammaRamp, hr, {flags, ramp ? ramp->red[1] : 0u, ramp ? ramp->red[255] : 0u});
}

void DeviceBase::GetGammaRamp(D3DGAMMARAMP* ramp)
{
    if (ramp)
        *ramp = gamma_;
}

// ---- resources ------------------------------------------------------------------------------
static int SizeOk(UINT w, UINT h)
{
    // A size of zero or above 8192 on either side is refused, which also bounds the memory a
    // surface can ask for.
    return w >= 1 && h >= 1 && w <= 8192 && h <= 8192;
}

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateTexture);
    if (out)
        *out = nullptr;
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    // The pool values run default, managed, system memory, so the comparison turns away anything
    // past system memory. Render targets and depth textures must live in the default pool, and
    // dynamic textures can't be managed. A null out is caught first, so the store further down is
    // reached with a valid pointer.
    if (!hr && (!out || !SizeOk(width, height) || pool > D3DPOOL_SYSTEMMEM ||
                ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) ||
                ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
                width > adapterInfo.caps.MaxTextureWidth || height > adapterInfo.caps.MaxTextureHeight))
        hr = D3DERR_INVALIDCALL;
    // System memory textures skip the adapter's format check, as SetTexture refuses to bind them;
    // they serve as sources for UpdateTexture.
    if (!hr && pool != D3DPOOL_SYSTEMMEM && d3d_FormatOk(adapterInfo, usage, type, format) != D3D_OK)
        hr = D3DERR_INVALIDCALL;
    // A format needs a known pixel size or block size, otherwise the storage can't be measured.
    if (!hr && !d3d_FormatBits(format) && !d3d_BlockBytes(format))
        hr = D3DERR_INVALIDCALL;
    Texture* t = nullptr;
    if (!hr) {
        t = new Texture(this, width, height, levels, usage, format, pool);
        *out = t;
    }
    // A failed creation is logged with id 0, followed by the arguments as they were passed.
    return Rec(D3DOP_CreateTexture, hr, {t ? t->resId : 0, width, height, levels, usage, format, pool});
}

HRESULT DeviceBase::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateCubeTexture);
    if (out)
        *out = nullptr;
    // A cube face is square, so the one edge length is checked as both width and height.
    if (!hr && (!out || !SizeOk(edge, edge) || pool > D3DPOOL_SYSTEMMEM ||
                ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)))
        hr = D3DERR_INVALIDCALL;
    // The adapter must accept the format for a cube whatever the pool, system memory included,
    // which is stricter than CreateTexture.
    if (!hr && (d3d_FormatOk(adapterInfo, usage, D3DRTYPE_CUBETEXTURE, format) != D3D_OK ||
                (!d3d_FormatBits(format) && !d3d_BlockBytes(format))))
        hr = D3DERR_INVALIDCALL;
    CubeTexture* t = nullptr;
    if (!hr) {
        t = new CubeTexture(this, edge, levels, usage, format, pool);
        *out = t;
    }
    return Rec(D3DOP_CreateCubeTexture, hr, {t ? t->resId : 0, edge, levels, usage, format, pool});
}

// The limit is 64 shifted left by 20, or 67,108,864 bytes, and holds for vertex and index buffers
// alike.
enum : UINT { MAX_BUFFER_BYTES = 64u << 20 };

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateVertexBuffer);
    if (out)
        *out = nullptr;
    // An empty buffer is refused as well as one over the limit, and a dynamic buffer can't be in
    // the managed pool.
    if (!hr && (!out || length == 0 || length > MAX_BUFFER_BYTES || pool > D3DPOOL_SYSTEMMEM ||
                ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)))
        hr = D3DERR_INVALIDCALL;
    VertexBuffer* b = nullptr;
    if (!hr) {
        b = new VertexBuffer(this, length, usage, fvf, pool);
        *out = b;
    }
    return Rec(D3DOP_CreateVertexBuffer, hr, {b ? b->resId : 0, length, usage, fvf, pool});
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateIndexBuffer);
    if (out)
        *out = nullptr;
    // Index buffers take 16-bit or 32-bit indices and nothing else. DrawIndexedPrimitive counts on
    // this when it treats any format but INDEX32 as two bytes an index.
    if (!hr && (!out || length == 0 || length > MAX_BUFFER_BYTES || pool > D3DPOOL_SYSTEMMEM ||
                (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
                ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)))
        hr = D3DERR_INVALIDCALL;
    IndexBuffer* b = nullptr;
    if (!hr) {
        b = new IndexBuffer(this, length, usage, format, pool);
        *out = b;
    }
    return Rec(D3DOP_CreateIndexBuffer, hr, {b ? b->resId : 0, length, usage, format, pool});
}

HRESULT DeviceBase::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                       BOOL lockable, IDirect3DSurface8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateRenderTarget);
    if (out)
        *out = nullptr;
    // Each multisample type has its own bit in the adapter's mask: type 4 tests 1 << 4, or 16. The
    // test against 16 must come before the shift to keep the shift count within the 32-bit word.
    // D3DMULTISAMPLE_NONE needs no bit.
    if (!hr && (!out || !SizeOk(width, height) ||
                d3d_FormatOk(adapterInfo, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format) != D3D_OK ||
                (ms != D3DMULTISAMPLE_NONE && (ms > 16 || !(adapterInfo.multisampleMask & (1u << ms))))))
        hr = D3DERR_INVALIDCALL;
    Surface* s = nullptr;
    if (!hr) {
        s = new Surface(this, SurfaceDesc(format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, width, height, ms), nullptr,
                        1);
        *out = s;
    }
    return Rec(D3DOP_CreateRenderTarget, hr, {s ? s->resId : 0, width, height, format, ms, (uint32_t)lockable});
}

HRESULT DeviceBase::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              IDirect3DSurface8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateDepthStencilSurface);
    if (out)
        *out = nullptr;
    // The same size and multisample rules hold as for render targets, but the format is checked
    // for depth-stencil usage. SetRenderTarget later looks for that usage flag in the description.
    if (!hr && (!out || !SizeOk(width, height) ||
                d3d_FormatOk(adapterInfo, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format) != D3D_OK ||
                (ms != D3DMULTISAMPLE_NONE && (ms > 16 || !(adapterInfo.multisampleMask & (1u << ms))))))
        hr = D3DERR_INVALIDCALL;
    Surface* s = nullptr;
    if (!hr) {
        s = new Surface(this, SurfaceDesc(format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, width, height, ms), nullptr,
                        1);
        *out = s;
    }
    return Rec(D3DOP_CreateDepthStencilSurface, hr, {s ? s->resId : 0, width, height, format, ms});
}

HRESULT DeviceBase::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateImageSurface);
    if (out)
        *out = nullptr;
    // No adapter check is made, since the surface lives in system memory; the format just has to
    // be a colour format of known size. Its usage is 0, so SetRenderTarget refuses it both as a
    // target and as a depth buffer.
    if (!hr && (!out || !SizeOk(width, height) || d3d_IsDepthFormat(format) ||
                (!d3d_FormatBits(format) && !d3d_BlockBytes(format))))
        hr = D3DERR_INVALIDCALL;
    Surface* s = nullptr;
    if (!hr) {
        s = new Surface(this, SurfaceDesc(format, 0, D3DPOOL_SYSTEMMEM, width, height, D3DMULTISAMPLE_NONE), nullptr,
                        1);
        *out = s;
    }
    return Rec(D3DOP_CreateImageSurface, hr, {s ? s->resId : 0, width, height, format});
}

// The surface behind an interface pointer when it belongs to this device.
static Surface* OwnSurface(DeviceBase* dev, IDirect3DSurface8* s)
{
    // Null, an object of another class, a surface of another device and one its device has dropped
    // all give null, so callers need a single test.
    Surface* surf = s ? dynamic_cast<Surface*>(s) : nullptr;
    return surf && surf->owner == dev ? surf : nullptr;
}

HRESULT DeviceBase::CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                              const POINT* points)
{
    HRESULT hr = log.Injected(D3DOP_CopyRects);
    Surface* src = OwnSurface(this, source);
    Surface* dst = OwnSurface(this, dest);
    // Source and destination must differ, which also means the row copies below never overlap.
    // Both need the same colour format and bytes in memory, because no conversion is done.
    if (!hr && (!src || !dst || src == dst || src->desc.Format != dst->desc.Format ||
                d3d_IsDepthFormat(src->desc.Format) || (count && !rects) || src->bits.empty() || dst->bits.empty()))
        hr = D3DERR_INVALIDCALL;
    // With a count of 0 the loops run once over this rectangle, the whole source. The null tests
    // are needed because the line runs even when the surfaces were refused.
    RECT whole = {0, 0, src ? (LONG)src->desc.Width : 0, src ? (LONG)src->desc.Height : 0};
    UINT n = count ? count : 1;
    const RECT* list = count ? rects : &whole;
    // Block-compressed formats can be copied in whole 4x4 blocks, so the corners must be multiples
    // of 4; for other formats a step of 1 lets any corner pass.
    int block = src && d3d_BlockBytes(src->desc.Format) ? 4 : 1;
    // All rectangles are checked before any is copied, so a bad third rectangle doesn't leave the
    // first two written.
    for (UINT i = 0; !hr && i < n; i++) {
        const RECT& r = list[i];
        // Without points, a rectangle lands at its own position in the destination. Otherwise
        // points[i] gives the top left corner there.
        LONG dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
        LONG w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > (LONG)src->desc.Width ||
            r.bottom > (LONG)src->desc.Height || dx < 0 || dy < 0 || dx + w > (LONG)dst->desc.Width ||
            dy + h > (LONG)dst->desc.Height || r.left % block || r.top % block || dx % block || dy % block)
            hr = D3DERR_INVALIDCALL;
    }
    if (!hr) {
        // Both surfaces are fetched before their bytes are touched, and the destination is stored
        // after its version has gone up. Keep that order around the copy.
        SurfaceFetch(src);
        SurfaceFetch(dst);
        D3DFORMAT f = src->desc.Format;
        for (UINT i = 0; i < n; i++) {
            const RECT& r = list[i];
            LONG dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
            // Sizes and offsets are counted in stored rows, which for block formats are rows of
            // blocks. A rectangle 8 pixels high is then 2 rows, and a top of 8 starts at row 2.
            UINT rowBytes = d3d_RowBytes(f, (UINT)(r.right - r.left));
            UINT rows = d3d_RowCount(f, (UINT)(r.bottom - r.top));
            for (UINT y = 0; y < rows; y++) {
                const uint8_t* from = src->bits.data() + (size_t)(d3d_RowCount(f, (UINT)r.top) + y) * src->Pitch() +
                                      d3d_RowBytes(f, (UINT)r.left);
                uint8_t* to = dst->bits.data() + (size_t)(d3d_RowCount(f, (UINT)dy) + y) * dst->Pitch() +
                              d3d_RowBytes(f, (UINT)dx);
                memcpy(to, from, rowBytes);
            }
        }
        dst->version++;
        SurfaceStore(dst);
    }
    return Rec(D3DOP_CopyRects, hr, {src ? src->resId : 0, count, dst ? dst->resId : 0});
}

// Surfaces of a 2-D or cube texture, face by face and level by level; the
// owner's resource tag, levels a face, faces. NULL for anything else.
static ResTag* TextureSurfaces(IDirect3DBaseTexture8* t, std::vector<Surface*>* out, size_t* levels, size_t* faces)
{
    // Index face * levels + level finds a surface in the list; a plain texture is the case of one
    // face. The pointers are borrowed from the texture and must not be released or kept longer
    // than it lives.
    if (Texture* tex = t ? dynamic_cast<Texture*>(t) : nullptr) {
        for (auto& s : tex->levels)
            out->push_back(s.get());
        *levels = tex->levels.size();
        *faces = 1;
        return tex;
    }
    if (CubeTexture* cube = t ? dynamic_cast<CubeTexture*>(t) : nullptr) {
        for (auto& s : cube->surfaces)
            out->push_back(s.get());
        *levels = cube->levelCount;
        *faces = 6;
        return cube;
    }
    return nullptr;
}

HRESULT DeviceBase::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest)
{
    HRESULT hr = log.Injected(D3DOP_UpdateTexture);
    std::vector<Surface*> from, to;
    size_t srcLevels = 0, dstLevels = 0, srcFaces = 0, dstFaces = 0;
    ResTag* src = TextureSurfaces(source, &from, &srcLevels, &srcFaces);
    ResTag* dst = TextureSurfaces(dest, &to, &dstLevels, &dstFaces);
    // The copy goes from system memory to the default pool and nowhere else. The null tests stand
    // first because from[0] and to[0] exist only when both textures were recognised.
    if (!hr && (!src || !dst || src->owner != this || dst->owner != this || src->resPool != D3DPOOL_SYSTEMMEM ||
                dst->resPool != D3DPOOL_DEFAULT || srcFaces != dstFaces ||
                from[0]->desc.Format != to[0]->desc.Format || srcLevels < dstLevels))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // Levels are matched by size from the top of the destination.
        size_t skip = 0;
        // Example: a source of 256 with 9 levels and a destination of 64 with 7 levels. The widths
        // 256 and 128 are passed over, so skip is 2, and the 7 levels left are enough.
        while (skip < srcLevels && from[skip]->desc.Width > to[0]->desc.Width)
            skip++;
        // The loop above stops at srcLevels at the latest, so this subtraction can't wrap. If no
        // source level is small enough, zero levels remain and the call is refused.
        if (srcLevels - skip < dstLevels)
            hr = D3DERR_INVALIDCALL;
        // The byte sizes of all level pairs are compared before the copying starts, so a mismatch
        // on a late level or face leaves the destination untouched. The break leaves the inner
        // loop, and hr then ends the outer one.
        for (size_t f = 0; !hr && f < dstFaces; f++)
            for (size_t i = 0; !hr && i < dstLevels; i++) {
                Surface* a = from[f * srcLevels + skip + i];
                Surface* b = to[f * dstLevels + i];
                if (a->bits.size() != b->bits.size()) {
                    hr = D3DERR_INVALIDCALL;
                    break;
                }
            }
        for (size_t f = 0; !hr && f < dstFaces; f++)
            for (size_t i = 0; i < dstLevels; i++) {
                Surface* b = to[f * dstLevels + i];
                const Surface* a = from[f * srcLevels + skip + i];
                if (!a->bits.empty())  // the sizes match: checked above
                    memcpy(b->bits.data(), a->bits.data(), a->bits.size());
                // The version goes up with the bytes, marking the content as changed; the other
                // writers of pixels here do the same.
                b->version++;
            }
    }
    return Rec(D3DOP_UpdateTexture, hr, {IdOf(source), IdOf(dest)});
}

// Colour of pixel (x, y) of a memory surface as 0xAARRGGBB; 0 for formats
// this reader does not know.
static uint32_t ReadPixel(const Surface* s, UINT x, UINT y)
{
    const uint8_t* p = s->bits.data() + (size_t)y * s->Pitch();
    switch (s->desc.Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        uint32_t v;
        memcpy(&v, p + x * 4, 4);
        // The top byte of an X8 pixel carries no meaning, so it is replaced by full alpha.
        return s->desc.Format == D3DFMT_X8R8G8B8 ? (v | 0xFF000000u) : v;
    }
    case D3DFMT_R5G6B5: {
        uint32_t v = p[x * 2] | (p[x * 2 + 1] << 8);
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the low ones, so that full scale stays full scale: 31
        // becomes 248 | 7 = 255 and the six-bit 63 becomes 252 | 3 = 255. A plain shift would stop
        // at 248 and 252.
        return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        uint32_t v = p[x * 2] | (p[x * 2 + 1] << 8);
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // One alpha bit becomes 0 or 255; the X1 format has none and counts as opaque.
        uint32_t a = (s->desc.Format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF : 0;
        return (a << 24) | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    default:
        return 0;
    }
}

// The bytes of one pixel of `format` for an ARGB colour; 0 for a format with
// no pixel writer (nothing is written then).
static size_t PackPixel(D3DFORMAT format, uint32_t argb, uint8_t out[4])
{
    // Channels are cut to their top bits without rounding. Example for R5G6B5: 0xFFFF8040 gives r
    // 31, g 32 and b 8, which pack to 0xFC08 and are stored as the bytes 08 FC.
    uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    uint32_t v;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        memcpy(out, &argb, 4);
        return 4;
    case D3DFMT_R5G6B5:
        v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // The single alpha bit is the top bit of the eight, so an alpha of 128 or more sets it.
        v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        break;
    default:
        return 0;
    }
    out[0] = (uint8_t)v;
    out[1] = (uint8_t)(v >> 8);
    return 2;
}

static void WritePixel(Surface* s, UINT x, UINT y, uint32_t argb)
{
    uint8_t px[4];
    // The returned size serves as the pixel step too, so the offset needs no format switch. A
    // result of 0 leaves the surface as it is.
    const size_t n = PackPixel(s->desc.Format, argb, px);
    if (n)
        memcpy(s->bits.data() + (size_t)y * s->Pitch() + x * n, px, n);
}

HRESULT DeviceBase::GetFrontBuffer(IDirect3DSurface8* dest)
{
    HRESULT hr = log.Injected(D3DOP_GetFrontBuffer);
    Surface* dst = OwnSurface(this, dest);
    // The destination must be A8R8G8B8 and at least as large as the back buffer. If it is larger,
    // the part outside the back buffer keeps its old pixels.
    if (!hr && (!dst || !backBuffer_ || dst->desc.Format != D3DFMT_A8R8G8B8 ||
                dst->desc.Width < backBuffer_->desc.Width || dst->desc.Height < backBuffer_->desc.Height))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // No screen here: the front buffer is the back buffer seen through the ramp.
        for (UINT y = 0; y < backBuffer_->desc.Height; y++)
            for (UINT x = 0; x < backBuffer_->desc.Width; x++) {
                uint32_t c = ReadPixel(backBuffer_, x, y);
                // Each channel indexes its own curve, and the top byte of the 16-bit entry is the
                // result. Under the starting ramp 0x80 finds 0x8080 and comes out as 0x80 again.
                // The alpha written below is 255 whatever was read.
                uint32_t r = gamma_.red[(c >> 16) & 255] >> 8, g = gamma_.green[(c >> 8) & 255] >> 8,
                         b = gamma_.blue[c & 255] >> 8;
                WritePixel(dst, x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
            }
        dst->version++;
    }
    return Rec(D3DOP_GetFrontBuffer, hr, {IdOf(dest)});
}

HRESULT DeviceBase::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil)
{
    HRESULT hr = log.Injected(D3DOP_SetRenderTarget);
    // The two null arguments differ: a null target keeps the current one, while a null depth
    // surface means that no depth buffer is bound afterwards.
    Surface* rt = renderTarget ? OwnSurface(this, renderTarget) : st_.renderTarget;
    Surface* ds = depthStencil ? OwnSurface(this, depthStencil) : nullptr;
    // The last test tells a depth surface that was passed but isn't this device's from one that
    // was not passed at all.
    if (!hr && (!rt || !(rt->desc.Usage & D3DUSAGE_RENDERTARGET) || (depthStencil && !ds)))
        hr = D3DERR_INVALIDCALL;
    // The depth buffer may be larger than the target but not smaller in either direction.
    if (!hr && ds && (!(ds->desc.Usage & D3DUSAGE_DEPTHSTENCIL) || ds->desc.Width < rt->desc.Width ||
                      ds->desc.Height < rt->desc.Height))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // New references are taken before the old ones are returned. If the same surface is set
        // again and the binding holds its last reference, releasing first would destroy it.
        rt->AddRef();
        if (ds)
            ds->AddRef();
        if (st_.renderTarget)
            st_.renderTarget->Release();
        if (st_.depthStencil)
            st_.depthStencil->Release();
        st_.renderTarget = rt;
        st_.depthStencil = ds;
        // A new target resets the viewport to its full size, so a viewport the application wants
        // has to be set after this call.
        st_.viewport = D3DVIEWPORT8{0, 0, rt->desc.Width, rt->desc.Height, 0.0f, 1.0f};
        ViewportChanged();
    }
    return Rec(D3DOP_SetRenderTarget, hr, {IdOf(renderTarget), IdOf(depthStencil)});
}

HRESULT DeviceBase::GetRenderTarget(IDirect3DSurface8** out)
{
    HRESULT hr = log.Injected(D3DOP_GetRenderTarget);
    if (!hr && (!out || !st_.renderTarget))
        hr = D3DERR_INVALIDCALL;
    if (out)
        *out = nullptr;
    if (!hr) {
        st_.renderTarget->AddRef();
        *out = st_.renderTarget;
    }
    return Rec(D3DOP_GetRenderTarget, hr, {});
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface8** out)
{
    HRESULT hr = log.Injected(D3DOP_GetDepthStencilSurface);
    if (!hr && !out)
        hr = D3DERR_INVALIDCALL;
    // Having no depth buffer is a legal state, so it gets its own code, D3DERR_NOTFOUND, apart
    // from bad arguments.
    if (!hr && !st_.depthStencil)
        hr = D3DERR_NOTFOUND;
    if (out)
        *out = nullptr;
    if (!hr) {
        st_.depthStencil->AddRef();
        *out = st_.depthStencil;
    }
    return Rec(D3DOP_GetDepthStencilSurface, hr, {});
}

// ---- frame ---------------------------------------------------------------------------------
HRESULT DeviceBase::BeginScene()
{
    HRESULT hr = log.Injected(D3DOP_BeginScene);
    // Scenes don't nest: a second BeginScene without an EndScene fails and leaves the first one
    // open. The flag is what the draw methods and Present test.
    if (!hr && st_.inScene)
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.inScene = 1;
    return Rec(D3DOP_BeginScene, hr, {});
}

HRESULT DeviceBase::EndScene()
{
    HRESULT hr = log.Injected(D3DOP_EndScene);
    // An EndScene without an open scene fails. An injected failure leaves the scene open, so
    // Present keeps refusing until EndScene succeeds.
    if (!hr && !st_.inScene)
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.inScene = 0;
    return Rec(D3DOP_EndScene, hr, {});
}

void DeviceBase::ClearRects(const std::vector<D3DRECT>& rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    Surface* rt = st_.renderTarget;
    // Only the colour target has bytes to fill here; z and stencil are not used in this method.
    // Without the target flag, a target or its memory there is nothing to do.
    if (!(flags & D3DCLEAR_TARGET) || !rt || rt->bits.empty())
        return;
    uint8_t px[4];
    const size_t n = PackPixel(rt->desc.Format, color, px);
    const size_t pitch = rt->Pitch();
    // The rectangles must already lie inside the target, as the fill does no bounds check of its
    // own. Clear ensures it by cutting them to the viewport, which SetViewport keeps within the
    // target.
    for (const D3DRECT& r : rects) {
        if (!n || r.x1 >= r.x2 || r.y1 >= r.y2)
            continue;
        // The first row is filled by doubling what is written, the others copy it.
        uint8_t* first = rt->bits.data() + (size_t)r.y1 * pitch + (size_t)r.x1 * n;
        const size_t row = (size_t)(r.x2 - r.x1) * n;
        memcpy(first, px, n);
        // Example with 10 pixels of 4 bytes, a row of 40: after the first pixel the copies add 4,
        // 8 and 16 bytes, then min(32, 8) = 8 for the rest. Source and destination don't overlap,
        // as no more is copied than is already written.
        for (size_t done = n; done < row; done *= 2)
            memcpy(first + done, first, std::min(done, row - done));
        for (LONG y = r.y1 + 1; y < r.y2; y++)
            memcpy(first + (size_t)(y - r.y1) * pitch, first, row);
    }
    rt->version++;
}

HRESULT DeviceBase::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    HRESULT hr = log.Injected(D3DOP_Clear);
    Surface* ds = st_.depthStencil;
    // At least one of the three flags must be set and no unknown bit may be. A count without
    // rectangles is refused here, which lets the loop below index them freely.
    if (!hr && ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
                (flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))))
        hr = D3DERR_INVALIDCALL;
    if (!hr && (flags & D3DCLEAR_ZBUFFER) && !ds)
        hr = D3DERR_INVALIDCALL;
    // Clearing stencil needs a depth surface whose format really has stencil bits.
    if (!hr && (flags & D3DCLEAR_STENCIL) && (!ds || d3d_StencilBits(ds->desc.Format) == 0))
        hr = D3DERR_INVALIDCALL;
    // The depth must be in 0..1 even when the depth buffer isn't being cleared. NaN passes both
    // comparisons, so it needs its own test.
    if (!hr && (z < 0.0f || z > 1.0f || std::isnan(z)))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // Everything is cut to the viewport.
        const D3DVIEWPORT8& v = st_.viewport;
        D3DRECT view = {(LONG)v.X, (LONG)v.Y, (LONG)(v.X + v.Width), (LONG)(v.Y + v.Height)};
        std::vector<D3DRECT> list;
        // A count of 0 means the whole viewport, not nothing.
        if (count == 0)
            list.push_back(view);
        for (DWORD i = 0; i < count; i++) {
            // With a viewport from 0 to 640, a rectangle from x 600 to 700 is cut to 600..640. One
            // that lies wholly outside ends up with x1 >= x2 and is left out, so the list can be
            // empty even though the call succeeds.
            D3DRECT r = {std::max(rects[i].x1, view.x1), std::max(rects[i].y1, view.y1),
                         std::min(rects[i].x2, view.x2), std::min(rects[i].y2, view.y2)};
            if (r.x1 < r.x2 && r.y1 < r.y2)
                list.push_back(r);
        }
        ClearRects(list, flags, color, z, stencil);
    }
    // The log keeps the first rectangle as it was passed, before the cut; all zeros stand for no
    // rectangles.
    uint32_t r0[4] = {0, 0, 0, 0};
    if (count && rects) {
        r0[0] = (uint32_t)rects[0].x1;
        r0[1] = (uint32_t)rects[0].y1;
        r0[2] = (uint32_t)rects[0].x2;
        r0[3] = (uint32_t)rects[0].y2;
    }
    return Rec(D3DOP_Clear, hr, {count, flags, color, stencil, r0[0], r0[1], r0[2], r0[3]}, {z});
}

// ---- fixed-function state ---------------------------------------------------------------------
static int TransformOk(DWORD t)
{
    // Accepted are view, projection, the eight texture matrices and the world matrices from
    // D3DTS_WORLD (256) up to 511. The number is used directly as an index into st_.transforms, so
    // this test guards that array.
    return t == D3DTS_VIEW || t == D3DTS_PROJECTION || (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) ||
           (t >= D3DTS_WORLD && t < 512);
}

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m)
{
    HRESULT hr = log.Injected(D3DOP_SetTransform);
    if (!hr && (!m || !TransformOk(state)))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.transforms[state] = *m;
    return Rec(D3DOP_SetTransform, hr, {state});
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m)
{
    if (!m || !TransformOk(state))
        return D3DERR_INVALIDCALL;
    *m = st_.transforms[state];
    return D3D_OK;
}

HRESULT DeviceBase::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m)
{
    HRESULT hr = log.Injected(D3DOP_MultiplyTransform);
    if (!hr && (!m || !TransformOk(state)))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // The given matrix is applied first: result = m x current.
        D3DMATRIX cur = st_.transforms[state], out;
        // With row vectors, a scale by 2 multiplied onto a current move by 5 takes the point 1 to
        // 2 and then to 7. The product is built in a separate matrix, since each element needs a
        // full column of the old one.
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                float s = 0;
                for (int k = 0; k < 4; k++)
                    s += m->m[r][k] * cur.m[k][c];
                out.m[r][c] = s;
            }
        st_.transforms[state] = out;
    }
    return Rec(D3DOP_MultiplyTransform, hr, {state});
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT8* v)
{
    HRESULT hr = log.Injected(D3DOP_SetViewport);
    Surface* rt = st_.renderTarget;
    // The size is compared with what is left after the offset, because X + Width could wrap
    // around. On a target 640 wide, X 600 leaves 40, so a width of 100 fails. X is tested first to
    // keep the subtraction from wrapping, and the negated depth ranges refuse NaN as well.
    if (!hr && (!v || !rt || v->Width == 0 || v->Height == 0 || v->X > rt->desc.Width ||
                v->Width > rt->desc.Width - v->X || v->Y > rt->desc.Height || v->Height > rt->desc.Height - v->Y ||
                !(v->MinZ >= 0.0f && v->MinZ <= 1.0f) || !(v->MaxZ >= 0.0f && v->MaxZ <= 1.0f)))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        st_.viewport = *v;
        ViewportChanged();
    }
    return Rec(D3DOP_SetViewport, hr, {v ? v->X : 0, v ? v->Y : 0, v ? v->Width : 0, v ? v->Height : 0},
               {v ? v->MinZ : 0.0f, v ? v->MaxZ : 0.0f});
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT8* v)
{
    HRESULT hr = log.Injected(D3DOP_GetViewport);
    if (!hr && !v)
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        *v = st_.viewport;
    return Rec(D3DOP_GetViewport, hr, {});
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL8* m)
{
    HRESULT hr = log.Injected(D3DOP_SetMaterial);
    if (!hr && !m)
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.material = *m;
    // Of the whole material only the diffuse colour is logged; a null material logs no floats.
    return Rec(D3DOP_SetMaterial, hr, {}, m ? std::initializer_list<float>{m->Diffuse.r, m->Diffuse.g, m->Diffuse.b,
                                                                         m->Diffuse.a}
                                            : std::initializer_list<float>{});
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = st_.material;
    return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT8* light)
{
    HRESULT hr = log.Injected(D3DOP_SetLight);
    // The type must be one of the three kinds from point to directional, and the range can't be
    // negative. Setting a light doesn't switch it on; LightEnable does that.
    if (!hr && (!light || index >= MAX_LIGHT_INDEX || light->Type < D3DLIGHT_POINT ||
                light->Type > D3DLIGHT_DIRECTIONAL || light->Range < 0.0f))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.lights[index] = *light;
    return Rec(D3DOP_SetLight, hr, {index, light ? (uint32_t)light->Type : 0});
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT8* light)
{
    auto it = st_.lights.find(index);
    // A light exists once SetLight or LightEnable has made it; asking for any other index fails.
    if (!light || it == st_.lights.end())
        return D3DERR_INVALIDCALL;
    *light = it->second;
    return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable)
{
    HRESULT hr = log.Injected(D3DOP_LightEnable);
    if (!hr && index >= MAX_LIGHT_INDEX)
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // Enabling a light never set makes the default one: white, directional, along +z.
        if (!st_.lights.count(index)) {
            D3DLIGHT8 l{};
            l.Type = D3DLIGHT_DIRECTIONAL;
            l.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
            l.Direction = D3DVECTOR{0, 0, 1};
            st_.lights[index] = l;
        }
        // Any nonzero value is stored as TRUE, so GetLightEnable returns exactly TRUE or FALSE,
        // while the log keeps the raw value.
        st_.lightEnabled[index] = enable ? TRUE : FALSE;
    }
    return Rec(D3DOP_LightEnable, hr, {index, (uint32_t)enable});
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable)
{
    auto it = st_.lightEnabled.find(index);
    // The light must exist, but it need not have been switched on or off: one known from SetLight
    // alone reads as FALSE.
    if (!enable || !st_.lights.count(index))
        return D3DERR_INVALIDCALL;
    *enable = it != st_.lightEnabled.end() ? it->second : FALSE;
    return D3D_OK;
}

HRESULT DeviceBase::SetClipPlane(DWORD index, const float* plane)
{
    HRESULT hr = log.Injected(D3DOP_SetClipPlane);
    // There are six planes, 0 to 5. Storing one doesn't enable it, as that is a render state of
    // its own.
    if (!hr && (!plane || index >= 6))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        memcpy(st_.clipPlanes[index], plane, sizeof(st_.clipPlanes[index]));
    return Rec(D3DOP_SetClipPlane, hr, {index});
}

HRESULT DeviceBase::GetClipPlane(DWORD index, float* plane)
{
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    memcpy(plane, st_.clipPlanes[index], sizeof(st_.clipPlanes[index]));
    return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    HRESULT hr = log.Injected(D3DOP_SetRenderState);
    // The state number indexes st_.rs directly, so it has to be below D3DRS_COUNT. Values are
    // stored unchecked, apart from the software processing switch below.
    if (!hr && state >= D3DRS_COUNT)
        hr = D3DERR_INVALIDCALL;
    // Software vertex processing can only be switched on a mixed device.
    if (!hr && state == D3DRS_SOFTWAREVERTEXPROCESSING && value &&
        !(behavior & (D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING)))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.rs[state] = value;
    return Rec(D3DOP_SetRenderState, hr, {state, value});
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || state >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = st_.rs[state];
    return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture8** out)
{
    if (!out || stage >= D3D_MAX_STAGES)
        return D3DERR_INVALIDCALL;
    *out = st_.textures[stage];
    // The caller owns the added reference. An empty stage is no error: it gives D3D_OK and a null
    // pointer.
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    HRESULT hr = log.Injected(D3DOP_SetTexture);
    ResTag* tag = texture ? dynamic_cast<ResTag*>(texture) : nullptr;
    // A null texture is valid and empties the stage. Anything else must carry a tag and belong to
    // this device.
    if (!hr && (stage >= D3D_MAX_STAGES || (texture && (!tag || tag->owner != this))))
        hr = D3DERR_INVALIDCALL;
    if (!hr && texture && tag->resPool == D3DPOOL_SYSTEMMEM)
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // Taking the new reference first matters when the bound texture is set again: if the stage
        // holds the last reference, the opposite order would destroy the texture and then store a
        // dead pointer.
        if (texture)
            texture->AddRef();
        if (st_.textures[stage])
            st_.textures[stage]->Release();
        st_.textures[stage] = texture;
    }
    return Rec(D3DOP_SetTexture, hr, {stage, tag ? tag->resId : 0});
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= D3D_MAX_STAGES || type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = st_.tss[stage][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    HRESULT hr = log.Injected(D3DOP_SetTextureStageState);
    // The state types start at 1, so 0 is refused along with those past the end.
    if (!hr && (stage >= D3D_MAX_STAGES || type == 0 || type >= D3DTSS_COUNT))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.tss[stage][type] = value;
    return Rec(D3DOP_SetTextureStageState, hr, {stage, type, value});
}

HRESULT DeviceBase::ValidateDevice(DWORD* passes)
{
    HRESULT hr = log.Injected(D3DOP_ValidateDevice);
    DWORD n = 1;
    if (!hr && !passes)
        hr = D3DERR_INVALIDCALL;
    // A validate callback from the profile decides both the result and the number of passes.
    // Without one, a valid call reports a single pass.
    if (!hr && validate)
        hr = validate(this, &n, validateUser);
    // On failure the pass count is set to 0, so the caller isn't left with an old number.
    if (passes)
        *passes = hr ? 0 : n;
    return Rec(D3DOP_ValidateDevice, hr, {hr ? 0u : n});
}

// ---- texture palettes ----------------------------------------------------------------------------
HRESULT DeviceBase::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries)
{
    HRESULT hr = log.Injected(D3DOP_SetPaletteEntries);
    if (!hr && (!entries || paletteNumber >= D3D_MAX_PALETTES))
        hr = D3DERR_INVALIDCALL;
    uint32_t first = 0;
    if (!hr) {
        Palette& p = palettes_[paletteNumber];
        memcpy(p.entries, entries, sizeof(p.entries));
        // The stamp rises with each accepted call, even if the colours are the same, so two equal
        // stamps mean the palette wasn't set in between.
        p.stamp = ++paletteStamps_;
        // The first entry is logged packed as flags, red, green, blue: red 1, green 2 and blue 3
        // without flags give 0x00010203.
        first = (uint32_t)entries[0].peFlags << 24 | (uint32_t)entries[0].peRed << 16 |
                (uint32_t)entries[0].peGreen << 8 | entries[0].peBlue;
    }
    return Rec(D3DOP_SetPaletteEntries, hr, {paletteNumber, first});
}

HRESULT DeviceBase::GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries)
{
    auto it = palettes_.find(paletteNumber);
    // Only palettes that were set can be read back; there is no default one.
    if (!entries || it == palettes_.end())
        return D3DERR_INVALIDCALL;
    memcpy(entries, it->second.entries, sizeof(it->second.entries));
    return D3D_OK;
}

HRESULT DeviceBase::SetCurrentTexturePalette(UINT paletteNumber)
{
    HRESULT hr = log.Injected(D3DOP_SetCurrentTexturePalette);
    // The number just has to be in range. A palette may be selected before its entries are set.
    if (!hr && paletteNumber >= D3D_MAX_PALETTES)
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        currentPalette_ = paletteNumber;
    return Rec(D3DOP_SetCurrentTexturePalette, hr, {paletteNumber});
}

HRESULT DeviceBase::GetCurrentTexturePalette(UINT* paletteNumber)
{
    if (!paletteNumber)
        return D3DERR_INVALIDCALL;
    *paletteNumber = currentPalette_;
    return D3D_OK;
}

// ---- drawing -----------------------------------------------------------------------------------
static UINT VertexCount(D3DPRIMITIVETYPE type, UINT prims)
{
    // Ten triangles take 30 vertices as a list but 12 as a strip or fan, where each triangle after
    // the first adds one. An unknown type gives 0, which the draw methods treat as an invalid
    // call.
    switch (type) {
    case D3DPT_POINTLIST:
        return prims;
    case D3DPT_LINELIST:
        return prims * 2;
    case D3DPT_LINESTRIP:
        return prims + 1;
    case D3DPT_TRIANGLELIST:
        return prims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return prims + 2;
    default:
        return 0;
    }
}

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims)
{
    HRESULT hr = log.Injected(D3DOP_DrawPrimitive);
    VertexBuffer* vb = st_.streams[0] ? dynamic_cast<VertexBuffer*>(st_.streams[0]) : nullptr;
    UINT n = VertexCount(type, prims);
    // The range is computed in 64 bits so that start plus count can't wrap. Drawing 12 vertices
    // from 10 at stride 32 needs 22 * 32 = 704 bytes in the buffer. A locked buffer, a stride of 0
    // or a missing vertex shader also stops the call.
    if (!hr && (!st_.inScene || !vb || vb->locked || n == 0 || !st_.vertexShader || st_.strides[0] == 0 ||
                (uint64_t)(start + (uint64_t)n) * st_.strides[0] > vb->bytes.size()))
        hr = D3DERR_INVALIDCALL;
    return Rec(D3DOP_DrawPrimitive, hr, {type, start, prims});
}

HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                         UINT prims)
{
    HRESULT hr = log.Injected(D3DOP_DrawIndexedPrimitive);
    VertexBuffer* vb = st_.streams[0] ? dynamic_cast<VertexBuffer*>(st_.streams[0]) : nullptr;
    IndexBuffer* ib = st_.indices ? dynamic_cast<IndexBuffer*>(st_.indices) : nullptr;
    UINT n = VertexCount(type, prims);
    // Points can't be drawn through indices. Both buffers must be bound and unlocked; their sizes
    // are looked at below, once the pointers are known to be valid.
    if (!hr && (!st_.inScene || !vb || !ib || vb->locked || ib->locked || n == 0 || !st_.vertexShader ||
                type == D3DPT_POINTLIST))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // Twelve 16-bit indices from position 6 need 18 * 2 = 36 bytes. The vertex range is judged
        // by the caller's minIndex and numVertices plus the base from SetIndices; the index values
        // themselves aren't read.
        uint64_t isize = ib->format == D3DFMT_INDEX32 ? 4 : 2;
        if ((startIndex + (uint64_t)n) * isize > ib->bytes.size() ||
            (uint64_t)(st_.baseVertex + (uint64_t)minIndex + numVertices) * st_.strides[0] > vb->bytes.size())
            hr = D3DERR_INVALIDCALL;
    }
    return Rec(D3DOP_DrawIndexedPrimitive, hr, {type, minIndex, numVertices, startIndex, prims, st_.baseVertex});
}

// Drawing from memory leaves stream 0 (and the indices) unset.
HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* vertices, UINT stride)
{
    HRESULT hr = log.Injected(D3DOP_DrawPrimitiveUP);
    // The vertices are checked for a null pointer but not read here, so their memory needs to be
    // valid only as far as a derived device uses it.
    if (!hr && (!st_.inScene || !vertices || stride == 0 || VertexCount(type, prims) == 0 || !st_.vertexShader))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // The buffer's reference is returned before the slot is emptied. After this call
        // DrawPrimitive fails until SetStreamSource binds a buffer again. A refused call leaves
        // the stream bound.
        if (st_.streams[0])
            st_.streams[0]->Release();
        st_.streams[0] = nullptr;
        st_.strides[0] = 0;
    }
    return Rec(D3DOP_DrawPrimitiveUP, hr, {type, prims, stride});
}

HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT prims,
                                           const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                           UINT stride)
{
    HRESULT hr = log.Injected(D3DOP_DrawIndexedPrimitiveUP);
    if (!hr && (!st_.inScene || !vertices || !indices || stride == 0 || VertexCount(type, prims) == 0 ||
                numVertices == 0 || !st_.vertexShader ||
                (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        if (st_.streams[0])
            st_.streams[0]->Release();
        st_.streams[0] = nullptr;
        st_.strides[0] = 0;
        // The indexed form drops the index buffer too, but st_.baseVertex keeps its value.
        if (st_.indices)
            st_.indices->Release();
        st_.indices = nullptr;
    }
    return Rec(D3DOP_DrawIndexedPrimitiveUP, hr, {type, minIndex, numVertices, prims, indexFormat, stride});
}

// ---- shaders and streams ------------------------------------------------------------------------
enum : size_t { MAX_DECL_TOKENS = 4096, MAX_SHADER_TOKENS = SH_MAX_TOKENS };

// Tokens up to and including the end token, or 0 when there is none within max.
static size_t TokenCount(const DWORD* tokens, DWORD end, size_t max)
{
    // The search stops at the first end token, so no word after it is read; the limit ends the
    // search when there is none. An end token at index 5 gives a length of 6.
    for (size_t i = 0; i < max; i++)
        if (tokens[i] == end)
            return i + 1;
    return 0;
}

HRESULT DeviceBase::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage)
{
    HRESULT hr = log.Injected(D3DOP_CreateVertexShader);
    size_t declLen = declaration ? TokenCount(declaration, D3DVSD_END(), MAX_DECL_TOKENS) : 0;
    // The function is walked instruction by instruction: a malformed one is
    // refused here and no word past its end token is read.
    ShProgram prog;
    size_t funcLen = function ? sh_Check(function, MAX_SHADER_TOKENS, &prog, nullptr, 0) : 0;
    // A declaration is required, a function is optional: without one, the handle stands for a
    // declaration alone. A pixel shader passed as the function is refused.
    if (!hr && (!handle || declLen == 0 || (function && (funcLen == 0 || prog.pixel))))
        hr = D3DERR_INVALIDCALL;
    // vs.1.0 and vs.1.1 only, and not above what the adapter has.
    if (!hr && function &&
        (function[0] < D3DVS_VERSION(1, 0) || function[0] > D3DVS_VERSION(1, 1) ||
         (function[0] & 0xFFFF) > (adapterInfo.caps.VertexShaderVersion & 0xFFFF)) &&
        !(usage & D3DUSAGE_SOFTWAREPROCESSING))
        hr = D3DERR_INVALIDCALL;
    DWORD h = 0;
    if (!hr) {
        // Handles of created vertex shaders are odd: counter 3 gives 7. Vertex format codes leave
        // bit 0 clear, so SetVertexShader can tell the two apart by that bit.
        h = (nextShader_++ << 1) | 1;
        VertexShaderRec& rec = vertexShaders_[h];
        // The tokens are copied, so the application may free its arrays once the call returns.
        rec.declaration.assign(declaration, declaration + declLen);
        if (function)
            rec.function.assign(function, function + funcLen);
        rec.usage = usage;
        *handle = h;
    }
    return Rec(D3DOP_CreateVertexShader, hr, {h, (uint32_t)declLen, (uint32_t)funcLen, usage});
}

HRESULT DeviceBase::SetVertexShader(DWORD handle)
{
    HRESULT hr = log.Injected(D3DOP_SetVertexShader);
    // An odd handle must name a created shader. An even one is taken as a vertex format code and
    // stored without a lookup; it leaves the iterator at the end, which skips the constant loading
    // below.
    auto it = (handle & 1) ? vertexShaders_.find(handle) : vertexShaders_.end();
    if (!hr && (handle & 1) && it == vertexShaders_.end())
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.vertexShader = handle;
    // A declaration's D3DVSD_CONST blocks load the constants each time it is set.
    if (!hr && it != vertexShaders_.end()) {
        const std::vector<DWORD>& d = it->second.declaration;
        for (size_t i = 0; i < d.size() && d[i] != D3DVSD_END(); i++) {
            DWORD t = d[i], kind = t >> D3DVSD_TOKENTYPESHIFT;
            size_t words = 0;
            if (kind == D3DVSD_TOKEN_CONSTMEM) {
                // A constant token holds the first register in its low 7 bits and the number of
                // registers in bits 25 to 28. For register 4 and a count of 2, eight words follow,
                // and 32 bytes go to registers 4 and 5.
                DWORD reg = t & 0x7F, count = (t >> 25) & 0xF;
                words = (size_t)count * 4;
                // The data must lie within the stored declaration and the registers within the
                // bank, otherwise the block is skipped without failing the call.
                if (words < d.size() - i && reg + count <= MAX_VS_CONST && count) {
                    memcpy(st_.vsConst[reg], &d[i + 1], words * 4);
                    VertexConstantsLoaded(reg, count);
                }
            } else if (kind == D3DVSD_TOKEN_EXT) {
                // An extension token carries its length in words in bits 24 to 28. Its payload is
                // stepped over, so that data isn't taken for tokens.
                words = (t >> 24) & 0x1F;
            }
            // This passes the payload, and the loop's own increment then passes the token itself.
            i += words;
        }
    }
    return Rec(D3DOP_SetVertexShader, hr, {handle});
}

HRESULT DeviceBase::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = st_.vertexShader;
    return D3D_OK;
}

HRESULT DeviceBase::DeleteVertexShader(DWORD handle)
{
    HRESULT hr = log.Injected(D3DOP_DeleteVertexShader);
    // Erasing returns how many records went, so 0 means an unknown handle. Vertex format codes end
    // here too, as they are not in the map.
    if (!hr && !vertexShaders_.erase(handle))
        hr = D3DERR_INVALIDCALL;
    // Deleting the shader in use unbinds it, so draws are refused until another one is set and no
    // stale handle stays in the state.
    if (!hr && st_.vertexShader == handle)
        st_.vertexShader = 0;
    return Rec(D3DOP_DeleteVertexShader, hr, {handle});
}

static bool ConstRangeOk(const void* data, DWORD reg, DWORD count, DWORD max)
{
    // Subtracting instead of adding keeps a huge count from wrapping. With max 96 and reg 94 there
    // is room for 2, so a count of 4 fails. A count of 0 passes if the pointer and the register
    // are valid.
    return data && reg < max && count <= max - reg;
}

HRESULT DeviceBase::SetConstants(D3DRecOp op, float (*bank)[4], DWORD max, DWORD reg, const void* data, DWORD count)
{
    HRESULT hr = log.Injected(op);
    if (!hr && !ConstRangeOk(data, reg, count, max))
        hr = D3DERR_INVALIDCALL;
    // A register is four floats, or 16 bytes, so a count of 3 copies 48 bytes. Both shader kinds
    // come through here, with op, bank and max telling them apart.
    if (!hr)
        memcpy(bank[reg], data, (size_t)count * 16);
    // However many registers were written, the log gets the four floats of the first one, and none
    // if the call failed or wrote nothing.
    const float* f = (!hr && count) ? bank[reg] : nullptr;
    return Rec(op, hr, {reg, count},
               f ? std::initializer_list<float>{f[0], f[1], f[2], f[3]} : std::initializer_list<float>{});
}

HRESULT DeviceBase::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count)
{
    return SetConstants(D3DOP_SetVertexShaderConstant, st_.vsConst, MAX_VS_CONST, reg, data, count);
}

HRESULT DeviceBase::GetVertexShaderConstant(DWORD reg, void* data, DWORD count)
{
    // The same range rule guards reading; here the pointer is the destination, which needs room
    // for 16 bytes a register.
    if (!ConstRangeOk(data, reg, count, MAX_VS_CONST))
        return D3DERR_INVALIDCALL;
    memcpy(data, st_.vsConst[reg], (size_t)count * 16);
    return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    HRESULT hr = log.Injected(D3DOP_SetStreamSource);
    ResTag* tag = buffer ? dynamic_cast<ResTag*>(buffer) : nullptr;
    // A null buffer is valid and empties the stream. The stride is held to the adapter's limit,
    // but 0 is accepted here and refused later by DrawPrimitive.
    if (!hr && (stream >= MAX_STREAMS || (buffer && (!tag || tag->owner != this)) ||
                stride > adapterInfo.caps.MaxStreamStride))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // As in SetTexture, the new reference is taken before the old one is returned, so that
        // setting the same buffer again to change its stride doesn't destroy it.
        if (buffer)
            buffer->AddRef();
        if (st_.streams[stream])
            st_.streams[stream]->Release();
        st_.streams[stream] = buffer;
        st_.strides[stream] = stride;
    }
    return Rec(D3DOP_SetStreamSource, hr, {stream, tag ? tag->resId : 0, stride});
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride)
{
    if (!buffer || !stride || stream >= MAX_STREAMS)
        return D3DERR_INVALIDCALL;
    *buffer = st_.streams[stream];
    // An empty stream returns D3D_OK with a null buffer, together with the stride stored for it. A
    // buffer that is returned has to be released by the caller.
    if (*buffer)
        (*buffer)->AddRef();
    *stride = st_.strides[stream];
    return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex)
{
    HRESULT hr = log.Injected(D3DOP_SetIndices);
    ResTag* tag = buffer ? dynamic_cast<ResTag*>(buffer) : nullptr;
    if (!hr && buffer && (!tag || tag->owner != this))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        // The reference order protects a buffer that is set again just to change the base index.
        if (buffer)
            buffer->AddRef();
        if (st_.indices)
            st_.indices->Release();
        st_.indices = buffer;
        // The base belongs to the index binding: with a base of 100, index 5 means vertex 105.
        // DrawIndexedPrimitive adds it to its range check and logs it.
        st_.baseVertex = baseVertexIndex;
    }
    return Rec(D3DOP_SetIndices, hr, {tag ? tag->resId : 0, baseVertexIndex});
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex)
{
    if (!buffer || !baseVertexIndex)
        return D3DERR_INVALIDCALL;
    *buffer = st_.indices;
    // The reference added here is the caller's to release; with no index buffer bound, the pointer
    // is null and the call still succeeds.
    if (*buffer)
        (*buffer)->AddRef();
    *baseVertexIndex = st_.baseVertex;
    return D3D_OK;
}

HRESULT DeviceBase::CreatePixelShader(const DWORD* function, DWORD* handle)
{
    HRESULT hr = log.Injected(D3DOP_CreatePixelShader);
    ShProgram prog;
    size_t len = function ? sh_Check(function, MAX_SHADER_TOKENS, &prog, nullptr, 0) : 0;
    // Unlike for vertex shaders the function is required, must be a pixel shader and gets no
    // software exception to the version limit. The length test also refuses a null function, for
    // which len is 0.
    if (!hr && (!handle || len < 2 || !prog.pixel ||
                (function[0] & 0xFFFF) > (adapterInfo.caps.PixelShaderVersion & 0xFFFF)))
        hr = D3DERR_INVALIDCALL;
    DWORD h = 0;
    if (!hr) {
        // Pixel and vertex shaders share one counter but keep separate maps, and pixel handles are
        // the bare number: counter 7 gives pixel handle 7, while a vertex shader would get 15.
        h = nextShader_++;
        pixelShaders_[h].assign(function, function + len);
        *handle = h;
    }
    return Rec(D3DOP_CreatePixelShader, hr, {h, (uint32_t)len});
}

HRESULT DeviceBase::SetPixelShader(DWORD handle)
{
    HRESULT hr = log.Injected(D3DOP_SetPixelShader);
    // Handle 0 is valid and switches pixel shading off; any other value must be one that
    // CreatePixelShader gave out and that hasn't been deleted.
    if (!hr && handle && !pixelShaders_.count(handle))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        st_.pixelShader = handle;
    return Rec(D3DOP_SetPixelShader, hr, {handle});
}

HRESULT DeviceBase::GetPixelShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = st_.pixelShader;
    return D3D_OK;
}

HRESULT DeviceBase::DeletePixelShader(DWORD handle)
{
    HRESULT hr = log.Injected(D3DOP_DeletePixelShader);
    if (!hr && !pixelShaders_.erase(handle))
        hr = D3DERR_INVALIDCALL;
    // As with vertex shaders, deleting the one in use sets the state back to 0, which here means
    // no pixel shader.
    if (!hr && st_.pixelShader == handle)
        st_.pixelShader = 0;
    return Rec(D3DOP_DeletePixelShader, hr, {handle});
}

HRESULT DeviceBase::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count)
{
    return SetConstants(D3DOP_SetPixelShaderConstant, st_.psConst, MAX_PS_CONST, reg, data, count);
}

HRESULT DeviceBase::GetPixelShaderConstant(DWORD reg, void* data, DWORD count)
{
    // Nothing is copied unless the whole range lies inside the pixel shader bank, so a failed call
    // leaves the caller's memory untouched.
    if (!ConstRangeOk(data, reg, count, MAX_PS_CONST))
        return D3DERR_INVALIDCALL;
    memcpy(data, st_.psConst[reg], (size_t)count * 16);
    return D3D_OK;
}
