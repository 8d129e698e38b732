#include "world/dcb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ai/ainode.h"
#include "ai/aiteam.h"
#include "ai/aivbrain.h"
#include "ai/brain.h"
#include "audio/sound.h"
#include "core/lineread.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "mp/deaths.h"
#include "mp/rules.h"
#include "platform/win32/win32.h"
#include "render/face.h"
#include "render/models/gpmfile.h"
#include "render/shadow.h"
#include "soldiers/animmap.h"
#include "soldiers/orgpath.h"
#include "soldiers/persondcb.h"
#include "terrain/decal.h"
#include "terrain/fx.h"
#include "weapons/roundhit.h"
#include "world/area.h"
#include "world/bms.h"
#include "world/coll.h"
#include "world/creature.h"
#include "world/door.h"
#include "world/gun.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/move.h"
#include "world/mprim.h"
#include "world/sight.h"
#include "world/structs.h"
#include "world/tick.h"
#include "world/world.h"

Dcb* OItems;
Dcb* MItems;
Dcb* DItems;
Dcb* MarkerItems;
Dcb* ExtraItems;
int32_t OItemCount;
int32_t MItemCount;
int32_t DItemCount;
int32_t MarkerCount;
ItemAiData AiDataPool[DCB_AI_RECORDS];
void (*WorldClearFactsHook)();

static uint8_t* s_block;
static uint32_t s_groups[WORLD_GROUPS / 32];

int dcb_AllocPoolsAt(size_t offset)
{
    dcb_FreePools();
    size_t bytes = sizeof(Dcb) * (size_t)DCB_TOTAL;
    // Zeroed by calloc: a block this large comes straight from the system as
    // untouched zero pages, with no pass over megabytes at start-up.
    s_block = (uint8_t*)calloc(1, bytes + offset);
    if (!s_block) return -1;
    uint8_t* base = s_block + offset;
    // malloc's block is 16-byte aligned and the offset a multiple of 8, which
    // every field of the record (pointers included) is content with.
    OItems = (Dcb*)base;
    MItems = OItems + DCB_OITEMS;
    DItems = MItems + DCB_MITEMS;
    MarkerItems = DItems + DCB_DITEMS;
    ExtraItems = MarkerItems + DCB_MARKERS;
    return 0;
}

int dcb_AllocPools()
{
    // The start moves by up to 120 bytes from run to run, so that the pools do
    // not always share their cache alignment with the same other data.
    return dcb_AllocPoolsAt(8u * ((GetTickCount() / 4) % 16));
}

void dcb_FreePools()
{
    // The brains and teams point into the pools: they go with them.
    aiteam_DeleteAll();
    ai_DestroyAllBrains();
    free(s_block);
    s_block = nullptr;
    OItems = MItems = DItems = MarkerItems = ExtraItems = nullptr;
    OItemCount = MItemCount = DItemCount = MarkerCount = 0;
}

Dcb* dcb_ByNetIndex(int32_t index)
{
    if (!OItems || index < 0 || index >= DCB_TOTAL) return nullptr;
    return OItems + index;
}

int32_t dcb_NetIndex(const Dcb* object)
{
    if (!OItems || !object || object < OItems || object >= OItems + DCB_TOTAL) return -1;
    return (int32_t)(object - OItems);
}

Dcb* dcb_TakeSlot(Dcb* pool, int32_t capacity, int32_t* used, int neverUsed)
{
    if (!pool) return nullptr;
    for (int32_t i = 0; i < capacity; i++) {
        Dcb* o = &pool[i];
        if (o->type_index != 0 || (neverUsed && o->removed_index != 0)) continue;
        if (used && *used < i + 1) *used = i + 1;
        return o;
    }
    return nullptr;
}

