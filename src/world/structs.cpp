#include "world/structs.h"
#include "world/pathstep.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mission/event.h"
#include "mp/csaction.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "terrain/decal.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/roundhit.h"
#include "world/alarm.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/sight.h"
#include "world/tick.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

const int32_t UNIT = 0x10000;
const uint32_t DEGREE = 11930464u; // BinAngle of one degree
const uint32_t DCB_BROKEN_SECTION = 0x10000; // a tower section that broke off

// The part selection word of doors and targets: bit i selects door part i.
uint32_t& PartSelection(Dcb* o)
{
    return *reinterpret_cast<uint32_t*>(&o->class_block.class_word[0]);
}

void PlayAt(const char* trigger, int32_t x, int32_t y, int32_t z)
{
    if (trigger && trigger[0]) snd_PlayAtPos(trigger, x, y, z);
}

void PlayAtObject(const char* trigger, const Dcb* o)
{
    PlayAt(trigger, o->place.x, o->place.y, o->place.z);
}

void DeathSoundAndEffect(Dcb* o)
{
    if (!o->def) return;
    PlayAtObject(o->def->sounddeath, o);
    if (o->def->particledeath[0])
        part_SpawnEffectByName(o->def->particledeath, o->place.x, o->place.y, o->place.z, nullptr, nullptr);
}

void SetDeathTick(Dcb* o)
{
    if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
}

// basetime plus a random fraction of addtime (generator C).
int32_t PeriodicTimer(const Dcb* o)
{
    const int32_t base = o->def ? o->def->class_params[0] : 0;
    const int32_t add = o->def ? o->def->class_params[1] : 0;
    return base + (int32_t)(((int64_t)math_Random3() * add) >> 16);
}

// World position of model node k of the object (its point in model space
// through the object's placement); false without a model or such a node.
bool NodePosition(const Dcb* o, int32_t node, FixedVec* out)
{
    const ModelHeader* m = o->model;
    if (!m || !m->nodes || node < 0 || node >= m->nodeCount) return false;
    FixedMatrix place;
    const uint32_t scale = o->scale ? o->scale : (o->def ? o->def->scale : 0);
    if (scale)
        math_OrientToFixedMatrixScaled(&place, &o->place, (int32_t)scale);
    else
        math_OrientToFixedMatrix(&place, &o->place);
    const FixedVec local = { m->nodes[node].pos[0], m->nodes[node].pos[1], m->nodes[node].pos[2] };
    math_TransformPoint(&place, &local, out);
    return true;
}

// Every object of the people, moving and static pools whose x and y lie
// within the model's half width of the building and z within its half
// height gets 0 hit points (the building stays).
void ZeroHitPointsInBox(Dcb* building)
{
    const ModelHeader* m = building->model;
    if (!m) return;
    const int64_t hw = m->halfSize, hh = m->halfHeight;
    struct Pool
    {
        Dcb* base;
        int32_t used;
    };
    const Pool pools[3] = { { OItems, OItemCount }, { MItems, MItemCount }, { DItems, DItemCount } };
    for (const Pool& p : pools) {
        if (!p.base) continue;
        for (int32_t i = 0; i < p.used; i++) {
            Dcb* o = &p.base[i];
            if (o == building || o->type_index == 0) continue;
            if (llabs((int64_t)o->place.x - building->place.x) <= hw
                && llabs((int64_t)o->place.y - building->place.y) <= hw
                && llabs((int64_t)o->place.z - building->place.z) <= hh)
                o->hit_points = 0;
        }
    }
}

int32_t TowerParts(const Dcb* o)
{
    const int32_t n = o->def ? o->def->husk_sub_parts : 0;
    return n < TOWER_MAX_PARTS ? n : TOWER_MAX_PARTS;
}

// Damage of part k grows by the hit, held at 255; above 14 the part breaks
// off, once (a part already hidden does not break again).
void DamagePart(Dcb* o, int32_t k, const RoundHit* hit)
{
    uint8_t* d = tower_Damage(o, k);
    if (!d) return;
    const int32_t add = hit ? hit->damage : 0;
    const int32_t v = (int32_t)*d + (add > 0 ? add : 0);
    *d = (uint8_t)(v > 255 ? 255 : v);
    if (*d > TOWER_BREAK_DAMAGE && !(o->part_mask & (1u << k))) {
        tower_Break(o, k, hit);
        o->flags |= DCB_HUSK;
    }
}

