// The per-pixel light pass of one dynamic light: the texture transforms that
// project the light maps onto the ground, and its colour as a material or a
// pixel-shader constant. The terrain draws its lit tiles once per light after
// one of these set-ups. Least forms until they are built: each call is
// written to the service log.
#pragma once
#include <cstdint>

// Fixed-function set-up; firstPass picks the material that replaces what is
// below (the first light of a tile) rather than the one that adds to it.
// Logged as "light_SetupProjection <handle> <firstPass>".
void light_SetupProjection(int32_t handle, int32_t firstPass);
// The same on the pixel-shader path; logged as
// "light_SetupProjectionShader <handle> <firstPass>".
void light_SetupProjectionShader(int32_t handle, int32_t firstPass);
