// AI vehicles and aircraft. Least form until the AI vehicles are built: the
// crash of a destroyed aircraft falls as a wreck.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

struct Dcb;

// Per-tick move of a destroyed aircraft (unit type 3) until it rests.
void aiveh_CrashMove(Dcb* object);

// The model-kind hooks of the AI helicopters ("chel"), ground vehicles
// ("cveh") and planes ("cpln"). Least form until their drawing is built: the
// generic draw, no registers set.
void aiveh_HeloRenderSetup(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void aiveh_HeloControls(Dcb* object);
void aiveh_GroundDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void aiveh_GroundControls(Dcb* object);
void aiveh_PlaneDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void aiveh_PlaneControls(Dcb* object);

// 1 while the vehicle flies: a passenger may not leave it then. Least form
// until the AI vehicles are built: more than 4.0 above the terrain under it.
enum : int32_t
{
    AIVEH_AIRBORNE_HEIGHT = 0x40000,
};
int32_t aiveh_IsAirborne(const Dcb* vehicle);
