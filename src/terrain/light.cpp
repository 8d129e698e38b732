// The dynamic light table, its life types, switches and light maps: see light.h.
#include "terrain/light.h"

#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "platform/d3dx8/d3dx8.h"
#include "render/models/ctrlreg.h"
#include "terrain/lightshader.h"

DynamicLight LightTable[LIGHT_TABLE_SIZE];
// One past the highest entry handed out, not the number of live lights: removing a light leaves it
// unchanged.
int32_t LightCount;
int32_t LightFrameCounter;
// 16.16 values, where 0x10000 is on and 0 is off. All groups start on.
int32_t LightSwitches[LIGHT_GROUPS] = { 0x10000, 0x10000, 0x10000, 0x10000 };
int32_t LightsSuppressed;
int32_t LightChosenCount;
int32_t LightEnabledCount;
LightMaps LightMapSet;

enum
{
    SLOT_SPOT = 22,
    SLOT_FALLOFF = 23,
    SLOT_VOLUME = 24,
    TEXFLAGS_MAP = 0x40001,
    TEXFLAGS_CONE = 1,
};

// The handle bit makes the handle of entry 0 differ from 0, the failure result of light_Add. Only
// the range is checked, not whether the entry is still in use.
DynamicLight* light_Entry(int32_t handle)
{
    if (!(handle & LIGHT_HANDLE_BIT)) return nullptr;
    const int32_t i = handle & 0x7FFF;
    return i < LIGHT_TABLE_SIZE ? &LightTable[i] : nullptr;
}

// Derives the box from position and radius, so both must be set first and the box placed again
// whenever either changes.
void light_PlaceBox(DynamicLight* l)
{
    const FixedVec& p = l->position;
    l->boxMin = { p.x - l->radius, p.y - l->radius, p.z - l->radius };
    l->boxMax = { p.x + l->radius, p.y + l->radius, p.z + l->radius };
}

static void SwitchesOn()
{
    for (int32_t& s : LightSwitches)
        s = 0x10000;
}

// Empties the table and builds the light maps. Unlike light_ClearTable it does not switch off the
// device's lights.
void light_ResetTable()
{
    std::memset(LightTable, 0, sizeof LightTable);
    LightCount = LightFrameCounter = 0;
    LightsSuppressed = LightChosenCount = LightEnabledCount = 0;
    SwitchesOn();
    light_BuildMaps();
}

// The three draw-primitive capabilities and no multilight workaround.
static bool DeviceDrawsLights()
{
    GhwCaps caps;
    // A failed query counts as a device that cannot draw lights, and light_Add then returns 0.
    if (ghw_GetCaps(&caps) != 0) return false;
    return caps.word[GHWCAP_TLVERTEX] && caps.word[GHWCAP_DX6] && caps.word[GHWCAP_DX7]
        && !caps.word[GHWCAP_MULTILIGHT];
}

// Returns a handle, or 0 for a null position, a device that does not qualify or a full table.
int32_t light_Add(const FixedVec* position, int32_t radius, uint32_t colour, int32_t type, int32_t countdown)
{
    if (!position || !DeviceDrawsLights()) return 0;
    // The highest free entry is reused; only then does the table grow.
    int32_t index = -1;
    for (int32_t i = 0; i < LightCount; i++)
        if (LightTable[i].flags == 0) index = i;
    // Say the count is 5 and entries 1 and 3 are free: the scan runs to the end, so index is 3 and
    // the count stays 5.
    if (index < 0) {
        if (LightCount >= LIGHT_TABLE_SIZE) return 0;
        index = LightCount++;
    }
    DynamicLight& l = LightTable[index];
    l.flags = LIGHT_IN_USE;
    l.position = *position;
    l.radius = radius;
    light_PlaceBox(&l);
    // Colour is packed as 0xRRGGBB. Dividing by 256 makes a full channel 255 / 256, about 0.996,
    // just short of 1.
    l.red = (float)((colour >> 16) & 0xFF) * (1.0f / 256);
    l.green = (float)((colour >> 8) & 0xFF) * (1.0f / 256);
    l.blue = (float)(colour & 0xFF) * (1.0f / 256);
    l.intensity = 1.0f;
    l.type = type;
    l.countdown = l.duration = countdown;
    l.colourController = nullptr;
    // building and visibilityBit stay as the free entry left them
    return index | LIGHT_HANDLE_BIT;
}