void dcb_Remove(Dcb* object)
{
    int32_t index = dcb_NetIndex(object);
    if (index < 0) return;
    // Its brain goes first: a teammate may take over guarding where it was.
    ai_ReleaseBrain(object);
    aiveh_OnRemove(object);
    // Its AI record goes free with it: kept, every removed person would hold
    // one of the 1,456 records for good.
    if (object->ai_data && object->ai_data->owner == object)
        memset(object->ai_data, 0, sizeof *object->ai_data);
    // Its periodic sounds go too, or they would play at the slot's next object.
    fx_RemoveObjectEffectSlots(object);
    snd_RemoveEmitters(object);
    shadow_Unregister(object);
    model_FaceDetach(object); // its face instance would follow the slot's next object
    // The guns made for it go with it.
    if (object->group && !(object->def && (object->def->attrib & ITEMA_WEAPON_STORE)))
        gun_RemoveGroupGuns(object);
    dcb_ClearDirty(object);
    // Its animation controller goes back to its map.
    anim_DestroyController(object);
    memset(object, 0, sizeof *object);
    // A free slot belongs to no player.
    object->owner_slot = 255;
    object->removed_index = index + 1;
}

void dcb_MakeOfType(Dcb* o, int32_t typeIndex)
{
    if (!o || !ItemDefs || typeIndex <= 0 || typeIndex >= ItemDefCount) return;
    o->type_index = typeIndex;
    dcb_EnableItemType(typeIndex);
    // Handlers, move function, models, timers and hit points from the
    // definition; its init handler runs on the object.
    dcb_BindItemDef(o);
    if (o->def && (o->def->attrib & ITEMA_AIDATA) && !o->ai_data) dcb_AllocAiData(o);
    // Its animation: the definition's map, its models bound for posing and
    // the object's own controller.
    if (o->def && o->def->anim_def[0] && !o->anim) {
        anim_LoadMap(o->def->anim_def, DEFKEY_ANIMMAP, nullptr);
        anim_BindModelParts(o->def->model_normal);
        anim_BindModelParts(o->def->model_enemy);
        anim_CreateController(o);
    }
}

Dcb* dcb_SpawnPerson(int32_t typeIndex, int32_t ownerSlot, int32_t side, int32_t charClass)
{
    if (typeIndex <= 0 || typeIndex >= ItemDefCount) return nullptr;
    Dcb* body = dcb_TakeSlot(OItems, DCB_OITEMS, &OItemCount, 0);
    if (!body) return nullptr;
    memset(body, 0, sizeof *body);
    body->type_index = typeIndex;
    body->owner_slot = (uint8_t)ownerSlot;
    body->side = (int8_t)side;
    dcb_MakeOfType(body, typeIndex);
    // Inactive until the player is set up; player_initPlayer wakes it.
    body->flags |= DCB_PLAYER_BODY | DCB_INACTIVE;
    body->team = 1;
    aiteam_AddPerson(1, body);
    body->char_class = (int8_t)charClass;
    // The local player's body on easy or hard outside network games.
    dcb_RaiseHealthToMax(body);
    return body;
}

void dcb_ReadyTransform(Dcb* o)
{
    const FixedMatrix& m = o->transform;
    const int built = m.m[0][0] || m.m[0][1] || m.m[0][2];
    if (!(o->flags & DCB_STATIC) || !built) move_BuildTransform(o);
}

static void Transformed(FixedVec* out, Dcb* o, const int32_t p[3])
{
    dcb_ReadyTransform(o);
    const FixedVec v = { p[0], p[1], p[2] };
    math_TransformPoint(&o->transform, &v, out);
}

// A model node's point, or null when the model has no such node.
static const int32_t* NodePoint(const ModelHeader* m, int32_t node)
{
    return m && m->nodes && node > 0 && node < m->nodeCount ? m->nodes[node].pos : nullptr;
}

// Position plus an offset, held inside the world's range.
static void Offset(FixedVec* out, const Dcb* o, int64_t dx, int64_t dy, int64_t dz)
{
    const int64_t v[3] = { o->place.x + dx, o->place.y + dy, o->place.z + dz };
    int32_t w[3];
    for (int k = 0; k < 3; k++)
        w[k] = v[k] > INT32_MAX ? INT32_MAX : v[k] < INT32_MIN ? INT32_MIN : (int32_t)v[k];
    *out = { w[0], w[1], w[2] };
}

Dcb* dcb_RidesOn(const Dcb* o)
{
    return o && o->def && o->def->kind == ITEM_VEHICLE && !o->mounted_on ? o->support : nullptr;
}

