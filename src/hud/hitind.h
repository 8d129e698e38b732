// Hit indicators: the incoming-fire sectors of the local player's HUD.
// Least form until the HUD draws them: each call is written to the service
// log.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// Lights the incoming-fire sector for a shooter at that position.
void hud_AddHitIndicator(Dcb* shooter, const FixedVec* position, int32_t kind);

// The HUD's frame steps of the hit markers and warning sectors: ageing to
// the game tick (also while the HUD is hidden), the threat ring over the
// mini map and the bezel around it, and the reset of the lists. Least form:
// each call is written to the service log.
void hud_UpdateHitMarkers(int32_t tick);
void hud_DrawThreatRing();
void hud_DrawMiniMapBezel(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void hud_ClearHitMarkers();
