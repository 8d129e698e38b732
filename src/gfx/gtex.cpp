/*
 * Builds textures from raw pixels, palettised pixels, image files and file images in memory, and
 * keeps byte counts for them. Each GTexture links itself into a list, newest first, that also
 * serves as the name lookup: a creation call returns an existing texture of the same name and
 * ignores the new data. Only a fresh entry is filled by an Init method, which creates the device
 * texture first and then accounts for its size. MarkUsed feeds the per-frame counts, and the
 * category counters at the end also serve other graphics code, such as the render targets.
 */
#include "gfx/gtex.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "platform/d3dx8/d3dx8.h"

static GTexture* s_textures; // newest first
static int32_t s_totalBytes;
static int32_t s_frameBytes, s_frameDistinctBytes;
static int s_maxWidth, s_maxHeight;
// Indexed directly by category 1 to 9, so element 0 stays unused.
static int32_t s_memory[10];

GTexture::GTexture(const char* textureName)
    : deviceTexture(nullptr)
    , width(0)
    , height(0)
    , flags(0)
    , bytes(0)
    , frameStamp(0)
    , contentSum(0)
    , mipLevels(0)
    , next(s_textures)
{
    // The old list head was stored in next by the initialiser, so the head can be replaced below
    // without losing the rest.
    ghw_RegisterObject(&header, GOBJ_TEXTURE);
    str_Copy(name, sizeof name, textureName);
    s_textures = this;
}

