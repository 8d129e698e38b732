// The environment and time of day as other subsystems read them, and its
// steps before a view. Least form until the environment is built: the values
// are plain ones the environment tick (or a test) sets, and the view steps
// are written to the service log.
#pragma once
#include <cstdint>

#include "core/lineread.h"
#include "core/math.h"

// The current fog distance (16.16 world units).
extern int32_t EnvFogDistance;
// The current wind value.
extern int32_t EnvWind;

// The far limit of the view (16.16 world units): spheres whose near side lies
// beyond it are culled. 0x7FFFFFFF until the terrain sets it.
extern int32_t ViewDistance;

// A fading colour of the environment (only the words the terrain reads).
struct EnvColour
{
    uint32_t target;
    uint32_t current; // what the renderers read
    uint32_t flash;
    uint32_t file; // as the environment file gave it
};

struct EnvironmentSettings_t
{
    int32_t fov; // degrees in 16.16
    int32_t viewDistance; // 16.16 units
    uint32_t clearColour; // 0xRRGGBB
    uint32_t fogColour; // 0xRRGGBB
    // The words the terrain reads and writes.
    uint32_t terrainColour; // 0xRRGGBB
    int32_t waterHeight; // 16.16
    int32_t fogLimit; // 16.16
    int32_t skyHeight; // 16.16, current
    int32_t fogDistanceFile; // 16.16
    EnvColour sun, sky, fog;
};
// 90 degrees, 1000 units, black; set by the environment (and tests).
extern EnvironmentSettings_t EnvSettings;
// The point the environment cube is rendered from (16.16).
extern FixedVec EnvCubeCentre;
// Back to the defaults above, the cube's centre at the origin and the
// particles' time scale at 1.0.
void env_ResetSettings();

// Pushes changed fog and ambient values to the device before a view.
void env_ApplyToView();

// The terrain's definition reader, mission start and frame step call these.
// Least form: defaults, the files read line by line into the callback only,
// file values and resets as no-ops, the tick logged.
void env_SetDefaults();
int env_LoadFile(const char* terrainName, const char* envName, LineCallback callback);
void env_ApplyFileValues();
void env_Reset();
void env_Tick();
void env_DrawSunGlare();
