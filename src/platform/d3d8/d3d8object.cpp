// The Direct3D object: opening Direct3D with the chosen backend, adapter
// questions answered from a profile (the installed recording profile, or the
// OpenGL adapter built from a probe context) and device creation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/d3d8/d3d8impl.h"

// Answers the Direct3D 8 adapter questions from a table of capabilities, formats and modes, and
// creates devices on one of two backends. Direct3DCreate8 settles the backend first, then fills a
// profile: a recording one from the installed or default profile, an OpenGL one from the default
// profile handed to a probe. The object's query methods share one path: ask the log for an
// injected result, validate the arguments, consult the profile, and return through the log.
// CreateDevice runs the same format rules as the queries, through the shared d3d_ helper
// functions. The statics below are read while an object is being opened, so setters must be called
// before Direct3DCreate8 to affect it.
static D3DBackend s_backend = D3DBACKEND_DEFAULT;
static D3DRecProfile s_profile;
static int s_profileSet = 0;

// ---- the capable adapter ------------------------------------------------------------
void d3dtest_CapableCaps(D3DCAPS8* c)
{
    // Clearing first means every capability not named below reads as absent, so a new field or
    // flag is refused until it is added here.
    memset(c, 0, sizeof(*c));
    c->DeviceType = D3DDEVTYPE_HAL;
    c->Caps = D3DCAPS_READ_SCANLINE;
    c->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_CANMANAGERESOURCE |
               D3DCAPS2_DYNAMICTEXTURES;
    c->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                 D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                 D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                 D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                           D3DPMISCCAPS_BLENDOP;
    c->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                    D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                    D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
    c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                   D3DPSHADECAPS_FOGGOURAUD;
    // D3DPTEXTURECAPS_VOLUMEMAP is left out, so d3d_FormatOk refuses volume textures for this
    // adapter. The power-of-two and square-only restriction bits are also left clear, which in
    // Direct3D means those limits do not apply.
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                     D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP |
                     D3DPTEXTURECAPS_ALPHAPALETTE;
    c->TextureFilterCaps = c->CubeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
        D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP |
                  D3DLINECAPS_FOG;
    c->MaxTextureWidth = 2048;
    c->MaxTextureHeight = 2048;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 2048;
    c->MaxAnisotropy = 8;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = -8192.0f;
    c->GuardBandTop = -8192.0f;
    c->GuardBandRight = 8192.0f;
    c->GuardBandBottom = 8192.0f;
    c->StencilCaps = 0xFF;
    c->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c->TextureOpCaps = 0x03FFFFFF;  // every operation up to LERP
    // Eight blend stages can be set up, but the next field allows only four textures to be bound
    // at once.
    c->MaxTextureBlendStages = 8;
    c->MaxSimultaneousTextures = 4;
    c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                              D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c->MaxActiveLights = 8;
    c->MaxUserClipPlanes = 6;
    c->MaxVertexBlendMatrices = 4;
    c->MaxVertexBlendMatrixIndex = 0;
    c->MaxPointSize = 64.0f;
    c->MaxPrimitiveCount = 0xFFFFF;
    c->MaxVertexIndex = 0xFFFFF;
    c->MaxStreams = 16;
    c->MaxStreamStride = 255;
    c->VertexShaderVersion = D3DVS_VERSION(1, 1);
    c->MaxVertexShaderConst = MAX_VS_CONST;
    c->PixelShaderVersion = D3DPS_VERSION(1, 1);
    c->MaxPixelShaderValue = 1.0f;
}

// N is deduced from the braced list, so the stored count cannot disagree with the number of
// entries copied.
template <size_t N>
static void SetFormats(UINT* count, D3DFORMAT* out, const D3DFORMAT (&list)[N])
{
    // Stops the build when a list outgrows the fixed arrays in the profile, instead of overrunning
    // them at run time.
    static_assert(N <= D3DREC_MAX_FORMATS);
    *count = (UINT)N;
    for (size_t i = 0; i < N; i++)
        out[i] = list[i];
}

