// The ground half of the AI vehicle state machine: cars, trucks, boats and
// trains driving a route, in formation, turning away from an attacker,
// fighting, burning out, parked and wrecked. Handlers write the steering
// block (heading and speed; x and y where said) that the ground movement
// follows.
#include <cstdlib>

#include "ai/aivbrain.h"
#include "ai/aivcombat.h"
#include "ai/aivtarget.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mission/event.h"
#include "mp/deaths.h"
#include "terrain/env.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/destruct.h"
#include "world/tick.h"
#include "world/world.h"

enum : int32_t
{
    QUARTER_TURN = 0x3FFFFFC0,
    HALF_TURN = 0x7FFFFFFF,
    HALF_TURN_FLEE = 0x7FFFFF80,
    GIVE_UP = 620, // updates of pursuit without reaching the target
    // Combat thinks on every update, so its slower work is gathered and done once per this many.
    HOUSEKEEPING = 16,
};

static AiVehicleBrain* B(Dcb* o)
{
    return aiveh_Brain(o);
}

static int32_t HorizontalSpeed(const Dcb* o)
{
    // Vertical speed is left out, so a vehicle dropping straight down counts as standing still.
    return math_FastDistance(std::abs(o->velocity.x), std::abs(o->velocity.y), 0);
}

// This only posts a message; the state changes when the state's message handler takes it. Callers
// stop their think when dead is set, except the evasion's enter, which finishes its setup.
void aiveh_GroundDeathCheck(Dcb* o, int* dead)
{
    *dead = 0;
    if (o->hit_points > 0) return;
    // Standing still it is a wreck at once; moving it burns until it stops.
    aiveh_PostSelf(o, HorizontalSpeed(o) < AIVEH_SLOW ? AIMSG_DEAD : AIMSG_DYING, 0);
    *dead = 1;
}

static void SteerAtSelf(AiVehicleBrain* b)
{
    const Dcb* o = b->owner;
    b->steer.x = o->place.x;
    b->steer.y = o->place.y;
    b->steer.height = o->place.z;
    b->steer.heading = (int32_t)o->place.yaw;
    b->steer.pitch = (int32_t)o->place.pitch;
    b->steer.roll = (int32_t)o->place.roll;
    // Aiming at its own place with no speed makes the vehicle hold still. Climb and yaw rate are
    // not touched.
    b->steer.speed = 0;
}

// Returns 1 when there is a point to steer to. On 0 the steering block has already been written to
// stand still, so callers must leave it as it is.
int32_t aiveh_ResolveAndAdvance(AiVehicleBrain* b)
{
    Dcb* o = b->owner;
    if (aiveh_ResolveOrder(b) < 0) {
        SteerAtSelf(b);
        return 0;
    }
    // The test is strict: a point with radius 0 is not reached even at distance 0.
    if (b->order_kind == AIORDER_KIND_ROUTE && b->point_distance < b->point_radius) {
        // The facts name the marker just reached, so they must be recorded before the index moves
        // on.
        event_SetGroupClassFact(o->team, b->route_group, b->route_index);
        event_SetUnitClassFact(o->unit, b->route_group, b->route_index);
        const MissionPath* p = mission_Path(b->route_group);
        const int32_t count = p ? p->count : 0;
        // Only the index moves here, so this think still steers at the marker just reached. With 3
        // markers, index 2 becomes 3 and then either goes back to 2 with the order ended, or wraps
        // to 0. A missing path counts as 0 markers and also wraps to 0.
        b->route_index++;
        if (b->route_index >= count) {
            // A group with flag 1 ends its route: the vehicle stops over its
            // last marker and the order is done.
            if (p && (p->flags & 1)) {
                b->route_index = count > 0 ? count - 1 : 0;
                b->order_kind = AIORDER_KIND_NONE;
                SteerAtSelf(b);
                return 0;
            }
            b->route_index = 0;
        }
    }
    return 1;
}

