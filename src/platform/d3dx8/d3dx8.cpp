// The D3DX texture calls over the device's own interface: textures sized for
// the device, surfaces filled through their locks, mip chains filtered here.
#include "platform/d3dx8/d3dx8.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3dx8/dximage.h"
#include "platform/files/files.h"

// Creates textures and fills their surfaces from memory, other surfaces or image files. An image
// is decoded first, then a texture is made with a size and format fitted to the device, and each
// face is handled as a chain of level surfaces: levels the file supplies are written, the rest
// filtered from the level above. Pixels travel between formats as 32-bit words, while matching
// formats and sizes can be copied row by row. Surfaces taken from a texture are counted
// references, so every path that collects them has to release them, and a texture that fails to
// fill is released too.
static UINT Pow2Up(UINT v)
{
    UINT p = 1;
    // The bound at 1 << 30 keeps the loop finite: for a v above 1 << 31, p would shift out to 0
    // and never reach it. A v of 0 gives 1.
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

static int FormatUsable(IDirect3DDevice8* dev, D3DFORMAT f, DWORD usage, D3DPOOL pool, D3DRESOURCETYPE type)
{
    // Filling and filtering go through the converter, so a format it cannot read is refused
    // whatever the device says. System memory and scratch textures skip the device's check.
    if (!dximg_CanRead(f)) return 0;
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) return 1;
    IDirect3D8* d3d = nullptr;
    D3DDISPLAYMODE mode = {};
    D3DDEVICE_CREATION_PARAMETERS cp = {};
    if (dev->GetDirect3D(&d3d) != D3D_OK || !d3d) return 1; // nothing to ask: let creation decide
    int ok = dev->GetDisplayMode(&mode) == D3D_OK && dev->GetCreationParameters(&cp) == D3D_OK
        && d3d->CheckDeviceFormat(cp.AdapterOrdinal, cp.DeviceType, mode.Format, usage, type, f) == D3D_OK;
    // GetDirect3D handed out a counted reference, which must be given back on success and failure
    // alike.
    d3d->Release();
    return ok;
}

// The format asked for, or the nearest one the device takes.
static D3DFORMAT PickFormat(
    IDirect3DDevice8* dev, D3DFORMAT f, DWORD usage, D3DPOOL pool, D3DRESOURCETYPE type)
{
    if (f == D3DFMT_UNKNOWN || (UINT)f == D3DX_DEFAULT) f = D3DFMT_A8R8G8B8;
    if (FormatUsable(dev, f, usage, pool, type)) return f;
    const D3DFORMAT fallbacks[] = { D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5 };
    for (D3DFORMAT g : fallbacks)
        if (FormatUsable(dev, g, usage, pool, type)) return g;
    // When no fallback passes either, the request goes on unchanged and the creation call gives
    // the verdict.
    return f;
}

// The steps build on each other: defaults, rounding up, clamping, then squaring. On a power-of-two
// device with a 256 limit, 300 x 100 becomes 512 x 128, then 256 x 128, and 256 x 256 if it must
// be square. Squaring comes last so that it takes the larger of two sides already within their
// limits.
static void FitSize(const D3DCAPS8& caps, UINT* w, UINT* h, int cube)
{
    if (*w == 0 || *w == D3DX_DEFAULT) *w = 256;
    if (*h == 0 || *h == D3DX_DEFAULT) *h = 256;
    DWORD pow2 = cube ? D3DPTEXTURECAPS_CUBEMAP_POW2 : D3DPTEXTURECAPS_POW2;
    if (caps.TextureCaps & pow2) {
        *w = Pow2Up(*w);
        *h = Pow2Up(*h);
    }
    if (caps.MaxTextureWidth && *w > caps.MaxTextureWidth) *w = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight && *h > caps.MaxTextureHeight) *h = caps.MaxTextureHeight;
    if (cube || (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)) *w = *h = *w > *h ? *w : *h;
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format,
    D3DPOOL pool, IDirect3DTexture8** out)
{
    // Cleared before any check, so a caller that ignores the result finds NULL and not a stale
    // pointer.
    if (out) *out = nullptr;
    if (!dev || !out) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps = {};
    if (dev->GetDeviceCaps(&caps) != D3D_OK) return D3DERR_INVALIDCALL;
    FitSize(caps, &w, &h, 0);
    // To CreateTexture, 0 levels means the full chain down to 1 x 1. A device without mipmaps gets
    // one level, even when the caller named a count.
    if (levels == D3DX_DEFAULT) levels = 0;
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) levels = 1;
    format = PickFormat(dev, format, usage, pool, D3DRTYPE_TEXTURE);
    return dev->CreateTexture(w, h, levels, usage, format, pool, out);
}

