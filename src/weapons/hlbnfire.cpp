// The helicopter's weapons: the gun in the nose and the rockets on the
// hardpoints, fired through the round path. See hlbn.h.
#include "weapons/hlbn.h"

#include <cstring>

#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/rand.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "ai/squad.h"
#include "mp/csaction.h"
#include "mp/server.h"
#include "soldiers/cmdqueue.h"
#include "weapons/ldo.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/world.h"

namespace {

// Store types and the full count of each (high nibble count, low nibble type).
constexpr uint8_t ROCKETS_FULL = 0x43;
constexpr uint8_t STINGERS_FULL = 0x21;
constexpr uint8_t HELLFIRE_FULL = 0x15;

bool Carries(const HeloState* s, int32_t position)
{
    if (position < 6) return (s->flags & HLBN_BAY_FITTED) != 0;
    return (s->flags & HLBN_STORES_FITTED) != 0;
}

// A point of the airframe (in its own frame) with the airframe's angles.
Orient AtAirframe(const Dcb* heli, FixedVec local)
{
    FixedVec at;
    math_TransformPoint(&heli->transform, &local, &at);
    Orient o = heli->place;
    o.x = at.x;
    o.y = at.y;
    o.z = at.z;
    o.roll = 0;
    return o;
}

// The launch point of a position, turned by the turret (which follows the
// locked target, else the pilot's look).
Orient Launch(const Dcb* heli, const HeloState* s, int32_t position)
{
    Orient o = hlbn_LaunchPoint(heli, position);
    o.yaw += (BinAngle)((uint32_t)(uint16_t)s->turretYaw << 16);
    o.pitch += (BinAngle)((uint32_t)(uint16_t)s->turretPitch << 16);
    return o;
}

} // namespace

const char* hlbn_LaunchPointName(int32_t position)
{
    if (position >= 0 && position < HLBN_HARDPOINTS) return ldo_PositionName(position);
    if (position == HLBN_POS_FLARE) return "flaredisp";
    return "gunmuzzle";
}

Orient hlbn_LaunchPoint(const Dcb* heli, int32_t position)
{
    const HeloState* s = hlbn_State(const_cast<Dcb*>(heli));
    // A spent hardpoint (and any position out of the table) falls back on
    // the gun's muzzle.
    if (position < 0 || position > HLBN_POS_GUN
        || (s && position < HLBN_HARDPOINTS && (s->hardpoints[position] >> 4) == 0))
        position = HLBN_POS_GUN;
    const ModelHeader* m = heli ? heli->model : nullptr;
    const char* name = hlbn_LaunchPointName(position);
    for (int32_t i = 0; m && m->nodes && i < m->nodeCount; i++)
        if (str_ICmp(m->nodes[i].name, name) == 0)
            return AtAirframe(heli, FixedVec { m->nodes[i].pos[0], m->nodes[i].pos[1], m->nodes[i].pos[2] });
    // A model without the point: ahead of the nose, or under the tail for
    // the flares.
    if (position == HLBN_POS_FLARE) return AtAirframe(heli, FixedVec { -0x40000, 0, -0x8000 });
    return AtAirframe(heli, FixedVec { 0x28000, 0, position == HLBN_POS_GUN ? 0x8000 : 0 });
}

void hlbn_DefaultLoadout(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->gunRounds = HLBN_GUN_ROUNDS;
    s->flares = HLBN_FLARES;
    s->flags |= HLBN_STORES_FITTED;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++)
        hlbn_SetStore(heli, p < 6 ? HLBN_KIND_ROCKETS : (p == 6 || p == 7 || p == 10 || p == 11) ? 5 : 1, p);
}

void hlbn_ApplyLoadoutFile(Dcb* heli, const LdoFile* f)
{
    HeloState* s = hlbn_State(heli);
    if (!s || !f) return;
    memset(s->hardpoints, 0, sizeof s->hardpoints);
    s->gunRounds = HLBN_GUN_ROUNDS;
    s->flares = HLBN_FLARES;
    for (int32_t i = 0; i < f->storeCount && i < LDO_MAX_STORES; i++) {
        const LdoStore& st = f->stores[i];
        if (st.position >= 6) s->flags |= HLBN_STORES_FITTED;
        // A store the helicopter cannot carry there (a bay position without
        // the bay) is left out; the rest of the file still counts.
        hlbn_SetStore(heli, st.type, st.position);
    }
}

