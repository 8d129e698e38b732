// Light glows: the halo sprites of the dynamic lights seen in the view.
// Least form until they are built: the call is written to the service log.
#pragma once
#include <cstdint>

// flag 1: the lights of the world view.
void light_DrawGlows(int32_t flag);
