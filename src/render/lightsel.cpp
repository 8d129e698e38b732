// Light selection and upload: see lightsel.h.
#include "render/lightsel.h"

#include <utility>

#include "core/mathrender.h"
#include "gfx/ghw.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmctrl.h"
#include "terrain/env.h"

// Matches the light table to Direct3D 8 device lights and picks which of them shine on each
// object. Game updates run the fades, and a per-frame upload copies lit entries to the device, so
// a changed entry shows only after the next upload. For an object, Choose fills LightChosen and
// its count; the apply and disable steps then work on that shared list, so a later choice replaces
// what they see. The two context pairs further narrow the list by building and room.
uint16_t LightChosen[LIGHT_CHOSEN_MAX];
float LightChannelScale[3] = { 1.0f, 1.0f, 1.0f };
float LightTint[3];

namespace {

// The object pointer is only compared by address here, never followed.
struct ContextPair
{
    const Dcb* object;
    int32_t room;
};
ContextPair Primary, Secondary;

void Enable(int32_t index, bool on)
{
    if (IDirect3DDevice8* dev = ghw_GetDevice())
        dev->LightEnable((DWORD)(LIGHT_FIRST_DEVICE_SLOT + index), on);
}

float Range(const DynamicLight& l)
{
    return (float)(l.radius / 65536.0 * 1.25);
}

bool Lit(const DynamicLight& l)
{
    return l.flags != 0 && !(l.flags & LIGHT_SWITCHED_OFF);
}

bool Overlaps(const DynamicLight& l, const FixedVec& mn, const FixedVec& mx)
{
    return l.boxMin.x <= mx.x && l.boxMax.x >= mn.x && l.boxMin.y <= mx.y && l.boxMax.y >= mn.y
        && l.boxMin.z <= mx.z && l.boxMax.z >= mn.z;
}

// Squares a 16.16 difference back into 16.16: 3 units is 196608, which gives 589824, or 9.0. The
// wide type is needed because even 1 unit squared is 2^32.
int64_t Sq16(int64_t d)
{
    return (d * d) >> 16;
}

// Fills the chosen list nearest first (ties in table order) with at most
// `limit` candidates; switchOff turns every walked entry's device light off.
int32_t Choose(const FixedVec* mn, const FixedVec* mx, int32_t limit, bool switchOff)
{
    // Cleared before the early return, so a suppressed or boxless call leaves no earlier choice
    // for light_ApplyChosen to act on.
    LightChosenCount = LightEnabledCount = 0;
    if (LightsSuppressed || !mn || !mx) return 0;
    const int64_t cx = ((int64_t)mn->x + mx->x) / 2, cy = ((int64_t)mn->y + mx->y) / 2,
                  cz = ((int64_t)mn->z + mx->z) / 2;
    int32_t index[LIGHT_CHOSEN_MAX];
    int64_t key[LIGHT_CHOSEN_MAX];
    int32_t n = 0;
    for (int32_t i = 0; i < LightCount; i++) {
        if (switchOff) Enable(i, false);
        const DynamicLight& l = LightTable[i];
        if (!Lit(l) || !Overlaps(l, *mn, *mx)) continue;
        // The limit takes candidates in table order, before sorting; nearest first holds only
        // among those gathered.
        if (n < limit) {
            index[n] = i;
            key[n] = Sq16(l.position.x - cx) + Sq16(l.position.y - cy) + Sq16(l.position.z - cz);
            n++;
        }
        // When switching off, the walk must go on past a full list, or later entries would keep
        // their device lights on.
        if (!switchOff && n == limit) break;
    }
    // Swaps only for a strictly smaller later key: equal keys keep table order.
    for (int32_t pass = 0; pass + 1 < n; pass++)
        for (int32_t j = 0; j + 1 < n - pass; j++)
            if (key[j + 1] < key[j]) {
                std::swap(key[j], key[j + 1]);
                std::swap(index[j], index[j + 1]);
            }
    // Bit 15 marks a handle: index 5 is stored as 0x8005, and masking with 0x7FFF gives 5 back.
    for (int32_t j = 0; j < n; j++)
        LightChosen[j] = (uint16_t)(index[j] | LIGHT_HANDLE_BIT);
    LightChosenCount = n;
    return n;
}

} // namespace

