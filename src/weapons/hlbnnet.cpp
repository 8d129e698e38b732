// The helicopter's network state: the flight record of kinds 10 to 12, the
// stores and health records, and the class's state packer. See hlbn.h.
#include "weapons/hlbn.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/msgstate.h"
#include "mp/server.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

namespace {

constexpr uint32_t KNOWN_FLAGS = 0xFFFFF; // the HeloFlag bits a helicopter can have

// INT32_MIN has no positive counterpart and negating it overflows, so it maps to INT32_MAX and
// still counts as the largest distance in the range tests.
int32_t Abs(int32_t v)
{
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

// Builds the record from the live object. Position comes from the transform's translation column,
// the angles from place, each cut to its top byte: 0x40000000, 90 degrees, becomes 0x40, so one
// step is about 1.4 degrees.
HeloNetFlight FlightOf(Dcb* o, const HeloState* s, int32_t own)
{
    HeloNetFlight f = {};
    f.x = o->transform.m[0][3];
    f.y = o->transform.m[1][3];
    f.z = o->transform.m[2][3];
    f.yaw = (uint8_t)(o->place.yaw >> 24);
    f.pitch = (uint8_t)(o->place.pitch >> 24);
    f.roll = (uint8_t)(o->place.roll >> 24);
    f.vx = o->velocity.x;
    f.vy = o->velocity.y;
    f.vz = o->velocity.z;
    f.flags = s->flags;
    // Pitch goes in the high half, yaw in the low. Without the uint16_t cast a negative yaw would
    // sign-extend over the pitch: pitch 2 and yaw -1 pack to 0x0002FFFF.
    f.turret = (int32_t)(((uint32_t)(uint16_t)s->turretPitch << 16) | (uint16_t)s->turretYaw);
    // Just the whole part of a 16.16 coordinate travels, rounded down: 5.75 (0x0005C000) is sent
    // as 5 and arrives as 5.0.
    f.aimX = (uint16_t)((uint32_t)s->aim.x >> 16);
    f.aimY = (uint16_t)((uint32_t)s->aim.y >> 16);
    f.aimZ = (uint16_t)((uint32_t)s->aim.z >> 16);
    f.pendingDamage = own ? (uint16_t)(s->pendingDamage < 0 ? 0 : s->pendingDamage) : 0;
    return f;
}

// A state another machine sent, into the copy it drives toward.
void ApplyFlight(Dcb* o, HeloState* s, const HeloNetFlight& f)
{
    o->flags &= ~DCB_INACTIVE;
    // Position and angles go into the goal, not into place or transform, so this step itself does
    // not move the copy; velocity is overwritten directly.
    s->goal = FixedVec { f.x, f.y, f.z };
    s->goalPlace.x = f.x;
    s->goalPlace.y = f.y;
    s->goalPlace.z = f.z;
    s->goalPlace.yaw = (BinAngle)((uint32_t)f.yaw << 24);
    s->goalPlace.pitch = (BinAngle)((uint32_t)f.pitch << 24);
    s->goalPlace.roll = (BinAngle)((uint32_t)f.roll << 24);
    o->velocity = FixedVec { f.vx, f.vy, f.vz };
    // The pilot threw the wing stores off: the wings fly off this copy too,
    // where it is. Not on the first record a copy takes: a player who comes
    // in later gets the helicopter with its wings and the record without
    // them, long after they fell.
    const bool jettisoned
        = s->flightHeard && (s->flags & HLBN_STORES_FITTED) && !(f.flags & HLBN_STORES_FITTED);
    // Both fields must be stored after the jettison test above, which needs the earlier flags and
    // whether a record had come before. Once they are stored, the next record without the bit
    // finds nothing fitted and throws no wings again.
    s->flightHeard = 1;
    s->flags = f.flags;
    if (jettisoned) {
        hlbn_ThrowWings(o);
        hlbn_Sound(o, "EFAMS_OFF");
    }
    s->turretYaw = (int16_t)(f.turret & 0xFFFF);
    s->turretPitch = (int16_t)((uint32_t)f.turret >> 16);
    s->aim = FixedVec { (int32_t)((uint32_t)f.aimX << 16), (int32_t)((uint32_t)f.aimY << 16),
        (int32_t)((uint32_t)f.aimZ << 16) };
}

} // namespace

// Writes field by field in the order hlbn_ReadFlight reads, so a change here needs the same change
// there and in the byte constants the room test uses. The fields add up to 41 bytes, 43 with
// pending damage. Returns the bytes written, or -1 with out untouched.
int32_t hlbn_WriteFlight(const HeloNetFlight* f, int32_t own, uint8_t* out, int32_t room)
{
    const int32_t n = own ? HLBN_NET_OWN_BYTES : HLBN_NET_FULL_BYTES;
    if (!f || !out || room < n) return -1;
    uint8_t* p = out;
    le_PutU32(p, (uint32_t)f->x), p += 4;
    le_PutU32(p, (uint32_t)f->y), p += 4;
    le_PutU32(p, (uint32_t)f->z), p += 4;
    *p++ = f->yaw;
    *p++ = f->pitch;
    *p++ = f->roll;
    le_PutU32(p, (uint32_t)f->vx), p += 4;
    le_PutU32(p, (uint32_t)f->vy), p += 4;
    le_PutU32(p, (uint32_t)f->vz), p += 4;
    le_PutU32(p, f->flags), p += 4;
    le_PutU32(p, (uint32_t)f->turret), p += 4;
    le_PutU16(p, f->aimX), p += 2;
    le_PutU16(p, f->aimY), p += 2;
    le_PutU16(p, f->aimZ), p += 2;
    if (own) le_PutU16(p, f->pendingDamage), p += 2;
    return (int32_t)(p - out);
}

// Length must match the record size exactly; longer is refused as well as shorter. Fields gather
// in a local and are copied at the end, so a failure leaves out as it was. In the full form
// pendingDamage comes back as 0.
int32_t hlbn_ReadFlight(const uint8_t* in, int32_t length, int32_t own, HeloNetFlight* out)
{
    const int32_t n = own ? HLBN_NET_OWN_BYTES : HLBN_NET_FULL_BYTES;
    if (!in || !out || length != n) return -1;
    ByteReader r = br_Make(in, (size_t)length);
    HeloNetFlight f = {};
    f.x = br_I32(&r);
    f.y = br_I32(&r);
    f.z = br_I32(&r);
    f.yaw = br_U8(&r);
    f.pitch = br_U8(&r);
    f.roll = br_U8(&r);
    f.vx = br_I32(&r);
    f.vy = br_I32(&r);
    f.vz = br_I32(&r);
    f.flags = br_U32(&r);
    f.turret = br_I32(&r);
    f.aimX = br_U16(&r);
    f.aimY = br_U16(&r);
    f.aimZ = br_U16(&r);
    if (own) f.pendingDamage = br_U16(&r);
    if (r.bad) return -1;
    *out = f;
    return 0;
}

// Judges a decoded record before any of it reaches the object: one bad field refuses the whole.
// The damage cap of 0x7FFF keeps the amount within a signed 16-bit value, like the hit points it
// is taken from.
int hlbn_FlightInRange(const HeloNetFlight* f)
{
    if (!f) return 0;
    const int32_t pos[3] = { f->x, f->y, f->z };
    for (int32_t v : pos)
        if (Abs(v) > HLBN_SANE_POSITION) return 0;
    const int32_t vel[3] = { f->vx, f->vy, f->vz };
    for (int32_t v : vel)
        if (Abs(v) > HLBN_SANE_SPEED) return 0;
    if (f->flags & ~KNOWN_FLAGS) return 0;
    return f->pendingDamage <= 0x7FFF;
}

// The seat has to hold from both sides: the helicopter's link names the body, and the body is
// mounted on this helicopter. A null or dead body gives false, so a message with no known sender
// is refused.
int hlbn_SenderFlies(const Dcb* heli, const Dcb* senderBody)
{
    return hlbn_Is(heli) && senderBody && !(senderBody->flags & DCB_NOT_ALIVE) && heli->link == senderBody
        && senderBody->mounted_on == heli;
}

// On the server the record goes out to the players, leaving out slot except when it is 0 or more;
// elsewhere it goes to the server as this machine's own state and except has no effect. A pack
// that fails or yields no bytes sends nothing.
void hlbn_SendRecord(Dcb* heli, int32_t kind, int32_t except)
{
    if (!NetGame || !hlbn_State(heli)) return;
    uint8_t buf[64];
    int32_t length = 0;
    if (LocalServer) {
        const uint16_t bits = SEND_IN_GAME | SEND_NOT_HOST | (except >= 0 ? SEND_OTHERS : 0);
        if (msg_PackObjectState(heli, buf, sizeof buf, kind, &length) == 0 && length > 0)
            server_SendFiltered(bits, except, SC_OBJECT_STATE, MSG_SEND_RELIABLE, 80, buf, length);
    } else if (msg_PackOwnObjectState(heli, buf, sizeof buf, kind, &length) == 0 && length > 0) {
        client_SendToServer(CS_OBJECT_STATE, MSG_SEND_RELIABLE, -1, buf, length);
    }
}

namespace {
// One debt per player slot, set by hlbn_OweStores and cleared by hlbn_PayStores; owing twice
// before paying still sends one round of records.
bool StoresOwed[PLAYER_SLOTS];
}

void hlbn_OweStores(int32_t slot)
{
    if (slot >= 0 && slot < PLAYER_SLOTS) StoresOwed[slot] = true;
}

void hlbn_PayStores(int32_t slot)
{
    if (!LocalServer || slot < 0 || slot >= PLAYER_SLOTS || !StoresOwed[slot]) return;
    // Cleared before the loop, so the debt counts as paid even when no helicopter is found or a
    // pack fails.
    StoresOwed[slot] = false;
    uint8_t buf[64];
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* o = &MItems[i];
        int32_t length = 0;
        if (!hlbn_State(o) || (o->flags & DCB_NOT_ALIVE)) continue;
        if (msg_PackObjectState(o, buf, sizeof buf, HLBN_NET_STORES, &length) == 0 && length > 0)
            server_SendFiltered(SEND_TARGET, slot, SC_OBJECT_STATE, MSG_SEND_RELIABLE, 80, buf, length);
    }
}

