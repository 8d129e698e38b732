// Shadow casters that follow their objects. Least form until the model
// renderer's shadows are built: the switch is kept, the calls are logged.
#pragma once
#include <cstdint>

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
void shadow_CreateTargets();
void shadow_DestroyTargets();
