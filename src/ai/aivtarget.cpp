#include "ai/aivtarget.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/aivbrain.h"
#include "ai/aiveffect.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/objclass.h"
#include "world/sight.h"
#include "world/targetscan.h"

int32_t AivehShotHeight;

enum : uint32_t
{
    AIOPT_ANY_SIDE = 0x200, // may target side 0 and its own side
    TWO_UNITS = 0x20000,
};

static uint32_t Options(const Dcb* o)
{
    return o->ai_data ? o->ai_data->options : 0;
}

static bool HeloDefinition(const Dcb* o)
{
    const AiVehicleBrain* b = aiveh_Brain(o);
    return b && b->def->type == AIDEF_HELO;
}

// 16.16 product keeping the middle 32 bits.
static int32_t Mul(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 16);
}

int32_t aiveh_Off256(uint32_t bearing, uint32_t heading)
{
    const int32_t r = (int32_t)((bearing - heading) >> 24);
    return r >= 128 ? 256 - r : r;
}

int32_t aiveh_TargetScore(int32_t F, int32_t rel, int32_t d, uint32_t flags, int32_t n)
{
    const int32_t angle = F > 0 ? (int32_t)((int64_t)(F - rel) * 65536 / F) : 0;
    const int32_t distance = d > 0 ? (int32_t)(100 * 65536 / d) : 100 * 65536;
    const int32_t flag = (flags & DCB_DECOY_BONUS) ? 6 * 65536 : 65536;
    // Each vehicle already aiming at it halves what is left of its appeal.
    const int32_t crowd = n <= 0 ? 65536 : n >= AIVEH_AIM_CAP ? 0 : 65536 - (65536 >> n);
    return Mul(Mul(Mul(angle, distance), flag), crowd);
}

// The top byte of a field and the half cone it gives in 256ths of a turn.
static int32_t TopByte(int32_t field)
{
    return (int32_t)((uint32_t)field >> 24);
}
static int32_t HalfCone(int32_t F)
{
    return (F | 2) >> 1;
}

struct Search
{
    Dcb* self;
    const AiVehicleBrain* brain;
    uint32_t options;
    Dcb* best;
    int32_t bestScore;
    Dcb* ordered; // the ordered target once it is seen
    bool orderedGone; // the ordered target was sensed but is not visible
};

// Sensing: F of the sensor that senses the candidate, or 0 when none does.
static int32_t Sensed(const Search& s, const Dcb* c, int32_t* rel, int32_t* d)
{
    const Dcb* v = s.self;
    const AiDef* def = s.brain->def;
    const int32_t dx = c->place.x - v->place.x, dy = c->place.y - v->place.y, dz = c->place.z - v->place.z;
    *rel = aiveh_Off256((uint32_t)aiveh_Bearing(dx, dy), v->place.yaw);
    *d = math_FastDistance(std::abs(dx), std::abs(dy), std::abs(dz)) >> 16;
    const int32_t radar = TopByte(def->radar_fov), view = TopByte(def->view_fov);
    if (*rel < HalfCone(radar) && *d <= (def->radar_dist >> 16) && *d <= (uint16_t)c->radar_signature) return radar;
    if (*rel < HalfCone(view) && *d <= (def->view_dist >> 16) && *d <= (uint16_t)c->heat_signature) return view;
    return 0;
}

static void Consider(Search& s, Dcb* c)
{
    if (!c || c->type_index == 0 || s.ordered) return;
    const int8_t side = s.self->side;
    const bool open = (s.options & AIOPT_ANY_SIDE) != 0;
    if ((c->side == 0 || c->side == side) && !open) return;
    if ((c->flags & DCB_NOT_ALIVE) || c->hit_points <= 0 || c == s.self) return;
    if (aiveh_AimCount(c) > AIVEH_AIM_CAP && !(s.brain->def->combat_flags & AICF_NO_CAP)) return;
    if (c->flags & DCB_NO_TARGET) return;
    int32_t rel, d;
    const int32_t F = Sensed(s, c, &rel, &d);
    if (F == 0) return;
    if (c == s.brain->ordered_target) {
        if (coll_ObjectsCanSee(s.self, c))
            s.ordered = c;
        else
            s.orderedGone = true;
        return;
    }
    const int32_t score = aiveh_TargetScore(F, rel, d, c->flags, aiveh_AimCount(c));
    if ((!s.best || score > s.bestScore) && coll_ObjectsCanSee(s.self, c)) {
        s.best = c;
        s.bestScore = score;
    }
}

static void Pass(Search& s, Dcb* pool, int32_t count, int32_t kind)
{
    for (int32_t i = 0; pool && i < count && !s.ordered; i++) {
        Dcb* c = &pool[i];
        if (c->type_index == 0) continue;
        const bool player = (c->flags & DCB_PLAYER_BODY) != 0;
        if (kind == AITK_AIR) {
            if (pool == OItems) {
                // People count as air targets only when they are players.
                if (!player) continue;
                if (c == LocalPlayer.object && (GameOptionBits & GAMEOPT_PLAYER_UNTARGETABLE)) continue;
            } else if (aiveh_Brain(c) && !HeloDefinition(c)) {
                continue;
            }
        } else if (player || HeloDefinition(c)) {
            continue;
        }
        Consider(s, c);
    }
}

