/*
 * Puts persons on seats, vehicle controls and guns and takes them off again, with the server
 * deciding and the other machines following. mount_Use turns one key into a leave or a request for
 * the nearest point; the server checks the message, changes the links through mount_Take or
 * mount_Drop and broadcasts the outcome, which mount_OnMounted and mount_OnLeft repeat elsewhere.
 * Separately, a sweep over MITEMS asks the server for the links of each mountable object; every
 * valid answer corrects one object and moves the shared cursor on.
 */
#include "weapons/mount.h"

#include <cmath>
#include <cstring>

#include "ai/aiveh.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/netgame.h"
#include "mission/script/wac.h"
#include "mp/client.h"
#include "mp/csaction.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/orgclass.h"
#include "soldiers/player.h"
#include "weapons/hlbn.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wpnstate.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/sight.h"

namespace {

// The joining client's sweep cursor: an MITEMS number, or MOUNT_SWEEP_NONE.
int32_t s_sweep = MOUNT_SWEEP_NONE;

// Null and a type_index of 0 both count as not in use, so a lookup result can be passed in
// unchecked.
bool InUse(const Dcb* o)
{
    return o && o->type_index != 0;
}

uint32_t Attrib(const Dcb* o)
{
    return o && o->def ? o->def->attrib : 0;
}

// Either attribute bit is enough. The sweep uses this to pass over objects that nobody can man.
bool Mountable(const Dcb* o)
{
    return InUse(o) && (Attrib(o) & ((uint32_t)ITEMA_WEAPON_STORE | (uint32_t)MOUNT_PLAYER_CONTROL));
}

// The object at a wire index, when it is in use; null otherwise.
Dcb* ObjectAt(int32_t index)
{
    Dcb* o = dcb_ByNetIndex(index);
    return InUse(o) ? o : nullptr;
}

// index + 1 of an object in the pools, 0 for none.
uint16_t Ref(const Dcb* o)
{
    const int32_t i = o ? dcb_NetIndex(o) : -1;
    return i >= 0 ? (uint16_t)(i + 1) : 0;
}

// Undoes Ref: 5 names wire index 4. Both 0 and an index whose object is not in use give null.
Dcb* FromRef(uint16_t ref)
{
    return ref ? ObjectAt(ref - 1) : nullptr;
}

// What carries the object: the object its link names when that one holds it
// as its carried object. A rider is the link otherwise.
Dcb* CarrierOf(const Dcb* o)
{
    Dcb* l = o ? o->link : nullptr;
    // The link field has two meanings, and the other object's carried pointer tells them apart: if
    // it points back, the link is a carrier.
    return l && l->carried == o ? l : nullptr;
}

// The other reading of the same link: for one object at most one of CarrierOf and RiderOf is
// non-null.
Dcb* RiderOf(const Dcb* o)
{
    Dcb* l = o ? o->link : nullptr;
    return l && l->carried != o ? l : nullptr;
}

bool IsLocalBody(const Dcb* person)
{
    return person && person == LocalPlayer.body;
}

WeaponSlot* CurrentSlotOf(const Dcb* person)
{
    const ObjWeaponWords* w = objw_Of(person);
    return w ? w->currentSlot : nullptr;
}

// Touches nothing but the local player's current slot; for another person, or without a slot, it
// does nothing.
void MarkReplay(Dcb* person)
{
    if (!IsLocalBody(person)) return;
    if (WeaponSlot* s = CurrentSlotOf(person)) s->phase = WPH_REPLAY;
}

bool SeatbeltOn()
{
    return WacSysVars[WSV_SEATBELT] != 0;
}

// Points are numbered from 1, so point 1 is nodes[0]. Zero and numbers past nodeCount give null,
// which lets a point from a message be looked up directly.
const ModelNode* PointOf(const Dcb* o, int32_t point)
{
    const ModelHeader* m = o ? o->model : nullptr;
    if (!m || !m->nodes || point <= 0 || point > m->nodeCount) return nullptr;
    return &m->nodes[point - 1];
}

// The world position of a model point; the object's transform is made
// current first unless it is static and already built.
void PointPosition(Dcb* o, const ModelNode* node, FixedVec* out)
{
    if (!(o->flags & DCB_STATIC)) dcb_ReadyTransform(o);
    Orient at;
    model_NodeWorldPos(&at, nullptr, o, node, o->model);
    *out = FixedVec { at.x, at.y, at.z };
}

// Floating-point length of the 16.16 difference, rounded.
int32_t Distance(const Dcb* person, const FixedVec* p)
{
    // The subtraction is done in double because two 32-bit coordinates can lie further apart than
    // int32_t holds, and the squares need more room still.
    const double dx = (double)p->x - person->place.x, dy = (double)p->y - person->place.y,
                 dz = (double)p->z - person->place.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A length too large for int32_t is clamped, so it still compares as out of reach.
    return d >= 2147483647.0 ? INT32_MAX : (int32_t)std::lround(d);
}

// Within reach and in sight of the point raised a little; the object and
// what carries it (the person when nothing does) never block.
bool PointInReach(Dcb* person, Dcb* o, const ModelNode* node, int32_t* distance)
{
    FixedVec at;
    PointPosition(o, node, &at);
    const int32_t d = Distance(person, &at);
    // The distance test comes first, so a sight line is traced just for points near enough. The
    // caller's distance is written on success alone.
    if (d > MOUNT_REACH) return false;
    const FixedVec from { person->place.x, person->place.y, person->place.z };
    const FixedVec to { at.x, at.y, (int32_t)((int64_t)at.z + MOUNT_SIGHT_RAISE) };
    Dcb* carrier = CarrierOf(o);
    if (!coll_LineOfSight(carrier ? carrier : person, o, &from, &to, 0)) return false;
    if (distance) *distance = d;
    return true;
}

// Both indices are narrowed to 16 bits and the point to 8. A leave passes point 0, since
// mount_Drop takes no point.
MountRequest MakeRequest(const Dcb* person, const Dcb* object, int32_t point, int32_t kind)
{
    MountRequest m;
    m.person = (uint16_t)dcb_NetIndex(person);
    m.object = (uint16_t)dcb_NetIndex(object);
    m.point = (uint8_t)point;
    m.kind = (uint8_t)kind;
    return m;
}

void Broadcast(uint16_t filter, uint8_t id, const MountRequest& m)
{
    uint8_t b[MOUNT_REQUEST_BYTES];
    if (mount_WriteRequest(&m, b, sizeof b) != MOUNT_REQUEST_BYTES) return;
    server_SendFiltered(filter, 0, id, MSG_SEND_RELIABLE, -1, b, sizeof b);
}

// Null or an object without a wire index sends nothing. The answer comes back later through
// mount_OnLinkState.
void SendLinkQuery(const Dcb* o)
{
    const int32_t i = o ? dcb_NetIndex(o) : -1;
    if (i < 0) return;
    uint8_t b[MOUNT_QUERY_BYTES];
    le_PutU16(b, (uint16_t)i);
    client_SendToServer(CS_MOUNT_STATE, MSG_SEND_RELIABLE, -1, b, sizeof b);
}

// The server performs a take: announced to the others on success, and on a
// refusal every machine is told to take the person off again. The server
// itself undoes nothing: the links it holds are right.
void ServerPerform(Dcb* person, Dcb* object, const MountRequest& m)
{
    if (mount_Take(person, object, m.kind, m.point, 0)) {
        Broadcast(SEND_IN_GAME | SEND_NOT_HOST, SC_MOUNT_ENTER, m);
        return;
    }
    MarkReplay(person);
    Broadcast(SEND_IN_GAME, SC_MOUNT_LEAVE, m);
}

// Leaving a seat is refused while the vehicle flies, and every leave while
// the mission holds people in their seats.
bool LeaveAllowed(const Dcb* person, int32_t kind)
{
    if (SeatbeltOn()) return false;
    if (kind == MOUNT_SEAT) {
        // The vehicle is looked up from the person, not taken from the object named in the
        // message. Controls and guns skip this test and can be left in flight.
        Dcb* v = org_GetSeatVehicle(person);
        if (v && aiveh_IsAirborne(v)) return false;
    }
    return true;
}

// A range test: a new kind has to lie between these two values to be accepted.
bool ValidKind(int32_t kind)
{
    return kind >= MOUNT_SEAT && kind <= MOUNT_GUN;
}

PlayerSlot* SlotOf(void* user)
{
    PlayerSlot* s = (PlayerSlot*)user;
    return s && s->inUse ? s : nullptr;
}

// Requests and leaves come from players in the game (the host's own player
// always counts).
PlayerSlot* PlayingSlotOf(void* user)
{
    PlayerSlot* s = SlotOf(user);
    // The host's own slot passes whatever its state; any other must have reached SLOT_IN_GAME.
    return s && (s->hostOwn || s->state == SLOT_IN_GAME) ? s : nullptr;
}

// A mount the server announced: its request, person and object, all valid;
// a gun's person replays his slot's shots from here on.
bool Announced(const uint8_t* payload, int32_t length, MountRequest* m, Dcb** person, Dcb** object)
{
    // The request is read before its kind is looked at, so m holds nothing usable when this fails.
    if (mount_ReadRequest(payload, length, m) != 0 || !ValidKind(m->kind)) return false;
    *person = ObjectAt(m->person);
    *object = ObjectAt(m->object);
    if (!*person || !*object) return false;
    if (m->kind == MOUNT_GUN) MarkReplay(*person);
    return true;
}

// Declared ahead because mount_OnLinkState, which stands before the definition, moves the sweep
// on.
void SweepNext();

} // namespace