// The door part record i of an object, null when it has none or the record
// belongs to another object.
DoorPart* DoorRecord(const Dcb* o, int32_t i)
{
    if (o->first_door < 0) return nullptr;
    DoorPart* p = door_Part(o->first_door + i);
    return p && p->object == o ? p : nullptr;
}

void DoorSound(Dcb* o, int32_t i, const char* trigger)
{
    if (!trigger || !trigger[0]) return;
    FixedVec at;
    if (!NodePosition(o, item_FirstDoorNode(o->def) + i, &at))
        at = FixedVec { o->place.x, o->place.y, o->place.z };
    PlayAt(trigger, at.x, at.y, at.z);
}

} // namespace

void obj_NullEvent(Dcb* o, int32_t, int32_t)
{
    if (o) o->think_timer = THINK_NEVER;
}

void obj_BuildingEvent(Dcb* o, int32_t, int32_t)
{
    if (!o) return;
    if (!LocalServer || (o->flags & DCB_NOT_ALIVE)) {
        o->think_timer = 1024;
        return;
    }
    if (o->hit_points > 0) return;
    scar_RemoveObjectDecals(o);
    ZeroHitPointsInBox(o);
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    o->think_timer = 1024;
}

// ---- doors and targets ----

void objclass_DoorEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    o->think_timer = DOOR_THINK_TICKS;
    if (!o->def || (event != DCBEV_OPEN && event != DCBEV_CLOSE && event != DCBEV_TOUCHED)) return;
    const int32_t doors = item_DoorCount(o->def);
    const uint32_t selected = PartSelection(o);
    for (int32_t i = 0; i < doors; i++) {
        if (event == DCBEV_TOUCHED && (i >= 32 || !(selected & (1u << i)))) continue;
        DoorPart* p = DoorRecord(o, i);
        if (!p) continue;
        const int32_t was = p->state;
        int32_t now = was;
        if (event == DCBEV_OPEN) {
            if (was == DOOR_CLOSED || was == DOOR_CLOSING) now = DOOR_OPENING;
        } else if (event == DCBEV_CLOSE) {
            if (was == DOOR_OPENING || was == DOOR_OPEN) now = DOOR_CLOSING;
        } else {
            if (was == DOOR_CLOSED) now = DOOR_OPENING;
            if (was == DOOR_OPEN) now = DOOR_CLOSING;
        }
        if (now == was) continue;
        p->state = now;
        DoorSound(o, i, now == DOOR_OPENING ? o->def->interrupt_sound_id : o->def->interrupt_sound_id2);
        if (LocalServer) {
            if (WorldHook.sendObjectPartState) WorldHook.sendObjectPartState(o, p->part);
        } else if (NetGame) {
            // The server decides: our door moves ahead of its answer, which
            // then sets the state everyone sees.
            client_SendPartStateRequest((uint16_t)dcb_NetIndex(o), (int16_t)now, (uint8_t)p->part);
        }
    }
}

int door_IsOpen(const Dcb* o)
{
    if (!o || !o->def || item_DoorCount(o->def) <= 0) return 0;
    const DoorPart* p = DoorRecord(o, 0);
    return p && p->state == DOOR_OPEN ? 1 : 0;
}

void obj_TargetEvent(Dcb* o, int32_t event, int32_t argument)
{
    if (!o) return;
    if (event != DCBEV_HIT) {
        objclass_DoorEvent(o, event, argument);
        return;
    }
    const RoundHit* hit = round_GetLastHit();
    const int32_t p = hit ? hit->part : 0;
    if (p < 1 || p > 30 || !o->def) return;
    // The part hit must name one of the object's own doors.
    const int32_t bit = p - item_FirstDoorNode(o->def);
    if (bit < 0 || bit >= item_DoorCount(o->def) || bit >= 32) return;
    const DoorPart* record = DoorRecord(o, p - 1);
    if (!record || record->state != DOOR_CLOSED) return;
    PartSelection(o) = 1u << bit;
    objclass_DoorEvent(o, DCBEV_TOUCHED, 0);
}

// ---- towers ----

uint8_t* tower_Damage(Dcb* tower, int32_t part)
{
    static_assert(8 + TOWER_MAX_PARTS + 1 <= sizeof(((Dcb*)nullptr)->work_storage), "one byte a part fits");
    if (!tower || part < 0 || part > TOWER_MAX_PARTS) return nullptr;
    return &tower->work_storage[8 + part];
}

