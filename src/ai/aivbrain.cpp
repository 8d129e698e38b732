/*
 * Keeps the pool of AI vehicle brains and runs the state machine that messages drive. Queued
 * messages reach the handler of a brain's current state; handlers ask for a change by writing
 * next_state, and aiveh_ApplyStateChange then runs the exit and enter handlers. Target changes go
 * through aiveh_SetTarget so that the per-object aim counts stay in step with the brains' target
 * links. The rest serves the states: alerts, route and point orders, ground and flight heights,
 * holding still, and carrying linked guns along with their vehicle.
 */
#include "ai/aivbrain.h"

#include <cmath>
#include <cstring>

#include "ai/aivcombat.h"
#include "ai/aiveffect.h"
#include "ai/aiveh.h"
#include "ai/aivevade.h"
#include "ai/aivtarget.h"
#include "ai/aivwing.h"
#include "core/netgame.h"
#include "mission/event.h"
#include "mp/deaths.h"
#include "render/models/gpmfile.h"
#include "soldiers/org.h"
#include "soldiers/orgpack.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/bms.h"
#include "core/str.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/world.h"

// A record is free while its owner is null. Record i is paired for good with AiSideRecords[i], and
// messages name a brain by this index.
AiVehicleBrain AiBrains[AIVEH_BRAINS];
AiSideRecord AiSideRecords[AIVEH_BRAINS];
// Only the first AiQueueCount entries are live. Their order means nothing, because aiveh_Tick
// fills a gap with the last entry.
AiMessage AiQueue[AIVEH_QUEUE];
int32_t AiQueueCount;
int32_t AiThinkPhase;
// How many AI vehicles aim at each object, by object index.
static int16_t s_aimCount[DCB_TOTAL];

// Indexed by state number, so the rows must stay in the order of the AIST_ values. The columns are
// enter, update, exit and message; the callers below test a handler for null before using it, so a
// missing one simply does nothing.
const AiStateHandlerEntry AiStateHandlers[AIST_COUNT] = {
    {}, {}, {}, {}, {}, {},
    { aiveh_HeloLandEnter, aiveh_HeloLandUpdate, nullptr, aiveh_HeloLandMessages },
    { aiveh_FollowEnter, aiveh_HeloFollowUpdate, nullptr, aiveh_HeloMessages },
    { aiveh_HeloCombatEnter, aiveh_HeloCombatUpdate, aiveh_HeloCombatExit, aiveh_HeloCombatMessages },
    { aiveh_HeloHuntEnter, aiveh_HeloHuntUpdate, nullptr, aiveh_HeloMessages },
    { aiveh_HeloEvadeEnter, aiveh_HeloEvadeUpdate, aiveh_HeloEvadeExit, aiveh_HeloMessages },
    { aiveh_FormationEnter, aiveh_HeloFollowUpdate, nullptr, aiveh_HeloMessages },
    { aiveh_HeloReturnEnter, aiveh_HeloReturnUpdate, nullptr, aiveh_HeloMessages },
    { aiveh_HeloDyingEnter, aiveh_HeloDyingUpdate, nullptr, aiveh_HeloDyingMessages },
    { aiveh_HeloPrettyEnter, aiveh_HeloPrettyUpdate, nullptr, aiveh_HeloParkedMessages },
    { aiveh_HeloDeadEnter, nullptr, nullptr, aiveh_AcceptAll },
    { aiveh_HeloWingmanEnter, aiveh_HeloWingmanUpdate, nullptr, aiveh_HeloMessages },
    { aiveh_FollowEnter, aiveh_GroundFollowUpdate, nullptr, aiveh_GroundMessages },
    { aiveh_GroundCombatEnter, aiveh_GroundCombatUpdate, aiveh_GroundCombatExit, aiveh_GroundMessages },
    { aiveh_GroundEvadeEnter, aiveh_GroundEvadeUpdate, nullptr, aiveh_GroundMessages },
    { aiveh_FormationEnter, aiveh_GroundFollowUpdate, nullptr, aiveh_GroundMessages },
    {}, // GROUND_RETURNTOBASE
    { aiveh_GroundDyingEnter, aiveh_GroundDyingUpdate, nullptr, aiveh_GroundDyingMessages },
    { aiveh_GroundPrettyEnter, aiveh_GroundPrettyUpdate, nullptr, aiveh_GroundParkedMessages },
    { aiveh_GroundDeadEnter, nullptr, nullptr, aiveh_AcceptAll },
};

