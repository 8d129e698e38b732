// Scripted transport helicopters: see transport.h.
#include "ai/transport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/aivair.h"
#include "ai/aivbrain.h"
#include "core/bytes.h"
#include "core/lineread.h"
#include "core/str.h"
#include "mission/script/wac.h"
#include "mp/sptally.h"
#include "soldiers/animmap.h"
#include "soldiers/orgdecide.h"
#include "soldiers/persondcb.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "world/dcb.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/objcreate.h"
#include "world/saveobj.h"
#include "world/savefile.h"
#include "world/tick.h"

TransportRun TransportRuns[TRANSPORT_RUNS];
int32_t TransportRunCount;

namespace {

const int32_t U = 0x10000;

enum : int32_t
{
    REACH_BODY = 0x12000, // 1.125
    REACH_HELI = 0x20000, // 2.0
    PAUSE_TICKS = 310,
    INBOUND_NEAR = 40 * U,
    APPROACH_NEAR = 5 * U,
    DEPART_NEAR = 30 * U,
    HOVER_ABOVE = 35 * U, // the approach point and the lift-off height over the marker
    CLIMB_ABOVE = 55 * U,
    CRUISE_ABOVE = 80 * U,
    FLY_FROM = 600 * U, // the helicopter comes from and goes back to 600.0 east
    ORDER_RADIUS = 20 * U,
    STAND_OFF = 0x1E0000, // 30.0: the order point beyond the landing helicopter
    ARRIVAL_YAW = 0x7FFFFF80, // a half turn less 128: facing west
    BEARER_YAW = 0x3FFFFFC0, // a quarter turn less 64
    LANDING_TURN = 0x42000000, // 92.8125 degrees off the bearing to the body
    SWAY = 0x0FA4FA40, // 22 degrees
    SWAY_LIMIT = 0x0AAAAAA0, // 15 degrees
    HIDDEN_NODES = 0x0CCCCCC0, // the doors of our transport model stand open
    INBOUND_KMH = 120,
    APPROACH_KMH = 20,
    AI_AT_STATION = 0x2,
    ENGAGE = 50 * U,
    FRIEND_BOX = 40 * U,
    FRIEND_FAR = 0x40000000,
    RADIO_VOLUME = 100,
};
const char* const HELI_AI_NAME = "H_SCrowN";
const char* const RADIO_WAVE = "KrxB086C.wav";

bool Dead(const Dcb* o)
{
    return !o || (o->flags & DCB_NOT_ALIVE);
}

int32_t Mul22(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 22);
}

// How near the first bearer must come to the body to take it. A walk order
// to a person ends at the person's radius + 1.0, which for our soldiers is
// farther than 1.125: the run would wait at the body for good.
int32_t BodyReach(const Dcb* body)
{
    const int64_t order = body ? (int64_t)body->radius + U + U / 4 : 0;
    return order > REACH_BODY ? (int32_t)(order > INT32_MAX ? INT32_MAX : order) : REACH_BODY;
}

// How near a bearer must come to the helicopter to board it: a walk order
// to a vehicle ends outside its radius + 1.0 (people keep clear of its
// rotor), never within 2.0 of our helicopters' origin.
int32_t HeliReach(const Dcb* heli)
{
    const int64_t order = (int64_t)heli->radius + U + U / 4;
    return order > REACH_HELI ? (int32_t)(order > INT32_MAX ? INT32_MAX : order) : REACH_HELI;
}

// Straight-line 3-D distance, truncated to 16.16.
int32_t Distance(const Dcb* a, const Dcb* b)
{
    const double dx = (double)a->place.x - b->place.x, dy = (double)a->place.y - b->place.y,
                 dz = (double)a->place.z - b->place.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d >= 2147483647.0 ? INT32_MAX : (int32_t)d;
}

Dcb* FindBody(int32_t missionId)
{
    if (!OItems) return nullptr;
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++)
        if (OItems[i].type_index && OItems[i].mission_id == missionId) return &OItems[i];
    return nullptr;
}

