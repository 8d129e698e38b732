// Draw settings, fog, clear, snapshot and the render-state shadow.
#include "gfx/ghwstate.h"

#include <cmath>
#include <cstring>

#include "gfx/gtex.h"

// Setters record wanted values in GhwDrawSettings or in the slots of Ghw.m_RenderState, and
// ghw_ApplyRenderStates later sends the Direct3D 8 device the slots that differ from the copy last
// sent. The alpha test's function and reference and the fog bank's figures bypass that shadow and
// go to the device at once. Clearing borrows the stencil slot and applies pending states first. A
// snapshot copies the render target to a lockable surface and passes its pixels through the gamma
// ramp.
GhwSettings GhwDrawSettings;

// SetRenderState takes a DWORD, and float states expect the float's bit pattern in it: 1.0f must
// go out as 0x3F800000, while a plain cast would send 1.
static DWORD FloatBits(float f)
{
    DWORD d;
    memcpy(&d, &f, sizeof(d));
    return d;
}

void ghw_SetFogColor(uint32_t color)
{
    GhwDrawSettings.fogColor = color;
    // The slot reaches the device at the next ghw_ApplyRenderStates, while the copy in the
    // settings is what ghw_SetFogMode returns to for its variant 0.
    Ghw.m_RenderState[GHW_SLOT_FOGCOLOR] = (int32_t)color;
}

void ghw_SetClearColor(uint32_t color)
{
    GhwDrawSettings.clearColor = color;
}

void ghw_SetDrawColor(uint32_t color)
{
    GhwDrawSettings.drawColor = color;
}

void ghw_SetClearDepth(float depth)
{
    GhwDrawSettings.clearDepth = depth;
}

void ghw_SetDrawDepth(float depth)
{
    GhwDrawSettings.drawDepth = depth;
}

uint32_t ghw_SetTextureFactor(uint32_t value)
{
    GhwDrawSettings.textureFactor = value;
    return value;
}

// The sign picks the side that passes: 128 keeps pixels with alpha above 128, and -128 keeps those
// at 128 or below. Whether the test runs at all is decided separately by GHW_SLOT_ALPHATEST.
// Without a device the value is dropped, not remembered.
void ghw_SetAlphaTest(int32_t value)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d)
        return;
    if (value >= 0) {
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        d->SetRenderState(D3DRS_ALPHAREF, (DWORD)value);
    } else {
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_ALPHAREF, 0u - (DWORD)value);  // no overflow at INT32_MIN
    }
}

// The previous material is returned so that a caller can put it back afterwards.
GMaterial* ghw_SetDrawMaterial(GMaterial* material)
{
    GMaterial* old = GhwDrawSettings.drawMaterial;
    GhwDrawSettings.drawMaterial = material;
    return old;
}

// Slots count from 1 here but from 0 in the arrays. The value -1 switches the override off, so it
// can never itself be an override value. A slot out of range changes nothing and returns -1.
int ghw_SetOverride(int slot, intptr_t value)
{
    if (slot < 1 || slot > GHW_OVERRIDES)
        return -1;
    Ghw.m_OverrideOn[slot - 1] = value != -1;
    Ghw.m_Override[slot - 1] = value;
    return 0;
}

void ghw_SetCullFlip(int flag)
{
    Ghw.m_CullFlip = flag;
}

// ---- the shadow ------------------------------------------------------------------------
struct StencilMode
{
    DWORD func, op;
};
// The row is the value of GHW_SLOT_STENCIL, and its op is used for both the fail and the pass
// case. The reference is sent as 0, and Direct3D compares reference against stored value, so
// D3DCMP_LESS in rows 4 and 5 passes where the stencil is not zero.
static const StencilMode kStencilModes[6] = {
    {D3DCMP_ALWAYS, D3DSTENCILOP_KEEP},    {D3DCMP_ALWAYS, D3DSTENCILOP_REPLACE},
    {D3DCMP_ALWAYS, D3DSTENCILOP_INCRSAT}, {D3DCMP_ALWAYS, D3DSTENCILOP_DECRSAT},
    {D3DCMP_LESS, D3DSTENCILOP_REPLACE},   {D3DCMP_LESS, D3DSTENCILOP_KEEP},
};

