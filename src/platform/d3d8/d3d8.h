// Our Direct3D 8 interface: IDirect3D8, IDirect3DDevice8 and the device's
// resources, with the methods and argument orders the game calls. Two
// implementations sit behind it, chosen when Direct3DCreate8 runs (see
// d3d8test.h): the OpenGL device, which draws, and the recording device, which
// draws nothing but keeps every resource and state and records the calls for
// tests. Objects are reference counted; Release of the last reference frees.
#pragma once
#include "platform/d3d8/d3d8caps.h"
#include "platform/d3d8/d3d8types.h"

// These names let the interfaces refer to each other by pointer before they are defined: the
// device's methods take surfaces and textures that are declared further down.
class IDirect3D8;
class IDirect3DDevice8;
class IDirect3DResource8;
class IDirect3DBaseTexture8;
class IDirect3DTexture8;
class IDirect3DCubeTexture8;
class IDirect3DSurface8;
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;

// Holds reference counting only. Standard COM has QueryInterface as its first method, so these
// objects do not have COM's table layout and cannot be handed to code that expects real COM
// interfaces.
class IUnknown
{
public:
    // Balance each AddRef with one Release. By COM custom the returned counts are for diagnosis,
    // not for program logic.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and callers have to end
    // an object's life through Release.
    virtual ~IUnknown() = default;
};

// The starting object: callers ask it what an adapter supports and then create a device from it.
// The queries take an adapter index, so they work before a device exists.
class IDirect3D8 : public IUnknown
{
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* out) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // mode is an index from 0 to one below GetAdapterModeCount for the same adapter.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // adapterFormat is the display mode's format and checkFormat the one being asked about; usage
    // and resourceType say what it would be used for, as a format can suit textures but not render
    // targets.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
    // Asks about a pair: two formats that each pass CheckDeviceFormat may still not work together.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    // params is not const because Direct3D 8 may write back values it chose, such as the back
    // buffer's size. The device comes back through out with a reference that the caller must
    // release.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) = 0;
};

// A state machine: transforms, textures, streams and render states stay set until changed, and a
// draw call uses whatever is current. Code that changes a state for one draw has to put it back if
// later draws rely on the old value.
class IDirect3DDevice8 : public IUnknown
{
public:
    // ---- device, presentation ----
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
    // As with the other getters that return an interface through out, Direct3D 8 adds a reference,
    // so each successful call needs a Release.
    virtual HRESULT GetDirect3D(IDirect3D8** out) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
    // By Direct3D 8's rules, resources in the default pool must be released before this call and
    // created again after it, and device states return to their defaults.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) = 0;
    // Returns nothing, so a caller cannot learn from it whether the ramp took effect.
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP* ramp) = 0;

    // ---- resources ----
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** out) = 0;
    // One edge length is enough because the six faces are square and equal in size.
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture8** out) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** out) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** out) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       BOOL lockable, IDirect3DSurface8** out) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** out) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out) = 0;
    // count covers both arrays, with each point giving the top left corner for the rectangle of
    // the same index. Direct3D 8 copies without scaling or format conversion.
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                              IDirect3DSurface8* dest, const POINT* destPoints) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) = 0;
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* dest) = 0;
    // Sets both surfaces at once. In Direct3D 8 a null renderTarget keeps the current one, while a
    // null depthStencil leaves drawing without a depth buffer. The viewport is reset to the whole
    // target, so a custom one must be set afterwards.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** out) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** out) = 0;

    // ---- frame ----
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // flags choose which of colour, depth and stencil are cleared, and the values for the others
    // are ignored. A count of 0 with null rects covers the whole viewport.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;

    // ---- fixed-function state ----
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // Combines with the matrix already set instead of replacing it, so repeated calls add up.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
    // Only describes the light; it does not shine until LightEnable turns on the same index.
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    // plane points to four floats, the plane equation's coefficients. Setting them is not enough:
    // the plane's bit in the clip plane render state must also be on.
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    // Values travel as DWORDs, so a state that is really a float takes its bit pattern: 1.0f is
    // passed as 0x3F800000, not as 1.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** out) = 0;
    // A null texture clears the stage. A bound texture is held by the device in Direct3D 8, so it
    // may outlive the caller's own Release until the stage changes.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    // Filtering and addressing modes are set here too, because Direct3D 8 has no separate sampler
    // states.
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT ValidateDevice(DWORD* passes) = 0;
    // Texture palettes: 256 entries each; P8 textures are drawn through the
    // current one.
    virtual HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) = 0;
    virtual HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetCurrentTexturePalette(UINT paletteNumber) = 0;
    virtual HRESULT GetCurrentTexturePalette(UINT* paletteNumber) = 0;

    // ---- drawing ----
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // Counts primitives, not indices: two triangles of a list read 6 indices from startIndex on.
    // The base vertex comes from SetIndices, so with a base of 100 an index of 3 fetches vertex
    // 103.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                         UINT primitiveCount) = 0;
    // Draws from the caller's memory, which needs to last only for the call. Direct3D 8 clears
    // stream 0 afterwards, so a vertex buffer must be set again before the next DrawPrimitive.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;

    // ---- shaders and streams ----
    // A vertex shader handle is odd; an even value given to SetVertexShader is
    // a flexible vertex format for the fixed-function pipeline.
    virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                       DWORD usage) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // count is in registers of four floats, not in bytes: one 4x4 matrix is a count of 4, and 64
    // bytes are read from data.
    virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
    // baseVertexIndex is stored with the buffer, so drawing another mesh from shared buffers takes
    // a new SetIndices call even if the index buffer stays the same.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    // In Direct3D 8 a handle of 0 goes back to the texture stage states for pixel processing.
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD* handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
    virtual HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) = 0;
};