GTexture::~GTexture()
{
    // Account adds to this total with or without a device texture, so it is taken back
    // unconditionally. Bytes is 0 if Account never ran.
    s_totalBytes -= bytes;
    if (deviceTexture) {
        // Category 1 counts only textures the device holds.
        ghw_SubMemory(1, bytes);
        deviceTexture->Release();
        deviceTexture = nullptr;
    }
    for (GTexture** link = &s_textures; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
    ghw_UnregisterObject(&header);
}

// Records the size, adds the bytes to the total, and to category 1 when a
// device texture exists.
void GTexture::Account(int32_t w, int32_t h)
{
    width = w;
    height = h;
    // Counts the top level only, at four bytes a pixel whatever the real format: 256 x 128 gives
    // 131072.
    bytes = w * h * 4;
    s_totalBytes += bytes;
    // The device texture must therefore be created before this call; otherwise the destructor
    // would subtract bytes that were never added to the category.
    if (deviceTexture) ghw_AddMemory(1, bytes);
}

// A maximum width of zero or less means practically no limit. The flags can only lower the result:
// a maximum of 1024 with GTEX_MAX256 gives 256, and the smallest cap set wins.
static int SideLimit(uint32_t flags)
{
    int limit = s_maxWidth > 0 ? s_maxWidth : 1 << 30;
    if ((flags & GTEX_MAX512) && limit > 512) limit = 512;
    if ((flags & GTEX_MAX256) && limit > 256) limit = 256;
    if ((flags & GTEX_MAX128) && limit > 128) limit = 128;
    return limit;
}

static int ApplyLevelFlags(int count, uint32_t flags)
{
    if (flags & GTEX_ONELEVEL) count = 1;
    if ((flags & GTEX_MAX3LEVELS) && count > 3) count = 3;
    return count;
}

// Halves the shorter side until it is 2 or less and counts the steps, up to 4. 16 x 16 gives 3 (8,
// 4, 2); 256 x 64 would give 5 and is cut to 4. A shorter side of 2 or less gives 0 unless
// GTEX_ONELEVEL is set, and D3DX takes 0 as a request for the full chain.
int gtex_MipLevelsFor(int32_t width, int32_t height, uint32_t flags)
{
    int32_t m = width < height ? width : height;
    int count = 0;
    while (m > 2) {
        m >>= 1;
        count++;
    }
    return ApplyLevelFlags(count > 4 ? 4 : count, flags);
}

// As above, 0 asks D3DX for the full chain; files converted to 32 bits get at most four levels.
static int FileLevels(uint32_t flags)
{
    return (flags & GTEX_FILEFORMAT) ? 0 : ApplyLevelFlags(4, flags);
}

// The flags matter only while 16-bit textures are in force. GTEX_ALPHA4 is then checked before
// GTEX_KEEP32, and a texture with neither loses its alpha.
D3DFORMAT gtex_PixelFormat(uint32_t flags)
{
    if (!Ghw.m_Workarounds.textures16) return D3DFMT_A8R8G8B8;
    if (flags & GTEX_ALPHA4) return D3DFMT_A4R4G4B4;
    return (flags & GTEX_KEEP32) ? D3DFMT_A8R8G8B8 : D3DFMT_R5G6B5;
}

// Averages 2 x 2 blocks one byte at a time, so channel order does not matter. Four bytes sum to at
// most 1020, which shifts down to 255 without spilling into the next channel; fractions are
// dropped.
void gtex_HalveBox(
    uint32_t* out, const uint32_t* in, int32_t outWidth, int32_t outHeight, int32_t inWidth, int32_t inHeight)
{
    for (int32_t y = 0; y < outHeight; y++) {
        // A side of length 1 is read twice instead of past its end: with inHeight 1, y0 and y1 are
        // both 0.
        int32_t y0 = 2 * y < inHeight ? 2 * y : inHeight - 1;
        int32_t y1 = 2 * y + 1 < inHeight ? 2 * y + 1 : y0;
        for (int32_t x = 0; x < outWidth; x++) {
            int32_t x0 = 2 * x < inWidth ? 2 * x : inWidth - 1;
            int32_t x1 = 2 * x + 1 < inWidth ? 2 * x + 1 : x0;
            uint32_t p[4] = { in[(size_t)y0 * inWidth + x0], in[(size_t)y0 * inWidth + x1],
                in[(size_t)y1 * inWidth + x0], in[(size_t)y1 * inWidth + x1] };
            uint32_t r = 0;
            for (int s = 0; s < 32; s += 8)
                r |= (((p[0] >> s & 255) + (p[1] >> s & 255) + (p[2] >> s & 255) + (p[3] >> s & 255)) >> 2)
                    << s;
            out[(size_t)y * outWidth + x] = r;
        }
    }
}

// The surface returned carries a reference that the caller must release.
static IDirect3DSurface8* Level(IDirect3DTexture8* t, UINT level)
{
    IDirect3DSurface8* s = nullptr;
    return t && t->GetSurfaceLevel(level, &s) == D3D_OK ? s : nullptr;
}

// Level 0 from 32-bit pixels of w x h, then the other levels box-filtered.
static void LoadTop(IDirect3DTexture8* t, const void* pixels, D3DFORMAT format, UINT pitch, int32_t w,
    int32_t h, const PALETTEENTRY* palette)
{
    IDirect3DSurface8* top = Level(t, 0);
    if (!top) return;
    RECT src = { 0, 0, w, h };
    // Source and level 0 are meant to be the same size, so no filter is used and only the format
    // is converted. The final 0 turns colour keying off.
    D3DXLoadSurfaceFromMemory(
        top, nullptr, nullptr, pixels, format, pitch, palette, &src, D3DX_FILTER_NONE, 0);
    top->Release();
    if (t->GetLevelCount() > 1) D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX);
}

// Works out how many halvings the flags and the size limit call for, carries them out in memory,
// then creates the texture at the reduced size. Bad input or GTEX_NODEVICE leaves the object
// empty, with zero size and bytes.
void GTexture::InitFromPixels(int32_t w, int32_t h, const uint32_t* pixels, uint32_t initFlags)
{
    if ((initFlags & GTEX_NODEVICE) || w < 1 || h < 1 || !pixels) return;
    // Reduce on the CPU first, so small settings never allocate the full size.
    int n = (initFlags & GTEX_QUARTER) ? 2 : (initFlags & GTEX_HALF) ? 1 : 0;
    int32_t cw = w >> n, ch = h >> n;
    int limit = SideLimit(initFlags);
    // Both sides shrink together to keep the proportions. 2048 x 512 under a limit of 512 takes
    // two steps and ends at 512 x 128.
    while (cw > limit || ch > limit) {
        cw >>= 1;
        ch >>= 1;
        n++;
    }
    int32_t rw = w, rh = h;
    std::vector<uint32_t> reduced, work;
    const uint32_t* block = pixels;
    // Sides stop at 1 here, so a narrow image goes on shrinking in its longer side, and the loop
    // ends early at 1 x 1.
    for (int i = 0; i < n && (rw > 1 || rh > 1); i++) {
        int32_t nw = rw / 2 > 0 ? rw / 2 : 1, nh = rh / 2 > 0 ? rh / 2 : 1;
        work.assign((size_t)nw * nh, 0);
        gtex_HalveBox(work.data(), block, nw, nh, rw, rh);
        // After the swap block points into reduced, so the next pass can overwrite work without
        // destroying its own source.
        reduced.swap(work);
        block = reduced.data();
        rw = nw;
        rh = nh;
    }
    IDirect3DDevice8* dev = ghw_GetDevice();
    // Counted from the reduced size, since that is the texture being created.
    mipLevels = gtex_MipLevelsFor(rw, rh, initFlags);
    if (dev)
        D3DXCreateTexture(dev, (UINT)rw, (UINT)rh, (UINT)mipLevels, 0, gtex_PixelFormat(initFlags),
            D3DPOOL_MANAGED, &deviceTexture);
    // The size is recorded even if no device texture came into being; only category 1 depends on
    // that.
    Account(rw, rh);
    if (deviceTexture) LoadTop(deviceTexture, block, D3DFMT_A8R8G8B8, (UINT)rw * 4, rw, rh, nullptr);
}