int32_t dcb_GetAimPoint(FixedVec* out, Dcb* o)
{
    const FixedVec& b = o->body_offset;
    if (o->def && o->def->kind == ITEM_PERSON) {
        // The point wanders over the body so that a burst spreads.
        const uint32_t w = (uint32_t)(WorldTick.tickCount + 36u * (uint32_t)o->mission_id) & 0xFF;
        const int64_t jx = ((int64_t)(w & 0x60) - 64) * 64, jy = ((int64_t)(w & 0x60) - 32) * 64;
        if (w & 0x80)
            Offset(out, o, b.x / 4 + jx, b.y / 4 + jy, b.z / 2);
        else
            Offset(out, o, b.x / 2 + jx, b.y / 2 + jy, b.z);
        return 4;
    }
    const ModelHeader* m = o->model ? o->model : (o->flags & DCB_NOT_ALIVE) ? o->husk_model : nullptr;
    if (!m) {
        Offset(out, o, 0, 0, 0);
        return 3;
    }
    if (const int32_t* p = o->def ? NodePoint(m, o->def->target_node) : nullptr) {
        Transformed(out, o, p);
        return 1;
    }
    const int32_t c[3] = { o->centre.x, o->centre.y, o->centre.z };
    Transformed(out, o, c);
    return 2;
}

int32_t dcb_GetLookPoint(FixedVec* out, Dcb* o)
{
    const FixedVec& b = o->body_offset;
    if (o->def && o->def->kind == ITEM_PERSON) {
        Offset(out, o, b.x / 4, b.y / 4, b.z / 2);
        return 1;
    }
    if (o->model) {
        if (const int32_t* p = o->def ? NodePoint(o->model, o->def->look_node) : nullptr) {
            Transformed(out, o, p);
            return 1;
        }
        Offset(out, o, 0, 0, 0xC000);
        return 2;
    }
    Offset(out, o, 0, 0, 0);
    return 3;
}

void dcb_MarkDirty(Dcb* object)
{
    if (!object) return;
    object->dirty = 0;
    object->dirty = 1;
}

void dcb_ClearDirty(Dcb* object)
{
    if (object) object->dirty = 0;
}

ItemAiData* dcb_AllocAiData(Dcb* object)
{
    if (!object) return nullptr;
    for (ItemAiData& r : AiDataPool) {
        if (r.owner) continue;
        memset(&r, 0, sizeof r);
        ai_ClearExtra(&r);
        r.owner = object;
        r.nav_node[0] = r.nav_node[1] = -1;
        object->ai_data = &r;
        ai_GetBrain(object);
        aiteam_AddPerson((object->flags & DCB_PLAYER_BODY) ? 1 : object->team, object);
        return &r;
    }
    return nullptr;
}

int world_GroupTaken(int32_t n)
{
    if (n <= 0 || n >= WORLD_GROUPS) return 0;
    return (int)(s_groups[n / 32] >> (n % 32) & 1);
}

void world_TakeGroup(int32_t n)
{
    if (n > 0 && n < WORLD_GROUPS) s_groups[n / 32] |= 1u << (n % 32);
}

int32_t world_NewGroup()
{
    for (int32_t n = 1; n < WORLD_GROUPS; n++) {
        if (world_GroupTaken(n)) continue;
        world_TakeGroup(n);
        return n;
    }
    return 0;
}

static bool TeamIndexOk(int32_t team)
{
    return team >= 0 && team < WORLD_TEAMS;
}

void world_CountPoolsAlive(int32_t alive[64])
{
    if (!OItems) return;
    const struct
    {
        Dcb* pool;
        int32_t used;
    } pools[] = { { DItems, DItemCount }, { OItems, OItemCount }, { MItems, MItemCount } };
    for (const auto& p : pools)
        for (int32_t i = 0; i < p.used; i++) {
            const Dcb& o = p.pool[i];
            if (!(o.flags & DCB_NOT_ALIVE) && o.hit_points > 0 && TeamIndexOk(o.team)) alive[o.team]++;
        }
}