void ghw_ApplyRenderStates()
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d)
        return;
    const int32_t* s = Ghw.m_RenderState;
    const int32_t* sent = Ghw.m_RenderStateSent;
    const int all = Ghw.m_ResendAll;
    // m_ResendAll makes every slot count as changed. It is needed whenever the device's states no
    // longer match m_RenderStateSent, since equal slots are otherwise skipped.
    auto changed = [&](int slot) { return all || s[slot] != sent[slot]; };

    if (changed(GHW_SLOT_ZWRITE))
        d->SetRenderState(D3DRS_ZWRITEENABLE, s[GHW_SLOT_ZWRITE] != 0);
    // Depth testing is turned off by an always-passing compare, which leaves depth writes working,
    // whereas disabling the depth buffer would stop them too. A new m_DepthCompare alone is not
    // noticed: it goes out when this slot changes or everything is resent.
    if (changed(GHW_SLOT_ZTEST))
        d->SetRenderState(D3DRS_ZFUNC, s[GHW_SLOT_ZTEST] ? (DWORD)Ghw.m_DepthCompare : (DWORD)D3DCMP_ALWAYS);
    if (changed(GHW_SLOT_FOG))
        d->SetRenderState(D3DRS_FOGENABLE, s[GHW_SLOT_FOG] != 0);
    if (changed(GHW_SLOT_ALPHATEST))
        d->SetRenderState(D3DRS_ALPHATESTENABLE, s[GHW_SLOT_ALPHATEST] != 0);
    if (changed(GHW_SLOT_SPECULAR))
        d->SetRenderState(D3DRS_SPECULARENABLE, s[GHW_SLOT_SPECULAR] != 0);
    if (changed(GHW_SLOT_TFACTOR))
        d->SetRenderState(D3DRS_TEXTUREFACTOR, (DWORD)s[GHW_SLOT_TFACTOR]);
    if (changed(GHW_SLOT_CULL))
        d->SetRenderState(D3DRS_CULLMODE, (DWORD)s[GHW_SLOT_CULL]);
    for (DWORD stage = 0; stage < 4; stage++) {
        int slot = GHW_SLOT_FILTER0 + (int)stage;
        if (!changed(slot))
            continue;
        DWORD f = s[slot] ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, f);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, f);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    }
    for (DWORD stage = 0; stage < 4; stage++) {
        int slot = GHW_SLOT_CLAMP0 + (int)stage;
        if (!changed(slot))
            continue;
        DWORD a = s[slot] ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        d->SetTextureStageState(stage, D3DTSS_ADDRESSU, a);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSV, a);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSW, a);
    }
    // A mode outside the table (a stray override value) sends nothing.
    int32_t mode = s[GHW_SLOT_STENCIL];
    if (Ghw.m_StencilBits && changed(GHW_SLOT_STENCIL) && mode >= 0 && mode < 6) {
        d->SetRenderState(D3DRS_STENCILFUNC, kStencilModes[mode].func);
        d->SetRenderState(D3DRS_STENCILREF, 0);
        d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
        if (mode == 0)
            d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        d->SetRenderState(D3DRS_STENCILFAIL, kStencilModes[mode].op);
        d->SetRenderState(D3DRS_STENCILPASS, kStencilModes[mode].op);
    }
    if (changed(GHW_SLOT_FOGCOLOR))
        d->SetRenderState(D3DRS_FOGCOLOR, (DWORD)s[GHW_SLOT_FOGCOLOR]);
    // This must follow the comparisons above, which need the old copy. Slots that sent nothing are
    // recorded too, so after a stencil mode outside the table, a return to the earlier valid mode
    // counts as a change and is sent again.
    memcpy(Ghw.m_RenderStateSent, Ghw.m_RenderState, sizeof(Ghw.m_RenderStateSent));
    Ghw.m_ResendAll = 0;
}

