#include "ai/aivclass.h"

#include <climits>
#include <cstring>

#include "ai/aivbrain.h"
#include "ai/aivwing.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "weapons/roundhit.h"
#include "world/itemdef.h"
#include "world/dcb.h"

// How far a model reaches below its origin (16.16).
static int32_t RideHeight(const ModelHeader* m)
{
    if (!m || !m->collision) return 0;
    const int32_t low = m->collision->box[4];
    return low < 0 ? (low == INT32_MIN ? INT32_MAX : -low) : 0;
}

static void Init(Dcb* o, bool air)
{
    if (!o || !o->ai_data) return;
    ItemAiData* ai = o->ai_data;
    // The placement names the definition; a placement without one gets the
    // fixed name, which no data file has.
    char name[AIDEF_NAME + 8];
    char base[sizeof ai->ai_name + 1];
    str_CopyN(base, sizeof base, ai->ai_name, sizeof ai->ai_name);
    if (base[0])
        str_Format(name, sizeof name, "%s.aip", base);
    else
        str_Copy(name, sizeof name, "XYZ.txt");
    AiVehicleBrain* b = aiveh_AttachBrain(o, name);
    if (!b) return;
    const AiDef* d = b->def;
    // Our ground vehicle models stand on their origin, and a boat floats with
    // its origin at the water line: no ride height. An aircraft rides on its
    // model's lowest point.
    b->ride_height = air ? RideHeight(o->model) : 0;
    b->wreck_ride_height = air ? RideHeight(o->husk_model ? o->husk_model : o->final_husk_model) : 0;
    if (ai->order_pending) {
        b->order_kind = AIORDER_KIND_ROUTE;
        b->route_group = ai->path_group;
        b->route_index = ai->path_start < 0 ? 0 : ai->path_start;
    }
    b->primary_ammo = d->primary.weapon ? d->primary.ammo : 0;
    b->secondary_ammo = d->secondary.weapon ? d->secondary.ammo : 0;
    b->combat_speed = d->tail[air ? AIH_COMBAT_SPEED : AIG_COMBAT_SPEED];
    b->patrol_speed = d->tail[air ? AIH_PATROL_SPEED : AIG_PATROL_SPEED];
    if (d->primary.flags & AIWF_TURRET)
        b->turret_yaw = b->turret_target_yaw = d->primary.facing;
    else if (d->secondary.flags & AIWF_TURRET)
        b->turret_yaw = b->turret_target_yaw = d->secondary.facing;
    // Aircraft fly a whole number of units (0..19) off their band, each its own.
    if (air) b->height_jitter = (int32_t)(((uint32_t)math_Random3() % 20u) << 16);
    b->think_interval = 16;
    if (air && b->default_state == AIST_HELO_WINGMAN) aiveh_MakeWingman(o, b);
    if (o->def && o->def->linked_guns) aiveh_LinkGuns(o);
    // First thinks spread over 16 updates.
    o->think_timer = AiThinkPhase;
    AiThinkPhase = (AiThinkPhase + 1) & 15;
    const int32_t s = b->current_state;
    if (s >= 0 && s < AIST_COUNT && AiStateHandlers[s].enter) AiStateHandlers[s].enter(o);
}

void aiveh_GroundInit(Dcb* o)
{
    Init(o, false);
}

void aiveh_AirInit(Dcb* o)
{
    Init(o, true);
}

static bool DyingOrDead(int32_t s)
{
    return s == AIST_GROUND_DYING || s == AIST_GROUND_DEAD || s == AIST_HELO_DYING || s == AIST_HELO_DEAD;
}

static void Update(Dcb* o, AiVehicleBrain* b)
{
    const int32_t s = b->current_state;
    if (s >= 0 && s < AIST_COUNT && AiStateHandlers[s].update) AiStateHandlers[s].update(o);
    aiveh_ApplyHold(o, b);
}

static void Event(Dcb* o, int32_t event, bool air)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) {
        // Without a brain it is a plain object: it looks again much later.
        if (o && event == DCBEV_THINK) o->think_timer = 1024;
        return;
    }
    const AiDef* d = b->def;
    if (((!(b->primary_ammo > 0 || b->secondary_ammo > 0)) || (!d->primary.weapon && !d->secondary.weapon))
        && b->linked_count == 0)
        b->weapons_dry = 1;
    if (b->requested_alert != b->alert) {
        b->alert = AIALERT_RED;
        if (!(d->evade_flags & AICF_NO_ACTION) && b->current_state != (air ? AIST_HELO_PRETTY : AIST_GROUND_PRETTY))
            b->next_state = air ? AIST_HELO_EVADE : AIST_GROUND_EVADE;
    }
    switch (event) {
    case DCBEV_THINK:
        if (LocalServer) Update(o, b);
        b->think_count++;
        o->think_timer = b->think_interval;
        break;
    case DCBEV_HIT: {
        const RoundHit* h = round_GetLastHit();
        aiveh_PostSelf(o, AIMSG_ATTACKED, h && h->shooter ? dcb_NetIndex(h->shooter) : -1);
        break;
    }
    case DCBEV_DESTROYED:
        if (NetGame && !LocalServer) {
            o->hit_points = 0;
            Update(o, b);
            AiMessage m = {};
            m.code = AIMSG_WAKE;
            m.sender = 9;
            m.brain = (uint16_t)aiveh_BrainIndex(b);
            aiveh_PostMessage(&m);
        }
        break;
    default:
        break;
    }
    // Clients follow the server only into the dying and dead states.
    if (LocalServer || DyingOrDead(b->next_state)) aiveh_ApplyStateChange(o);
}

void aiveh_GroundEvent(Dcb* o, int32_t event, int32_t)
{
    Event(o, event, false);
}

void aiveh_AirEvent(Dcb* o, int32_t event, int32_t)
{
    Event(o, event, true);
}

void aiveh_TargetQuery(Dcb* o, int32_t, Orient* place, Dcb** target)
{
    const AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !b->target) return;
    if (place) *place = b->target->place;
    if (target) *target = b->target;
}