// Builds a one-adapter profile from scratch. It serves as the recording device when no profile is
// installed, and as the starting point that the OpenGL probe receives.
void d3dtest_DefaultProfile(D3DRecProfile* p)
{
    // The zeroes matter later: modeCount is used as a running index below, null typeMatch and
    // depthMatch select the built-in rules, and a zero refusedBehavior refuses no creation flag.
    memset(p, 0, sizeof(*p));
    p->adapterCount = 1;
    D3DRecAdapter* a = &p->adapters[0];
    D3DADAPTER_IDENTIFIER8* id = &a->identifier;
    snprintf(id->Driver, sizeof(id->Driver), "%s", "kvqrec.drv");
    snprintf(id->Description, sizeof(id->Description), "%s", "Recording Device");
    // Driver versions pack four 16-bit parts into two halves, so these two lines read as
    // 6.14.10.1000.
    id->DriverVersion.HighPart = (6 << 16) | 14;
    id->DriverVersion.LowPart = (10 << 16) | 1000;
    id->DeviceIdentifier = GUID{0x4B565152, 0x4543, 0x4F52, {'D', 'D', 'E', 'V', 'I', 'C', 'E', '0'}};
    id->WHQLLevel = 1;
    d3dtest_CapableCaps(&a->caps);
    a->desktop = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    static const UINT sizes[][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    // Two formats times six sizes gives twelve modes, all the 32-bit ones first. EnumAdapterModes
    // hands them out in this order, so mode 0 is 512x384 X8R8G8B8 and mode 6 is 512x384 R5G6B5.
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& s : sizes)
            a->modes[a->modeCount++] = D3DDISPLAYMODE{s[0], s[1], 60, f};
    // Order counts here: d3d_CheckPresentParams takes the first display format that suits a
    // fullscreen back buffer.
    SetFormats(&a->displayFormatCount, a->displayFormats, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5});
    SetFormats(&a->backBufferFormatCount, a->backBufferFormats,
               {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5});
    SetFormats(&a->depthFormatCount, a->depthFormats, {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16});
    SetFormats(&a->textureFormatCount, a->textureFormats,
               {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                D3DFMT_X4R4G4B4, D3DFMT_A8, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_V8U8, D3DFMT_P8, D3DFMT_DXT1,
                D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5});
    // Bit n stands for n samples. The mask is 0x14, so 2 and 4 samples pass the 1u << ms tests
    // below and 3 samples (0x08) does not.
    a->multisampleMask = (1u << 2) | (1u << 4);
    // 64 shifted left by 20 is 67,108,864 bytes, that is 64 MB.
    a->availableTextureMem = 64u << 20;
}

// ---- backend choice -----------------------------------------------------------------
void d3dtest_SetBackend(D3DBackend backend)
{
    // Takes effect at the next Direct3DCreate8; an object that already exists keeps the backend it
    // was constructed with. D3DBACKEND_DEFAULT hands the choice back to the profile and the
    // environment.
    s_backend = backend;
}

// A program that draws nothing (a dedicated server without a display) gets
// the device that draws nothing: no OpenGL context, no rasteriser threads,
// and no log of its calls (a server runs for days).
static int s_drawsNothing;

// Overrides every other backend choice while set. It also keeps the log off for objects
// constructed from then on, so it has to be set before Direct3DCreate8.
void plat_SetDrawsNothing(int on)
{
    s_drawsNothing = on ? 1 : 0;
}

int plat_DrawsNothing()
{
    return s_drawsNothing;
}