// ---- surfaces -----------------------------------------------------------------------------
// Pixels as 32-bit words, in blocks left unset: each is written whole before
// it is read (the conversions below and the resampling write every word),
// so a texture's load does not zero and fault in memory it overwrites.
using Words = std::unique_ptr<uint32_t[]>;

static Words NewWords(UINT w, UINT h)
{
    // The product is taken in size_t so that large sides do not wrap in 32 bits. An empty picture
    // still gets one word, so the pointer can be passed on.
    const size_t n = (size_t)w * h;
    return Words(new uint32_t[n > 0 ? n : 1]);
}

// Packed rows as words; a format the converter does not know reads as zeroes.
static void ToWords(D3DFORMAT f, const uint8_t* src, size_t pitch, UINT w, UINT h, const PALETTEENTRY* pal,
    uint32_t* out)
{
    if (dximg_ToArgb(f, src, pitch, w, h, pal, out) != 0) memset(out, 0, (size_t)w * h * sizeof *out);
}

// A surface's whole contents as 32-bit words.
static HRESULT ReadSurface(IDirect3DSurface8* s, const PALETTEENTRY* pal, Words* out, D3DSURFACE_DESC* desc)
{
    if (s->GetDesc(desc) != D3D_OK || !dximg_CanRead(desc->Format)) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr;
    // The lock is taken before the words are allocated, so a failed read leaves the caller's block
    // as it was.
    if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return D3DERR_INVALIDCALL;
    *out = NewWords(desc->Width, desc->Height);
    ToWords(desc->Format, (const uint8_t*)lr.pBits, (size_t)lr.Pitch, desc->Width, desc->Height, pal,
        out->get());
    s->UnlockRect();
    return D3D_OK;
}

static void ApplyKey(uint32_t* px, UINT w, UINT h, D3DCOLOR key)
{
    // A key of 0 means no keying. The whole word is compared, alpha included: 0xFF00FF00 clears
    // opaque green but leaves 0x8000FF00 alone.
    if (!key) return;
    for (size_t i = 0, n = (size_t)w * h; i < n; i++)
        if (px[i] == key) px[i] = 0;
}

static int RectOk(const RECT& r, UINT w, UINT h)
{
    // The sign tests come before the casts, which would turn a negative edge into a huge one.
    // Empty and inverted rectangles fail.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && (UINT)r.right <= w
        && (UINT)r.bottom <= h;
}

