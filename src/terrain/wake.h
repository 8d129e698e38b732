// Water wakes as the terrain asks for them. Least form until the wakes are
// built: each call is written to the service log.
#pragma once
#include <cstdint>

void wake_Add(int32_t x, int32_t y, float strength);
// The ring mesh and the shared user-primitive pools: made at mission start
// and after a device reset, let go before a reset and at mission end.
void wake_Init();
void wake_Release();
