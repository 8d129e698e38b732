// The terrain as mission start, the game loop and the frame ask for it. Least
// form until the terrain is built: each call is written to the service log
// (core/svclog.h), and the few values other code reads back (the definition's
// flags and the sky values they copy, the environment report) are kept.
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

// The six environment values the terrain records and the client's
// environment report carries to the server; a new mission clears them.
enum
{
    TERRAIN_ENV_VALUES = 6
};
extern int32_t TerrainEnvReport[TERRAIN_ENV_VALUES];

void polytrn_ReadDefinition();
void polytrn_Load();
void polytrn_Reinit();
void polytrn_InitRender();
void polytrn_CreateBuffers();
void polytrn_LoadLayer(int32_t layer);
// The terrain's mission start loads the mission script (wac_Load), its
// per-update step runs the script's tick, its teardown frees the script.
void polytrn_StartMission();
void polytrn_FrameUpdate();
void polytrn_FreeRender();
void polytrn_FreeBuffers();
void polytrn_FreeLayers();
void polytrn_Free();

// Terrain work before the scene, the terrain's preparation for the camera
// (narrow: 1.0 aspect instead of 1.33), the sky, the terrain itself, and the
// sky preparation of an environment-cube face.
void polytrn_PrepareFrame(int32_t drawTerrain);
void polytrn_RenderView(int32_t narrow);
void polytrn_SetViewAndDrawSky(int32_t flag);
void polytrn_DrawTerrain(int32_t narrow);
void polytrn_PrepareSky();