void world_CountTeams()
{
    for (TeamRecord& t : TeamRecords)
        t.membersAtStart = t.generation = 0;
    if (OItems) {
        const struct
        {
            Dcb* pool;
            int32_t used;
        } pools[] = { { DItems, DItemCount }, { OItems, OItemCount }, { MItems, MItemCount } };
        for (const auto& p : pools)
            for (int32_t i = 0; i < p.used; i++)
                if (TeamIndexOk(p.pool[i].team)) TeamRecords[p.pool[i].team].membersAtStart++;
    }
    TeamRecords[0].membersAtStart = 0;
    for (TeamRecord& t : TeamRecords)
        t.membersAlive = t.membersAtStart;
}

void world_Clear()
{
    move_ResetViewSteps();
    // Brains and teams go before the records that point at them.
    aiteam_DeleteAll();
    ai_DestroyAllBrains();
    mission_ClearHeader();
    if (OItems) memset(OItems, 0, sizeof(Dcb) * (size_t)DCB_TOTAL);
    mission_ClearTables();
    for (TeamRecord& t : TeamRecords)
        t = TeamRecord {};
    memset(AiDataPool, 0, sizeof AiDataPool);
    door_ClearParts();
    OItemCount = MItemCount = DItemCount = MarkerCount = 0;
    mission_ResetThinkPhase();
    memset(s_groups, 0, sizeof s_groups);
    world_ClearAreas();
    if (WorldClearFactsHook) WorldClearFactsHook();
    mission_SetName("No Name Loaded");
}

// ---- mission object primitives ----

Dcb* dcb_FindInPools(int32_t id, uint32_t pools)
{
    if (id == 0 || !OItems) return nullptr;
    const struct
    {
        uint32_t bit;
        Dcb* pool;
        int32_t capacity;
    } order[] = { { DCB_IN_PEOPLE, OItems, DCB_OITEMS }, { DCB_IN_MOVING, MItems, DCB_MITEMS },
        { DCB_IN_STATIC, DItems, DCB_DITEMS }, { DCB_IN_MARKERS, MarkerItems, DCB_MARKERS } };
    // Whole capacities: a slot above a used count can hold an object that a
    // spawn or clone put there.
    for (const auto& p : order) {
        if (!(pools & p.bit)) continue;
        for (int32_t i = 0; i < p.capacity; i++)
            if (p.pool[i].def && p.pool[i].mission_id == id) return &p.pool[i];
    }
    return nullptr;
}

static const uint32_t kPeopleMoving = DCB_IN_PEOPLE | DCB_IN_MOVING;
static const uint32_t kThreePools = DCB_IN_PEOPLE | DCB_IN_MOVING | DCB_IN_STATIC;

int dcb_IsAliveById(int32_t id)
{
    const Dcb* o = dcb_FindInPools(id, kThreePools);
    return o && !(o->flags & DCB_NOT_ALIVE);
}

int dcb_AlertLevelIsById(int32_t id, int32_t level)
{
    const Dcb* o = dcb_FindInPools(id, kPeopleMoving);
    return o && o->ai_data && o->ai_data->alert_level == level;
}

int dcb_LostHitPointsById(int32_t id, int32_t value)
{
    const Dcb* o = dcb_FindInPools(id, kPeopleMoving);
    return o && o->def && (int64_t)o->def->hp - value >= o->hit_points;
}

int dcb_HasHitPointsById(int32_t id, int32_t value)
{
    const Dcb* o = dcb_FindInPools(id, kPeopleMoving);
    return o && o->hit_points >= value;
}

int dcb_IsUndamagedById(int32_t id)
{
    const Dcb* o = dcb_FindInPools(id, kPeopleMoving);
    return o && o->def && o->hit_points >= o->def->hp;
}

// Walks the used part of the pools given (DCB_IN_*, in the order static,
// people, moving, markers) for the objects of a team; team 0 is nobody's.
template <typename F> static void ForTeam(int32_t team, uint32_t pools, F&& fn)
{
    if (team == 0 || !OItems) return;
    const struct
    {
        uint32_t bit;
        Dcb* pool;
        const int32_t* used;
        int32_t capacity;
    } order[] = { { DCB_IN_STATIC, DItems, &DItemCount, DCB_DITEMS },
        { DCB_IN_PEOPLE, OItems, &OItemCount, DCB_OITEMS },
        { DCB_IN_MOVING, MItems, &MItemCount, DCB_MITEMS },
        { DCB_IN_MARKERS, MarkerItems, &MarkerCount, DCB_MARKERS } };
    for (const auto& p : order) {
        if (!(pools & p.bit)) continue;
        const int32_t used = *p.used < p.capacity ? *p.used : p.capacity;
        for (int32_t i = 0; i < used; i++)
            if (p.pool[i].type_index && p.pool[i].team == team) fn(&p.pool[i]);
    }
}

