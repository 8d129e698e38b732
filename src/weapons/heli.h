// The player helicopter's part of a mission start. Least form until the
// helicopter is built: its item types are enabled, and the loading of its
// flight values ("h7ctrl.cfg") and the FARP data is logged (core/svclog.h).
#pragma once
#include <cstdint>

// Short ids of the helicopter's item types.
enum
{
    HELI_FIRST_TYPE = 4500,
    HELI_LAST_TYPE = 4504,
    HELI_EXTRA_TYPE_A = 4402,
    HELI_EXTRA_TYPE_B = 4403,
};

void heli_PrepareMission();

struct Dcb;
struct Orient;
// The "pilot" control type's command handler and camera. Least form until
// the helicopter flies: the command is logged and not taken, and the default
// camera applies.
int heli_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
int heli_Camera(Dcb* body, Orient* out);
