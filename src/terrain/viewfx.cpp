// View effects (binoculars, night vision, scope masks): see viewfx.h.
#include "terrain/viewfx.h"

#include "core/svclog.h"

// Stands in for the view effects by writing each call's name to the service log, with its integer
// arguments where it has any. Nothing is created or drawn and no state is kept here, so the
// functions do not depend on one another's order.
void viewfx_Init()
{
    svclog_Add("viewfx_Init");
}

void viewfx_Create()
{
    svclog_Add("viewfx_Create");
}

void viewfx_CreateShaders()
{
    svclog_Add("viewfx_CreateShaders");
}

void viewfx_Free()
{
    svclog_Add("viewfx_Free");
}

void viewfx_FreeShaders()
{
    svclog_Add("viewfx_FreeShaders");
}

// The camera is unnamed because it is not read; only the two integers reach the log.
void viewfx_NightVisionPass(const Orient*, int32_t changed, int32_t weapon)
{
    svclog_Add("viewfx_NightVisionPass %d %d", changed, weapon);
}

void viewfx_NightVisionScopedPass(const Orient*, int32_t changed)
{
    svclog_Add("viewfx_NightVisionScopedPass %d", changed);
}

void viewfx_NightVisionSightedPass(const Orient*, int32_t changed)
{
    svclog_Add("viewfx_NightVisionSightedPass %d", changed);
}

void viewfx_DrawNightVision()
{
    svclog_Add("viewfx_DrawNightVision");
}

void viewfx_DrawNightVisionScoped()
{
    svclog_Add("viewfx_DrawNightVisionScoped");
}

void viewfx_DrawBinocularMask()
{
    svclog_Add("viewfx_DrawBinocularMask");
}

void viewfx_DrawScopeMask()
{
    svclog_Add("viewfx_DrawScopeMask");
}
