// RIra, the game's graphics layer over Direct3D 8: the device object `Ghw`,
// its start-up and shutdown, the frame calls, device loss and reset, gamma;
// hardware, adapter and mode detection; the log "ghw.txt"; the object
// registry every RIra object is counted in.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

// ---- result codes ----------------------------------------------------------------
enum : int32_t {
    RIRA_E_RANGE = -65280,
    RIRA_E_BADHANDLE = -65279,
    RIRA_E_ALREADYINIT = -32768,
    RIRA_E_NOTINIT = -32767,
    RIRA_E_NODX81 = -32766,
    RIRA_E_NOD3D = -32765,
    RIRA_E_NOWINDOW = -32760,
    RIRA_E_DEVICELOST = -32759,
    RIRA_E_INSCENE = -32758,
    RIRA_E_MODEUNTESTED = -32753,
    RIRA_E_TARGET = -28672,  // setting the render target failed
    RIRA_E_TARGETVIEWPORT = -28671,
    RIRA_E_TARGETRESTORE = -28670,
    RIRA_E_TARGETTEXTURE = -28669,
    RIRA_E_TARGETDEPTH = -28668,
};

typedef void (*GhwHook)();

// One row of a forced-permutation table: kind ("S", "DC", "DS"), key, code.
struct GhwForcedPerm
{
    const char* kind;
    int32_t key;
    int32_t code;
};

// The vendor workaround fields, cleared before the vendor rules run at every
// device creation.
struct GhwWorkarounds
{
    int32_t hideTexOpCaps;
    int32_t threeStagesFirst;
    int32_t noCurrentInStage1;
    int32_t maxTextureSide;  // 0 = no limit
    const GhwForcedPerm* forcedPerms;  // NULL = none
    int32_t forcedPermCount;
    int32_t nvTexSizeClass;
    int32_t staticVB;
    int32_t multilight;
    int32_t multipass;
    int32_t textures16;  // textures are made with 16 bits per texel
    int32_t dxt3Usable;
    int32_t nv250Class;
    int32_t nv300Class;
    int32_t ati514CClass;
    int32_t resendBlend;
    uint32_t textureMemory;  // bytes, approximate
};

enum { GHW_SHADOW_SLOTS = 17, GHW_SLOT_CULL = 16, GHW_OVERRIDES = 6 };

// The device object.
struct GhwDevice
{
    IDirect3D8* m_pD3D;
    IDirect3DDevice8* m_pDevice;
    D3DPRESENT_PARAMETERS m_PresentParams;
    D3DFORMAT m_DisplayFormat;
    D3DFORMAT m_DepthFormat;
    GUID m_DeviceIdentifier;
    int32_t m_OsType;  // 0 other, 1 Windows 95, 2 98, 3 NT, 4 2000, 5 XP
    int32_t m_AdapterCount;
    int32_t m_AdapterIndex;
    int32_t m_Whql;
    GhwWorkarounds m_Workarounds;
    int32_t m_StencilBits;
    int32_t m_RenderState[GHW_SHADOW_SLOTS];
    int32_t m_RenderStateSent[GHW_SHADOW_SLOTS];
    int32_t m_ResendAll;
    int32_t m_FrameCounter;
    int32_t m_DepthCompare;  // D3DRS_ZFUNC while depth testing is on
    int32_t m_CullFlip;
    intptr_t m_Override[GHW_OVERRIDES];  // slots 2 to 5 hold GTexture pointers
    int32_t m_OverrideOn[GHW_OVERRIDES];
    GhwHook m_BeforeReset;
    GhwHook m_AfterReset;

    // Between missions: destroys every material and texture and makes the
    // built-in materials again. 0.
    int DestroyAllObjects();
    // Resets the device with the stored presentation parameters, calling the
    // hooks around it. 0, or -1 without a device or when Reset fails.
    int Reset();
    // Releases what a reset loses (render targets, environment cubes) without
    // resetting, after the before-reset hook.
    void ReleaseDeviceResources();
};

extern GhwDevice Ghw;

// ---- the caps record ---------------------------------------------------------------
enum {
    GHWCAP_MAXTEXWIDTH = 2,
    GHWCAP_MAXTEXHEIGHT = 3,
    GHWCAP_MAXASPECT = 4,
    GHWCAP_MAXTEXTURES = 5,
    GHWCAP_TEXOPS = 6,
    GHWCAP_NONLOCALVIDMEM = 7,
    GHWCAP_TEXMEMORY = 8,
    GHWCAP_CUBEMAP = 9,
    GHWCAP_VOLUMEMAP = 10,
    GHWCAP_WIN2000 = 12,
    GHWCAP_TLVERTEX = 13,
    GHWCAP_DX6 = 14,
    GHWCAP_DX7 = 15,
    GHWCAP_DX8 = 16,
    GHWCAP_WHQL = 17,
    GHWCAP_HWTL = 18,
    GHWCAP_HWVS = 19,
    GHWCAP_HWPS = 20,
    GHWCAP_PALSKIN = 21,
    GHWCAP_NOTNVTEXSIZE = 22,
    GHWCAP_AAMASK = 23,
    GHWCAP_FULLSCREENGAMMA = 24,
    GHWCAP_NOTSTATICVB = 25,
    GHWCAP_MULTILIGHT = 26,
    GHWCAP_MULTIPASS = 27,
    GHWCAP_NV250 = 28,
    GHWCAP_NV300 = 29,
    GHWCAP_ATI514C = 30,
    GHWCAP_FOGTABLE = 31,
    GHWCAP_WFOG = 32,
    GHWCAP_WORDS = 33,
};