void light_Remove(int32_t handle)
{
    // Handles are indices, so the other entries must not shift; the slot is reset in place and
    // light_Add can reuse it once its flags are 0.
    if (DynamicLight* l = light_Entry(handle)) *l = DynamicLight {};
}

void light_SetIntensity(int32_t handle, float intensity)
{
    DynamicLight* l = light_Entry(handle);
    if (!l) return;
    l->intensity = intensity;
    // Very dim lights carry the off flag as well, and raising the intensity again clears it. The
    // light keeps its entry either way.
    if (intensity < 0.001f)
        l->flags |= LIGHT_SWITCHED_OFF;
    else
        l->flags &= ~LIGHT_SWITCHED_OFF;
}

// Any non-zero value turns the group on. A group out of range changes nothing, and the group comes
// back as given in both cases.
int32_t light_SetSwitch(int32_t group, int32_t on)
{
    if (group >= 0 && group < LIGHT_GROUPS) LightSwitches[group] = on ? 0x10000 : 0;
    return group;
}

int32_t* light_SaveSwitches(int32_t* out)
{
    if (!out) return nullptr;
    std::memcpy(out, LightSwitches, sizeof LightSwitches);
    // Points just past the words written, so a caller can go on filling the same buffer.
    return out + LIGHT_GROUPS;
}

void light_LoadSwitches(const int32_t* in)
{
    if (in) std::memcpy(LightSwitches, in, sizeof LightSwitches);
}

// Advances the frame counter too, so a second call in one frame would count as another frame.
void light_PublishSwitches()
{
    LightFrameCounter++;
    for (int32_t i = 0; i < LIGHT_GROUPS; i++)
        CtrlRegValues[CTRLREG_LIGHTSWITCH0 + i] = LightSwitches[i];
}

void light_StepTypes()
{
    for (int32_t i = 0; i < LightCount; i++) {
        DynamicLight& l = LightTable[i];
        if (l.flags == 0) continue;
        // The light is only switched off: its flags stay non-zero, so the entry is not free until
        // light_Remove clears it.
        if (l.type == LIGHT_ONE_FRAME) {
            l.intensity = 0.0f;
            l.flags |= LIGHT_SWITCHED_OFF;
        } else if (l.type == LIGHT_HOLD) {
            // A holding light lasts until this step, then turns into a fading one with its
            // duration reloaded from countdown. The next step leaves it alone.
            l.type = LIGHT_FADE_OFF;
            l.duration = l.countdown;
        }
    }
}

// Table entry i uses device light LIGHT_FIRST_DEVICE_SLOT + i. The loop needs LightCount, so
// callers must run it before they zero the count.
static void DeviceLightsOff()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    for (int32_t i = 0; i < LightCount; i++)
        dev->LightEnable((DWORD)(LIGHT_FIRST_DEVICE_SLOT + i), FALSE);
}

void light_ClearTable()
{
    DeviceLightsOff();
    std::memset(LightTable, 0, sizeof LightTable);
    LightCount = LightFrameCounter = LightsSuppressed = 0;
    SwitchesOn();
}

void light_ReleaseDeviceObjects()
{
    // No volume texture is ever made; the word is only let go.
    LightMapSet.volumeTexture = 0;
    if (LightMapSet.pixelShader) {
        if (IDirect3DDevice8* dev = ghw_GetDevice()) dev->DeletePixelShader(LightMapSet.pixelShader);
        // Zeroed so that the next light_BuildMaps assembles the shader anew and a second release
        // does nothing.
        LightMapSet.pixelShader = 0;
    }
}

void light_ReleaseTable()
{
    DeviceLightsOff();
    light_ReleaseDeviceObjects();
    LightCount = 0;
}

// ---- light maps ------------------------------------------------------------------------------

static uint32_t Grey(int32_t g)
{
    // The multiplication copies g into all three colour bytes: 0x80 gives 0xFF808080. g must be 0
    // to 255, or it would carry into the next byte.
    return 0xFF000000u | (uint32_t)g * 0x010101u;
}