void GTexture::InitFromPalPixels(
    int32_t w, int32_t h, const uint8_t* indices, const uint32_t* palette, uint32_t initFlags)
{
    if ((initFlags & GTEX_NODEVICE) || w < 1 || h < 1 || !indices) return;
    PALETTEENTRY pal[256];
    for (int i = 0; i < 256; i++) {
        // Without a palette the index becomes a grey with equal alpha: 128 gives 0x80808080.
        uint32_t c = palette ? palette[i] : (uint32_t)i * 0x01010101u;
        // Palette colours hold alpha in the top byte, then red, green and blue. D3DX reads the
        // last field of PALETTEENTRY as alpha.
        pal[i] = PALETTEENTRY { (BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, (BYTE)(c >> 24) };
    }
    IDirect3DDevice8* dev = ghw_GetDevice();
    mipLevels = gtex_MipLevelsFor(w, h, initFlags);
    if (dev)
        D3DXCreateTexture(
            dev, (UINT)w, (UINT)h, (UINT)mipLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &deviceTexture);
    Account(w, h);
    // Indices take one byte each, so the row pitch equals the width.
    if (deviceTexture) LoadTop(deviceTexture, indices, D3DFMT_P8, (UINT)w, w, h, pal);
}

void GTexture::InitFromFile(const char* path, uint32_t initFlags)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if ((initFlags & GTEX_NODEVICE) || !dev) return;
    mipLevels = FileLevels(initFlags);
    D3DXIMAGE_INFO info = {};
    D3DFORMAT format = (initFlags & GTEX_FILEFORMAT) ? D3DFMT_UNKNOWN : D3DFMT_A8R8G8B8;
    // On failure Account is skipped, and size and bytes stay 0.
    if (D3DXCreateTextureFromFileExA(dev, path, D3DX_DEFAULT, D3DX_DEFAULT, (UINT)mipLevels, 0, format,
            D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_LINEAR, 0, &info, nullptr, &deviceTexture)
        == D3D_OK)
        Account((int32_t)info.Width, (int32_t)info.Height);
}

// A whole file in memory, in the file's own format and all its levels.
static IDirect3DTexture8* FileTexture(
    const void* data, int32_t size, D3DPOOL pool, D3DXIMAGE_INFO* info, HRESULT* hr)
{
    IDirect3DTexture8* t = nullptr;
    *hr = D3DXCreateTextureFromFileInMemoryEx(ghw_GetDevice(), data, (UINT)size, D3DX_DEFAULT, D3DX_DEFAULT,
        0, 0, D3DFMT_UNKNOWN, pool, D3DX_FILTER_NONE, D3DX_FILTER_LINEAR, 0, info, nullptr, &t);
    return *hr == D3D_OK ? t : nullptr;
}