void aiveh_GroundFollowOrder(AiVehicleBrain* b)
{
    // Only the route state uses patrol speed; formation and combat follow their order at combat
    // speed.
    int32_t speed = b->current_state == AIST_GROUND_FOLLOWWP ? b->patrol_speed : b->combat_speed;
    if (!aiveh_ResolveAndAdvance(b)) return;
    // The speed is halved when one think would carry the vehicle past the edge of the point. At
    // 0.5 an update and an interval of 16 it covers 8.0, so with distance 12.0 and radius 5.0 the
    // 7.0 left brings it down to 0.25. The product needs 64 bits.
    if ((int64_t)b->point_distance - b->point_radius < (int64_t)speed * b->think_interval) speed /= 2;
    if (b->order_kind == AIORDER_KIND_ROUTE && b->waypoint_marker >= 0 && MarkerItems) {
        b->steer.x = MarkerItems[b->waypoint_marker].place.x;
        b->steer.y = MarkerItems[b->waypoint_marker].place.y;
    } else {
        b->steer.x = b->order_point.x;
        b->steer.y = b->order_point.y;
    }
    b->steer.heading = b->point_heading;
    b->steer.pitch = b->steer.roll = 0;
    b->steer.speed = speed;
}

// Each call records all four pairings of group and unit, so mission events can ask about either
// side at either level.
void aiveh_TargetFacts(const Dcb* v, const Dcb* t, bool engaged)
{
    if (engaged) {
        event_SetGroupEngagedGroup(v->team, t->team);
        event_SetUnitEngagedGroup(v->unit, t->team);
        event_SetGroupEngagedUnit(v->team, t->unit);
        event_SetUnitEngagedUnit(v->unit, t->unit);
    } else {
        event_SetGroupSpottedGroup(v->team, t->team);
        event_SetUnitSpottedGroup(v->unit, t->team);
        event_SetGroupSpottedUnit(v->team, t->unit);
        event_SetUnitSpottedUnit(v->unit, t->unit);
    }
}

void aiveh_GroundAcquire(Dcb* o, Dcb* t, int32_t routeUpdate)
{
    AiVehicleBrain* b = B(o);
    if (!b || !t) return;
    aiveh_TargetFacts(o, t, false);
    aiveh_SetTarget(o, t);
    b->pursuit_timer = 0;
    const int32_t react = b->def->react_time;
    // On a route, a target that is not an AI vehicle always gets a random delay, even with a
    // reaction time of 0. Otherwise 0 means an immediate reaction, while 30 gives 30 to 91. The
    // unsigned cast keeps the remainder from being negative.
    if (routeUpdate && !aiveh_Brain(t))
        b->reaction_timer = react + (int32_t)((uint32_t)math_Random() % 62u);
    else
        b->reaction_timer = react + (react != 0 ? (int32_t)((uint32_t)math_Random3() % 62u) : 0);
    // Any state may call this: from combat itself it merely renews the target and its timers.
    b->next_state = AIST_GROUND_COMBAT;
    aiveh_TargetFacts(o, t, true);
}

void aiveh_FollowEnter(Dcb* o)
{
    if (AiVehicleBrain* b = B(o)) b->think_interval = 16;
}

void aiveh_FormationEnter(Dcb* o)
{
    aiveh_FollowEnter(o);
    aiveh_SetAlerts(o, AIALERT_GREEN);
}

void aiveh_GroundFollowUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    int dead;
    aiveh_GroundDeathCheck(o, &dead);
    if (dead) return;
    // A vehicle that never fights skips the search altogether and keeps to its order.
    Dcb* candidate = (b->def->combat_flags & AICF_NO_ACTION) ? nullptr : aiveh_ChooseGroundTarget(o);
    aiveh_FlareTimerStep(o, b->think_interval);
    // In the think that finds a target no steering is written, so the vehicle carries on with its
    // last heading and speed.
    if (candidate)
        aiveh_GroundAcquire(o, candidate, 1);
    else
        aiveh_GroundFollowOrder(b);
}

void aiveh_Alarmed(Dcb* o)
{
    // Shared by the enters of evasion, combat, dying and wreck, for ground vehicles and
    // helicopters alike, so entering any of them alerts the team and the neighbours.
    aiveh_SetAlerts(o, AIALERT_RED);
    world_SetTeamAlarm(o->team);
    aiveh_NeighbourAlarm(o);
}

// Another state's enter run at once from an enter (a redirect).
static void Redirect(Dcb* o, AiVehicleBrain* b, int32_t state)
{
    // Set before the enter runs, so that an enter which picks another state is not overwritten.
    // The current state is still the old one meanwhile.
    b->next_state = state;
    if (AiStateHandlers[state].enter) AiStateHandlers[state].enter(o);
}

