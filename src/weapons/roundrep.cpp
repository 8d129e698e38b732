/*
 * Makes a round from a fire report on this machine and lists the reports taken since the last
 * clear. client_ReportRoundFired has Create fill a launch with the weapon or ammunition, the aim
 * and the shooter's latest movement, then stores its arguments with the slot that came back.
 */
#include "weapons/roundrep.h"

#include "core/netgame.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

static RoundReport Reports[ROUNDREP_RECORD];
static int32_t ReportCount;

enum
{
    NO_PLAYER_SLOT = 51,
};

// Where the shooter (and what carries it) was one frame earlier, relative to
// now: an instant kill zone lies there.
static void LaunchOffset(const Dcb* shooter, int32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    // At most two objects add up: the shooter and what it is mounted on. A carrier further out is
    // not counted.
    for (const Dcb* o = shooter; o; o = o == shooter ? o->mounted_on : nullptr) {
        out[0] += o->prev_place.x - o->place.x;
        out[1] += o->prev_place.y - o->place.y;
        out[2] += o->prev_place.z - o->place.z;
    }
}

static int32_t Create(
    const Orient* launch, Dcb* shooter, uint32_t flags, int32_t value, int32_t extra, Dcb* target)
{
    Orient at = *launch;
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = shooter;
    l.target = target;
    if (flags & ROUNDREP_WEAPON) {
        const WeaponType* w = wpn_GetType(value);
        if (!w || w->round_type < 0) return ROUND_NONE;
        l.weapon = w;
        l.ammo = w->round_type;
        l.weaponStat = w->statid;
        l.speedScale = (uint8_t)extra;
    } else {
        l.ammo = value;
    }
    int32_t offset[3];
    LaunchOffset(shooter, offset);
    l.offsetX = offset[0];
    l.offsetY = offset[1];
    l.offsetZ = offset[2];
    // The forced id changes for this one round_Create call and is put back after it, so the
    // caller's number survives. Player slot 3 with id 5 gives 3 << 9 | 5 = 1541.
    const uint16_t saved = round_ForcedId;
    if (LocalServer && (flags & ROUNDREP_AMMO) && round_ForcedId != 0xFFFF) {
        const int32_t player = shooter && (shooter->flags & DCB_PLAYER_BODY) ? (int32_t)shooter->owner_slot
                                                                             : (int32_t)NO_PLAYER_SLOT;
        round_ForcedId = (uint16_t)((player << 9) | (round_ForcedId & ROUND_ID_MASK));
    }
    const int32_t slot = round_Create(&l);
    round_ForcedId = saved;
    return slot;
}

void client_ReportRoundFired(const Orient* launch, Dcb* shooter, Dcb* second, uint32_t flags, int32_t value,
    int32_t extra, Dcb* target)
{
    // The round is made before the list is checked for room, so a full list loses the record and
    // not the round.
    const int32_t slot = launch ? Create(launch, shooter, flags, value, extra, target) : ROUND_NONE;
    if (ReportCount == ROUNDREP_RECORD) return;
    RoundReport& r = Reports[ReportCount++];
    r = RoundReport {};
    if (launch) r.launch = *launch;
    r.shooter = shooter;
    r.second = second;
    r.flags = flags;
    r.value = value;
    r.extra = extra;
    r.target = target;
    r.slot = slot;
}

int32_t roundrep_Count()
{
    return ReportCount;
}
const RoundReport* roundrep_At(int32_t i)
{
    return i >= 0 && i < ReportCount ? &Reports[i] : nullptr;
}
void roundrep_Clear()
{
    ReportCount = 0;
}