// Settles the backend by precedence: drawing nothing, then an explicit d3dtest_SetBackend, then an
// installed profile, then the environment, then OpenGL. For example, an explicit OpenGL choice
// wins over an installed profile, which is then ignored by Direct3DCreate8.
D3DBackend d3dtest_Backend()
{
    if (s_drawsNothing)
        return D3DBACKEND_RECORD;
    if (s_backend != D3DBACKEND_DEFAULT)
        return s_backend;
    if (s_profileSet)
        return D3DBACKEND_RECORD;
    // The comparison ignores case, so "Record" works too. Any other value, or no variable at all,
    // falls through to OpenGL.
    const char* env = getenv("KVQ_D3D");
    if (env && strcasecmp(env, "record") == 0)
        return D3DBACKEND_RECORD;
    return D3DBACKEND_GL;
}

// Copies the profile, so the caller's structure need not outlive the call. Passing null uninstalls
// it: the old data stays in s_profile but is no longer consulted.
void d3dtest_SetProfile(const D3DRecProfile* profile)
{
    if (profile) {
        s_profile = *profile;
        // Later checks compare adapter numbers against adapterCount alone before indexing
        // adapters, so the count must never exceed the array.
        if (s_profile.adapterCount > D3DREC_MAX_ADAPTERS)
            s_profile.adapterCount = D3DREC_MAX_ADAPTERS;
        s_profileSet = 1;
    } else {
        s_profileSet = 0;
    }
}

// Returns null when the SDK version differs, when the profile says Direct3D is absent, or when the
// OpenGL probe fails. Otherwise the caller receives a new object and gives it up through Release.
IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    D3DBackend backend = d3dtest_Backend();
    D3DRecProfile profile;
    if (backend == D3DBACKEND_RECORD) {
        if (s_profileSet)
            profile = s_profile;
        else
            d3dtest_DefaultProfile(&profile);
        // Lets a recording profile imitate a machine on which Direct3D cannot be opened.
        if (profile.noDirect3D)
            return nullptr;
    } else {
        // The defaults go in before the probe, so any field the probe leaves alone still holds a
        // usable value rather than uninitialised memory.
        d3dtest_DefaultProfile(&profile);
        if (d3dgl_ProbeAdapter(&profile.adapters[0]) != 0)
            return nullptr;
        // The default count of 1 is replaced by the number of displays listed. This count becomes
        // the bound for every adapter check, so it has to stay between 0 and D3DREC_MAX_ADAPTERS.
        profile.adapterCount = (UINT)d3dgl_ListDisplays(profile.adapters, D3DREC_MAX_ADAPTERS);
    }
    return new D3DObject(profile, backend);
}

// ---- the object ----------------------------------------------------------------------
D3DObject::D3DObject(const D3DRecProfile& p, D3DBackend b) : profile(p), backend(b)
{
    // Decided once, at construction: calling plat_SetDrawsNothing later does not switch the log of
    // an existing object.
    log.on = backend == D3DBACKEND_RECORD && !s_drawsNothing;
}

// Clears the back pointer in each listed device so that none is left pointing at freed memory.
// Device code must therefore accept a null d3d.
D3DObject::~D3DObject()
{
    // Devices may outlive the object (ghw_ReleaseD3D releases to zero).
    for (DeviceBase* dev : devices)
        dev->d3d = nullptr;
}

ULONG D3DObject::Release()
{
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG r = --refs_;
    if (r == 0)
        delete this;
    return r;
}

UINT D3DObject::GetAdapterCount()
{
    return profile.adapterCount;
}

// Linear search bounded by both the stated count and the array size, because an installed profile
// may carry a count larger than its array. Returns 0 for an empty list.
static int HasFormat(const D3DFORMAT* list, UINT count, D3DFORMAT f)
{
    for (UINT i = 0; i < count && i < D3DREC_MAX_FORMATS; i++)
        if (list[i] == f)
            return 1;
    return 0;
}

