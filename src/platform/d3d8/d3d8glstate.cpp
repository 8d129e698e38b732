// The OpenGL device's state calls: render and stage states, transforms, lights,
// targets, streams, palettes and the vertex and pixel shaders with their
// constants. Each marks what it changed; the draw path sends it to OpenGL.
#include "platform/d3d8/d3d8gldevice.h"

// ---- state setters: the base keeps the values, these note what changed ----
HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The call is noted before the base judges it, so a held list also carries calls the base
    // refuses; the dirty marks below wait for success.
    Note(H_RS, {state, value});
    // Read before the base overwrites it. The bound keeps an out-of-range state from indexing past
    // st_.rs.
    DWORD old = state < D3DRS_COUNT ? st_.rs[state] : 0;
    HRESULT hr = DeviceBase::SetRenderState(state, value);
    // Setting a value again marks nothing, so redundant calls cost no resend at the next draw.
    if (hr || old == value)
        return hr;
    switch (state) {
    case D3DRS_AMBIENT: gen_[G_LIGHT]++; break;
    case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY: gen_[G_FOG]++; break;
    // These are plain numbers, so they only advance a counter; states with no case of their own
    // mark both the key and the GL render state.
    case D3DRS_TEXTUREFACTOR: case D3DRS_ALPHAREF: case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A: case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
        gen_[G_MISC]++;
        break;
    default: keyDirty_ = 1; rsDirty_ = 1; break;
    }
    return hr;
}

HRESULT GLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    Note(H_TSS, {stage, type, value});
    HRESULT hr = DeviceBase::SetTextureStageState(stage, type, value);
    if (hr)
        return hr;
    switch (type) {
    case D3DTSS_ADDRESSU: case D3DTSS_ADDRESSV: case D3DTSS_ADDRESSW: case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER: case D3DTSS_MINFILTER: case D3DTSS_MIPFILTER: case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXANISOTROPY:
        // Bit n stands for stage n: a filter change on stage 2 ORs in 4 and leaves the marks of
        // other stages standing.
        samplerDirty_ |= 1u << stage;
        break;
    // The base keeps the value, but nothing is marked for the draw path.
    case D3DTSS_MAXMIPLEVEL:
        break;
    case D3DTSS_BUMPENVMAT00: case D3DTSS_BUMPENVMAT01: case D3DTSS_BUMPENVMAT10: case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE: case D3DTSS_BUMPENVLOFFSET:
        gen_[G_BUMP]++;
        break;
    default:
        keyDirty_ = 1;
        break;
    }
    return hr;
}

HRESULT GLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    Note(H_TEXTURE, {stage, IdOf(texture)}, nullptr, 0, texture);
    // This must directly follow Note, because held_.back() has to be the entry for this very call.
    // SetStreamSource and SetIndices rely on the same order.
    if (holding_)
        held_.back().texture = texture;
    HRESULT hr = DeviceBase::SetTexture(stage, texture);
    if (!hr)
        keyDirty_ = 1;
    return hr;
}

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m)
{
    // A null matrix is noted with size 0, so no bytes are taken from it; the other setters with a
    // pointer do the same.
    Note(H_TRANSFORM, {state}, m, m ? sizeof *m : 0);
    HRESULT hr = DeviceBase::SetTransform(state, m);
    if (!hr)
        TransformChanged(state);
    return hr;
}

HRESULT GLDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m)
{
    Unheld();  // changes a value rather than setting it
    HRESULT hr = DeviceBase::MultiplyTransform(state, m);
    if (!hr)
        TransformChanged(state);
    return hr;
}

HRESULT GLDevice::SetMaterial(const D3DMATERIAL8* m)
{
    Note(H_MATERIAL, {}, m, m ? sizeof *m : 0);
    HRESULT hr = DeviceBase::SetMaterial(m);
    if (!hr)
        gen_[G_LIGHT]++;
    return hr;
}

HRESULT GLDevice::SetLight(DWORD index, const D3DLIGHT8* l)
{
    Note(H_LIGHT, {index}, l, l ? sizeof *l : 0);
    HRESULT hr = DeviceBase::SetLight(index, l);
    if (!hr) {
        gen_[G_LIGHT]++;
        // A light marks the key as well as the values, where SetMaterial advances only the G_LIGHT
        // counter.
        keyDirty_ = 1;
    }
    return hr;
}

HRESULT GLDevice::LightEnable(DWORD index, BOOL enable)
{
    Note(H_LIGHTON, {index, (uint32_t)enable});
    HRESULT hr = DeviceBase::LightEnable(index, enable);
    if (!hr) {
        gen_[G_LIGHT]++;
        keyDirty_ = 1;
    }
    return hr;
}

HRESULT GLDevice::SetClipPlane(DWORD index, const float* plane)
{
    Note(H_CLIP, {index}, plane, plane ? 4 * sizeof(float) : 0);
    HRESULT hr = DeviceBase::SetClipPlane(index, plane);
    if (!hr)
        gen_[G_XFORM]++;
    return hr;
}

