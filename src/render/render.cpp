#include "render/render.h"

#include <cstring>

#include "core/svclog.h"
#include "render/vis.h"

RenderState ModelRender = { {}, -1 };

void render_ResetState()
{
    memset(&ModelRender, 0, sizeof ModelRender);
    ModelRender.vertexBlendMode = -1;
}

void render_InitBuildings()
{
    svclog_Add("render_InitBuildings");
}

void render_InitBuildingLists()
{
    vis_LinkViewThroughs();
}

void render_FreeBuildings()
{
    svclog_Add("render_FreeBuildings");
}

void render_World(ViewFrustum* frustum, int32_t flags)
{
    svclog_Add("render_World %d", flags);
    if (frustum) vis_NearestObjects(frustum);
}

void render_DrawNameTags()
{
    svclog_Add("render_DrawNameTags");
}

void render_ScreenTint(Screen2D*, uint32_t colour, int32_t mode)
{
    svclog_Add("render_ScreenTint %08X %d", colour, mode);
}

void render_DrawSkyLayers()
{
    svclog_Add("render_DrawSkyLayers");
}
