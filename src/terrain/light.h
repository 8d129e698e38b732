// The dynamic light table: every short-lived or object-bound point light of
// the world (muzzle and impact flashes, explosions, tracer glows, lamps at
// model light points, 3-D menu items) is one entry of one fixed table,
// addressed by 16-bit handles (index | 0x8000; 0 is no light). This module
// owns the table, its handles, the per-frame step of the life types, the four
// light-group switches and the light maps, materials and pixel shader of the
// per-pixel light pass. Choosing and uploading lights is render/lightsel.
#pragma once
#include <cstdint>

#include "core/math.h"

struct ColourController;
struct Dcb;
struct GMaterial;

enum
{
    LIGHT_TABLE_SIZE = 4096,
    LIGHT_GROUPS = 4,
    LIGHT_HANDLE_BIT = 0x8000,
    // Device light of table entry i: LIGHT_FIRST_DEVICE_SLOT + i (the slots
    // below belong to the key, fill and hemisphere lights).
    LIGHT_FIRST_DEVICE_SLOT = 6,
};

enum : uint32_t
{
    LIGHT_IN_USE = 0x1,
    LIGHT_SWITCHED_OFF = 0x2, // kept in the table, not lit
    LIGHT_KIND_A = 0x100, // kind marks the per-pixel pass reads
    LIGHT_KIND_B = 0x200,
};

// Life rules (DynamicLight::type).
enum
{
    LIGHT_STEADY = 1, // until removed
    LIGHT_FADE = 2, // intensity countdown/duration, freed at 0
    LIGHT_ONE_FRAME = 3, // dark and off from the next frame on
    LIGHT_HOLD = 4, // steady until the next frame, then LIGHT_FADE_OFF
    LIGHT_FADE_OFF = 5, // fades like LIGHT_FADE, switched off (kept) at 0
};

struct DynamicLight
{
    uint32_t flags; // 0 = free; LIGHT_*
    FixedVec position; // 16.16 world
    FixedVec boxMin; // position - radius per axis
    FixedVec boxMax;
    int32_t radius; // 16.16
    float red, green, blue; // 8-bit channel / 256
    float intensity;
    int32_t type; // LIGHT_STEADY ..
    int32_t countdown; // ticks left, -1 = no end
    int32_t duration; // the countdown's start (the fade's denominator)
    const ColourController* colourController; // scales the colour, or null
    const Dcb* building; // building whose visibility mask gates the light, or null
    int32_t visibilityBit; // the bit of that mask (the room)
};

// The table and its counters. LightCount is the high-water mark: entries
// 0..LightCount-1 have been handed out since the last reset; every walk of
// the table stops there and skips free entries.
extern DynamicLight LightTable[LIGHT_TABLE_SIZE];
extern int32_t LightCount;
extern int32_t LightFrameCounter;
// 16.16: 0x10000 on, 0 off.
extern int32_t LightSwitches[LIGHT_GROUPS];
// Selection words reset with the table (render/lightsel keeps them current).
extern int32_t LightsSuppressed;
extern int32_t LightChosenCount;
extern int32_t LightEnabledCount;

// The entry of a handle; null for a value without bit 15 or an index past the table.
DynamicLight* light_Entry(int32_t handle);

// boxMin/boxMax from position and radius.
void light_PlaceBox(DynamicLight* l);

// Zeroes the table and its counters, switches all four groups on, then
// builds the light maps.
void light_ResetTable();
// Handle of a new light, or 0 when the device cannot draw dynamic lights or
// the table is full. A free entry is reused (the highest one) before the
// table grows. colour: 0x00RRGGBB; countdown in ticks, -1 for no end.
int32_t light_Add(const FixedVec* position, int32_t radius, uint32_t colour, int32_t type, int32_t countdown);
void light_Remove(int32_t handle);
// Below 0.001 the light is switched off, otherwise on.
void light_SetIntensity(int32_t handle, float intensity);
// Group 0..3 on (non-zero) or off; other groups are ignored. Returns group.
int32_t light_SetSwitch(int32_t group, int32_t on);
// Copies the four switches (4 x int32) to out; the word after them, or null for null.
int32_t* light_SaveSwitches(int32_t* out);
void light_LoadSwitches(const int32_t* in);
// Per rendered frame, before the upload: counts the frame and puts the
// switches into the LIGHTSWITCH0..3 control registers the lamp controllers read.
void light_PublishSwitches();
// Per rendered frame, after drawing: one-frame lights go dark, held lights start fading.
void light_StepTypes();
// Terrain teardown: device lights off, table emptied, switches on.
void light_ClearTable();
// Mission-part teardown and leaving the menus: device lights off, the pixel
// shader released, the count to 0 (the entries stay as they are).
void light_ReleaseTable();
// Before a device reset; light_BuildMaps (or light_RebuildMaps) after it.
void light_ReleaseDeviceObjects();
void light_BuildMaps();
void light_RebuildMaps();

// n x n grey map, rows of n, each pixel 0xFF000000 | g * 0x010101: kind 1 a
// paraboloid, kind 2 a Gaussian, with a black border at 0 and 63 (the maps are
// 64 wide). Returns n for kinds 1 and 2, kind - 2 for others (nothing written).
int32_t light_MakeFalloffMap(uint32_t* pixels, int32_t n, int32_t kind);
// 64 x 8 spot ramp (opaque white ends) and 128 x 128 cone (brightest 102).
enum
{
    LIGHT_MAP_SIZE = 64,
    LIGHT_SPOT_ROWS = 8,
    LIGHT_CONE_SIZE = 128,
};
void light_MakeSpotRamp(uint32_t* pixels);
void light_MakeConeMap(uint32_t* pixels);

// What light_BuildMaps made; null/0 when it could not.
struct LightMaps
{
    struct GTexture* falloff2d; // "texlight2d", slot 23
    struct GTexture* spot1d; // "texlightspot1d", slot 22
    struct GTexture* cone; // "texlightcrn"
    GMaterial* falloff[2]; // keys 0x600 and 0x602
    GMaterial* falloffSpot;
    GMaterial* coneTexGen;
    GMaterial* shaded[2]; // with the pixel shader
    uint32_t pixelShader; // 0 without shader support
    uintptr_t volumeTexture; // never created, only cleared and released
};
extern LightMaps LightMapSet;
