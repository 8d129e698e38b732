// Least form of the server's report checks: see reportcheck.h.
#include "mp/reportcheck.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "mp/joinwire.h"
#include "mp/msgpack.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

PuntRecord PuntTable[PUNT_RECORDS];
static int32_t PuntsKept;

namespace {

enum
{
    RANGE_UNMOUNTED = 2 << 16,
    RANGE_MOUNTED = 3 << 16
};

// The launch point must lie near the body: a client cannot start its rounds
// across the map (2.0 units on foot, 3.0 mounted, horizontally and up/down).
bool InRange(const Dcb* body, const int32_t launch[6])
{
    int32_t limit = body->mounted_on ? RANGE_MOUNTED : RANGE_UNMOUNTED;
    int64_t dx = (int64_t)launch[0] - body->place.x, dy = (int64_t)launch[1] - body->place.y;
    int64_t dz = (int64_t)launch[2] - body->place.z;
    if (llabs(dx) > limit || llabs(dy) > limit || llabs(dz) > limit) return false;
    if (body->mounted_on) {
        int64_t d = (int64_t)math_FastDistance((int32_t)dx, (int32_t)dy, (int32_t)dz);
        return d <= limit;
    }
    return math_FastDistance((int32_t)dx, (int32_t)dy, 0) <= limit;
}

} // namespace

int32_t server_ValidateRound(const FiredRound* f)
{
    // Mines, shells and other launchers of the host's own world may fire
    // without a shooter; a client's report always names one.
    if (!f || (!f->shooter && (f->network || f->slot))) return FIRE_NO_BODY;
    int32_t ammo;
    if (f->fireFlags & FIRE_DIRECT) {
        ammo = f->id;
        if (ammo < 0 || ammo >= AmmoDefCount) return FIRE_NO_ROUND;
    } else {
        const WeaponType* w = wpn_GetType(f->id);
        if (!w || w->round_type < 0 || w->round_type >= AmmoDefCount) return FIRE_NO_ROUND;
        ammo = w->round_type;
    }
    if (!f->slot && f->network) return FIRE_NO_SLOT_REMOTE;
    if (f->slot) {
        if (!f->slot->object) return FIRE_NO_BODY;
        if (f->slot->object != f->shooter) return FIRE_NOT_OWNER;
    }
    // Direct rounds and weapon rounds alike: a remote launch point is checked
    // against the server's copy of the body.
    if (f->network && !InRange(f->shooter, f->launch)) return FIRE_OUT_OF_RANGE;

    // A remote client's round takes the sender's number in its upper bits,
    // so no client can take the id of another player's round (player numbers
    // start at 1: the id is never 0). The host's own rounds keep the id the
    // weapon state machine left.
    uint16_t keptId = round_ForcedId;
    if (f->network) round_ForcedId = (uint16_t)((f->slot->playerNumber << 9) | (f->roundTag & 0x1FF));
    // The server draws the spread from its own generator; the value it starts
    // from goes to the other players so that their copies fly the same way.
    uint32_t shotValue = RandomStateC;
    RoundLaunch l = {};
    l.place.x = f->launch[0];
    l.place.y = f->launch[1];
    l.place.z = f->launch[2];
    l.place.yaw = (BinAngle)f->launch[3];
    l.place.pitch = (BinAngle)f->launch[4];
    l.place.roll = (BinAngle)f->launch[5];
    l.shooter = f->shooter;
    l.ammoIndex = ammo;
    l.aimByte = f->aimByte & 0x7F;
    Dcb* round = round_Create(&l);
    round_ForcedId = keptId;
    if (!round) return FIRE_NO_ROUND;

    RoundFiredMsg m = {};
    m.fireFlags = f->fireFlags;
    m.id = (uint8_t)f->id;
    m.shotValue = shotValue;
    m.x = f->launch[0];
    m.y = f->launch[1];
    m.z = f->launch[2];
    m.yaw = (int16_t)((uint32_t)f->launch[3] >> 16);
    m.pitch = (int16_t)((uint32_t)f->launch[4] >> 16);
    int32_t shooter = f->shooter ? dcb_NetIndex(f->shooter) : -1;
    m.shooterLink = (uint16_t)(shooter >= 0 ? shooter + 1 : 0);
    int32_t target = f->target ? dcb_NetIndex(f->target) : -1;
    m.launchValue = (uint16_t)(target >= 0 ? target + 1 : 0);
    m.byteA = f->aimByte;
    m.byteB = f->launchByteB;
    server_RelayRoundFired(&m, f->slot);
    return FIRE_OK;
}

void server_Punt(int32_t playerNumber, int32_t reason, uint32_t value1, uint32_t value2)
{
    PlayerSlot* slot = server_SlotByIndex(playerNumber);
    if (!slot || !slot->inUse || slot->hostOwn) return;
    svclog_Add("server_Punt %d %d", (int)playerNumber, (int)reason);
    if (PuntsKept >= PUNT_RECORDS) return;
    PuntRecord& r = PuntTable[PuntsKept++];
    r = PuntRecord {};
    r.reason = (int8_t)reason;
    r.time = (uint32_t)time(nullptr);
    str_Copy(r.name, sizeof r.name, slot->name);
    r.value1 = value1;
    r.value2 = value2;
}

void server_PuntNotice(int32_t playerNumber)
{
    PlayerSlot* slot = server_SlotByIndex(playerNumber);
    if (!LocalServer || !slot || !slot->inUse || slot->hostOwn || slot->robot) return;
    svclog_Add("server_PuntNotice %d", (int)playerNumber);
    uint8_t order = 1;
    server_SendFiltered(SEND_TARGET, playerNumber, SC_END_ORDER, MSGD_RELIABLE | MSGD_RESEND, -1, &order, 1);
    server_SendPacket(slot);
    server_RemovePlayer(slot);
}

int32_t server_PuntCount()
{
    return PuntsKept;
}

void server_ClearPunts()
{
    memset(PuntTable, 0, sizeof PuntTable);
    PuntsKept = 0;
}