// ---- clear and snapshot ---------------------------------------------------------------------
int ghw_Clear(const int32_t* rect, int flags)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d)
        return -1;
    // Stencil mode 1 writes the reference 0 wherever the clear reaches.
    Ghw.m_RenderState[GHW_SLOT_STENCIL] = 1;
    ghw_ApplyRenderStates();
    // The low two bits match D3DCLEAR_TARGET (1) and D3DCLEAR_ZBUFFER (2), so 3 clears both.
    // Stencil is added by the buffer's own bits and not by the caller, as Direct3D rejects that
    // flag when there is no stencil buffer.
    DWORD what = (DWORD)flags & 3u;
    if (Ghw.m_StencilBits)
        what |= D3DCLEAR_STENCIL;
    D3DRECT r;
    if (rect) {
        r.x1 = rect[0];
        r.y1 = rect[1];
        r.x2 = rect[2];
        r.y2 = rect[3];
    }
    HRESULT hr = d->Clear(rect ? 1 : 0, rect ? &r : nullptr, what, GhwDrawSettings.clearColor,
                          GhwDrawSettings.clearDepth, 0);
    // This resets the shadow alone. The device stays in mode 1 until the next
    // ghw_ApplyRenderStates, which sees 0 against the sent 1 and sends mode 0.
    Ghw.m_RenderState[GHW_SLOT_STENCIL] = 0;
    return hr == D3D_OK ? 0 : -1;
}

// 5 or 6 bits widened to 8 by repeating the top bits.
static uint32_t Widen5(uint32_t v)
{
    // 31 becomes 248 + 7 = 255 and 16 becomes 128 + 4 = 132, so full intensity stays full and 0
    // stays 0.
    return v * 8 + v / 4;
}

static uint32_t Widen6(uint32_t v)
{
    // 63 becomes 252 + 3 = 255 and 32 becomes 128 + 2 = 130.
    return v * 4 + v / 16;
}

// One pixel as 0x00RRGGBB before gamma, or -1 for a format we do not read.
static int64_t ReadPixel(D3DFORMAT format, const uint8_t* p)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        uint32_t v;
        memcpy(&v, p, 4);
        return v & 0xFFFFFF;
    }
    case D3DFMT_R5G6B5: {
        uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8;
        return Widen5(v >> 11) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8;
        return Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
    }
    default:
        return -1;
    }
}

// Keep this list in step with ReadPixel. CopySnapshot relies on the 0 to leave early; a format
// known only here would get -1 from ReadPixel, which the masks would turn into 255 in each
// channel.
static int BytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 2;
    default:
        return 0;
    }
}

