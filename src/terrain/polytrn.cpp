// Stand-ins of the terrain: see polytrn.h.
#include "terrain/polytrn.h"

#include "core/svclog.h"
#include "mission/script/wac.h"
#include "render/lightsel.h"
#include "terrain/env.h"

TerrainDefinition TerrainDef;
int32_t TerrainEnvReport[TERRAIN_ENV_VALUES];

void polytrn_ReadDefinition()
{
    svclog_Add("polytrn_ReadDefinition");
    env_SetDefaults();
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

void polytrn_LoadLayer(int32_t layer)
{
    svclog_Add("polytrn_LoadLayer %d", layer);
    // Step 3 of the terrain's start resets the dynamic light table.
    if (layer == 3) light_ResetTable();
}

void polytrn_StartMission()
{
    svclog_Add("polytrn_StartMission");
    env_ApplyFileValues();
    wac_Load();
    env_Reset();
}

void polytrn_FrameUpdate()
{
    svclog_Add("polytrn_FrameUpdate");
    wac_Tick();
    env_Tick();
    light_TickFades();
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

void polytrn_Free()
{
    svclog_Add("polytrn_Free");
    wac_Free();
}

void polytrn_PrepareFrame(int32_t drawTerrain)
{
    svclog_Add("polytrn_PrepareFrame %d", drawTerrain);
}

void polytrn_RenderView(int32_t narrow)
{
    svclog_Add("polytrn_RenderView %d", narrow);
}

void polytrn_SetViewAndDrawSky(int32_t flag)
{
    svclog_Add("polytrn_SetViewAndDrawSky %d", flag);
}

void polytrn_DrawTerrain(int32_t narrow)
{
    svclog_Add("polytrn_DrawTerrain %d", narrow);
}

void polytrn_PrepareSky()
{
    svclog_Add("polytrn_PrepareSky");
}