static Dcb* Choose(Dcb* v)
{
    const AiVehicleBrain* b = aiveh_Brain(v);
    if (!b || MissionOver) return nullptr;
    Search s = {};
    s.self = v;
    s.brain = b;
    s.options = Options(v);
    if (v->side == 0 && !(s.options & AIOPT_ANY_SIDE)) return nullptr;
    for (int32_t k = 0; k < 4 && !s.ordered; k++) {
        const int32_t kind = b->def->priority_order[k];
        if (kind < 0 || kind > 3 || b->def->priority[kind] == 0) continue;
        switch (kind) {
        case AITK_AIR:
            Pass(s, MItems, MItemCount, kind);
            Pass(s, OItems, OItemCount, kind);
            break;
        case AITK_GROUND: Pass(s, MItems, MItemCount, kind); break;
        case AITK_ORGANICS: Pass(s, OItems, OItemCount, kind); break;
        default: Pass(s, DItems, DItemCount, kind); break;
        }
    }
    return s.ordered ? s.ordered : s.best;
}

Dcb* aiveh_ChooseTarget(Dcb* v)
{
    return Choose(v);
}

Dcb* aiveh_ChooseGroundTarget(Dcb* v)
{
    return Choose(v);
}

// The aim query from a launch placement against the target: 1 with the
// target's angles relative to the placement when it is sensed (and, but for
// a follow-up shot, in sight). The shot height offset moves the aim point
// along the shooter's heading; the seeker is moved back by as much, which
// gives the same angles, while the sight line keeps the true points.
static int AimQuery(Dcb* v, const AiVehicleBrain* b, const Orient* from, int32_t field, int32_t followUp,
    TargetAngles* out)
{
    Orient seeker = *from;
    if (AivehShotHeight != 0) {
        Orient flat = *from;
        flat.pitch = flat.roll = 0;
        FixedVec ahead;
        math_PointAhead(&ahead, &flat, -AivehShotHeight);
        seeker.x = ahead.x;
        seeker.y = ahead.y;
        seeker.z = ahead.z;
        AivehShotHeight = 0;
    }
    const AiDef* d = b->def;
    TargetScan scan = {};
    scan.orientation = &seeker;
    scan.owner = v;
    scan.flags = AIVEH_AIM_FLAGS | (followUp ? AIVEH_AIM_FOLLOWUP : 0);
    scan.heatRange = d->view_dist;
    scan.heatCone = (BinAngle)((uint32_t)d->view_fov >> 1);
    scan.radarRange = d->radar_dist;
    scan.radarCone = (BinAngle)((uint32_t)d->radar_fov >> 1);
    scan.directCone = (BinAngle)((uint32_t)field >> 1);
    scan.side = v->side;
    FixedMatrix m;
    math_OrientToFixedMatrix(&m, &seeker);
    const FixedVec eye = { from->x, from->y, from->z };
    int32_t off = 0;
    return coll_TargetVisible(b->target, &scan, out, &m, &eye, &off);
}

// The weapon's field of fire holds both relative angles.
static bool InField(const TargetAngles& a, int32_t field)
{
    const int32_t limit = (int32_t)(((uint32_t)field | (1u << 25)) >> 25);
    return aiveh_Off256((uint32_t)a.azimuth, 0) <= limit && aiveh_Off256((uint32_t)a.elevation, 0) <= limit;
}

static int32_t Solution(Dcb* v, const AiVehicleBrain* b, const AiWeaponDef& w)
{
    // The weapon points where its turret does, on the hull's heading.
    Orient from = v->place;
    from.yaw = v->place.yaw + (uint32_t)b->turret_yaw + (uint32_t)w.facing;
    TargetAngles a;
    return AimQuery(v, b, &from, w.field, 0, &a) > 0 && InField(a, w.field) ? 1 : 0;
}

int32_t aiveh_InFiringSolution(Dcb* v)
{
    const AiVehicleBrain* b = aiveh_Brain(v);
    if (!b || !b->target) return 0;
    if (b->primary_ammo != 0 && Solution(v, b, b->def->primary)) return 1;
    return b->secondary_ammo != 0 && Solution(v, b, b->def->secondary) ? 1 : 0;
}

static int32_t Toward(int32_t from, int32_t to, int32_t step)
{
    const int32_t diff = (int32_t)((uint32_t)to - (uint32_t)from);
    if (diff > step) return (int32_t)((uint32_t)from + (uint32_t)step);
    if (diff < -step) return (int32_t)((uint32_t)from - (uint32_t)step);
    return to;
}

