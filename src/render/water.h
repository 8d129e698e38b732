// The water as mission start and teardown ask for it. Least form until the
// water is built: each call is written to the service log.
#pragma once
#include <cstdint>

void water_PoolInit();
void water_PoolFree();
void water_FreeTargets();
// Per frame: the mirrored scene into the reflection target (terrain
// pre-pass), and the surface from above (side 0) or below (side 1).
void water_UpdateReflection();
void water_Draw(int32_t side);