Dcb* FindMarker(int32_t key)
{
    if (!MarkerItems) return nullptr;
    const int32_t used = MarkerCount < DCB_MARKERS ? MarkerCount : DCB_MARKERS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* m = &MarkerItems[i];
        if (m->type_index && m->def && m->def->id == TRANSPORT_MARKER_ITEM && m->class_words_b[0] == key) return m;
    }
    return nullptr;
}

// A new run in the next slot for the body at the keyed marker; null (and no
// run) when either is missing or 8 runs exist.
TransportRun* Begin(int32_t bodyMissionId, int32_t markerKey, Dcb** marker)
{
    Dcb* body = FindBody(bodyMissionId);
    *marker = body ? FindMarker(markerKey) : nullptr;
    if (!*marker || TransportRunCount >= TRANSPORT_RUNS) return nullptr;
    TransportRun* r = &TransportRuns[TransportRunCount++];
    r->body = body;
    r->bearer1 = r->bearer2 = r->heli = nullptr;
    r->drag = 0;
    r->pause_end = 0;
    return r;
}

struct Placement
{
    int32_t x, y, z;
    uint32_t yaw;
};

// The object image every spawn starts from: the item's handlers, the place,
// side 1, team 0 and the AI record to copy.
Dcb Image(int32_t itemId, const Placement& at, int32_t missionId, ItemAiData* ai)
{
    Dcb o;
    memset(&o, 0, sizeof o);
    o.type_index = item_IndexById(itemId);
    if (o.type_index > 0 && o.type_index < ItemDefCount) {
        const ItemDef* d = &ItemDefs[o.type_index];
        o.def = (ItemDef*)d;
        o.event_handler = d->event_handler;
        o.move_fn = d->move_fn;
        o.move_word = d->move_param;
    }
    o.place = Orient { at.x, at.y, at.z, at.yaw, 0, 0 };
    o.mission_id = missionId;
    o.side = 1;
    o.team = 0;
    o.ai_data = ai;
    return o;
}

// What the placement of a new object gives it: models, health and mana,
// and the item's init.
void Finish(Dcb* o)
{
    dcb_EnableItemType(o->type_index);
    dcb_BindItemDef(o);
    dcb_ResetHealth(o);
    o->mana = o->def ? o->def->mana : 0;
    dcb_MarkDirty(o);
}

Dcb* SpawnPerson(const Placement& at, int32_t itemId, int32_t missionId)
{
    ItemAiData ai;
    memset(&ai, 0, sizeof ai);
    ai.skill[0] = 100;
    ai.ratio[0] = ai.ratio[1] = 0x8000;
    ai.distance[0] = ENGAGE;
    ai.time[0] = 310; // the reaction time
    ai.time[1] = 620;
    ai.time[2] = 124;
    ai.time[3] = 620;
    ai.time[4] = 620;
    ai.alert_level = 2;
    ai.nav_node[0] = ai.nav_node[1] = -1;
    Dcb image = Image(itemId, at, missionId, &ai);
    if (!image.def || image.def->kind != ITEM_PERSON) return nullptr;
    image.think_timer = 63;
    // The controller the copy gets needs the map and the models bound.
    if (image.def->anim_def[0]) {
        dcb_EnableItemType(image.type_index);
        anim_LoadMap(image.def->anim_def, DEFKEY_ANIMMAP, nullptr);
        anim_BindModelParts(image.def->model_normal);
    }
    Dcb* p = dcb_CloneToOitems(&image);
    if (!p) return nullptr;
    if (p->ai_data) p->ai_data->owner = p;
    Finish(p);
    return p;
}

