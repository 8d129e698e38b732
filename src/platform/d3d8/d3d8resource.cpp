// Memory-backed resources shared by both devices, the format tables and the
// call log.
#include <algorithm>

#include "platform/d3d8/d3d8impl.h"

// ---- formats ---------------------------------------------------------------------
int d3d_FormatBits(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_X8L8V8U8: case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16: case D3DFMT_W11V11U10: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: case D3DFMT_INDEX32:
        return 32;
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2: case D3DFMT_X4R4G4B4: case D3DFMT_A8P8: case D3DFMT_A8L8: case D3DFMT_V8U8:
    case D3DFMT_L6V5U5: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_D16: case D3DFMT_UYVY:
    case D3DFMT_YUY2: case D3DFMT_INDEX16:
        return 16;
    case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_P8: case D3DFMT_L8: case D3DFMT_A4L4:
        return 8;
    default:
        return 0;
    }
}

int d3d_BlockBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

int d3d_ColourDepth(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R8G8B8:
        return 32;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
        return 16;
    default:
        return 0;
    }
}

int d3d_IsDepthFormat(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8: case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: case D3DFMT_D16:
        return 1;
    default:
        return 0;
    }
}

int d3d_StencilBits(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_D24S8:
        return 8;
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_D15S1:
        return 1;
    default:
        return 0;
    }
}

UINT d3d_RowBytes(D3DFORMAT f, UINT width)
{
    if (int block = d3d_BlockBytes(f))
        return ((width + 3) / 4) * (UINT)block;
    return width * (UINT)d3d_FormatBits(f) / 8;
}

UINT d3d_RowCount(D3DFORMAT f, UINT height)
{
    return d3d_BlockBytes(f) ? (height + 3) / 4 : height;
}

// ---- call log ----------------------------------------------------------------------
enum : size_t { CALLLOG_MAX = 1u << 20 };

CallLog::CallLog()
{
    for (int i = 0; i < D3DOP_COUNT; i++) {
        failHr_[i] = 0;
        failCount_[i] = 0;
    }
}

HRESULT CallLog::Injected(D3DRecOp op)
{
    if (muted || op <= D3DOP_NONE || op >= D3DOP_COUNT || failCount_[op] <= 0)
        return 0;
    failCount_[op]--;
    return failHr_[op];
}

void CallLog::Fail(D3DRecOp op, HRESULT hr, int count)
{
    if (op <= D3DOP_NONE || op >= D3DOP_COUNT)
        return;
    failHr_[op] = hr;
    failCount_[op] = count;
}

static D3DCallObserver s_observer;

void d3dtest_SetCallObserver(D3DCallObserver observer)
{
    s_observer = observer;
}

HRESULT CallLog::Add(D3DRecOp op, HRESULT hr, std::initializer_list<uint32_t> a, std::initializer_list<float> f)
{
    if (muted || (!on && !s_observer))
        return hr;
    D3DRecCall c{};
    c.op = op;
    c.result = hr;
    for (uint32_t v : a)
        if (c.argCount < 8)
            c.a[c.argCount++] = v;
    for (float v : f)
        if (c.floatCount < 4)
            c.f[c.floatCount++] = v;
    if (s_observer)
        s_observer(&c);
    if (!on)
        return hr;
    if (calls.size() >= CALLLOG_MAX) {
        dropped++;
        return hr;
    }
    calls.push_back(c);
    return hr;
}

// ---- surfaces ------------------------------------------------------------------------
Surface::Surface(DeviceBase* device, const D3DSURFACE_DESC& d, IUnknown* holder, int track) : desc(d), container(holder)
{
    owner = device;
    resPool = d.Pool;
    desc.Size = d3d_RowBytes(d.Format, d.Width) * d3d_RowCount(d.Format, d.Height);
    bits.Allocate(desc.Size);  // zeroes without a write
    if (device) {
        resId = device->nextResId++;
        if (track)
            device->Track(this);
    }
}

Surface::~Surface()
{
    if (owner && tracked)
        owner->Untrack(this);
}

