// Stand-ins of the AI vehicles: see aiveh.h.
#include "ai/aiveh.h"

#include "soldiers/hook.h"
#include "world/destruct.h"

void aiveh_CrashMove(Dcb* object)
{
    if (object) destruct_TickWreck(object);
}

void aiveh_HeloRenderSetup(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_HeloControls(Dcb*) { }

void aiveh_GroundDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_GroundControls(Dcb*) { }

void aiveh_PlaneDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_PlaneControls(Dcb*) { }