Dcb* SpawnHelicopter(const Placement& at)
{
    ItemAiData ai;
    memset(&ai, 0, sizeof ai);
    str_CopyN(ai.ai_name, sizeof ai.ai_name, HELI_AI_NAME, sizeof ai.ai_name);
    Dcb image = Image(TRANSPORT_HELI_ITEM, at, TRANSPORT_HELI_ID, &ai);
    if (!image.def || image.def->kind != ITEM_VEHICLE) return nullptr;
    Dcb* h = dcb_CloneToMitems(&image);
    if (!h) return nullptr;
    // The class init attaches the brain from the definition name.
    Finish(h);
    if (h->ai_data) {
        h->ai_data->owner = h;
        str_CopyN(h->ai_data->ai_name, sizeof h->ai_data->ai_name, HELI_AI_NAME, sizeof h->ai_data->ai_name);
    }
    return h;
}

// The nearest live person of side 1 within 40.0 on x and y of the local
// player's body; the first of equal distances.
Dcb* NearestFriend()
{
    const Dcb* q = LocalPlayer.body;
    if (!q || !OItems) return nullptr;
    Dcb* best = nullptr;
    int32_t bestD = FRIEND_FAR;
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* p = &OItems[i];
        if (!p->type_index || (p->flags & DCB_NOT_ALIVE) || p->side != 1 || p == q) continue;
        const int64_t dx = std::llabs((int64_t)p->place.x - q->place.x), dy = std::llabs((int64_t)p->place.y - q->place.y),
                      dz = std::llabs((int64_t)p->place.z - q->place.z);
        if (dx > FRIEND_BOX || dy > FRIEND_BOX) continue;
        const int32_t d = math_FastDistance((int32_t)dx, (int32_t)dy, dz > INT32_MAX ? INT32_MAX : (int32_t)dz);
        if (d < bestD) {
            bestD = d;
            best = p;
        }
    }
    return best;
}

// The person rides the helicopter from where it stands now: the
// helicopter's moves from here on carry the person (its first move sets it
// down on the ground, the person with it).
void Board(Dcb* person, Dcb* heli)
{
    if (!person) return;
    person->support = heli;
    person->person.ride_platform = heli;
    person->person.ride_place[0] = heli->place.x;
    person->person.ride_place[1] = heli->place.y;
    person->person.ride_place[2] = heli->place.z;
    person->person.ride_place[3] = (int32_t)heli->place.yaw;
}

// A rider's place in the cabin (0 the first bearer, 1 the second, 2 the
// body): behind the
// pilot's seat, 1.5 below the helicopter's origin, facing out of the left
// side. (0.25 is the 2^22-scaled sine times 0x4000, shifted back by 22.)
Placement Seat(const Dcb* h, int which)
{
    int32_t s, c;
    math_SinCos(h->place.yaw, &s, &c);
    const int32_t q = 0x4000, side = which * 0x4000;
    return Placement { h->place.x + Mul22(c, q) - 0x2000 + side, h->place.y + Mul22(s, q) - 0x2000 + side,
        h->place.z - 0x18000, h->place.yaw - (uint32_t)BEARER_YAW };
}

// While the helicopter flies its riders stay in their seats: a person's own
// footing does not hold on a cabin floor that climbs and turns at flying
// speed (it would be left in the air, or 600 units from the body). On the
// way out the body rides with the bearers.
void KeepSeated(TransportRun* r, bool withBody)
{
    Dcb* h = r->heli;
    if (!h) return;
    Dcb* riders[3] = { r->bearer1, r->bearer2, withBody ? r->body : nullptr };
    for (int k = 0; k < 3; k++) {
        Dcb* p = riders[k];
        if (!p || (k < 2 && Dead(p))) continue;
        const Placement at = Seat(h, k);
        p->place.x = at.x;
        p->place.y = at.y;
        p->place.z = at.z;
        p->place.yaw = at.yaw;
        p->velocity = h->velocity;
        Board(p, h);
    }
}

// Order 125 toward an object: walk to it (a person) or board it.
void Order(Dcb* person, Dcb* to)
{
    if (!person || !person->ai_data) return;
    ItemAiData* ai = person->ai_data;
    ai->path_group = ORDER_MAN_GUN;
    ai->path_start = to ? to->mission_id : 0;
    person->person.order_object = to;
    ai->alert_level = 2;
}

