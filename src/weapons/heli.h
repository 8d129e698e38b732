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
