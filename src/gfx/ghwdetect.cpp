// Hardware, adapter and mode detection: opening Direct3D, the adapter list,
// device creation with its search over format combinations and multisample
// types, the caps record, the vendor workaround rules and the known-good mode
// lists. The rules and lists are data tables below.
#include <cstring>

#include "core/str.h"
#include "gfx/ghw.h"
#include "platform/sysinfo/sysinfo.h"

// ---- colour/depth combination tables ------------------------------------------------------
struct GhwCombo
{
    // SearchTable asks Direct3D about these three formats together, and ghw_CreateDevice copies
    // the winning row's display and depth formats into Ghw.
    D3DFORMAT display, backBuffer, depth;
    // Copied to Ghw.m_StencilBits when the row is chosen, so it has to agree with the depth format
    // beside it: 8 for D24S8, 4 for D24X4S4, 1 for D15S1, 0 for the rest.
    int32_t stencilBits;
    // 0 on the rows whose back buffer has an alpha channel; SearchTable passes over those for a
    // windowed device.
    int32_t windowedOk;
};

// The macro takes the windowed mark second, but the struct holds it last, so the arguments are
// reordered here.
#define C32(bb, win, depth, stencil) {D3DFMT_X8R8G8B8, bb, depth, stencil, win}
// Row order is preference, since the first row that passes wins. Full screen tries the alpha back
// buffer before the plain one at each depth format; a windowed search starts in effect at X8R8G8B8
// with D24S8.
static const GhwCombo kC32D32[] = {
    C32(D3DFMT_A8R8G8B8, 0, D3DFMT_D24S8, 8),   C32(D3DFMT_X8R8G8B8, 1, D3DFMT_D24S8, 8),
    C32(D3DFMT_A8R8G8B8, 0, D3DFMT_D24X4S4, 4), C32(D3DFMT_X8R8G8B8, 1, D3DFMT_D24X4S4, 4),
    C32(D3DFMT_A8R8G8B8, 0, D3DFMT_D32, 0),     C32(D3DFMT_X8R8G8B8, 1, D3DFMT_D32, 0),
    C32(D3DFMT_A8R8G8B8, 0, D3DFMT_D24X8, 0),   C32(D3DFMT_X8R8G8B8, 1, D3DFMT_D24X8, 0),
    C32(D3DFMT_A8R8G8B8, 0, D3DFMT_D16, 0),     C32(D3DFMT_X8R8G8B8, 1, D3DFMT_D16, 0),
    C32(D3DFMT_A8R8G8B8, 0, D3DFMT_D15S1, 1),   C32(D3DFMT_X8R8G8B8, 1, D3DFMT_D15S1, 1),
};
#undef C32

// 565 has no alpha variant, so one row per depth format serves both windowed and full screen.
#define RGB565(depth, stencil) {D3DFMT_R5G6B5, D3DFMT_R5G6B5, depth, stencil, 1}
#define X555(bb, win, depth, stencil) {D3DFMT_X1R5G5B5, bb, depth, stencil, win}
#define X444(bb, win, depth, stencil) {D3DFMT_X4R4G4B4, bb, depth, stencil, win}
// Holds only the 24-bit and 32-bit depth formats. If no row fits, the loop in ghw_CreateDevice
// goes on to the table with 16-bit depth.
static const GhwCombo kC16D32[] = {
    RGB565(D3DFMT_D24S8, 8), RGB565(D3DFMT_D24X4S4, 4), RGB565(D3DFMT_D32, 0), RGB565(D3DFMT_D24X8, 0),
    X555(D3DFMT_A1R5G5B5, 0, D3DFMT_D24S8, 8),   X555(D3DFMT_X1R5G5B5, 1, D3DFMT_D24S8, 8),
    X555(D3DFMT_A1R5G5B5, 0, D3DFMT_D24X4S4, 4), X555(D3DFMT_X1R5G5B5, 1, D3DFMT_D24X4S4, 4),
    X555(D3DFMT_A1R5G5B5, 0, D3DFMT_D32, 0),     X555(D3DFMT_X1R5G5B5, 1, D3DFMT_D32, 0),
    X555(D3DFMT_A1R5G5B5, 0, D3DFMT_D24X8, 0),   X555(D3DFMT_X1R5G5B5, 1, D3DFMT_D24X8, 0),
    X444(D3DFMT_A4R4G4B4, 0, D3DFMT_D24S8, 8),   X444(D3DFMT_X4R4G4B4, 1, D3DFMT_D24S8, 8),
    X444(D3DFMT_A4R4G4B4, 0, D3DFMT_D24X4S4, 4), X444(D3DFMT_X4R4G4B4, 1, D3DFMT_D24X4S4, 4),
    X444(D3DFMT_A4R4G4B4, 0, D3DFMT_D32, 0),     X444(D3DFMT_X4R4G4B4, 1, D3DFMT_D32, 0),
    X444(D3DFMT_A4R4G4B4, 0, D3DFMT_D24X8, 0),   X444(D3DFMT_X4R4G4B4, 1, D3DFMT_D24X8, 0),
};
// The last table the fallback in ghw_CreateDevice reaches; when it fails too, no device is made.
static const GhwCombo kC16D16[] = {
    RGB565(D3DFMT_D16, 0), RGB565(D3DFMT_D15S1, 1),
    X555(D3DFMT_A1R5G5B5, 0, D3DFMT_D16, 0),   X555(D3DFMT_X1R5G5B5, 1, D3DFMT_D16, 0),
    X555(D3DFMT_A1R5G5B5, 0, D3DFMT_D15S1, 1), X555(D3DFMT_X1R5G5B5, 1, D3DFMT_D15S1, 1),
    X444(D3DFMT_A4R4G4B4, 0, D3DFMT_D16, 0),   X444(D3DFMT_X4R4G4B4, 1, D3DFMT_D16, 0),
    X444(D3DFMT_A4R4G4B4, 0, D3DFMT_D15S1, 1), X444(D3DFMT_X4R4G4B4, 1, D3DFMT_D15S1, 1),
};
#undef RGB565
#undef X555
#undef X444