void hlbn_StoresChanged(Dcb* heli)
{
    if (hlbn_FlownHere(heli)) hlbn_SendRecord(heli, HLBN_NET_STORES, -1);
}

// The mode picks the direction, the value the kind of record. Unpacking moves the cursor past a
// record before deciding whether to take it, so a dropped one returns 0 and whatever follows still
// reads from the right byte. A record cut short or of an unexpected kind returns -1.
int32_t hlbn_StatePacker(NetStateCursor* c)
{
    if (!c || !c->object) return -1;
    Dcb* o = c->object;
    HeloState* s = hlbn_State(o);
    if (!s) return -1;
    const int32_t room = (int32_t)(c->end - c->cursor);
    // Stops flight records both ways once the mission is over or the helicopter is dead; target,
    // health and stores records still pass.
    const bool over = MissionOver || (o->flags & DCB_NOT_ALIVE);
    switch (c->mode) {
    case NETSTATE_SERVER_PACK:
    case NETSTATE_CLIENT_PACK: {
        const bool client = c->mode == NETSTATE_CLIENT_PACK;
        if (c->value == HLBN_NET_TARGET) {
            if (room < HLBN_NET_TARGET_BYTES) return 0;
            le_PutU32(c->cursor, (uint32_t)(s->target ? dcb_NetIndex(s->target) : -1));
            c->cursor += HLBN_NET_TARGET_BYTES;
            return 0;
        }
        if (c->value == HLBN_NET_HEALTH) {
            if (room < HLBN_NET_HEALTH_BYTES) return 0;
            le_PutU16(c->cursor, (uint16_t)o->hit_points);
            le_PutU16(c->cursor + 2, s->damage);
            c->cursor += HLBN_NET_HEALTH_BYTES;
            return 0;
        }
        if (c->value == HLBN_NET_STORES) {
            if (room < HLBN_NET_STORES_BYTES) return 0;
            le_PutU16(c->cursor, s->gunRounds);
            for (int i = 0; i < HLBN_HARDPOINTS; i++)
                c->cursor[2 + i] = s->hardpoints[i];
            c->cursor += HLBN_NET_STORES_BYTES;
            return 0;
        }
        // The own form goes from pilot to server, the full form from server to players. A kind
        // that does not fit the direction writes nothing and is no error.
        const bool own = client && c->value == HLBN_NET_OWN;
        const bool full = !client && (c->value == HLBN_NET_FULL || c->value == HLBN_NET_POSITION);
        if (!own && !full) return 0;
        if (over) return -1;
        const HeloNetFlight f = FlightOf(o, s, own);
        const int32_t n = hlbn_WriteFlight(&f, own, c->cursor, room);
        if (n < 0) return -1;
        c->cursor += n;
        // Cleared after a successful write, so damage is reported once: 30 pending goes out and
        // the next record starts again from 0. A record that did not fit returned above and keeps
        // the amount.
        if (own) s->pendingDamage = 0;
        return 0;
    }
    case NETSTATE_CLIENT_UNPACK:
    case NETSTATE_SERVER_UNPACK: {
        const bool server = c->mode == NETSTATE_SERVER_UNPACK;
        const int32_t left = (int32_t)(c->end - c->cursor);
        if (c->value == HLBN_NET_TARGET) {
            if (left < HLBN_NET_TARGET_BYTES) return -1;
            const int32_t index = (int32_t)le_U32(c->cursor);
            c->cursor += HLBN_NET_TARGET_BYTES;
            // The machine that flies it chooses its own target; the server
            // takes a choice only from the player in its seat.
            if (hlbn_FlownHere(o)) return 0;
            if (server && !hlbn_SenderFlies(o, c->peer ? ((const PlayerSlot*)c->peer)->object : nullptr))
                return 0;
            Dcb* t = index >= 0 && index < DCB_TOTAL ? dcb_ByNetIndex(index) : nullptr;
            if (index != -1 && (!t || t->type_index == 0)) {
                sys_ErrLogF(
                    "Helicopter %d: target %d names no object, dropped", (int)dcb_NetIndex(o), (int)index);
                return 0;
            }
            s->target = t == o ? nullptr : t;
            // The host passes a pilot's choice on to the other players.
            if (server) hlbn_TargetChanged(o);
            return 0;
        }
        if (c->value == HLBN_NET_HEALTH) {
            if (left < HLBN_NET_HEALTH_BYTES) return -1;
            // Hit points come from the server alone.
            if (!server) {
                // Never above the definition's maximum, never below 0.
                const int32_t max = o->def && o->def->hp > 0 ? o->def->hp : 0x7FFF;
                // Read as unsigned, so the clamp alone bounds it: with a maximum of 200, 0xFFFF
                // becomes 200 and not -1. The server steps over the record without using it.
                const int32_t hp = le_U16(c->cursor);
                o->hit_points = (int16_t)(hp > max ? max : hp);
                s->damage = le_U16(c->cursor + 2);
            }
            c->cursor += HLBN_NET_HEALTH_BYTES;
            return 0;
        }
        if (c->value == HLBN_NET_STORES) {
            if (left < HLBN_NET_STORES_BYTES) return -1;
            const uint16_t gun = le_U16(c->cursor);
            uint8_t hardpoints[HLBN_HARDPOINTS];
            memcpy(hardpoints, c->cursor + 2, sizeof hardpoints);
            c->cursor += HLBN_NET_STORES_BYTES;
            // The machine that flies it counts its own stores: an echo of an
            // older record would give back a store it has since fired.
            if (hlbn_FlownHere(o)) return 0;
            const PlayerSlot* from = server && c->peer ? (const PlayerSlot*)c->peer : nullptr;
            if (server && !hlbn_SenderFlies(o, from ? from->object : nullptr)) {
                sys_ErrLogF("Server: stores of helicopter %d from a player not in its seat dropped",
                    (int)dcb_NetIndex(o));
                return 0;
            }
            if (!hlbn_StoresInRange(gun, hardpoints)) {
                sys_ErrLogF("Helicopter %d: stores out of range dropped", (int)dcb_NetIndex(o));
                return 0;
            }
            memcpy(s->hardpoints, hardpoints, sizeof hardpoints);
            // The game's rules still strip what they forbid; the gun keeps
            // the rounds it was sent when it is allowed at all.
            hlbn_ApplyWeaponRules(o);
            if (s->gunRounds) s->gunRounds = gun;
            // The other players' copies draw what the pilot has left.
            if (server) {
                int32_t except = -1;
                for (int32_t i = 0; i < PLAYER_SLOTS && except < 0; i++)
                    if (&PlayerSlots[i] == from) except = i;
                hlbn_SendRecord(o, HLBN_NET_STORES, except);
            }
            return 0;
        }
        const bool own = server && c->value == HLBN_NET_OWN;
        const bool full = !server && (c->value == HLBN_NET_FULL || c->value == HLBN_NET_POSITION);
        // The size of an unknown kind is not known, so it cannot be stepped over and the read
        // fails here.
        if (!own && !full) return -1;
        const int32_t n = own ? HLBN_NET_OWN_BYTES : HLBN_NET_FULL_BYTES;
        HeloNetFlight f;
        if (left < n || hlbn_ReadFlight(c->cursor, n, own, &f) != 0) return -1;
        c->cursor += n;
        if (over) return 0;
        if (!hlbn_FlightInRange(&f)) {
            sys_ErrLogF("Helicopter %d: state out of range dropped", (int)dcb_NetIndex(o));
            return 0;
        }
        // The machine that flies it takes no one's word for where it is; the
        // server takes a report only from the player in its seat.
        if (hlbn_FlownHere(o)) return 0;
        if (server) {
            const Dcb* sender = c->peer ? ((const PlayerSlot*)c->peer)->object : nullptr;
            if (!hlbn_SenderFlies(o, sender)) {
                sys_ErrLogF("Server: a report on helicopter %d from a player not in its seat dropped",
                    (int)dcb_NetIndex(o));
                return 0;
            }
        }
        ApplyFlight(o, s, f);
        // The server's half of pendingDamage: hit points 100 less 30 leaves 70, while 20 less 30
        // stops at 0. With protection above 0 the reported damage is discarded.
        if (server && f.pendingDamage > 0 && o->protection <= 0)
            o->hit_points = (int16_t)(o->hit_points > f.pendingDamage ? o->hit_points - f.pendingDamage : 0);
        return 0;
    }
    default:
        return -1;
    }
}
