// The test side of the Direct3D layer: call logs as text, forced failures and
// states, resource ids.
#include "platform/d3d8/d3d8impl.h"

#include <cstdio>
#include <string>

// Turns recorded calls into readable text and gives tests a handle on the state inside Direct3D
// objects. Callers pass plain interface pointers; a dynamic_cast finds the implementation base
// that holds the call log, the device state or the resource id. The log functions read, clear or
// switch that log and queue forced failures in it, while the device functions read or set fields
// of the device. A null pointer, or an object without the wanted base, gives 0, nullptr or no
// effect instead of an error.
static const char* const kOpNames[] = {
    "None", "GetAdapterIdentifier", "GetAdapterDisplayMode", "EnumAdapterModes", "CheckDeviceType",
    "CheckDeviceFormat", "CheckDeviceMultiSampleType", "CheckDepthStencilMatch", "GetDeviceCaps", "CreateDevice",
    "TestCooperativeLevel", "ResourceManagerDiscardBytes", "Reset", "Present", "GetBackBuffer", "SetGammaRamp",
    "CreateTexture", "CreateCubeTexture", "CreateVertexBuffer", "CreateIndexBuffer", "CreateRenderTarget",
    "CreateDepthStencilSurface", "CreateImageSurface", "CopyRects", "UpdateTexture", "GetFrontBuffer",
    "SetRenderTarget", "GetRenderTarget", "GetDepthStencilSurface", "BeginScene", "EndScene", "Clear",
    "SetTransform", "MultiplyTransform", "SetViewport", "GetViewport", "SetMaterial", "SetLight", "LightEnable",
    "SetClipPlane", "SetRenderState", "SetTexture", "SetTextureStageState", "ValidateDevice", "DrawPrimitive",
    "DrawIndexedPrimitive", "DrawPrimitiveUP", "DrawIndexedPrimitiveUP", "CreateVertexShader", "SetVertexShader",
    "DeleteVertexShader", "SetVertexShaderConstant", "SetStreamSource", "SetIndices", "CreatePixelShader",
    "SetPixelShader", "DeletePixelShader", "SetPixelShaderConstant", "LockRect", "UnlockRect", "Lock", "Unlock",
    "SetPaletteEntries", "SetCurrentTexturePalette",
};
// The array takes its length from its initialisers, so a missing name fails here instead of
// leaving a null entry. Only the count is checked: names must also stand in the order of D3DRecOp,
// because the operation number is the index.
static_assert(sizeof(kOpNames) / sizeof(kOpNames[0]) == D3DOP_COUNT, "one name per operation");

// A number outside the enum gives "?", so the result can always be used as a string.
const char* d3dtest_OpName(D3DRecOp op)
{
    return (op >= 0 && op < D3DOP_COUNT) ? kOpNames[op] : "?";
}

struct StateName
{
    uint32_t value;
    const char* name;
};