// Person at byte 0, object at 2, point at 4, kind at 5. With too little room nothing is written
// and the result is -1, so callers compare with MOUNT_REQUEST_BYTES before sending.
int32_t mount_WriteRequest(const MountRequest* m, uint8_t* out, int32_t room)
{
    if (!m || !out || room < MOUNT_REQUEST_BYTES) return -1;
    le_PutU16(out, m->person);
    le_PutU16(out + 2, m->object);
    out[4] = m->point;
    out[5] = m->kind;
    return MOUNT_REQUEST_BYTES;
}

// The length must match exactly; a longer message is refused as well, and out is then left
// untouched.
int32_t mount_ReadRequest(const uint8_t* body, int32_t length, MountRequest* out)
{
    if (!body || !out || length != MOUNT_REQUEST_BYTES) return -1;
    out->person = le_U16(body);
    out->object = le_U16(body + 2);
    out->point = body[4];
    out->kind = body[5];
    return 0;
}

// The object is a plain wire index, but the other three are references as made by Ref. Object 7
// mounted on object 4, with no carrier or rider, is written as 7, 5, 0, 0.
int32_t mount_WriteLinkState(const MountLinkState* m, uint8_t* out, int32_t room)
{
    if (!m || !out || room < MOUNT_LINK_BYTES) return -1;
    le_PutU16(out, m->object);
    le_PutU16(out + 2, m->mountedOn);
    le_PutU16(out + 4, m->carrier);
    le_PutU16(out + 6, m->rider);
    return MOUNT_LINK_BYTES;
}

