// The terrain, sky, weather, water, wind, scorch marks, view effects, wakes
// and particle buffers as mission start, the game loop and teardown ask for
// them. Least form until the environment is built: each call is written to
// the service log (core/svclog.h), and the few values other code reads back
// (the terrain definition's flags, the sky values they copy, the wind) are
// kept.
#pragma once
#include <cstdint>

// What the terrain definition gives mission start. The definition reader
// fills it; the stand-in leaves it as tests set it.
struct TerrainDefinition
{
    uint32_t flags; // TERRAIN_DEF_*
    int32_t skyValueA; // copied to the sky settings by flag 2
    int32_t skyValueB; // copied to the sky settings by flag 4
    int32_t weatherMode; // 0 none, 1 and 2 two kinds of precipitation (flag 8)
};
enum : uint32_t
{
    TERRAIN_DEF_SKY_A = 0x2,
    TERRAIN_DEF_SKY_B = 0x4,
    TERRAIN_DEF_WEATHER = 0x8,
};
extern TerrainDefinition TerrainDef;

struct SkySettings_t
{
    int32_t valueA;
    int32_t valueB;
};
extern SkySettings_t SkySettings;

// The six environment values the terrain records and the client's
// environment report carries to the server; a new mission clears them.
enum
{
    TERRAIN_ENV_VALUES = 6
};
extern int32_t TerrainEnvReport[TERRAIN_ENV_VALUES];

// ---- terrain ----
void polytrn_ReadDefinition();
void polytrn_Load();
void polytrn_Reinit();
void polytrn_InitRender();
void polytrn_CreateBuffers();
void polytrn_LoadLayer(int32_t layer);
void polytrn_StartMission();
void polytrn_FrameUpdate();
void polytrn_FreeRender();
void polytrn_FreeBuffers();
void polytrn_FreeLayers();
void polytrn_Free();

// ---- weather, water, wind, sky, scorch marks ----
void weather_SetMode(int32_t mode);
void weather_Create();
void weather_FollowPoint(int32_t x, int32_t y, int32_t z); // 16.16
void weather_Free();
void water_PoolInit();
void water_PoolFree();
void water_FreeTargets();

// The wind the mission file gives (direction as a binary angle, strength);
// the mission reader fills it.
struct MissionWind_t
{
    int32_t direction;
    int32_t strength;
};
extern MissionWind_t MissionWind;
void wind_Set(int32_t direction, int32_t strength);
void wind_Randomize();
void wind_Stop();
void sky_LoadModel();
void sky_CreateShaders();
void sky_Free();
void scorch_Init();
void scorch_CreateBuffers();
void scorch_LoadTexture();
void scorch_FreeBuffers();
void scorch_Free();

// ---- particles ----
void part_LoadDefinitions();
void part_LoadStockEffects();
void part_InitPools();
void part_CreateBuffers();
void part_FinishLoading();
void part_FreeBuffers();
void part_FreeObjects();
void part_KillAllEffects();
void part_UpdateAll(int32_t updateCounter);

// ---- effects: device-loss hooks, downwash, wakes, view effects ----
void fx_ReleaseDeviceObjects();
void fx_RestoreDeviceObjects();
void fx_ResetDownwash();
void fx_ResetWakes();
void fx_CreateWakeTextures();
void fx_ReloadWakes();
void fx_FreeWakeTextures();
void fx_FreeWakes();
void viewfx_Init();
void viewfx_Create();
void viewfx_CreateShaders();
void viewfx_Free();
void viewfx_FreeShaders();