// Copies rows of the locked image into pixels; returns nothing, stops after
// `capacity` pixels. The rectangle is clipped to the surface so that a
// rectangle past its edge never reads outside the lock.
static void CopySnapshot(const D3DLOCKED_RECT& lr, const D3DSURFACE_DESC& desc, int32_t x0, int32_t y0, int32_t w,
                         int32_t h, uint32_t* pixels, int32_t capacity)
{
    int bpp = BytesPerPixel(desc.Format);
    if (!bpp || !lr.pBits)
        return;
    // Moving the left edge inside takes the cut part off the width: x0 = -10 with w = 100 becomes
    // x0 = 0 with w = 90. A rectangle wholly outside ends with a width or height of zero or less,
    // and the loops do not run.
    if (x0 < 0) {
        w += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h += y0;
        y0 = 0;
    }
    if ((int64_t)x0 + w > (int64_t)desc.Width)
        w = (int32_t)desc.Width - x0;
    if ((int64_t)y0 + h > (int64_t)desc.Height)
        h = (int32_t)desc.Height - y0;
    const D3DGAMMARAMP* ramp = ghw_GetGammaRamp();
    // Output is packed with no gap between rows, using the clipped width, so a rectangle that was
    // cut yields shorter rows than the caller asked for.
    int32_t n = 0;
    for (int32_t y = 0; y < h; y++) {
        // Rows are found by Pitch, since a locked surface may pad its rows beyond width times
        // bytes per pixel.
        const uint8_t* row = (const uint8_t*)lr.pBits + (int64_t)(y0 + y) * lr.Pitch + (int64_t)x0 * bpp;
        for (int32_t x = 0; x < w; x++) {
            if (n >= capacity)
                return;
            int64_t v = ReadPixel(desc.Format, row + (int64_t)x * bpp);
            // Ramp entries are 16 bits wide, and the shift keeps their top 8: 0xFFFF gives 255.
            // The surface holds values from before the ramp, so this step makes the pixels match
            // what the ramp shows.
            uint32_t r = ramp->red[(v >> 16) & 255] >> 8;
            uint32_t g = ramp->green[(v >> 8) & 255] >> 8;
            uint32_t b = ramp->blue[v & 255] >> 8;
            pixels[n++] = r << 16 | g << 8 | b;
        }
    }
}

// A result of 0 means that the copy could be locked. It does not tell how many pixels were
// written, and with a mode other than 1 none are.
int ghw_TakeSnapshot(const int32_t* rect, uint32_t* pixels, int32_t capacity, int mode)
{
    if (!pixels || capacity <= 0)
        return -1;
    ghw_Log("Taking Snapshot\n");
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d)
        return -1;
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* copy = nullptr;
    D3DSURFACE_DESC desc;
    int rc = -1;
    if (d->GetRenderTarget(&target) != D3D_OK || !target)
        return -1;
    // The order matters: the description sizes the copy, and the copy must exist before CopyRects
    // fills it. It uses the target's own format because CopyRects does not convert. The detour is
    // needed as a render target itself may not be lockable.
    if (target->GetDesc(&desc) == D3D_OK && d->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy) == D3D_OK &&
        copy && d->CopyRects(target, nullptr, 0, copy, nullptr) == D3D_OK) {
        D3DLOCKED_RECT lr;
        if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            rc = 0;
            int32_t x0 = 0, y0 = 0, w = 0, h = 0;
            D3DVIEWPORT8 vp;
            if (rect) {
                x0 = rect[0];
                y0 = rect[1];
                w = rect[2] - rect[0];
                h = rect[3] - rect[1];
            } else if (d->GetViewport(&vp) == D3D_OK) {
                w = (int32_t)vp.Width;
                h = (int32_t)vp.Height;
            }
            if (mode == 1)
                CopySnapshot(lr, desc, x0, y0, w, h, pixels, capacity);
            copy->UnlockRect();
        }
    }
    // The copy can exist even though a later step failed, so it is released outside the block
    // above. GetRenderTarget added a reference to the target, which is given back here on either
    // outcome.
    if (copy)
        copy->Release();
    target->Release();
    return rc;
}

// ---- fog --------------------------------------------------------------------------------------
// 0 bank A, 1 bank B, 2 no fog, 3 none of them (modes 12 and up, and -1).
static int FogBank(int32_t mode)
{
    // The unsigned cast turns negative modes into huge numbers, so one comparison sends both -1
    // and 12 to bank 3.
    uint32_t m = (uint32_t)mode;
    return m < 12 ? (int)(m / 4) : 3;
}

