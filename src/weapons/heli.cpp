#include "weapons/heli.h"

#include "core/svclog.h"
#include "soldiers/hook.h"
#include "world/itemdef.h"

void heli_PrepareMission()
{
    for (int32_t id = HELI_FIRST_TYPE; id <= HELI_LAST_TYPE; id++)
        item_EnableById(id);
    item_EnableById(HELI_EXTRA_TYPE_A);
    item_EnableById(HELI_EXTRA_TYPE_B);
    svclog_Add("heli_PrepareMission");
}

void hlbn_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void hlbn_SetRenderRegisters(Dcb*) { }

NodePlacement* hlbn_NodeMatrices(ModelHeader* model, Dcb* object)
{
    return hook_GnrcNodes(model, object);
}

void aihl_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aihl_SetRenderRegisters(Dcb*) { }

int heli_Command(int32_t id, int32_t, int32_t, int32_t, int32_t reverse)
{
    svclog_Add("heli_Command %d %d", id, reverse);
    return 0;
}

int heli_Camera(Dcb*, Orient*)
{
    return 0;
}
