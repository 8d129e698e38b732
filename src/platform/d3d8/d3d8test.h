// Test and start-up controls of the Direct3D layer: which device backs the
// next Direct3DCreate8, the scriptable profile of the recording device, the
// call log every device can keep, forced failures and forced device loss.
// Game code never includes this header.
//
// Backend choice: d3dtest_SetBackend wins; otherwise the environment variable
// KVQ_D3D, read by every Direct3DCreate8 ("record" or "gl"); otherwise the
// OpenGL device. A profile installed with d3dtest_SetProfile selects the
// recording device by itself.
#pragma once
#include <cstddef>

#include "platform/d3d8/d3d8.h"

enum D3DBackend { D3DBACKEND_DEFAULT = 0, D3DBACKEND_RECORD = 1, D3DBACKEND_GL = 2 };

enum {
    D3DREC_MAX_ADAPTERS = 4,
    D3DREC_MAX_FORMATS = 24,
    D3DREC_MAX_MODES = 48,
};

// One scripted display adapter.
struct D3DRecAdapter
{
    D3DADAPTER_IDENTIFIER8 identifier;  // WHQLLevel is reported only without D3DENUM_NO_WHQL_LEVEL
    D3DCAPS8 caps;
    D3DDISPLAYMODE desktop;  // current display mode; windowed devices must use its format
    UINT modeCount;
    D3DDISPLAYMODE modes[D3DREC_MAX_MODES];
    // Formats the adapter accepts, each list in no particular order:
    UINT displayFormatCount;  // full-screen display (adapter) formats
    D3DFORMAT displayFormats[D3DREC_MAX_FORMATS];
    UINT backBufferFormatCount;  // back-buffer and render-target formats
    D3DFORMAT backBufferFormats[D3DREC_MAX_FORMATS];
    UINT depthFormatCount;
    D3DFORMAT depthFormats[D3DREC_MAX_FORMATS];
    UINT textureFormatCount;  // texture and cube-texture formats
    D3DFORMAT textureFormats[D3DREC_MAX_FORMATS];
    // CheckDepthStencilMatch; NULL accepts every depth format with every
    // render-target format. Non-zero = the pair works.
    int (*depthMatch)(D3DFORMAT adapterFormat, D3DFORMAT renderTarget, D3DFORMAT depth);
    // CheckDeviceType beyond the lists; NULL: a back-buffer format must have the
    // display format's colour depth (16 or 32 bits). Non-zero = accepted.
    int (*typeMatch)(D3DFORMAT displayFormat, D3DFORMAT backBuffer, BOOL windowed);
    uint32_t multisampleMask;  // bit n: multisample type n works (any format, windowed or not)
    HRESULT multisampleError;  // 0: a missing type answers D3DERR_NOTAVAILABLE; else this code
    UINT availableTextureMem;  // bytes
    DWORD refusedBehavior;  // CreateDevice with behaviour flags sharing a bit with this fails
};

struct D3DRecProfile
{
    UINT adapterCount;
    D3DRecAdapter adapters[D3DREC_MAX_ADAPTERS];
    int noDirect3D;  // Direct3DCreate8 returns NULL
    // ValidateDevice; NULL validates everything in one pass.
    HRESULT (*validate)(IDirect3DDevice8* device, DWORD* passes, void* user);
    void* validateUser;
};

void d3dtest_SetBackend(D3DBackend backend);
// The backend the next Direct3DCreate8 uses.
D3DBackend d3dtest_Backend();

// A capable adapter of that generation (the caps the OpenGL device also
// answers): vs.1.1, ps.1.1, four textures, cube maps, DXT formats, 2 and 4
// samples, 32- and 16-bit modes from 640x480 to 1600x1200, a 1024x768
// X8R8G8B8 desktop, 64 MB of texture memory, vendor and device id 0.
void d3dtest_DefaultProfile(D3DRecProfile* out);
// Installs a copy of the profile for the next Direct3DCreate8 calls and
// selects the recording device; NULL goes back to the default profile and to
// the backend choice above.
void d3dtest_SetProfile(const D3DRecProfile* profile);
// The capabilities table of the capable adapter.
void d3dtest_CapableCaps(D3DCAPS8* caps);

