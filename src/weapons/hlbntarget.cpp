// The helicopter's targets: designation and locking, the turret aim that
// follows the locked target, the target handler its missiles ask, the
// missile warning, and telling the other machines of a new target. See
// hlbn.h.
#include "weapons/hlbn.h"

#include <cstring>

#include "ai/aiveffect.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/msgstate.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "weapons/weapon.h"
#include "weapons/wsnd.h"
#include "world/dcb.h"
#include "world/objclass.h"
#include "world/sight.h"
#include "world/targetscan.h"
#include "world/tick.h"

HeloPilot HeloPilotState = { 4, 0, {}, 0, 0, 0, 0 };

namespace {

constexpr int32_t AIM_AHEAD = 750 << 16;
constexpr int32_t THINK_TICKS = 8;

// A target worth keeping: still in the world and alive.
bool Alive(const Dcb* t)
{
    return t && t->type_index != 0 && !(t->flags & DCB_NOT_ALIVE) && t->hit_points > 0;
}

int16_t SideOf(const Dcb* heli)
{
    if (heli->side) return heli->side;
    if (heli->link && heli->link->side) return heli->link->side;
    return 1;
}

void FillScan(TargetScan* scan, Dcb* heli, const Orient* from, BinAngle cone)
{
    const HeloPilot& p = HeloPilotState;
    *scan = TargetScan {};
    scan->orientation = from;
    scan->owner = heli;
    // Seen, heat and radar, people and things that move or stand; never the
    // pilot himself.
    scan->flags = TSCAN_RADAR | TSCAN_HEAT | TSCAN_DIRECT_CONE | TSCAN_DIRECT | TSCAN_PEOPLE | TSCAN_MOVING
        | TSCAN_STATIC | TSCAN_SKIP_LINK;
    if (p.targetFriendlies && p.targetMode != 4) scan->flags |= TSCAN_ANY_SIDE;
    scan->kind = p.targetMode;
    scan->heatRange = HLBN_TARGET_RANGE;
    scan->radarRange = HLBN_TARGET_RANGE;
    scan->directRange = HLBN_TARGET_DIRECT;
    scan->heatCone = scan->radarCone = scan->directCone = cone;
    scan->side = SideOf(heli);
}

bool InHistory(const Dcb* t)
{
    for (const Dcb* h : HeloPilotState.history)
        if (h == t) return true;
    return false;
}

void ClearHistory()
{
    memset(HeloPilotState.history, 0, sizeof HeloPilotState.history);
    HeloPilotState.historyAt = 0;
}

const WeaponType* Selected(const HeloState* s)
{
    return wpn_GetType(wpn_FindIndex(hlbn_WeaponName(s->weaponKind)));
}

// Clamps an angle into [low, high]; true when it had to.
bool Limit(int32_t* a, int32_t low, int32_t high)
{
    if (*a > high) {
        *a = high;
        return true;
    }
    if (*a < low) {
        *a = low;
        return true;
    }
    return false;
}

} // namespace

int32_t hlbn_ScanTargets(Dcb* heli, BinAngle cone, Dcb** out, int32_t max)
{
    if (!hlbn_State(heli) || !out || max <= 0) return 0;
    TargetScan scan;
    const Orient from = heli->place;
    FillScan(&scan, heli, &from, cone);
    coll_RoundVsObjects(&scan, out, max > TSCAN_MAX ? TSCAN_MAX : max);
    return scan.resultCount;
}

void hlbn_NextTarget(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    HeloPilot& p = HeloPilotState;
    Dcb* before = s->target;
    p.history[p.historyAt] = s->target;
    p.historyAt = (p.historyAt + 1) % 3;
    Dcb* found[8] = {};
    const int32_t n = hlbn_ScanTargets(heli, (BinAngle)HLBN_LOCK_CONE, found, 8);
    if (n <= 0) {
        s->target = nullptr;
        ClearHistory();
    } else if (p.targetMode == 4) {
        // Each press moves on to a candidate not chosen of late.
        Dcb* pick = nullptr;
        for (int32_t i = 0; i < n && i < 3 && !pick; i++)
            if (!InHistory(found[i])) pick = found[i];
        if (!pick) {
            ClearHistory();
            pick = found[0];
        }
        s->target = pick;
    } else {
        s->target = found[0];
    }
    s->designated = nullptr;
    if (s->target != before) hlbn_TargetChanged(heli);
}

void hlbn_ClearTarget(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    Dcb* before = s->target;
    s->target = nullptr;
    s->lockBits = 0;
    ClearHistory();
    if (before) hlbn_TargetChanged(heli);
}

void hlbn_TargetChanged(Dcb* heli)
{
    hlbn_SendRecord(heli, HLBN_NET_TARGET, -1);
}

