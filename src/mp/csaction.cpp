/*
 * Turns the local player's actions into messages for the server. Plain payloads are packed by hand
 * and passed to client_SendToServer; structured ones go through Queue, which runs their wire
 * writer first. Firing is the involved path: client_ReportRoundFired notes the report, then either
 * hands a FiredRound to server_ValidateRound on a machine that runs the server, or creates the
 * round here and queues a description of it. The report table is shared state: Record fills it and
 * the roundrep_ functions read and empty it.
 */
#include "mp/csaction.h"

#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/reportcheck.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serveraction.h"
#include "soldiers/player.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

// Filled from index 0 upwards; entries at or past ReportCount are left over from before the last
// clear. ROUNDREP_RECORD is this table's capacity, although it is declared beside the flag bits.
static RoundReport Reports[ROUNDREP_RECORD];
static int32_t ReportCount;

namespace {

enum : uint32_t
{
    // Goes with a retry count of -1 in this code, while the messages with a bare MSGD_RESEND carry
    // one of the finite counts below.
    RELIABLE = MSGD_RELIABLE | MSGD_RESEND
};
enum
{
    ROUND_TRIES = 16,
    CHAT_TRIES = 80,
    NO_SPREAD_AIM = 12
};

// Returns an entry the caller may write to in any case. Once the table is full that is the shared
// spare, so later rounds still fire but roundrep_At does not show them.
RoundReport* Record(const Orient* launch, const Dcb* shooter, const Dcb* second, uint32_t flags,
    int32_t value, int32_t extra, const Dcb* target)
{
    static RoundReport spare;
    if (ReportCount == ROUNDREP_RECORD) return &spare;
    RoundReport& r = Reports[ReportCount++];
    r = RoundReport {};
    if (launch) r.launch = *launch;
    r.shooter = shooter;
    r.second = second;
    r.flags = flags;
    r.value = value;
    r.extra = extra;
    r.target = target;
    // Stays so when the caller returns early, which is how a reader tells that no round was made.
    r.slot = ROUND_NONE;
    return &r;
}

// Bit 7: the local player looks through the zoom view; bits 0-6 the aim
// steadiness (the fixed middle value while weapons carry no spread data).
uint8_t AimByte(const Dcb* shooter)
{
    // A body other than the local player's gets the plain middle value, since the zoom level is
    // known for this player alone. Zoomed in, the local player gives 0x80 | 12 = 140, otherwise
    // 12.
    if (!shooter || shooter != LocalPlayer.body) return NO_SPREAD_AIM;
    return (uint8_t)(NO_SPREAD_AIM | (LocalPlayer.zoomLevel > 0 ? 0x80 : 0));
}

// The writer returns the number of bytes it packed; at zero or less nothing is sent, and the
// caller is not told.
template <typename Msg, typename Writer>
void Queue(uint8_t id, uint32_t delivery, int32_t retries, const Msg* m, Writer write)
{
    uint8_t buf[MSG_PAYLOAD_MAX];
    int32_t n = write(m, buf, (int32_t)sizeof buf);
    if (n > 0) client_SendToServer(id, delivery, retries, buf, n);
}

} // namespace

void client_LaunchOffset(const Dcb* shooter, int32_t* x, int32_t* y, int32_t* z)
{
    int32_t out[3] = { 0, 0, 0 };
    // Visits the shooter and then the object it is mounted on, and stops there: a carrier's own
    // carrier is not added. If the shooter moved from x 100 to 103 and its carrier from 50 to 52,
    // the result is -3 + -2 = -5.
    for (const Dcb* o = shooter; o; o = o == shooter ? o->mounted_on : nullptr) {
        out[0] += o->prev_place.x - o->place.x;
        out[1] += o->prev_place.y - o->place.y;
        out[2] += o->prev_place.z - o->place.z;
    }
    *x = out[0];
    *y = out[1];
    *z = out[2];
}