void dcb_ForTeam(int32_t team, uint32_t pools, void (*fn)(Dcb* object, void* arg), void* arg)
{
    if (fn) ForTeam(team, pools, [&](Dcb* o) { fn(o, arg); });
}

int dcb_InAreaById(int32_t id, int32_t areaRow)
{
    const MissionArea* a = world_Area(areaRow);
    if (!a || id == 0 || !OItems) return 0;
    const struct
    {
        Dcb* pool;
        int32_t capacity;
    } pools[] = { { OItems, DCB_OITEMS }, { MItems, DCB_MITEMS } };
    for (const auto& p : pools)
        for (int32_t i = 0; i < p.capacity; i++) {
            const Dcb& o = p.pool[i];
            if (o.def && o.mission_id == id && world_PointInArea(a, o.place.x, o.place.y, o.place.z))
                return 1;
        }
    return 0;
}

// What a person carries: only a record of the pools counts, so a stale or
// foreign word never reads as an object.
static const Dcb* CarriedBy(const Dcb* person)
{
    const Dcb* c = person ? person->carried : nullptr;
    return c && dcb_NetIndex(c) >= 0 && c->type_index ? c : nullptr;
}

int dcb_CarriesTeamById(int32_t id, int32_t team)
{
    const Dcb* c = CarriedBy(dcb_FindInPools(id, DCB_IN_PEOPLE));
    return c && team != 0 && c->team == team;
}

void dcb_FollowPath(Dcb* o, int32_t pathGroup, int32_t start)
{
    ItemAiData* ai = o ? o->ai_data : nullptr;
    if (!ai) return;
    if (start == -1) start = ainode_NearestMarkerInGroup(o, pathGroup);
    if (o->def && o->def->kind == ITEM_PERSON) {
        if (ai->brain) ai_DropTask((AIBrain*)ai->brain);
        ainode_ReleaseOccupancy(o);
        if (o->mounted_on) {
            objclass_DismountGun(o, o->mounted_on);
            o->seat = nullptr;
            o->weapon_word = 0;
            o->class_word_c = 0;
            o->class_word_b5 = 0;
        }
        o->person.path_wait = 0;
    }
    ai->order_pending = 1;
    ai->path_group = pathGroup;
    ai->path_start = start;
    o->flags &= ~(0x8000000u | 0x4000u);
    aiveh_FollowPath(o, pathGroup, start);
}

void dcb_TeamFollowPath(int32_t team, int32_t pathGroup, int32_t start)
{
    ForTeam(team, kPeopleMoving, [&](Dcb* o) { dcb_FollowPath(o, pathGroup, start); });
}

// Hit points 0 and the event that kills: the class's own death path runs as
// for a round's blow, with no one to credit.
static void Kill(Dcb* o, int32_t event)
{
    o->hit_points = 0;
    RoundHit* hit = round_GetLastHit();
    hit->shooter = nullptr;
    hit->weaponStat = 0;
    if (o->def && o->def->kind == ITEM_PERSON) {
        o->damage_source = nullptr;
        o->class_words_b[2] = 0;
    }
    if (o->event_handler) o->event_handler(o, event, 0);
}

void dcb_KillTeam(int32_t team)
{
    ForTeam(team, kThreePools, [](Dcb* o) { Kill(o, DCBEV_HIT); });
}

void dcb_KillById(int32_t id)
{
    Dcb* o = dcb_FindInPools(id, kThreePools | DCB_IN_MARKERS);
    if (!o) return;
    Kill(o, dcb_NetIndex(o) >= DCB_FIRST_MARKER ? DCBEV_DESTROYED : DCBEV_HIT);
}

void dcb_RemoveTeam(int32_t team)
{
    if (!LocalServer) return;
    ForTeam(team, kThreePools | DCB_IN_MARKERS, [](Dcb* o) { server_RemoveObject(o); });
}