// The objects' own vehicle_brain links are not touched here. They go dead because every record
// loses its owner, which aiveh_Brain checks.
void aiveh_ResetAll()
{
    memset(AiBrains, 0, sizeof AiBrains);
    memset(AiSideRecords, 0, sizeof AiSideRecords);
    memset(AiQueue, 0, sizeof AiQueue);
    memset(s_aimCount, 0, sizeof s_aimCount);
    AiQueueCount = 0;
    AiThinkPhase = 0;
    aiveh_ResetDefs();
    aiveh_ResetEffects();
    aiveh_ResetWingman();
}

AiVehicleBrain* aiveh_Brain(const Dcb* o)
{
    if (!o || !o->vehicle_brain) return nullptr;
    AiVehicleBrain* b = (AiVehicleBrain*)o->vehicle_brain;
    // A link that is not a record of the pool, or a record owned by another
    // object (the pool was reset under it), is no brain.
    const intptr_t at = b - AiBrains;
    if (at < 0 || at >= AIVEH_BRAINS || b->owner != o) return nullptr;
    return b;
}

// The inverse of indexing the pool: -1 for null or for a pointer outside it.
int32_t aiveh_BrainIndex(const AiVehicleBrain* b)
{
    const intptr_t at = b ? b - AiBrains : -1;
    return at >= 0 && at < AIVEH_BRAINS ? (int32_t)at : -1;
}

// Takes the first free record and returns null, with nothing claimed, when the pool is full or the
// definition can't be had. The owner is written only after the definition is loaded, so a failed
// load leaves the record free.
AiVehicleBrain* aiveh_AttachBrain(Dcb* o, const char* defFile)
{
    if (!o) return nullptr;
    AiVehicleBrain* b = nullptr;
    for (AiVehicleBrain& r : AiBrains)
        if (!r.owner) {
            b = &r;
            break;
        }
    if (!b) return nullptr;
    AiDef* def = aiveh_LoadDef(defFile);
    // A full definition cache leaves the object without a brain.
    if (!def) return nullptr;
    const int32_t i = aiveh_BrainIndex(b);
    // Clears what the record's previous owner left, including its target, orders and hold.
    // Everything that must not start at zero is set below.
    memset(b, 0, sizeof *b);
    memset(&AiSideRecords[i], 0, sizeof AiSideRecords[i]);
    b->owner = o;
    o->vehicle_brain = b;
    b->side = &AiSideRecords[i];
    b->def = def;
    b->waypoint_marker = -1;
    // With current and next state equal, aiveh_ApplyStateChange sees no change, so the enter
    // handler of the starting state is not run from here.
    b->current_state = b->next_state = b->default_state = def->default_state;
    b->aim_skill = def->aim_skill;
    b->drive_skill = def->drive_skill;
    b->alert = def->alert;
    b->use_waypoint_z = def->use_waypoint_z;
    b->shot_height_offset = AIVEH_SHOT_HEIGHT;
    if (def->type == AIDEF_HELO || def->type == AIDEF_GROUND) b->weapon_pitch = def->primary.pitch;
    b->net_place = o->place;
    aiveh_CollectNodes(b);
    return b;
}

// The object's aiming count and the targets' links go with it.
static void DropAimCount(const Dcb* o)
{
    const int32_t i = dcb_NetIndex(o);
    // The test against zero keeps a count from going negative if it was cleared before the last
    // aimer let go.
    if (i >= 0 && s_aimCount[i] > 0) s_aimCount[i]--;
}

int32_t aiveh_AimCount(const Dcb* o)
{
    const int32_t i = dcb_NetIndex(o);
    return i >= 0 ? s_aimCount[i] : 0;
}

// The order matters. The removed vehicle's own aim is dropped while its brain can still be found,
// then the record is freed, then the others let go of the object, which lowers its count through
// aiveh_SetTarget. The count is zeroed last, so that the next object with this index starts with
// none.
void aiveh_OnRemove(Dcb* o)
{
    if (AiVehicleBrain* b = aiveh_Brain(o)) {
        if (b->target) DropAimCount(b->target);
        b->owner = nullptr;
    }
    aiveh_ForgetObject(o);
    const int32_t i = dcb_NetIndex(o);
    if (i >= 0) s_aimCount[i] = 0;
}

// ---- messages ----

