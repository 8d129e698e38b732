// Dynamic lights on the screen: the setters game code moves and fades table
// lights with, the fade countdown of every game update, the upload of every
// live light into device light 6 + index each frame, the choice of the four
// nearest lights for each drawn object, the room context that keeps lights
// inside a building to their room, and single lights as vertex-shader
// constants. The table itself is terrain/light.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "terrain/light.h"

struct D3DLIGHT8;

enum
{
    LIGHT_CHOSEN_MAX = 64, // the chosen list
    LIGHT_CANDIDATES_FOR_BOX = 63, // light_EnableForBox takes no more
    LIGHT_ENABLED_MAX = 4, // device lights on per object
};

extern uint16_t LightChosen[LIGHT_CHOSEN_MAX]; // handles, nearest first
extern float LightChannelScale[3]; // red, green, blue; 1.0 at start
extern float LightTint[3]; // the environment's inverse terrain colour, 0x80 = 1.0

// The light's colour times its intensity and the channel scales, further
// scaled by its colour controller (evaluated with the flicker register at the
// light's place); red, green, blue.
void light_EffectiveColour(const DynamicLight* light, float out[3]);

// Setters: a value without bit 15 changes nothing.
// flags = set | (flags & ~clear); the entry, or the value itself when it is no handle.
intptr_t light_SetFlags(int32_t handle, uint32_t set, uint32_t clear);
void light_SetColourController(int32_t handle, const ColourController* controller);
// type; countdown and duration both = ticks.
void light_SetFade(int32_t handle, int32_t type, int32_t ticks);
void light_SetBuilding(int32_t handle, const Dcb* building, int32_t room);
// Moves the light and its box; the entry, or the value itself when it is no handle.
intptr_t light_SetPosition(int32_t handle, const FixedVec* position);
// Channel factors of every light, 0x40 = 1.0 (the lightning flash).
void light_SetChannelScale(uint32_t colour);
// Non-zero: no object gets a dynamic light and no glow is drawn.
void light_SetPassMode(int32_t suppressed);
// The dynamic-light switch: non-zero keeps every dynamic light off; each
// frame's terrain pre-pass hands it to light_SetPassMode. 0 at start.
extern uint8_t LightSwitchByte;

// Per game update: count fades down, then refresh the light tint.
void light_TickFades();
// Per frame: every live entry into its device light; then all of them off.
void light_UploadAll();
void light_DisableAll();
// 0 and the light of entry index; -1 for a free or switched-off entry.
int32_t light_BuildDeviceLight(int32_t index, D3DLIGHT8* out);

// Per object: switches on the (at most four) nearest lights whose boxes
// touch the object's box, after switching every table light off.
void light_EnableForBox(const FixedVec* boxMin, const FixedVec* boxMax);
// The same choice without touching the device: the chosen list, *count =
// min(found, maximum) (0 while lights are suppressed).
const uint16_t* light_QueryBox(
    const FixedVec* boxMin, const FixedVec* boxMax, int32_t* count, int32_t maximum);
// Per surface batch: the chosen lights again, only those of the context.
void light_ApplyChosen();
void light_DisableChosen();
void light_Enable(int32_t handle);

// Vertex-shader constants of one light: position in render axes with w =
// 1/radius, colour with w = 1, attenuation (1, 0, 15/range^2, 1). 0, or -1
// for no handle, a free or a switched-off entry.
int32_t light_GetShaderLight(int32_t handle, float position[4], float colour[4], float attenuation[4]);

// Lighting context: a light bound to a building shows only in its room.
void light_SetContext(const Dcb* building, int32_t room);
void light_SetObjectContext(const Dcb* object, int32_t room);
int32_t light_AppliesToContext(int32_t handle);
