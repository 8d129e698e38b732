// Stand-ins of the terrain's quadtree, tile cache and drawing: see trndraw.h.
#include "terrain/trndraw.h"

#include "core/svclog.h"
#include "terrain/skylayer.h"

int32_t EnvCubeFrameCount;
uint32_t TerrainSunColor;
uint32_t TerrainSkyColor;

void polytrn_BuildQuadtree(int32_t cells, int32_t smallestNode)
{
    svclog_Add("polytrn_BuildQuadtree %d %d", cells, smallestNode);
}

void polytrn_FreeQuadtree()
{
    svclog_Add("polytrn_FreeQuadtree");
}

void polytrn_ResetTileCache()
{
    svclog_Add("polytrn_ResetTileCache");
}

void polytrn_SetLightColors(uint32_t sun, uint32_t sky)
{
    TerrainSunColor = sun;
    TerrainSkyColor = sky;
    svclog_Add("polytrn_SetLightColors %06X %06X", sun, sky);
}

void tilecache_CreateTargets()
{
    svclog_Add("tilecache_CreateTargets");
}

void tilecache_ReleaseTargets()
{
    svclog_Add("tilecache_ReleaseTargets");
}

void tilecache_MarkAllEmpty()
{
    svclog_Add("tilecache_MarkAllEmpty");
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
    sky_Draw();
}

void polytrn_DrawTerrain(int32_t narrow)
{
    svclog_Add("polytrn_DrawTerrain %d", narrow);
}

void polytrn_PrepareSky()
{
    svclog_Add("polytrn_PrepareSky");
}
