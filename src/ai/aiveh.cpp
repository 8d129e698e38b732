// Stand-ins of the AI vehicles: see aiveh.h.
#include "ai/aiveh.h"

#include "ai/aivbrain.h"
#include "ai/aiveffect.h"
#include "ai/aivtarget.h"

#include "render/models/ctrlreg.h"
#include "soldiers/hook.h"
#include "terrain/trnquery.h"
#include "terrain/fx.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

#include <cmath>

void aiveh_HeloRenderSetup(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    if (object && object->def && (object->def->attrib & ITEMA_FAST_ROPE)) aiveh_DrawRope(object);
    hook_GnrcDraw(level, frustum, object, levelIndex);
    aiveh_DrawMuzzleFlash(object, levelIndex);
}

void aiveh_HeloControls(Dcb* o)
{
    const AivehRotor* r = aiveh_Rotor(o);
    if (!r) return;
    aiveh_SetRotorRegisters(r->angle);
    aiveh_TurretRegisters(aiveh_Brain(o));
}

void aiveh_GroundDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
    aiveh_DrawMuzzleFlash(object, levelIndex);
}

void aiveh_GroundControls(Dcb*) { }

void aiveh_PlaneDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aiveh_PlaneControls(Dcb*) { }

int32_t aiveh_IsAirborne(const Dcb* vehicle)
{
    if (!vehicle) return 0;
    const int64_t above = (int64_t)vehicle->place.z - polytrn_HeightAt(vehicle->place.x, vehicle->place.y);
    return above > AIVEH_AIRBORNE_HEIGHT ? 1 : 0;
}