// Fills a rectangle of a surface from sw x sh words, scaled with the filter.
static HRESULT WriteSurface(
    IDirect3DSurface8* s, const RECT* destRect, const uint32_t* px, UINT sw, UINT sh, DWORD filter)
{
    D3DSURFACE_DESC d;
    if (!s || s->GetDesc(&d) != D3D_OK || !dximg_CanWrite(d.Format)) return D3DERR_INVALIDCALL;
    RECT r = destRect ? *destRect : RECT { 0, 0, (LONG)d.Width, (LONG)d.Height };
    if (!RectOk(r, d.Width, d.Height)) return D3DERR_INVALIDCALL;
    // A block is the smallest piece that can be written, so the rectangle has to start on a
    // multiple of 4 both ways.
    if (dximg_IsBlockFormat(d.Format) && (r.left % 4 || r.top % 4)) return D3DERR_INVALIDCALL;
    UINT dw = (UINT)(r.right - r.left), dh = (UINT)(r.bottom - r.top);
    // At the same size every filter is a copy: the words go in as they are.
    Words scaled;
    if (dw != sw || dh != sh) {
        if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE;
        scaled = NewWords(dw, dh);
        dximg_Resample(px, sw, sh, scaled.get(), dw, dh, filter);
        // From here px points into the scaled block, which stays alive until the function returns.
        px = scaled.get();
    }
    D3DLOCKED_RECT lr;
    // With a rectangle, pBits is already its top left corner, so the conversion writes from there
    // without an offset.
    if (s->LockRect(&lr, destRect ? &r : nullptr, 0) != D3D_OK) return D3DERR_INVALIDCALL;
    dximg_FromArgb(d.Format, px, dw, dh, (uint8_t*)lr.pBits, (size_t)lr.Pitch);
    s->UnlockRect();
    return D3D_OK;
}