// The body sways as it is carried (the fetch, the inbound flight and the
// approach): its aim pitch and head tilt from two slow turns.
void Sway(Dcb* body)
{
    if (!body) return;
    const uint32_t t = WorldTick.tickCount;
    int32_t s1, c1, s2, c2;
    math_SinCos(t << 26, &s1, &c1);
    math_SinCos(t << 22, &s2, &c2);
    int32_t S = Mul22(c2, Mul22(c1, SWAY));
    const int32_t T = Mul22(s2, Mul22(s1, SWAY));
    if (std::abs(S) > SWAY_LIMIT) S = 0;
    body->person.aim_pitch_target = S >> 3;
    if (PersonPoseWords* w = person_PoseWords(body)) w->headTilt = (int32_t)((uint32_t)S - (uint32_t)T) >> 2;
}

void Post(AiVehicleBrain* b, int32_t code, int32_t argument)
{
    AiMessage m = {};
    m.code = code;
    m.sender = 0;
    m.brain = (uint16_t)aiveh_BrainIndex(b);
    m.argument = argument;
    aiveh_PostMessage(&m);
}

// Removes an object the run made; its slot may be taken again at once.
void Remove(Dcb*& o, bool reuse)
{
    if (!o) return;
    dcb_Remove(o);
    if (reuse) o->removed_index = 0;
    o = nullptr;
}

void RemoveAll(TransportRun* r)
{
    Remove(r->body, false);
    Remove(r->bearer1, true);
    Remove(r->bearer2, true);
}

} // namespace

void transport_Reset()
{
    TransportRunCount = 0;
    for (TransportRun& r : TransportRuns) {
        r.body = r.bearer1 = r.bearer2 = r.heli = nullptr;
        r.state = TRST_ENDED;
        r.fetch_flag = r.drag = r.pause_end = 0;
    }
}

void transport_MissionSetup()
{
    for (int32_t id : { TRANSPORT_BEARER1_ITEM, TRANSPORT_BEARER2_ITEM, TRANSPORT_HELI_ITEM })
        dcb_EnableItemType(item_IndexById(id));
}

void transport_StartOnFoot(int32_t bodyMissionId, int32_t markerKey)
{
    Dcb* marker;
    TransportRun* r = Begin(bodyMissionId, markerKey, &marker);
    if (!r) return;
    Dcb* body = r->body;
    r->state = TRST_FETCH;
    const Placement at = { marker->place.x, marker->place.y, marker->place.z, marker->place.yaw };
    r->bearer1 = SpawnPerson(at, TRANSPORT_BEARER1_ITEM, TRANSPORT_BEARER1_ID);
    if (r->bearer1 && r->bearer1->ai_data) r->bearer1->ai_data->distance[0] = 0;
    Order(r->bearer1, body);
    r->bearer2 = SpawnPerson(at, TRANSPORT_BEARER2_ITEM, TRANSPORT_BEARER2_ID);
    Order(r->bearer2, r->bearer1);
    world_RebuildNearLists();
    server_AddMissionPerson(r->bearer1);
    server_AddMissionPerson(r->bearer2);
    if (Dcb* p = NearestFriend()) wac_PlayFileWave(RADIO_WAVE, p, p, RADIO_VOLUME);
    org_Countdown(body) = 10000;
}