void aiveh_GroundEvadeEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_Alarmed(o);
    const int32_t flags = b->def->evade_flags;
    // Following the route is tested first and so wins over fleeing when both flags are set.
    if (flags & AICF_FOLLOW_WP) {
        Redirect(o, b, b->target ? AIST_GROUND_COMBAT : AIST_GROUND_FOLLOWWP);
        return;
    }
    if (flags & AICF_FLEE) {
        Redirect(o, b, AIST_GROUND_COMBAT);
        return;
    }
    int dead;
    aiveh_GroundDeathCheck(o, &dead);
    // Turn round: turning, heading offset, turn pending.
    b->side->word[0] = 1;
    b->side->word[1] = HALF_TURN;
    b->side->word[2] = 1;
    // The goal is fixed once from the yaw at entry. Recomputing it on each think would keep it
    // half a turn ahead and the turn would not end.
    b->steer.heading = (int32_t)(o->place.yaw + (uint32_t)HALF_TURN);
    b->steer.pitch = b->steer.roll = 0;
    b->steer.speed = b->combat_speed;
    b->think_interval = 16;
}

void aiveh_GroundEvadeUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    int dead;
    aiveh_GroundDeathCheck(o, &dead);
    if (dead) return;
    aiveh_FlareTimerStep(o, b->think_interval);
    if (b->side->word[2]) {
        const uint32_t turn = (uint32_t)b->def->tail[AIG_TURN_RATE], want = (uint32_t)b->steer.heading;
        const uint32_t yaw = o->place.yaw;
        if (yaw > want - turn && yaw < want + turn) b->side->word[2] = 0;
    }
    // The evasion has no time limit of its own; it lasts until the pending word is cleared.
    if (!b->side->word[2])
        b->next_state = (b->def->combat_flags & AICF_NO_ACTION) ? b->default_state : AIST_GROUND_COMBAT;
}

void aiveh_GroundCombatEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_Alarmed(o);
    // Aiming and firing need every update; the slower steps are counted up to HOUSEKEEPING in
    // aiveh_GroundCombatUpdate.
    b->think_interval = 1;
}

void aiveh_GroundCombatExit(Dcb* o)
{
    // Cleared so that firing does not carry on into the next state.
    if (AiVehicleBrain* b = B(o)) b->fire_byte = 0;
}

static void ReleaseAndGiveUp(Dcb* o, AiVehicleBrain* b)
{
    aiveh_SetTarget(o, nullptr);
    b->next_state = b->default_state;
}

// The chase of a target on housekeeping ticks.
static void Chase(Dcb* o, AiVehicleBrain* b)
{
    // The target must be set, since its place is read without a test; the caller handles the case
    // of no target first.
    const AiDef* d = b->def;
    const Dcb* t = b->target;
    const int32_t dx = t->place.x - o->place.x, dy = t->place.y - o->place.y;
    const int32_t bearing = aiveh_Bearing(dx, dy);
    const bool armed = !b->weapons_dry;
    if (d->combat_flags & AICF_FOLLOW_WP) {
        aiveh_GroundFollowOrder(b);
    } else if (armed && !(d->combat_flags & AICF_FLEE)) {
        b->steer.heading = bearing;
        const int32_t dist = math_FastDistance(std::abs(dx), std::abs(dy), 0);
        if (dist > d->radar_dist) {
            // Out of radar range the vehicle keeps its last speed and gives up only when the timer
            // passes 620. Counted up from 0 in steps of 16, that is at 624.
            if (b->pursuit_timer > GIVE_UP) {
                ReleaseAndGiveUp(o, b);
                return;
            }
        } else {
            // Only a firing solution restarts the timer; merely being within range does not.
            if (aiveh_InFiringSolution(o)) b->pursuit_timer = 0;
            // Both limits must exceed the distance, so the smaller one decides. Inside it the
            // vehicle matches its target's speed instead of running into it.
            if (dist < d->tail[AIG_MAX_CHASE] && dist < d->tail[AIG_MIN_CHASE]) {
                const AiVehicleBrain* tb = aiveh_Brain(t);
                // An AI vehicle's ordered speed is used, which shows a change before its actual
                // motion does; other targets have only their velocity to go by.
                b->steer.speed = tb ? tb->steer.speed : HorizontalSpeed(t);
            } else {
                b->steer.speed = b->combat_speed;
            }
        }
    } else {
        // Out of ammunition or told to flee, it drives directly away from the target at whatever
        // speed it already had.
        b->steer.heading = bearing + HALF_TURN_FLEE;
    }
    if (b->steer.speed < 0) b->steer.speed = 0;
    // A matched target may be faster than this vehicle is allowed to go, so the copied speed is
    // capped.
    if (b->steer.speed > b->combat_speed) b->steer.speed = b->combat_speed;
    // This also clears the point written by aiveh_GroundFollowOrder: of its steering, only the
    // heading and speed survive in combat.
    b->steer.x = b->steer.y = b->steer.pitch = b->steer.roll = b->steer.climb = 0;
}