int32_t mount_ReadLinkState(const uint8_t* body, int32_t length, MountLinkState* out)
{
    if (!body || !out || length != MOUNT_LINK_BYTES) return -1;
    out->object = le_U16(body);
    out->mountedOn = le_U16(body + 2);
    out->carrier = le_U16(body + 4);
    out->rider = le_U16(body + 6);
    return 0;
}

// The match is exact, including case. The -1 for other names is what lets mount_FindNearest pass
// over ordinary model nodes.
int32_t mount_KindOfPoint(const char* name)
{
    if (!name) return -1;
    if (strcmp(name, "sit") == 0) return MOUNT_SEAT;
    if (strcmp(name, "control") == 0) return MOUNT_CONTROL;
    if (strcmp(name, "UseGun") == 0) return MOUNT_GUN;
    return -1;
}

// Changes the links on this machine without sending anything; callers do the announcing. The
// result is 1 when the person was put on, and forced matters to guns alone.
int32_t mount_Take(Dcb* person, Dcb* object, int32_t kind, int32_t point, int32_t forced)
{
    if (!InUse(person) || !InUse(object) || person == object) return 0;
    switch (kind) {
    case MOUNT_SEAT:
        return org_CanExitAt(person, object, point) ? 1 : 0;
    case MOUNT_CONTROL:
        // A second take of the same controls is refused here, so hlbn_Boarded is not called again
        // for a person already aboard.
        if (person->mounted_on == object) return 0;
        if (!dcb_LinkMount(person, object, point)) return 0;
        hlbn_Boarded(person, object);
        return 1;
    case MOUNT_GUN:
        return objclass_MountGun(person, object, point, forced) ? 1 : 0;
    default:
        return 0;
    }
}

