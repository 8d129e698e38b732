// The helicopter half of the AI vehicle state machine, apart from combat
// and evasion: landing, flying a route of markers or toward an ordered
// point, formation, parked, falling and wrecked. Handlers write the steering
// block (height, heading, speed, climb) that the helicopter movement follows;
// planes use the same states.
#include <cstdlib>

#include "ai/aivbrain.h"
#include "ai/aivtarget.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mp/deaths.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

enum : int32_t
{
    FLARE_STEP_COMBAT = 16,
    TOUCHDOWN_CLIMB = 0x842, // about 0.032 a tick for the last 5.0 units
    NEAR_GROUND = 0x50000,
    LANDED_BELOW = 0x4000, // 0.25 below the ground level: no landing, a wreck
    FALL_CLIMB = 0x538, // the fall's climb limit grows by this every think
    WAYPOINT_FLOOR_RADIUS = 0x50000,
    SPIN = 0x7FFFFFFF,
    HUNT_REACHED = 0x140000, // 20.0: where the threat was, nothing found
    HUNT_GIVE_UP = 1860, // updates of hunting, half a minute
    HOME_REACHED = 0xA0000, // 10.0 from home it lands
};

AiVehicleBrain* B(Dcb* o)
{
    return aiveh_Brain(o);
}

bool IsPlane(const AiVehicleBrain* b)
{
    return b->def->subtype == AISUB_PLANE;
}

void SteerAtSelf(AiVehicleBrain* b)
{
    const Dcb* o = b->owner;
    b->steer.x = o->place.x;
    b->steer.y = o->place.y;
    b->steer.height = o->place.z;
    b->steer.heading = (int32_t)o->place.yaw;
    b->steer.pitch = (int32_t)o->place.pitch;
    b->steer.roll = (int32_t)o->place.roll;
    b->steer.speed = 0;
}

int32_t Sat(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

} // namespace

int32_t aiveh_HeloDeathCheck(Dcb* o)
{
    if (o->hit_points > 0) return 0;
    aiveh_PostSelf(o, o->place.z < aiveh_GroundLevel(o, 0) ? AIMSG_DEAD : AIMSG_DYING, 0);
    return 1;
}

void aiveh_HeloFollowOrder(AiVehicleBrain* b)
{
    Dcb* o = b->owner;
    const AiDef* d = b->def;
    const bool patrol = b->current_state == AIST_HELO_FOLLOWWP;
    int32_t speed = patrol ? b->patrol_speed : b->combat_speed;
    const int32_t altitude = d->tail[patrol ? AIH_PATROL_ALTITUDE : AIH_COMBAT_ALTITUDE];
    const int32_t climb = d->tail[patrol ? AIH_PATROL_CLIMB : AIH_COMBAT_CLIMB];
    if (!aiveh_ResolveAndAdvance(b)) return;
    if (!(d->tail[AIH_HUNT_FLAGS] & AIHUNT_MAINTAIN_SPEED)) {
        const int64_t ahead = (int64_t)speed * (b->current_state == AIST_HELO_COMBAT ? 16 : b->think_interval);
        if ((int64_t)b->point_distance - b->point_radius < ahead) speed /= 2;
    }
    const bool route = b->order_kind == AIORDER_KIND_ROUTE && b->waypoint_marker >= 0 && MarkerItems;
    const Dcb* marker = route ? &MarkerItems[b->waypoint_marker] : nullptr;
    b->steer.x = marker ? marker->place.x : b->order_point.x;
    b->steer.y = marker ? marker->place.y : b->order_point.y;
    int32_t height;
    if (b->use_waypoint_z) {
        height = marker ? marker->place.z : b->order_point.z;
        const int32_t g = aiveh_GroundLevel(o, WAYPOINT_FLOOR_RADIUS);
        if (height < g) height = g;
    } else {
        const int32_t floor = aiveh_FlightFloor(o);
        height = IsPlane(b) ? altitude : Sat((int64_t)floor + altitude);
        const int32_t least = Sat((int64_t)floor + d->tail[AIH_MIN_AGL]);
        if (height < least) height = least;
    }
    b->steer.height = height;
    b->steer.heading = b->point_heading;
    b->steer.pitch = b->steer.roll = 0;
    b->steer.speed = speed;
    b->steer.climb = climb;
}

