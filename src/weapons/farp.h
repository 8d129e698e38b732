// The forward arming and refuelling point as mission events see it. Least
// form until the FARP is built: the service flag alone.
#pragma once
#include <cstdint>

// Set while the local player is being served at a FARP pad.
extern int32_t FarpServiceFlag;
