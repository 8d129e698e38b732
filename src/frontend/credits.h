// The credits screen. Least form until it is built: opening the screen and
// its back button write their calls to the service log; drawing does nothing.
#pragma once
#include <cstdint>

// The callback table's rows: credits_init (screen item), credits_render
// (render callback) and credits_back (button; 0 only refreshes).
int32_t credits_InitCallback(void* item, int32_t value);
int32_t credits_RenderCallback(void* target, int32_t value);
int32_t credits_BackCallback(void* button, int32_t value);
