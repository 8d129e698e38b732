// The AI vehicles' model-kind hooks: see aiveh.h.
#include "ai/aiveh.h"

#include "ai/aivbrain.h"
#include "ai/aiveffect.h"
#include "ai/aivmove.h"
#include "ai/aivtarget.h"

#include "render/models/ctrlreg.h"
#include "render/objlod.h"
#include "soldiers/hook.h"
#include "terrain/trnquery.h"
#include "terrain/fx.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

#include <cmath>

namespace {

// A rotor or aux part number of the definition (1..4): its node, 0 for none.
int32_t Part(const Dcb* o, bool rotor, int32_t n)
{
    if (!o->def) return 0;
    const uint8_t* p0 = (const uint8_t*)&o->def->class_params[0];
    const uint8_t* p1 = (const uint8_t*)&o->def->class_params[1];
    static const int kRotor[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } };
    static const int kAux[4][2] = { { 1, 2 }, { 1, 3 }, { 0, 2 }, { 0, 3 } };
    const int* at = (rotor ? kRotor : kAux)[(n - 1) & 3];
    return (int8_t)(at[0] ? p1 : p0)[at[1]];
}

uint32_t Bit(int32_t node)
{
    return node > 0 && node < 32 ? 1u << node : 0u;
}

// The parts swapped by the rotor: the blades at rest below the disc's speed,
// the disc above it (at exactly it neither set is hidden); a gear or skid
// part shown only on the ground, another only when still.
uint32_t SwappedParts(Dcb* o, bool plane)
{
    const AivehRotor* r = aiveh_Rotor(o);
    const uint32_t R = r ? (uint32_t)r->speed : 0u, T = (uint32_t)AIVEH_ROTOR_SOUND;
    uint32_t hide = 0;
    if (o->flags & DCB_AIRBORNE) hide |= Bit(Part(o, false, 1));
    if (plane) {
        if (!(o->flags & DCB_AIRBORNE) && o->velocity.x == 0 && o->velocity.y == 0 && o->velocity.z == 0)
            hide |= Bit(Part(o, false, 2));
        if (R > T) hide |= Bit(Part(o, true, 1)) | Bit(Part(o, false, 3));
        if (R < T) hide |= Bit(Part(o, true, 2)) | Bit(Part(o, false, 4));
    } else {
        if (R == 0) hide |= Bit(Part(o, false, 2));
        if (R > T) hide |= Bit(Part(o, true, 1)) | Bit(Part(o, true, 3));
        if (R < T) hide |= Bit(Part(o, true, 2)) | Bit(Part(o, true, 4));
    }
    return hide;
}

// The generic draw (destroyed parts hidden by the part mask) with the
// swapped parts hidden too.
void DrawSwapped(RenderModel* level, int32_t frustum, Dcb* o, int32_t levelIndex, bool plane)
{
    const uint32_t kept = NodeHideMask;
    if (o) NodeHideMask |= SwappedParts(o, plane) | aiveh_BrokenPartsShown(o);
    hook_GnrcDraw(level, frustum, o, levelIndex);
    NodeHideMask = kept;
}

int32_t Steering(Dcb* o)
{
    return (int32_t)((uint32_t)aiveh_SteeringWord(o) >> 16);
}

} // namespace

uint32_t aiveh_SwappedParts(Dcb* object, int32_t plane)
{
    return object ? SwappedParts(object, plane != 0) : 0u;
}

uint32_t aiveh_BrokenPartsShown(const Dcb* o)
{
    // A wreck's broken parts are the pieces it threw off, which the husk's
    // draw already hides.
    return o && !(o->flags & DCB_NOT_ALIVE) ? o->broken_parts : 0u;
}

void aiveh_HeloRenderSetup(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    if (object && object->def && (object->def->attrib & ITEMA_FAST_ROPE)) aiveh_DrawRope(object);
    DrawSwapped(level, frustum, object, levelIndex, false);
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
    const uint32_t kept = NodeHideMask;
    NodeHideMask |= aiveh_BrokenPartsShown(object);
    hook_GnrcDraw(level, frustum, object, levelIndex);
    NodeHideMask = kept;
    aiveh_DrawMuzzleFlash(object, levelIndex);
}

void aiveh_GroundControls(Dcb* o)
{
    if (!o) return;
    CtrlRegValues[CTRLREG_VEHICLE_WHEELS] = (int32_t)(((uint32_t)aiveh_WheelAngle(o) >> 16) & 0xFFFF);
    CtrlRegValues[CTRLREG_VEHICLE_STEERING] = Steering(o);
    render_SetObjectControls(o);
}

void aiveh_PlaneDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    DrawSwapped(level, frustum, object, levelIndex, true);
}

void aiveh_PlaneControls(Dcb* o)
{
    if (!o) return;
    if (const AivehRotor* r = aiveh_Rotor(o)) {
        aiveh_SetRotorRegisters(r->angle);
        CtrlRegValues[CTRLREG_VEHICLE_WHEELS] = (int32_t)(((uint32_t)r->speed >> 16) & 0xFFFF);
    }
    CtrlRegValues[CTRLREG_VEHICLE_STEERING] = Steering(o);
    render_SetObjectControls(o);
}

int32_t aiveh_IsAirborne(const Dcb* vehicle)
{
    if (!vehicle) return 0;
    const int64_t above = (int64_t)vehicle->place.z - polytrn_HeightAt(vehicle->place.x, vehicle->place.y);
    return above > AIVEH_AIRBORNE_HEIGHT ? 1 : 0;
}
