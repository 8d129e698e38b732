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

void shadow_DeviceRestore()
{
    svclog_Add("shadow_DeviceRestore");
}

void shadow_CreateTargets()
{
    svclog_Add("shadow_CreateTargets");
}

void shadow_DestroyTargets()
{
    svclog_Add("shadow_DestroyTargets");
}

namespace {

struct StandInShadows
{
    Dcb* casters[SHADOW_STANDIN_CASTERS];
    int32_t dynamic[SHADOW_STANDIN_CASTERS];
    int32_t count;
    int32_t cursor;
};
StandInShadows s_standIn;

} // namespace

void shadow_StandInCasters(Dcb* const* casters, const int32_t* dynamic, int32_t count)
{
    s_standIn = StandInShadows {};
    if (!casters || count <= 0) return;
    if (count > SHADOW_STANDIN_CASTERS) count = SHADOW_STANDIN_CASTERS;
    for (int32_t i = 0; i < count; i++) {
        s_standIn.casters[i] = casters[i];
        s_standIn.dynamic[i] = dynamic ? dynamic[i] : 0;
    }
    s_standIn.count = count;
}

void shadow_RenderPass(int32_t enabled)
{
    svclog_Add("shadow_RenderPass %d", enabled);
}

void shadow_AdjustDetail(int32_t polygons, int32_t draws)
{
    svclog_Add("shadow_AdjustDetail %d %d", polygons, draws);
}

int shadow_TouchesBox(const FixedVec*, int32_t)
{
    return s_standIn.count > 0 ? 1 : 0;
}

void shadow_BeginReceiver()
{
    s_standIn.cursor = 0;
}

int shadow_NextOnReceiver(Dcb** caster, int32_t dynamic)
{
    while (s_standIn.cursor < s_standIn.count) {
        const int32_t i = s_standIn.cursor++;
        if ((s_standIn.dynamic[i] != 0) != (dynamic != 0)) continue;
        if (caster) *caster = s_standIn.casters[i];
        return 1;
    }
    return 0;
}

void shadow_EndReceiver()
{
    s_standIn.cursor = s_standIn.count;
}
