// The helicopter's weapons: the gun in the nose and the rockets on the
// hardpoints, fired through the round path. See hlbn.h.
#include "weapons/hlbn.h"

#include "mp/csaction.h"
#include "world/dcb.h"
#include "weapons/weapon.h"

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

void SetStore(HeloState* s, int32_t position, uint8_t full)
{
    if (position >= 0 && position < HLBN_HARDPOINTS && Carries(s, position)) s->hardpoints[position] = full;
}

// The launch point ahead of the helicopter's nose, turned by the pilot's look.
Orient Launch(const Dcb* heli, const HeloState* s, int32_t below)
{
    const FixedVec local = { 0x28000, 0, below };
    FixedVec at;
    math_TransformPoint(&heli->transform, &local, &at);
    Orient o = heli->place;
    o.x = at.x;
    o.y = at.y;
    o.z = at.z;
    o.yaw += (BinAngle)((uint32_t)(uint16_t)s->lookYaw << 16);
    o.pitch += (BinAngle)((uint32_t)(uint16_t)s->lookPitch << 16);
    o.roll = 0;
    return o;
}

} // namespace

void hlbn_DefaultLoadout(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->gunRounds = HLBN_GUN_ROUNDS;
    s->flares = HLBN_FLARES;
    s->flags |= HLBN_STORES_FITTED;
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        const uint8_t full = p < 6 ? ROCKETS_FULL : (p == 6 || p == 7 || p == 10 || p == 11) ? HELLFIRE_FULL : STINGERS_FULL;
        SetStore(s, p, full);
    }
}

int32_t hlbn_PickHardpoint(const HeloState* s, int32_t kind)
{
    if (!s) return -1;
    if (kind == HLBN_KIND_GUN) return s->gunRounds > 0 ? 16 : -1;
    // Wing stores first, from the outer pair in; then the bay.
    for (int32_t p = HLBN_HARDPOINTS - 1; p >= 0; p--) {
        const uint8_t h = s->hardpoints[p];
        if ((h & 0x0F) == kind && (h >> 4) > 0 && Carries(s, p)) return p;
    }
    return -1;
}

void hlbn_SelectByNumber(Dcb* heli, int32_t n)
{
    if (HeloState* s = hlbn_State(heli)) s->weaponKind = (int16_t)(n == 2 ? HLBN_KIND_ROCKETS : HLBN_KIND_GUN);
}

void hlbn_Fire(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s || (heli->flags & DCB_NOT_ALIVE) || s->fireWait > 0) return;
    const int32_t kind = s->weaponKind ? s->weaponKind : HLBN_KIND_GUN;
    const int32_t p = hlbn_PickHardpoint(s, kind);
    if (p < 0) return;
    // Bay stores leave only through open doors: the first pull opens them.
    if (p < 6 && (!(s->flags & HLBN_BAY_OPEN) || s->bay != 0)) {
        s->flags |= HLBN_BAY_OPEN;
        return;
    }
    const int32_t weapon = wpn_FindIndex(kind == HLBN_KIND_GUN ? "WPN_20MM" : "WPN_HYDRA70");
    if (weapon < 0) return;
    const Orient launch = Launch(heli, s, kind == HLBN_KIND_GUN ? 0x8000 : 0);
    if (p == 16) {
        s->gunRounds--;
        s->gunTail = 12;
        s->fireWait = HLBN_GUN_WAIT;
    } else {
        s->hardpoints[p] = (uint8_t)((((s->hardpoints[p] >> 4) - 1) << 4) | (s->hardpoints[p] & 0x0F));
        s->firedTimer = 310;
        s->fireWait = HLBN_ROCKET_WAIT;
    }
    client_ReportRoundFired(&launch, heli, nullptr, ROUNDREP_WEAPON, weapon, 0, nullptr);
}
