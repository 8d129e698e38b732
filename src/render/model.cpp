// Stand-ins of the model renderer: see model.h.
#include "render/model.h"

#include "core/svclog.h"
#include "world/dcb.h"

// The call changes no detail state: its one effect is the log line, which carries the function's
// own name. The calls below work the same way, and none returns a result to test.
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