// The base of textures and of vertex and index buffers. Surfaces stand apart and derive from
// IUnknown directly, so a surface pointer cannot be passed where a resource is wanted.
class IDirect3DResource8 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice8** out) = 0;
    virtual DWORD SetPriority(DWORD priority) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    // Tells which derived interface an object has, for example before casting a base texture
    // pointer to a 2D or cube texture.
    virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DBaseTexture8 : public IDirect3DResource8
{
public:
    // Returns the previous value. In Direct3D 8 this is the most detailed level that may be used,
    // and it affects only textures in the managed pool.
    virtual DWORD SetLOD(DWORD lod) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture8 : public IDirect3DBaseTexture8
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface is a view of the texture's own level, not a copy, so writing to it changes the
    // texture.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** out) = 0;
    // A null rect locks the whole level. Step between rows by the pitch returned in locked, which
    // may be larger than width times pixel size. Each lock needs an UnlockRect for the same level.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

class IDirect3DCubeTexture8 : public IDirect3DBaseTexture8
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // A single face and level as a surface, which is how a face is given to SetRenderTarget.
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) = 0;
};

// One two-dimensional image: a back buffer, a depth buffer, a plain image or a level of a texture.
// It has no level argument because it stands for exactly one.
class IDirect3DSurface8 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice8** out) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DVertexBuffer8 : public IDirect3DResource8
{
public:
    // offset and size are in bytes, and 0 for both locks the whole buffer in Direct3D 8. The
    // pointer is valid only until Unlock, which must come before drawing from the buffer.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer8 : public IDirect3DResource8
{
public:
    // data is a byte pointer whatever the index size, so the caller casts it to the format given
    // at creation: index 10 starts at byte 20 with 16-bit indices and at byte 40 with 32-bit ones.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Opens Direct3D with the backend chosen for this process (see d3d8test.h).
// NULL when sdkVersion is not D3D_SDK_VERSION or the backend cannot start
// (for OpenGL: no context could be made; the reason goes to stderr).
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