HRESULT D3DObject::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* out)
{
    // A nonzero injected result takes the place of the real answer: validation and the copy are
    // skipped and the output stays untouched. The call still goes through log.Add, and the other
    // logged queries follow the same pattern.
    HRESULT hr = log.Injected(D3DOP_GetAdapterIdentifier);
    if (!hr && (adapter >= profile.adapterCount || !out))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        *out = profile.adapters[adapter].identifier;
        // Changes only the caller's copy; the profile keeps its level for later calls made without
        // the flag.
        if (flags & D3DENUM_NO_WHQL_LEVEL)
            out->WHQLLevel = 0;
    }
    return log.Add(D3DOP_GetAdapterIdentifier, hr, {adapter, flags});
}

// Returns 0 for an unknown adapter and caps the count at the array size. EnumAdapterModes relies
// on both. Unlike most queries here, this one is not logged.
UINT D3DObject::GetAdapterModeCount(UINT adapter)
{
    if (adapter >= profile.adapterCount)
        return 0;
    UINT n = profile.adapters[adapter].modeCount;
    return n > (UINT)D3DREC_MAX_MODES ? (UINT)D3DREC_MAX_MODES : n;
}

HRESULT D3DObject::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out)
{
    HRESULT hr = log.Injected(D3DOP_EnumAdapterModes);
    // No separate adapter check is needed: a bad adapter has a mode count of 0, and every unsigned
    // mode number is >= 0, so the call is refused before the array is touched.
    if (!hr && (!out || mode >= GetAdapterModeCount(adapter)))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        *out = profile.adapters[adapter].modes[mode];
    return log.Add(D3DOP_EnumAdapterModes, hr, {adapter, mode});
}

HRESULT D3DObject::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out)
{
    HRESULT hr = log.Injected(D3DOP_GetAdapterDisplayMode);
    if (!hr && (adapter >= profile.adapterCount || !out))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        *out = profile.adapters[adapter].desktop;
    return log.Add(D3DOP_GetAdapterDisplayMode, hr, {adapter});
}