void transport_StartByAir(int32_t bodyMissionId, int32_t markerKey)
{
    Dcb* marker;
    TransportRun* r = Begin(bodyMissionId, markerKey, &marker);
    if (!r) return;
    Dcb* body = r->body;
    r->state = TRST_INBOUND;
    r->marker_x = marker->place.x;
    r->marker_y = marker->place.y;
    r->marker_z = marker->place.z;
    const Placement arrival = { r->marker_x + FLY_FROM, r->marker_y, r->marker_z + CRUISE_ABOVE, ARRIVAL_YAW };
    Dcb* h = SpawnHelicopter(arrival);
    r->heli = h;
    if (AiVehicleBrain* b = aiveh_Brain(h)) {
        b->order_kind = AIORDER_KIND_POINT;
        b->order_point = FixedVec { r->marker_x, r->marker_y, r->marker_z + HOVER_ABOVE };
        b->order_radius = ORDER_RADIUS;
        Post(b, AIMSG_ORDER, AIORDER_FOLLOWWP);
        Post(b, AIMSG_PATROL_SPEED, INBOUND_KMH);
    }
    if (h) {
        h->part_mask = HIDDEN_NODES;
        Placement p1 = Seat(h, 0);
        r->bearer1 = SpawnPerson(p1, TRANSPORT_BEARER1_ITEM, TRANSPORT_BEARER1_ID);
        Board(r->bearer1, h);
        if (r->bearer1 && r->bearer1->ai_data) r->bearer1->ai_data->distance[0] = 0;
        r->bearer2 = SpawnPerson(Seat(h, 1), TRANSPORT_BEARER2_ITEM, TRANSPORT_BEARER2_ID);
        Board(r->bearer2, h);
        world_RebuildNearLists();
        server_AddMissionPerson(r->bearer1);
        server_AddMissionPerson(r->bearer2);
    }
    org_Countdown(body) = 30000;
    r->fetch_flag = 0;
}

int transport_AnyActive()
{
    return TransportRunCount != 0 ? 1 : 0;
}