// Packed rows of one format straight into a surface of the same format and size.
static HRESULT CopyBits(IDirect3DSurface8* s, const uint8_t* bits, size_t pitch, UINT w, UINT h, D3DFORMAT f)
{
    D3DLOCKED_RECT lr;
    if (s->LockRect(&lr, nullptr, 0) != D3D_OK) return D3DERR_INVALIDCALL;
    // For block formats a row is a row of blocks, so there are fewer rows than h. Source and
    // surface step by their own pitches, as a locked surface may pad its rows.
    size_t row = dximg_RowBytes(f, w), rows = dximg_RowCount(f, h);
    for (size_t y = 0; y < rows; y++)
        memcpy((uint8_t*)lr.pBits + y * (size_t)lr.Pitch, bits + y * pitch, row);
    s->UnlockRect();
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette,
    const RECT* destRect, const void* src, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY* srcPalette,
    const RECT* srcRect, DWORD filter, D3DCOLOR colorKey)
{
    (void)destPalette;
    // The source rectangle is required, unlike the destination's: a bare pointer has no size, and
    // the caller answers for the memory holding every row down to the rectangle's bottom.
    if (!dest || !src || !srcRect || !dximg_CanRead(srcFormat)) return D3DERR_INVALIDCALL;
    const RECT& r = *srcRect;
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > DXIMG_MAX_SIDE
        || r.bottom > DXIMG_MAX_SIDE)
        return D3DERR_INVALIDCALL;
    if (dximg_IsBlockFormat(srcFormat) && (r.left % 4 || r.top % 4)) return D3DERR_INVALIDCALL;
    UINT w = (UINT)(r.right - r.left), h = (UINT)(r.bottom - r.top);
    // The pitch must reach the right edge, not just span the width: a 32-bit rectangle from 90 to
    // 100 needs 400 bytes, not 40.
    if (srcPitch < dximg_RowBytes(srcFormat, (UINT)r.right)) return D3DERR_INVALIDCALL;
    // Rows of blocks count from the block row that holds the rectangle's top.
    const uint8_t* first = (const uint8_t*)src + dximg_RowCount(srcFormat, (UINT)r.top) * srcPitch
        + dximg_RowBytes(srcFormat, (UINT)r.left);
    // 32-bit texels onto a whole surface of their own format and size: the
    // way through words would give back every byte as it was (the images
    // the menus load first all come so).
    D3DSURFACE_DESC dd;
    // A colour key rules the shortcut out because it changes pixels. If GetDesc fails here, the
    // general path below runs into the same call and reports the error.
    if (srcFormat == D3DFMT_A8R8G8B8 && !colorKey && !destRect && dest->GetDesc(&dd) == D3D_OK
        && dd.Format == srcFormat && dd.Width == w && dd.Height == h)
        return CopyBits(dest, first, srcPitch, w, h, srcFormat);
    Words px = NewWords(w, h);
    ToWords(srcFormat, first, srcPitch, w, h, srcPalette, px.get());
    // Keying comes before any scaling: a filter would blend the key colour into its neighbours,
    // and the mixed words would no longer match.
    ApplyKey(px.get(), w, h, colorKey);
    return WriteSurface(dest, destRect, px.get(), w, h, filter);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette,
    const RECT* destRect, IDirect3DSurface8* src, const PALETTEENTRY* srcPalette, const RECT* srcRect,
    DWORD filter, D3DCOLOR colorKey)
{
    (void)destPalette;
    if (!dest || !src) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC sd, dd;
    if (src->GetDesc(&sd) != D3D_OK || dest->GetDesc(&dd) != D3D_OK) return D3DERR_INVALIDCALL;
    // The same texels in the same format move unchanged (no re-coding of blocks).
    if (!destRect && !srcRect && !colorKey && sd.Format == dd.Format && sd.Width == dd.Width
        && sd.Height == dd.Height && dximg_CanRead(sd.Format)) {
        D3DLOCKED_RECT lr;
        if (src->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return D3DERR_INVALIDCALL;
        // The rows wait in a buffer so that the source is unlocked before the destination is
        // locked. The two locks are never held together, which matters if both are levels of one
        // texture or the same surface.
        std::vector<uint8_t> bits(dximg_LevelBytes(sd.Format, sd.Width, sd.Height));
        size_t row = dximg_RowBytes(sd.Format, sd.Width);
        for (size_t y = 0; y < dximg_RowCount(sd.Format, sd.Height); y++)
            memcpy(bits.data() + y * row, (const uint8_t*)lr.pBits + y * (size_t)lr.Pitch, row);
        src->UnlockRect();
        return CopyBits(dest, bits.data(), row, dd.Width, dd.Height, dd.Format);
    }
    Words px;
    // The whole surface is decoded and the rectangle cut out afterwards, so a source in a block
    // format may start at any texel here.
    if (ReadSurface(src, srcPalette, &px, &sd) != D3D_OK) return D3DERR_INVALIDCALL;
    RECT r = srcRect ? *srcRect : RECT { 0, 0, (LONG)sd.Width, (LONG)sd.Height };
    if (!RectOk(r, sd.Width, sd.Height)) return D3DERR_INVALIDCALL;
    UINT w = (UINT)(r.right - r.left), h = (UINT)(r.bottom - r.top);
    // WriteSurface takes words with no gap between rows, so a part narrower than the surface has
    // to be packed first.
    Words part = NewWords(w, h);
    for (UINT y = 0; y < h; y++)
        memcpy(&part[(size_t)y * w], &px[(size_t)(r.top + (LONG)y) * sd.Width + (size_t)r.left], (size_t)w * 4);
    ApplyKey(part.get(), w, h, colorKey);
    return WriteSurface(dest, destRect, part.get(), w, h, filter);
}

// ---- chains ----------------------------------------------------------------------------------
// Level i + 1 from level i of a chain of surfaces.
static HRESULT FilterChain(
    std::vector<IDirect3DSurface8*>& surfaces, UINT first, DWORD filter, const PALETTEENTRY* pal)
{
    if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_BOX;
    HRESULT hr = D3D_OK;
    // Each pass reads the level the pass before it wrote, so level `first` must be filled on entry
    // and the order cannot change. With first = 0, level 1 comes from 0 and level 2 from 1. The
    // first failure ends the chain and leaves the smaller levels untouched.
    for (size_t i = first + 1; hr == D3D_OK && i < surfaces.size(); i++) {
        Words px;
        D3DSURFACE_DESC d;
        hr = ReadSurface(surfaces[i - 1], pal, &px, &d);
        if (hr == D3D_OK) hr = WriteSurface(surfaces[i], nullptr, px.get(), d.Width, d.Height, filter);
    }
    return hr;
}

static void ReleaseAll(std::vector<IDirect3DSurface8*>& surfaces)
{
    // Gives back the references that TextureSurfaces collected; the emptied list makes a second
    // call harmless.
    for (IDirect3DSurface8* s : surfaces)
        if (s) s->Release();
    surfaces.clear();
}

static HRESULT TextureSurfaces(IDirect3DBaseTexture8* t, UINT face, std::vector<IDirect3DSurface8*>* out)
{
    // The surfaces are appended in level order, so an index in the list is the level number when
    // it starts empty. The face counts only for cube textures.
    UINT n = t->GetLevelCount();
    for (UINT l = 0; l < n; l++) {
        IDirect3DSurface8* s = nullptr;
        HRESULT hr = t->GetType() == D3DRTYPE_CUBETEXTURE
            ? static_cast<IDirect3DCubeTexture8*>(t)->GetCubeMapSurface((D3DCUBEMAP_FACES)face, l, &s)
            : static_cast<IDirect3DTexture8*>(t)->GetSurfaceLevel(l, &s);
        if (hr != D3D_OK) {
            // References taken before the failure are released here, so the caller gets either the
            // full chain or an empty list.
            ReleaseAll(*out);
            return hr;
        }
        out->push_back(s);
    }
    return D3D_OK;
}

HRESULT D3DXFilterTexture(
    IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter)
{
    if (!texture) return D3DERR_INVALIDCALL;
    D3DRESOURCETYPE type = texture->GetType();
    // Volume textures must stop here: TextureSurfaces casts whatever is not a cube to a 2D
    // texture.
    if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_CUBETEXTURE) return D3DERR_INVALIDCALL;
    if (srcLevel == D3DX_DEFAULT) srcLevel = 0;
    if (srcLevel >= texture->GetLevelCount()) return D3DERR_INVALIDCALL;
    HRESULT hr = D3D_OK;
    // A cube's faces are filtered one by one, each as a chain of its own with no blending across
    // edges. The level's surfaces are released before the next face, also when filtering failed.
    for (UINT face = 0; hr == D3D_OK && face < (type == D3DRTYPE_CUBETEXTURE ? 6u : 1u); face++) {
        std::vector<IDirect3DSurface8*> chain;
        hr = TextureSurfaces(texture, face, &chain);
        if (hr == D3D_OK) hr = FilterChain(chain, srcLevel, filter, palette);
        ReleaseAll(chain);
    }
    return hr;
}

