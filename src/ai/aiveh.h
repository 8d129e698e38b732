// AI vehicles and aircraft: the least forms of what is not built yet (the
// crash, the drawing hooks, flares, the winch, the airborne test). The
// definitions are aidef.h, the brains aivbrain.h, the classes aivclass.h,
// the ground vehicles' and boats' movement aivmove.h, the aircraft's
// aivair.h.
#pragma once
#include <cstdint>

#include "ai/aivair.h"
#include "render/models/gpmhooks.h"

struct Dcb;

// Per-tick move of a destroyed aircraft (unit type 3) until it rests.
void aiveh_CrashMove(Dcb* object);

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

// The flare salvo of a vehicle whose flare timer runs. Least form until
// the AI vehicles' effects are built: nothing is released.
void aiveh_ReleaseFlares(Dcb* object);

// The two winches of an aircraft (rope out, rope in). Least form until the
// AI vehicles' effects are built: no winch moves.
void aiveh_WinchUpdate(Dcb* object);

// 1 while the vehicle flies: a passenger may not leave it then. Least form
// until the AI vehicles are built: more than 4.0 above the terrain under it.
enum : int32_t
{
    AIVEH_AIRBORNE_HEIGHT = 0x40000,
};
int32_t aiveh_IsAirborne(const Dcb* vehicle);