// Searched by value, so the order of entries is free. A state without an entry still prints, as
// its number.
static const StateName kRenderStates[] = {
    {D3DRS_ZENABLE, "ZENABLE"}, {D3DRS_FILLMODE, "FILLMODE"}, {D3DRS_SHADEMODE, "SHADEMODE"},
    {D3DRS_LINEPATTERN, "LINEPATTERN"}, {D3DRS_ZWRITEENABLE, "ZWRITEENABLE"},
    {D3DRS_ALPHATESTENABLE, "ALPHATESTENABLE"}, {D3DRS_LASTPIXEL, "LASTPIXEL"}, {D3DRS_SRCBLEND, "SRCBLEND"},
    {D3DRS_DESTBLEND, "DESTBLEND"}, {D3DRS_CULLMODE, "CULLMODE"}, {D3DRS_ZFUNC, "ZFUNC"},
    {D3DRS_ALPHAREF, "ALPHAREF"}, {D3DRS_ALPHAFUNC, "ALPHAFUNC"}, {D3DRS_DITHERENABLE, "DITHERENABLE"},
    {D3DRS_ALPHABLENDENABLE, "ALPHABLENDENABLE"}, {D3DRS_FOGENABLE, "FOGENABLE"},
    {D3DRS_SPECULARENABLE, "SPECULARENABLE"}, {D3DRS_ZVISIBLE, "ZVISIBLE"}, {D3DRS_FOGCOLOR, "FOGCOLOR"},
    {D3DRS_FOGTABLEMODE, "FOGTABLEMODE"}, {D3DRS_FOGSTART, "FOGSTART"}, {D3DRS_FOGEND, "FOGEND"},
    {D3DRS_FOGDENSITY, "FOGDENSITY"}, {D3DRS_EDGEANTIALIAS, "EDGEANTIALIAS"}, {D3DRS_ZBIAS, "ZBIAS"},
    {D3DRS_RANGEFOGENABLE, "RANGEFOGENABLE"}, {D3DRS_STENCILENABLE, "STENCILENABLE"},
    {D3DRS_STENCILFAIL, "STENCILFAIL"}, {D3DRS_STENCILZFAIL, "STENCILZFAIL"}, {D3DRS_STENCILPASS, "STENCILPASS"},
    {D3DRS_STENCILFUNC, "STENCILFUNC"}, {D3DRS_STENCILREF, "STENCILREF"}, {D3DRS_STENCILMASK, "STENCILMASK"},
    {D3DRS_STENCILWRITEMASK, "STENCILWRITEMASK"}, {D3DRS_TEXTUREFACTOR, "TEXTUREFACTOR"}, {D3DRS_WRAP0, "WRAP0"},
    {D3DRS_WRAP1, "WRAP1"}, {D3DRS_WRAP2, "WRAP2"}, {D3DRS_WRAP3, "WRAP3"}, {D3DRS_WRAP4, "WRAP4"},
    {D3DRS_WRAP5, "WRAP5"}, {D3DRS_WRAP6, "WRAP6"}, {D3DRS_WRAP7, "WRAP7"}, {D3DRS_CLIPPING, "CLIPPING"},
    {D3DRS_LIGHTING, "LIGHTING"}, {D3DRS_AMBIENT, "AMBIENT"}, {D3DRS_FOGVERTEXMODE, "FOGVERTEXMODE"},
    {D3DRS_COLORVERTEX, "COLORVERTEX"}, {D3DRS_LOCALVIEWER, "LOCALVIEWER"},
    {D3DRS_NORMALIZENORMALS, "NORMALIZENORMALS"}, {D3DRS_DIFFUSEMATERIALSOURCE, "DIFFUSEMATERIALSOURCE"},
    {D3DRS_SPECULARMATERIALSOURCE, "SPECULARMATERIALSOURCE"},
    {D3DRS_AMBIENTMATERIALSOURCE, "AMBIENTMATERIALSOURCE"},
    {D3DRS_EMISSIVEMATERIALSOURCE, "EMISSIVEMATERIALSOURCE"}, {D3DRS_VERTEXBLEND, "VERTEXBLEND"},
    {D3DRS_CLIPPLANEENABLE, "CLIPPLANEENABLE"}, {D3DRS_SOFTWAREVERTEXPROCESSING, "SOFTWAREVERTEXPROCESSING"},
    {D3DRS_POINTSIZE, "POINTSIZE"}, {D3DRS_POINTSIZE_MIN, "POINTSIZE_MIN"},
    {D3DRS_POINTSPRITEENABLE, "POINTSPRITEENABLE"}, {D3DRS_POINTSCALEENABLE, "POINTSCALEENABLE"},
    {D3DRS_POINTSCALE_A, "POINTSCALE_A"}, {D3DRS_POINTSCALE_B, "POINTSCALE_B"},
    {D3DRS_POINTSCALE_C, "POINTSCALE_C"}, {D3DRS_MULTISAMPLEANTIALIAS, "MULTISAMPLEANTIALIAS"},
    {D3DRS_MULTISAMPLEMASK, "MULTISAMPLEMASK"}, {D3DRS_PATCHEDGESTYLE, "PATCHEDGESTYLE"},
    {D3DRS_PATCHSEGMENTS, "PATCHSEGMENTS"}, {D3DRS_DEBUGMONITORTOKEN, "DEBUGMONITORTOKEN"},
    {D3DRS_POINTSIZE_MAX, "POINTSIZE_MAX"}, {D3DRS_INDEXEDVERTEXBLENDENABLE, "INDEXEDVERTEXBLENDENABLE"},
    {D3DRS_COLORWRITEENABLE, "COLORWRITEENABLE"}, {D3DRS_TWEENFACTOR, "TWEENFACTOR"}, {D3DRS_BLENDOP, "BLENDOP"},
    {D3DRS_POSITIONORDER, "POSITIONORDER"}, {D3DRS_NORMALORDER, "NORMALORDER"},
};