// Kind 1 is a round falloff, 1 - r squared; kind 2 is a bell curve in x times one in y. Other
// kinds return kind - 2 and leave the pixels alone.
int32_t light_MakeFalloffMap(uint32_t* pixels, int32_t n, int32_t kind)
{
    if (kind != 1 && kind != 2) return kind - 2;
    if (!pixels || n <= 0) return n;
    for (int32_t y = 0; y < n; y++) {
        // Samples at texel centres, so the map is symmetric: for n = 64, row 0 gives -63/64 and
        // row 63 gives 63/64.
        const double v = (2.0 * y + 1) / n - 1;
        for (int32_t x = 0; x < n; x++) {
            const double u = (2.0 * x + 1) / n - 1;
            int32_t g;
            if (kind == 1) {
                g = (int32_t)std::floor((1 - (u * u + v * v)) * 255);
            } else {
                g = (int32_t)std::floor(std::exp(-4 * u * u) * std::exp(-4 * v * v) * 255);
            }
            // Needed for kind 1, which goes negative outside the unit circle, as in the corners.
            g = g < 0 ? 0 : g > 255 ? 255 : g;
            // The border test is for the 64-wide map every caller asks for.
            const bool border = x == 0 || x == 63 || y == 0 || y == 63;
            pixels[y * n + x] = border ? 0 : Grey(g);
        }
    }
    return n;
}

// Each row is a steeper ramp than the one before: at x = 10, row 0 gives 5 and row 3 gives 20. At
// x = 62 the eighth row reaches 248, so a ninth would overflow the grey range.
void light_MakeSpotRamp(uint32_t* pixels)
{
    for (int32_t r = 0; r < LIGHT_SPOT_ROWS; r++)
        for (int32_t x = 0; x < LIGHT_MAP_SIZE; x++)
            pixels[r * LIGHT_MAP_SIZE + x]
                = x == 0 || x == LIGHT_MAP_SIZE - 1 ? 0xFFFFFFFFu : Grey(((r + 1) * x) / 2);
}

void light_MakeConeMap(uint32_t* pixels)
{
    const int32_t n = LIGHT_CONE_SIZE;
    for (int32_t r = 0; r < n; r++)
        for (int32_t c = 0; c < n; c++) {
            const double dc = (c - 64) / 64.0, dr = (r - 64) / 64.0;
            const double d = std::sqrt(dc * dc + dr * dr);
            // About 102 at the centre, falling in a straight line to 0 at d = 0.4 / 0.45, roughly
            // 0.89 of the half-width; beyond that it is clamped.
            int32_t g = (int32_t)std::floor((0.4 - 0.45 * d) * 255);
            if (g < 0) g = 0;
            const bool border = r == 0 || c == 0 || r == n - 1 || c == n - 1;
            pixels[r * n + c] = border ? 0 : Grey(g);
        }
}

// Returns 0 on any failure, which light_BuildMaps takes as having no shader and so makes no shaded
// materials.
static uint32_t AssembleShader()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return 0;
    ID3DXBuffer* code = nullptr;
    if (D3DXAssembleShader(LightShaderText, LIGHT_SHADER_CHARS, 0, nullptr, &code, nullptr) != D3D_OK || !code)
        return 0;
    DWORD handle = 0;
    if (dev->CreatePixelShader((const DWORD*)code->GetBufferPointer(), &handle) != D3D_OK) handle = 0;
    code->Release();
    return handle;
}

// Takes the pointer by reference to null it, so a material that fails to be made again does not
// leave a stale pointer in LightMapSet.
static void DestroyMaterial(GMaterial*& m)
{
    if (m) gmat_Destroy(m);
    m = nullptr;
}

// Camera-space positions through a texture matrix as 2 or 3 texture
// coordinates (the graphics layer's modes 12 and 13).
enum
{
    TEXGEN_CAMERA_XY = 12,
    TEXGEN_CAMERA_XYZ = 13,
};

static void TexGen(GMaterial* m, int stage, int mode, int matrix)
{
    m->flags |= 4;
    m->SetStageTexGen(stage, mode, matrix);
}

