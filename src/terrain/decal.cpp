// Stand-ins of the decals: see decal.h.
#include "terrain/decal.h"

#include "core/svclog.h"
#include "world/dcb.h"

static DecalRequest Requests[DECAL_RECORD];
static int32_t RequestCount;

void decal_BeginFrame()
{
    svclog_Add("decal_BeginFrame");
}

void scar_CreatePools()
{
    svclog_Add("scar_CreatePools");
}

void scar_ReleasePools()
{
    svclog_Add("scar_ReleasePools");
}

void scar_DrawDecals()
{
    svclog_Add("scar_DrawDecals");
}

void decal_MarkImpact(const Dcb* owner, const Dcb* target, int32_t x, int32_t y, int32_t z, int32_t scarType)
{
    if (RequestCount == DECAL_RECORD) {
        for (int32_t i = 1; i < DECAL_RECORD; i++)
            Requests[i - 1] = Requests[i];
        RequestCount--;
    }
    Requests[RequestCount++] = DecalRequest { owner, target, FixedVec { x, y, z }, scarType };
}

void decal_MarkNamedPart(const Dcb*, const FixedVec*, int32_t radius, const char* part)
{
    svclog_Add("decal_MarkNamedPart %s %d", part ? part : "", (int)radius);
}

int32_t decal_RequestCount()
{
    return RequestCount;
}

const DecalRequest* decal_RequestAt(int32_t i)
{
    return i >= 0 && i < RequestCount ? &Requests[i] : nullptr;
}

void decal_ClearRequests()
{
    RequestCount = 0;
}

void scar_DrawObjectDecals(const Dcb*) { }

void scar_RemoveObjectDecals(const Dcb* object)
{
    if (object) svclog_Add("scar_RemoveObjectDecals %d", dcb_NetIndex(object));
}