void tower_RestoreSection(Dcb* o)
{
    if (!o || !o->def || o->def->event_handler != obj_TowerEvent || !(o->flags & DCB_BROKEN_SECTION)) return;
    o->event_handler = obj_NullEvent;
    o->move_fn = move_TowerSection;
}

void tower_SectionPush(int32_t shown, int32_t* tipPush, int32_t* speed)
{
    if (shown == 1) {
        *tipPush = 0xB60B600; // 16 degrees
        *speed = 4 * UNIT;
    } else if (shown == 2) {
        *tipPush = 0x16C16C0; // 2 degrees
        *speed = 2 * UNIT;
    } else {
        *tipPush = 0x1000000;
        *speed = UNIT;
    }
}

Dcb* tower_Break(Dcb* tower, int32_t k, const RoundHit* hit)
{
    const int32_t n = tower ? TowerParts(tower) : 0;
    if (!tower || k < 0 || k > n || !MItems) return nullptr;
    FixedVec at;
    if (!NodePosition(tower, k, &at)) at = FixedVec { tower->place.x, tower->place.y, tower->place.z };
    Dcb* s = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    if (s) {
        const int32_t ownIndex = s->removed_index;
        memset(s, 0, sizeof *s);
        s->removed_index = ownIndex;
        s->type_index = tower->type_index;
        s->def = tower->def;
        s->model = tower->model;
        s->husk_model = tower->husk_model;
        s->final_husk_model = tower->final_husk_model;
        s->scale = tower->scale;
        s->radius = tower->radius;
        s->team = tower->team;
        s->side = tower->side;
        s->first_door = -1;
        s->owner_slot = 255;
        s->event_handler = obj_NullEvent;
        s->move_fn = move_TowerSection;
        s->move_word = 0;
        s->hit_points = 20;
        s->flags = DCB_NOT_ALIVE | DCB_HUSK | DCB_BROKEN_SECTION;
        s->place = Orient { at.x, at.y, at.z, tower->place.yaw, tower->place.pitch, tower->place.roll };
        s->prev_place = s->place;
        s->part_mask = tower->part_mask | ((1u << k) - 1u);
        s->work_storage[1] = (uint8_t)k; // lowest part
        int32_t shown = 0;
        for (int32_t part = k; part < n; part++)
            if (!(s->part_mask & (1u << part))) shown++;
        int32_t push = 0, speed = 0;
        tower_SectionPush(shown, &push, &speed);
        // One section in two spins the other way.
        static uint32_t sections;
        s->work_storage[0] = (sections++ & 1) ? 0xF0 : 0;
        s->class_block.class_word[6] = 0; // tip speed
        s->class_block.class_word[7] = push; // tip push
        const uint32_t turn = (uint32_t)((int32_t)(math_Random3() % 20) - 10) * DEGREE;
        const uint32_t heading = (hit ? (uint32_t)hit->orient[0] : tower->place.yaw) + turn;
        int32_t sine = 0, cosine = 0;
        math_SinCos(heading, &sine, &cosine);
        s->velocity.x = (int32_t)(((int64_t)speed * cosine) >> 22);
        s->velocity.y = (int32_t)(((int64_t)speed * sine) >> 22);
        s->velocity.z = 0;
        s->think_timer = THINK_NEVER;
        part_SpawnEffectByName("Effect_FlashPop", at.x, at.y, at.z, nullptr, nullptr);
    }
    for (int32_t part = k; part < n; part++)
        tower->part_mask |= 1u << part;
    polytrn_AddScorchMark(0, tower->place.x, tower->place.y, 2 * tower->radius, 2 * tower->radius);
    return s;
}

void obj_TowerEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    const int32_t n = TowerParts(o);
    const RoundHit* hit = event == DCBEV_HIT ? round_GetLastHit() : nullptr;
    const int32_t k = hit ? hit->part : 0;
    if (!LocalServer && event == DCBEV_HIT) {
        if (k > 0 && k <= n) DamagePart(o, k, hit);
        o->think_timer = 32;
        return;
    }
    if (o->flags & DCB_NOT_ALIVE) {
        o->think_timer = 1024;
        return;
    }
    if (event == DCBEV_HIT) {
        if (k > n) {
            o->think_timer = 32;
            return;
        }
        if (k > 0) DamagePart(o, k, hit);
    }
    bool standing = n == 0;
    for (int32_t part = n - 1; part >= 1 && !standing; part--)
        if (*tower_Damage(o, part) < TOWER_BREAK_DAMAGE) standing = true;
    if (standing) {
        o->hit_points = 100;
        o->flags &= ~DCB_NOT_ALIVE;
        o->think_timer = 32;
    } else {
        // Only the server tells the others.
        if (LocalServer) server_SendObjectDestroy(o, -1);
        o->flags |= DCB_NOT_ALIVE;
        o->think_timer = 1024;
        o->hit_points = 0;
    }
    if (event == DCBEV_THINK && o->def && o->def->interrupt_sound_id[0]) {
        PlayAtObject(o->def->interrupt_sound_id, o);
        o->think_timer = PeriodicTimer(o);
    }
}

