// The object registry (kinds, serial numbers, live counts, references that
// know when their object is gone) and the name tables of the log.
#include <unordered_map>

#include "gfx/ghw.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "platform/win32/win32.h"

// Each registered object gets a serial number that is not reused until the 32-bit counter wraps,
// and a map from serial to pointer records which objects are live. References made here store
// pointer and serial together and are checked against that map before the pointer is handed back.
// Counts per kind feed the leftover report, which goes out through the log. The rest turns formats
// and codes into text and fills the caller's function table by fixed slot numbers.
static int32_t s_live[16];
static uint32_t s_serial;
static int32_t s_total;
static std::unordered_map<uint32_t, GObjectHeader*> s_objects;  // live objects by serial

// The map keeps the raw pointer and takes no ownership, so an object must be unregistered before
// its memory goes away. A type outside 0 to 15 still gets a serial and joins the total, but no
// per-kind count.
GObjectHeader* ghw_RegisterObject(GObjectHeader* object, int32_t type)
{
    object->type = type;
    object->serial = s_serial;
    s_objects[s_serial] = object;
    s_total++;
    s_serial++;
    if (type >= 0 && type < 16)
        s_live[type]++;
    return object;
}

// Call this once per registration, with type and serial still as they were set there, because the
// counts drop even when the map holds no matching entry.
void ghw_UnregisterObject(GObjectHeader* object)
{
    auto it = s_objects.find(object->serial);
    // The pointer is compared as well, so a header whose serial belongs to another object cannot
    // remove that object's entry.
    if (it != s_objects.end() && it->second == object)
        s_objects.erase(it);
    s_total--;
    if (object->type >= 0 && object->type < 16)
        s_live[object->type]--;
}

int32_t ghw_ObjectCount(int32_t type)
{
    return (type >= 0 && type < 16) ? s_live[type] : 0;
}

const char* ghw_ObjectTypeName(int32_t type)
{
    static const char* const names[] = {"GTexture", "GMaterial", "GImage", "GEnvCube", "GTarget", "GFont", "GMesh"};
    // Named types start at 1, hence the shift: type 1 reads names[0], "GTexture", and type 7 reads
    // names[6], "GMesh". Types 0 and 8 to 15 can be counted but print as "<Unknown>".
    return (type >= 1 && type <= 7) ? names[type - 1] : "<Unknown>";
}

void ghw_ReportObjects()
{
    int any = 0;
    for (int32_t type = 0; type < 16; type++)
        if (s_live[type]) {
            ghw_LogFormat("%ld %s objects remaining\n", (long)s_live[type], ghw_ObjectTypeName(type));
            any = 1;
        }
    if (!any)
        ghw_Log("All objects have been deallocated\n");
}

// The serial is read from the object, so it must be live at this moment. Serial 0 also belongs to
// the first object registered, so a null reference is known by its pointer and not by its serial.
GObjRef ghw_MakeRef(GObjectHeader* object)
{
    return GObjRef{object, object ? object->serial : 0};
}

// The stored pointer is compared but never followed, so a reference may outlive its object. If
// serial 5 is unregistered and a new object with serial 9 lands at the same address, looking up 5
// finds nothing and the result is null.
GObjectHeader* ghw_RefGet(GObjRef ref)
{
    if (!ref.object)
        return nullptr;
    auto it = s_objects.find(ref.serial);
    return (it != s_objects.end() && it->second == ref.object) ? ref.object : nullptr;
}