void aiveh_PostMessage(const AiMessage* m)
{
    // A full queue drops the new message silently; the waiting ones are kept.
    if (!m || AiQueueCount >= AIVEH_QUEUE) return;
    AiQueue[AiQueueCount++] = *m;
}

// The message is built with no delay, so it is delivered the next time aiveh_Tick reaches it. An
// object without a brain posts nothing.
void aiveh_PostSelf(Dcb* o, int32_t code, int32_t argument)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    AiMessage m = {};
    m.code = code;
    m.brain = (uint16_t)aiveh_BrainIndex(b);
    m.argument = argument;
    aiveh_PostMessage(&m);
}

// Does nothing when the next state equals the current one, so asking for the running state never
// restarts it. While the exit and enter handlers run, current_state still holds the old state.
void aiveh_ApplyStateChange(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || b->next_state == b->current_state) return;
    const int32_t was = b->current_state, next = b->next_state;
    if (was >= 0 && was < AIST_COUNT && AiStateHandlers[was].exit) AiStateHandlers[was].exit(o);
    if (next >= 0 && next < AIST_COUNT && AiStateHandlers[next].enter) AiStateHandlers[next].enter(o);
    // The enter may have redirected to another state (and run its enter).
    b->current_state = b->next_state;
}

static void Deliver(const AiMessage* m)
{
    if (m->brain >= AIVEH_BRAINS) return;
    AiVehicleBrain* b = &AiBrains[m->brain];
    Dcb* o = b->owner;
    // The vehicle may have been removed while its message waited; the message is then dropped.
    if (!o) return;
    const int32_t s = b->current_state;
    if (s >= 0 && s < AIST_COUNT && AiStateHandlers[s].message) AiStateHandlers[s].message(o, m);
    // Handlers only write next_state. The change is made here, after the handler has returned, so
    // no state is switched in the middle of its own message.
    aiveh_ApplyStateChange(o);
}

// Each pass takes 16 ms off every waiting message. A delay of 0.04 s goes to 0.024, 0.008 and
// -0.008, so it is delivered on the third pass. The count is read afresh on each round, so a
// message posted by a handler is also looked at in the same pass.
void aiveh_Tick()
{
    for (int32_t i = 0; i < AiQueueCount;) {
        AiMessage& q = AiQueue[i];
        q.delay -= 0.016f;
        if (q.delay > 0.0f) {
            i++;
            continue;
        }
        // Copied out because its slot is overwritten before delivery, and the handler may write to
        // the queue as well.
        const AiMessage m = q;
        // The last message takes this place and is looked at next; the
        // delivery may append messages behind it.
        AiQueue[i] = AiQueue[--AiQueueCount];
        Deliver(&m);
    }
}

// Sets the level as given, without clamping, and starts no state change, unlike an AIMSG_ALERT
// message.
void aiveh_SetAlerts(Dcb* o, int32_t level)
{
    if (o->ai_data) o->ai_data->alert_level = level;
    if (AiVehicleBrain* b = aiveh_Brain(o)) b->alert = b->requested_alert = level;
}

static bool IsHelo(const AiVehicleBrain* b)
{
    return b->def && b->def->type == AIDEF_HELO;
}

static int32_t EvadeState(const AiVehicleBrain* b)
{
    return IsHelo(b) ? AIST_HELO_EVADE : AIST_GROUND_EVADE;
}

static bool Parked(const AiVehicleBrain* b)
{
    return b->current_state == AIST_HELO_PRETTY || b->current_state == AIST_GROUND_PRETTY;
}

