// Stand-ins of the sky: see sky.h.
#include "render/sky.h"

#include "core/svclog.h"

void sky_LoadModel()
{
    svclog_Add("sky_LoadModel");
}

void sky_CreateShaders()
{
    svclog_Add("sky_CreateShaders");
}

void sky_Free()
{
    svclog_Add("sky_Free");
}

void sky_DrawGlare()
{
    svclog_Add("sky_DrawGlare");
}

void sky_DrawSun()
{
    svclog_Add("sky_DrawSun");
}

void sky_DrawStars()
{
    svclog_Add("sky_DrawStars");
}

void sky_DrawSunReflection()
{
    svclog_Add("sky_DrawSunReflection");
}

void sky_DrawGlareModel()
{
    svclog_Add("sky_DrawGlareModel");
}

void sky_DrawLightPoints(Dcb*, ModelHeader*)
{
    svclog_Add("sky_DrawLightPoints");
}
