// AI vehicles and aircraft: their drawing hooks and the airborne test. The
// definitions are aidef.h, the brains aivbrain.h, the classes aivclass.h,
// the ground vehicles' and boats' movement aivmove.h, the aircraft's
// aivair.h.
#pragma once
#include <cstdint>

#include "ai/aivair.h"
#include "render/models/gpmhooks.h"

struct Dcb;

// The model-kind hooks of the AI helicopters ("chel"), ground vehicles
// ("cveh") and planes ("cpln"): the control hooks set the rotor, wheel and
// steering registers; the draw hooks draw the model with its destroyed parts
// hidden and, for the aircraft, its rotor parts swapped by the rotor's speed
// (the blades below it, the disc above it).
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
// The node bits an aircraft's draw hides for its rotor's speed and its
// airborne and still marks (plane 1: "cpln", else "chel").
uint32_t aiveh_SwappedParts(Dcb* object, int32_t plane);
// The node bits a living AI vehicle's draw hides beside its part mask: the
// parts a blast broke off (a network client that joins later learns those,
// not the mask).
uint32_t aiveh_BrokenPartsShown(const Dcb* object);