static const StateName kStageStates[] = {
    {D3DTSS_COLOROP, "COLOROP"}, {D3DTSS_COLORARG1, "COLORARG1"}, {D3DTSS_COLORARG2, "COLORARG2"},
    {D3DTSS_ALPHAOP, "ALPHAOP"}, {D3DTSS_ALPHAARG1, "ALPHAARG1"}, {D3DTSS_ALPHAARG2, "ALPHAARG2"},
    {D3DTSS_BUMPENVMAT00, "BUMPENVMAT00"}, {D3DTSS_BUMPENVMAT01, "BUMPENVMAT01"},
    {D3DTSS_BUMPENVMAT10, "BUMPENVMAT10"}, {D3DTSS_BUMPENVMAT11, "BUMPENVMAT11"},
    {D3DTSS_TEXCOORDINDEX, "TEXCOORDINDEX"}, {D3DTSS_ADDRESSU, "ADDRESSU"}, {D3DTSS_ADDRESSV, "ADDRESSV"},
    {D3DTSS_BORDERCOLOR, "BORDERCOLOR"}, {D3DTSS_MAGFILTER, "MAGFILTER"}, {D3DTSS_MINFILTER, "MINFILTER"},
    {D3DTSS_MIPFILTER, "MIPFILTER"}, {D3DTSS_MIPMAPLODBIAS, "MIPMAPLODBIAS"}, {D3DTSS_MAXMIPLEVEL, "MAXMIPLEVEL"},
    {D3DTSS_MAXANISOTROPY, "MAXANISOTROPY"}, {D3DTSS_BUMPENVLSCALE, "BUMPENVLSCALE"},
    {D3DTSS_BUMPENVLOFFSET, "BUMPENVLOFFSET"}, {D3DTSS_TEXTURETRANSFORMFLAGS, "TEXTURETRANSFORMFLAGS"},
    {D3DTSS_ADDRESSW, "ADDRESSW"}, {D3DTSS_COLORARG0, "COLORARG0"}, {D3DTSS_ALPHAARG0, "ALPHAARG0"},
    {D3DTSS_RESULTARG, "RESULTARG"},
};

// N is deduced from the array, so both state tables share this linear search without passing a
// length. nullptr tells the caller to print the number instead.
template <size_t N>
static const char* FindName(const StateName (&table)[N], uint32_t v)
{
    for (const StateName& s : table)
        if (s.value == v)
            return s.name;
    return nullptr;
}