void transport_StepRun(TransportRun* r)
{
    Dcb* h = r->heli;
    AiVehicleBrain* R = aiveh_Brain(h);
    switch (r->state) {
    case TRST_FETCH: {
        const int32_t d = r->body && r->bearer1 ? Distance(r->body, r->bearer1) : INT32_MAX;
        Sway(r->body);
        r->fetch_flag = 1;
        if (R) R->steer.heading = r->landing_heading;
        if (Dead(r->bearer1)) r->state = TRST_PAUSE;
        if (d < BodyReach(r->body)) {
            r->state = TRST_PAUSE;
            r->drag = 1;
        }
        if (r->state == TRST_PAUSE) r->pause_end = 0;
        break;
    }
    case TRST_PAUSE:
        if (r->pause_end == 0) {
            r->pause_end = (int32_t)(WorldTick.tickCount + PAUSE_TICKS);
            if (r->bearer1 && r->bearer1->ai_data) r->bearer1->ai_data->options |= AI_AT_STATION;
        }
        if (R) R->steer.heading = r->landing_heading;
        if ((int32_t)WorldTick.tickCount <= r->pause_end) break;
        if (r->drag == 1 && r->bearer1 && r->body) {
            if (PersonPoseWords* w = person_PoseWords(r->bearer1)) w->dragPartner = person_ObjectWord(r->bearer1);
            if (PersonPoseWords* w = person_PoseWords(r->body)) w->dragPartner = person_ObjectWord(r->bearer1);
        }
        // A run on foot has no helicopter to carry to: its bearers stand
        // where they are until the run removes them.
        for (Dcb* p : { r->bearer1, r->bearer2 }) {
            if (!p) continue;
            Order(p, h);
            if (p->ai_data) p->ai_data->options &= ~(uint32_t)AI_AT_STATION;
        }
        r->state = TRST_CARRY;
        break;
    case TRST_CARRY: {
        if (!h) {
            r->state = TRST_BOARDED;
            break;
        }
        if (R) R->steer.heading = r->landing_heading;
        const int32_t dA = r->bearer1 ? Distance(h, r->bearer1) : INT32_MAX;
        const int32_t dB = r->bearer2 ? Distance(h, r->bearer2) : INT32_MAX;
        const int32_t reach = HeliReach(h);
        if (dA < reach || (dB < reach && Dead(r->bearer1)) || (Dead(r->bearer1) && Dead(r->bearer2)))
            r->state = TRST_BOARDED;
        break;
    }
    case TRST_BOARDED:
        KeepSeated(r, true);
        r->state = TRST_LIFTOFF;
        break;
    case TRST_INBOUND:
    case TRST_APPROACH:
        KeepSeated(r, false);
        if (R && r->state == TRST_INBOUND && R->point_distance != 0 && R->point_distance < INBOUND_NEAR) {
            Post(R, AIMSG_PATROL_SPEED, APPROACH_KMH);
            r->state = TRST_APPROACH;
        }
        if (R && r->state == TRST_APPROACH && R->point_distance != 0 && R->point_distance < APPROACH_NEAR) {
            R->order_kind = AIORDER_KIND_POINT;
            R->order_point = FixedVec { r->marker_x, r->marker_y, r->marker_z };
            R->order_radius = ORDER_RADIUS;
            Post(R, AIMSG_PATROL_SPEED, 0);
            r->state = TRST_LANDING;
        }
        if (r->body) Sway(r->body);
        break;
    case TRST_LANDING: {
        KeepSeated(r, false);
        if (!R) break;
        const double a = r->body ? std::atan2((double)r->body->place.y - h->place.y, (double)r->body->place.x - h->place.x)
                                 : 0.0;
        r->landing_heading = (int32_t)((uint32_t)(int32_t)(int64_t)(a * 683565275.5764316) + (uint32_t)LANDING_TURN);
        R->steer.heading = r->landing_heading;
        int32_t s, c;
        math_SinCos((uint32_t)r->landing_heading, &s, &c);
        R->order_point.x = r->marker_x + Mul22(c, STAND_OFF);
        R->order_point.y = r->marker_y + Mul22(s, STAND_OFF);
        // Down when its height stops changing. A helicopter that holds a
        // steady hover has not landed: its bearers could never reach it, so
        // it must also be down within its landing clearance.
        const AivehRotor* rotor = aiveh_Rotor(h);
        if (h->place.z == h->prev_place.z && !(rotor->airborne & 1)) {
            Order(r->bearer1, r->body);
            Order(r->bearer2, r->bearer1);
            r->state = TRST_FETCH;
            r->drag = 0;
        }
        break;
    }
    case TRST_LIFTOFF:
        KeepSeated(r, true);
        if (!R) {
            r->state = TRST_DEPARTURE;
            break;
        }
        R->order_kind = AIORDER_KIND_POINT;
        if ((int64_t)h->place.z < (int64_t)r->marker_z + HOVER_ABOVE) {
            R->order_point.z = r->marker_z + CLIMB_ABOVE;
            R->order_radius = ORDER_RADIUS;
            break;
        }
        R->order_point.x = r->marker_x + FLY_FROM;
        R->order_point.z = r->marker_z + CRUISE_ABOVE;
        R->order_radius = ORDER_RADIUS;
        Post(R, AIMSG_PATROL_SPEED, INBOUND_KMH);
        R->point_distance = 0;
        r->state = TRST_DEPARTURE;
        break;
    case TRST_DEPARTURE:
        KeepSeated(r, true);
        if (!R) {
            RemoveAll(r);
            r->state = TRST_ENDED;
            break;
        }
        if (R->point_distance != 0 && R->point_distance < DEPART_NEAR) {
            RemoveAll(r);
            Remove(r->heli, true);
            r->state = TRST_ENDED;
        }
        break;
    default:
        break;
    }
}

void transport_Tick()
{
    for (int32_t i = 0; i < TransportRunCount;) {
        if (TransportRuns[i].state == TRST_ENDED) {
            // The rest of the table moves down; the run now here is stepped
            // in this pass.
            memmove(&TransportRuns[i], &TransportRuns[i + 1], sizeof(TransportRun) * (size_t)(TRANSPORT_RUNS - 1 - i));
            TransportRuns[TRANSPORT_RUNS - 1].state = TRST_ENDED;
            TransportRuns[TRANSPORT_RUNS - 1].body = TransportRuns[TRANSPORT_RUNS - 1].bearer1 = nullptr;
            TransportRuns[TRANSPORT_RUNS - 1].bearer2 = TransportRuns[TRANSPORT_RUNS - 1].heli = nullptr;
            TransportRunCount--;
            continue;
        }
        transport_StepRun(&TransportRuns[i]);
        i++;
    }
}