void dcb_RemoveById(int32_t id)
{
    if (!LocalServer) return;
    if (Dcb* o = dcb_FindInPools(id, kThreePools | DCB_IN_MARKERS)) server_RemoveObject(o);
}

void dcb_ApplyAiSettingToTeam(int32_t team, int32_t kind, int32_t value, int32_t second, int32_t third)
{
    const MissionActionRecord action = { 3, kind, value, second, third };
    ForTeam(team, kThreePools, [&](Dcb* o) { dcb_AiSetting(&action, o); });
}

void dcb_ApplyAiSettingInArea(
    int32_t side, int32_t kind, int32_t value, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    if (!OItems) return;
    const MissionActionRecord action = { side == 2 ? 12 : 13, kind, value, 0, 0 };
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index && o->side == side && xMin <= o->place.x && o->place.x <= xMax && yMin <= o->place.y
            && o->place.y <= yMax)
            dcb_AiSetting(&action, o);
    }
}

void dcb_ApplyAiSettingById(int32_t id, int32_t kind, int32_t value, int32_t second, int32_t third)
{
    Dcb* o = dcb_FindInPools(id, kThreePools);
    if (!o) return;
    const MissionActionRecord action = { 21, kind, value, second, third };
    dcb_AiSetting(&action, o);
    if ((o->flags & DCB_PLAYER_BODY) || !o->ai_data) return;
    if (kind == 5)
        o->ai_data->alert_level = 2;
    else if (kind == 6)
        o->ai_data->alert_level = 0;
    else if (kind == 22) {
        o->ai_data->alert_level = 1;
        o->ai_data->time[4] = 3720;
    }
}

void dcb_SetTeamSide(int32_t team, int32_t side)
{
    ForTeam(team, kThreePools, [&](Dcb* o) { o->side = (int8_t)side; });
}

// A person's brain leaves its AI team for the new one.
static void ChangeAiTeam(Dcb* o, int32_t newTeam)
{
    AIBrain* brain = o->ai_data ? (AIBrain*)o->ai_data->brain : nullptr;
    if (!brain) return;
    if (brain->team) aiteam_RemoveMember(brain->team, brain);
    if (newTeam != 0) aiteam_AddPerson(newTeam, o);
}

static bool TeamNumberOk(int32_t team)
{
    return team >= 0 && team < WORLD_TEAMS;
}

void dcb_ChangeTeam(int32_t team, int32_t newTeam)
{
    if (!TeamNumberOk(newTeam)) return;
    ForTeam(team, kThreePools, [&](Dcb* o) {
        if (dcb_NetIndex(o) < DCB_FIRST_MITEM) {
            // Only the living change sides; the dead stay counted where they fell.
            if (o->flags & DCB_NOT_ALIVE) return;
            ChangeAiTeam(o, newTeam);
        }
        o->team = (int16_t)newTeam;
    });
    world_CountTeamAlive();
}

// The first keyed marker with the key; null when none has it.
static Dcb* KeyedMarker(int32_t key)
{
    if (!MarkerItems) return nullptr;
    const int32_t used = MarkerCount < DCB_MARKERS ? MarkerCount : DCB_MARKERS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* m = &MarkerItems[i];
        if (m->type_index && m->def && m->def->id == ITEM_KEYED_MARKER && m->class_words_b[0] == key)
            return m;
    }
    return nullptr;
}

Dcb* dcb_FindKeyedMarker(int32_t key)
{
    return KeyedMarker(key);
}

// One object put at the marker, its previous place too, so nothing reads the
// jump as a move through the world; a person takes the marker's indoors flag
// and starts a clean motion there.
static void PutAtMarker(Dcb* o, const Dcb* m)
{
    o->place = m->place;
    o->prev_place = m->place;
    o->flags &= ~DCB_STATIC;
    if (dcb_NetIndex(o) < DCB_FIRST_MITEM) o->flags = (o->flags & ~DCB_INDOORS) | (m->flags & DCB_INDOORS);
    move_BuildTransform(o);
    world_UpdateBuildingCover(o);
    if (dcb_NetIndex(o) < DCB_FIRST_MITEM && o->def && o->def->kind == ITEM_PERSON) org_ResetMotion(o, 0);
}