// Also serves as the test for a legal code: callers take NULL to mean an unknown code and return
// RIRA_E_RANGE. The count is set to 0 in that case, so a loop over the table simply does not run.
static const GhwCombo* ComboTable(int code, int* count)
{
    switch (code) {
    case 1:
    case 16:
        *count = (int)(sizeof(kC16D16) / sizeof(kC16D16[0]));
        return kC16D16;
    case 2:
        *count = (int)(sizeof(kC16D32) / sizeof(kC16D32[0]));
        return kC16D32;
    case 3:
    case 32:
        *count = (int)(sizeof(kC32D32) / sizeof(kC32D32[0]));
        return kC32D32;
    default:
        *count = 0;
        return nullptr;
    }
}

// ---- vendor workaround rules ----------------------------------------------------------------
#define KVQ_GUID(d1, d2, d3, a, b, c, d, e, f, g, h) GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}}
// A driver with this identifier is treated as vendor 0x121A, device 2, whatever IDs it reports;
// see VendorRules.
static const GUID kGuid3dfxDevice2 = KVQ_GUID(0xD7B70EE0, 0x4340, 0x11CF, 0x7D, 0x63, 0x01, 0x20, 0xA5, 0xC2, 0xC9, 0x35);
static const GUID kGuidNv20Tex = KVQ_GUID(0xD7B71E3E, 0x4360, 0x11CF, 0xDD, 0x73, 0x51, 0x25, 0xA6, 0xC2, 0xC9, 0x35);
static const GUID kGuidNv10Tex = KVQ_GUID(0xD7B71E3E, 0x4240, 0x11CF, 0x1F, 0x77, 0x20, 0x70, 0xBF, 0xC2, 0xCD, 0x35);
static const GUID kGuid3dfxExtA = KVQ_GUID(0xD7B71CFA, 0x4342, 0x11CF, 0x7D, 0x63, 0x01, 0x20, 0xA7, 0xC2, 0xC9, 0x35);
static const GUID kGuid3dfxExtB = KVQ_GUID(0xD7B71CFA, 0x4342, 0x11CF, 0xCF, 0x67, 0x01, 0x20, 0xA6, 0xC2, 0xC9, 0x35);
static const GUID kGuid3dfxExtC = KVQ_GUID(0xD7B71CFA, 0x4342, 0x11CF, 0x7D, 0x63, 0x01, 0x20, 0xA5, 0xC2, 0xC9, 0x35);
static const GUID kGuid3dfxExtD = KVQ_GUID(0xD7B71CFA, 0x4342, 0x11CF, 0xEE, 0x62, 0x01, 0x20, 0xA6, 0xC2, 0xC9, 0x35);
#undef KVQ_GUID

static const GhwForcedPerm k3dfxOne[] = {{"S", 0x631, 0x30}};
// Repeats the single row of k3dfxOne because forced tables are never merged: a device that gets
// this one does not get the other as well.
static const GhwForcedPerm k3dfxExtended[] = {{"S", 0x631, 0x30}, {"DC", 0x600, 0x321000}, {"DC", 0x650, 0x321000}};
static const GhwForcedPerm kAtiTwo[] = {{"DS", 0x600, 0x3011}, {"DS", 0x650, 0x3011}, {"DS", 0x601, 0x3011},
                                        {"DS", 0x651, 0x3011}};
static const GhwForcedPerm kAtiOne[] = {{"S", 0x251, 0x8}, {"S", 0x231, 0x8}};
#define FORCED(t) t, (int32_t)(sizeof(t) / sizeof(t[0]))

// Each bit switches on one field of GhwWorkarounds in ApplyFlags, so a new bit needs a line there
// too.
enum : uint32_t {
    WA_HIDE_TEXOP = 0x1,
    WA_THREE_STAGES = 0x2,
    WA_NO_CURRENT1 = 0x4,
    WA_NV_TEXSIZE = 0x8,
    WA_STATICVB = 0x10,
    WA_TEX16 = 0x20,
    WA_NV250 = 0x40,
    WA_NV300 = 0x80,
    WA_ATI514C = 0x100,
    WA_RESEND_BLEND = 0x200,
    WA_MULTILIGHT = 0x400,
    WA_MULTIPASS = 0x800,
};

// Every matching row applies, in order; the first forced table set stays.
struct GhwDeviceRule
{
    // Both ends of the device range are included. A single device has equal ends, and 0 to
    // 0xFFFFFFFF covers the whole vendor.
    uint32_t vendor, deviceLo, deviceHi;
    const GUID* guid;  // NULL: any driver
    uint32_t exceptSubsys;  // 0: any subsystem; else this one is skipped
    uint32_t flags;
    // 0 leaves the limit set by an earlier row alone; any other value replaces it.
    int32_t maxTextureSide;
    const GhwForcedPerm* forced;
    int32_t forcedCount;
    const char* log;
};