void hlbn_AimQuery(Dcb* heli, int32_t, Orient* place, Dcb** target)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    Dcb* t = Alive(s->target) ? s->target : Alive(s->designated) ? s->designated : nullptr;
    if (target) *target = t;
    if (!place) return;
    FixedVec p = s->aim;
    if (t) dcb_GetAimPoint(&p, t);
    *place = t ? t->place : heli->place;
    place->x = p.x;
    place->y = p.y;
    place->z = p.z;
}

void hlbn_WeaponAim(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->lockBits = 0;
    if (s->target && !Alive(s->target)) s->target = nullptr;
    const WeaponType* w = Selected(s);
    if (!w) {
        s->turretYaw = s->turretPitch = 0;
        return;
    }
    int32_t yaw, pitch;
    FixedVec at;
    if (s->target) {
        dcb_GetAimPoint(&at, s->target);
        TargetAngles a;
        objclass_TargetAngles(&a, &heli->transform, &at);
        yaw = (int32_t)a.azimuth;
        pitch = (int32_t)a.elevation;
    } else {
        yaw = (int32_t)((uint32_t)(uint16_t)s->lookYaw << 16);
        pitch = (int32_t)((uint32_t)(uint16_t)s->lookPitch << 16);
        Orient look = heli->place;
        look.yaw += (BinAngle)yaw;
        look.pitch += (BinAngle)pitch;
        look.x = look.y = look.z = 0;
        math_PointAhead(&at, &look, AIM_AHEAD);
        at = FixedVec { heli->place.x + at.x, heli->place.y + at.y, heli->place.z + at.z };
        // What the line of the pilot's look meets first is the designated
        // object, and the aim point moves onto it.
        const FixedVec from = { heli->place.x, heli->place.y, heli->place.z };
        s->designated = coll_SegmentNearestObject(heli, &from, &at, 0);
    }
    const bool yawOut = Limit(&yaw, (int32_t)w->targetyawrange[1], (int32_t)w->targetyawrange[0]);
    const bool pitchOut = Limit(&pitch, (int32_t)w->targetpitchmin, (int32_t)w->targetpitchmax);
    const bool outside = yawOut || pitchOut;
    if (outside) {
        s->lockBits |= HLBN_LOCK_LIMITS;
    } else if (s->target) {
        s->lockBits |= HLBN_LOCK_ON;
        // An AI aircraft's warning receiver hears the lock.
        aiveh_MissileWarning(s->target);
    }
    s->turretYaw = (int16_t)(yaw >> 16);
    s->turretPitch = (int16_t)(pitch >> 16);
    s->aim = at;
}

void hlbn_MissileWarning(const Dcb* target)
{
    if (!target) return;
    const Dcb* heli = hlbn_LocalHeli();
    if (target == LocalPlayer.body || (heli && target == heli)) HeloPilotState.warning = HLBN_WARNING_LEVEL;
}

// The think's part for the weapons: the missile warning's tone and flares,
// and the locked target kept only while it stays in the cone and in reach.
void hlbn_ThinkWeapons(Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    HeloPilot& p = HeloPilotState;
    if (p.warning > 0) {
        const FixedVec at = { heli->place.x, heli->place.y, heli->place.z };
        if (LocalPlayer.lockOnSound) wsnd_PlayAtObject(LocalPlayer.lockOnSound, &at, heli);
        p.warning = p.warning > THINK_TICKS ? p.warning - THINK_TICKS : 0;
        const uint32_t now = WorldTick.tickCount;
        if (now - p.warnChecked > (uint32_t)HLBN_WARNING_CHECK_TICKS) {
            p.warnChecked = now;
            if (!p.warnStarted) p.warnStarted = now;
            // The dispenser answers a lock at once, and only at first.
            if (now - p.warnStarted < (uint32_t)HLBN_WARNING_FLARES_TICKS) {
                hlbn_FireFlare(heli);
                hlbn_FireFlare(heli);
            }
        }
    }
    if (p.warning == 0) p.warnStarted = 0;
    if (!s->target) return;
    TargetScan scan;
    const Orient from = heli->place;
    FillScan(&scan, heli, &from, (BinAngle)HLBN_KEEP_CONE);
    scan.flags |= TSCAN_ANY_SIDE; // a target the pilot chose stays whatever its side
    FixedMatrix seeker;
    math_OrientToFixedMatrix(&seeker, &from);
    const FixedVec eye = { from.x, from.y, from.z };
    TargetAngles a;
    int32_t off = 0;
    if (!Alive(s->target) || !coll_TargetVisible(s->target, &scan, &a, &seeker, &eye, &off)) {
        s->target = nullptr;
        s->lockBits &= (uint8_t)~HLBN_LOCK_ON;
        hlbn_TargetChanged(heli);
    }
}