// Takes one of four routes. Without GTEX_FILEFORMAT the image is converted to 32 bits; with
// GTEX_SYSMEMCOPY it stays in system memory; with usable DXT3 and nothing to drop it loads
// straight into the managed pool. Otherwise it is loaded into a temporary texture, and the levels
// from the drop onward are copied out of it.
void GTexture::InitFromMemory(const void* data, int32_t size, uint32_t initFlags)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if ((initFlags & GTEX_NODEVICE) || !dev || !data || size <= 0) return;
    mipLevels = FileLevels(initFlags);
    // The number of top levels to leave out; only the last route uses it to shrink the image.
    int drop = (initFlags & GTEX_QUARTER) ? 2 : (initFlags & GTEX_HALF) ? 1 : 0;
    D3DXIMAGE_INFO info = {};
    HRESULT hr;
    if (!(initFlags & GTEX_FILEFORMAT)) {
        // Converted to 32 bits for drawing, so the managed pool: a
        // system-memory texture could never be bound.
        if (D3DXCreateTextureFromFileInMemoryEx(dev, data, (UINT)size, D3DX_DEFAULT, D3DX_DEFAULT,
                (UINT)mipLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_LINEAR, 0,
                &info, nullptr, &deviceTexture)
            == D3D_OK)
            Account((int32_t)info.Width, (int32_t)info.Height);
        return;
    }
    if (initFlags & GTEX_SYSMEMCOPY) {
        deviceTexture = FileTexture(data, size, D3DPOOL_SYSTEMMEM, &info, &hr);
        if (deviceTexture) Account((int32_t)info.Width, (int32_t)info.Height);
        return;
    }
    int dxt3 = Ghw.m_Workarounds.dxt3Usable;
    if (dxt3 && drop == 0) {
        deviceTexture = FileTexture(data, size, D3DPOOL_MANAGED, &info, &hr);
        if (deviceTexture) Account((int32_t)info.Width, (int32_t)info.Height);
        return;
    }
    // System memory is enough here: the texture is never drawn, only read level by level and
    // released at the end.
    IDirect3DTexture8* temp = FileTexture(data, size, D3DPOOL_SYSTEMMEM, &info, &hr);
    if (!temp) {
        ghw_LogFormat("GTexture::InitFromMemory failed during D3DX call (%08x) line %ld\n", (unsigned)hr,
            dxt3 ? 711L : 641L);
        return;
    }
    int32_t w = (int32_t)info.Width >> drop, h = (int32_t)info.Height >> drop;
    int limit = SideLimit(initFlags);
    // Each halving means one more level to skip. A 1024 x 1024 file with GTEX_HALF and a limit of
    // 256 starts at 512 with drop 1, then reaches 256 with drop 2.
    while (w > limit || h > limit) {
        w >>= 1;
        h >>= 1;
        drop++;
    }
    w = w > 0 ? w : 1;
    h = h > 0 ? h : 1;
    int tempLevels = (int)temp->GetLevelCount();
    // A file with fewer levels than the drop still gives one level: its last.
    int first = drop < tempLevels ? drop : tempLevels - 1;
    // Without usable DXT3 each level is converted to an uncompressed format, so D3DX does the
    // loading rather than a plain copy.
    if (!dxt3) {
        D3DXCreateTexture(dev, (UINT)w, (UINT)h, (UINT)(tempLevels - first), 0, gtex_PixelFormat(initFlags),
            D3DPOOL_MANAGED, &deviceTexture);
        // The level count is checked on the new texture too, as creation may fail or yield fewer
        // levels than requested.
        for (int i = first;
             deviceTexture && i < tempLevels && (UINT)(i - first) < deviceTexture->GetLevelCount(); i++) {
            IDirect3DSurface8* dst = Level(deviceTexture, (UINT)(i - first));
            IDirect3DSurface8* src = Level(temp, (UINT)i);
            if (dst && src)
                D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0);
            if (dst) dst->Release();
            if (src) src->Release();
        }
    } else if (tempLevels > drop + 1) {
        // CopyRects does not convert, so the new texture must have exactly the file's format.
        D3DSURFACE_DESC d = {};
        temp->GetLevelDesc(0, &d);
        dev->CreateTexture(
            (UINT)w, (UINT)h, (UINT)(tempLevels - drop), 0, d.Format, D3DPOOL_MANAGED, &deviceTexture);
        for (int i = drop;
             deviceTexture && i < tempLevels && (UINT)(i - drop) < deviceTexture->GetLevelCount(); i++) {
            IDirect3DSurface8* dst = Level(deviceTexture, (UINT)(i - drop));
            IDirect3DSurface8* src = Level(temp, (UINT)i);
            if (dst && src) dev->CopyRects(src, nullptr, 0, dst, nullptr);
            if (dst) dst->Release();
            if (src) src->Release();
        }
    } else {
        // Reached when the drop would leave one level or none, as with 3 levels and a drop of 2.
        // The whole file is then loaded with all its levels.
        deviceTexture = FileTexture(data, size, D3DPOOL_MANAGED, &info, &hr);
    }
    temp->Release();
    Account(w, h);
}