void light_BuildMaps()
{
    // Two 64 KB buffers: the biggest map (128 x 128 words) fills one.
    uint32_t* a = (uint32_t*)mem_TempAlloc(0x10000);
    uint32_t* b = (uint32_t*)mem_TempAlloc(0x10000);
    // With either buffer missing, the existing maps and materials are left as they were.
    if (!a || !b) {
        if (a) mem_TempFree(a);
        if (b) mem_TempFree(b);
        return;
    }
    LightMaps& m = LightMapSet;
    light_MakeFalloffMap(a, LIGHT_MAP_SIZE, 2);
    m.falloff2d = gtex_CreateFromPixels("texlight2d", a, LIGHT_MAP_SIZE, LIGHT_MAP_SIZE, 0, TEXFLAGS_MAP);
    light_MakeSpotRamp(b);
    m.spot1d = gtex_CreateFromPixels("texlightspot1d", b, LIGHT_MAP_SIZE, LIGHT_SPOT_ROWS, 0, TEXFLAGS_MAP);
    light_MakeConeMap(a);
    m.cone = gtex_CreateFromPixels("texlightcrn", a, LIGHT_CONE_SIZE, LIGHT_CONE_SIZE, 0, TEXFLAGS_CONE);
    // The slots must be filled before the materials below are made, because gmat_CreateFromSlots
    // names its textures by slot number.
    TexSlotTable[SLOT_SPOT] = m.spot1d;
    TexSlotTable[SLOT_FALLOFF] = m.falloff2d;
    TexSlotTable[SLOT_VOLUME] = nullptr;
    m.volumeTexture = 0;

    for (GMaterial*& mat : m.falloff)
        DestroyMaterial(mat);
    for (GMaterial*& mat : m.shaded)
        DestroyMaterial(mat);
    DestroyMaterial(m.falloffSpot);
    DestroyMaterial(m.coneTexGen);
    // The falloff map projected twice (x/y then z) through texture matrices 17 and 18.
    const uint32_t keys[2] = { 0x600, 0x602 };
    for (int i = 0; i < 2; i++) {
        GMaterial* f = m.falloff[i] = gmat_CreateFromSlots(SLOT_FALLOFF, SLOT_FALLOFF, keys[i], 0);
        if (!f) continue;
        f->SetLighting(1, 0, 0, 0);
        TexGen(f, 0, TEXGEN_CAMERA_XY, 17);
        TexGen(f, 1, TEXGEN_CAMERA_XY, 18);
    }
    m.falloffSpot = gmat_CreateFromSlots(SLOT_FALLOFF, SLOT_SPOT, 0x602, 6);
    m.coneTexGen = m.cone ? gmat_CreateTexGen(m.cone, 0x20602) : nullptr;
    if (m.coneTexGen) m.coneTexGen->SetLighting(0, 0, 0, 0);

    GhwCaps caps;
    // The shaded materials use four texture stages at once, so a device with fewer gets only the
    // fixed materials above.
    if (ghw_GetCaps(&caps) == 0 && caps.word[GHWCAP_HWPS] && caps.word[GHWCAP_MAXTEXTURES] >= 4) {
        // Kept across rebuilds; it is assembled again only after light_ReleaseDeviceObjects has
        // zeroed it.
        if (m.pixelShader == 0) m.pixelShader = AssembleShader();
        // Bump and light-vector maps on stages 0 and 1 come from the per-pixel
        // pass; the first material replaces, the second adds (ONE, ONE).
        const int32_t blends[2][3] = { { D3DBLEND_ONE, D3DBLEND_ZERO, 0 }, { D3DBLEND_ONE, D3DBLEND_ONE, 1 } };
        for (int i = 0; i < 2 && m.pixelShader; i++) {
            int32_t d[SP_CODE + 1] = {};
            d[SP_STAGES] = 4;
            d[SP_SRCBLEND] = blends[i][0];
            d[SP_DESTBLEND] = blends[i][1];
            d[SP_BLENDENABLE] = blends[i][2];
            GMaterial* s = m.shaded[i]
                = gmat_Create4WithShader(nullptr, nullptr, m.falloff2d, m.falloff2d, d, m.pixelShader, 0);
            if (!s) continue;
            s->SetLighting(0, 0, 0, 0);
            TexGen(s, 0, TEXGEN_CAMERA_XYZ, 16);
            TexGen(s, 2, TEXGEN_CAMERA_XY, 17);
            TexGen(s, 3, TEXGEN_CAMERA_XY, 18);
        }
    }
    mem_TempFree(b);
    mem_TempFree(a);
}

void light_RebuildMaps()
{
    light_BuildMaps();
}
