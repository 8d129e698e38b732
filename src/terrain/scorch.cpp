// Stand-ins of the terrain's scorch marks: see scorch.h.
#include "terrain/scorch.h"

#include "core/svclog.h"

void scorch_Init()
{
    svclog_Add("scorch_Init");
}

void scorch_CreateBuffers()
{
    svclog_Add("scorch_CreateBuffers");
}

void scorch_LoadTexture()
{
    svclog_Add("scorch_LoadTexture");
}

void scorch_FreeBuffers()
{
    svclog_Add("scorch_FreeBuffers");
}

void scorch_Free()
{
    svclog_Add("scorch_Free");
}

void polytrn_AddScorchByKind(int32_t x, int32_t y, int32_t kind)
{
    svclog_Add("polytrn_AddScorchByKind %d %d %d", (int)x, (int)y, (int)kind);
}
