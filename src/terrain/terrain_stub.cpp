// Stand-ins of the environment's services: see terrain_stub.h.
#include "terrain/terrain_stub.h"

#include "core/svclog.h"

// Zeroed at start, so no flag is set and the weather mode is 0 until other code fills it in.
TerrainDefinition TerrainDef;
SkySettings_t SkySettings;
int32_t TerrainEnvReport[TERRAIN_ENV_VALUES];
// Separate from wind_Set, which takes its values as arguments and does not store them here.
MissionWind_t MissionWind;

// Leaves TerrainDef untouched, so values set beforehand are still there after the call.
void polytrn_ReadDefinition()
{
    svclog_Add("polytrn_ReadDefinition");
}

void polytrn_Load()
{
    svclog_Add("polytrn_Load");
}

void polytrn_Reinit()
{
    svclog_Add("polytrn_Reinit");
}

void polytrn_InitRender()
{
    svclog_Add("polytrn_InitRender");
}

void polytrn_CreateBuffers()
{
    svclog_Add("polytrn_CreateBuffers");
}

// The layer number goes into the log text, so loads can be told apart: layer 2 gives
// "polytrn_LoadLayer 2". No range is checked.
void polytrn_LoadLayer(int32_t layer)
{
    svclog_Add("polytrn_LoadLayer %d", layer);
}

void polytrn_StartMission()
{
    svclog_Add("polytrn_StartMission");
}

// Adds a line on every call, so a log taken over many frames grows with them.
void polytrn_FrameUpdate()
{
    svclog_Add("polytrn_FrameUpdate");
}

void polytrn_FreeRender()
{
    svclog_Add("polytrn_FreeRender");
}

void polytrn_FreeBuffers()
{
    svclog_Add("polytrn_FreeBuffers");
}

void polytrn_FreeLayers()
{
    svclog_Add("polytrn_FreeLayers");
}

// Keeps no record of earlier loads, so it may be called twice or without a load; only the order of
// the log lines shows how calls were paired.
void polytrn_Free()
{
    svclog_Add("polytrn_Free");
}

// The mode is logged as given and not compared with TerrainDef.weatherMode.
void weather_SetMode(int32_t mode)
{
    svclog_Add("weather_SetMode %d", mode);
}

void weather_Create()
{
    svclog_Add("weather_Create");
}

// Coordinates are logged as raw 16.16 integers, so 1.5 appears as 98304.
void weather_FollowPoint(int32_t x, int32_t y, int32_t z)
{
    svclog_Add("weather_FollowPoint %d %d %d", x, y, z);
}

void weather_Free()
{
    svclog_Add("weather_Free");
}

void water_PoolInit()
{
    svclog_Add("water_PoolInit");
}

void water_PoolFree()
{
    svclog_Add("water_PoolFree");
}

void water_FreeTargets()
{
    svclog_Add("water_FreeTargets");
}

// Both numbers are logged unconverted, the direction still as a binary angle.
void wind_Set(int32_t direction, int32_t strength)
{
    svclog_Add("wind_Set %d %d", direction, strength);
}

// Draws no random number, so it neither disturbs a shared generator nor makes the log differ
// between runs.
void wind_Randomize()
{
    svclog_Add("wind_Randomize");
}

void wind_Stop()
{
    svclog_Add("wind_Stop");
}

void sky_LoadModel()
{
    svclog_Add("sky_LoadModel");
}

void sky_CreateShaders()
{
    svclog_Add("sky_CreateShaders");
}

void sky_Free()
{
    svclog_Add("sky_Free");
}

void scorch_Init()
{
    svclog_Add("scorch_Init");
}

void scorch_CreateBuffers()
{
    svclog_Add("scorch_CreateBuffers");
}

void scorch_LoadTexture()
{
    svclog_Add("scorch_LoadTexture");
}

void scorch_FreeBuffers()
{
    svclog_Add("scorch_FreeBuffers");
}

void scorch_Free()
{
    svclog_Add("scorch_Free");
}

void part_LoadDefinitions()
{
    svclog_Add("part_LoadDefinitions");
}

void part_LoadStockEffects()
{
    svclog_Add("part_LoadStockEffects");
}

void part_InitPools()
{
    svclog_Add("part_InitPools");
}

void part_CreateBuffers()
{
    svclog_Add("part_CreateBuffers");
}

void part_FinishLoading()
{
    svclog_Add("part_FinishLoading");
}

void part_FreeBuffers()
{
    svclog_Add("part_FreeBuffers");
}

void part_FreeObjects()
{
    svclog_Add("part_FreeObjects");
}

void part_KillAllEffects()
{
    svclog_Add("part_KillAllEffects");
}

// The caller's counter is logged, which shows skipped or repeated updates.
void part_UpdateAll(int32_t updateCounter)
{
    svclog_Add("part_UpdateAll %d", updateCounter);
}

// Holds no device objects itself; the line marks where the release falls among the other calls, as
// the restore below does for its side.
void fx_ReleaseDeviceObjects()
{
    svclog_Add("fx_ReleaseDeviceObjects");
}

void fx_RestoreDeviceObjects()
{
    svclog_Add("fx_RestoreDeviceObjects");
}

void fx_ResetDownwash()
{
    svclog_Add("fx_ResetDownwash");
}

void fx_ResetWakes()
{
    svclog_Add("fx_ResetWakes");
}

void fx_CreateWakeTextures()
{
    svclog_Add("fx_CreateWakeTextures");
}

void fx_ReloadWakes()
{
    svclog_Add("fx_ReloadWakes");
}

void fx_FreeWakeTextures()
{
    svclog_Add("fx_FreeWakeTextures");
}

void fx_FreeWakes()
{
    svclog_Add("fx_FreeWakes");
}

void viewfx_Init()
{
    svclog_Add("viewfx_Init");
}

void viewfx_Create()
{
    svclog_Add("viewfx_Create");
}

void viewfx_CreateShaders()
{
    svclog_Add("viewfx_CreateShaders");
}

void viewfx_Free()
{
    svclog_Add("viewfx_Free");
}

// Logged apart from viewfx_Free, so the order of the two can be read from the log.
void viewfx_FreeShaders()
{
    svclog_Add("viewfx_FreeShaders");
}