void client_ReportRoundFired(const Orient* launch, Dcb* shooter, Dcb* second, uint32_t flags, int32_t value,
    int32_t extra, Dcb* target)
{
    // Recorded ahead of the checks, so a call that fires nothing is listed too.
    RoundReport* report = Record(launch, shooter, second, flags, value, extra, target);
    if (!launch || !(flags & (ROUNDREP_AMMO | ROUNDREP_WEAPON))) return;
    // With both flags set ROUNDREP_AMMO wins, and value is read as an ammunition index.
    uint8_t fireFlags = (flags & ROUNDREP_AMMO) ? FIRE_DIRECT : FIRE_WEAPON;
    uint8_t aim = AimByte(shooter);
    if (LocalServer) {
        PlayerSlot* slot = shooter ? server_FindSlotByObject(shooter) : nullptr;
        // In a network game the host's own shots must pass the fire rate gate. A refused shot ends
        // here with its report still at ROUND_NONE.
        if (NetGame && slot && slot->hostOwn && shooter == LocalPlayer.body
            && !server_FireRateGate(slot, Client.syncCounter))
            return;
        FiredRound f = {};
        f.slot = slot;
        f.shooter = shooter;
        f.fireFlags = fireFlags;
        f.id = value;
        const int32_t values[6] = { launch->x, launch->y, launch->z, (int32_t)launch->yaw,
            (int32_t)launch->pitch, (int32_t)launch->roll };
        memcpy(f.launch, values, sizeof f.launch);
        memcpy(f.muzzle, values, sizeof f.muzzle);
        f.shotStamp = Client.syncCounter;
        f.shotValue = RandomStateC;
        f.aimByte = aim;
        f.launchByteB = (uint8_t)extra;
        f.target = target;
        // The ring index is read right after the validation that creates the round, so that it
        // belongs to this shot.
        if (server_ValidateRound(&f) == FIRE_OK) report->slot = round_RingIndex();
        return;
    }
    int32_t ammo;
    const WeaponType* weapon = nullptr;
    if (fireFlags == FIRE_DIRECT) {
        ammo = value;
    } else {
        weapon = wpn_GetType(value);
        if (!weapon) return;
        ammo = weapon->round_type;
    }
    // Covers both sources of the index, the caller's value and the weapon's round_type. Out of
    // range, neither a round nor a message is made.
    if (ammo < 0 || ammo >= AmmoDefCount) return;
    // Read before round_Create, so the message carries the random state from before the round,
    // whatever is drawn while it is made.
    uint8_t shotValue = (uint8_t)RandomStateC;
    // The launch record holds a pointer to this copy and not to the caller's Orient, so it has to
    // live until round_Create returns.
    Orient at = *launch;
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = shooter;
    l.ammo = ammo;
    l.target = target;
    // The local round gets the zoom bit alone; the message below carries the whole aim byte.
    l.aim = aim & 0x80;
    if (weapon) {
        l.weapon = weapon;
        l.weaponStat = weapon->statid;
        l.speedScale = (uint8_t)extra;
    }
    client_LaunchOffset(shooter, &l.offsetX, &l.offsetY, &l.offsetZ);
    report->slot = round_Create(&l);
    // A round without a shooter (a mine, a shell) is this machine's own
    // business: the server makes its own.
    if (!shooter) return;

    RoundReportMsg m = {};
    m.syncCounter = Client.syncCounter;
    int32_t index = dcb_NetIndex(shooter);
    // 0xFFFF stands for a shooter without a network index, as -1 does for the target.
    m.shooter = (uint16_t)(index < 0 ? 0xFFFF : index);
    m.fireFlags = fireFlags;
    m.id = (int16_t)value;
    // Needs the slot from round_Create; a round that could not be made is reported with id 0.
    m.roundId = report->slot == ROUND_NONE ? 0 : round_Id(&round_GetPool()[report->slot]);
    m.x = launch->x;
    m.y = launch->y;
    m.z = launch->z;
    // Angles travel as their upper 16 bits: 0x40008000 is sent as 0x4000.
    m.yaw = launch->yaw >> 16;
    m.pitch = launch->pitch >> 16;
    int32_t t = target ? dcb_NetIndex(target) : -1;
    m.target = (int16_t)(t < 0 ? -1 : t);
    m.weaponId = (uint16_t)(fireFlags == FIRE_WEAPON ? value : 0);
    m.shotValue = shotValue;
    m.aimByte = aim;
    m.byteB = (uint8_t)extra;
    // Position differences keep their low 16 bits, so in 16.16 a difference of 0x14000 is sent as
    // 0x4000. The angle differences keep their high 16 bits instead.
    m.diff[0] = (int16_t)(uint16_t)(launch->x - shooter->place.x);
    m.diff[1] = (int16_t)(uint16_t)(launch->y - shooter->place.y);
    m.diff[2] = (int16_t)(uint16_t)(launch->z - shooter->place.z);
    m.diff[3] = (int16_t)(uint16_t)((launch->yaw - shooter->place.yaw) >> 16);
    m.diff[4] = (int16_t)(uint16_t)((launch->pitch - shooter->place.pitch) >> 16);
    Queue(CS_ROUND_FIRED, MSGD_RESEND, ROUND_TRIES, &m, wire_WriteRoundReport);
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
    // Resets the count alone. A pointer got from roundrep_At stays valid, but its entry is
    // overwritten by later reports.
    ReportCount = 0;
}