// The four rows with a 3dfx identifier must stay above the plain row for device 2. Such a driver
// matches both, and the forced table of the upper row is the one kept, while the flags of the
// plain row are still added. Likewise an NVIDIA 0x100 with the kGuidNv10Tex driver gets the
// texture size flag from one row and the 256 limit from another.
static const GhwDeviceRule kDeviceRules[] = {
    {0x10DE, 0x20, 0x20, &kGuidNv20Tex, 0, 0, 256, nullptr, 0, nullptr},
    {0x10DE, 0x100, 0x101, nullptr, 0, WA_NV_TEXSIZE, 0, nullptr, 0, nullptr},
    {0x10DE, 0x103, 0x103, nullptr, 0, WA_NV_TEXSIZE, 0, nullptr, 0, nullptr},
    {0x10DE, 0x100, 0x101, &kGuidNv10Tex, 0, 0, 256, nullptr, 0, "Texsize workaround enabled\n"},
    {0x10DE, 0x103, 0x103, &kGuidNv10Tex, 0, 0, 256, nullptr, 0, "Texsize workaround enabled\n"},
    {0x10DE, 0x110, 0x111, nullptr, 0, WA_STATICVB, 0, nullptr, 0, "StaticVB workaround enabled\n"},
    {0x10DE, 0x113, 0x113, nullptr, 0, WA_STATICVB, 0, nullptr, 0, "StaticVB workaround enabled\n"},
    {0x10DE, 0x250, 0x25F, nullptr, 0, WA_NV250, 0, nullptr, 0, nullptr},
    {0x10DE, 0x300, 0xFFFFFFFF, nullptr, 0, WA_NV300, 0, nullptr, 0, nullptr},
    {0x121A, 0, 0xFFFFFFFF, nullptr, 0, WA_TEX16 | WA_RESEND_BLEND, 256, nullptr, 0, nullptr},
    {0x121A, 1, 1, nullptr, 0, WA_HIDE_TEXOP | WA_THREE_STAGES, 0, nullptr, 0, nullptr},
    {0x121A, 3, 3, nullptr, 0, WA_HIDE_TEXOP | WA_THREE_STAGES, 0, nullptr, 0, nullptr},
    {0x121A, 2, 2, &kGuid3dfxExtA, 0, 0, 0, FORCED(k3dfxExtended), nullptr},
    {0x121A, 2, 2, &kGuid3dfxExtB, 0, 0, 0, FORCED(k3dfxExtended), nullptr},
    {0x121A, 2, 2, &kGuid3dfxExtC, 0, 0, 0, FORCED(k3dfxExtended), nullptr},
    {0x121A, 2, 2, &kGuid3dfxExtD, 0, 0, 0, FORCED(k3dfxExtended), nullptr},
    {0x121A, 2, 2, nullptr, 0, WA_HIDE_TEXOP | WA_THREE_STAGES, 0, FORCED(k3dfxOne), nullptr},
    {0x121A, 5, 5, nullptr, 0, WA_NO_CURRENT1 | WA_HIDE_TEXOP | WA_THREE_STAGES, 0, FORCED(k3dfxOne), "VOODOO3\n"},
    {0x1142, 0, 0xFFFFFFFF, nullptr, 0, WA_HIDE_TEXOP, 0, nullptr, 0, nullptr},
    {0x10D9, 0, 0xFFFFFFFF, nullptr, 0, WA_HIDE_TEXOP, 0, nullptr, 0, nullptr},
    {0x8086, 0x7121, 0x7121, nullptr, 0, WA_NO_CURRENT1, 0, nullptr, 0, nullptr},
    {0x8086, 0x7125, 0x7125, nullptr, 0, WA_NO_CURRENT1, 0, nullptr, 0, nullptr},
    {0x8086, 0x7800, 0x7800, nullptr, 0x1001092, WA_NO_CURRENT1, 0, nullptr, 0, nullptr},
    {0x1002, 0x4742, 0x4742, nullptr, 0, WA_HIDE_TEXOP, 0, FORCED(kAtiTwo), nullptr},
    {0x1002, 0x4C42, 0x4C42, nullptr, 0, 0, 0, FORCED(kAtiOne), "Tristrip workaround enabled\n"},
    {0x1002, 0x4C49, 0x4C49, nullptr, 0, 0, 0, FORCED(kAtiOne), "Tristrip workaround enabled\n"},
    {0x1002, 0x4C4D, 0x4C4D, nullptr, 0, 0, 0, FORCED(kAtiOne), "Tristrip workaround enabled\n"},
    {0x1002, 0x4C50, 0x4C50, nullptr, 0, 0, 0, FORCED(kAtiOne), "Tristrip workaround enabled\n"},
    {0x1002, 0x4C52, 0x4C52, nullptr, 0, 0, 0, FORCED(kAtiOne), "Tristrip workaround enabled\n"},
    {0x1002, 0x514C, 0x514C, nullptr, 0, WA_ATI514C, 0, nullptr, 0, nullptr},
    {0x1002, 0x514E, 0x514F, nullptr, 0, WA_ATI514C, 0, nullptr, 0, nullptr},
};
#undef FORCED

// NVIDIA driver builds (low 16 bits of the driver version).
struct GhwBuildRule
{
    // Both ends of the build range are included: build 649 gets the multilight workaround, build
    // 650 does not.
    uint32_t vendor, buildLo, buildHi, flags;
    const char* log;
};
static const GhwBuildRule kBuildRules[] = {
    {0x10DE, 0, 649, WA_MULTILIGHT, "Multilight workaround enabled\n"},
    {0x10DE, 4000, 4299, WA_MULTIPASS, "Multipass workaround enabled\n"},
};

// Used for the log alone; a vendor missing from the list still goes through the workaround rules.
struct GhwVendorName
{
    uint32_t vendor;
    const char* log;
};
static const GhwVendorName kVendorNames[] = {
    {0x10DE, "VENDOR_NVIDIA\n"}, {0x121A, "VENDOR_3DFX\n"},  {0x104C, "VENDOR_DIAMOND\n"},
    {0x1163, "VENDOR_DIAMOND\n"}, {0x8086, "VENDOR_INTEL\n"}, {0x102B, "VENDOR_MATROX\n"},
    {0x1002, "VENDOR_ATI\n"},    {0x003D, "VENDOR_REAL3D\n"}, {0x110B, "VENDOR_LEADTEK\n"},
    {0x105D, "VENDOR_NUMBER9\n"},
};

// ---- known-good display modes ----------------------------------------------------------------
enum : int32_t { ANY_CODE = 0x12345678 };

// A mode with good 0 is refused outright, one with good 1 is reported as known. A mode with no
// entry is not refused: it can still pass as untested.
struct GhwModeEntry
{
    // ANY_CODE works as a wildcard in width, height and code alike, though the lists below use it
    // only for the code.
    int32_t width, height, code, good;
};

#define GOOD(w, h) {w, h, ANY_CODE, 1}
#define BAD(w, h) {w, h, ANY_CODE, 0}
static const GhwModeEntry kNvEarly[] = {GOOD(512, 384), GOOD(640, 480), GOOD(800, 600), GOOD(1024, 768),
                                        BAD(1280, 1024), BAD(1600, 1200)};