// ---- the capture flag ----

int32_t flag_ReturnTime()
{
    const int32_t t = GameSettings.flagreturntime;
    return t < 5 ? FLAG_RETURN_DEFAULT : t;
}

int flag_AtHome(const Dcb* f)
{
    if (!f || !f->ai_data) return 0;
    const ItemAiData* ai = f->ai_data;
    const int32_t dx = abs(f->place.x - ai->home.x), dy = abs(f->place.y - ai->home.y);
    const int32_t dz = abs(f->place.z - ai->home.z);
    return math_FastDistance(dx, dy, 0) <= 2 * UNIT && dz <= 2 * UNIT;
}

void obj_FlagEvent(Dcb* f, int32_t, int32_t)
{
    if (!f) return;
    if (!LocalServer) {
        f->think_timer = THINK_NEVER;
        return;
    }
    int32_t& counter = f->class_words_b[2];
    int32_t& lastX = f->class_block.class_word[1];
    int32_t& lastY = f->class_block.class_word[2];
    const int home = flag_AtHome(f);
    const Dcb* on = f->support;
    const bool onLoose = on && (!on->def || on->def->kind == ITEM_VEHICLE);
    const bool still = f->place.x == lastX && f->place.y == lastY;
    if ((!home && onLoose) || (still && !home))
        counter--;
    else
        counter = flag_ReturnTime();
    if (counter < 1) {
        for (int32_t i = 0; OItems && i < OItemCount; i++) {
            Dcb* p = &OItems[i];
            if (p->type_index == 0 || p->carried != f) continue;
            dcb_Drop(p);
        }
        dcb_ReturnHome(f);
        // Every player reads that the flag went home (events 35, 36, 37 by
        // its item) and gets its state.
        server_FlagReturned(nullptr, f, f->place.x, f->place.y, f->place.z);
        counter = flag_ReturnTime();
    }
    lastX = f->place.x;
    lastY = f->place.y;
    f->think_timer = 62;
}

// ---- small destructibles and ambient sources ----

static void DebrisCloud(Dcb* o)
{
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    server_SendDebrisCloud(o, &at);
}

// The server's first two steps of a small destructible: while it has hit
// points it waits aliveTimer; when they run out it dies (decals gone, what
// its death does, flag 4) and is called again after dyingTimer. true when
// the call ended there; false once it is dead.
static bool LivingStep(Dcb* o, int32_t aliveTimer, int32_t dyingTimer, void (*onDeath)(Dcb*))
{
    if (o->flags & DCB_NOT_ALIVE) return false;
    if (o->hit_points > 0) {
        o->think_timer = aliveTimer;
        return true;
    }
    scar_RemoveObjectDecals(o);
    if (onDeath) onDeath(o);
    o->flags |= DCB_NOT_ALIVE;
    o->think_timer = dyingTimer;
    return true;
}

void obj_BarrelEvent(Dcb* o, int32_t, int32_t)
{
    if (!o || !LocalServer || LivingStep(o, 1920, 10, nullptr)) return;
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    server_SendDebris(o, &at, 10);
    server_RemoveObject(o);
}

void obj_ChargeEvent(Dcb* o, int32_t, int32_t)
{
    if (!o) return;
    if (!LocalServer) {
        o->think_timer = 1024;
        return;
    }
    if (LivingStep(o, 1024, 2, DebrisCloud)) return;
    o->think_timer = 1024;
    server_RemoveObject(o);
}

void obj_BombEvent(Dcb* o, int32_t, int32_t)
{
    if (!o) return;
    if (LocalServer && LivingStep(o, 32, 32, DebrisCloud)) return;
    o->think_timer = THINK_NEVER;
}

static void SmokeEffect(Dcb* o)
{
    part_SpawnEffectByName("Effect_Smoke", o->place.x, o->place.y, o->place.z, nullptr, nullptr);
}