// Turns km/h into 16.16 units per 16 ms tick; the small constant is 0.016 / 3600. For 36 km/h: 36
// * 1000 * 0.0000044444 = 0.16 units a tick, times 65536 gives 10485 after truncation.
int32_t aiveh_MessageSpeed(int32_t kmh)
{
    // Single-precision constants in an extended-precision product.
    const long double v = (long double)(uint32_t)kmh * 1000.0L * (long double)4.4444446e-06f * 65536.0L;
    // Too large for 32 bits, as a negative speed read as unsigned is: only the remainder modulo
    // 2^32 is kept.
    if (!(v < 4294967296.0L)) return (int32_t)(uint32_t)(uint64_t)std::fmod((double)v, 4294967296.0);
    return (int32_t)(uint32_t)(uint64_t)v;
}

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Handles the messages that helicopters and ground vehicles share. Returns 1 when the code is
// known, even if the vehicle's situation makes it ignore the message, and 0 for other codes. State
// changes are only requested through next_state.
int aiveh_CommonMessage(Dcb* o, const AiMessage* m)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !m) return 0;
    const AiDef* d = b->def;
    const int32_t a = m->argument;
    switch (m->code) {
    case AIMSG_ALERT: {
        // With the alert at 1, an argument of 0 or 2 differs and ends as red, while 1 changes
        // nothing. An argument of 9 is clamped to 2 first.
        int32_t v = Clamp(a, 0, 2);
        if (v != b->alert) {
            // Any change raises the alert to red: an alert message never lowers it.
            v = AIALERT_RED;
            const bool quiet = IsHelo(b) ? (b->current_state == AIST_HELO_PRETTY || b->current_state == AIST_HELO_LAND)
                                         : b->current_state == AIST_GROUND_PRETTY;
            // Parked vehicles and a landing helicopter take the new alert but keep their state, as
            // do those whose definition has AICF_NO_ACTION.
            if (!quiet && !(d->evade_flags & AICF_NO_ACTION)) b->next_state = EvadeState(b);
        }
        b->alert = b->requested_alert = v;
        return 1;
    }
    case AIMSG_ORDER:
        aiveh_SetOrder(b, a);
        return 1;
    case AIMSG_AIM_SKILL:
        b->aim_skill = Clamp(a, 0, 4);
        return 1;
    case AIMSG_DRIVE_SKILL:
        b->drive_skill = Clamp(a, 0, 4);
        return 1;
    case AIMSG_COMBAT_SPEED:
        b->combat_speed = aiveh_MessageSpeed(a);
        return 1;
    case AIMSG_PATROL_SPEED:
        b->patrol_speed = aiveh_MessageSpeed(a);
        return 1;
    case AIMSG_ALARM:
        // Only a vehicle with AICF_COUNTER and without AICF_NO_ACTION reacts, and not while parked
        // or landing. It then evades, alarms its team and neighbours, and arms the timer that
        // aiveh_FlareTimerStep counts down.
        if ((d->evade_flags & AICF_COUNTER) && !(d->evade_flags & AICF_NO_ACTION) && !Parked(b)
            && b->current_state != AIST_HELO_LAND) {
            b->next_state = EvadeState(b);
            b->alert = b->requested_alert = AIALERT_RED;
            world_SetTeamAlarm(o->team);
            aiveh_NeighbourAlarm(o);
            b->flare_timer = 93;
        }
        return 1;
    case AIMSG_FORCED_COMBAT:
        if (a) {
            const int32_t combat = IsHelo(b) ? AIST_HELO_COMBAT : AIST_GROUND_COMBAT;
            // A vehicle already in combat only gets the flag, leaving next_state alone. An
            // argument of 0 clears the flag but does not end the combat state.
            if (b->current_state != combat) b->next_state = combat;
            b->forced_combat = 1;
        } else {
            b->forced_combat = 0;
        }
        return 1;
    case AIMSG_WEAPON_PITCH:
        // Whole degrees to BinAngle: the factor is 2^32 / 360 rounded down, so 90 gives
        // 1073741760, just under a quarter turn. The unsigned product lets negative degrees wrap
        // to the matching negative angle.
        b->weapon_pitch = (int32_t)((uint32_t)a * 11930464u);
        return 1;
    }
    return 0;
}

int aiveh_WingmanMessage(Dcb* o, const AiMessage* m)
{
    // Only the mission's wingman takes wingman orders.
    return aiveh_WingmanOrder(o, m);
}

// Maps orders 1 to 5 to a state of the vehicle's kind. Numbers outside that range, and table
// entries of -1 such as order 4 for a ground vehicle, leave the brain unchanged. The state becomes
// the default as well as the next one.
void aiveh_SetOrder(AiVehicleBrain* b, int32_t order)
{
    if (!b) return;
    int32_t s = -1;
    if (IsHelo(b)) {
        static const int32_t Helo[6] = { -1, AIST_HELO_FORMATION, AIST_HELO_RETURNTOBASE, AIST_HELO_PRETTY,
            AIST_HELO_LAND, AIST_HELO_FOLLOWWP };
        if (order >= 1 && order <= 5) s = Helo[order];
    } else {
        static const int32_t Ground[6] = { -1, AIST_GROUND_FORMATION, AIST_GROUND_RETURNTOBASE, AIST_GROUND_PRETTY,
            -1, AIST_GROUND_FOLLOWWP };
        if (order >= 1 && order <= 5) s = Ground[order];
    }
    if (s < 0) return;
    b->default_state = b->next_state = s;
}