// Builds the whole text first and copies it out at the end, so truncation is decided in one place.
// For SetRenderState with a[0] = D3DRS_ZFUNC and a[1] = 4, the first argument is found in the
// table and the second stays a number: "SetRenderState(ZFUNC,4)".
int d3dtest_CallText(const D3DRecCall* c, char* out, size_t cap)
{
    // Here out is left unwritten, unlike the -1 for a cut text, which still leaves a terminated
    // string.
    if (!c || !out || cap == 0)
        return -1;
    std::string text = d3dtest_OpName(c->op);
    text += '(';
    // The second bound is the size of a[]; a larger argCount must not read past it.
    for (int i = 0; i < c->argCount && i < 8; i++) {
        const char* name = nullptr;
        // The state is the first argument of SetRenderState but the second of
        // SetTextureStageState, where the stage comes first. Only the state is named; its value
        // stays a number.
        if (c->op == D3DOP_SetRenderState && i == 0)
            name = FindName(kRenderStates, c->a[0]);
        else if (c->op == D3DOP_SetTextureStageState && i == 1)
            name = FindName(kStageStates, c->a[1]);
        if (i) text += ',';
        // Arguments are unsigned, so a recorded -1 appears as 4294967295.
        text += name ? std::string(name) : std::to_string(c->a[i]);
    }
    for (int i = 0; i < c->floatCount && i < 4; i++) {
        char arg[48];
        // %g keeps six significant digits and drops trailing zeros: 1.0f becomes "1". Floats that
        // differ only beyond that give the same text.
        snprintf(arg, sizeof(arg), "%g", (double)c->f[i]);
        // The first float needs a comma only when integers came before it: one integer 5 and
        // floats 0.5 and 1 give "5,0.5,1".
        if (i || c->argCount) text += ',';
        text += arg;
    }
    text += ')';
    // Any code other than D3D_OK is shown, even a non-zero success code.
    if (c->result != D3D_OK) {
        char tail[24];
        snprintf(tail, sizeof(tail), " -> 0x%08X", (uint32_t)c->result);
        text += tail;
    }
    // A cut call still gives the text that fits.
    snprintf(out, cap, "%s", text.c_str());
    // The terminator needs a byte too: the 23 characters of "SetRenderState(ZFUNC,4)" need a cap
    // of 24, and a cap of 23 loses the closing bracket and returns -1.
    return text.size() < cap ? 0 : -1;
}

static Logged* LoggedOf(IUnknown* object)
{
    return object ? dynamic_cast<Logged*>(object) : nullptr;
}

size_t d3dtest_CallCount(IUnknown* object)
{
    Logged* l = LoggedOf(object);
    return l ? l->log.calls.size() : 0;
}

// The pointer leads into the log itself, so copy the record if it is needed after
// d3dtest_ClearCalls or further recorded calls.
const D3DRecCall* d3dtest_Call(IUnknown* object, size_t index)
{
    Logged* l = LoggedOf(object);
    return (l && index < l->log.calls.size()) ? &l->log.calls[index] : nullptr;
}

// Drops only the records; the recording switch stays as it was.
void d3dtest_ClearCalls(IUnknown* object)
{
    if (Logged* l = LoggedOf(object))
        l->log.calls.clear();
}

// Calls already in the log are kept when recording is switched off.
void d3dtest_RecordCalls(IUnknown* object, int on)
{
    if (Logged* l = LoggedOf(object))
        l->log.on = on;
}

void d3dtest_FailNext(IUnknown* object, D3DRecOp op, HRESULT hr, int count)
{
    if (Logged* l = LoggedOf(object))
        l->log.Fail(op, hr, count);
}

static DeviceBase* DeviceOf(IDirect3DDevice8* device)
{
    return device ? dynamic_cast<DeviceBase*>(device) : nullptr;
}

// The state is stored unchecked.
void d3dtest_SetCooperativeLevel(IDirect3DDevice8* device, HRESULT state)
{
    if (DeviceBase* d = DeviceOf(device))
        d->cooperative = state;
}

// 0 also comes back for an object that carries no resource id, not just for a null pointer.
uint32_t d3dtest_ResourceId(IUnknown* resource)
{
    ResTag* tag = resource ? dynamic_cast<ResTag*>(resource) : nullptr;
    return tag ? tag->resId : 0;
}

int d3dtest_LiveResources(IDirect3DDevice8* device, int pool)
{
    DeviceBase* d = DeviceOf(device);
    return d ? d->LiveCount(pool) : 0;
}

// Points at the device's own member, so it must not be used after the device is destroyed.
const D3DPRESENT_PARAMETERS* d3dtest_PresentParams(IDirect3DDevice8* device)
{
    DeviceBase* d = DeviceOf(device);
    return d ? &d->params : nullptr;
}

int d3dtest_IsRecording(IDirect3DDevice8* device)
{
    DeviceBase* d = DeviceOf(device);
    return d ? d->recording : 0;
}

uint32_t d3dtest_PresentCount(IDirect3DDevice8* device)
{
    DeviceBase* d = DeviceOf(device);
    return d ? d->presentCount : 0;
}