void dcb_TeleportTeamToMarker(int32_t team, int32_t key)
{
    const Dcb* m = team != 0 ? KeyedMarker(key) : nullptr;
    if (!m) return;
    ForTeam(team, kThreePools, [&](Dcb* o) { PutAtMarker(o, m); });
    world_RebuildNearLists();
}

void dcb_FollowPathById(int32_t id, int32_t pathGroup, int32_t start)
{
    dcb_FollowPath(dcb_FindInPools(id, kPeopleMoving), pathGroup, start);
}

void dcb_PickUp(Dcb* carrier, Dcb* object)
{
    if (!carrier || !object) return;
    carrier->carried = object;
    object->link = carrier;
    object->flags |= DCB_INACTIVE;
    const int32_t id = object->def ? object->def->id : 0;
    if ((id == 4091 || id == 4093 || id == 4095) && object->def) {
        // A game-mode flag: its marks on the ground go, it moves with its
        // carrier, and the game's rules hear of it (the "taken" message and
        // the flag's state to every player). On a network server its return
        // countdown starts from the host's setting.
        scar_RemoveObjectDecals(object);
        object->move_fn = object->def->move_fn;
        object->move_word = 0;
        if (LocalServer) {
            if (NetGame) object->class_words_b[2] = flag_ReturnTime();
            server_FlagTaken(carrier, object);
        }
    } else if (SoundTrigger* pickup = snd_FindTrigger("ITEM_PICKUP")) {
        const FixedVec at = { carrier->place.x, carrier->place.y, carrier->place.z };
        snd_PlayAtObject(pickup, &at, carrier);
    }
    svclog_Add("dcb_PickUp %d %d", (int)dcb_NetIndex(carrier), (int)dcb_NetIndex(object));
}

void dcb_TryPickUp(Dcb* carrier, Dcb* object)
{
    if (!carrier || !object || !object->def || object->link) return;
    if (NetGame && !LocalServer) return;
    dcb_PickUp(carrier, object);
}

void dcb_Drop(Dcb* carrier)
{
    Dcb* o = carrier ? carrier->carried : nullptr;
    if (!o) return;
    carrier->carried = nullptr;
    if (o->link == carrier) o->link = nullptr;
    o->flags = (o->flags & ~(DCB_INACTIVE | DCB_INDOORS)) | (carrier->flags & DCB_INDOORS);
    // Thrown up or down as the carrier looks: the sine of its pitch (2^22 a
    // unit) shifted to a 16.16 speed.
    int32_t sine, cosine;
    math_SinCos(carrier->place.pitch, &sine, &cosine);
    o->velocity = FixedVec { 0, 0, sine >> 12 };
    o->move_word = 0;
    o->bounce_count = 16;
    o->move_fn = move_Fall;
    o->place.yaw = carrier->place.yaw + 0x40000000u;
    o->place.x = carrier->place.x;
    o->place.y = carrier->place.y;
    o->place.z = (int32_t)std::min<int64_t>((int64_t)carrier->place.z + 0x4000, INT32_MAX);
    memcpy(o->region_entries, carrier->region_entries, sizeof o->region_entries);
    world_UpdateBuildingCover(o);
    if (o->def && o->def->interrupt_sound_id[0])
        snd_PlayAtPos(o->def->interrupt_sound_id, carrier->place.x, carrier->place.y, carrier->place.z);
    if (NetGame && LocalServer) server_SendFlagState(o);
}