void aiveh_FollowPath(Dcb* o, int32_t pathGroup, int32_t start)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    b->order_kind = AIORDER_KIND_ROUTE;
    b->route_group = pathGroup;
    // Only a negative start is corrected here. An index past the end of the path is kept, and
    // aiveh_ResolveOrder then answers -1.
    b->route_index = start < 0 ? 0 : start;
}

// The one place that changes a live brain's target. It moves the aim count from the old target to
// the new one and mirrors the link in ai_data; writing the target directly would leave the counts
// wrong. A null target just lets go.
void aiveh_SetTarget(Dcb* o, Dcb* t)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !o->ai_data || b->target == t) return;
    if (b->target) DropAimCount(b->target);
    b->target = t;
    o->ai_data->target = t;
    const int32_t i = dcb_NetIndex(t);
    if (i >= 0 && s_aimCount[i] < INT16_MAX) s_aimCount[i]++;
    // The clients show the vehicle's new target (state record kind 1).
    if (LocalServer && NetGame) server_SendObjectState(o, OBJSTATE_TARGET);
}

static void ForgetIn(Dcb* pool, int32_t used, Dcb* x)
{
    if (!pool) return;
    for (int32_t i = 0; i < used; i++) {
        Dcb* o = &pool[i];
        if (!o->type_index) continue;
        if (AiVehicleBrain* b = aiveh_Brain(o)) {
            // Goes through aiveh_SetTarget to lower the aim count. The ordered target and the
            // attacker are not counted, so they are simply cleared.
            if (b->target == x) aiveh_SetTarget(o, nullptr);
            if (b->ordered_target == x) b->ordered_target = nullptr;
            if (b->attacker == x) b->attacker = nullptr;
        } else if (o->ai_data && o->ai_data->target == x && o->ai_data->owner == o) {
            o->ai_data->target = nullptr;
        }
    }
}

// Clears links to the object in both pools, so that no brain keeps a pointer to a slot that may be
// reused.
void aiveh_ForgetObject(Dcb* x)
{
    if (!x) return;
    ForgetIn(OItems, OItemCount, x);
    ForgetIn(MItems, MItemCount, x);
}

void aiveh_ReleaseOrderedTarget(AiVehicleBrain* b, int32_t value)
{
    if (b && value == 0) b->ordered_target = nullptr;
}

static bool LiveVehicle(const Dcb* o)
{
    return o->type_index != 0 && !(o->flags & (DCB_NOT_ALIVE | DCB_PLAYER_BODY)) && o->hit_points > 0;
}

// Asks for red alert in the brains of live vehicles on the same side within 100 units. Only
// requested_alert is written for them; their alert and state are left as they are.
void aiveh_NeighbourAlarm(Dcb* o)
{
    if (!MItems || !o) return;
    for (int32_t i = 0; i < MItemCount; i++) {
        Dcb* n = &MItems[i];
        if (n == o || !LiveVehicle(n) || n->side != o->side) continue;
        const int32_t d = math_FastDistance(std::abs(n->place.x - o->place.x), std::abs(n->place.y - o->place.y),
            std::abs(n->place.z - o->place.z));
        if (d > 100 * MATH_UNIT) continue;
        if (o->ai_data) o->ai_data->alert_level = AIALERT_RED;
        if (AiVehicleBrain* nb = aiveh_Brain(n)) nb->requested_alert = AIALERT_RED;
    }
}

// Flares are released before the countdown, so a timer of 93 with a step of 31 releases on three
// calls, at 93, 62 and 31, and then rests at 0.
void aiveh_FlareTimerStep(Dcb* o, int32_t step)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !(b->def->evade_flags & AICF_COUNTER)) return;
    if (b->flare_timer > 0)
        aiveh_ReleaseFlares(o);
    else
        b->flare_timer = 0;
    b->flare_timer -= step;
    if (b->flare_timer < 0) b->flare_timer = 0;
}

// ---- heights ----

static int32_t WaterLevel()
{
    return EnvSettings.waterHeight;
}

