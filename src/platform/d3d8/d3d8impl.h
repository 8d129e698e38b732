// Inside the Direct3D layer: the call log, the memory-backed resources both
// devices share, the device base (state tracking, resource accounting, loss
// and reset rules; on its own it is the recording device) and the Direct3D
// object that answers adapter questions from a profile.
#pragma once
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8test.h"

// ---- call log --------------------------------------------------------------------
// The recorded calls in blocks of a fixed size: a long run records a million
// calls, and a growing array would copy them all again at every doubling.
// A call stays where it is once recorded.
class CallList
{
public:
    size_t size() const { return size_; }
    const D3DRecCall& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    void push_back(const D3DRecCall& c)
    {
        if (size_ / kBlock == blocks_.size())
            blocks_.emplace_back(new D3DRecCall[kBlock]);
        blocks_[size_ / kBlock][size_ % kBlock] = c;
        size_++;
    }
    // The blocks are kept for the calls that follow.
    void clear() { size_ = 0; }

private:
    enum : size_t { kBlock = 4096 };
    std::vector<std::unique_ptr<D3DRecCall[]>> blocks_;
    size_t size_ = 0;
};

class CallLog
{
public:
    CallLog();
    // The failure forced for op, consuming one use; 0 when none.
    HRESULT Injected(D3DRecOp op);
    HRESULT Add(D3DRecOp op, HRESULT hr, std::initializer_list<uint32_t> a, std::initializer_list<float> f = {});
    void Fail(D3DRecOp op, HRESULT hr, int count);

    CallList calls;
    int on = 0;
    uint64_t dropped = 0;  // calls not kept once the log is full
    // While set, calls are neither logged, shown to the observer nor failed
    // on purpose: the device is making again calls it already took.
    int muted = 0;

private:
    HRESULT failHr_[D3DOP_COUNT];
    int failCount_[D3DOP_COUNT];
};

// Objects d3dtest_ functions can reach through any of their interfaces.
class Logged
{
public:
    virtual ~Logged() = default;
    CallLog log;
};

