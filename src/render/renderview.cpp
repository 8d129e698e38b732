/*
 * Records requests to the scene renderer in the service log. A call adds one line with the
 * function's name and its number arguments, and draws nothing, so the log shows the order in which
 * a frame asked for its steps.
 */
#include "render/renderview.h"

#include "core/svclog.h"

void render_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    svclog_Add("render_SetViewport %d %d %d %d", x, y, width, height);
}

void render_SetCamera(const Matrix4*, float fovDegrees)
{
    svclog_Add("render_SetCamera %g", (double)fovDegrees);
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
    // The colour is padded to eight hex digits, so 0x00404040 is logged as 00404040; the screen
    // pointer is not logged.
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

void light_UploadAll()
{
    svclog_Add("light_UploadAll");
}

void light_DisableAll()
{
    svclog_Add("light_DisableAll");
}

void model_UpdateFaces()
{
    svclog_Add("model_UpdateFaces");
}

void tex_ResetDrawCounters()
{
    svclog_Add("tex_ResetDrawCounters");
}

void tex_DrawSortedQueue()
{
    svclog_Add("tex_DrawSortedQueue");
}