// The height at which the object's origin rests: the highest of its support, the terrain r away on
// four sides when r is positive, and the water, plus the brain's ride height. Without a brain no
// ride height is added.
int32_t aiveh_GroundLevel(Dcb* o, int32_t r)
{
    if (!o) return 0;
    int32_t h;
    if (r <= 0) {
        h = org_SupportHeight(o, 0, 0, 32 * MATH_UNIT, 2 * MATH_UNIT, 0);
    } else {
        // Widened because 16 * r no longer fits 32 bits from r = 2048 units on; the result is
        // capped instead.
        const int64_t from = (int64_t)r * 16;
        h = org_SupportHeight(o, 0, 0, from > INT32_MAX ? INT32_MAX : (int32_t)from, r, 0);
        const int32_t x = o->place.x, y = o->place.y;
        const int32_t around[4][2] = { { x + r, y }, { x - r, y }, { x, y + r }, { x, y - r } };
        for (const auto& p : around) {
            const int32_t t = polytrn_HeightAtSmooth(p[0], p[1]);
            if (t > h) h = t;
        }
    }
    if (WaterLevel() > h) h = WaterLevel();
    const AiVehicleBrain* b = aiveh_Brain(o);
    if (b) {
        // A dead vehicle uses the wreck's ride height only if it has a husk model; otherwise the
        // usual one still applies.
        const bool wreck = ((o->flags & DCB_NOT_ALIVE) || o->hit_points <= 0) && o->husk_model;
        h += wreck ? b->wreck_ride_height : b->ride_height;
    }
    return h;
}

// The highest of the coarse terrain here and 32 units away on four sides, the ground level with
// its ride height, and the water. Taking the maximum lets a rise nearby lift the floor before the
// aircraft is over it.
int32_t aiveh_FlightFloor(Dcb* o)
{
    if (!o) return 0;
    const int32_t x = o->place.x, y = o->place.y, s = 32 * MATH_UNIT;
    int32_t h = polytrn_CoarseHeightAt(x, y);
    const int32_t around[4][2] = { { x + s, y }, { x - s, y }, { x, y + s }, { x, y - s } };
    for (const auto& p : around) {
        const int32_t t = polytrn_CoarseHeightAt(p[0], p[1]);
        if (t > h) h = t;
    }
    const int32_t g = aiveh_GroundLevel(o, s);
    if (g > h) h = g;
    if (WaterLevel() > h) h = WaterLevel();
    return h;
}

// ---- orders ----

static const Dcb* RouteMarker(const AiVehicleBrain* b, int32_t* markerIndex)
{
    const MissionPath* p = mission_Path(b->route_group);
    if (!p || p->count <= 0 || !MarkerItems) return nullptr;
    // The index must lie within both the path's own count and the fixed marker array, since the
    // count comes from mission data.
    if (b->route_index < 0 || b->route_index >= p->count || b->route_index >= BMS_PATH_MARKERS) return nullptr;
    const int32_t m = p->markers[b->route_index];
    if (m < 0 || m >= MarkerCount || m >= DCB_MARKERS) return nullptr;
    *markerIndex = m;
    return &MarkerItems[m];
}

int32_t aiveh_Bearing(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0) return 0;
    // Radians times 2^31 / pi, with 0 along +x and a quarter turn along +y. Straight along -x
    // gives about 2^31, which an int32_t can't hold, so the value passes through int64_t and wraps
    // to the equal negative angle.
    return (int32_t)(int64_t)(std::atan2((double)dy, (double)dx) * 683565275.5764316);
}

// Refreshes the brain's heading, distance, radius and yaw for its current order. Returns 0 when
// the order is usable and -1 when there is none or its marker can't be found. For a hold order,
// and on -1, these fields keep their earlier values.
int32_t aiveh_ResolveOrder(AiVehicleBrain* b)
{
    if (!b || !b->owner) return -1;
    const Dcb* o = b->owner;
    FixedVec point;
    if (b->order_kind == AIORDER_KIND_ROUTE) {
        int32_t m = -1;
        const Dcb* marker = RouteMarker(b, &m);
        if (!marker) return -1;
        b->waypoint_marker = m;
        point = FixedVec { marker->place.x, marker->place.y, marker->place.z };
        // A marker's radius is raised to AIVEH_ARRIVE_MIN, so a marker without one can still be
        // reached. A point order keeps its radius as given.
        b->point_radius = marker->radius > AIVEH_ARRIVE_MIN ? marker->radius : AIVEH_ARRIVE_MIN;
        b->point_yaw = (int32_t)marker->place.yaw;
    } else if (b->order_kind == AIORDER_KIND_POINT) {
        point = b->order_point;
        b->point_radius = b->order_radius;
        b->point_yaw = 0;
    } else if (b->order_kind == AIORDER_KIND_HOLD) {
        return 0;
    } else {
        return -1;
    }
    const int32_t dx = point.x - o->place.x, dy = point.y - o->place.y, dz = point.z - o->place.z;
    b->point_heading = aiveh_Bearing(dx, dy);
    const uint32_t ax = (uint32_t)std::abs((int64_t)dx), ay = (uint32_t)std::abs((int64_t)dy),
                   az = (uint32_t)std::abs((int64_t)dz);
    const uint32_t big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    b->point_distance = (int32_t)(big + (((small + az) * 5u) >> 16));
    return 0;
}