inline uint32_t d3d_FloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
inline float d3d_BitsFloat(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Bits per texel of a format; 0 for unknown formats and for the DXT block
// formats (d3d_BlockBytes says their bytes per 4x4 block).
int d3d_FormatBits(D3DFORMAT format);
int d3d_BlockBytes(D3DFORMAT format);
// Colour depth class of a display or back-buffer format: 16, 32 or 0.
int d3d_ColourDepth(D3DFORMAT format);
int d3d_IsDepthFormat(D3DFORMAT format);
int d3d_StencilBits(D3DFORMAT format);
// Bytes of one row (of texels or of 4x4 blocks) and number of such rows; 0 when
// the format is unknown.
UINT d3d_RowBytes(D3DFORMAT format, UINT width);
UINT d3d_RowCount(D3DFORMAT format, UINT height);
// Decodes a DXT1-5 image of width x height texels (size bytes of blocks) into
// B, G, R, A bytes, width * 4 a row. DXT2 and DXT4 keep their premultiplied
// colours. 0, or -1 for another format or too few bytes.
int d3d_DecodeDxt(D3DFORMAT format, const uint8_t* src, size_t size, UINT width, UINT height, uint8_t* bgra);
// Expands count P8 texels (size bytes of indices; missing ones read as index
// 0) through a 256-entry palette into B, G, R, A bytes, peFlags as alpha. A
// NULL palette (none was set) gives transparent black.
void d3d_ExpandP8(const uint8_t* indices, size_t size, size_t count, const PALETTEENTRY* palette, uint8_t* bgra);

class DeviceBase;

// ---- resources ---------------------------------------------------------------------
class ResTag
{
public:
    virtual ~ResTag() = default;
    // The device is gone: forget it (contained surfaces too).
    virtual void Detach() { owner = nullptr; }
    uint32_t resId = 0;
    void* gpu = nullptr;  // the OpenGL device's objects for this resource
    D3DPOOL resPool = D3DPOOL_DEFAULT;
    DeviceBase* owner = nullptr;
    int tracked = 0;  // counted in the device's live list
};

enum SurfaceKind { SURF_PLAIN = 0, SURF_BACKBUFFER = 1, SURF_AUTODEPTH = 2 };

// Surface memory: calloc's zeroes, not written again. A large block is fresh
// pages that the system zeroes when first touched, so the memory copy of a
// back buffer or depth buffer that is never locked costs nothing at device
// creation (page faults are the dear part of making a device on a busy
// machine). A plain block rather than a vector: nothing runs per byte, in an
// unoptimised build either.
class ZeroedBytes
{
public:
    ZeroedBytes() = default;
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;
    ~ZeroedBytes() { free(bytes_); }
    // Sized once, while empty. Out of memory ends the program as any other
    // allocation of the device does.
    void Allocate(size_t n)
    {
        if (bytes_)
            return;
        bytes_ = (uint8_t*)calloc(n ? n : 1, 1);
        if (!bytes_)
            throw std::bad_alloc();
        size_ = n;
    }
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

class Surface final : public IDirect3DSurface8, public ResTag
{
public:
    Surface(DeviceBase* device, const D3DSURFACE_DESC& desc, IUnknown* container, int track);
    ~Surface() override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** out) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT Pitch() const { return d3d_RowBytes(desc.Format, desc.Width); }

    D3DSURFACE_DESC desc;
    ZeroedBytes bits;  // sized once, by the constructor
    IUnknown* container;  // texture holding this level, or NULL
    int kind = SURF_PLAIN;
    int locked = 0;
    DWORD lockFlags = 0;
    uint32_t version = 0;  // advanced by every unlock that may have written

private:
    ULONG refs_ = 1;
};

// Reference counting and the IDirect3DResource8 basics shared by every resource.
template <class I>
class Resource : public I, public ResTag
{
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
    HRESULT GetDevice(IDirect3DDevice8** out) override;
    DWORD SetPriority(DWORD priority) override
    {
        DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}

protected:
    ULONG refs_ = 1;
    DWORD priority_ = 0;
};

class Texture final : public Resource<IDirect3DTexture8>
{
public:
    Texture(DeviceBase* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;
    void Detach() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return (DWORD)levels.size(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** out) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override { return D3D_OK; }

    std::vector<std::unique_ptr<Surface>> levels;

private:
    DWORD lod_ = 0;
};

class CubeTexture final : public Resource<IDirect3DCubeTexture8>
{
public:
    CubeTexture(DeviceBase* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~CubeTexture() override;
    void Detach() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levelCount; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override { return D3D_OK; }

    UINT levelCount;
    std::vector<std::unique_ptr<Surface>> surfaces;  // face * levelCount + level

private:
    Surface* At(UINT face, UINT level);
    DWORD lod_ = 0;
};

// Vertex and index buffers share everything but their description.
class BufferCore
{
public:
    HRESULT LockCore(ResTag* tag, UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT UnlockCore(ResTag* tag);
    std::vector<uint8_t> bytes;
    DWORD usage = 0;
    int locked = 0;
    uint32_t version = 0;  // advanced by every unlock that may have written
    // Bytes written since the device last took them ([dirtyLo, dirtyHi)), and
    // whether a lock discarded the whole contents meanwhile.
    UINT dirtyLo = 0, dirtyHi = 0;
    int discarded = 0;
    UINT lockOffset = 0, lockSize = 0;
    DWORD lockFlags = 0;
    // The device's frame numbers of the last lock and of the last draw that
    // read the contents the frame started with (d3d8gl's held frames).
    uint32_t lockFrame = 0, drawFrame = 0;
};

// A buffer resource of either kind: memory, tracking and locks.
template <class I>
class Buffer : public Resource<I>, public BufferCore
{
public:
    Buffer(DeviceBase* device, UINT length, DWORD use, D3DPOOL pool);
    ~Buffer() override;
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return LockCore(this, offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockCore(this); }
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer8>
{
public:
    VertexBuffer(DeviceBase* device, UINT length, DWORD usage, DWORD format, D3DPOOL pool)
        : Buffer(device, length, usage, pool), fvf(format)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    DWORD fvf;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer8>
{
public:
    IndexBuffer(DeviceBase* device, UINT length, DWORD usage, D3DFORMAT fmt, D3DPOOL pool)
        : Buffer(device, length, usage, pool), format(fmt)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format;
    // The largest index of ranges drawn from (first << 32 | count), for the
    // contents of version rangeMaxVersion (d3d8gl checks every draw's).
    std::unordered_map<uint64_t, uint32_t> rangeMax;
    uint32_t rangeMaxVersion = ~0u;
};

// ---- the Direct3D object ----------------------------------------------------------
class D3DObject final : public IDirect3D8, public Logged
{
public:
    D3DObject(const D3DRecProfile& profile, D3DBackend backend);
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* out) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) override;

    D3DRecProfile profile;
    D3DBackend backend;
    std::unordered_set<DeviceBase*> devices;  // alive, made by this object

private:
    ~D3DObject() override;
    ULONG refs_ = 1;
};

// The adapter rules behind the Check calls, without logging.
HRESULT d3d_TypeOk(const D3DRecAdapter& a, D3DFORMAT display, D3DFORMAT backBuffer, BOOL windowed);
HRESULT d3d_FormatOk(const D3DRecAdapter& a, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);
HRESULT d3d_DepthOk(const D3DRecAdapter& a, D3DFORMAT adapterFormat, D3DFORMAT rt, D3DFORMAT depth);
// Checks presentation parameters against the adapter, filling the defaults
// (back-buffer format, count and a windowed size of 0). D3D_OK or
// D3DERR_INVALIDCALL.
HRESULT d3d_CheckPresentParams(const D3DRecAdapter& a, D3DPRESENT_PARAMETERS* params);

// ---- the device ---------------------------------------------------------------------
struct VertexShaderRec
{
    std::vector<DWORD> declaration;
    std::vector<DWORD> function;  // empty: a declaration for the fixed-function pipeline
    DWORD usage;
};

struct DeviceState
{
    DWORD rs[D3DRS_COUNT] = {};
    DWORD tss[D3D_MAX_STAGES][D3DTSS_COUNT] = {};
    IDirect3DBaseTexture8* textures[D3D_MAX_STAGES] = {};
    D3DMATRIX transforms[512] = {};  // by D3DTRANSFORMSTATETYPE number
    D3DVIEWPORT8 viewport = {};
    D3DMATERIAL8 material = {};
    std::map<DWORD, D3DLIGHT8> lights;
    std::map<DWORD, BOOL> lightEnabled;
    float clipPlanes[6][4] = {};
    IDirect3DVertexBuffer8* streams[16] = {};
    UINT strides[16] = {};
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertex = 0;
    DWORD vertexShader = 0;
    DWORD pixelShader = 0;
    float vsConst[96][4] = {};
    float psConst[8][4] = {};
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
    int inScene = 0;
};

enum { MAX_VS_CONST = 96, MAX_PS_CONST = 8, MAX_STREAMS = 16, MAX_LIGHT_INDEX = 4096 };

class DeviceBase : public IDirect3DDevice8, public Logged
{
public:
    DeviceBase(D3DObject* d3d, UINT adapter, HWND focus, DWORD behavior);
    // Second step of creation: presentation parameters (already checked) and the
    // backend's surfaces. D3D_OK or a failure; on failure Release the device.
    virtual HRESULT Create(const D3DPRESENT_PARAMETERS& params);

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
    HRESULT GetDirect3D(IDirect3D8** out) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** out) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture8** out) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** out) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               BOOL lockable, IDirect3DSurface8** out) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** out) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest,
                      const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** out) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** out) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** out) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
    HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
    HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) override;

    // ---- for resources and the test API ----
    void Track(ResTag* tag);
    void Untrack(ResTag* tag);
    int LiveCount(int pool) const;
    // A surface of the device is about to be read (fetch) or was written (store);
    // the OpenGL device moves its pixels between GL and memory here.
    virtual void SurfaceFetch(Surface* surface) {}
    virtual void SurfaceStore(Surface* surface) {}
    // A buffer of the device is about to be locked.
    virtual void BufferLocking(BufferCore* buffer) {}
    // A tracked resource is going away while the device lives.
    virtual void Forget(ResTag* tag) {}

    D3DObject* d3d;  // NULL once the Direct3D object is gone
    D3DRecAdapter adapterInfo;  // copied at creation
    HRESULT (*validate)(IDirect3DDevice8* device, DWORD* passes, void* user) = nullptr;
    void* validateUser = nullptr;
    UINT adapter;
    HWND focusWindow;
    DWORD behavior;
    D3DPRESENT_PARAMETERS params{};
    HRESULT cooperative = D3D_OK;
    uint32_t presentCount = 0;
    uint32_t nextResId = 1;
    int recording = 1;