void hlbn_MissionLoadout(Dcb* heli)
{
    char name[LDO_NAME + 1];
    str_CopyN(name, sizeof name, (const char*)MissionHeaderBytes + MHDR_LOADOUT, LDO_NAME);
    if (!name[0]) {
        hlbn_DefaultLoadout(heli);
        return;
    }
    LdoFile f;
    const int32_t r = ldo_ReadFile(name, &f);
    if (r == 0) {
        hlbn_ApplyLoadoutFile(heli, &f);
        return;
    }
    if (r < 0)
        sys_ErrLogF("Helicopter load-out %s.ldo not found: the built-in load-out is used", name);
    else
        sys_ErrLogF("Helicopter load-out %s.ldo line %d: %s: the built-in load-out is used", name,
            (int)f.badLine, f.why);
    hlbn_DefaultLoadout(heli);
}

namespace {

// Each position's node (the side and place it hangs from): 10 and 11 the
// bay's left and right, 12 and 13 the wings' left and right.
const uint8_t PositionNode[HLBN_HARDPOINTS] = { 10, 11, 10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 12, 13 };

// By store type: the kind it also counts as, its weight per round and its
// rack's weight.
struct Store
{
    int32_t alias;
    int32_t perRound, base;
};
Store StoreOf(int32_t type)
{
    static const Store table[10] = { { 0, 0, 0 }, { 2, 2, 4 }, { 2, 2, 2 }, { 4, 1, 4 }, { 4, 1, 0 },
        { 5, 3, 4 }, { 6, 0, 0 }, { 7, 0, 0 }, { 8, 0, 0 }, { 9, 0, 0 } };
    return type >= 0 && type < 10 ? table[type] : Store { 0, 0, 0 };
}

} // namespace

int32_t hlbn_StoreCount(const HeloState* s, int32_t kind)
{
    if (!s) return 0;
    if (kind == HLBN_KIND_GUN) return s->gunRounds;
    if (kind == HLBN_KIND_FLARE) return s->flares;
    if (kind == HLBN_KIND_ARTILLERY) return server_FireMissionCount();
    int32_t n = 0;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        const int32_t type = s->hardpoints[p] & 0x0F;
        if (Carries(s, p) && (type == kind || StoreOf(type).alias == kind)) n += s->hardpoints[p] >> 4;
    }
    return n;
}

int32_t hlbn_PickHardpoint(const HeloState* s, int32_t kind)
{
    if (!s) return -1;
    if (kind == HLBN_KIND_GUN) return s->gunRounds > 0 ? HLBN_POS_GUN : -1;
    if (kind == HLBN_KIND_FLARE) return s->flares > 0 ? HLBN_POS_FLARE : -1;
    if (kind == HLBN_KIND_ARTILLERY) return server_FireMissionCount() > 0 ? HLBN_POS_ARTILLERY : -1;
    // The launch keeps the helicopter balanced: per node the matching rounds
    // and the weight hung there; the wings fire first, from the lighter
    // side's opposite.
    int32_t count[14] = {}, weight[14] = {}, pick[14];
    for (int32_t& p : pick)
        p = -1;
    bool any = false;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        const int32_t type = s->hardpoints[p] & 0x0F, c = s->hardpoints[p] >> 4, node = PositionNode[p];
        const Store st = StoreOf(type);
        weight[node] += st.base + st.perRound * c;
        if (c == 0 || (type != kind && st.alias != kind)) continue;
        count[node] += c;
        any = true;
        // The bay's last matching position, the wings' first.
        if (node <= 11 || pick[node] < 0) pick[node] = p;
    }
    if (!any) return -1;
    const int32_t X = weight[11] + weight[13], Y = weight[10] + weight[12];
    if (count[12] || count[13]) {
        if (!count[12]) return pick[13];
        if (!count[13]) return pick[12];
        return Y <= X ? pick[13] : pick[12];
    }
    if (!count[10]) return pick[11];
    if (!count[11]) return pick[10];
    if (Y < X) return pick[11];
    if (Y > X) return pick[10];
    return count[11] >= count[10] ? pick[11] : pick[10];
}