void client_SendReloadNotice(int32_t poolIndex, int32_t slotIndex)
{
    if (poolIndex < 0 || poolIndex >= DCB_OITEMS) return;
    // RELOAD_WHOLE_ITEM lies outside the slot range and has to be let through by name.
    if ((slotIndex < 0 || slotIndex >= WPN_SLOTS) && slotIndex != RELOAD_WHOLE_ITEM) return;
    if (!NetGame) {
        // Nobody else sees the gesture: the slot is reloaded at once.
        if (slotIndex < WPN_SLOTS && OItems) wpn_ReloadSlot(&OItems[poolIndex], slotIndex);
        return;
    }
    ReloadMsg m = { (uint16_t)poolIndex, (uint8_t)slotIndex };
    Queue(CS_RELOAD, RELIABLE, -1, &m, wire_WriteReload);
}

void client_SendChat(uint8_t kind, const char* text)
{
    ChatMsg m = {};
    m.kind = kind;
    str_Copy(m.text, sizeof m.text, text ? text : "");
    Queue(CS_CHAT, MSGD_RESEND, CHAT_TRIES, &m, wire_WriteChat);
}

void client_SendRespawnRequest(uint16_t spawnPoint)
{
    uint8_t b[2];
    le_PutU16(b, spawnPoint);
    client_SendToServer(CS_RESPAWN_REQUEST, RELIABLE, -1, b, 2);
}

void client_SendDropWeapon(const DropWeaponMsg* m)
{
    if (!m) return;
    // Kept for matching the server's answer. A second drop before that answer replaces the values
    // of the first.
    ClientActions.dropToken = m->token;
    ClientActions.dropSelection = m->selection;
    Queue(CS_DROP_WEAPON, RELIABLE, -1, m, wire_WriteDropWeapon);
}

void client_SendPickUp(uint32_t objectIndex)
{
    uint8_t b[4];
    le_PutU32(b, objectIndex);
    client_SendToServer(CS_PICK_UP, RELIABLE, -1, b, 4);
}

void client_SendLoadout(const LoadoutMsg* m)
{
    if (m) Queue(CS_LOADOUT, RELIABLE, -1, m, wire_WriteLoadout);
}

void client_SendRestoreWeapons()
{
    if (!NetGame) return;
    uint8_t b[4] = {};
    client_SendToServer(CS_WEAPON_CHOICE, RELIABLE, -1, b, 4);
}

void client_SendPartStateRequest(uint16_t object, int16_t wanted, uint8_t part)
{
    PartStateMsg m = { object, wanted, part };
    Queue(CS_PART_STATE_REQUEST, RELIABLE, -1, &m, wire_WritePartState);
}

void client_SendEmote(int32_t number)
{
    uint8_t b[2];
    le_PutU16(b, (uint16_t)number);
    // No delivery flags and no retries, unlike the other actions.
    client_SendToServer(CS_EMOTE, 0, 0, b, 2);
}

void client_SendPersonMark(int16_t code)
{
    uint8_t b[2];
    le_PutU16(b, (uint16_t)code);
    client_SendToServer(CS_PERSON_MARK, RELIABLE, -1, b, 2);
}

void client_SendMedicRequest()
{
    client_SendToServer(CS_MEDIC_REQUEST, MSGD_RESEND, CHAT_TRIES, nullptr, 0);
}

void client_TogglePlayerBlock(int32_t player, int32_t bit)
{
    // Player 0 is refused, and so is 3, both bits at once: one call flips one bit.
    if (player < 1 || player > 63 || (bit != 1 && bit != 2)) return;
    // Flips the bit and keeps the other: 1 toggled with 2 gives 3, and toggled again gives 1. The
    // message names the bit and not the new state, so the local byte and the server's agree only
    // while both apply the same toggles.
    Client.blockBytes[player] ^= (uint8_t)bit;
    uint8_t b[2] = { (uint8_t)player, (uint8_t)bit };
    client_SendToServer(CS_PLAYER_BLOCK, RELIABLE, -1, b, 2);
}