// The counterpart of mount_Take, also silent on the network. It returns 0 when there was no such
// mount to undo, which mount_ServerLeave uses to decide whether to announce anything.
int32_t mount_Drop(Dcb* person, Dcb* object, int32_t kind)
{
    if (!person || !object) return 0;
    switch (kind) {
    case MOUNT_SEAT:
        return org_DetachFromVehicle(person, object) ? 1 : 0;
    case MOUNT_CONTROL:
        // Another person's link to the vehicle is never cleared here.
        if (person->mounted_on != object) return 0;
        // The object is handed over just when its link points back at this person; otherwise null
        // is passed and the person's side alone is undone.
        dcb_UnlinkMount(person, object->link == person ? object : nullptr);
        hlbn_Left(person, object);
        return 1;
    case MOUNT_GUN:
        // Three cases: the gun's link names this person, so a full dismount runs; just the
        // person's side still points at the gun, so that pointer is cleared; or neither holds, and
        // nothing changes.
        if (object->link == person) return objclass_DismountGun(person, object) ? 1 : 0;
        if (person->mounted_on != object) return 0;
        person->mounted_on = nullptr;
        return 1;
    default:
        return 0;
    }
}

// The order decides what the key means: a busy weapon blocks it, then a mount is left, then a
// seat, and just a person on nothing looks for a new point. Each earlier case returns even when
// the leave is not allowed, so one press cannot leave and mount at once.
void mount_Use(Dcb* person)
{
    if (!InUse(person)) return;
    if (const WeaponSlot* s = CurrentSlotOf(person)) {
        if (s->state != WA_IDLE && s->state != WA_EMPTYIDLE && s->state != WA_EMPTY) return;
    }
    if (Dcb* on = person->mounted_on) {
        // The kind to leave is worked out from the object's attributes: a weapon store is left as
        // a gun, anything else as controls.
        if (!SeatbeltOn() && on->def)
            mount_RequestLeave(person, on, (Attrib(on) & ITEMA_WEAPON_STORE) ? MOUNT_GUN : MOUNT_CONTROL);
        return;
    }
    if (Dcb* v = org_GetSeatVehicle(person)) {
        // The server repeats these two conditions in LeaveAllowed; testing them here saves sending
        // a leave that would be refused.
        if (!aiveh_IsAirborne(v) && !SeatbeltOn()) mount_RequestLeave(person, v, MOUNT_SEAT);
        return;
    }
    Dcb* object = nullptr;
    int32_t kind = 0, point = 0;
    if (mount_FindNearest(person, &object, &kind, &point, nullptr))
        mount_Request(person, object, kind, point);
}