// The pixels must match the recorded size, not that of the original image: after GTEX_HALF cut 256
// x 256 down, 128 x 128 pixels are read.
void GTexture::UpdatePixels(const uint32_t* pixels)
{
    if (deviceTexture && pixels)
        LoadTop(deviceTexture, pixels, D3DFMT_A8R8G8B8, (UINT)width * 4, width, height, nullptr);
}

// Goes through a 32-bit system-memory copy, so the caller gets the same pixel layout whatever
// format the texture has. The buffer must hold the whole level.
int GTexture::ReadPixels(uint32_t* buffer, int level)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!deviceTexture || !dev || !buffer || level < 0 || (DWORD)level >= deviceTexture->GetLevelCount())
        return -1;
    // Sides never fall below 1: level 5 of a 64 x 16 texture is 2 x 1.
    int32_t w = width >> level > 0 ? width >> level : 1, h = height >> level > 0 ? height >> level : 1;
    IDirect3DTexture8* copy = nullptr;
    if (dev->CreateTexture((UINT)w, (UINT)h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy) != D3D_OK)
        return -1;
    IDirect3DSurface8* dst = Level(copy, 0);
    IDirect3DSurface8* src = Level(deviceTexture, (UINT)level);
    // Stays -1 unless every step below succeeds, so success and failure can share the same
    // releases.
    int rc = -1;
    D3DLOCKED_RECT lr;
    if (dst && src
        && D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0)
            == D3D_OK
        && copy->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        // Copied row by row because the locked pitch may exceed the width, while the buffer is
        // packed.
        for (int32_t y = 0; y < h; y++)
            memcpy(buffer + (size_t)y * w, (const uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch,
                (size_t)w * 4);
        copy->UnlockRect(0);
        rc = 0;
    }
    if (dst) dst->Release();
    if (src) src->Release();
    copy->Release();
    return rc;
}

