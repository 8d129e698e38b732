// Stand-ins of the object shadows: see shadow.h.
#include "render/shadow.h"

#include "core/svclog.h"
#include "world/dcb.h"

int32_t ShadowsOn;

void shadow_UpdateCaster(uint16_t handle, Dcb* object)
{
    if (!handle || !object) return;
    svclog_Add("shadow_UpdateCaster %u %d", (unsigned)handle, dcb_NetIndex(object));
}

void shadow_Reset()
{
    svclog_Add("shadow_Reset");
}

void shadow_InitTextures()
{
    svclog_Add("shadow_InitTextures");
}

void shadow_InitBuffers()
{
    svclog_Add("shadow_InitBuffers");
}

void shadow_ReleaseBuffers()
{
    svclog_Add("shadow_ReleaseBuffers");
}

void shadow_CreateTargets()
{
    svclog_Add("shadow_CreateTargets");
}

void shadow_DestroyTargets()
{
    svclog_Add("shadow_DestroyTargets");
}