void aiveh_SetHold(AiVehicleBrain* b, int32_t hold)
{
    if (b) b->hold = hold ? 1 : 0;
}

// Ignores a channel other than 0 or 1 and a mode outside -1 to 1. The rate is at least 1, so the
// direction comes from the mode alone.
void aiveh_SetWinch(AiVehicleBrain* b, int32_t channel, int32_t mode, int32_t rate)
{
    if (!b || channel < 0 || channel > 1 || mode < -1 || mode > 1) return;
    b->winch_mode[channel] = mode;
    b->winch_rate[channel] = rate < 1 ? 1 : rate;
}

static bool Fatal(int32_t s)
{
    return s == AIST_HELO_DYING || s == AIST_HELO_DEAD || s == AIST_GROUND_DYING || s == AIST_GROUND_DEAD;
}

// Forces a state and makes it the default; returns 1 if it was accepted. Dying and dead states can
// be neither set nor left this way, and a death still pending in next_state is not overwritten.
int aiveh_SetMode(AiVehicleBrain* b, int32_t value)
{
    if (!b || !b->owner || Fatal(value) || Fatal(b->current_state) || Fatal(b->next_state)) return 0;
    // A helicopter's brain runs the helicopter states, every other vehicle
    // the ground ones; a state of the other kind has no handlers for it.
    const bool air = b->current_state >= AIST_HELO_LAND && b->current_state <= AIST_HELO_WINGMAN;
    const bool fits = air ? value >= AIST_HELO_LAND && value <= AIST_HELO_WINGMAN
                          : value >= AIST_GROUND_FOLLOWWP && value <= AIST_GROUND_DEAD;
    if (!fits) return 0;
    b->default_state = value;
    b->next_state = value;
    return 1;
}

// Points the steering at the vehicle's own place and heading with no speed. It has to come after
// the state has written its steering and before the movement reads it, or the hold has no effect.
void aiveh_ApplyHold(Dcb* o, AiVehicleBrain* b)
{
    if (!o || !b || !b->hold || Fatal(b->current_state)) return;
    b->steer.x = o->place.x;
    b->steer.y = o->place.y;
    b->steer.speed = 0;
    b->steer.yaw_rate = 0;
    b->steer.heading = (int32_t)o->place.yaw;
    // A flying vehicle hovers at the height it has.
    if (b->current_state >= AIST_HELO_LAND && b->current_state <= AIST_HELO_WINGMAN) b->steer.height = o->place.z;
}

// ---- linked guns ----

