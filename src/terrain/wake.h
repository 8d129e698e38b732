// Water wakes as the terrain asks for them. Least form until the wakes are
// built: each call is written to the service log.
#pragma once
#include <cstdint>

void wake_Add(int32_t x, int32_t y, float strength);