// Decides whether a display format and a back buffer format can be paired. CheckDeviceType and
// d3d_CheckPresentParams both use it, so what a program is told matches what device creation
// accepts.
HRESULT d3d_TypeOk(const D3DRecAdapter& a, D3DFORMAT display, D3DFORMAT bb, BOOL windowed)
{
    // A window cannot change the desktop's format, so windowed mode demands exactly that format,
    // while fullscreen may use any listed display format.
    if (windowed ? display != a.desktop.Format : !HasFormat(a.displayFormats, a.displayFormatCount, display))
        return D3DERR_NOTAVAILABLE;
    if (!HasFormat(a.backBufferFormats, a.backBufferFormatCount, bb))
        return D3DERR_NOTAVAILABLE;
    // A profile's own typeMatch replaces the built-in rule entirely. Without one, the colour
    // depths must be equal and nonzero, so two formats for which d3d_ColourDepth gives 0 do not
    // match each other.
    int ok = a.typeMatch ? a.typeMatch(display, bb, windowed)
                         : d3d_ColourDepth(display) != 0 && d3d_ColourDepth(display) == d3d_ColourDepth(bb);
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Usage is examined before resource type, and depth-stencil before render target, so a request
// carrying both flags is judged as depth-stencil alone.
HRESULT d3d_FormatOk(const D3DRecAdapter& a, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT f)
{
    // Depth formats are offered for plain surfaces only; asking for a depth texture is refused
    // even when the format is listed.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return type == D3DRTYPE_SURFACE && HasFormat(a.depthFormats, a.depthFormatCount, f) ? D3D_OK
                                                                                             : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (type == D3DRTYPE_CUBETEXTURE && !(a.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
            return D3DERR_NOTAVAILABLE;
        // Render targets are judged by the back buffer list, not the texture list. With the
        // default profile A4R4G4B4 works as a texture but is refused as a render target.
        return HasFormat(a.backBufferFormats, a.backBufferFormatCount, f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    switch (type) {
    case D3DRTYPE_TEXTURE:
        return HasFormat(a.textureFormats, a.textureFormatCount, f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_CUBETEXTURE:
        return (a.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) && HasFormat(a.textureFormats, a.textureFormatCount, f)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VOLUMETEXTURE:
        // Needs both the capability bit and a listed format. The default capabilities lack the
        // bit, so there every volume texture is refused.
        return (a.caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) &&
                       HasFormat(a.textureFormats, a.textureFormatCount, f)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    // A plain surface may hold either a texture format or a back buffer format, so both lists are
    // tried.
    case D3DRTYPE_SURFACE:
        return HasFormat(a.textureFormats, a.textureFormatCount, f) ||
                       HasFormat(a.backBufferFormats, a.backBufferFormatCount, f)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    // The format is not examined for buffers.
    case D3DRTYPE_VERTEXBUFFER:
    case D3DRTYPE_INDEXBUFFER:
        return D3D_OK;
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

// Both formats must be listed; after that a profile's depthMatch may still refuse the combination.
// Without that callback, any listed pair is accepted, whatever the adapter format.
HRESULT d3d_DepthOk(const D3DRecAdapter& a, D3DFORMAT adapterFormat, D3DFORMAT rt, D3DFORMAT depth)
{
    if (!HasFormat(a.depthFormats, a.depthFormatCount, depth) ||
        !HasFormat(a.backBufferFormats, a.backBufferFormatCount, rt))
        return D3DERR_NOTAVAILABLE;
    if (a.depthMatch && !a.depthMatch(adapterFormat, rt, depth))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT D3DObject::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT bb, BOOL windowed)
{
    HRESULT hr = log.Injected(D3DOP_CheckDeviceType);
    // Malformed requests, including any device type other than HAL, give D3DERR_INVALIDCALL. A
    // well-formed request for an unsupported combination gets D3DERR_NOTAVAILABLE from the helper.
    if (!hr && (adapter >= profile.adapterCount || type != D3DDEVTYPE_HAL))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        hr = d3d_TypeOk(profile.adapters[adapter], display, bb, windowed);
    return log.Add(D3DOP_CheckDeviceType, hr, {adapter, type, display, bb, (uint32_t)windowed});
}

HRESULT D3DObject::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                     D3DRESOURCETYPE rtype, D3DFORMAT f)
{
    HRESULT hr = log.Injected(D3DOP_CheckDeviceFormat);
    if (!hr && (adapter >= profile.adapterCount || type != D3DDEVTYPE_HAL))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        const D3DRecAdapter& a = profile.adapters[adapter];
        // The adapter format may be the desktop's or any listed fullscreen format; otherwise the
        // resource format is not looked at.
        if (adapterFormat != a.desktop.Format && !HasFormat(a.displayFormats, a.displayFormatCount, adapterFormat))
            hr = D3DERR_NOTAVAILABLE;
        else
            hr = d3d_FormatOk(a, usage, rtype, f);
    }
    return log.Add(D3DOP_CheckDeviceFormat, hr, {adapter, type, adapterFormat, usage, rtype, f});
}

HRESULT D3DObject::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT f, BOOL windowed,
                                              D3DMULTISAMPLE_TYPE ms)
{
    HRESULT hr = log.Injected(D3DOP_CheckDeviceMultiSampleType);
    // One sample is not a valid request, since no multisampling is expressed by
    // D3DMULTISAMPLE_NONE. The limit of 16 also keeps the shift below within 32 bits.
    if (!hr && (adapter >= profile.adapterCount || type != D3DDEVTYPE_HAL || ms == 1 || ms > 16))
        hr = D3DERR_INVALIDCALL;
    // D3DMULTISAMPLE_NONE succeeds for any format, listed or not.
    if (!hr && ms != D3DMULTISAMPLE_NONE) {
        const D3DRecAdapter& a = profile.adapters[adapter];
        int known = HasFormat(a.backBufferFormats, a.backBufferFormatCount, f) ||
                    HasFormat(a.depthFormats, a.depthFormatCount, f);
        // With the default mask 0x14, 4 samples tests 0x10 and passes, while 3 tests 0x08 and
        // fails. A profile can set multisampleError to choose which failure code is reported.
        if (!known || !(a.multisampleMask & (1u << ms)))
            hr = a.multisampleError ? a.multisampleError : D3DERR_NOTAVAILABLE;
    }
    return log.Add(D3DOP_CheckDeviceMultiSampleType, hr, {adapter, type, f, (uint32_t)windowed, ms});
}

HRESULT D3DObject::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT rt,
                                          D3DFORMAT depth)
{
    HRESULT hr = log.Injected(D3DOP_CheckDepthStencilMatch);
    if (!hr && (adapter >= profile.adapterCount || type != D3DDEVTYPE_HAL))
        hr = D3DERR_INVALIDCALL;
    if (!hr)
        hr = d3d_DepthOk(profile.adapters[adapter], adapterFormat, rt, depth);
    return log.Add(D3DOP_CheckDepthStencilMatch, hr, {adapter, type, adapterFormat, rt, depth});
}

HRESULT D3DObject::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    HRESULT hr = log.Injected(D3DOP_GetDeviceCaps);
    if (!hr && (adapter >= profile.adapterCount || type != D3DDEVTYPE_HAL || !caps))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        *caps = profile.adapters[adapter].caps;
        // The copied capabilities may carry another ordinal, or zero from the default profile, so
        // the number the caller asked about is written over it.
        caps->AdapterOrdinal = adapter;
        caps->DeviceType = type;
    }
    return log.Add(D3DOP_GetDeviceCaps, hr, {adapter, type});
}

// Validates the parameters and fills in defaults in the caller's own structure. Defaults already
// written stay there even if a later check fails. Every refusal is D3DERR_INVALIDCALL, including
// those the helpers report as D3DERR_NOTAVAILABLE.
HRESULT d3d_CheckPresentParams(const D3DRecAdapter& a, D3DPRESENT_PARAMETERS* pp)
{
    if (pp->BackBufferCount == 0)
        pp->BackBufferCount = 1;
    if (pp->BackBufferCount > 3 || pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    // If either dimension is zero, both are replaced: a windowed 1024x0 becomes 640x480, not
    // 1024x480. Fullscreen has to name its size because it must match a mode.
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
        if (!pp->Windowed)
            return D3DERR_INVALIDCALL;
        pp->BackBufferWidth = 640;
        pp->BackBufferHeight = 480;
    }
    if (pp->BackBufferWidth > 8192 || pp->BackBufferHeight > 8192)
        return D3DERR_INVALIDCALL;
    D3DFORMAT display = a.desktop.Format;
    if (pp->Windowed) {
        // Only windowed mode replaces an unknown format with the desktop's; a fullscreen request
        // goes into the search below as it stands.
        if (pp->BackBufferFormat == D3DFMT_UNKNOWN)
            pp->BackBufferFormat = a.desktop.Format;
        if (d3d_TypeOk(a, display, pp->BackBufferFormat, TRUE) != D3D_OK)
            return D3DERR_INVALIDCALL;
    } else {
        // The display mode follows the back buffer's colour depth.
        UINT formats = a.displayFormatCount;
        if (formats > (UINT)D3DREC_MAX_FORMATS)
            formats = (UINT)D3DREC_MAX_FORMATS;
        UINT i = 0;
        // Takes the first display format that pairs with the back buffer, so the order of the
        // profile's list decides between several candidates.
        for (; i < formats; i++)
            if (d3d_TypeOk(a, a.displayFormats[i], pp->BackBufferFormat, FALSE) == D3D_OK)
                break;
        if (i == formats)
            return D3DERR_INVALIDCALL;
        // From here on display is the fullscreen format rather than the desktop's, and the depth
        // check at the end depends on it.
        display = a.displayFormats[i];
        UINT m = 0, count = a.modeCount > (UINT)D3DREC_MAX_MODES ? (UINT)D3DREC_MAX_MODES : a.modeCount;
        // Size must match exactly, but the format only by colour depth, and the refresh rate is
        // not compared. With the default modes, 1152x864 matches nothing and is refused.
        for (; m < count; m++)
            if (a.modes[m].Width == pp->BackBufferWidth && a.modes[m].Height == pp->BackBufferHeight &&
                d3d_ColourDepth(a.modes[m].Format) == d3d_ColourDepth(display))
                break;
        if (m == count)
            return D3DERR_INVALIDCALL;
    }
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) {
        // The range is tested before the shift, as in CheckDeviceMultiSampleType, but the mask
        // alone decides and multisampleError is not used.
        if (pp->MultiSampleType == 1 || pp->MultiSampleType > 16 || !(a.multisampleMask & (1u << pp->MultiSampleType)))
            return D3DERR_INVALIDCALL;
        // Direct3D 8 allows multisampling only with the discard swap effect.
        if (pp->SwapEffect != D3DSWAPEFFECT_DISCARD)
            return D3DERR_INVALIDCALL;
    }
    // AutoDepthStencilFormat is examined only when an automatic depth buffer is requested, so it
    // may hold anything otherwise.
    if (pp->EnableAutoDepthStencil &&
        (d3d_FormatOk(a, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, pp->AutoDepthStencilFormat) != D3D_OK ||
         d3d_DepthOk(a, display, pp->BackBufferFormat, pp->AutoDepthStencilFormat) != D3D_OK))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT D3DObject::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                                D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out)
{
    HRESULT hr = log.Injected(D3DOP_CreateDevice);
    // Cleared before any check, so the caller sees null on every failure, including an injected
    // one.
    if (out)
        *out = nullptr;
    // Isolates the three vertex processing flags. Comparing the result with each single flag below
    // enforces exactly one: no flag, or two together, equals none of them.
    DWORD vp = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                           D3DCREATE_MIXED_VERTEXPROCESSING);
    if (!hr && (adapter >= profile.adapterCount || type != D3DDEVTYPE_HAL || !params || !out ||
                (!focus && !params->hDeviceWindow) ||
                (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
                 vp != D3DCREATE_MIXED_VERTEXPROCESSING)))
        hr = D3DERR_INVALIDCALL;
    // One shared bit is enough to refuse. The adapter index is known to be valid here because the
    // previous check set hr otherwise.
    if (!hr && (behavior & profile.adapters[adapter].refusedBehavior))
        hr = D3DERR_NOTAVAILABLE;
    if (!hr)
        hr = d3d_CheckPresentParams(profile.adapters[adapter], params);
    DeviceBase* dev = nullptr;
    if (!hr) {
        dev = backend == D3DBACKEND_RECORD ? new DeviceBase(this, adapter, focus, behavior)
                                           : d3dgl_NewDevice(this, adapter, focus, behavior);
        // Construction alone does not finish a device; Create does the part that can fail. On
        // failure the reference is released and dev is cleared so that no dead pointer reaches the
        // caller.
        hr = dev->Create(*params);
        if (hr) {
            dev->Release();
            dev = nullptr;
        }
    }
    if (dev)
        *out = dev;
    // Read after d3d_CheckPresentParams, so the log holds the resolved values: a windowed 0x0
    // request that passes is logged as 640x480. Null parameters are logged as zeroes.
    uint32_t w = params ? params->BackBufferWidth : 0, h = params ? params->BackBufferHeight : 0;
    return log.Add(D3DOP_CreateDevice, hr,
                   {adapter, type, behavior, params ? (uint32_t)params->Windowed : 0, w, h,
                    params ? (uint32_t)params->BackBufferFormat : 0,
                    params ? (uint32_t)params->MultiSampleType : 0});
}
