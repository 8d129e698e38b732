// Stand-ins of the AI vehicles: see aiveh.h.
#include "ai/aiveh.h"

#include "render/models/ctrlreg.h"
#include "soldiers/hook.h"
#include "terrain/trnquery.h"
#include "terrain/fx.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/move.h"

#include <cmath>

void aiveh_CrashMove(Dcb* object)
{
    if (object) destruct_TickWreck(object);
}

void aiveh_HeloRenderSetup(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_HeloControls(Dcb* o)
{
    const AivehRotor* r = aiveh_Rotor(o);
    if (!r) return;
    aiveh_SetRotorRegisters(r->angle);
}

void aiveh_GroundDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_GroundControls(Dcb*) { }

void aiveh_PlaneDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_PlaneControls(Dcb*) { }

void aiveh_ReleaseFlares(Dcb*) { }

void aiveh_WinchUpdate(Dcb*) { }

int32_t aiveh_IsAirborne(const Dcb* vehicle)
{
    if (!vehicle) return 0;
    const int64_t above = (int64_t)vehicle->place.z - polytrn_HeightAt(vehicle->place.x, vehicle->place.y);
    return above > AIVEH_AIRBORNE_HEIGHT ? 1 : 0;
}
