// The water as mission start and teardown ask for it. Least form until the
// water is built: each call is written to the service log.
#pragma once

void water_PoolInit();
void water_PoolFree();
void water_FreeTargets();