// Goes through every named point of the objects in the person's near list and keeps the closest
// one in reach. The out pointers may each be null and are written when 1 is returned.
int32_t mount_FindNearest(Dcb* person, Dcb** object, int32_t* kind, int32_t* point, int32_t* distance)
{
    if (!person || !person->near_first || person->near_count <= 0) return 0;
    Dcb* const* list = (Dcb* const*)person->near_first;
    Dcb* best = nullptr;
    int32_t bestKind = 0, bestPoint = 0, bestDistance = 0;
    for (int32_t i = 0; i < person->near_count; i++) {
        Dcb* o = list[i];
        // An object with a link already has a rider or a carrier and is not offered, even if it
        // has other free points. As link is null past here, the person is the one ignored by the
        // sight test.
        if (!InUse(o) || o == person || !o->def || o->link || (o->flags & DCB_NOT_ALIVE)) continue;
        const ModelHeader* m = o->model;
        if (!m || !m->nodes || m->nodeCount <= 0) continue;
        for (int32_t p = 0; p < m->nodeCount; p++) {
            const int32_t k = mount_KindOfPoint(m->nodes[p].name);
            if (k < 0) continue;
            int32_t d = 0;
            if (!PointInReach(person, o, &m->nodes[p], &d)) continue;
            // On equal distances the first point found stays: with 300, 300 and 250 the second is
            // passed over and the third wins.
            if (best && d >= bestDistance) continue;
            best = o;
            bestKind = k;
            // Stored from 1, the numbering PointOf expects when the server looks the point up
            // again.
            bestPoint = p + 1;
            bestDistance = d;
        }
    }
    if (!best) return 0;
    if (object) *object = best;
    if (kind) *kind = bestKind;
    if (point) *point = bestPoint;
    if (distance) *distance = bestDistance;
    return 1;
}

void mount_Request(Dcb* person, Dcb* object, int32_t kind, int32_t point)
{
    if (!InUse(person) || !InUse(object) || !ValidKind(kind)) return;
    // A crouched or prone player stands up before manning a gun.
    if (kind == MOUNT_GUN && IsLocalBody(person) && (LocalPlayer.prone || LocalPlayer.crouched))
        client_SendPersonMark(MOUNT_STAND_STANCE);
    const MountRequest m = MakeRequest(person, object, point, kind);
    // On the server the take happens at once, without the reach and sight checks that
    // mount_ServerRequest applies to a message.
    if (LocalServer) {
        ServerPerform(person, object, m);
        return;
    }
    // A client changes no links here. It waits for the server's announcement, so a refused request
    // leaves nothing to repair on its side.
    uint8_t b[MOUNT_REQUEST_BYTES];
    if (mount_WriteRequest(&m, b, sizeof b) == MOUNT_REQUEST_BYTES)
        client_SendToServer(CS_MOUNT_REQUEST, MSG_SEND_RELIABLE, -1, b, sizeof b);
}

// Has no direct path for LocalServer as mount_Request has: the leave goes out as a message, and
// the links change when mount_ServerLeave accepts it.
void mount_RequestLeave(Dcb* person, Dcb* object, int32_t kind)
{
    if (!IsLocalBody(person) || !InUse(object) || !ValidKind(kind)) return;
    const MountRequest m = MakeRequest(person, object, 0, kind);
    uint8_t b[MOUNT_REQUEST_BYTES];
    if (mount_WriteRequest(&m, b, sizeof b) == MOUNT_REQUEST_BYTES)
        client_SendToServer(CS_MOUNT_LEAVE, MSG_SEND_RELIABLE, -1, b, sizeof b);
}

// Takes the person off at once, without asking and without the LeaveAllowed test. On the server
// the leave is announced whatever mount_Drop returned.
void mount_Leave(Dcb* person, Dcb* object, int32_t kind)
{
    if (!person || !object || !ValidKind(kind)) return;
    if (kind == MOUNT_GUN) MarkReplay(person);
    mount_Drop(person, object, kind);
    if (LocalServer)
        Broadcast(SEND_IN_GAME | SEND_NOT_HOST, SC_MOUNT_LEAVE, MakeRequest(person, object, 0, kind));
}

