// The forward arming and refuelling point as mission events see it. Least
// form until the FARP is built: the service flag alone.
#pragma once
#include <cstdint>

// Set while the local player is being served at a FARP pad.
extern int32_t FarpServiceFlag;

// The FARP positions ("farppos.def") and their markers. Least form until
// they are built: each call is written to the service log.
void farp_LoadPositions(const char* fileName, uint32_t key);
void farp_CreateMarkers();