void obj_SmokeEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    if (!LocalServer) {
        if (event == DCBEV_DESTROYED && !(o->flags & DCB_HUSK)) {
            scar_RemoveObjectDecals(o);
            SmokeEffect(o);
            o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        }
        o->think_timer = 1024;
        return;
    }
    if (LivingStep(o, 1920, 32, nullptr)) return;
    if (o->flags & DCB_HUSK) {
        o->think_timer = 1024;
        return;
    }
    SmokeEffect(o);
    server_SendObjectDestroy(o, o->last_hit_kind);
    o->flags |= DCB_HUSK;
    o->think_timer = 32;
}

void obj_AmbientSoundEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o || event != DCBEV_THINK) return;
    if (o->def) PlayAtObject(o->def->interrupt_sound_id, o);
    o->think_timer = PeriodicTimer(o);
}

// ---- generic destructibles with death effects ----

void obj_FindSupport(Dcb* o)
{
    if (!o || o->support) return;
    const FixedVec from = { o->place.x, o->place.y, o->place.z };
    FixedVec to = { o->place.x, o->place.y, o->place.z - 0xA0000 };
    Dcb* below = coll_SegmentNearestObject(o, &from, &to, 1);
    if (below && below != o) o->support = below;
}

// The client's side of a generic destructible: event 4 is its death.
static bool ClientDeath(Dcb* o, int32_t event)
{
    if (LocalServer) return false;
    if (event == DCBEV_DESTROYED && !(o->flags & DCB_HUSK)) {
        scar_RemoveObjectDecals(o);
        o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        SetDeathTick(o);
        DeathSoundAndEffect(o);
    }
    return true;
}

// The server's death of a generic destructible: flag 4 now, the clients
// told (flag 8) on the next call. true when the call ended here.
static bool ServerDeath(Dcb* o, int32_t aliveTimer)
{
    if (o->flags & DCB_NOT_ALIVE) return false;
    if (o->hit_points > 0) {
        o->think_timer = aliveTimer;
        return true;
    }
    scar_RemoveObjectDecals(o);
    o->flags |= DCB_NOT_ALIVE;
    o->think_timer = 32;
    SetDeathTick(o);
    server_ObjectKilled(o->damage_source, o);
    DeathSoundAndEffect(o);
    return true;
}

void obj_GenericDeathFxEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    if (ClientDeath(o, event)) {
        o->think_timer = 992;
        return;
    }
    if (ServerDeath(o, 1860)) return;
    if (o->flags & DCB_HUSK) {
        o->think_timer = 992;
        return;
    }
    server_SendObjectDestroy(o, o->last_hit_kind);
    o->flags |= DCB_HUSK;
    o->think_timer = 31;
}

// The looping sound of an alive "gnl2": its first loop trigger, timer 16;
// without one the timer is left to the caller.
static bool LoopSound(Dcb* o)
{
    void* loop = o->def ? o->def->soundloop_triggers[0] : nullptr;
    if (!loop) return false;
    if (WorldHook.setSoundEmitter) {
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        WorldHook.setSoundEmitter(o, loop, &at, 1, 10, 1.0f, 0xFFFF);
    }
    o->think_timer = 16;
    return true;
}

void obj_GenericLoopEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    if (ClientDeath(o, event)) {
        if (o->flags & DCB_NOT_ALIVE)
            o->think_timer = 1024;
        else
            LoopSound(o);
        return;
    }
    if (!(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0) {
        if (!LoopSound(o)) o->think_timer = 1920;
        return;
    }
    if (ServerDeath(o, 1920)) return;
    if (o->flags & DCB_HUSK) {
        o->think_timer = 1024;
        return;
    }
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    server_SendDebris(o, &at, 60);
    server_SendObjectDestroy(o, o->last_hit_kind);
    o->flags |= DCB_HUSK;
    o->think_timer = 32;
}

// ---- trees ----