void aiveh_HeloAcquire(Dcb* o, Dcb* t)
{
    AiVehicleBrain* b = B(o);
    if (!b || !t) return;
    aiveh_TargetFacts(o, t, false);
    aiveh_SetTarget(o, t);
    b->pursuit_timer = 0;
    const int32_t react = b->def->react_time;
    b->reaction_timer = react + (react != 0 ? (int32_t)((uint32_t)math_Random3() % 62u) : 0);
    b->next_state = AIST_HELO_COMBAT;
    aiveh_TargetFacts(o, t, true);
}

// ---- landing and parked ----

void aiveh_HeloLandEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_SetAlerts(o, AIALERT_GREEN);
    b->think_interval = 8;
    b->steer.climb = b->def->tail[AIH_PATROL_CLIMB] / 2;
    const int32_t g = aiveh_GroundLevel(o, 0);
    SteerAtSelf(b);
    b->steer.height = g;
    b->steer.pitch = b->steer.roll = 0;
    if ((int64_t)o->place.z < (int64_t)g - LANDED_BELOW) aiveh_PostSelf(o, AIMSG_DEAD, 0);
}

void aiveh_HeloLandUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    const int32_t g = aiveh_GroundLevel(o, 0);
    b->steer.height = g;
    b->steer.speed = 0;
    if (g >= o->place.z) {
        o->place.z = g;
        b->steer.climb = 0;
        b->next_state = AIST_HELO_PRETTY;
        return;
    }
    b->steer.climb = (int64_t)o->place.z - g < NEAR_GROUND ? TOUCHDOWN_CLIMB : b->def->tail[AIH_PATROL_CLIMB] / 2;
}

void aiveh_HeloPrettyEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    b->think_interval = 64;
    aiveh_SetAlerts(o, AIALERT_GREEN);
}

void aiveh_HeloPrettyUpdate(Dcb* o)
{
    if (o->hit_points <= 0) aiveh_PostSelf(o, AIMSG_DESTROYED_PARKED, 0);
}

// ---- route and formation flight ----

void aiveh_HeloFollowUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b || aiveh_HeloDeathCheck(o)) return;
    Dcb* candidate = (b->def->combat_flags & AICF_NO_ACTION) ? nullptr : aiveh_ChooseTarget(o);
    aiveh_FlareTimerStep(o, b->think_interval);
    if (candidate)
        aiveh_HeloAcquire(o, candidate);
    else
        aiveh_HeloFollowOrder(b);
}

// ---- falling and wrecked ----

void aiveh_HeloDyingEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    const int32_t g = aiveh_GroundLevel(o, 0);
    // The fall's smoke and fire are the crash effect's; the clients learn of
    // the loss now, not when the wreck lands.
    if (!(o->flags & DCB_HUSK) && o->place.z > g && LocalServer && NetGame)
        server_SendObjectDestroy(o, o->last_hit_kind);
    aiveh_Alarmed(o);
    b->think_interval = 16;
    b->steer.climb = FALL_CLIMB;
    if (o->place.z <= g) aiveh_PostSelf(o, AIMSG_DEAD, 0);
}

void aiveh_HeloDyingUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    if (o->place.z <= aiveh_GroundLevel(o, 0)) {
        aiveh_PostSelf(o, AIMSG_DEAD, 0);
        return;
    }
    b->steer.climb = Sat((int64_t)b->steer.climb + FALL_CLIMB);
    b->steer.height = -1;
    b->steer.heading = (int32_t)(o->place.yaw + (uint32_t)SPIN);
    b->steer.pitch = b->steer.roll = 0;
    b->steer.speed = b->patrol_speed;
}

void aiveh_HeloDeadEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_Destroy(o);
    aiveh_Alarmed(o);
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
    aiveh_ForgetObject(o);
    if (b->target) aiveh_SetTarget(o, nullptr);
    b->think_interval = 128;
}

// ---- hunting and returning to base ----
//
// Neither state has rules of its own in the helicopter's state table; left
// without handlers a helicopter sent there would hang where it was for good.
// Hunting flies at combat speed to where its threat was last and fights
// what it finds; returning flies home (the start placement) and lands.

