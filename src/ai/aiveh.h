// AI vehicles and aircraft: the least forms of what is not built yet (the
// drawing hooks but for the muzzle flash, the airborne test). The
// definitions are aidef.h, the brains aivbrain.h, the classes aivclass.h,
// the ground vehicles' and boats' movement aivmove.h, the aircraft's
// aivair.h.
#pragma once
#include <cstdint>

#include "ai/aivair.h"
#include "render/models/gpmhooks.h"

struct Dcb;

// The model-kind hooks of the AI helicopters ("chel"), ground vehicles
// ("cveh") and planes ("cpln"). Least form until their drawing is built: the
// generic draw; only the helicopter's rotor registers are set (from its
// rotor angle).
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
