// Least form until the object draw is built: each call is written to the
// service log.
#include "render/objlod.h"

#include "core/svclog.h"

void render_DrawObject(Dcb*, int32_t size, int32_t frustum)
{
    svclog_Add("render_DrawObject %d %d", size, frustum);
}

void render_DrawNextModel(Dcb*, int32_t size, int32_t frustum)
{
    svclog_Add("render_DrawNextModel %d %d", size, frustum);
}

float render_DestroyControls(Dcb*)
{
    svclog_Add("render_DestroyControls");
    return 0.0f;
}

void render_DrawLabels()
{
    svclog_Add("render_DrawLabels");
}

void render_DrawUnderwaterTint(ViewFrustum*, uint32_t colour, int32_t alpha)
{
    svclog_Add("render_DrawUnderwaterTint %06X %d", colour, alpha);
}
