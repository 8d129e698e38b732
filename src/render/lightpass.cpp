// Stand-ins of the per-pixel light set-up: see lightpass.h.
#include "render/lightpass.h"

#include "core/svclog.h"

void light_SetupProjection(int32_t handle, int32_t firstPass)
{
    svclog_Add("light_SetupProjection %d %d", (int)handle, (int)firstPass);
}

void light_SetupProjectionShader(int32_t handle, int32_t firstPass)
{
    svclog_Add("light_SetupProjectionShader %d %d", (int)handle, (int)firstPass);
}