namespace {

const int32_t TREE_EFFECTS = 150; // about this many effects cover a fallen tree
const uint8_t MATERIAL_FOLIAGE = 17;

BinAngle AngleOf(double y, double x)
{
    return (BinAngle)(int32_t)(int64_t)llround(atan2(y, x) * (2147483648.0 / 3.14159265358979323846));
}

// One effect of a falling tree at a polygon's centre, aimed away from where
// the blow came from (the object's previous place).
void TreeEffect(Dcb* o, const FixedVec& at, bool leaf)
{
    const Orient& from = o->prev_place;
    BinAngle yaw, pitch;
    if (from.x == 0 && from.y == 0 && from.z == 0 && from.yaw == 0 && from.pitch == 0 && from.roll == 0) {
        yaw = AngleOf((double)at.y - o->place.y, (double)at.x - o->place.x);
        pitch = 0x2CFFFFD3u;
    } else {
        const int64_t dx = (int64_t)at.x - from.x, dy = (int64_t)at.y - from.y, dz = (int64_t)at.z - from.z;
        const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        // Fast horizontal distance: the larger axis plus 5/16 of the smaller.
        const int64_t h = ax > ay ? ax + ay * 5 / 16 : ay + ax * 5 / 16;
        yaw = AngleOf((double)dy, (double)dx);
        pitch = AngleOf((double)dz, (double)h);
    }
    int32_t sy, cy, sp, cp;
    math_SinCos(yaw, &sy, &cy);
    math_SinCos(pitch, &sp, &cp);
    EffectSpawnRequest r = {};
    r.flags = EFFECT_DIRECTION_GIVEN;
    r.definition = leaf ? "Effect_TreeFoliageExp" : "Effect_TreeWoodExp";
    // Leaves stay with the tree; the loose pieces fly free.
    r.owner = leaf ? o : nullptr;
    r.position = at;
    // Sines are 1.0 = 1 << 22; the direction is 16.16.
    r.direction = FixedVec { (int32_t)((int64_t)cp * cy >> 28), (int32_t)((int64_t)cp * sy >> 28), sp >> 6 };
    part_SpawnEffect(&r, nullptr);
}

// Spreads the falling tree's effects over its polygons: every node's
// collision faces, walked in steps of total/150 polygons (in 1/256 of a
// polygon, so a small model takes several effects a polygon).
int32_t TreeFall(Dcb* o)
{
    const ModelHeader* m = o->model;
    const CollisionModel* c = m ? m->collision : nullptr;
    if (!c || !c->parts || c->partCount <= 0) return 0;
    int64_t total = 0;
    for (int32_t p = 0; p < c->partCount; p++)
        if (c->parts[p].faces && c->parts[p].vertices) total += c->parts[p].faceCount > 0 ? c->parts[p].faceCount : 0;
    if (total <= 0) return 0;
    dcb_ReadyTransform(o);
    int64_t step = total * 256 / TREE_EFFECTS;
    if (step < 1) step = 1;
    int32_t spawned = 0;
    int64_t walk = 0, before = 0; // walk in 1/256 polygon over the whole model
    for (int32_t p = 0; p < c->partCount; p++) {
        const CollisionPart& part = c->parts[p];
        if (!part.faces || !part.vertices || part.faceCount <= 0) continue;
        const int64_t end = (before + part.faceCount) * 256;
        for (; walk < end; walk += step) {
            const CollisionFace& f = part.faces[(walk >> 8) - before];
            int64_t sum[3] = { 0, 0, 0 };
            bool bad = false;
            for (int k = 0; k < 3; k++) {
                const int16_t v = f.vertex[k];
                if (v < 0 || v >= part.vertexCount) {
                    bad = true;
                    break;
                }
                sum[0] += part.vertices[v].x;
                sum[1] += part.vertices[v].y;
                sum[2] += part.vertices[v].z;
            }
            if (bad) continue;
            // Collision corners are in 1/256 of a unit.
            const FixedVec local = { (int32_t)(sum[0] * 256 / 3), (int32_t)(sum[1] * 256 / 3),
                (int32_t)(sum[2] * 256 / 3) };
            FixedVec at;
            math_TransformPoint(&o->transform, &local, &at);
            TreeEffect(o, at, f.material == MATERIAL_FOLIAGE);
            spawned++;
        }
        before += part.faceCount;
    }
    return spawned;
}

void TreeDown(Dcb* o)
{
    TreeFall(o);
    scar_RemoveObjectDecals(o);
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    SetDeathTick(o);
    o->think_timer = 992;
    polytrn_AddScorchMark(0, o->place.x, o->place.y, 2 * o->radius, 2 * o->radius);
}

} // namespace

int32_t tree_SpreadFallEffects(Dcb* o)
{
    return o ? TreeFall(o) : 0;
}

void obj_TreeEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    if (event == DCBEV_THINK) {
        if (o->def && o->def->interrupt_sound_id[0]) {
            PlayAtObject(o->def->interrupt_sound_id, o);
            o->think_timer = ((math_Random3() >> 14) + 5) * 62;
        } else {
            o->think_timer = 992;
        }
    }
    // A fallen tree stays down; its destroy message went out when it fell.
    if (o->flags & DCB_NOT_ALIVE) return;
    if (!LocalServer) {
        if (event == DCBEV_DESTROYED) TreeDown(o);
        return;
    }
    if (o->hit_points > 0) return;
    server_SendObjectDestroy(o, o->last_hit_kind);
    TreeDown(o);
}

