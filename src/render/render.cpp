#include "render/render.h"

#include <cstring>

#include "core/svclog.h"

RenderState ModelRender = { 1000.0f, 0.2f, {}, 0, {}, {}, -1 };

float render_SetFarPlane(float distance)
{
    float old = ModelRender.farPlane;
    ModelRender.farPlane = distance;
    return old;
}

float render_SetNearPlane(float distance)
{
    float old = ModelRender.nearPlane;
    ModelRender.nearPlane = distance;
    return old;
}

void render_ResetState()
{
    memset(&ModelRender, 0, sizeof ModelRender);
    ModelRender.farPlane = 1000.0f;
    ModelRender.nearPlane = 0.2f;
    ModelRender.vertexBlendMode = -1;
}

void render_InitBuildings()
{
    svclog_Add("render_InitBuildings");
}

void render_InitBuildingLists()
{
    svclog_Add("render_InitBuildingLists");
}

void render_FreeBuildings()
{
    svclog_Add("render_FreeBuildings");
}

void render_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    svclog_Add("render_SetViewport %d %d %d %d", x, y, width, height);
}

void render_SetCamera(const Matrix4*, float fovDegrees)
{
    svclog_Add("render_SetCamera %g", (double)fovDegrees);
}

uint32_t RenderEnvLights[3];

void render_SetFog(float start, float end, int32_t kind)
{
    svclog_Add("render_SetFog %.3f %.3f %d", (double)start, (double)end, kind);
}

void render_SetEnvironmentLights(uint32_t ambient, uint32_t light1, uint32_t light2)
{
    RenderEnvLights[0] = ambient;
    RenderEnvLights[1] = light1;
    RenderEnvLights[2] = light2;
}

void render_LightingOff()
{
    svclog_Add("render_LightingOff");
}

void render_World(ViewFrustum*, int32_t flags)
{
    svclog_Add("render_World %d", flags);
}

void render_DrawNameTags()
{
    svclog_Add("render_DrawNameTags");
}

void render_ScreenTint(Screen2D*, uint32_t colour, int32_t mode)
{
    svclog_Add("render_ScreenTint %08X %d", colour, mode);
}

void render_RestoreModelDefaults()
{
    svclog_Add("render_RestoreModelDefaults");
}

void render_DrawSkyLayers()
{
    svclog_Add("render_DrawSkyLayers");
}