const char* hlbn_WeaponName(int32_t kind)
{
    switch (kind) {
    case HLBN_KIND_AIR_TO_AIR:
        return "WPN_Stinger";
    case HLBN_KIND_ROCKETS:
        return "WPN_HYDRA70";
    case HLBN_KIND_ANTI_TANK:
        return "WPN_HELLFIRE";
    case HLBN_KIND_FLARE:
        return "WPN_FLARE";
    case HLBN_KIND_ARTILLERY:
        return "WPN_ARTY";
    default:
        return "WPN_20MM";
    }
}

namespace {

// The selected group; with no target locked the turret takes the pilot's
// look within the new weapon's limits at the next aim.
void Select(Dcb* heli, int32_t kind)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->weaponKind = (int16_t)kind;
    hlbn_WeaponAim(heli);
}

// A weapon id of the kind's type, the gun's when that type is missing.
int32_t WeaponOf(int32_t kind)
{
    const int32_t w = wpn_FindIndex(hlbn_WeaponName(kind));
    return w >= 0 ? w : wpn_FindIndex("WPN_20MM");
}

// Missiles leave along the airframe and home from there.
bool AlongAirframe(int32_t type)
{
    return type == HLBN_KIND_AIR_TO_AIR || type == 2 || type == HLBN_KIND_ANTI_TANK;
}

} // namespace

void hlbn_SelectByNumber(Dcb* heli, int32_t n)
{
    Select(heli,
        n == 2       ? HLBN_KIND_ROCKETS
            : n == 3 ? HLBN_KIND_AIR_TO_AIR
            : n == 4 ? HLBN_KIND_ANTI_TANK
            : n == 5 ? HLBN_KIND_ARTILLERY
            : n == 6 ? HLBN_KIND_SQUAD
                     : HLBN_KIND_GUN);
}

void hlbn_CycleWeapon(Dcb* heli, int32_t direction)
{
    const HeloState* s = hlbn_State(heli);
    if (!s || direction == 0) return;
    static const int16_t order[6] = { HLBN_KIND_GUN, HLBN_KIND_ROCKETS, HLBN_KIND_AIR_TO_AIR,
        HLBN_KIND_ANTI_TANK, HLBN_KIND_ARTILLERY, HLBN_KIND_SQUAD };
    // The squad's entry is in the cycle only while there is a squad.
    const int32_t n = wingman_SquadAvailable() ? 6 : 5;
    int32_t at = 0;
    for (int32_t i = 0; i < n; i++)
        if (order[i] == s->weaponKind) at = i;
    Select(heli, order[(at + (direction < 0 ? n - 1 : 1)) % n]);
}

void hlbn_Fire(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s || (heli->flags & DCB_NOT_ALIVE) || s->fireWait > 0) return;
    const int32_t kind = s->weaponKind ? s->weaponKind : HLBN_KIND_GUN;
    const int32_t p = hlbn_PickHardpoint(s, kind);
    if (p < 0) return;
    // Bay stores leave only through open doors: the pull opens them, and
    // the local pilot's pull is held (the fire command comes again next
    // pass) until they stand open and the store leaves.
    if (p < 6 && (!(s->flags & HLBN_BAY_OPEN) || s->bay != 0)) {
        s->flags |= HLBN_BAY_OPEN;
        if (heli == hlbn_LocalHeli()) cmd_Inject(HLBN_FIRE_COMMAND, CommandTick + 1, 0, 0, 0);
        return;
    }
    const int32_t weapon = WeaponOf(kind);
    if (weapon < 0) return;
    Orient launch = Launch(heli, s, p);
    Dcb* target = nullptr;
    if (p == HLBN_POS_GUN) {
        s->gunRounds--;
        s->gunTail = 12;
        s->fireWait = HLBN_GUN_WAIT;
    } else if (p == HLBN_POS_ARTILLERY) {
        // The call: the barrage's marker goes down on the aim point, turned
        // any way; one call fewer for the game.
        server_SetFireMissionCount(server_FireMissionCount() - 1);
        launch.x = s->aim.x;
        launch.y = s->aim.y;
        launch.z = s->aim.z;
        launch.yaw = (BinAngle)((uint32_t)math_Random3() << 16);
        launch.pitch = (BinAngle)((uint32_t)math_Random3() << 16);
        launch.roll = (BinAngle)((uint32_t)math_Random3() << 16);
        s->fireWait = HLBN_MISSILE_WAIT;
    } else {
        const int32_t type = s->hardpoints[p] & 0x0F;
        if (!(GameRuleFlags & RULE_INFINITE_AMMO)) {
            s->hardpoints[p] = (uint8_t)((((s->hardpoints[p] >> 4) - 1) << 4) | type);
            hlbn_StoresChanged(heli);
        }
        s->firedTimer = 310;
        s->fireWait = AlongAirframe(type) ? HLBN_MISSILE_WAIT : HLBN_ROCKET_WAIT;
        if (AlongAirframe(type)) {
            launch.yaw = heli->place.yaw;
            launch.pitch = heli->place.pitch;
            target = s->target;
        }
    }
    client_ReportRoundFired(&launch, heli, nullptr, ROUNDREP_WEAPON, weapon, 0, target);
}