// ---- from image files -----------------------------------------------------------------------
static int HasAlpha(const DxImage& img)
{
    // Other formats count as having alpha without a look at their texels. For this one, alpha is
    // each fourth byte, and a single value below 255 settles it.
    if (img.format != D3DFMT_A8R8G8B8) return 1;
    const std::vector<uint8_t>& d = img.data[0];
    for (size_t i = 3; i < d.size(); i += 4)
        if (d[i] != 255) return 1;
    return 0;
}

static void FillInfo(const DxImage& img, D3DXIMAGE_INFO* info)
{
    if (!info) return;
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = 1;
    info->MipLevels = img.levels;
    // A DDS file reports its own format. Other images report X8R8G8B8 when all their alpha is 255,
    // the same choice the 2D texture call makes for an unnamed format.
    info->Format = img.fileFormat == D3DXIFF_DDS ? img.format
        : HasAlpha(img)                          ? D3DFMT_A8R8G8B8
                                                 : D3DFMT_X8R8G8B8;
    info->ResourceType = img.faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info->ImageFileFormat = img.fileFormat;
}

// Fills the levels of one face from the image: the file's levels where they
// fit, the rest filtered down.
static HRESULT FillFace(std::vector<IDirect3DSurface8*>& chain, const DxImage& img, UINT face, DWORD filter,
    DWORD mipFilter, D3DCOLOR key)
{
    HRESULT hr = D3D_OK;
    UINT filled = 0;
    for (UINT l = 0; hr == D3D_OK && l < chain.size() && l < img.levels; l++) {
        D3DSURFACE_DESC d;
        if (chain[l]->GetDesc(&d) != D3D_OK) return D3DERR_INVALIDCALL;
        UINT w = img.LevelWidth(l), h = img.LevelHeight(l);
        // Only level 0 may be scaled. A 300 x 200 file in a 512 x 256 texture has a 150 x 100
        // level 1 where 256 x 128 is needed, so the loop stops and that level is filtered from the
        // scaled level 0.
        if (l > 0 && (d.Width != w || d.Height != h)) break;
        const std::vector<uint8_t>& bits = img.Level(face, l);
        // The straight copy keeps compressed blocks as the file has them. A colour key or any
        // difference in format or size sends the level through words.
        if (d.Format == img.format && d.Width == w && d.Height == h && !key)
            hr = CopyBits(chain[l], bits.data(), dximg_RowBytes(img.format, w), w, h, img.format);
        else {
            Words px = NewWords(w, h);
            ToWords(img.format, bits.data(), dximg_RowBytes(img.format, w), w, h, nullptr, px.get());
            ApplyKey(px.get(), w, h, key);
            hr = WriteSurface(chain[l], nullptr, px.get(), w, h, filter);
        }
        filled = l + 1;
    }
    // filled - 1 is the last level written from the file, and filtering goes on from there. A file
    // with 3 fitting levels in a chain of 9 supplies 0 to 2, and 3 to 8 are computed.
    if (hr == D3D_OK && filled < chain.size())
        hr = FilterChain(chain, filled - 1, mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter, nullptr);
    return hr;
}