// ---- collapsing buildings and cranes ----

namespace {

const int32_t COLLAPSE_STEPS = 64; // of 8 ticks each
const int32_t COLLAPSE_ALARM_HALF = 500;

// The collapse counter of a "bld2" or "cran".
int32_t& CollapseCounter(Dcb* o)
{
    return o->class_block.class_word[0];
}

// The model's name: the definition's graphic file without its extension.
bool ModelNamed(const Dcb* o, const char* name)
{
    if (!o || !o->def || !o->model) return false;
    char base[sizeof o->def->graphic];
    str_Copy(base, sizeof base, o->def->graphic);
    if (char* dot = strrchr(base, '.')) *dot = 0;
    return str_ICmp(base, name) == 0;
}

// A crane base ("scrane") and its boom ("scrane2") stand at the same x and y
// and keep each other as partner.
void LinkCrane(Dcb* o)
{
    if (o->work_ptr || !MItems) return;
    const char* other = ModelNamed(o, "scrane") ? "scrane2" : ModelNamed(o, "scrane2") ? "scrane" : nullptr;
    if (!other) return;
    for (int32_t i = 0; i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* p = &MItems[i];
        if (p == o || p->type_index == 0 || p->place.x != o->place.x || p->place.y != o->place.y) continue;
        if (!ModelNamed(p, other)) continue;
        o->work_ptr = p;
        p->work_ptr = o;
        return;
    }
}

// The base's fall drops its boom.
void DropBoom(Dcb* o, bool crane)
{
    if (!crane || !ModelNamed(o, "scrane") || !o->work_ptr) return;
    Dcb* boom = static_cast<Dcb*>(o->work_ptr);
    boom->move_fn = move_CraneBoomFall;
    boom->move_word = 0;
    boom->velocity = FixedVec { 0, 0, 0 };
    boom->flags &= ~DCB_STATIC;
}

void StopUpEffects(Dcb* o, bool crane)
{
    if (!crane && o->def && o->def->ups_pfx[0]) part_StopObjectEffectsByName(o, o->def->ups_pfx);
}

// The death effect along the four sides of the model's ground rectangle,
// spaced by side / max(2, side / 6.0).
void FootprintEffects(Dcb* o)
{
    if (!o->def || !o->def->particledeath[0] || !o->model) return;
    const int64_t half = o->model->halfSize;
    const int64_t side = 2 * half;
    int64_t pieces = side / (6 * UNIT);
    if (pieces < 2) pieces = 2;
    const int64_t gap = side / pieces;
    if (gap <= 0) return;
    int32_t s, c;
    math_SinCos(o->place.yaw, &s, &c);
    auto at = [&](int64_t lx, int64_t ly) {
        // Sines are 1.0 = 1 << 22.
        const int32_t x = (int32_t)(o->place.x + ((lx * c - ly * s) >> 22));
        const int32_t y = (int32_t)(o->place.y + ((lx * s + ly * c) >> 22));
        part_SpawnEffectByName(o->def->particledeath, x, y, o->place.z, nullptr, nullptr);
    };
    for (int64_t d = 0; d < side; d += gap) {
        at(-half + d, -half);
        at(half, -half + d);
        at(half - d, half);
        at(-half, half - d);
    }
}

void CollapseEvent(Dcb* o, int32_t event, bool crane, int32_t argument)
{
    if (crane) LinkCrane(o);
    int32_t& counter = CollapseCounter(o);
    if (event == DCBEV_DESTROYED && (argument & 1) && !(o->flags & DCB_NOT_ALIVE)) {
        // Fallen before this copy joined (argument 1): the rubble stands as
        // the server's does, the server's scorch marks under it, and neither
        // the collapse nor a crane's boom fall is played again.
        o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        o->hit_points = 0;
        SetDeathTick(o);
        counter = COLLAPSE_STEPS;
        StopUpEffects(o, crane);
    } else if (event == DCBEV_DESTROYED) {
        if (!(o->flags & DCB_NOT_ALIVE)) {
            if (o->def) PlayAtObject(o->def->sounddeath, o);
            scar_RemoveObjectDecals(o);
            o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
            o->hit_points = 0;
            SetDeathTick(o);
            counter = 0;
            StopUpEffects(o, crane);
            DropBoom(o, crane);
        }
    } else if (!(o->flags & DCB_NOT_ALIVE)) {
        if (o->hit_points > 0) {
            if (event == DCBEV_THINK) {
                if (o->def) PlayAtObject(o->def->interrupt_sound_id, o);
                o->think_timer = crane ? (math_Random3() >> 14) * 62 + 310 : ((math_Random3() >> 14) + 5) * 64;
            } else if (LocalServer) {
                o->think_timer = 1920;
            }
            return;
        }
        if (!LocalServer) return;
        if (o->def) PlayAtObject(o->def->sounddeath, o);
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        for (int i = 0; i < AMMO_NAMED_KZ; i++)
            if (strcmp(AmmoNamedKillZones[i], "kz_OrganicBlast") == 0 || strcmp(AmmoNamedKillZones[i], "kz_MItemBlast") == 0)
                round_AddImpact(AmmoKillZones[i], &at, o, 0, 0.0f);
        scar_RemoveObjectDecals(o);
        server_SendObjectDestroy(o, 0);
        server_ObjectKilled(o->damage_source, o);
        o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        SetDeathTick(o);
        o->think_timer = 16;
        counter = 0;
        StopUpEffects(o, crane);
        DropBoom(o, crane);
        return;
    }
    // Dead: 64 steps of 8 ticks; dust along the footprint and an alarm at
    // the first, the scorch once the dust has had its time.
    if (counter < 0) counter = 0;
    if (counter < COLLAPSE_STEPS) {
        if (counter == 0) {
            FootprintEffects(o);
            world_RaiseAlarm(o->place.x, o->place.y, o->place.z, COLLAPSE_ALARM_HALF, 0, 0, 0, nullptr);
        }
        // The death tick is already set when the object died, so the
        // scorch goes down once, when the dust has had eight steps.
        if (counter == 8) {
            polytrn_AddScorchMark(0, o->place.x, o->place.y, 2 * o->radius, 2 * o->radius);
            polytrn_AddScorchByKind(o->place.x, o->place.y, crane ? 0 : 7);
        }
        counter++;
        o->think_timer = 8;
        return;
    }
    o->flags |= DCB_HUSK;
    SetDeathTick(o);
    o->think_timer = 64;
}

} // namespace

