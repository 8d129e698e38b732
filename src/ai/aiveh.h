// AI vehicles and aircraft: the least forms of what is not built yet (the
// helicopters' flight and route step, the drawing hooks but for the muzzle
// flash, the airborne test). The definitions are aidef.h, the brains aivbrain.h, the ground
// vehicles' and boats' classes and movement aivclass.h and aivmove.h.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

struct Dcb;


// The move of the AI helicopters ("chel"). Least form until their brains
// are built: the rotor runs at full speed from the first update and feeds
// the helicopter's downwash volume; in place of the brain's steering the
// helicopter flies the marker path its placement names (its "path" key), at
// each marker's height and AIVEH_PASS_SPEED, facing its way, and from the
// last marker starts over at the first.
enum : int32_t
{
    AIVEH_PASS_SPEED = 0x2000, // 16.16 units an update: 7.8 units a second
    AIVEH_ROTOR_FULL = 214748352, // rotor speed, BinAngle an update
    // The rotor's downwash: core and radius, and how far down it reaches.
    AIVEH_WASH_INNER = 0xC0000,
    AIVEH_WASH_RADIUS = 0xF0000,
    AIVEH_WASH_REACH = 0x1E0000,
};
// The helicopter's rotor record, kept in its class words.
struct AivehRotor
{
    int32_t acceleration; // picked at the first update
    int32_t speed; // BinAngle an update, 0 .. AIVEH_ROTOR_FULL
    uint32_t angle;
    int32_t downwash; // handle, 0 = none yet
    int32_t marker; // the path marker flown to (its place in the path)
};
AivehRotor* aiveh_Rotor(Dcb* object);
void aiveh_HeloMove(Dcb* object);
// The rotor step: speed and angle; with effects, the transform rebuilt and
// the downwash volume created (on the first call, again while the table is
// full, and when its handle names no volume of this helicopter's, as after a
// load) or refreshed with strength rotor speed / 3276. Always 1: the
// stand-in's rotor is never below full speed.
int32_t aiveh_RotorUpdate(Dcb* object, int32_t effects);
// The helicopters' downwash volume (the AI's and the player's): created
// when the handle names none of this helicopter's (0, a full table before,
// a load or a new mission's reset), else refreshed under its transform. The
// handle to keep.
int32_t aiveh_KeepDownwash(Dcb* object, int32_t handle, int32_t strength);
// The rotor registers of the helicopter model from its rotor angle.
void aiveh_SetRotorRegisters(uint32_t angle);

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

// The helicopters' route step: steering toward the order's point at the
// state's speed and altitude. Least form until the helicopter states are
// built: no arrival, speed halving or waypoint heights; the point of the
// order as it stands, at the combat (patrol in route flight) speed and
// altitude over the flight floor.
struct AiVehicleBrain;
void aiveh_HeloFollowOrder(AiVehicleBrain* brain);

// 1 while the vehicle flies: a passenger may not leave it then. Least form
// until the AI vehicles are built: more than 4.0 above the terrain under it.
enum : int32_t
{
    AIVEH_AIRBORNE_HEIGHT = 0x40000,
};
int32_t aiveh_IsAirborne(const Dcb* vehicle);
