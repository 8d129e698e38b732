// Flares: dropped from aircraft (aflr) or fired from the ground (gflr). They
// fly as rounds, fall and bounce, and stand in the decoy list while they
// burn, where heat seekers may take them for a target.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    FLARE_MAX_BOUNCES = 8,
    FLARE_LAUNCH_RISE = 1336, // z velocity a ground flare leaves with
};

void flare_AirInit(Dcb* o);
void flare_GroundInit(Dcb* o);
void flare_Move(Dcb* o);
// The flare's decoy entry serial (-1 before it has one).
int32_t& flare_DecoySerial(Dcb* o);