// Two kinds of refusal: a request that does not fit its sender is logged and dropped, while a
// proper one that fails the checks on the point or the body is answered with a leave to the
// players in the game.
void mount_ServerRequest(void* user, const uint8_t* payload, int32_t length)
{
    PlayerSlot* slot = PlayingSlotOf(user);
    MountRequest m;
    if (!slot || !LocalServer || mount_ReadRequest(payload, length, &m) != 0) return;
    Dcb* person = ObjectAt(m.person);
    Dcb* object = ObjectAt(m.object);
    // Only the sender's own living body asks; a request that names another
    // body, a missing object or an unknown kind is dropped without answer,
    // so it cannot take anybody off anything either.
    if (!person || person != slot->object || (person->flags & DCB_NOT_ALIVE) || !object || object == person
        || !ValidKind(m.kind)) {
        sys_ErrLogF("Server: player %d: mount request %u %u %u %u dropped", (int)slot->playerNumber,
            (unsigned)m.person, (unsigned)m.object, (unsigned)m.point, (unsigned)m.kind);
        return;
    }
    // The point must be a point of that kind within reach and in sight, and
    // the body must not already ride something.
    const ModelNode* node = PointOf(object, m.point);
    // The node must be tested first because the later parts read it; the sight test, the
    // costliest, comes last.
    const bool ok = node && mount_KindOfPoint(node->name) == m.kind && !(object->flags & DCB_NOT_ALIVE)
        && !person->mounted_on && !org_GetSeatVehicle(person) && PointInReach(person, object, node, nullptr);
    if (!ok) {
        Broadcast(SEND_IN_GAME, SC_MOUNT_LEAVE, m);
        return;
    }
    ServerPerform(person, object, m);
}

// Unlike a request, a leave is accepted from a body that is no longer alive. A refused leave gets
// no answer; the requester has not changed its links, so it simply stays mounted.
void mount_ServerLeave(void* user, const uint8_t* payload, int32_t length)
{
    PlayerSlot* slot = PlayingSlotOf(user);
    MountRequest m;
    if (!slot || !LocalServer || mount_ReadRequest(payload, length, &m) != 0) return;
    Dcb* person = ObjectAt(m.person);
    Dcb* object = ObjectAt(m.object);
    if (!person || person != slot->object || !object || !ValidKind(m.kind)) return;
    if (!LeaveAllowed(person, m.kind)) return;
    if (mount_Drop(person, object, m.kind)) Broadcast(SEND_IN_GAME | SEND_NOT_HOST, SC_MOUNT_LEAVE, m);
}

void mount_ServerLinkQuery(void* user, const uint8_t* payload, int32_t length)
{
    // SlotOf rather than PlayingSlotOf: a client that is still joining must be able to ask, as its
    // sweep runs on these answers.
    PlayerSlot* slot = SlotOf(user);
    if (!slot || !LocalServer || !payload || length != MOUNT_QUERY_BYTES) return;
    const int32_t index = le_U16(payload);
    // Looked up without the in-use test, so an object not in use is answered too and the asking
    // client's sweep does not wait in vain.
    Dcb* o = dcb_ByNetIndex(index);
    if (!o) return;
    MountLinkState s;
    s.object = (uint16_t)index;
    s.mountedOn = Ref(o->mounted_on);
    s.carrier = Ref(CarrierOf(o));
    s.rider = Ref(RiderOf(o));
    uint8_t b[MOUNT_LINK_BYTES];
    if (mount_WriteLinkState(&s, b, sizeof b) != MOUNT_LINK_BYTES) return;
    // Just the asking player gets the state.
    server_SendFiltered(SEND_TARGET, slot->playerNumber, SC_MOUNT_STATE, MSG_SEND_RELIABLE, -1, b, sizeof b);
}