protected:
    ~DeviceBase() override;
    // The backend's part of Create and Reset: make the back buffer and depth
    // buffer for params. The base makes memory surfaces.
    virtual HRESULT MakeSurfaces(const D3DPRESENT_PARAMETERS& params);
    // The backend's part of Present, after the checks.
    virtual HRESULT PresentFrame(HWND destWindow) { return D3D_OK; }
    // The gamma ramp changed.
    virtual void GammaChanged() {}
    // Vertex constants [first, first + count) were loaded other than by
    // SetVertexShaderConstant (a declaration's constants, at SetVertexShader).
    virtual void VertexConstantsLoaded(DWORD first, DWORD count) {}
    // The viewport or render target changed.
    virtual void ViewportChanged() {}
    // The backend's Clear after the checks; rects already clipped to the
    // viewport, in render-target pixels.
    virtual void ClearRects(const std::vector<D3DRECT>& rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    // Back to the states a new device has.
    void DefaultStates();
    void ReleaseBindings();
    void ReleaseSurfaces();
    HRESULT Rec(D3DRecOp op, HRESULT hr, std::initializer_list<uint32_t> a, std::initializer_list<float> f = {});
    // Shader constant banks (four floats a register), shared by the vertex and pixel calls.
    HRESULT SetConstants(D3DRecOp op, float (*bank)[4], DWORD max, DWORD reg, const void* data, DWORD count);
    uint32_t IdOf(IUnknown* resource);

    DeviceState st_;
    D3DGAMMARAMP gamma_;
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    std::map<DWORD, VertexShaderRec> vertexShaders_;
    std::map<DWORD, std::vector<DWORD>> pixelShaders_;
    DWORD nextShader_ = 1;
    // Texture palettes that were set, each with the stamp of its last change
    // (stamps are never reused, so a stamp names one palette's contents).
    struct Palette
    {
        PALETTEENTRY entries[256];
        uint32_t stamp;
    };
    std::map<UINT, Palette> palettes_;
    UINT currentPalette_ = 0;
    uint32_t paletteStamps_ = 0;

private:
    ULONG refs_ = 1;
    std::unordered_set<ResTag*> live_;
};