// ---- the save section ----

void transport_Save(uint8_t* out)
{
    for (int32_t i = 0; i < TRANSPORT_RUNS; i++) {
        const TransportRun& r = TransportRuns[i];
        uint8_t* p = out + (size_t)i * TRANSPORT_RECORD;
        const uint32_t w[13] = { saveobj_Index(r.body), saveobj_Index(r.bearer1), saveobj_Index(r.bearer2),
            saveobj_Index(r.heli), (uint32_t)r.marker_x, (uint32_t)r.marker_y, (uint32_t)r.marker_z,
            (uint32_t)r.landing_heading, (uint32_t)r.state, (uint32_t)r.fetch_flag, (uint32_t)r.drag,
            (uint32_t)r.pause_end, i == 0 ? (uint32_t)TransportRunCount : 0u };
        for (int k = 0; k < 13; k++)
            le_PutU32(p + 4 * k, w[k]);
    }
}

int transport_CheckSection(const uint8_t* bytes, size_t size)
{
    if (!bytes || size != TRANSPORT_SECTION) return -1;
    const int32_t count = le_I32(bytes + 48);
    if (count < 0 || count > TRANSPORT_RUNS) return -1;
    for (int32_t i = 0; i < TRANSPORT_RUNS; i++) {
        const uint8_t* p = bytes + (size_t)i * TRANSPORT_RECORD;
        for (int k = 0; k < 4; k++)
            if (le_U32(p + 4 * k) > (uint32_t)DCB_TOTAL) return -1;
        const int32_t state = le_I32(p + 32);
        if (state < 0 || state > TRST_ENDED) return -1;
    }
    return 0;
}

void transport_Load(const uint8_t* bytes)
{
    if (!bytes) return;
    TransportRunCount = le_I32(bytes + 48);
    for (int32_t i = 0; i < TRANSPORT_RUNS; i++) {
        TransportRun& r = TransportRuns[i];
        const uint8_t* p = bytes + (size_t)i * TRANSPORT_RECORD;
        r.body = saveobj_Object(le_U32(p));
        r.bearer1 = saveobj_Object(le_U32(p + 4));
        r.bearer2 = saveobj_Object(le_U32(p + 8));
        r.heli = saveobj_Object(le_U32(p + 12));
        r.marker_x = le_I32(p + 16);
        r.marker_y = le_I32(p + 20);
        r.marker_z = le_I32(p + 24);
        r.landing_heading = le_I32(p + 28);
        r.state = le_I32(p + 32);
        r.fetch_flag = le_I32(p + 36);
        r.drag = le_I32(p + 40);
        r.pause_end = le_I32(p + 44);
    }
}

namespace {

void SectionShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = TRANSPORT_SECTION;
}

void SectionWrite(uint8_t* out, int32_t count, int32_t size)
{
    if (count == 1 && size == TRANSPORT_SECTION) transport_Save(out);
}

int SectionCheck(const uint8_t* bytes, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count == 1 && transport_CheckSection(bytes, (size_t)size) == 0) return 0;
    str_Format(why, cap, "%d blocks of %d bytes that are no transport runs", (int)count, (int)size);
    return -1;
}

void SectionRead(const uint8_t* bytes, int32_t, int32_t)
{
    transport_Load(bytes);
}

} // namespace

void transport_InstallSaveSection()
{
    const SaveSection s = { SAVESEC_TRANSPORTS, nullptr, SectionShape, SectionWrite, SectionCheck, SectionRead };
    savefile_SetSection(&s);
}