// The frame's statistics stop at the largest count rather than wrapping: a
// frame whose particles switch emitters thousands of times binds the same
// texture as often.
static void AddBytes(int32_t* total, int32_t bytes)
{
    const int64_t sum = (int64_t)*total + bytes;
    *total = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

// One count grows on each call, the other only on the first call for a given frame number. A
// 1000-byte texture marked three times in a frame adds 3000 and 1000.
void GTexture::MarkUsed(int32_t frame)
{
    AddBytes(&s_frameBytes, bytes);
    if (frameStamp != frame) {
        frameStamp = frame;
        AddBytes(&s_frameDistinctBytes, bytes);
    }
}

// ---- the creation calls ------------------------------------------------------------------
static int NameFits(const char* name)
{
    // Strictly shorter, to leave room for the terminator. A name cut short on storing would not
    // match its own lookup, and each call would build another copy.
    return name && strlen(name) < GTEX_NAME_SIZE;
}

GTexture* gtex_FindByName(const char* name)
{
    if (!NameFits(name)) return nullptr;
    for (GTexture* t = s_textures; t; t = t->next)
        if (strcmp(t->name, name) == 0) return t;
    return nullptr;
}

GTexture* gtex_Find(const char* name)
{
    return gtex_FindByName(name);
}

// The texture of that name, or a new one (fresh = 1) when the name fits.
static GTexture* FindOrNew(const char* name, int* fresh)
{
    *fresh = 0;
    // With fresh still 0 the creation calls skip their setup and hand this null to their caller.
    if (!NameFits(name)) return nullptr;
    if (GTexture* t = gtex_FindByName(name)) return t;
    *fresh = 1;
    return new GTexture(name);
}

GTexture* gtex_LoadFile(const char* path, int variant, uint32_t flags)
{
    (void)variant;
    int fresh;
    GTexture* t = FindOrNew(path, &fresh);
    // An existing texture comes back unchanged: neither its contents nor its flags follow the new
    // arguments.
    if (fresh) {
        t->InitFromFile(path, flags);
        t->SetFlags(flags);
    }
    return t;
}

GTexture* gtex_CreateFromFileImage(
    const char* name, const void* data, int32_t size, int variant, uint32_t flags)
{
    (void)variant;
    int fresh;
    GTexture* t = FindOrNew(name, &fresh);
    if (fresh) {
        t->InitFromMemory(data, size, flags);
        t->SetFlags(flags);
        // A failed texture is removed so its name does not stay taken and a later call can try
        // again. With GTEX_NODEVICE the lack of a device texture was asked for, so the entry
        // stays.
        if (!t->deviceTexture && !(flags & GTEX_NODEVICE)) {
            delete t;
            return nullptr;
        }
    }
    return t;
}

GTexture* gtex_CreateFromPixels(
    const char* name, const uint32_t* pixels, int32_t width, int32_t height, int variant, uint32_t flags)
{
    (void)variant;
    int fresh;
    GTexture* t = FindOrNew(name, &fresh);
    if (fresh) {
        t->InitFromPixels(width, height, pixels, flags);
        t->SetFlags(flags);
    }
    return t;
}

GTexture* gtex_CreateFromPalPixels(const char* name, const uint8_t* indices, const uint32_t* palette,
    int32_t width, int32_t height, int variant, uint32_t flags)
{
    (void)variant;
    int fresh;
    GTexture* t = FindOrNew(name, &fresh);
    if (fresh) {
        t->InitFromPalPixels(width, height, indices, palette, flags);
        t->SetFlags(flags);
    }
    return t;
}

int gtex_UpdatePixels(GTexture* texture, const uint32_t* pixels)
{
    if (!texture) return RIRA_E_BADHANDLE;
    texture->UpdatePixels(pixels);
    return 0;
}

// Compares addresses without reading through the argument, so a pointer to an already deleted
// texture can be passed. The cost grows with the number of textures.
int gtex_IsValid(const GTexture* t)
{
    for (GTexture* p = s_textures; p; p = p->next)
        if (p == t) return 1;
    return 0;
}

int gtex_Destroy(GTexture* t)
{
    if (!t || !gtex_IsValid(t)) return RIRA_E_BADHANDLE;
    delete t;
    return 0;
}

int gtex_GetSize(const GTexture* t, int32_t* width, int32_t* height)
{
    // Checked before any field is read; either output pointer may be null.
    if (!t || !gtex_IsValid(t)) return RIRA_E_BADHANDLE;
    if (width) *width = t->width;
    if (height) *height = t->height;
    return 0;
}

int gtex_ReadPixels(GTexture* t, uint32_t* buffer, int level)
{
    if (!t || !gtex_IsValid(t)) return RIRA_E_BADHANDLE;
    // Nothing read (no device texture, no such level) is a failure, not 0.
    return t->ReadPixels(buffer, level);
}

void gtex_DestroyAll()
{
    // Each deletion moves the list head on to the next texture, which is what ends the loop.
    while (s_textures)
        gtex_Destroy(s_textures);
    s_totalBytes = 0;
}

void gtex_SetMaxSize(int maxWidth, int maxHeight)
{
    s_maxWidth = maxWidth;
    s_maxHeight = maxHeight;
}

int gtex_GetMaxWidth()
{
    return s_maxWidth;
}

// The stamps in the textures stay, so the next frame must pass MarkUsed a different number for its
// distinct bytes to be counted.
void gtex_ResetFrameStats()
{
    s_frameBytes = 0;
    s_frameDistinctBytes = 0;
}

int32_t gtex_TotalBytes()
{
    return s_totalBytes;
}

int32_t gtex_FrameBytes()
{
    return s_frameBytes;
}

int32_t gtex_FrameDistinctBytes()
{
    return s_frameDistinctBytes;
}

GTexture* gtex_First()
{
    return s_textures;
}

int ghw_AddMemory(int category, int32_t bytes)
{
    // A category outside 1 to 9 changes nothing but is still returned as given.
    if (category >= 1 && category <= 9) s_memory[category] += bytes;
    return category;
}

int ghw_SubMemory(int category, int32_t bytes)
{
    if (category >= 1 && category <= 9) s_memory[category] -= bytes;
    return category;
}

int32_t ghw_GetMemory(int category)
{
    return (category >= 1 && category <= 9) ? s_memory[category] : 0;
}