void aiveh_TurretRegisters(const AiVehicleBrain* b)
{
    if (!b) return;
    const bool helo = b->def->type == AIDEF_HELO;
    CtrlRegValues[helo ? CTRLREG_HELO_GUNYAW : CTRLREG_VEHICLE_GUNYAW] = (int32_t)((uint32_t)b->turret_yaw >> 16);
    CtrlRegValues[helo ? CTRLREG_HELO_GUNPITCH : CTRLREG_VEHICLE_GUNPITCH]
        = (int32_t)((uint32_t)b->aim_placement.pitch >> 16);
}

int32_t aiveh_FireWeapon(Dcb* v, Orient* L, int32_t count, const ModelNode* const* nodes, const AiWeaponDef* w,
    int32_t ammoLeft, int32_t followUp)
{
    AiVehicleBrain* b = aiveh_Brain(v);
    if (!b || !L || !w) return 0;
    const bool pitchLocked = (w->flags & (AIWF_PITCHLOCKED | AIWF_PITCHLOCKED_MINUS45)) != 0;
    if (!pitchLocked && !b->target) return 0;
    b->fire_byte = 0;
    if (count > AIVEH_NODES) count = AIVEH_NODES;
    if (nodes && count > 0) {
        int32_t index;
        if (ammoLeft > 0) {
            index = ammoLeft % count;
        } else {
            if (b->muzzle_counter == 0) b->muzzle_counter = -1;
            index = (int32_t)((uint32_t)b->muzzle_counter % (uint32_t)count);
            b->muzzle_counter--;
        }
        b->fire_byte = (uint8_t)(AIVEH_FIRE_NODE + index);
        // The animated node: a turret's muzzle moves with the turret.
        Orient at;
        model_NodeWorldPos(&at, nullptr, v, nodes[index], v->model);
        L->x = at.x;
        L->y = at.y;
        L->z = at.z;
    } else {
        L->x = v->place.x;
        L->y = v->place.y;
        L->z = v->place.z + TWO_UNITS;
    }
    L->yaw += (uint32_t)w->facing;
    if (pitchLocked) {
        L->pitch += (uint32_t)((w->flags & AIWF_PITCHLOCKED_MINUS45) ? AIVEH_DOWN_45 : b->weapon_pitch);
        if (w->flags & AIWF_TURRET) {
            b->aim_target = *L;
            b->turret_target_yaw = (int32_t)(L->yaw - v->place.yaw) - w->facing;
            b->turret_yaw = b->turret_target_yaw;
            b->aim_placement = b->aim_target;
            aiveh_TurretRegisters(b);
        }
        return 1;
    }
    TargetAngles a;
    if (AimQuery(v, b, L, w->field, followUp, &a) <= 0) return 0;
    if (!InField(a, w->field)) return 0;
    L->yaw += a.azimuth;
    L->pitch += a.elevation;
    if (w->flags & AIWF_TURRET) {
        b->aim_target = *L;
        b->turret_target_yaw = (int32_t)(L->yaw - v->place.yaw) - w->facing;
        if (w->flags & (AIWF_SLOW | AIWF_FAST)) {
            const bool slow = (w->flags & AIWF_SLOW) != 0;
            const int32_t step = slow ? AIVEH_TURRET_SLOW : AIVEH_TURRET_FAST;
            const int64_t on = (int64_t)b->think_interval * (slow ? AIVEH_TURRET_SLOW_ON : AIVEH_TURRET_FAST_ON);
            b->turret_yaw = Toward(b->turret_yaw, b->turret_target_yaw, step);
            const int32_t left = (int32_t)((uint32_t)b->turret_target_yaw - (uint32_t)b->turret_yaw);
            if (std::llabs((int64_t)left) >= on) return 0;
        } else {
            b->turret_yaw = b->turret_target_yaw;
        }
        b->aim_placement = b->aim_target;
        aiveh_TurretRegisters(b);
    }
    return 1;
}

static void Collect(const ModelHeader* m, const char* prefix, AiNodeList* list)
{
    list->count = 0;
    const size_t n = strlen(prefix);
    for (int32_t i = 0; i < m->nodeCount && list->count < AIVEH_NODES; i++)
        if (str_NICmp(m->nodes[i].name, prefix, n) == 0) list->node[list->count++] = &m->nodes[i];
}

void aiveh_CollectNodes(AiVehicleBrain* b)
{
    if (!b || !b->owner) return;
    const ModelHeader* m = b->owner->model;
    if (!m || !m->nodes || m->nodeCount <= 0) return;
    Collect(m, "prim", &b->primary_nodes);
    Collect(m, "sec", &b->secondary_nodes);
    Collect(m, "flare", &b->flare_nodes);
    // A vehicle with guns shows their flash: its items' models are loaded
    // with the mission's.
    if (b->primary_nodes.count + b->secondary_nodes.count > 0)
        for (int32_t id : { AIVEH_FLASH_ITEM, AIVEH_FLASH_ITEM2 })
            if (const int32_t item = item_FindById(id); item > 0) dcb_EnableItemType(item);
}