void obj_CollapseEvent(Dcb* o, int32_t event, int32_t argument)
{
    if (o) CollapseEvent(o, event, false, argument);
}

void obj_CraneEvent(Dcb* o, int32_t event, int32_t argument)
{
    if (o) CollapseEvent(o, event, true, argument);
}

// ---- the locomotive ----

namespace {

const char* const LOCO_START_SOUND = "LOCO_START";

bool LocalPlayerPresent()
{
    return LocalPlayer.body != nullptr;
}

} // namespace

void obj_LocoEvent(Dcb* o, int32_t, int32_t)
{
    if (!o) return;
    if (!LocalServer) {
        if (LocalPlayerPresent()) move_RefreshLoopSounds(o);
        o->think_timer = 16;
        return;
    }
    if (o->flags & DCB_NOT_ALIVE) {
        scar_RemoveObjectDecals(o);
        o->flags |= DCB_HUSK;
        SetDeathTick(o);
        o->think_timer = 1024;
        return;
    }
    if (o->hit_points < 1) {
        scar_RemoveObjectDecals(o);
        o->flags |= DCB_NOT_ALIVE;
        dcb_WantSpeed(o) = 0;
        const FixedVec at = { o->place.x, o->place.y, o->place.z + UNIT };
        server_SendDebris(o, &at, 60);
        o->think_timer = 16;
        return;
    }
    // The marker handling only: the locomotive keeps to its track.
    int32_t distance = 0, radius = 0;
    if (!obj_PathStep(o, nullptr, &distance, &radius, nullptr)) {
        if (o->ai_data) o->ai_data->path_group = 0;
    } else {
        obj_PathReached(o, distance, radius);
    }
    const int32_t was = dcb_WantSpeed(o);
    dcb_WantSpeed(o) = o->team >= 0 && o->team < WORLD_TEAMS ? TeamRecords[o->team].trainSpeed : 0;
    if (was == 0 && dcb_WantSpeed(o) != 0 && LocalPlayerPresent()) {
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        server_SendSoundAt(LOCO_START_SOUND, &at);
    }
    o->think_timer = 64;
    if (LocalPlayerPresent()) move_RefreshLoopSounds(o);
}
