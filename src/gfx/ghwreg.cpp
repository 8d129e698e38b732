// The object registry (kinds, serial numbers, live counts, references that
// know when their object is gone) and the name tables of the log.
#include <unordered_map>

#include "gfx/ghw.h"

static int32_t s_live[16];
static uint32_t s_serial;
static int32_t s_total;
static std::unordered_map<uint32_t, GObjectHeader*> s_objects;  // live objects by serial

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

void ghw_UnregisterObject(GObjectHeader* object)
{
    auto it = s_objects.find(object->serial);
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

GObjRef ghw_MakeRef(GObjectHeader* object)
{
    return GObjRef{object, object ? object->serial : 0};
}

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