void aiveh_HeloHuntEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    b->think_interval = 16;
    b->pursuit_timer = 0;
    const Dcb* t = b->target ? b->target : b->attacker;
    b->order_point = t ? FixedVec { t->place.x, t->place.y, t->place.z } : FixedVec { o->place.x, o->place.y, o->place.z };
}

void aiveh_HeloHuntUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b || aiveh_HeloDeathCheck(o)) return;
    Dcb* candidate = (b->def->combat_flags & AICF_NO_ACTION) ? nullptr : aiveh_ChooseTarget(o);
    aiveh_FlareTimerStep(o, b->think_interval);
    if (candidate) {
        aiveh_HeloAcquire(o, candidate);
        return;
    }
    b->pursuit_timer += b->think_interval;
    const int32_t dx = b->order_point.x - o->place.x, dy = b->order_point.y - o->place.y;
    const int32_t d = math_FastDistance(std::abs(dx), std::abs(dy), 0);
    if (d < HUNT_REACHED || b->pursuit_timer > HUNT_GIVE_UP) {
        b->next_state = b->default_state == AIST_HELO_HUNT ? AIST_HELO_FOLLOWWP : b->default_state;
        return;
    }
    const int32_t floor = aiveh_FlightFloor(o);
    b->steer.x = b->order_point.x;
    b->steer.y = b->order_point.y;
    b->steer.height = Sat((int64_t)floor + b->def->tail[AIH_COMBAT_ALTITUDE] + b->height_jitter);
    b->steer.heading = aiveh_Bearing(dx, dy);
    b->steer.pitch = b->steer.roll = 0;
    b->steer.speed = b->combat_speed;
    b->steer.climb = b->def->tail[AIH_COMBAT_CLIMB];
}

void aiveh_HeloReturnEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    b->think_interval = 16;
    aiveh_SetTarget(o, nullptr);
}

void aiveh_HeloReturnUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b || aiveh_HeloDeathCheck(o)) return;
    aiveh_FlareTimerStep(o, b->think_interval);
    const Orient& home = b->net_place;
    const int32_t dx = home.x - o->place.x, dy = home.y - o->place.y;
    const int32_t d = math_FastDistance(std::abs(dx), std::abs(dy), 0);
    if (d < HOME_REACHED) {
        b->next_state = AIST_HELO_LAND;
        b->default_state = AIST_HELO_PRETTY;
        return;
    }
    const int32_t floor = aiveh_FlightFloor(o);
    int32_t height = Sat((int64_t)floor + b->def->tail[AIH_PATROL_ALTITUDE]);
    const int32_t least = Sat((int64_t)floor + b->def->tail[AIH_MIN_AGL]);
    if (height < least) height = least;
    int32_t speed = b->patrol_speed;
    if ((int64_t)d < (int64_t)speed * b->think_interval) speed /= 2;
    b->steer.x = home.x;
    b->steer.y = home.y;
    b->steer.height = height;
    b->steer.heading = aiveh_Bearing(dx, dy);
    b->steer.pitch = b->steer.roll = 0;
    b->steer.speed = speed;
    b->steer.climb = b->def->tail[AIH_PATROL_CLIMB];
}

// ---- messages ----

int aiveh_HeloMessages(Dcb* o, const AiMessage* m)
{
    return aiveh_StateMessages(o, m, AIST_HELO_EVADE, AIST_HELO_DYING, AIST_HELO_DEAD);
}

// Landing: an attack is noted but does not break the landing off.
int aiveh_HeloLandMessages(Dcb* o, const AiMessage* m)
{
    return aiveh_StateMessages(o, m, -1, AIST_HELO_DYING, AIST_HELO_DEAD);
}

int aiveh_HeloDyingMessages(Dcb* o, const AiMessage* m)
{
    return aiveh_DeadOnlyMessages(o, m, AIST_HELO_DEAD);
}

int aiveh_HeloParkedMessages(Dcb* o, const AiMessage* m)
{
    AiVehicleBrain* b = B(o);
    if (!b) return 0;
    if (aiveh_CommonMessage(o, m) || aiveh_WingmanMessage(o, m)) return 1;
    if (m->code != AIMSG_DESTROYED_PARKED) return 0;
    b->next_state = AIST_HELO_DEAD;
    return 1;
}