// A mode below 12 holds two choices: the bank is mode / 4 and the colour variant is mode & 3. Mode
// 6 is thus bank 1 with variant 2, the black 0xFF000000.
void ghw_SetFogMode(int32_t mode)
{
    int bank = FogBank(mode);
    IDirect3DDevice8* d = ghw_GetDevice();
    // The bank's figures are sent only on a move from a different bank. After ghw_SetFogRange, the
    // new range therefore reaches the device once a call enters that bank from another one, not by
    // repeating the same mode. Bank 3 sends nothing.
    if (d && bank != FogBank(GhwDrawSettings.fogMode)) {
        if (bank < 2) {
            const GhwFogBank& b = GhwDrawSettings.fogBank[bank];
            d->SetRenderState(D3DRS_FOGTABLEMODE, (DWORD)b.tableMode);
            d->SetRenderState(D3DRS_FOGVERTEXMODE, (DWORD)b.vertexMode);
            d->SetRenderState(D3DRS_FOGSTART, FloatBits(b.start));
            d->SetRenderState(D3DRS_FOGEND, FloatBits(b.end));
            d->SetRenderState(D3DRS_FOGDENSITY, FloatBits(b.density));
            d->SetRenderState(D3DRS_RANGEFOGENABLE, (DWORD)b.rangeFog);
        } else if (bank == 2) {
            d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        }
    }
    if (bank < 3) {
        // Entry 0 is never read, as variant 0 takes the colour set by ghw_SetFogColor. The choice
        // goes into the shadow slot and waits for the next ghw_ApplyRenderStates.
        static const uint32_t kVariant[4] = {0, 0xFF7F7F7Fu, 0xFF000000u, 0xFFFFFFFFu};
        uint32_t variant = (uint32_t)mode & 3;
        Ghw.m_RenderState[GHW_SLOT_FOGCOLOR] =
            (int32_t)(variant == 0 ? GhwDrawSettings.fogColor : kVariant[variant]);
    }
    GhwDrawSettings.fogMode = mode;
}

// This fills the two banks without touching the device. Equal start and end would make linear fog
// divide by zero, so that case stores 1000 to 1001 instead. Otherwise bank B reaches three times
// as far: a linear 100 to 500 becomes 100 to 1500 there.
void ghw_SetFogRange(float start, float end, int linear)
{
    GhwFogBank* a = &GhwDrawSettings.fogBank[0];
    GhwFogBank* b = &GhwDrawSettings.fogBank[1];
    if (start == end) {
        *a = GhwFogBank{D3DFOG_NONE, D3DFOG_LINEAR, 1000.0f, 1001.0f, 0.0f, 0};
        *b = *a;
    } else if (linear) {
        *a = GhwFogBank{D3DFOG_NONE, D3DFOG_LINEAR, start, end, 0.0f, 1};
        *b = GhwFogBank{D3DFOG_NONE, D3DFOG_LINEAR, start, end * 3.0f, 0.0f, 1};
    } else {
        // Exponential fog reaches 1/64 at the end distance (bank A) and at
        // three times that distance (bank B).
        const float ln64 = logf(64.0f);
        a->tableMode = b->tableMode = D3DFOG_NONE;
        a->vertexMode = b->vertexMode = D3DFOG_EXP;
        // Direct3D's exponential fog is 1 / e^(distance * density). With end = 416, ln64 of about
        // 4.159 gives a density near 0.01, and at 416 the factor is 1/64. The start argument plays
        // no part here, and the banks' start and end fields keep their old values, which this fog
        // type ignores.
        a->density = ln64 / end;
        b->density = ln64 / (3.0f * end);
        a->rangeFog = b->rangeFog = 0;
    }
}

// Kinds 4 to 7 map to the ghw_GetMemory arguments 5, 8, 9 and 4, so the two numberings must not be
// mixed. Kind 3 and unknown kinds give 0.
int32_t ghw_GetStat(int kind)
{
    switch (kind) {
    case 1:
        return gtex_TotalBytes();
    case 2:
        return gtex_FrameDistinctBytes();
    case 4:
        return ghw_GetMemory(5);
    case 5:
        return ghw_GetMemory(8);
    case 6:
        return ghw_GetMemory(9);
    case 7:
        return ghw_GetMemory(4);
    default:
        return 0;
    }
}