void aiveh_LinkGuns(Dcb* carrier)
{
    // Guns belong to the carrier when they share its non-zero placement_byte2; at most AIVEH_NODES
    // are linked. The carrier's mover is saved and replaced by aiveh_CarryLinkedMove, which calls
    // the saved one first.
    AiVehicleBrain* b = aiveh_Brain(carrier);
    if (!b || !MItems || carrier->placement_byte2 == 0) return;
    Dcb* guns[AIVEH_NODES];
    int32_t n = 0;
    const int32_t used = MItemCount < DCB_MITEMS ? MItemCount : DCB_MITEMS;
    for (int32_t i = 0; i < used && n < AIVEH_NODES; i++) {
        Dcb* g = &MItems[i];
        if (g != carrier && g->type_index && g->placement_byte2 == carrier->placement_byte2) guns[n++] = g;
    }
    if (n == 0) return;
    b->saved_move = carrier->move_fn;
    carrier->move_fn = aiveh_CarryLinkedMove;
    carrier->move_word = 0;
    b->linked_count = n;
    // The carrier's "agun" nodes in node order, at their places in the world.
    const ModelHeader* m = carrier->model;
    const ModelNode* nodes[AIVEH_NODES];
    FixedVec at[AIVEH_NODES];
    int32_t count = 0;
    // The carrier's placement matrix, scaled as its model is drawn.
    dcb_ReadyTransform(carrier);
    const FixedMatrix& M = carrier->transform;
    for (int32_t i = 0; m && m->nodes && i < m->nodeCount && count < AIVEH_NODES; i++) {
        // Only the first four characters are compared, so numbered names such as "agun02" count
        // too.
        if (str_NICmp(m->nodes[i].name, "agun", 4) != 0) continue;
        const FixedVec p = { m->nodes[i].pos[0], m->nodes[i].pos[1], m->nodes[i].pos[2] };
        math_TransformPoint(&M, &p, &at[count]);
        nodes[count++] = &m->nodes[i];
    }
    bool taken[AIVEH_NODES] = {};
    // Each gun in pool order takes the nearest node still free, which need not be the best split
    // overall. With nodes at x = 0 and 10 and guns at 4 and then 1, the first gun takes 0 and the
    // second is left with 10. A gun that finds no free node keeps its own mover and is not
    // carried.
    for (int32_t k = 0; k < n; k++) {
        b->linked[k].gun = guns[k];
        b->linked[k].node = nullptr;
        int32_t best = -1;
        int64_t bestD = 0;
        for (int32_t j = 0; j < count; j++) {
            if (taken[j]) continue;
            const int64_t dx = (int64_t)at[j].x - guns[k]->place.x, dy = (int64_t)at[j].y - guns[k]->place.y,
                          dz = (int64_t)at[j].z - guns[k]->place.z;
            // Squared on the 16.16 values, in doubles: they pass 64 bits.
            const double d = (double)dx * dx + (double)dy * dy + (double)dz * dz;
            if (best < 0 || d < (double)bestD) {
                best = j;
                // Beyond about 46,000 units the square no longer fits int64_t and is held at the
                // maximum; a nearer node still replaces it.
                bestD = d > 9.2e18 ? INT64_MAX : (int64_t)d;
            }
        }
        if (best >= 0) {
            taken[best] = true;
            b->linked[k].node = nodes[best];
            // On its mount the gun is moved by the carrier alone: its own
            // mover would drive it off or set it down on the ground.
            guns[k]->move_fn = move_Empty;
            guns[k]->move_word = 0;
            // It stands on the carrier: the carrier neither blocks its sight
            // and rounds nor pushes it apart as another vehicle.
            guns[k]->support = carrier;
        }
    }
}

// The carrier moves first and its transform is brought up to date, then each gun is set on its
// node. Placing the guns earlier would leave them a tick behind.
void aiveh_CarryLinkedMove(Dcb* carrier)
{
    AiVehicleBrain* b = aiveh_Brain(carrier);
    if (!b) return;
    // The second test stops endless recursion should the saved mover be this function itself.
    if (b->saved_move && b->saved_move != aiveh_CarryLinkedMove) b->saved_move(carrier);
    // The carrier's placement matrix, scaled as its model is drawn.
    dcb_ReadyTransform(carrier);
    const FixedMatrix& M = carrier->transform;
    const int32_t n = b->linked_count < 0 ? 0 : b->linked_count > AIVEH_NODES ? AIVEH_NODES : b->linked_count;
    for (int32_t k = 0; k < n; k++) {
        Dcb* g = b->linked[k].gun;
        const ModelNode* node = b->linked[k].node;
        if (!g || !node || !g->type_index) continue;
        const FixedVec p = { node->pos[0], node->pos[1], node->pos[2] };
        FixedVec w;
        math_TransformPoint(&M, &p, &w);
        // Copies the whole placement for the carrier's orientation, then puts the node's world
        // position over the carrier's own.
        g->place = carrier->place;
        g->place.x = w.x;
        g->place.y = w.y;
        g->place.z = w.z;
        // A destroyed gun still rides on its mount, but with its velocity, yaw rate and spin at
        // zero.
        const bool alive = g->hit_points > 0 && !(g->flags & (DCB_NOT_ALIVE | DCB_HUSK));
        g->velocity = alive ? carrier->velocity : FixedVec {};
        g->yaw_rate = alive ? carrier->yaw_rate : 0;
        for (int i = 0; i < 2; i++)
            g->spin[i] = alive ? carrier->spin[i] : 0;
        if (!(g->flags & DCB_STATIC)) move_BuildTransform(g);
    }
}