void light_EffectiveColour(const DynamicLight* l, float out[3])
{
    out[0] = l->red * l->intensity * LightChannelScale[0];
    out[1] = l->green * l->intensity * LightChannelScale[1];
    out[2] = l->blue * l->intensity * LightChannelScale[2];
    if (!l->colourController) return;
    const EnvironmentSettings& e = EnvSettings;
    // The register is shared by all lights, so it must be set for this light's place before the
    // controller is evaluated.
    CtrlRegValues[CTRLREG_FLICKER] = e.flickerA[env_FlickerIndex(l->position.x, l->position.y, l->position.z)];
    // A controller kind without colour leaves white: the light is unscaled.
    D3DCOLORVALUE c { 1, 1, 1, 1 };
    model_EvalColourNow(&c, l->colourController);
    out[0] *= c.r;
    out[1] *= c.g;
    out[2] *= c.b;
}

// Clears before it sets, so a bit in both masks ends up set. An entry left with flags 0 counts as
// free in this code.
intptr_t light_SetFlags(int32_t handle, uint32_t set, uint32_t clear)
{
    DynamicLight* l = light_Entry(handle);
    if (!l) return handle;
    l->flags = set | (l->flags & ~clear);
    return (intptr_t)l;
}

void light_SetColourController(int32_t handle, const ColourController* controller)
{
    if (DynamicLight* l = light_Entry(handle)) l->colourController = controller;
}

// With 0 ticks the countdown never runs out, so the entry is neither freed nor switched off by it.
void light_SetFade(int32_t handle, int32_t type, int32_t ticks)
{
    DynamicLight* l = light_Entry(handle);
    if (!l) return;
    l->type = type;
    l->countdown = l->duration = ticks;
}

// A null building unbinds the light, which then applies in every context.
void light_SetBuilding(int32_t handle, const Dcb* building, int32_t room)
{
    DynamicLight* l = light_Entry(handle);
    if (!l) return;
    l->building = building;
    l->visibilityBit = room;
}

intptr_t light_SetPosition(int32_t handle, const FixedVec* position)
{
    DynamicLight* l = light_Entry(handle);
    if (!l || !position) return handle;
    l->position = *position;
    // The box is what selection tests, so it has to follow the position or the light would be
    // chosen for objects at its old place.
    light_PlaceBox(l);
    return (intptr_t)l;
}

void light_SetChannelScale(uint32_t colour)
{
    LightChannelScale[0] = (float)((colour >> 16) & 0xFF) / 64.0f;
    LightChannelScale[1] = (float)((colour >> 8) & 0xFF) / 64.0f;
    LightChannelScale[2] = (float)(colour & 0xFF) / 64.0f;
}

uint8_t LightSwitchByte;

void light_SetPassMode(int32_t suppressed)
{
    LightsSuppressed = suppressed;
}

// With ticks 4, a fading light goes through intensity 0.75, 0.5 and 0.25. On the fourth update
// LIGHT_FADE_OFF keeps its entry, dark and switched off, while other types have theirs reset.
void light_TickFades()
{
    for (int32_t i = 0; i < LightCount; i++) {
        DynamicLight& l = LightTable[i];
        if (l.flags == 0) continue;
        if (l.countdown > 0 && --l.countdown == 0) {
            if (l.type != LIGHT_FADE_OFF) {
                l = DynamicLight {};
                continue;
            }
            l.flags |= LIGHT_SWITCHED_OFF;
        }
        // A zero duration would divide by zero: such a fade is simply dark.
        if (l.type == LIGHT_FADE || l.type == LIGHT_FADE_OFF)
            l.intensity = l.duration ? (float)l.countdown / (float)l.duration : 0.0f;
    }
    const uint32_t c = EnvSettings.terrainInverse;
    LightTint[0] = (float)((c >> 16) & 0xFF) / 128.0f;
    LightTint[1] = (float)((c >> 8) & 0xFF) / 128.0f;
    LightTint[2] = (float)(c & 0xFF) / 128.0f;
}

