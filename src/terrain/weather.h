// The weather as mission start, the game loop and teardown ask for it. Least
// form until the weather is built: each call is written to the service log.
#pragma once
#include <cstdint>

void weather_SetMode(int32_t mode);
void weather_Create();
void weather_FollowPoint(int32_t x, int32_t y, int32_t z); // 16.16
void weather_Free();
