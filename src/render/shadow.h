// Shadow casters that follow their objects. Least form until the model
// renderer's shadows are built: the switch is kept, the calls are logged,
// and the receiver queries report the shadows a test lays down (none by
// default).
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// Shadows are drawn (the shadow quality setting is above 0).
extern int32_t ShadowsOn;

// Moves the shadow record (handle, 0 = none) with its object.
void shadow_UpdateCaster(uint16_t handle, Dcb* object);

// The shadow set-up of a mission as the terrain's life cycle asks for it.
void shadow_Reset();
void shadow_InitTextures();
void shadow_InitBuffers();
void shadow_ReleaseBuffers();
// After a device reset: the buffers and targets shadow_ReleaseBuffers let go.
void shadow_DeviceRestore();
void shadow_CreateTargets();
void shadow_DestroyTargets();

// Per frame before the scene: silhouettes and ground patches.
void shadow_RenderPass(int32_t enabled);
// The previous frame's receiver redraws (polygons, objects redrawn).
void shadow_AdjustDetail(int32_t polygons, int32_t draws);
// 1 when a rendered shadow may fall on the box round position.
int shadow_TouchesBox(const FixedVec* position, int32_t radius);
void shadow_BeginReceiver();
// 1 with the caster of the next listed shadow (dynamic: shadows of dynamic
// lights, else of the sun); 0 when none is left.
int shadow_NextOnReceiver(Dcb** caster, int32_t dynamic);
void shadow_EndReceiver();

enum
{
    SHADOW_STANDIN_CASTERS = 8,
};
// The least form's receivers: these casters' shadows reach every box
// (dynamic[i] non-zero: cast by a dynamic light). count 0 (the start) lays
// none; past SHADOW_STANDIN_CASTERS they are dropped.
void shadow_StandInCasters(Dcb* const* casters, const int32_t* dynamic, int32_t count);
