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

AivehRotor* aiveh_Rotor(Dcb* object)
{
    static_assert(sizeof(AivehRotor) <= sizeof object->class_block, "the rotor fits the class words");
    return object ? (AivehRotor*)object->class_block.class_word : nullptr;
}

int32_t aiveh_KeepDownwash(Dcb* o, int32_t handle, int32_t strength)
{
    // A handle from before a load or a new mission's reset names no volume of
    // this helicopter's: it takes a new one.
    const int32_t at = handle & ~DOWNWASH_HANDLE;
    if (handle == 0 || at >= DownwashCount || DownwashVolumes[at].owner != o)
        return fx_CreateDownwash(o, AIVEH_WASH_INNER, AIVEH_WASH_RADIUS, strength);
    fx_UpdateDownwash(handle, o, &o->transform, AIVEH_WASH_REACH, strength);
    return handle;
}

void aiveh_SetRotorRegisters(uint32_t angle)
{
    // 16.16 turns: the main rotor at the rotor's angle, the tail rotor three
    // times as fast.
    CtrlRegValues[CTRLREG_HELO_ROTOR] = (int32_t)(angle >> 16);
    CtrlRegValues[CTRLREG_HELO_TAILROTOR] = (int32_t)((angle * 3u) >> 16);
}

int32_t aiveh_RotorUpdate(Dcb* o, int32_t effects)
{
    AivehRotor* r = aiveh_Rotor(o);
    if (!r) return 1;
    // A helicopter placed in the mission is already flying.
    r->speed = AIVEH_ROTOR_FULL;
    r->angle += (uint32_t)r->speed;
    if (!effects) return 1;
    if (!(o->flags & 0x80000)) move_BuildTransform(o);
    r->downwash = aiveh_KeepDownwash(o, r->downwash, r->speed / 3276);
    return 1;
}

// The next point of the object's marker path, or null past its end.
static const Dcb* PathMarker(const Dcb* o, int32_t at)
{
    const MissionPath* path = o->ai_data ? mission_Path(o->ai_data->path_group) : nullptr;
    if (!path || !MarkerItems || at < 0 || at >= path->count || at >= BMS_PATH_MARKERS) return nullptr;
    const int32_t m = path->markers[at];
    return m >= 0 && m < MarkerCount ? &MarkerItems[m] : nullptr;
}

void aiveh_HeloMove(Dcb* o)
{
    if (!o) return;
    o->prev_place = o->place;
    AivehRotor* r = aiveh_Rotor(o);
    const Dcb* to = PathMarker(o, r->marker);
    o->velocity = FixedVec {};
    if (to) {
        const double dx = (double)to->place.x - o->place.x, dy = (double)to->place.y - o->place.y,
                     dz = (double)to->place.z - o->place.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double step = (double)(int32_t)AIVEH_PASS_SPEED;
        if (d <= step) {
            o->place.x = to->place.x;
            o->place.y = to->place.y;
            o->place.z = to->place.z;
            r->marker = PathMarker(o, r->marker + 1) ? r->marker + 1 : 0;
        } else {
            const double k = step / d;
            o->velocity = FixedVec { (int32_t)(dx * k), (int32_t)(dy * k), (int32_t)(dz * k) };
            o->place.x += o->velocity.x;
            o->place.y += o->velocity.y;
            o->place.z += o->velocity.z;
        }
        if (dx != 0.0 || dy != 0.0)
            o->place.yaw = (BinAngle)(int64_t)std::llround(std::atan2(dy, dx) * (2147483648.0 / 3.14159265358979));
    }
    aiveh_RotorUpdate(o, 1);
}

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

void aiveh_HeloFollowOrder(AiVehicleBrain* b)
{
    if (!b || !b->owner) return;
    Dcb* o = b->owner;
    const bool route = b->current_state == AIST_HELO_FOLLOWWP;
    b->steer.pitch = b->steer.roll = 0;
    if (aiveh_ResolveOrder(b) < 0) {
        b->steer.x = o->place.x;
        b->steer.y = o->place.y;
        b->steer.height = o->place.z;
        b->steer.heading = (int32_t)o->place.yaw;
        b->steer.speed = 0;
        return;
    }
    b->steer.x = b->order_point.x;
    b->steer.y = b->order_point.y;
    b->steer.heading = b->point_heading;
    b->steer.height = aiveh_FlightFloor(o) + b->def->tail[route ? AIH_PATROL_ALTITUDE : AIH_COMBAT_ALTITUDE];
    b->steer.speed = route ? b->patrol_speed : b->combat_speed;
    b->steer.climb = b->def->tail[route ? AIH_PATROL_CLIMB : AIH_COMBAT_CLIMB];
}

int32_t aiveh_IsAirborne(const Dcb* vehicle)
{
    if (!vehicle) return 0;
    const int64_t above = (int64_t)vehicle->place.z - polytrn_HeightAt(vehicle->place.x, vehicle->place.y);
    return above > AIVEH_AIRBORNE_HEIGHT ? 1 : 0;
}