// Unlike kNvEarly this list says nothing about 1280x1024 and 1600x1200, so those come out as
// untested instead of refused.
static const GhwModeEntry kNvMid[] = {GOOD(512, 384), GOOD(640, 480), GOOD(800, 600), GOOD(1024, 768)};
static const GhwModeEntry kNvAll[] = {GOOD(512, 384),  GOOD(640, 480),   GOOD(800, 600),
                                      GOOD(1024, 768), GOOD(1280, 1024), GOOD(1600, 1200)};
static const GhwModeEntry k3dfx640[] = {GOOD(640, 480), BAD(800, 600), BAD(1024, 768), BAD(1280, 1024),
                                        BAD(1600, 1200)};
static const GhwModeEntry k3dfx800[] = {GOOD(640, 480), GOOD(800, 600), BAD(1024, 768), BAD(1280, 1024),
                                        BAD(1600, 1200)};
#undef GOOD
#undef BAD

struct GhwModeRule
{
    // Both ends are included. ghw_ValidateMode stops at the first rule that matches, so where
    // ranges overlapped only the earlier list would count.
    uint32_t vendor, deviceLo, deviceHi;
    const GhwModeEntry* entries;
    int count;
};
#define LIST(t) t, (int)(sizeof(t) / sizeof(t[0]))
static const GhwModeRule kModeRules[] = {
    {0x10DE, 0x28, 0xA0, LIST(kNvEarly)},  {0x10DE, 0x100, 0x103, LIST(kNvEarly)},
    {0x10DE, 0x110, 0x153, LIST(kNvMid)},  {0x10DE, 0x200, 0x200, LIST(kNvAll)},
    {0x10DE, 0x250, 0x25F, LIST(kNvAll)},  {0x121A, 1, 1, LIST(k3dfx640)},
    {0x121A, 2, 2, LIST(k3dfx800)},        {0x121A, 3, 3, LIST(k3dfx640)},
    {0x121A, 5, 5, LIST(k3dfx800)},
};
#undef LIST