HRESULT GLDevice::SetVertexShader(DWORD handle)
{
    Note(H_VS, {handle});
    HRESULT hr = DeviceBase::SetVertexShader(handle);
    if (!hr)
        keyDirty_ = 1;
    return hr;
}

HRESULT GLDevice::SetRenderTarget(IDirect3DSurface8* rt, IDirect3DSurface8* ds)
{
    Unheld();
    // A held depth or stencil clear belongs to the buffer it was asked of.
    if (!heldClears_.empty() && ctx_) {
        Current();
        FlushHeldClears();
    }
    HRESULT hr = DeviceBase::SetRenderTarget(rt, ds);
    if (!hr) {
        targetFbo_ = 0;
        rsDirty_ = 1;  // depth and stencil tests follow the depth buffer's presence
    }
    return hr;
}

HRESULT GLDevice::BeginScene()
{
    Note(H_BEGIN, {});
    return DeviceBase::BeginScene();
}

HRESULT GLDevice::EndScene()
{
    Note(H_END, {});
    return DeviceBase::EndScene();
}

HRESULT GLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // The limit bounds the rectangle data a noted clear carries: 4096 rectangles of 16 bytes are
    // 64 KB. A larger clear ends the holding instead.
    if (count > 4096)
        Unheld();
    else
        Note(H_CLEAR, {count, flags, color, stencil}, rects, rects ? count * sizeof(D3DRECT) : 0, nullptr, z);
    HRESULT hr = DeviceBase::Clear(count, rects, flags, color, z, stencil);
    if (!hr)
        NoteClear(count, flags);
    return hr;
}

HRESULT GLDevice::SetViewport(const D3DVIEWPORT8* v)
{
    Note(H_VIEWPORT, {}, v, v ? sizeof *v : 0);
    // No mark is set here; a changed viewport comes back through the ViewportChanged hook.
    return DeviceBase::SetViewport(v);
}

HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    Note(H_STREAM, {stream, stride, IdOf(buffer)}, nullptr, 0, buffer);
    if (holding_)
        held_.back().vertices = buffer;
    return DeviceBase::SetStreamSource(stream, buffer, stride);
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex)
{
    Note(H_INDICES, {baseVertexIndex, IdOf(buffer)}, nullptr, 0, buffer);
    if (holding_)
        held_.back().indices = buffer;
    return DeviceBase::SetIndices(buffer, baseVertexIndex);
}

// These change what held draws would read: the held calls are drawn first.
HRESULT GLDevice::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest)
{
    Unheld();
    return DeviceBase::UpdateTexture(source, dest);
}

HRESULT GLDevice::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries)
{
    Unheld();
    return DeviceBase::SetPaletteEntries(paletteNumber, entries);
}

HRESULT GLDevice::SetCurrentTexturePalette(UINT paletteNumber)
{
    Unheld();
    return DeviceBase::SetCurrentTexturePalette(paletteNumber);
}

// ---- shaders ----
// A declaration alone feeds the fixed-function pipeline; with a function
// the program is checked (the base refuses a malformed one), translated
// and its stage compiled here, once per token stream. A translation or
// compile that fails is logged, leaves the handle 0 and answers E_FAIL:
// the caller's no-shader path takes over.
HRESULT GLDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage)
{
    VertexLayout layout;
    size_t n = 0;
    // Stops on the end token, so n is its index and n + 1 the length with it: two tokens and the
    // end give n = 2 and a length of 3. Reaching 4096 means no end was found, and the declaration
    // is refused.
    while (declaration && n < 4096 && declaration[n] != D3DVSD_END())
        n++;
    if (!declaration || n == 4096 || ffp_LayoutFromDeclaration(declaration, n + 1, &layout, !function) != 0)
        return Rec(D3DOP_CreateVertexShader, D3DERR_INVALIDCALL, {0, 0, 0, usage});
    GLShader* shader = nullptr;
    if (function) {
        ShProgram prog;
        size_t len = sh_Check(function, SH_MAX_TOKENS, &prog, nullptr, 0);
        // A length of 0 is a malformed program, and prog.pixel a pixel program given to the vertex
        // call. Both go to the base, so that the refusal is recorded once.
        if (len == 0 || prog.pixel)
            return DeviceBase::CreateVertexShader(declaration, function, handle, usage);  // refuses and records
        // One bit for each input register the declaration feeds: registers 0, 3 and 7 give 1 + 8 +
        // 128 = 137. Pixel shaders pass 0.
        uint32_t inputs = 0;
        for (int i = 0; i < layout.count; i++)
            inputs |= 1u << layout.el[i].reg;
        // Translated before the base makes a handle, so a failure here leaves no handle to take
        // back.
        shader = ShaderFor(function, len, inputs);
        if (!shader)
            return NotTranslated(D3DOP_CreateVertexShader, handle, {0, (uint32_t)(n + 1), (uint32_t)len, usage});
    }
    HRESULT hr = DeviceBase::CreateVertexShader(declaration, function, handle, usage);
    if (!hr) {
        declLayouts_[*handle] = layout;
        // Without a function no entry is made, so a handle found in declLayouts_ but not in
        // vsFuncs_ is a fixed-function declaration.
        if (shader)
            vsFuncs_[*handle] = shader;
    }
    return hr;
}