void aiveh_GroundCombatUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    const AiDef* d = b->def;
    int dead;
    aiveh_GroundDeathCheck(o, &dead);
    if (dead) return;
    b->tick_gatherer += b->think_interval;
    aiveh_CombatClocks(b);
    const bool housekeeping = b->tick_gatherer >= HOUSEKEEPING;
    if (housekeeping) {
        aiveh_FlareTimerStep(o, HOUSEKEEPING);
        b->pursuit_timer += HOUSEKEEPING;
        b->tick_gatherer = 0;
        // Timers stop at 0 and do not go negative: 20 becomes 4, then 0.
        b->reaction_timer = b->reaction_timer > HOUSEKEEPING ? b->reaction_timer - HOUSEKEEPING : 0;
        b->flare_timer = b->flare_timer > HOUSEKEEPING ? b->flare_timer - HOUSEKEEPING : 0;
        b->reeval_counter += HOUSEKEEPING;
    }
    // The clocks above have already run, so a think that ends here still counts toward the timers.
    if (aiveh_CombatSpecialFire(o, 1, housekeeping)) return;
    if (!b->target) {
        b->shot_height_offset = AIVEH_SHOT_HEIGHT;
        // Cleared before the order is followed, because aiveh_GroundFollowOrder may put a real
        // point back.
        b->steer.x = b->steer.y = 0;
        if (d->combat_flags & AICF_FOLLOW_WP) {
            aiveh_GroundFollowOrder(b);
        } else {
            // Without a target it turns, drives straight, then turns again while searching. With
            // the timer rising from 0 by 16 it turns at 0 to 112, goes straight at 128 to 432, and
            // turns from 448 until it gives up. The quarter turn is added to the current yaw each
            // time, so the turn goes on.
            const uint32_t yaw = o->place.yaw;
            if (d->combat_flags & AICF_FLEE)
                b->steer.heading = (int32_t)yaw;
            else if (b->pursuit_timer <= 124 || b->pursuit_timer > 434)
                b->steer.heading = (int32_t)(yaw + (uint32_t)QUARTER_TURN); // weave
            else
                b->steer.heading = (int32_t)yaw;
            b->steer.pitch = b->steer.roll = 0;
            b->steer.speed = b->patrol_speed;
        }
        if (Dcb* t = aiveh_ChooseGroundTarget(o)) {
            aiveh_GroundAcquire(o, t, 0);
            return;
        }
        // Tested after the search, so a target found in the last think is still taken.
        if (b->pursuit_timer > GIVE_UP) ReleaseAndGiveUp(o, b);
        return;
    }
    // A nonzero result ends the think before any chase or cone fire.
    if (aiveh_CombatTargetSteps(o, 1, housekeeping)) return;
    Chase(o, b);
    aiveh_ConeFire(o, 1);
}

void aiveh_Destroy(Dcb* o)
{
    // Both the dying and the wreck enters call this; the husk flag makes the second call do
    // nothing, so the death effects and the network message happen once.
    if (o->flags & DCB_HUSK) return;
    destruct_OnDeath(o, 0);
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    if (LocalServer && NetGame) server_SendObjectDestroy(o, o->last_hit_kind);
}

void aiveh_GroundDyingEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_Destroy(o);
    // A destroyed carrier takes its guns with it: each still standing is
    // killed (event 1) with no damage of its own to report.
    if (o->def && o->def->linked_guns)
        for (int32_t k = 0; k < b->linked_count && k < AIVEH_NODES; k++) {
            Dcb* g = b->linked[k].gun;
            // Empty slots and guns already dead are passed over, so no gun is killed twice.
            if (!g || !g->type_index || g->hit_points <= 0) continue;
            // The hit points go first, so the handler finds the gun already dead when the event
            // arrives.
            g->hit_points = 0;
            if (g->event_handler) g->event_handler(g, DCBEV_HIT, 0);
        }
    aiveh_Alarmed(o);
    b->think_interval = 16;
    // A vehicle already standing has nothing to burn through and asks for the wreck state at once.
    if (HorizontalSpeed(o) < AIVEH_SLOW) aiveh_PostSelf(o, AIMSG_DEAD, 0);
}

void aiveh_GroundDyingUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    if (HorizontalSpeed(o) < AIVEH_SLOW) {
        aiveh_PostSelf(o, AIMSG_DEAD, 0);
        return;
    }
    // The heading is left as it was, so the burning vehicle coasts on in its last direction.
    b->steer.pitch = b->steer.roll = b->steer.speed = 0; // roll to a stop
}