const char* ghw_FormatName(uint32_t format)
{
    struct Name
    {
        uint32_t format;
        const char* name;
    };
    static const Name names[] = {
        {D3DFMT_R8G8B8, "D3DFMT_R8G8B8"}, {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
        {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"}, {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
        {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"}, {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
        {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"}, {D3DFMT_R3G3B2, "D3DFMT_R3G3B2"}, {D3DFMT_A8, "D3DFMT_A8"},
        {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"}, {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"}, {D3DFMT_A8P8, "D3DFMT_A8P8"},
        {D3DFMT_P8, "D3DFMT_P8"}, {D3DFMT_L8, "D3DFMT_L8"}, {D3DFMT_A8L8, "D3DFMT_A8L8"},
        {D3DFMT_A4L4, "D3DFMT_A4L4"}, {D3DFMT_V8U8, "D3DFMT_V8U8"}, {D3DFMT_L6V5U5, "D3DFMT_L6V5U5"},
        {D3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8"}, {D3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8"},
        {D3DFMT_V16U16, "D3DFMT_V16U16"}, {D3DFMT_W11V11U10, "D3DFMT_W11V11U10"},
        {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"}, {D3DFMT_D32, "D3DFMT_D32"}, {D3DFMT_D15S1, "D3DFMT_D15S1"},
        {D3DFMT_D24S8, "D3DFMT_D24S8"}, {D3DFMT_D24X8, "D3DFMT_D24X8"}, {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
        {D3DFMT_D16, "D3DFMT_D16"}, {D3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"}, {D3DFMT_INDEX16, "D3DFMT_INDEX16"},
        {D3DFMT_INDEX32, "D3DFMT_INDEX32"}, {D3DFMT_DXT1, "D3DFMT_DXT1"}, {D3DFMT_DXT2, "D3DFMT_DXT2"},
        {D3DFMT_YUY2, "D3DFMT_YUY2"}, {D3DFMT_DXT3, "D3DFMT_DXT3"}, {D3DFMT_DXT4, "D3DFMT_DXT4"},
        {D3DFMT_DXT5, "D3DFMT_DXT5"}, {D3DFMT_UYVY, "D3DFMT_UYVY"},
    };
    for (const Name& n : names)
        if (n.format == format)
            return n.name;
    return "<Unknown>";
}

const char* ghw_CodeName(int32_t code)
{
    switch (code) {
    case 1:
    case 16:
        return "c16_d16";
    case 2:
        return "c16_d32";
    case 3:
    case 32:
        return "c32_d32";
    default:
        return "<Unknown>";
    }
}

// ---- the menu system's entry table ------------------------------------------------------------

static int NothingEntry()
{
    return 0;
}

static int DestroyAllEntry()
{
    return Ghw.DestroyAllObjects();
}

// The cast drops the function's real signature, so a caller must convert the entry back to exactly
// that type before calling it.
template <class F>
static RIraEntry Entry(F f)
{
    return reinterpret_cast<RIraEntry>(f);
}

void ghw_CheckVersion(RIraApi* table, int version)
{
    // On a mismatch the table is left untouched, and the message box is the sole sign of it, as
    // nothing is returned.
    if (version != RIRA_API_VERSION || !table) {
        MessageBoxA(nullptr, "Mismatched RIra version!", "RIra2", MB_OK);
        return;
    }
    // The index is the contract with the caller, so an entry must keep its number. Slots 13, 22
    // and 24 are not assigned here and keep what the table already held.
    RIraEntry* e = table->entry;
    e[0] = Entry(ghw_Init);
    e[1] = Entry(NothingEntry);
    e[2] = Entry(ghw_Shutdown);
    e[3] = Entry(ghw_ResizeDevice);
    e[4] = Entry(ghw_GetCaps);
    e[5] = Entry(ghw_GetViewportRect);
    e[6] = Entry(ghw_GetStat);
    e[7] = Entry(ghw_GetStdMaterial);
    e[8] = Entry(DestroyAllEntry);
    e[9] = Entry(ghw_CheckDevice);
    e[10] = Entry(ghw_BeginScene);
    e[11] = Entry(ghw_EndScene);
    e[12] = Entry(ghw_Present);
    e[14] = Entry(ghw_SetPresentWindow);
    e[15] = Entry(gtex_LoadFile);
    e[16] = Entry(gtex_CreateFromPixels);
    e[17] = Entry(gtex_CreateFromFileImage);
    e[18] = Entry(gtex_CreateFromPalPixels);
    e[19] = Entry(gtex_UpdatePixels);
    e[20] = Entry(gtex_Destroy);
    e[21] = Entry(gmat_Create);
    e[23] = Entry(gmat_Create2);
    e[25] = Entry(gmat_Select);
    e[26] = Entry(gmat_Destroy);
    e[27] = Entry(ghw_SetFogColor);
    e[28] = Entry(ghw_SetClearColor);
    e[29] = Entry(ghw_SetDrawColor);
    e[30] = Entry(ghw_SetTextureFactor);
    e[31] = Entry(ghw_SetClearDepth);
    e[32] = Entry(ghw_SetDrawDepth);
    e[33] = Entry(ghw_SetAlphaTest);
    e[34] = Entry(ghw_SetDrawMaterial);
    e[35] = Entry(ghw_Clear);
    e[36] = Entry(gdraw_MoveTo);
    e[37] = Entry(gdraw_MoveToXY);
    e[38] = Entry(gdraw_Line);
    e[39] = Entry(gdraw_LineXY);
    e[40] = Entry(gdraw_LineTo);
    e[41] = Entry(gdraw_LineToXY);
    e[42] = Entry(gdraw_Primitive);
    e[43] = Entry(gdraw_IndexedPrimitive);
    e[44] = Entry(gdraw_TexturedRect);
    e[45] = Entry(ghw_TakeSnapshot);
    e[46] = Entry(ghw_SetTexCoordGen);
    e[47] = Entry(ghw_SetFogMode);
    e[48] = Entry(ghw_SetFogRange);
}