void hlbn_FireFlare(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s || (heli->flags & DCB_NOT_ALIVE) || hlbn_PickHardpoint(s, HLBN_KIND_FLARE) != HLBN_POS_FLARE)
        return;
    const int32_t weapon = wpn_FindIndex(hlbn_WeaponName(HLBN_KIND_FLARE));
    if (weapon < 0) return;
    // Out of the dispenser under the tail boom, backward and level.
    Orient launch = hlbn_LaunchPoint(heli, HLBN_POS_FLARE);
    launch.yaw += (BinAngle)0x80000000u;
    launch.pitch = 0;
    s->flares--;
    client_ReportRoundFired(&launch, heli, nullptr, ROUNDREP_WEAPON, weapon, 0, nullptr);
}

// ---- the hardpoint services ----

HeloWeaponRules HeloRules = { 1, 1, 1, 1, 1 };

namespace {

uint8_t FullOf(int32_t type)
{
    return type == 1                ? STINGERS_FULL
        : type == HLBN_KIND_ROCKETS ? ROCKETS_FULL
        : type == 5                 ? HELLFIRE_FULL
                                    : 0;
}

bool Permitted(int32_t type)
{
    const HeloWeaponRules& r = HeloRules;
    return (type == 1 && r.airToAir) || (type == HLBN_KIND_ROCKETS && r.rockets) || (type == 5 && r.antiTank)
        || (type == HLBN_KIND_GUN && r.gun) || type == 9;
}

} // namespace

int32_t hlbn_SetStore(Dcb* heli, int32_t type, int32_t position)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return 1;
    if (type == HLBN_KIND_GUN) {
        s->gunRounds = HLBN_GUN_ROUNDS;
        return 0;
    }
    if (type == 9) {
        s->flares = (uint8_t)(position < 0 ? 0 : position > 255 ? 255 : position);
        if (position >= 0 && position < HLBN_HARDPOINTS) s->hardpoints[position] = 0;
        return 0;
    }
    const uint8_t full = FullOf(type);
    if (!full || position < 0 || position >= HLBN_HARDPOINTS || !Carries(s, position)) return 1;
    s->hardpoints[position] = full;
    return 0;
}

void hlbn_ClearStores(Dcb* heli)
{
    if (HeloState* s = hlbn_State(heli)) memset(s->hardpoints, 0, sizeof s->hardpoints);
}

int32_t hlbn_FreeHardpoint(Dcb* heli)
{
    const HeloState* s = hlbn_State(heli);
    if (!s) return -1;
    const int32_t last = (s->flags & HLBN_STORES_FITTED) ? HLBN_HARDPOINTS : 6;
    for (int32_t p = 0; p < last; p++)
        if (s->hardpoints[p] == 0) return p;
    return -1;
}

void hlbn_ClearHardpoint(Dcb* heli, int32_t position)
{
    HeloState* s = hlbn_State(heli);
    if (s && position >= 0 && position < HLBN_HARDPOINTS) s->hardpoints[position] = 0;
}