// ---- call log -----------------------------------------------------------------
// Every method call of an IDirect3D8 or device object (and of the device's
// resources, logged on their device) can be recorded; the recording device
// records from its creation, the OpenGL device only when asked.
enum D3DRecOp {
    D3DOP_NONE = 0,
    // IDirect3D8
    D3DOP_GetAdapterIdentifier, D3DOP_GetAdapterDisplayMode, D3DOP_EnumAdapterModes, D3DOP_CheckDeviceType,
    D3DOP_CheckDeviceFormat, D3DOP_CheckDeviceMultiSampleType, D3DOP_CheckDepthStencilMatch,
    D3DOP_GetDeviceCaps, D3DOP_CreateDevice,
    // device
    D3DOP_TestCooperativeLevel, D3DOP_ResourceManagerDiscardBytes, D3DOP_Reset, D3DOP_Present,
    D3DOP_GetBackBuffer, D3DOP_SetGammaRamp, D3DOP_CreateTexture, D3DOP_CreateCubeTexture,
    D3DOP_CreateVertexBuffer, D3DOP_CreateIndexBuffer, D3DOP_CreateRenderTarget, D3DOP_CreateDepthStencilSurface,
    D3DOP_CreateImageSurface, D3DOP_CopyRects, D3DOP_UpdateTexture, D3DOP_GetFrontBuffer, D3DOP_SetRenderTarget,
    D3DOP_GetRenderTarget, D3DOP_GetDepthStencilSurface, D3DOP_BeginScene, D3DOP_EndScene, D3DOP_Clear,
    D3DOP_SetTransform, D3DOP_MultiplyTransform, D3DOP_SetViewport, D3DOP_GetViewport, D3DOP_SetMaterial,
    D3DOP_SetLight, D3DOP_LightEnable, D3DOP_SetClipPlane, D3DOP_SetRenderState, D3DOP_SetTexture,
    D3DOP_SetTextureStageState, D3DOP_ValidateDevice, D3DOP_DrawPrimitive, D3DOP_DrawIndexedPrimitive,
    D3DOP_DrawPrimitiveUP, D3DOP_DrawIndexedPrimitiveUP, D3DOP_CreateVertexShader, D3DOP_SetVertexShader,
    D3DOP_DeleteVertexShader, D3DOP_SetVertexShaderConstant, D3DOP_SetStreamSource, D3DOP_SetIndices,
    D3DOP_CreatePixelShader, D3DOP_SetPixelShader, D3DOP_DeletePixelShader, D3DOP_SetPixelShaderConstant,
    // resources (logged on their device; a[0] is the resource id)
    D3DOP_LockRect, D3DOP_UnlockRect, D3DOP_Lock, D3DOP_Unlock,
    // device, later additions (a[0] is the palette number; SetPaletteEntries
    // also gives entry 0 as 0xAARRGGBB with peFlags as alpha)
    D3DOP_SetPaletteEntries, D3DOP_SetCurrentTexturePalette,
    D3DOP_COUNT
};

// One recorded call. Integer arguments in call order (resources as their ids,
// 0 for none; enumerations as their numbers), then float arguments.
struct D3DRecCall
{
    D3DRecOp op;
    HRESULT result;
    int argCount;
    uint32_t a[8];
    int floatCount;
    float f[4];
};

// Sees every call a Direct3D object makes, recorded or not, as it happens: a
// test puts the device's calls into one stream with records of its own.
// NULL (the default) sees nothing.
typedef void (*D3DCallObserver)(const D3DRecCall* call);
void d3dtest_SetCallObserver(D3DCallObserver observer);

size_t d3dtest_CallCount(IUnknown* object);
const D3DRecCall* d3dtest_Call(IUnknown* object, size_t index);  // NULL past the end
void d3dtest_ClearCalls(IUnknown* object);
void d3dtest_RecordCalls(IUnknown* object, int on);
// "SetRenderState(ZFUNC,4)"; a failed call ends with " -> 0x8876086C".
// Returns 0, or -1 when the text was cut.
int d3dtest_CallText(const D3DRecCall* call, char* out, size_t cap);
const char* d3dtest_OpName(D3DRecOp op);
// The next `count` calls of op on this object answer hr without acting
// (resource ops: on any resource of the device).
void d3dtest_FailNext(IUnknown* object, D3DRecOp op, HRESULT hr, int count);

