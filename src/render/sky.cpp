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

float SkyLayerHeight = 500.0f;

void sky_LoadTextures()
{
    svclog_Add("sky_LoadTextures");
}

void sky_ReleaseTextures()
{
    svclog_Add("sky_ReleaseTextures");
}

void sky_CreateBuffers()
{
    svclog_Add("sky_CreateBuffers");
}

void sky_ReleaseBuffers()
{
    svclog_Add("sky_ReleaseBuffers");
}

void sky_SetHeight(float height)
{
    SkyLayerHeight = height;
    svclog_Add("sky_SetHeight %.3f", (double)height);
}

void sky_DrawGlare()
{
    svclog_Add("sky_DrawGlare");
}