int32_t hlbn_FindStore(Dcb* heli, int32_t type)
{
    const HeloState* s = hlbn_State(heli);
    if (!s) return -1;
    for (int32_t p = (s->flags & HLBN_STORES_FITTED) ? HLBN_HARDPOINTS - 1 : 5; p >= 0; p--)
        if ((s->hardpoints[p] & 0x0F) == type) return p;
    return -1;
}

int32_t hlbn_ToggleStores(Dcb* heli, int32_t keepTypes)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return 0;
    if (!(s->flags & HLBN_STORES_FITTED)) {
        s->flags |= HLBN_STORES_FITTED;
        return 1;
    }
    s->flags &= ~HLBN_STORES_FITTED;
    for (int32_t p = 6; p < HLBN_HARDPOINTS; p++)
        s->hardpoints[p] = keepTypes ? (uint8_t)(s->hardpoints[p] & 0x0F) : 0;
    return 0;
}

void hlbn_Rearm(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->gunRounds = HLBN_GUN_ROUNDS;
    s->flares = HLBN_FLARES;
    if (s->flags & HLBN_BAY_FITTED)
        for (int32_t p = 0; p < 6; p++)
            if (const uint8_t full = FullOf(s->hardpoints[p] & 0x0F)) s->hardpoints[p] = full;
    bool wingTypes = false;
    for (int32_t p = 6; p < HLBN_HARDPOINTS; p++)
        wingTypes |= (s->hardpoints[p] & 0x0F) != 0;
    // A jettisoned helicopter gets its wing racks back, empty until the next
    // rearm.
    if (!(s->flags & HLBN_STORES_FITTED)) {
        if (wingTypes) s->flags |= HLBN_STORES_FITTED;
    } else {
        for (int32_t p = 6; p < HLBN_HARDPOINTS; p++)
            if (const uint8_t full = FullOf(s->hardpoints[p] & 0x0F)) s->hardpoints[p] = full;
    }
    hlbn_StoresChanged(heli);
}

int hlbn_StoresInRange(uint16_t gunRounds, const uint8_t hardpoints[HLBN_HARDPOINTS])
{
    if (gunRounds > HLBN_GUN_ROUNDS_UNLIMITED) return 0;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        const int32_t type = hardpoints[p] & 0x0F, count = hardpoints[p] >> 4;
        if (type == 0 ? count != 0 : count > (FullOf(type) >> 4) || !FullOf(type)) return 0;
    }
    return 1;
}

void hlbn_SaveLoadout(Dcb* heli, int32_t types[HLBN_HARDPOINTS])
{
    const HeloState* s = hlbn_State(heli);
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++)
        types[p] = !s || (p >= 6 && !(s->flags & HLBN_STORES_FITTED)) ? 0 : s->hardpoints[p] & 0x0F;
}

void hlbn_RestoreLoadout(Dcb* heli, const int32_t types[HLBN_HARDPOINTS])
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->flags &= ~HLBN_STORES_FITTED;
    for (int32_t p = 6; p < HLBN_HARDPOINTS; p++)
        if (types[p]) s->flags |= HLBN_STORES_FITTED;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        s->hardpoints[p] = 0;
        if (types[p]) hlbn_SetStore(heli, types[p], p);
    }
}

void hlbn_ApplyWeaponRules(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    if (!HeloRules.external) {
        s->flags &= ~HLBN_STORES_FITTED;
        for (int32_t p = 6; p < HLBN_HARDPOINTS; p++)
            s->hardpoints[p] = 0;
    }
    s->gunRounds = HeloRules.gun ? (uint16_t)HLBN_GUN_ROUNDS : 0;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++)
        if (!Permitted(s->hardpoints[p] & 0x0F)) s->hardpoints[p] = 0;
}

void hlbn_FillAllowedStores(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    if (!HeloRules.external)
        for (int32_t p = 6; p < HLBN_HARDPOINTS; p++)
            s->hardpoints[p] = 0;
    const uint8_t fill = HeloRules.airToAir ? STINGERS_FULL
        : HeloRules.rockets                 ? ROCKETS_FULL
        : HeloRules.antiTank                ? HELLFIRE_FULL
                                            : 0;
    for (int32_t p = 0; p < HLBN_HARDPOINTS && fill; p++)
        if (s->hardpoints[p] == 0 && Carries(s, p)) s->hardpoints[p] = fill;
}