int dcb_ReturnHome(Dcb* o)
{
    // The flag rules' tests read who was sent home.
    svclog_Add("dcb_ReturnHome %d", (int)dcb_NetIndex(o));
    const ItemAiData* ai = o ? o->ai_data : nullptr;
    if (!ai) return 0;
    if (o->place.x == ai->home.x && o->place.y == ai->home.y && o->place.z == ai->home.z
        && o->place.yaw == ai->home_yaw)
        return 0;
    const int32_t dx = std::abs(o->place.x - ai->home.x), dy = std::abs(o->place.y - ai->home.y);
    const int32_t dz = std::abs(o->place.z - ai->home.z);
    int moved = 0;
    // Close enough counts as home: a flag nudged by a touch is not put back.
    if (math_FastDistance(dx, dy, 0) > 2 * 0x10000 || dz > 2 * 0x10000) {
        o->place.x = ai->home.x;
        o->place.y = ai->home.y;
        o->place.z = ai->home.z;
        o->place.yaw = ai->home_yaw;
        o->prev_place = o->place;
        o->velocity = FixedVec { 0, 0, 0 };
        move_BuildTransform(o);
        const FixedVec from = { o->place.x, o->place.y, o->place.z + 0x8000 };
        FixedVec to = { o->place.x, o->place.y, o->place.z - 0xA0000 };
        Dcb* below = coll_SegmentNearestObject(o, &from, &to, 1);
        o->support = below != o ? below : nullptr;
        moved = 1;
    }
    world_UpdateBuildingCover(o);
    if (NetGame && LocalServer) server_SendFlagState(o);
    return moved;
}

void dcb_SetSpeedById(int32_t id, int32_t kmh)
{
    if (Dcb* o = dcb_FindInPools(id, DCB_IN_MOVING | DCB_IN_STATIC)) dcb_WantSpeed(o) = world_KmhToSpeed(kmh);
}

void dcb_SetSideById(int32_t id, int32_t side)
{
    if (Dcb* o = dcb_FindInPools(id, kThreePools)) o->side = (int8_t)side;
}

void dcb_SetTeamById(int32_t id, int32_t team)
{
    Dcb* o = dcb_FindInPools(id, kThreePools);
    if (!o || !TeamNumberOk(team)) return;
    if (dcb_NetIndex(o) < DCB_FIRST_MITEM) ChangeAiTeam(o, team);
    o->team = (int16_t)team;
    world_CountTeamAlive();
}

void dcb_TeleportToMarker(int32_t id, int32_t key)
{
    Dcb* o = dcb_FindInPools(id, kThreePools);
    const Dcb* m = o ? KeyedMarker(key) : nullptr;
    if (!m) return;
    PutAtMarker(o, m);
    world_RebuildNearLists();
}

void dcb_TeamDoorEvent(int32_t team, int32_t event)
{
    ForTeam(team, DCB_IN_STATIC | DCB_IN_MOVING, [&](Dcb* o) {
        if (o->event_handler == objclass_DoorEvent) objclass_DoorEvent(o, event, 0);
    });
}

void dcb_MountNearestGunById(int32_t id)
{
    Dcb* o = dcb_FindInPools(id, DCB_IN_PEOPLE);
    if (o && !o->mounted_on) objclass_MountNearestGun(o);
}

void dcb_SetPreferredIdById(int32_t id, int32_t value)
{
    if (Dcb* o = dcb_FindInPools(id, kPeopleMoving)) o->mission_words[1] = (int16_t)value;
}

void dcb_SetOnlyIdById(int32_t id, int32_t value)
{
    if (Dcb* o = dcb_FindInPools(id, kPeopleMoving)) o->mission_words[0] = (int16_t)value;
}

void dcb_SetPreferredTeamById(int32_t id, int32_t value)
{
    if (Dcb* o = dcb_FindInPools(id, kPeopleMoving)) o->mission_words[3] = (int16_t)value;
}

void dcb_SetOnlyTeamById(int32_t id, int32_t value)
{
    if (Dcb* o = dcb_FindInPools(id, kPeopleMoving)) o->mission_words[2] = (int16_t)value;
}

void dcb_SetTeamPreferredId(int32_t team, int32_t value)
{
    ForTeam(team, kPeopleMoving, [&](Dcb* o) { o->mission_words[1] = (int16_t)value; });
}

void dcb_SetTeamOnlyId(int32_t team, int32_t value)
{
    ForTeam(team, kPeopleMoving, [&](Dcb* o) { o->mission_words[0] = (int16_t)value; });
}

void dcb_SetTeamPreferredTeam(int32_t team, int32_t value)
{
    ForTeam(team, kPeopleMoving, [&](Dcb* o) { o->mission_words[3] = (int16_t)value; });
}

void dcb_SetTeamOnlyTeam(int32_t team, int32_t value)
{
    ForTeam(team, kPeopleMoving, [&](Dcb* o) { o->mission_words[2] = (int16_t)value; });
}
