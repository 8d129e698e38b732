// The environment values other subsystems read. Least form until the
// environment and time of day are built: plain values the environment tick
// (or a test) sets.
#pragma once
#include <cstdint>

// The current fog distance (16.16 world units).
extern int32_t EnvFogDistance;
// The current wind value.
extern int32_t EnvWind;
