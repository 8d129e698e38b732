// Hit indicators: the incoming-fire sectors of the local player's HUD.
// Least form until the HUD draws them: each call is written to the service
// log.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// Lights the incoming-fire sector for a shooter at that position.
void hud_AddHitIndicator(Dcb* shooter, const FixedVec* position, int32_t kind);