template <class I>
HRESULT Resource<I>::GetDevice(IDirect3DDevice8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = owner;
    if (!owner)
        return D3DERR_INVALIDCALL;
    owner->AddRef();
    return D3D_OK;
}

// The OpenGL device (d3d8gl.cpp).
// Fills the adapter of the OpenGL backend from a probe context: 0, or -1 when
// no OpenGL 3.3 core context can be made (the reason goes to stderr).
int d3dgl_ProbeAdapter(D3DRecAdapter* out);
// After the probe: adapters[0] copied once for each further video display
// (named after it, its desktop mode), at most cap in all; the count.
int d3dgl_ListDisplays(D3DRecAdapter* adapters, int cap);
// The probe's context is kept for the first OpenGL device to take over; this
// ends it when no device did (before the platform quits SDL).
void d3dgl_DropProbeContext();
// The context the last released device left for the next one, ended (before
// the platform quits SDL).
void d3dgl_DropParkedContext();
// The probe made on a thread beside the caller (plat_StartAdapterDetection);
// d3dgl_ProbeAdapter waits for its identity. Call from the thread that owns
// the video (it makes the probe's hidden window). deviceWindow (an
// SDL_Window*, or NULL): where the device will draw, drawn on once by then.
void d3dgl_StartProbe(void* deviceWindow);
DeviceBase* d3dgl_NewDevice(D3DObject* d3d, UINT adapter, HWND focus, DWORD behavior);