ULONG Surface::AddRef()
{
    return container ? container->AddRef() : ++refs_;
}

ULONG Surface::Release()
{
    if (container)
        return container->Release();
    ULONG r = --refs_;
    if (r == 0)
        delete this;
    return r;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** out)
{
    if (!out || !owner)
        return D3DERR_INVALIDCALL;
    owner->AddRef();
    *out = owner;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = desc;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    HRESULT forced = owner ? owner->log.Injected(D3DOP_LockRect) : 0;
    HRESULT hr = D3D_OK;
    UINT x = 0, y = 0;
    if (forced)
        hr = forced;
    else if (!out || locked || bits.empty() || d3d_IsDepthFormat(desc.Format))
        hr = D3DERR_INVALIDCALL;
    else if (rect) {
        int block = d3d_BlockBytes(desc.Format) ? 4 : 1;
        if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)desc.Width || rect->bottom > (LONG)desc.Height ||
            rect->left >= rect->right || rect->top >= rect->bottom || rect->left % block || rect->top % block)
            hr = D3DERR_INVALIDCALL;
        else {
            x = (UINT)rect->left;
            y = (UINT)rect->top;
        }
    }
    if (hr == D3D_OK) {
        if (owner)
            owner->SurfaceFetch(this);
        UINT pitch = Pitch();
        UINT rowOffset = d3d_RowBytes(desc.Format, x);
        UINT row = d3d_RowCount(desc.Format, y);
        out->Pitch = (int32_t)pitch;
        out->pBits = bits.data() + (size_t)row * pitch + rowOffset;
        locked = 1;
        lockFlags = flags;
    }
    if (owner)
        owner->log.Add(D3DOP_LockRect, hr, {resId, flags});
    return hr;
}

HRESULT Surface::UnlockRect()
{
    HRESULT hr = owner ? owner->log.Injected(D3DOP_UnlockRect) : 0;
    if (!hr && !locked)
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        locked = 0;
        if (!(lockFlags & D3DLOCK_READONLY)) {
            version++;
            if (owner)
                owner->SurfaceStore(this);
        }
    }
    if (owner)
        owner->log.Add(D3DOP_UnlockRect, hr, {resId});
    return hr;
}

// ---- textures ------------------------------------------------------------------------
static UINT LevelsFor(UINT width, UINT height, UINT levels)
{
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1)
        full++;
    return (levels == 0 || levels > full) ? full : levels;
}

static D3DSURFACE_DESC LevelDesc(D3DFORMAT format, DWORD usage, D3DPOOL pool, UINT width, UINT height)
{
    D3DSURFACE_DESC d{};
    d.Format = format;
    d.Type = D3DRTYPE_SURFACE;
    d.Usage = usage;
    d.Pool = pool;
    d.Width = width ? width : 1;
    d.Height = height ? height : 1;
    return d;
}

Texture::Texture(DeviceBase* device, UINT width, UINT height, UINT count, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    owner = device;
    resPool = pool;
    resId = device->nextResId++;
    UINT n = LevelsFor(width, height, count);
    for (UINT i = 0; i < n; i++)
        levels.push_back(std::make_unique<Surface>(device, LevelDesc(format, usage, pool, width >> i, height >> i),
                                                   this, 0));
    device->Track(this);
}

Texture::~Texture()
{
    if (owner && tracked)
        owner->Untrack(this);
}

void Texture::Detach()
{
    owner = nullptr;
    for (auto& s : levels)
        s->owner = nullptr;
}