int32_t light_BuildDeviceLight(int32_t index, D3DLIGHT8* out)
{
    if (index < 0 || index >= LIGHT_TABLE_SIZE || !out) return -1;
    const DynamicLight& l = LightTable[index];
    if (!Lit(l)) return -1;
    *out = D3DLIGHT8 {};
    out->Type = D3DLIGHT_POINT;
    Vec3 p;
    math_FixedVecToFloat(&p, &l.position);
    out->Position = { p.x, p.y, p.z };
    float c[3];
    light_EffectiveColour(&l, c);
    out->Diffuse = { c[0] * 1.5f, c[1] * 1.5f, c[2] * 1.5f, 0.0f };
    const float range = Range(l);
    out->Range = range;
    out->Attenuation0 = 1.0f;
    // Brightness falls to 1/16 at the range: radius 8 gives range 10 and factor 0.15, so at 10
    // units it is 1 / (1 + 0.15 * 100).
    out->Attenuation2 = range != 0 ? 15.0f / (range * range) : 0.0f;
    return 0;
}

void light_UploadAll()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    D3DLIGHT8 d;
    for (int32_t i = 0; i < LightCount; i++)
        if (light_BuildDeviceLight(i, &d) == 0) dev->SetLight((DWORD)(LIGHT_FIRST_DEVICE_SLOT + i), &d);
}

void light_DisableAll()
{
    for (int32_t i = 0; i < LightCount; i++)
        Enable(i, false);
}

void light_EnableForBox(const FixedVec* boxMin, const FixedVec* boxMax)
{
    const int32_t n = Choose(boxMin, boxMax, LIGHT_CANDIDATES_FOR_BOX, true);
    // Only the enabled count is cut to four; the chosen list keeps the rest, so light_ApplyChosen
    // can reach farther lights.
    LightEnabledCount = n < LIGHT_ENABLED_MAX ? n : LIGHT_ENABLED_MAX;
    for (int32_t j = 0; j < LightEnabledCount; j++)
        Enable(LightChosen[j] & 0x7FFF, true);
}

const uint16_t* light_QueryBox(
    const FixedVec* boxMin, const FixedVec* boxMax, int32_t* count, int32_t maximum)
{
    const int32_t n = Choose(boxMin, boxMax, LIGHT_CHOSEN_MAX, false);
    // Only the reported count is clipped. The returned array is the shared list, overwritten by
    // the next choice.
    if (count) *count = n < maximum ? n : (maximum > 0 ? maximum : 0);
    return LightChosen;
}

// Walks nearest first and counts only lights that apply, so one from another room gives its place
// to the next. If the second of five fails the context test, the other four are on.
void light_ApplyChosen()
{
    int32_t on = 0;
    for (int32_t j = 0; j < LightChosenCount; j++) {
        const bool lit = on < LIGHT_ENABLED_MAX && light_AppliesToContext(LightChosen[j]);
        if (lit) on++;
        Enable(LightChosen[j] & 0x7FFF, lit);
    }
}

void light_DisableChosen()
{
    for (int32_t j = 0; j < LightChosenCount; j++)
        Enable(LightChosen[j] & 0x7FFF, false);
    // Zeroed after the loop, which still needs the count.
    LightChosenCount = LightEnabledCount = 0;
}

void light_Enable(int32_t handle)
{
    if (light_Entry(handle)) Enable(handle & 0x7FFF, true);
}

int32_t light_GetShaderLight(int32_t handle, float position[4], float colour[4], float attenuation[4])
{
    const DynamicLight* l = light_Entry(handle);
    // The zero radius test guards both divisions below.
    if (!l || !Lit(*l) || l->radius == 0) return -1;
    Vec3 p;
    math_FixedVecToFloat(&p, &l->position);
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    position[3] = (float)(65536.0 / l->radius);
    light_EffectiveColour(l, colour);
    colour[3] = 1.0f;
    const float range = Range(*l);
    attenuation[0] = 1.0f;
    attenuation[1] = 0.0f;
    attenuation[2] = 15.0f / (range * range);
    attenuation[3] = 1.0f;
    return 0;
}

void light_SetContext(const Dcb* building, int32_t room)
{
    Primary = { building, room };
}

void light_SetObjectContext(const Dcb* object, int32_t room)
{
    Secondary = { object, room };
}

int32_t light_AppliesToContext(int32_t handle)
{
    const DynamicLight* l = light_Entry(handle);
    if (!l) return 0;
    if (!l->building) return 1;
    if (l->building == Primary.object) {
        // A primary room of 0 falls back to the secondary room: with primary room 0 and secondary
        // room 3, a light of the primary building shows if its bit is 3.
        const int32_t room = Primary.room != 0 ? Primary.room : Secondary.room;
        if (l->visibilityBit == room) return 1;
    }
    // A light bound to the secondary object applies whatever its room.
    return l->building == Secondary.object ? 1 : 0;
}
