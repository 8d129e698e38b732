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
