// The "troop" control type: the soldier's command handler, the end of every
// input pass that turns the gathered movement requests into the body's input
// bits, and the camera of a mounted or scoped soldier; with the eye
// placement and the weapon visibility of any person.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// moveRequest bits
enum : int32_t
{
    MOVE_WALK = 0x1,
    MOVE_FORWARD = 0x2,
    MOVE_BACK = 0x4,
    MOVE_LEFT = 0x8,
    MOVE_RIGHT = 0x10,
    MOVE_LOOK_UP = 0x20,
    MOVE_LOOK_DOWN = 0x40,
    MOVE_TURN_LEFT = 0x100,
    MOVE_TURN_RIGHT = 0x200,
    MOVE_JUMP = 0x1000,
    MOVE_LEAN_LEFT = 0x2000,
    MOVE_LEAN_RIGHT = 0x4000,
};

// The body's input bits, kept in its control word flags2 (bits 0..2
// direction, 19..20 speed).
enum : uint32_t
{
    INPUT_PRONE = 0x20,
    INPUT_CROUCHED = 0x40,
    INPUT_TURN_LEFT = 0x1000,
    INPUT_TURN_RIGHT = 0x2000,
    INPUT_LOOK_UP = 0x4000,
    INPUT_LOOK_DOWN = 0x8000,
    INPUT_JUMP = 0x10000,
    INPUT_LEAN_LEFT = 0x20000,
    INPUT_LEAN_RIGHT = 0x40000,
    INPUT_SPEED_SHIFT = 19,
};

// Player commands the soldier takes.
enum : int32_t
{
    TCMD_SCOPE = 6,
    TCMD_SHOWHUD = 17,
    TCMD_HUDDETAIL = 27,
    TCMD_BINOCULARS = 35,
    TCMD_MAP = 38,
    TCMD_NVG = 51,
    TCMD_SCOPESCALE = 59,
    TCMD_REFILL = 120,
    TCMD_INFAMMO = 121,
    TCMD_HEALTH = 122,
    TCMD_TOGGLE = 123,
    TCMD_LEAN_RIGHT = 147,
    TCMD_LEAN_LEFT = 148,
    TCMD_FIRE = 149,
    TCMD_THROW = 150,
    TCMD_BACK = 151,
    TCMD_FORWARD = 152,
    TCMD_JUMP = 153,
    TCMD_LOOK_DOWN = 154,
    TCMD_LOOK_UP = 155,
    TCMD_STRAFE_LEFT = 156,
    TCMD_STRAFE_RIGHT = 157,
    TCMD_TURN_LEFT = 158,
    TCMD_TURN_RIGHT = 159,
    TCMD_LOOKPITCH = 164,
    TCMD_TURN_ABS = 166,
    TCMD_CROUCH = 170,
    TCMD_PRONE = 171,
    TCMD_STAND = 173,
    TCMD_USEITEM = 176,
    TCMD_WEAPON_1 = 201,
    TCMD_WEAPON_9 = 209,
    TCMD_RELOAD = 210,
    TCMD_PITCH = 265, // the joystick's forward-back axis, -1023 (pushed) .. +1023
    TCMD_RUDDER = 267, // its left-right axis
    TCMD_CYCLE = 211,
    TCMD_ZERO = 212,
    TCMD_DOTSIZE = 215,
    TCMD_TAKEDOWN = 218,
    TCMD_TO_SPECIAL = 219,
    TCMD_FROM_SPECIAL = 220,
    TCMD_LAST_MOVE = 425,
};

// The soldier's view settings its commands step.
struct TroopView_t
{
    int32_t hudDetail; // 0..3
    int32_t scopeScale; // 128..511
};
extern TroopView_t TroopView;

int troop_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
void troop_PassEnd();
int troop_Camera(Dcb* body, Orient* out);
// Direction code (0..7) and speed (0 stand, 1 run, 2 walk) of a moveRequest.
void troop_Direction(int32_t moveRequest, uint32_t* direction, uint32_t* speed);

void person_EyeOrient(Orient* out, const Dcb* person, const Orient* override);
int person_ShowsWeapon(const Dcb* person);