struct GhwCaps
{
    int32_t word[GHWCAP_WORDS];
};

// ---- device and frame -------------------------------------------------------------------
int ghw_OpenD3D();
int ghw_ReleaseD3D();
// colourDepthCode: 1 or 16, 2, 3 or 32; multisample 0 or 1 none, 2 to 16.
int ghw_Init(HINSTANCE instance, HWND window, int adapter, int width, int height, int useDepth, int windowed,
             int colourDepthCode, int multisample);
int ghw_Shutdown();
int ghw_ResizeDevice(HWND window, int width, int height);
void ghw_GetViewportRect(int32_t rect[4]);
struct GMaterial* ghw_GetStdMaterial(int kind);
int ghw_CheckDevice();
int ghw_BeginScene();
int ghw_EndScene();
int ghw_Present();
int ghw_SetPresentWindow(HWND window);
GhwHook ghw_SetDeviceLossHooks(GhwHook before, GhwHook after);
void ghw_SetGamma(float gamma);
IDirect3DDevice8* ghw_GetDevice();
// The last ramp handed to the device (the snapshot maps pixels through it).
const D3DGAMMARAMP* ghw_GetGammaRamp();
float ghw_GetGamma();
int ghw_IsInitialised();
int ghw_InScene();
// The fog mode last chosen; -1 after ghw_Init (none chosen).
int ghw_GetFogMode();

// ---- detection -------------------------------------------------------------------------------
int ghw_GetAdapterCount();
const char* ghw_GetAdapterName(int index);  // static buffer, overwritten by the next call
int ghw_GetAdapterInfo(int index, GUID* identifier);
int ghw_GetAAModes(int index, GhwCaps* caps);
int ghw_GetCaps(GhwCaps* caps);
int ghw_ValidateMode(int adapter, int width, int height, int colourDepthCode);
// Called by ghw_Init only.
int ghw_CreateDevice(HWND window, int adapter, int width, int height, int useDepth, int windowed,
                     int colourDepthCode, int multisample);
// Processor clock in Hz (whole MHz x 1,000,000), measured once.
uint64_t ghw_MeasureCpuSpeed();

// ---- the log ----------------------------------------------------------------------------------
// Appends one text to "ghw.txt" unchanged ("<GUID>" and "<BREAK>" write the
// device identifier line and a dashed line). The first call of a run replaces
// the file and writes the header first.
void ghw_Log(const char* text);
void ghw_LogFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Tests: the next log call is the first of a run again.
void ghw_LogRestart();

// ---- object registry ---------------------------------------------------------------------------
enum GObjType : int32_t {
    GOBJ_TEXTURE = 1,
    GOBJ_MATERIAL = 2,
    GOBJ_IMAGE = 3,
    GOBJ_ENVCUBE = 4,
    GOBJ_TARGET = 5,
    GOBJ_FONT = 6,
    GOBJ_MESH = 7,
};

struct GObjectHeader
{
    int32_t type;
    uint32_t serial;
};

GObjectHeader* ghw_RegisterObject(GObjectHeader* object, int32_t type);
void ghw_UnregisterObject(GObjectHeader* object);
void ghw_ReportObjects();
const char* ghw_ObjectTypeName(int32_t type);
int32_t ghw_ObjectCount(int32_t type);
const char* ghw_FormatName(uint32_t format);
const char* ghw_CodeName(int32_t colourDepthCode);

// A reference that knows when its object is gone: images and fonts hold their
// textures and materials this way, so one left alive across
// Ghw.DestroyAllObjects draws nothing instead of touching freed memory. Serial
// numbers are never reused, so a new object at the old address does not
// revive the reference.
struct GObjRef
{
    GObjectHeader* object;
    uint32_t serial;
};
GObjRef ghw_MakeRef(GObjectHeader* object);
// The object while it lives, else NULL.
GObjectHeader* ghw_RefGet(GObjRef ref);

// ---- the entry table of the menu system -----------------------------------------------------
// 49 entry points through which the menu system draws without linking to
// RIra by name; interface version 3. Each entry holds a function of RIra
// (cast back to its own type by the caller); 13, 22 and 24 are left as the
// caller's table held them.
typedef void (*RIraEntry)();
enum { RIRA_API_ENTRIES = 49, RIRA_API_VERSION = 3 };
struct RIraApi
{
    RIraEntry entry[RIRA_API_ENTRIES];
};
// Version 3 fills the table; any other shows "Mismatched RIra version!" and
// leaves it alone.
void ghw_CheckVersion(RIraApi* table, int version);