// ---- device state ---------------------------------------------------------------
// Forces what TestCooperativeLevel answers: D3D_OK, D3DERR_DEVICELOST (Reset
// refused, Present fails) or D3DERR_DEVICENOTRESET (Reset allowed). Works on
// both devices; a successful Reset returns the device to D3D_OK.
void d3dtest_SetCooperativeLevel(IDirect3DDevice8* device, HRESULT state);
// The id the call log uses for a resource (texture, surface, buffer); 0 for NULL.
uint32_t d3dtest_ResourceId(IUnknown* resource);
// Live resources of a pool, or of all pools with pool < 0 (the device's own
// back buffer and depth buffer are not counted).
int d3dtest_LiveResources(IDirect3DDevice8* device, int pool);
// The presentation parameters the device was created or last reset with.
const D3DPRESENT_PARAMETERS* d3dtest_PresentParams(IDirect3DDevice8* device);
// 1 for the recording device, 0 for the OpenGL device.
int d3dtest_IsRecording(IDirect3DDevice8* device);
// Number of Present calls that reached the screen (OpenGL) or the log.
uint32_t d3dtest_PresentCount(IDirect3DDevice8* device);

// ---- reference images ---------------------------------------------------------------
// Pixels are 0xAARRGGBB, rows top first. 0 or -1.
int d3dtest_WritePng(const char* path, const uint32_t* argb, UINT width, UINT height);
// Reads a PNG of exactly width x height; -1 for a missing, broken or other-sized file.
int d3dtest_ReadPng(const char* path, uint32_t* argb, UINT width, UINT height);
// Pixels whose red, green or blue differ by more than tolerance (alpha is not
// compared). diff (optional) receives a picture of the differences and
// maxDelta (optional) the largest channel difference.
int d3dtest_CompareImages(const uint32_t* got, const uint32_t* want, UINT width, UINT height, int tolerance,
                          uint32_t* diff, int* maxDelta);

// ---- reference scenes --------------------------------------------------------------------
// Small scenes drawn through the device interface only, so that the recording
// device records the same calls the OpenGL device draws. Each needs a device
// with a D3DTEST_SCENE_SIZE square X8R8G8B8 back buffer and a D24S8 depth
// buffer, clears it, draws inside one BeginScene / EndScene and releases what
// it made.
enum { D3DTEST_SCENE_SIZE = 64 };
int d3dtest_SceneCount();
const char* d3dtest_SceneName(int scene);  // file-name friendly; NULL past the end
// D3D_OK, or the first failure of a call the scene made.
HRESULT d3dtest_DrawScene(IDirect3DDevice8* device, int scene);
// The back buffer as 0xFFRRGGBB pixels (D3DTEST_SCENE_SIZE squared). 0 or -1.
int d3dtest_ReadBackBuffer(IDirect3DDevice8* device, uint32_t* argb);
// A device made the way the scenes need it, on window.
HRESULT d3dtest_CreateSceneDevice(IDirect3D8* d3d, HWND window, IDirect3DDevice8** out);
// A plain window of a new class for a device (tests and tools); NULL on failure.
HWND d3dtest_MakeWindow(const char* className, int width, int height);

// The first OpenGL error the OpenGL device caused since the last call, 0 for
// none (and for the recording device). Tests only: it asks OpenGL.
unsigned d3dtest_GLError(IDirect3DDevice8* device);

// ---- the draw benchmark's baseline (OpenGL device only) -----------------------------------
// Waits until the OpenGL device has drawn everything it was given.
void d3dtest_Finish(IDirect3DDevice8* device);
// The same work as `draws` DrawPrimitive calls of `triangles` triangles from a
// buffer of XYZRHW | DIFFUSE vertices (stride 20), with a blending switch
// every `every` draws, written straight in OpenGL on the device's context and
// finished. 0, or -1 (the recording device, a wrong stride, too few vertices).
int d3dtest_DirectDraws(IDirect3DDevice8* device, const void* vertices, UINT bytes, UINT stride, int draws,
                        int triangles, int every);
// Sends the DXT textures of OpenGL devices created from now on through the
// CPU decoder even where the driver takes S3TC (tests of the fallback).
void d3dtest_ForceDxtDecode(int on);
// Decodes DXT1-5 blocks (size bytes) of a width x height image into 0xAARRGGBB
// pixels, the way the OpenGL device does without S3TC. 0 or -1.
int d3dtest_DecodeDxt(D3DFORMAT format, const void* blocks, size_t size, UINT width, UINT height, uint32_t* argb);
