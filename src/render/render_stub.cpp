// Stand-ins: see render_stub.h.
#include "render/render_stub.h"

#include "core/svclog.h"
#include "render/shadowsvc.h"

void gpm_SetShadows(int32_t on)
{
    // Any nonzero argument is stored as 1, so readers of ShadowsOn see 0 or 1, while the log keeps
    // the argument as it was passed: 5 is stored as 1 but logged as 5.
    ShadowsOn = on ? 1 : 0;
    svclog_Add("gpm_SetShadows %d", on);
}

void gpm_SetDetail(int32_t detail)
{
    // The level goes to the log and is not kept, unlike the shadow switch above, so nothing can
    // read it back.
    svclog_Add("gpm_SetDetail %d", detail);
}

void model_SetDetailFull()
{
    svclog_Add("model_SetDetailFull");
}

void model_SetDetailInPlace()
{
    svclog_Add("model_SetDetailInPlace");
}

void model_CreateShadowSet()
{
    svclog_Add("model_CreateShadowSet");
}

void model_FinishShadows()
{
    svclog_Add("model_FinishShadows");
}

void model_FreeShadowSet()
{
    svclog_Add("model_FreeShadowSet");
}

void model_FreeShadowTargets()
{
    svclog_Add("model_FreeShadowTargets");
}

void model_FreeDetailTables()
{
    svclog_Add("model_FreeDetailTables");
}

void model_StepControllers()
{
    svclog_Add("model_StepControllers");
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

