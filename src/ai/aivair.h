// Movement of the AI helicopters ("CHel") and planes ("cpln") and the rotor
// they share with the rotor boats. The states never move an aircraft: they
// write the brain's steering block, and once a world tick these functions
// turn it into motion. On the machine that runs the game that is a small
// fixed-point flight model; a client only glides its copy toward the
// placement the server last sent.
//
// Units: positions and speeds 16.16 (speeds per 16 ms tick), angles BinAngle.
#pragma once
#include <cstdint>

struct Dcb;
struct AiVehicleBrain;

enum : int32_t
{
    AIVEH_ROTOR_FULL = 214748352, // rotor speed, BinAngle a tick: full revolutions
    AIVEH_ROTOR_SPINDOWN = 46603, // lost a tick while parked
    AIVEH_ROTOR_SOUND = 0x28F5C27, // the rotor is heard above this speed
    // The rotor's downwash: core and radius, and how far down it reaches.
    AIVEH_WASH_INNER = 0xC0000,
    AIVEH_WASH_RADIUS = 0xF0000,
    AIVEH_WASH_REACH = 0x1E0000,
    AIVEH_GEAR_STEP = 0x63E, // gear travel a tick: up in 42 ticks
    AIVEH_LANDED_CLEARANCE = 0x50000, // below 5.0 over the ground it counts as landed
};

// The aircraft's words in the object's class block. They live and die with
// the object and are not saved: a loaded aircraft spins its rotor up again.
struct AivehRotor
{
    int32_t acceleration; // picked at the first update, never reset
    int32_t speed; // BinAngle a tick, 0 .. AIVEH_ROTOR_FULL
    uint32_t angle;
    int32_t ground; // cached ground level, refreshed every eighth tick
    int32_t airborne; // bit 0: flying (helicopters)
    int32_t gear; // 0 down .. 0xFFFF up
};
AivehRotor* aiveh_Rotor(Dcb* object);

// The rotor step: speed and angle; with effects the transform is rebuilt
// and the downwash volume created or refreshed. 1 when the aircraft may fly
// (and always on a client or without a brain), 0 while its rotor is below
// full speed: it then sits at its ground level.
int32_t aiveh_RotorUpdate(Dcb* object, AiVehicleBrain* brain, int32_t parkedState, int32_t effects);
void aiveh_HeloMove(Dcb* object);
void aiveh_PlaneMove(Dcb* object);

// The helicopters' downwash volume (the AI's and the player's): created
// when the handle names none of this helicopter's (0, a full table before,
// a load or a new mission's reset), else refreshed under its transform. The
// handle to keep.
int32_t aiveh_KeepDownwash(Dcb* object, int32_t handle, int32_t strength);
// The rotor registers of the helicopter model from its rotor angle.
void aiveh_SetRotorRegisters(uint32_t angle);