void mount_OnMounted(void*, const uint8_t* payload, int32_t length)
{
    MountRequest m;
    Dcb *person, *object;
    if (!Announced(payload, length, &m, &person, &object)) return;
    // Guns are taken with forced set, because the server has already decided; the other kinds
    // ignore the value.
    mount_Take(person, object, m.kind, m.point, m.kind == MOUNT_GUN ? 1 : 0);
}

// Serves both a real leave and the server's refusal of a take. For controls and guns, a person who
// is not on the object is left as he is.
void mount_OnLeft(void*, const uint8_t* payload, int32_t length)
{
    MountRequest m;
    Dcb *person, *object;
    if (!Announced(payload, length, &m, &person, &object)) return;
    mount_Drop(person, object, m.kind);
}

// The server's state replaces this machine's links for one object. Partners that disagree are not
// changed here but asked about, and their own answers correct them in turn.
void mount_OnLinkState(void*, const uint8_t* payload, int32_t length)
{
    MountLinkState s;
    if (mount_ReadLinkState(payload, length, &s) != 0) return;
    Dcb* o = ObjectAt(s.object);
    if (o) {
        Dcb* mountedOn = FromRef(s.mountedOn);
        Dcb* carrier = FromRef(s.carrier);
        Dcb* rider = FromRef(s.rider);
        // What this machine believed and the server does not: ask about it.
        if (RiderOf(o) && RiderOf(o) != rider) SendLinkQuery(RiderOf(o));
        // The old partners have to be compared before the two assignments below overwrite the
        // links that name them.
        if (o->mounted_on && o->mounted_on != mountedOn) SendLinkQuery(o->mounted_on);
        o->mounted_on = mountedOn == o ? nullptr : mountedOn;
        // One field holds either meaning, so a rider takes precedence over a carrier. An object
        // named as its own partner is ignored, which keeps a link from pointing at itself.
        o->link = rider && rider != o ? rider : (carrier != o ? carrier : nullptr);
        // Now the new partners are checked: one whose own link does not point back is asked about
        // as well.
        if (o->mounted_on && o->mounted_on->link != o) SendLinkQuery(o->mounted_on);
        if (rider && rider != o && rider->mounted_on != o) SendLinkQuery(rider);
    }
    // Stands outside the test above, so an answer about an object not in use here still moves the
    // sweep on. Outside a sweep the call returns at once.
    SweepNext();
}

namespace {

// The next mountable MITEMS object after the cursor: asked about with its
// rider, or the sweep ends.
void SweepNext()
{
    if (s_sweep == MOUNT_SWEEP_NONE || !MItems) return;
    // The count is capped at the pool size, so the loop stays inside MItems.
    const int32_t count = MItemCount < DCB_MITEMS ? MItemCount : DCB_MITEMS;
    for (int32_t i = s_sweep + 1; i < count; i++) {
        Dcb* o = &MItems[i];
        if (!Mountable(o)) continue;
        // The cursor is stored before the queries go out, so it already names this object when an
        // answer brings control back here.
        s_sweep = i;
        SendLinkQuery(o);
        if (RiderOf(o)) SendLinkQuery(RiderOf(o));
        return;
    }
    // No mountable object is left. From here on answers still correct links but start no further
    // queries from the sweep.
    s_sweep = MOUNT_SWEEP_NONE;
}

} // namespace

void mount_StartSweep()
{
    // With -1 the search begins at object 0. MOUNT_SWEEP_NONE has to be a different value, or
    // SweepNext would return at once.
    s_sweep = -1;
    SweepNext();
}

// Reads MOUNT_SWEEP_NONE once the sweep has run out of objects, or when none was started.
int32_t mount_SweepCursor()
{
    return s_sweep;
}

// Stops a sweep midway. An answer that arrives afterwards is still applied to its object but no
// longer advances anything.
void mount_Reset()
{
    s_sweep = MOUNT_SWEEP_NONE;
}