// ---- Direct3D and adapters -------------------------------------------------------------------
static int GuidEqual(const GUID& a, const GUID& b)
{
    // A byte comparison is exact here because a GUID has no padding between its fields.
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

static void LogGuid(const GUID& g)
{
    ghw_LogFormat("           %08X-%04X-%04X-%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Gives the codes listed at GhwDevice::m_OsType. Version 5.0 gives 4 and any later 5.x gives 5; a
// failed query gives 0, the same as an unknown system.
static int32_t OsType()
{
    OSVERSIONINFOA v;
    memset(&v, 0, sizeof(v));
    // GetVersionExA fails unless the size is filled in before the call.
    v.dwOSVersionInfoSize = sizeof(v);
    if (!GetVersionExA(&v))
        return 0;
    // On this platform Windows 95 has minor version 0, so every higher minor version counts as 98.
    if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return v.dwMinorVersion > 0 ? 2 : 1;
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (v.dwMajorVersion <= 4)
            return 3;
        if (v.dwMajorVersion == 5)
            return v.dwMinorVersion > 0 ? 5 : 4;
    }
    return 0;  // later NT versions and other platforms
}

// Advanced by every opening, so identities cached from an earlier Direct3D
// object are not trusted.
static int s_openCount;

// Must succeed before adapters can be listed, modes checked or a device created. The adapter count
// is read once here, and the index checks elsewhere rely on it.
int ghw_OpenD3D()
{
    // A second opening leaves the existing object as it is; ghw_ReleaseD3D has to come first.
    if (Ghw.m_pD3D) {
        ghw_Log("Error: RIra has already been initted\n");
        return RIRA_E_ALREADYINIT;
    }
    // Advanced before the object is created, so even an opening that fails makes ghw_ValidateMode
    // ask for the adapter identity again.
    s_openCount++;
    Ghw.m_OsType = OsType();
    // DirectX 8.1 is part of the platform layer here: always present.
    ghw_Log("DXVersion: DirectX 8.1 detected\n");
    Ghw.m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!Ghw.m_pD3D) {
        ghw_Log("Error: Could not create Direct3D8 object\n");
        return RIRA_E_NOD3D;
    }
    Ghw.m_AdapterCount = (int32_t)Ghw.m_pD3D->GetAdapterCount();
    for (int32_t i = 0; i < Ghw.m_AdapterCount; i++) {
        D3DADAPTER_IDENTIFIER8 id;
        // The result of the query below is not looked at, so the record is cleared first: an
        // adapter that gives no answer is logged with empty names and zeros, not with leftover
        // stack contents.
        memset(&id, 0, sizeof(id));
        Ghw.m_pD3D->GetAdapterIdentifier((UINT)i, D3DENUM_NO_WHQL_LEVEL, &id);
        // Terminates both strings by force, since they go to a %s format.
        id.Description[sizeof(id.Description) - 1] = 0;
        id.Driver[sizeof(id.Driver) - 1] = 0;
        ghw_LogFormat("Device %ld:  %s\n", (long)i, id.Description);
        ghw_LogFormat("           %s\n", id.Driver);
        // The driver version packs four 16-bit numbers into two 32-bit halves. A high part of
        // 0x0004000E, for example, is logged as 4.14, followed by the two numbers of the low part.
        uint32_t hi = (uint32_t)id.DriverVersion.HighPart, lo = id.DriverVersion.LowPart;
        ghw_LogFormat("           %ld.%ld.%ld.%ld\n", (long)(hi >> 16), (long)(hi & 0xFFFF), (long)(lo >> 16),
                      (long)(lo & 0xFFFF));
        ghw_LogFormat("           %04X %04X %04X\n", id.VendorId, id.DeviceId, id.SubSysId);
        LogGuid(id.DeviceIdentifier);
    }
    ghw_Log("<BREAK>");
    return 0;
}

int ghw_ReleaseD3D()
{
    if (!Ghw.m_pD3D)
        return RIRA_E_NOTINIT;
    while (Ghw.m_pD3D->Release() > 0) {
    }
    // The cleared pointer is what lets ghw_OpenD3D run again and makes the query functions report
    // that nothing is open.
    Ghw.m_pD3D = nullptr;
    return 0;
}

int ghw_GetAdapterCount()
{
    // The stored count outlives ghw_ReleaseD3D, so the pointer decides whether it still means
    // anything.
    return Ghw.m_pD3D ? Ghw.m_AdapterCount : 0;
}

const char* ghw_GetAdapterName(int index)
{
    static char name[MAX_DEVICE_IDENTIFIER_STRING];
    // The failure returns come before the copy, so a failed call leaves the name from the previous
    // call in the buffer.
    if (!Ghw.m_pD3D || index < 0 || index >= Ghw.m_AdapterCount)
        return nullptr;
    D3DADAPTER_IDENTIFIER8 id;
    if (Ghw.m_pD3D->GetAdapterIdentifier((UINT)index, D3DENUM_NO_WHQL_LEVEL, &id) != D3D_OK)
        return nullptr;
    str_CopyN(name, sizeof(name), id.Description, sizeof(id.Description));
    return name;
}

// Separates its failures: RIRA_E_NOTINIT without Direct3D, RIRA_E_RANGE for a bad index or a NULL
// identifier, -1 when the query fails. The identifier is written only on success.
int ghw_GetAdapterInfo(int index, GUID* identifier)
{
    if (!Ghw.m_pD3D)
        return RIRA_E_NOTINIT;
    if (index < 0 || index >= Ghw.m_AdapterCount || !identifier)
        return RIRA_E_RANGE;
    D3DADAPTER_IDENTIFIER8 id;
    if (Ghw.m_pD3D->GetAdapterIdentifier((UINT)index, D3DENUM_NO_WHQL_LEVEL, &id) != D3D_OK)
        return -1;
    *identifier = id.DeviceIdentifier;
    return 0;
}

// ---- capabilities ---------------------------------------------------------------------------------
static uint32_t CheckAAModes(int adapter, D3DFORMAT format, BOOL windowed)
{
    // An empty mask makes the caller see no multisampling at all, not an error.
    if (!Ghw.m_pD3D) {
        ghw_Log("m_pD3D not yet created in CheckAAModes\n");
        return 0;
    }
    uint32_t mask = 0;
    // The D3DMULTISAMPLE_TYPE values from 2 to 16 equal their sample counts, so the loop counter
    // serves both as the type and as the bit number.
    for (uint32_t n = 2; n <= 16; n++) {
        HRESULT hr = Ghw.m_pD3D->CheckDeviceMultiSampleType((UINT)adapter, D3DDEVTYPE_HAL, format, windowed,
                                                            (D3DMULTISAMPLE_TYPE)n);
        // D3DERR_NOTAVAILABLE is the ordinary answer for an unsupported count and is passed over
        // quietly. Any other failure is logged, and its bit stays clear as well.
        if (hr == D3D_OK)
            mask |= 1u << n;
        else if (hr != D3DERR_NOTAVAILABLE)
            ghw_Log("Error checking AA modes.\n");
    }
    // Bit 1 says that at least one real mode exists. Support for 2 and 4 samples gives 0x04 | 0x10
    // = 0x14, which becomes 0x16 here.
    if (mask)
        mask |= 2;
    return mask;
}

// The words are written by number, which must agree with the GHWCAP_ constants. Both failure
// returns come before the first word is set, so a failed call leaves a record of zeros; the public
// callers ignore the result and rely on that.
static int FillCaps(int adapter, GhwCaps* rec)
{
    memset(rec, 0, sizeof(*rec));
    if (!Ghw.m_pD3D || adapter < 0 || adapter >= Ghw.m_AdapterCount)
        return RIRA_E_RANGE;
    D3DCAPS8 c;
    if (Ghw.m_pD3D->GetDeviceCaps((UINT)adapter, D3DDEVTYPE_HAL, &c) != D3D_OK)
        return -1;
    // The workaround fields bend what the driver reports, so VendorRules has to run before the
    // caps of a new device are read.
    const GhwWorkarounds& wa = Ghw.m_Workarounds;
    int32_t* w = rec->word;
    w[0] = w[1] = w[11] = 1;
    // A driver that reports 0 gets 256, so the texture code never receives a size limit of zero.
    w[2] = c.MaxTextureWidth ? (int32_t)c.MaxTextureWidth : 256;
    w[3] = c.MaxTextureHeight ? (int32_t)c.MaxTextureHeight : 256;
    // The limit only ever lowers a value: with a limit of 256, a reported 2048 becomes 256 and a
    // reported 128 stays.
    if (wa.maxTextureSide) {
        if (w[2] > wa.maxTextureSide)
            w[2] = wa.maxTextureSide;
        if (w[3] > wa.maxTextureSide)
            w[3] = wa.maxTextureSide;
    }
    w[4] = c.MaxTextureAspectRatio ? (int32_t)c.MaxTextureAspectRatio : 8;
    w[5] = c.MaxSimultaneousTextures ? (int32_t)c.MaxSimultaneousTextures : 1;
    // Either of the two bits is enough, but the hideTexOpCaps workaround turns the word off
    // whatever the driver says.
    w[6] = (c.TextureOpCaps & (D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG2)) && !wa.hideTexOpCaps;
    // Keeps the raw capability bit instead of 0 or 1, so it should be tested for nonzero and not
    // compared with 1.
    w[7] = (int32_t)(c.DevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM);
    w[8] = (int32_t)wa.textureMemory;
    w[9] = (c.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0;
    w[10] = (c.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    // True for Windows 2000 alone; XP has code 5 and gives 0.
    w[12] = Ghw.m_OsType == 4;
    w[13] = (c.DevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX) != 0;
    w[14] = (c.DevCaps & D3DDEVCAPS_DRAWPRIMITIVES2) != 0;
    w[15] = (c.DevCaps & D3DDEVCAPS_DRAWPRIMITIVES2EX) != 0;
    w[16] = c.MaxStreams != 0;
    // The WHQL result and presentation parameters held in Ghw describe the open device, so they
    // are used only when its own adapter is asked about.
    int current = Ghw.m_pDevice && adapter == Ghw.m_AdapterIndex;
    if (current) {
        w[17] = Ghw.m_Whql;
    } else {
        D3DADAPTER_IDENTIFIER8 id;
        // Passing 0 instead of D3DENUM_NO_WHQL_LEVEL makes Direct3D work out the certification,
        // which can be slow; the stored result spares that for the current adapter.
        w[17] = Ghw.m_pD3D->GetAdapterIdentifier((UINT)adapter, 0, &id) == D3D_OK && id.WHQLLevel != 0;
    }
    w[18] = (c.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // The low 16 bits hold the major and minor shader version, so version 1.1 reads as 0x0101 and
    // no support as 0.
    w[20] = (c.PixelShaderVersion & 0xFFFF) != 0;
    // Reads w[20], so it must come after the line above: vertex shaders are reported only when
    // pixel shaders are there too.
    w[19] = (c.VertexShaderVersion & 0xFFFF) != 0 && w[20] && c.MaxVertexShaderConst != 0;
    w[21] = c.MaxVertexBlendMatrixIndex > 0 && c.MaxVertexBlendMatrices >= 24;
    // Stored inverted: 1 is the normal case, 0 marks a device with the texture size workaround.
    // The static vertex buffer word further down is inverted in the same way.
    w[22] = !wa.nvTexSizeClass;
    if (current)
        w[23] = (int32_t)CheckAAModes(adapter, Ghw.m_PresentParams.BackBufferFormat, Ghw.m_PresentParams.Windowed);
    w[24] = (c.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0;
    w[25] = !wa.staticVB;
    w[26] = wa.multilight != 0;
    w[27] = wa.multipass != 0;
    w[28] = wa.nv250Class != 0;
    w[29] = wa.nv300Class != 0;
    w[30] = wa.ati514CClass != 0;
    w[31] = (c.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    w[32] = (c.RasterCaps & D3DPRASTERCAPS_WFOG) != 0;
    return 0;
}

// Fills the same full record as ghw_GetCaps, but for any adapter. A bad index still returns 0 with
// a cleared record; only a NULL pointer is an error. The multisample mask is filled in only for
// the adapter of the open device.
int ghw_GetAAModes(int index, GhwCaps* caps)
{
    if (!caps)
        return -1;
    memset(caps, 0, sizeof(*caps));
    if (index < 0 || index >= ghw_GetAdapterCount())
        return 0;
    FillCaps(index, caps);
    return 0;
}

// Describes the adapter of the last device created. ghw_Init takes its texture size and stage
// limits from here, which is why it calls this after ghw_CreateDevice.
int ghw_GetCaps(GhwCaps* caps)
{
    if (!caps)
        return -1;
    FillCaps(Ghw.m_AdapterIndex, caps);
    return 0;
}

// ---- vendor rules ------------------------------------------------------------------------------------
static void ApplyFlags(uint32_t flags)
{
    // Fields are only switched on, never off, so the flags of several matching rules add up.
    // VendorRules does the clearing before the first rule.
    GhwWorkarounds& wa = Ghw.m_Workarounds;
    if (flags & WA_HIDE_TEXOP) wa.hideTexOpCaps = 1;
    if (flags & WA_THREE_STAGES) wa.threeStagesFirst = 1;
    if (flags & WA_NO_CURRENT1) wa.noCurrentInStage1 = 1;
    if (flags & WA_NV_TEXSIZE) wa.nvTexSizeClass = 1;
    if (flags & WA_STATICVB) wa.staticVB = 1;
    if (flags & WA_TEX16) wa.textures16 = 1;
    if (flags & WA_NV250) wa.nv250Class = 1;
    if (flags & WA_NV300) wa.nv300Class = 1;
    if (flags & WA_ATI514C) wa.ati514CClass = 1;
    if (flags & WA_RESEND_BLEND) wa.resendBlend = 1;
    if (flags & WA_MULTILIGHT) wa.multilight = 1;
    if (flags & WA_MULTIPASS) wa.multipass = 1;
}

static void ApplyVendorRules(uint32_t vendor, uint32_t device, uint32_t subsys, uint32_t build, const GUID& guid)
{
    // Rows accumulate. Vendor 0x121A, device 5 first matches the whole-vendor row, which gives
    // 16-bit textures, blend resending and the 256 limit; its own row then adds the three texture
    // stage flags and the k3dfxOne table.
    GhwWorkarounds& wa = Ghw.m_Workarounds;
    for (const GhwVendorName& v : kVendorNames)
        if (v.vendor == vendor)
            ghw_Log(v.log);
    for (const GhwBuildRule& r : kBuildRules)
        if (r.vendor == vendor && build >= r.buildLo && build <= r.buildHi) {
            ApplyFlags(r.flags);
            ghw_Log(r.log);
        }
    for (const GhwDeviceRule& r : kDeviceRules) {
        if (r.vendor != vendor || device < r.deviceLo || device > r.deviceHi)
            continue;
        // A row with an identifier needs exactly that driver, and a row with an excepted subsystem
        // skips that one board.
        if ((r.guid && !GuidEqual(*r.guid, guid)) || (r.exceptSubsys && subsys == r.exceptSubsys))
            continue;
        ApplyFlags(r.flags);
        if (r.maxTextureSide)
            wa.maxTextureSide = r.maxTextureSide;
        // Only an empty slot is filled, which is what gives the order of kDeviceRules its meaning
        // for forced tables.
        if (r.forced && !wa.forcedPerms) {
            wa.forcedPerms = r.forced;
            wa.forcedPermCount = r.forcedCount;
        }
        if (r.log)
            ghw_Log(r.log);
    }
}

// Needs the new device and its display format already stored in Ghw, as it asks the device for its
// texture memory and checks DXT3 against that format.
static void VendorRules(int adapter)
{
    IDirect3D8* d3d = Ghw.m_pD3D;
    // Starts from zeros so that no workaround of an earlier device carries over to this one.
    Ghw.m_Workarounds = GhwWorkarounds{};
    GhwWorkarounds& wa = Ghw.m_Workarounds;
    // Read while the device is new, before ghw_Init creates the pools and materials, so the figure
    // is close to the whole of the texture memory.
    wa.textureMemory = Ghw.m_pDevice->GetAvailableTextureMem();
    ghw_LogFormat("Approx Tex Mem: %5.1fMb\n", wa.textureMemory / 1048576.0);
    wa.dxt3Usable = d3d->CheckDeviceFormat((UINT)adapter, D3DDEVTYPE_HAL, Ghw.m_DisplayFormat, 0, D3DRTYPE_TEXTURE,
                                           D3DFMT_DXT3) == D3D_OK;
    D3DADAPTER_IDENTIFIER8 id;
    // Without an identity no rule can be matched; the memory figure and the DXT3 result set above
    // remain valid.
    if (d3d->GetAdapterIdentifier((UINT)adapter, 0, &id) != D3D_OK)
        return;
    Ghw.m_Whql = id.WHQLLevel != 0;
    Ghw.m_DeviceIdentifier = id.DeviceIdentifier;
    uint32_t build = id.DriverVersion.LowPart & 0xFFFF;
    if (GuidEqual(id.DeviceIdentifier, kGuid3dfxDevice2)) {
        // The substituted IDs bring in the whole-vendor 3dfx row and the device 2 rows, while the
        // real identifier is still passed on to choose among them.
        ApplyVendorRules(0x121A, 2, id.SubSysId, build, id.DeviceIdentifier);
        return;
    }
    ApplyVendorRules(id.VendorId, id.DeviceId, id.SubSysId, build, id.DeviceIdentifier);
}

// ---- device creation ---------------------------------------------------------------------------------
static int DesktopBits(int adapter)
{
    // The result is used as a colour/depth code. 32 and 16 name tables; 24, 8 and the 0 of a
    // failed query do not, so a windowed start on such a desktop ends in RIRA_E_RANGE.
    D3DDISPLAYMODE mode;
    if (Ghw.m_pD3D->GetAdapterDisplayMode((UINT)adapter, &mode) != D3D_OK)
        return 0;
    switch (mode.Format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return 32;
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A4R4G4B4:
        return 16;
    default:
        return 8;
    }
}

// The first row of a table that passes the three checks, or NULL.
static const GhwCombo* SearchTable(int adapter, int code, BOOL windowed)
{
    // The count stays 0 for an unknown code, which makes the search return NULL without a check of
    // its own.
    int count = 0;
    const GhwCombo* table = ComboTable(code, &count);
    IDirect3D8* d3d = Ghw.m_pD3D;
    for (int i = 0; i < count; i++) {
        const GhwCombo& row = table[i];
        // Rows passed over here are not logged, so the log lists only combinations that were
        // really tested.
        if (windowed && !row.windowedOk)
            continue;
        ghw_LogFormat("Testing display format:   %s  %s  %s\n", ghw_FormatName(row.display),
                      ghw_FormatName(row.backBuffer), ghw_FormatName(row.depth));
        // The checks build on each other: first the back buffer with the display format, then the
        // depth format on that display, then both together. The returned row lies in a static
        // table and stays valid.
        if (d3d->CheckDeviceType((UINT)adapter, D3DDEVTYPE_HAL, row.display, row.backBuffer, windowed) == D3D_OK &&
            d3d->CheckDeviceFormat((UINT)adapter, D3DDEVTYPE_HAL, row.display, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_SURFACE, row.depth) == D3D_OK &&
            d3d->CheckDepthStencilMatch((UINT)adapter, D3DDEVTYPE_HAL, row.display, row.backBuffer, row.depth) ==
                D3D_OK)
            return &row;
    }
    return nullptr;
}

int ghw_CreateDevice(HWND window, int adapter, int width, int height, int useDepth, int windowed, int code,
                     int multisample)
{
    // An existing device has to be released, as ghw_Shutdown does, before another can be made.
    if (Ghw.m_pDevice)
        return RIRA_E_ALREADYINIT;
    if (!Ghw.m_pD3D)
        return RIRA_E_NOD3D;
    if (adapter < 0 || adapter >= Ghw.m_AdapterCount)
        return RIRA_E_RANGE;
    IDirect3D8* d3d = Ghw.m_pD3D;
    // A windowed device has to live with the desktop's format, so the code asked for is dropped
    // and the desktop depth takes its place.
    if (windowed)
        code = DesktopBits(adapter);
    ghw_LogFormat("CreateDevice:  device:%ld   %ldx%ld  %s  %s  %s  aa%ld\n", (long)adapter, (long)width, (long)height,
                  useDepth ? "Z" : "NoZ", windowed ? "Windowed" : "Fullscreen", ghw_CodeName(code), (long)multisample);
    // A single sample means no multisampling, the same as 0.
    if (multisample == 1)
        multisample = 0;
    D3DCAPS8 caps;
    if (d3d->GetDeviceCaps((UINT)adapter, D3DDEVTYPE_HAL, &caps) != D3D_OK)
        return -1;
    // Full screen modes wider than 1024 are refused on cards without hardware transform and
    // lighting: 1024x768 goes on, 1280x1024 returns -1. Windowed devices are exempt.
    if (!windowed && width > 1024 && !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return -1;
    int count = 0;
    // Has to come before the fallback loop, which would otherwise turn an unknown code such as 24
    // into code 1 and carry on.
    if (!ComboTable(code, &count))
        return RIRA_E_RANGE;
    const GhwCombo* row = nullptr;
    // Cheaper codes when nothing fits: 32-bit colour and depth, then 16-bit
    // colour with 32-bit depth, then 16-bit colour and depth.
    for (int c = code;; c = (c == 3 || c == 32) ? 2 : 1) {
        row = SearchTable(adapter, c, windowed ? TRUE : FALSE);
        // Codes 1 and 16 name the last table, so the loop ends there even with no row. Code 32
        // goes 32, 2, 1; code 2 goes 2, 1; code 16 is tried once.
        if (row || c == 1 || c == 16)
            break;
    }
    if (!row) {
        ghw_Log("Unable to find any valid display combinations\n");
        return -1;
    }
    ghw_Log("Found valid display combination\n");
    D3DPRESENT_PARAMETERS pp;
    // Fields not set below must be zero; for a windowed device that includes the full screen
    // refresh rate and presentation interval.
    memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = (UINT)width;
    pp.BackBufferHeight = (UINT)height;
    pp.BackBufferFormat = row->backBuffer;
    pp.BackBufferCount = 1;
    pp.hDeviceWindow = window;
    pp.Windowed = windowed ? TRUE : FALSE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = row->depth;
    // An unsupported sample count falls back to none without an error. With a mask of 0x16, a
    // request for 4 finds bit 0x10 and is kept, while a request for 3 finds nothing.
    uint32_t mask = CheckAAModes(adapter, row->backBuffer, pp.Windowed);
    pp.MultiSampleType = (multisample >= 2 && multisample <= 16 && (mask & (1u << multisample)))
                             ? (D3DMULTISAMPLE_TYPE)multisample
                             : D3DMULTISAMPLE_NONE;
    if (windowed) {
        // Direct3D 8 allows multisampling only with the discard swap effect, so the copy effect is
        // kept for windows without it.
        pp.SwapEffect = pp.MultiSampleType ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    } else {
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // Presents at once, without waiting for the vertical retrace. The field applies to full
        // screen only and has to stay 0 for a window.
        pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    IDirect3DDevice8* dev = nullptr;
    // CreateDevice may alter the parameters it is given, so each attempt works on a fresh copy and
    // pp stays as it was built.
    D3DPRESENT_PARAMETERS tried = pp;
    HRESULT hr = d3d->CreateDevice((UINT)adapter, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &tried, &dev);
    if (FAILED(hr)) {
        // The second attempt does without hardware vertex processing, which the mixed mode above
        // needs.
        tried = pp;
        hr = d3d->CreateDevice((UINT)adapter, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tried,
                               &dev);
    }
    if (FAILED(hr)) {
        ghw_LogFormat("Failed to initialize...  (%8X)\n", (uint32_t)hr);
        return -1;
    }
    if (!dev) {
        ghw_LogFormat("Initialize returned NULL device...  (%8X)\n", (uint32_t)hr);
        return -1;
    }
    Ghw.m_pDevice = dev;
    // Stores the copy the successful call worked on, because GhwDevice::Reset and ghw_ResizeDevice
    // later reuse these parameters.
    Ghw.m_PresentParams = tried;
    Ghw.m_AdapterIndex = adapter;
    Ghw.m_ResendAll = 1;
    Ghw.m_DepthCompare = D3DCMP_LESSEQUAL;
    Ghw.m_StencilBits = row->stencilBits;
    Ghw.m_DisplayFormat = row->display;
    Ghw.m_DepthFormat = row->depth;
    // Comes after the device and formats are stored, which it reads, and before FillCaps, which
    // reads the workarounds and the WHQL result it sets.
    VendorRules(adapter);
    GhwCaps c;
    FillCaps(adapter, &c);
    ghw_Log(Ghw.m_Whql ? "Driver:   WHQL certified\n" : "Driver:   non-WHQL certified\n");
    // Tested from the highest level down, so only the best one is logged; a driver with none of
    // them gets no line.
    if (c.word[GHWCAP_DX8])
        ghw_Log("Driver:   DX8 level\n");
    else if (c.word[GHWCAP_DX7])
        ghw_Log("Driver:   DX7 level\n");
    else if (c.word[GHWCAP_DX6])
        ghw_Log("Driver:   DX6 level\n");
    ghw_LogFormat("Supports: T&L:%s  HWVS:%s  HWPS:%s  PALSKIN:%s\n", c.word[GHWCAP_HWTL] ? "YES" : "NO",
                  c.word[GHWCAP_HWVS] ? "YES" : "NO", c.word[GHWCAP_HWPS] ? "YES" : "NO",
                  c.word[GHWCAP_PALSKIN] ? "YES" : "NO");
    ghw_Log("<BREAK>");
    return 0;
}

// ---- display modes ---------------------------------------------------------------------------------------
int ghw_ValidateMode(int adapter, int width, int height, int code)
{
    // The identity of the last adapter asked about is kept for the next call.
    static int s_cachedAdapter = -1, s_cachedOpen = 0;
    static D3DADAPTER_IDENTIFIER8 s_cachedId;
    if (!Ghw.m_pD3D || adapter < 0)
        return -1;
    // The opening count is part of the key because the same index may name another adapter after
    // Direct3D has been reopened.
    if (adapter != s_cachedAdapter || s_cachedOpen != s_openCount) {
        s_cachedOpen = s_openCount;
        if (Ghw.m_pD3D->GetAdapterIdentifier((UINT)adapter, D3DENUM_NO_WHQL_LEVEL, &s_cachedId) != D3D_OK) {
            // No valid index equals -1, since negative ones are refused above, so the next call
            // queries again instead of using a half-filled identity.
            s_cachedAdapter = -1;
            return -1;
        }
        s_cachedAdapter = adapter;
    }
    // Stays 0 when the card has no rule or its list lacks the mode; the mode can then at best be
    // reported as untested.
    int knownGood = 0;
    for (const GhwModeRule& rule : kModeRules) {
        if (rule.vendor != s_cachedId.VendorId || s_cachedId.DeviceId < rule.deviceLo ||
            s_cachedId.DeviceId > rule.deviceHi)
            continue;
        for (int i = 0; i < rule.count; i++) {
            const GhwModeEntry& e = rule.entries[i];
            if ((e.width != ANY_CODE && e.width != width) || (e.height != ANY_CODE && e.height != height) ||
                (e.code != ANY_CODE && e.code != code))
                continue;
            // A refused mode ends here, before the code is checked or Direct3D is asked about
            // formats.
            if (!e.good)
                return -1;
            knownGood = 1;
        }
        break;
    }
    int count = 0;
    if (!ComboTable(code, &count))
        return RIRA_E_RANGE;
    // Tests the requested code alone, for full screen, without the fallback to cheaper codes that
    // ghw_CreateDevice has. The formats are checked, not whether the adapter lists this width and
    // height.
    if (!SearchTable(adapter, code, FALSE))
        return -1;
    // At a code that passes, 1280x1024 on an NVIDIA device 0x200 gives 0, on 0x110 gives
    // RIRA_E_MODEUNTESTED as its list has no such entry, and on 0x100 it was already refused above
    // with -1.
    return knownGood ? 0 : RIRA_E_MODEUNTESTED;
}