HRESULT GLDevice::NotTranslated(D3DRecOp op, DWORD* handle, std::initializer_list<uint32_t> args)
{
    if (handle)
        *handle = 0;
    return Rec(op, E_FAIL, args);
}

HRESULT GLDevice::DeleteVertexShader(DWORD handle)
{
    // Held draws may still use this handle, so they go out before it disappears.
    Unheld();
    HRESULT hr = DeviceBase::DeleteVertexShader(handle);
    if (!hr) {
        declLayouts_.erase(handle);
        // Only the handle's entry goes. The GLShader is kept once per token stream, so another
        // handle may point to the same one.
        vsFuncs_.erase(handle);
        keyDirty_ = 1;
    }
    return hr;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* function, DWORD* handle)
{
    ShProgram prog;
    // With a null function len is 0, and the test below stops before it reads the unfilled prog.
    size_t len = function ? sh_Check(function, SH_MAX_TOKENS, &prog, nullptr, 0) : 0;
    if (len == 0 || !prog.pixel)
        return DeviceBase::CreatePixelShader(function, handle);  // refuses and records
    GLShader* shader = ShaderFor(function, len, 0);
    if (!shader)
        return NotTranslated(D3DOP_CreatePixelShader, handle, {0, (uint32_t)len});
    HRESULT hr = DeviceBase::CreatePixelShader(function, handle);
    if (!hr)
        psObjs_[*handle] = shader;
    return hr;
}

HRESULT GLDevice::DeletePixelShader(DWORD handle)
{
    Unheld();
    HRESULT hr = DeviceBase::DeletePixelShader(handle);
    if (!hr) {
        psObjs_.erase(handle);
        keyDirty_ = 1;
    }
    return hr;
}

HRESULT GLDevice::SetPixelShader(DWORD handle)
{
    Note(H_PS, {handle});
    HRESULT hr = DeviceBase::SetPixelShader(handle);
    if (!hr)
        keyDirty_ = 1;
    return hr;
}

HRESULT GLDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count)
{
    // Caps the noted data at 96 registers of 16 bytes, 1536 bytes, and keeps count * 16 from
    // overflowing.
    if (count > MAX_VS_CONST)
        Unheld();
    else
        Note(H_VSCONST, {reg, count}, data, data ? count * 16 : 0);
    HRESULT hr = DeviceBase::SetVertexShaderConstant(reg, data, count);
    // A load of no registers must not reach the range below: reg 10 with count 0 would still pull
    // the low end down to 10.
    if (!hr && count)
        VertexConstantsLoaded(reg, count);
    return hr;
}

// Widens one half-open range [vsDirtyLo_, vsDirtyHi_) over all loads. Loading 4 registers at 4 and
// then 2 at 20 gives [4, 22), which takes in the untouched 8 to 19 too. The base also calls this
// for constants held in a declaration.
void GLDevice::VertexConstantsLoaded(DWORD reg, DWORD count)
{
    constGen_[0]++;
    vsDirtyLo_ = std::min(vsDirtyLo_, (uint32_t)reg);
    vsDirtyHi_ = std::max(vsDirtyHi_, (uint32_t)(reg + count));
}

HRESULT GLDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count)
{
    if (count > MAX_PS_CONST)
        Unheld();
    else
        Note(H_PSCONST, {reg, count}, data, data ? count * 16 : 0);
    HRESULT hr = DeviceBase::SetPixelShaderConstant(reg, data, count);
    // Pixel constants keep no range, just a counter: constGen_[0] is for vertex constants,
    // constGen_[1] for pixel constants.
    if (!hr)
        constGen_[1]++;
    return hr;
}

// Rows of every framebuffer here run top first, as Direct3D's do: the
// generated programs flip y, so texture data goes up and comes back
// unflipped and only the final copy into the window turns it over.
void GLDevice::ViewportChanged()
{
    // Advanced even without a context, so the change is not lost; with one, the viewport also goes
    // to OpenGL at once.
    gen_[G_VP]++;
    if (!ctx_)
        return;
    Current();
    const D3DVIEWPORT8& v = st_.viewport;
    gl.Viewport((GLint)v.X, (GLint)v.Y, (GLsizei)v.Width, (GLsizei)v.Height);
    gl.DepthRange(v.MinZ, v.MaxZ);
}

// Every shadowed value unknown: the next draw sends them all.
void GLDevice::Invalidate()
{
    // A bytewise fill, so sh_ must stay plain data: a container or other object with a constructor
    // among its members would be destroyed by it.
    memset(&sh_, 0xFF, sizeof(sh_));
    rsDirty_ = 1;
}

void GLDevice::StatesReset()
{
    Invalidate();
    keyDirty_ = 1;
    // One bit for each of stages 0 to 7.
    samplerDirty_ = 0xFF;
    targetFbo_ = 0;
    // Counters are advanced, not zeroed: a zeroed one could equal a number remembered from before
    // the reset and hide the change.
    for (uint32_t& g : gen_)
        g++;
    ViewportChanged();
}