void aiveh_GroundPrettyEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_SetAlerts(o, AIALERT_GREEN);
    // A parked vehicle only watches for its own destruction, so it can think rarely; damage may go
    // unnoticed here for up to 64 updates.
    b->think_interval = 64;
}

void aiveh_GroundPrettyUpdate(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    if (b->def->subtype == AISUB_BOAT) {
        // A parked boat sinks while it moves: dying, not dead.
        if (o->hit_points <= 0) {
            aiveh_PostSelf(o, AIMSG_DYING, 0);
            return;
        }
        b->steer.x = o->place.x;
        b->steer.y = o->place.y;
        // Read again on each think, so the boat follows a change in the water level.
        b->steer.height = EnvSettings.waterHeight;
        b->steer.heading = (int32_t)o->place.yaw;
        b->steer.pitch = (int32_t)o->place.pitch;
        b->steer.roll = (int32_t)o->place.roll;
        return;
    }
    // This message leads straight to the wreck state in aiveh_GroundParkedMessages, with no dying
    // state between.
    if (o->hit_points <= 0) aiveh_PostSelf(o, AIMSG_DESTROYED_PARKED, 0);
}

void aiveh_GroundDeadEnter(Dcb* o)
{
    AiVehicleBrain* b = B(o);
    if (!b) return;
    aiveh_Alarmed(o);
    aiveh_Destroy(o);
    // The tick is stored only while the word is 0, so a time already recorded is kept.
    if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
    aiveh_ForgetObject(o);
    if (b->target) aiveh_SetTarget(o, nullptr);
    b->think_interval = 128;
}

static Dcb* Attacker(int32_t index)
{
    return dcb_ByNetIndex(index);
}

// Returns 1 when the message was taken. The caller's state numbers let ground vehicles and
// helicopters share these rules; a negative evade means an attack is noted without leaving the
// state.
int aiveh_StateMessages(Dcb* o, const AiMessage* m, int32_t evade, int32_t dying, int32_t dead)
{
    AiVehicleBrain* b = B(o);
    if (!b) return 0;
    if (aiveh_CommonMessage(o, m) || aiveh_WingmanMessage(o, m)) return 1;
    switch (m->code) {
    case AIMSG_ATTACKED:
        b->attacker = Attacker(m->argument);
        // An attack must not pull a vehicle out of dying, whether it is already there or was sent
        // there by an earlier message in the same think.
        if (evade >= 0 && b->next_state != dying && b->current_state != dying
            && !(b->def->evade_flags & AICF_NO_ACTION))
            b->next_state = evade;
        return 1;
    case AIMSG_DYING:
        b->next_state = dying;
        return 1;
    case AIMSG_DEAD:
        b->next_state = dead;
        return 1;
    }
    return 0;
}

int aiveh_GroundMessages(Dcb* o, const AiMessage* m)
{
    return aiveh_StateMessages(o, m, AIST_GROUND_EVADE, AIST_GROUND_DYING, AIST_GROUND_DEAD);
}

int aiveh_DeadOnlyMessages(Dcb* o, const AiMessage* m, int32_t dead)
{
    AiVehicleBrain* b = B(o);
    // Everything else is refused, so a dying vehicle neither notes new attackers nor takes orders;
    // its one way out is to become a wreck.
    if (!b || m->code != AIMSG_DEAD) return 0;
    b->next_state = dead;
    return 1;
}

int aiveh_GroundDyingMessages(Dcb* o, const AiMessage* m)
{
    return aiveh_DeadOnlyMessages(o, m, AIST_GROUND_DEAD);
}

int aiveh_GroundParkedMessages(Dcb* o, const AiMessage* m)
{
    AiVehicleBrain* b = B(o);
    if (!b) return 0;
    if (aiveh_CommonMessage(o, m) || aiveh_WingmanMessage(o, m)) return 1;
    // Sent by a parked boat, which still has to sink before it is a wreck.
    if (m->code == AIMSG_DYING) {
        b->next_state = AIST_GROUND_DYING;
        return 1;
    }
    if (m->code == AIMSG_DESTROYED_PARKED) {
        b->next_state = AIST_GROUND_DEAD;
        return 1;
    }
    return 0;
}

int aiveh_AcceptAll(Dcb*, const AiMessage*)
{
    // Reporting every message as handled without acting on it means none of them can move the
    // vehicle out of its state.
    return 1;
}
