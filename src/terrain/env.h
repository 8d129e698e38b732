// The environment: the mission-wide lighting and atmosphere state (sun, sky,
// ambient, cloud, fog and water colours, fog distance, field of view, sky
// layer, lightning, earthquake, darkening and the two flicker tables) held in
// one flat block. The terrain's definition reader fills it from the ".trn"
// and ".env" key files, the terrain's mission start and frame step fade it,
// the views push it to the device, and save games copy it whole.
//
// Colour words are 0x00RRGGBB (blue in the low byte); world distances are
// 16.16 fixed point.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/lineread.h"
#include "core/math.h"

// A fading colour. Channels are blue, green, red, fourth, each held << 20.
struct EnvColour
{
    uint32_t target;
    uint32_t current; // what the renderers read
    uint32_t flash; // lightning, added with per-channel saturation
    uint32_t file; // as the environment file gave it
    int32_t channel[4];
    int32_t step[4]; // largest move per tick (<< 20)
};
static_assert(sizeof(EnvColour) == 48);

enum
{
    ENV_NAME = 16, // a name field: at most 15 characters and the terminator
    ENV_FLICKER = 256,
    ENV_BLOCK_SIZE = 2764, // the stored block
};

// The block, stored raw in save games: the layout is binding.
struct EnvironmentSettings
{
    char skyMap1[ENV_NAME];
    char skyMap2[ENV_NAME];
    char sunModel[ENV_NAME];
    char glareModel[ENV_NAME];
    char starModel[ENV_NAME];
    int32_t sunSlope; // unscaled
    int32_t waterHeight; // 16.16
    int32_t waterOpacity; // 16.16
    uint32_t lightningColour;
    EnvColour ceiling;
    EnvColour cloud;
    EnvColour floor;
    EnvColour fog;
    EnvColour skyFog;
    EnvColour sun;
    EnvColour sky;
    EnvColour ambient;
    EnvColour lightLevel; // 0x40 a channel is x1.0
    EnvColour glareDimming; // 0x40 a channel is x1.0
    uint32_t sunSkyMix1; // made each tick
    uint32_t sunSkyMix2;
    uint32_t terrainColour;
    uint32_t terrainInverse; // per channel 32640 / c, at most 255 (128 for 0)
    uint32_t vertexColour;
    uint32_t waterColour;
    uint32_t murkColour;
    int32_t fogType;
    int32_t skyScroll;
    int32_t fogDistance; // 16.16, current
    int32_t fogDistanceTarget;
    int32_t fogDistanceStep; // largest move per tick
    int32_t sunCover; // percent in 16.16, current
    int32_t sunCoverTarget;
    int32_t sunCoverStep;
    int32_t sunCoverFile;
    int32_t fov; // degrees in 16.16, current
    int32_t fovTarget;
    int32_t skyHeight; // 16.16, current
    int32_t skyHeightTarget;
    int32_t skySpeed;
    int32_t skySpeedTarget;
    int32_t fogLimit; // 16.16
    int32_t quakeTicks;
    int32_t darkening; // 0..0x8000
    int32_t darkeningDecay;
    int32_t lightningA;
    int32_t lightningB;
    int32_t flickerAmount;
    uint32_t randomState;
    int32_t flickerIndex; // 0..255
    int32_t flickerA[ENV_FLICKER];
    int32_t flickerB[ENV_FLICKER];
    int32_t fogDistanceFile; // 16.16
    int32_t fovFile; // degrees in 16.16
    int32_t skyHeightFile; // 200 unscaled by default; a file key gives value x 65536
    int32_t skySpeedFile;
};
static_assert(sizeof(EnvironmentSettings) == ENV_BLOCK_SIZE);
static_assert(offsetof(EnvironmentSettings, ceiling) == 96);
static_assert(offsetof(EnvironmentSettings, sunSkyMix1) == 576);
static_assert(offsetof(EnvironmentSettings, fogDistance) == 612);
static_assert(offsetof(EnvironmentSettings, fov) == 640);
static_assert(offsetof(EnvironmentSettings, fogLimit) == 664);
static_assert(offsetof(EnvironmentSettings, flickerAmount) == 688);
static_assert(offsetof(EnvironmentSettings, flickerA) == 700);
static_assert(offsetof(EnvironmentSettings, flickerB) == 1724);
static_assert(offsetof(EnvironmentSettings, fogDistanceFile) == 2748);

// The mission's time of day from its environment file: 1 dawn, 2 day, 3 dusk,
// 4 night, 0 anything else; the online listing prints it.
extern int32_t TimeOfDayCode;

extern EnvironmentSettings EnvSettings;

// The far limit of the view (16.16 world units): the sphere test culls and
// the line tests give up beyond it. 0x7FFFFFFF until the terrain's view sets
// it; it belongs to the terrain's view and lives here until that is built.
extern int32_t ViewDistance;
// The point the environment cube is rendered from (16.16); the terrain's cube
// map update owns it and lives here until that is built.
extern FixedVec EnvCubeCentre;

// Zeroes the block and stores the defaults (and settles the flicker filters,
// which live outside the block).
void env_SetDefaults();
// Reads the terrain's ".trn" file (terrain name with its extension replaced)
// and, when an environment name is given and not empty, the ".env" file. Each
// line goes to `callback` first (may be null); a line it does not take (0)
// goes to env_ReadKey. 0, or -1 when a named file is missing or its reader
// stops (the values read so far stay).
int env_LoadFile(const char* terrainName, const char* envName, LineCallback callback);
// The environment's own keys; always 0.
int env_ReadKey(TokenLine* line, int32_t lineNumber);
// After loading: file values become the fade targets.
void env_ApplyFileValues();
// Mission start: every fade snaps to its target and the flicker tables fill.
void env_Reset();
// One environment tick, once per game update.
void env_Tick();
// Before a view: changed fog and sky height, and the fog colour, to the device.
void env_ApplyToView();

// The flicker tables' index for a point (16.16): the table's phase plus x and
// y shifted right by 14 and z by 15, within 0..255. One unit along x or y
// moves it by 4, one unit up by 2.
int32_t env_FlickerIndex(int32_t x, int32_t y, int32_t z);

// Step limits so that the current colour reaches the target in about n
// ticks; n below 1 is taken as 1.
void env_FadeColorTo(EnvColour* colour, int32_t ticks);
void env_InitColour(EnvColour* colour);
void env_StepColour(EnvColour* colour);

// Where the segment a-b crosses the water height; out is left as it was when
// it does not.
void env_WaterCrossing(const FixedVec* a, const FixedVec* b, FixedVec* out);

// The block as save games store it: ENV_BLOCK_SIZE bytes, names raw, every
// other word little-endian. A restored name always ends inside its field.
void env_Store(uint8_t* dst);
void env_Restore(const uint8_t* src);