DWORD Texture::SetLOD(DWORD lod)
{
    DWORD old = lod_;
    if (resPool == D3DPOOL_MANAGED)
        lod_ = std::min<DWORD>(lod, (DWORD)levels.size() - 1);
    return old;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= levels.size())
        return D3DERR_INVALIDCALL;
    *desc = levels[level]->desc;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** out)
{
    if (!out || level >= levels.size())
        return D3DERR_INVALIDCALL;
    AddRef();
    *out = levels[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

CubeTexture::CubeTexture(DeviceBase* device, UINT edge, UINT count, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    owner = device;
    resPool = pool;
    resId = device->nextResId++;
    levelCount = LevelsFor(edge, edge, count);
    for (UINT face = 0; face < 6; face++)
        for (UINT i = 0; i < levelCount; i++)
            surfaces.push_back(
                std::make_unique<Surface>(device, LevelDesc(format, usage, pool, edge >> i, edge >> i), this, 0));
    device->Track(this);
}

CubeTexture::~CubeTexture()
{
    if (owner && tracked)
        owner->Untrack(this);
}

void CubeTexture::Detach()
{
    owner = nullptr;
    for (auto& s : surfaces)
        s->owner = nullptr;
}

DWORD CubeTexture::SetLOD(DWORD lod)
{
    DWORD old = lod_;
    if (resPool == D3DPOOL_MANAGED)
        lod_ = std::min<DWORD>(lod, levelCount - 1);
    return old;
}

Surface* CubeTexture::At(UINT face, UINT level)
{
    if (face >= 6 || level >= levelCount)
        return nullptr;
    return surfaces[face * levelCount + level].get();
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    Surface* s = At(0, level);
    if (!desc || !s)
        return D3DERR_INVALIDCALL;
    *desc = s->desc;
    return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out)
{
    Surface* s = At(face, level);
    if (!out || !s)
        return D3DERR_INVALIDCALL;
    AddRef();
    *out = s;
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags)
{
    Surface* s = At(face, level);
    return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    Surface* s = At(face, level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- buffers -------------------------------------------------------------------------
HRESULT BufferCore::LockCore(ResTag* tag, UINT offset, UINT size, BYTE** data, DWORD flags)
{
    HRESULT hr = tag->owner ? tag->owner->log.Injected(D3DOP_Lock) : 0;
    if (!hr && tag->owner && !locked)
        tag->owner->BufferLocking(this);
    if (!hr) {
        // A size of 0 locks everything from the offset on.
        UINT total = (UINT)bytes.size();
        if (size == 0 && offset <= total)
            size = total - offset;
        if (!data || locked || offset > total || size > total - offset)
            hr = D3DERR_INVALIDCALL;
    }
    if (data)
        *data = hr ? nullptr : bytes.data() + offset;
    if (!hr) {
        locked = 1;
        lockOffset = offset;
        lockSize = size;
        lockFlags = flags;
    }
    if (tag->owner)
        tag->owner->log.Add(D3DOP_Lock, hr, {tag->resId, offset, size, flags});
    return hr;
}

HRESULT BufferCore::UnlockCore(ResTag* tag)
{
    HRESULT hr = tag->owner ? tag->owner->log.Injected(D3DOP_Unlock) : 0;
    if (!hr && !locked)
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        locked = 0;
        if (!(lockFlags & D3DLOCK_READONLY)) {
            version++;
            if (lockFlags & D3DLOCK_DISCARD)
                discarded = 1;
            if (dirtyLo == dirtyHi) {
                dirtyLo = lockOffset;
                dirtyHi = lockOffset + lockSize;
            } else {
                dirtyLo = std::min(dirtyLo, lockOffset);
                dirtyHi = std::max(dirtyHi, lockOffset + lockSize);
            }
        }
    }
    if (tag->owner)
        tag->owner->log.Add(D3DOP_Unlock, hr, {tag->resId});
    return hr;
}

template <class I>
Buffer<I>::Buffer(DeviceBase* device, UINT length, DWORD use, D3DPOOL pool)
{
    this->owner = device;
    this->resPool = pool;
    this->resId = device->nextResId++;
    usage = use;
    bytes.assign(length, 0);
    device->Track(this);
}

template <class I>
Buffer<I>::~Buffer()
{
    if (this->owner && this->tracked)
        this->owner->Untrack(this);
}

template class Buffer<IDirect3DVertexBuffer8>;
template class Buffer<IDirect3DIndexBuffer8>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage;
    desc->Pool = resPool;
    desc->Size = (UINT)bytes.size();
    desc->FVF = fvf;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage;
    desc->Pool = resPool;
    desc->Size = (UINT)bytes.size();
    return D3D_OK;
}
