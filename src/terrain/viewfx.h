// View effects: binoculars, night vision and the scope masks, as mission
// start, the frame and teardown ask for them. Least form until they are
// built: the zoom test follows the player's scope state, and every other
// call is written to the service log with its arguments.
#pragma once
#include <cstdint>

#include "core/math.h"

void viewfx_Init();
void viewfx_Create();
void viewfx_CreateShaders();
void viewfx_Free();
void viewfx_FreeShaders();

void viewfx_NightVisionPass(const Orient* camera, int32_t changed, int32_t weapon);
void viewfx_NightVisionScopedPass(const Orient* camera, int32_t changed);
void viewfx_NightVisionSightedPass(const Orient* camera, int32_t changed);
void viewfx_DrawNightVision();
void viewfx_DrawNightVisionScoped();
void viewfx_DrawBinocularMask();
void viewfx_DrawScopeMask();