static HRESULT DecodeFile(const void* data, UINT size, DxImage* img)
{
    // Missing or empty input is a bad call; bytes the decoder rejects are reported as invalid data
    // instead.
    if (!data || !size) return D3DERR_INVALIDCALL;
    std::string err;
    return dximg_Decode(data, size, img, &err) == 0 ? (HRESULT)D3D_OK : (HRESULT)D3DXERR_INVALIDDATA;
}

// The common start of the texture-from-file calls: no result yet, and the
// file decoded.
template <class T>
static HRESULT StartFromFile(IDirect3DDevice8* dev, const void* data, UINT size, DxImage* img, T** out)
{
    if (out) *out = nullptr;
    if (!dev || !out) return D3DERR_INVALIDCALL;
    return DecodeFile(data, size, img);
}

static UINT LevelsWanted(UINT levels, const DxImage& img, D3DFORMAT format)
{
    // Without a count from the caller, the file's own is kept if it has several levels and the
    // format stays the same: a 3-level file gives 3 levels. Otherwise 0 asks for a full chain.
    if (levels == D3DX_DEFAULT || levels == 0)
        return img.levels > 1 && (format == D3DFMT_UNKNOWN || format == img.format) ? img.levels : 0;
    return levels;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* dev, const void* data, UINT size, UINT width,
    UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
    D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DTexture8** out)
{
    (void)palette;
    DxImage img;
    HRESULT hr = StartFromFile(dev, data, size, &img, out);
    if (hr != D3D_OK) return hr;
    // The info is filled before the texture exists, so it describes the file even when creation
    // fails later. It gives the file's size, not the fitted one.
    FillInfo(img, info);
    if (width == 0 || width == D3DX_DEFAULT) width = img.width;
    if (height == 0 || height == D3DX_DEFAULT) height = img.height;
    levels = LevelsWanted(levels, img, format);
    if (format == D3DFMT_UNKNOWN || (UINT)format == D3DX_DEFAULT)
        format = img.fileFormat == D3DXIFF_DDS ? img.format
            : HasAlpha(img)                    ? D3DFMT_A8R8G8B8
                                               : D3DFMT_X8R8G8B8;
    // The texture stays in a local until it is filled, so the caller's pointer is NULL on every
    // failure.
    IDirect3DTexture8* t = nullptr;
    hr = D3DXCreateTexture(dev, width, height, levels, usage, format, pool, &t);
    if (hr != D3D_OK) return hr;
    std::vector<IDirect3DSurface8*> chain;
    hr = TextureSurfaces(t, 0, &chain);
    if (hr == D3D_OK) hr = FillFace(chain, img, 0, filter, mipFilter, colorKey);
    ReleaseAll(chain);
    if (hr != D3D_OK) {
        t->Release();
        return hr;
    }
    *out = t;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice8* dev, const void* data, UINT size, UINT edge,
    UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
    D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DCubeTexture8** out)
{
    (void)palette;
    DxImage img;
    HRESULT hr = StartFromFile(dev, data, size, &img, out);
    if (hr != D3D_OK) return hr;
    // Tested before FillInfo, so a file without six faces leaves the caller's info untouched.
    if (img.faces != 6) return D3DXERR_INVALIDDATA;
    FillInfo(img, info);
    D3DCAPS8 caps = {};
    if (dev->GetDeviceCaps(&caps) != D3D_OK) return D3DERR_INVALIDCALL;
    UINT w = edge == 0 || edge == D3DX_DEFAULT ? img.width : edge, h = w;
    // The cube flag makes both sides equal, which is why w alone is passed to the creation call.
    FitSize(caps, &w, &h, 1);
    levels = LevelsWanted(levels, img, format);
    if (format == D3DFMT_UNKNOWN || (UINT)format == D3DX_DEFAULT) format = img.format;
    // This call goes straight to the device, so the size and format fitting that D3DXCreateTexture
    // does for 2D textures has to be done here.
    format = PickFormat(dev, format, usage, pool, D3DRTYPE_CUBETEXTURE);
    IDirect3DCubeTexture8* t = nullptr;
    hr = dev->CreateCubeTexture(w, levels, usage, format, pool, &t);
    if (hr != D3D_OK) return hr;
    for (UINT face = 0; hr == D3D_OK && face < 6; face++) {
        std::vector<IDirect3DSurface8*> chain;
        hr = TextureSurfaces(t, face, &chain);
        if (hr == D3D_OK) hr = FillFace(chain, img, face, filter, mipFilter, colorKey);
        ReleaseAll(chain);
    }
    // One face that fails discards the whole cube. The surfaces of that face were already released
    // in the loop.
    if (hr != D3D_OK) {
        t->Release();
        return hr;
    }
    *out = t;
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info)
{
    DxImage img;
    // The image is decoded in full, since telling A8R8G8B8 from X8R8G8B8 takes a look at its
    // alpha.
    HRESULT hr = DecodeFile(data, size, &img);
    if (hr == D3D_OK) FillInfo(img, info);
    return hr;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* dev, const char* path, UINT width, UINT height,
    UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
    D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DTexture8** out)
{
    // Cleared here as well, because a file that cannot be opened returns before the in-memory call
    // would do it.
    if (out) *out = nullptr;
    FILE* f = path ? plat_FOpen(path, "rb") : nullptr;
    if (!f) return D3DERR_NOTFOUND;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    // The limit bounds the memory one file can take: reading ends once the bytes kept reach four
    // per allowed pixel plus 1 MiB for headers and the like.
    while (
        (n = fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < ((size_t)DXIMG_MAX_PIXELS * 4 + (1u << 20)))
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    // An empty file, or one whose first read fails, ends here as invalid data; passed on, it would
    // come back as a bad call.
    if (bytes.empty()) return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(dev, bytes.data(), (UINT)bytes.size(), width, height, levels,
        usage, format, pool, filter, mipFilter, colorKey, info, palette, out);
}
