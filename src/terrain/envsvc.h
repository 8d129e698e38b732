// The environment values other subsystems read. Least form until the
// environment and time of day are built: plain values the environment tick
// (or a test) sets.
#pragma once
#include <cstdint>

// The current fog distance (16.16 world units).
extern int32_t EnvFogDistance;
// The current wind value.
extern int32_t EnvWind;

// The far limit of the view (16.16 world units): spheres whose near side lies
// beyond it are culled. 0x7FFFFFFF until the terrain sets it.
extern int32_t ViewDistance;
