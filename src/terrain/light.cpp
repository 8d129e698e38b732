// Stand-ins of the dynamic lights: see light.h.
#include "terrain/light.h"

#include "core/svclog.h"
#include "world/dcb.h"

int32_t LightSwitches[LIGHT_GROUPS];

void light_SetSwitch(int32_t group, int32_t on)
{
    svclog_Add("light_SetSwitch %d %d", group, on ? 1 : 0);
    if (group >= 0 && group < LIGHT_GROUPS) LightSwitches[group] = on ? 1 : 0;
}

static LightRequest Requests[LIGHT_RECORD];
static int32_t RequestCount;

static LightRequest* Next()
{
    if (RequestCount == LIGHT_RECORD) {
        for (int32_t i = 1; i < LIGHT_RECORD; i++)
            Requests[i - 1] = Requests[i];
        RequestCount--;
    }
    LightRequest* r = &Requests[RequestCount++];
    *r = LightRequest {};
    return r;
}

int32_t light_Add(const FixedVec* position, int32_t radius, uint32_t colour, int32_t type, int32_t countdown)
{
    LightRequest* r = Next();
    r->kind = LIGHT_REQ_ADD;
    if (position) r->position = *position;
    r->radius = radius;
    r->colour = colour;
    r->type = type;
    r->countdown = countdown;
    return (RequestCount - 1) | 0x8000;
}

void light_SetFlags(int32_t handle, uint32_t set, uint32_t clear)
{
    LightRequest* r = Next();
    r->kind = LIGHT_REQ_FLAGS;
    r->type = handle;
    r->colour = set;
    r->countdown = (int32_t)clear;
}

void light_PlaceObjectLight(const Dcb* object, const FixedVec* position, int32_t value)
{
    LightRequest* r = Next();
    r->kind = LIGHT_REQ_OBJECT;
    r->object = object;
    if (position) r->position = *position;
    r->colour = (uint32_t)value;
}

int32_t light_RequestCount()
{
    return RequestCount;
}
const LightRequest* light_RequestAt(int32_t i)
{
    return i >= 0 && i < RequestCount ? &Requests[i] : nullptr;
}
void light_ClearRequests()
{
    RequestCount = 0;
}

void light_AddModelLights(Dcb* object)
{
    if (object) svclog_Add("light_AddModelLights %d", (int)dcb_NetIndex(object));
}

void light_BeginFrame()
{
    svclog_Add("light_BeginFrame");
}

void light_EndFrame()
{
    svclog_Add("light_EndFrame");
}

void light_UploadAll()
{
    svclog_Add("light_UploadAll");
}

uint32_t LightAmbient;

void light_SetAmbient(uint32_t colour)
{
    LightAmbient = colour;
}

void light_DisableAll()
{
    svclog_Add("light_DisableAll");
}

void light_ResetTable()
{
    svclog_Add("light_ResetTable");
}

void light_ClearTable()
{
    svclog_Add("light_ClearTable");
}

void light_ReleaseTable()
{
    svclog_Add("light_ReleaseTable");
}

void light_TickFades()
{
    svclog_Add("light_TickFades");
}
