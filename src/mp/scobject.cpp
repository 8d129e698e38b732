/*
 * Encodes and decodes the server's messages about single world objects, and handles them on the
 * client and on the server. Each write and read pair must go through the same fields in the same
 * order, because the bytes carry no tags. A client handler decodes the bytes, resolves the net
 * index to an object in use and then changes that object; many return early under LocalServer,
 * since the host's client shares the server's world. The server part builds its messages from live
 * objects and sends them to chosen slots. Dead objects are fetched in a loop: the first spawn asks
 * from index 0, and each answer names the start of the next request until the server has nothing
 * left to send.
 */
#include "mp/scobject.h"

#include <cstring>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mission/dlg.h"
#include "mp/actionwire.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/clstatus.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "mp/worldxfer.h"
#include "mp/zonecap.h"
#include "platform/win32/win32.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "soldiers/troop.h"
#include "soldiers/waypoint.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/objutil.h"

// Set from timeGetTime when a death message names the client's own body; the destroy message does
// not touch it.
uint32_t ClientDeathTick;
// The person holding the flag last reported in GT_FB or GT_FM, null when that report names no
// carrier. It is updated on the host as well.
Dcb* ClientFlagCarrier;

// ---- readers and writers ----------------------------------------------------------------

int32_t scobj_WriteSpawnLocal(const SpawnLocalMsg* m, uint8_t* buf, int32_t cap)
{
    // The reserves have no count on the wire: both sides take their number from the struct, so
    // changing that array changes the message format.
    MsgBuild b = mb_Make(buf, cap);
    mb_U32(&b, m->tick);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, (uint16_t)m->yaw);
    mb_U16(&b, (uint16_t)m->pitch);
    mb_U16(&b, (uint16_t)m->roll);
    for (uint32_t r : m->reserves)
        mb_U32(&b, r);
    // Clamped at both ends so that the number written matches the pairs that follow and the loop
    // stays inside the marker arrays. A count of -1 is sent as 0 with no pairs.
    int32_t count = m->count < 0 ? 0 : m->count > SPAWN_MARKERS_MAX ? (int32_t)SPAWN_MARKERS_MAX : m->count;
    mb_U16(&b, (uint16_t)count);
    for (int32_t i = 0; i < count; i++) {
        mb_U16(&b, (uint16_t)m->marker[i]);
        mb_U16(&b, (uint16_t)m->name[i]);
    }
    return b.len;
}

// Returns 0, or -1 with the whole struct cleared, so a caller cannot act on half a message. A null
// or empty buffer is read as one of zero bytes.
int32_t scobj_ReadSpawnLocal(const uint8_t* p, int32_t n, SpawnLocalMsg* out)
{
    memset(out, 0, sizeof *out);
    ByteReader r = br_Make(p, p && n > 0 ? (size_t)n : 0);
    out->tick = br_U32(&r);
    out->x = br_I32(&r);
    out->y = br_I32(&r);
    out->z = br_I32(&r);
    out->yaw = br_I16(&r);
    out->pitch = br_I16(&r);
    out->roll = br_I16(&r);
    for (uint32_t& v : out->reserves)
        v = br_U32(&r);
    out->count = br_I16(&r);
    // The count must be checked before the loop: the range protects the two arrays, and each pair
    // needs 4 bytes, so a count of 3 is refused with fewer than 12 bytes left.
    if (r.bad || out->count < 0 || out->count > SPAWN_MARKERS_MAX || br_Left(&r) < (size_t)out->count * 4) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    for (int32_t i = 0; i < out->count; i++) {
        out->marker[i] = br_I16(&r);
        out->name[i] = br_I16(&r);
    }
    return 0;
}

// Angles travel here as full 32-bit values, while the local spawn message sends 16-bit ones, so
// the two receivers convert them differently.
int32_t scobj_WriteSpawnPerson(const SpawnPersonMsg* m, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, m->person);
    mb_U16(&b, m->argument);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U32(&b, m->yaw);
    mb_U32(&b, m->pitch);
    mb_U32(&b, m->roll);
    return b.len;
}

// On -1 the struct is not cleared and may hold part of a message; its contents count only after a
// return of 0.
int32_t scobj_ReadSpawnPerson(const uint8_t* p, int32_t n, SpawnPersonMsg* out)
{
    ByteReader r = br_Make(p, p && n > 0 ? (size_t)n : 0);
    out->person = br_U16(&r);
    out->argument = br_U16(&r);
    out->x = br_I32(&r);
    out->y = br_I32(&r);
    out->z = br_I32(&r);
    out->yaw = br_U32(&r);
    out->pitch = br_U32(&r);
    out->roll = br_U32(&r);
    return r.bad ? -1 : 0;
}

int32_t scobj_WriteCreateObject(const CreateObjectMsg* m, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, m->index);
    mb_U16(&b, m->itemId);
    mb_Text(&b, m->name, sizeof m->name);
    mb_U32(&b, m->flags);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, (uint16_t)m->yaw);
    mb_U16(&b, (uint16_t)m->pitch);
    mb_U8(&b, m->team);
    mb_U16(&b, m->ownerLink);
    mb_U16(&b, m->secondLink);
    // Pairs: the even value as i16, the odd one before it as u8.
    for (int32_t i = 0; i < 6; i += 2) {
        // For i = 0 this sends device[1] in 16 bits, then device[0] in 8, so the three pairs take
        // 9 bytes. Even entries must lie in 0..255: 300 would arrive as 44.
        mb_U16(&b, (uint16_t)m->device[i + 1]);
        mb_U8(&b, (uint8_t)m->device[i]);
    }
    mb_U16(&b, (uint16_t)m->weaponId);
    return b.len;
}

int32_t scobj_ReadCreateObject(const uint8_t* p, int32_t n, CreateObjectMsg* out)
{
    memset(out, 0, sizeof *out);
    ByteReader r = br_Make(p, p && n > 0 ? (size_t)n : 0);
    out->index = br_U16(&r);
    out->itemId = br_U16(&r);
    // A failed text read is folded into the reader's bad mark, so the one test at the end covers
    // the name as well as the numbers.
    if (msg_ReadText(&r, out->name, sizeof out->name) != 0) r.bad = true;
    out->flags = br_U32(&r);
    out->x = br_I32(&r);
    out->y = br_I32(&r);
    out->z = br_I32(&r);
    out->yaw = br_I16(&r);
    out->pitch = br_I16(&r);
    out->team = br_U8(&r);
    out->ownerLink = br_U16(&r);
    out->secondLink = br_U16(&r);
    for (int32_t i = 0; i < 6; i += 2) {
        // The odd entry comes first, as the writer sends it; swapping these two lines would shift
        // the bytes of each pair.
        out->device[i + 1] = br_I16(&r);
        out->device[i] = br_U8(&r);
    }
    out->weaponId = br_I16(&r);
    if (r.bad) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    return 0;
}

int32_t scobj_WriteObjectFull(const ObjectFullMsg* m, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, m->index);
    mb_U16(&b, m->itemId);
    mb_U8(&b, m->kind);
    mb_U8(&b, m->team);
    mb_U16(&b, m->flags);
    mb_U32(&b, m->playerId);
    mb_Text(&b, m->name, sizeof m->name);
    mb_U16(&b, m->riderLink);
    mb_U16(&b, m->secondLink);
    mb_U16(&b, m->mountedLink);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, (uint16_t)m->yaw);
    mb_U16(&b, (uint16_t)m->pitch);
    mb_U8(&b, m->byte364);
    mb_U8(&b, m->characterClass);
    mb_Bytes(&b, m->appearance, 6);
    // A filler byte. The reader skips one byte at the same place, and without it ownerSlot and
    // both variants would be read one byte off.
    mb_U8(&b, 0);
    mb_U8(&b, m->ownerSlot);
    mb_U8(&b, m->variantA);
    mb_U8(&b, m->variantB);
    return b.len;
}

int32_t scobj_ReadObjectFull(const uint8_t* p, int32_t n, ObjectFullMsg* out)
{
    memset(out, 0, sizeof *out);
    ByteReader r = br_Make(p, p && n > 0 ? (size_t)n : 0);
    out->index = br_U16(&r);
    out->itemId = br_U16(&r);
    out->kind = br_U8(&r);
    out->team = br_U8(&r);
    out->flags = br_U16(&r);
    out->playerId = br_U32(&r);
    if (msg_ReadText(&r, out->name, sizeof out->name) != 0) r.bad = true;
    out->riderLink = br_U16(&r);
    out->secondLink = br_U16(&r);
    out->mountedLink = br_U16(&r);
    out->x = br_I32(&r);
    out->y = br_I32(&r);
    out->z = br_I32(&r);
    out->yaw = br_I16(&r);
    out->pitch = br_I16(&r);
    out->byte364 = br_U8(&r);
    out->characterClass = br_U8(&r);
    br_Bytes(&r, out->appearance, 6);
    br_U8(&r);
    out->ownerSlot = br_U8(&r);
    out->variantA = br_U8(&r);
    out->variantB = br_U8(&r);
    if (r.bad) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    return 0;
}

// A fixed 19 bytes: index 2, flags 1, position 12 and two links of 2 each. A link is a net index
// plus 1, with 0 for none.
int32_t scobj_WriteFlagState(const FlagStateMsg* m, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, m->index);
    mb_U8(&b, m->flags);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, m->carrierLink);
    mb_U16(&b, m->secondLink);
    return b.len;
}

int32_t scobj_ReadFlagState(const uint8_t* p, int32_t n, FlagStateMsg* out)
{
    ByteReader r = br_Make(p, p && n > 0 ? (size_t)n : 0);
    out->index = br_U16(&r);
    out->flags = br_U8(&r);
    out->x = br_I32(&r);
    out->y = br_I32(&r);
    out->z = br_I32(&r);
    out->carrierLink = br_U16(&r);
    out->secondLink = br_U16(&r);
    if (r.bad) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    return 0;
}

// Reads 16-bit indices until fewer than 2 bytes remain or max is reached. Five bytes give two
// indices and the odd byte is dropped; a null buffer gives 0. The indices are not range-checked
// here, so callers must do that.
int32_t scobj_ReadIndexList(const uint8_t* p, int32_t n, uint16_t* out, int32_t max)
{
    int32_t count = 0;
    for (int32_t at = 0; p && at + 2 <= n && count < max; at += 2)
        out[count++] = le_U16(p + at);
    return count;
}

// ---- the client ---------------------------------------------------------------------------

namespace {

// An object in use at a message's index, or null.
Dcb* ObjectAt(uint32_t index, uint32_t end)
{
    // The end is exclusive, and callers use it to confine a message to one range of objects, such
    // as persons only. A slot with type_index 0 is free and gives null.
    if (index >= end) return nullptr;
    Dcb* o = dcb_ByNetIndex((int32_t)index);
    return o && o->type_index ? o : nullptr;
}

// Moving objects are freed through the transfer code, which numbers them from 0, so net index 256
// becomes 0. Any other index goes to dcb_Remove if an object is in use there; an index at or past
// DCB_TOTAL does nothing.
void RemoveAt(uint32_t index)
{
    if (index >= FULL_PERSONS_END && index < FULL_MOVING_END) {
        xfer_FreeMoving((int32_t)index - FULL_PERSONS_END);
        return;
    }
    Dcb* o = ObjectAt(index, DCB_TOTAL);
    if (o) dcb_Remove(o);
}

// A moving object's record of a message's fields (index is the object's,
// 256 and above).
WireMoving Moving(uint32_t index, uint16_t itemId, const char* name, uint32_t flags, const int32_t at[3],
    int16_t yaw, int16_t pitch, uint8_t team, uint16_t riderLink, uint16_t secondLink)
{
    WireMoving w = {};
    // From here on the record holds the moving object's own number, not its net index. Callers
    // pass this rebased value to xfer_PutMoving.
    w.index = (uint16_t)(index - FULL_PERSONS_END);
    w.itemId = itemId;
    str_Copy(w.name, sizeof w.name, name);
    w.flags = flags;
    w.x = at[0];
    w.y = at[1];
    w.z = at[2];
    w.yaw = yaw;
    w.pitch = pitch;
    w.team = team;
    w.riderLink = riderLink;
    w.secondLink = secondLink;
    return w;
}

// Runs the object's own destroyed step, if it has a handler. The argument is 0 for a death
// reported as it happens and 1 for one caught up from the dead-object list.
void Event(Dcb* o, int32_t argument)
{
    if (o->event_handler) o->event_handler(o, DCBEV_DESTROYED, argument);
}

} // namespace

// Searches the person slots on each call, so it finds the body as soon as its record is there, and
// gives null before that. Callers must be ready for null.
Dcb* scobj_OwnBody()
{
    // The host's player is the one its own start set up.
    if (LocalServer) return LocalPlayer.body;
    // Elsewhere: the player body the server gave our slot.
    for (int32_t i = 0; OItems && i < OItemCount && i < FULL_PERSONS_END; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index && (o->flags & DCB_PLAYER_BODY) && o->owner_slot == Client.playerNumber) return o;
    }
    return nullptr;
}

void scobj_OnSpawnLocal(void*, const uint8_t* p, int32_t n)
{
    SpawnLocalMsg m;
    if (scobj_ReadSpawnLocal(p, n, &m) != 0) return;
    // Kept because each later dead-object request has to send this tick again.
    Client.spawnTick = m.tick;
    if (!LocalServer) {
        Client.spawnX = m.x;
        Client.spawnY = m.y;
        Client.spawnZ = m.z;
    }
    ClientWorldLoading = 0;
    Client.timeCheckSet = 0;
    // When the body is not found yet, ClientLocalObject keeps its former value and the placing
    // below uses that.
    if (Dcb* own = scobj_OwnBody()) ClientLocalObject = own;
    // In the game now: the players already in it (robots too) come by the
    // player-list download.
    clstatus_StartPlayerDownload();
    player_BuildNetGoals(m.marker, m.name, m.count);
    // And the zones that changed hands before we came.
    zone_AskOwnerList();
    if (!LocalServer) {
        // The objects that died while the world came, and the people gone
        // since, then the match information for the G page (the host's
        // client has all of it in its own world).
        uint8_t dead[10];
        // The request is 10 bytes: the server value, the spawn tick and the index to start from.
        // Starting at 0 opens the loop that scobj_OnDeadObjects carries on.
        le_PutU32(dead, Client.serverValue);
        le_PutU32(dead + 4, m.tick);
        le_PutU16(dead + 8, 0);
        client_SendToServer(CS_DEAD_OBJECTS_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, dead, 10);
        client_SendToServer(CS_MATCH_INFO_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, nullptr, 0);
        client_SendToServer(CS_FREE_PEOPLE_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, nullptr, 0);
    }
    Dcb* body = ClientLocalObject;
    if (!body || LocalServer) return;
    body->place.x = m.x;
    body->place.y = m.y;
    body->place.z = m.z;
    // The 16 bits sent are the upper half of the angle, so 0x4000 becomes 0x40000000. The step
    // through uint16_t keeps a negative value from being shifted as a signed number.
    body->place.yaw = (BinAngle)((uint32_t)(uint16_t)m.yaw << 16);
    body->place.pitch = (BinAngle)((uint32_t)(uint16_t)m.pitch << 16);
    body->place.roll = (BinAngle)((uint32_t)(uint16_t)m.roll << 16);
    body->flags &= ~(uint32_t)DCB_INACTIVE;
}

void scobj_OnSpawnPerson(void*, const uint8_t* p, int32_t n)
{
    SpawnPersonMsg m;
    if (scobj_ReadSpawnPerson(p, n, &m) != 0) return;
    Dcb* o = ObjectAt(m.person, FULL_PERSONS_END);
    // Only the dead come back: a late copy for a living person is stale.
    if (!o || (!(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0)) return;
    dlg_ResetActive();
    Dcb* own = scobj_OwnBody();
    // Either test is enough: the body found by slot number, or the object already taken as the
    // local one.
    const bool ours = o == own || o == ClientLocalObject;
    if (ours) {
        ClientLocalObject = o;
        cmd_ResetQueues();
        ClientWorldLoading = 0;
        uint8_t b[4];
        le_PutU32(b, Client.frameCount);
        client_SendToServer(CS_SPAWNED, MSGD_RELIABLE | MSGD_RESEND, -1, b, 4);
    }
    // The host's server has already brought the body back.
    if (!LocalServer) {
        // Comes before the position, flags and health are written, so the values of this message
        // are the ones that stand at the end.
        if (ours) dcb_ResetForSpawn(o, m.argument);
        o->place.x = m.x;
        o->place.y = m.y;
        o->place.z = m.z;
        o->place.yaw = (BinAngle)m.yaw;
        o->place.pitch = (BinAngle)m.pitch;
        o->place.roll = (BinAngle)m.roll;
        // The previous place is made equal to the new one, so the jump from where the body died
        // does not look like movement.
        o->prev_place = o->place;
        o->velocity = { 0, 0, 0 };
        // The indoors mark is dropped only for our own body; other people keep theirs.
        o->flags
            &= ~(uint32_t)(DCB_NOT_ALIVE | DCB_HUSK | DCB_INACTIVE | (ours ? (uint32_t)DCB_INDOORS : 0u));
        // With hit points above 0 and the not-alive flag cleared, a repeated copy of this message
        // now fails the test at the top and changes nothing.
        o->hit_points = 1;
        dcb_RaiseHealthToMax(o);
        world_UpdateBuildingCover(o);
    }
    // The server is told the position only once the body is really alive. On the host that depends
    // on the server's own respawn, since the block above was skipped.
    if (ours && NetGame && !(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0)
        client_SendPositionFull(o->place.x, o->place.y, o->place.z);
    // Back in a flag game: the goal is the flag nearest to where he stands.
    if (ours) player_NearestGoalItem();
}

void scobj_OnRemoveObject(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer || n < 2) return;
    RemoveAt(le_U16(p));
}

// Hit points and hit kind are stored before the event so that the object's handler finds them set.
// The event is raised even for an object already marked not alive, unlike in
// scobj_OnObjectDestroy.
void scobj_OnObjectDeath(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer || n < 4) return;
    Dcb* o = ObjectAt(le_U16(p), DCB_TOTAL);
    if (!o) return;
    o->hit_points = 0;
    o->last_hit_kind = (int16_t)le_U16(p + 2);
    Event(o, 0);
    if (o == ClientLocalObject) ClientDeathTick = timeGetTime();
}

void scobj_OnObjectDestroy(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer || n < 4) return;
    Dcb* o = ObjectAt(le_U16(p), DCB_TOTAL);
    if (!o) return;
    o->hit_points = 0;
    // An object already dead has its hit points set to 0 but gets no second destroyed event, and
    // its last hit kind is kept.
    if (o->flags & DCB_NOT_ALIVE) return;
    o->last_hit_kind = (int16_t)le_U16(p + 2);
    Event(o, 0);
}

void scobj_OnDeadObjects(void*, const uint8_t* p, int32_t n)
{
    if (n < 4) return;
    // The index at which the server's scan stopped; it goes back unchanged as the start of the
    // next request.
    const uint16_t next = le_U16(p);
    uint16_t list[OBJECT_LIST_MAX];
    int32_t count = scobj_ReadIndexList(p + 2, n - 2, list, OBJECT_LIST_MAX);
    for (int32_t i = 0; i < count; i++) {
        // Only objects of the world the transfer sent: nothing past the statics.
        Dcb* o = ObjectAt(list[i], DCB_FIRST_MARKER);
        if (!o) continue;
        o->hit_points = 0;
        // Objects the client already holds as dead are passed over, so a list that repeats known
        // deaths does not play them again.
        if (o->flags & DCB_NOT_ALIVE) continue;
        o->last_hit_kind = 0;
        Event(o, 1);
    }
    uint8_t b[10];
    le_PutU32(b, Client.serverValue);
    le_PutU32(b + 4, Client.spawnTick);
    le_PutU16(b + 8, next);
    // Sent even when the list was empty. The loop ends on the server, which gives no answer once
    // the start has reached the end of the statics.
    client_SendToServer(CS_DEAD_OBJECTS_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, b, 10);
}

void scobj_OnRemovePeople(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer) return;
    uint16_t list[OBJECT_LIST_MAX];
    int32_t count = scobj_ReadIndexList(p, n, list, OBJECT_LIST_MAX);
    // Indices past the persons are ignored, so this message cannot remove a moving object. The
    // client's own body is kept even if listed; an empty slot has nothing to remove.
    for (int32_t i = 0; i < count; i++)
        if (list[i] < FULL_PERSONS_END && ObjectAt(list[i], FULL_PERSONS_END) != ClientLocalObject)
            RemoveAt(list[i]);
}

void scobj_OnObjectTeam(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer || n < 3) return;
    // The person's index is a single byte here, which covers the person range of 0 to 255.
    Dcb* o = ObjectAt(p[0], FULL_PERSONS_END);
    if (o) o->team = p[1];
}

void scobj_OnObjectPartState(void*, const uint8_t* p, int32_t n)
{
    PartStateMsg m;
    if (wire_ReadPartState(p, n, &m) != 0) return;
    // A door knows four states; anything else would leave it stuck between.
    if (m.state < DOOR_CLOSED || m.state > DOOR_CLOSING) return;
    Dcb* o = ObjectAt(m.object, DCB_TOTAL);
    // Parts are numbered from 1 within the object, so part 2 of an object whose first_door is 10
    // is door 11. A first_door below 0 means there is no door to set.
    if (!o || !o->def || m.part < 1 || m.part > item_DoorCount(o->def) || o->first_door < 0) return;
    DoorPart* door = door_Part(o->first_door + m.part - 1);
    // The door must name this object as its owner, otherwise the message would move a door of
    // something else.
    if (!door || door->object != o) return;
    door->state = m.state;
    // The two settled states also set the progress to its end value, 0x10000 for open and 0 for
    // closed. Opening and closing leave it where it is, so the movement goes on from there.
    if (m.state == DOOR_OPEN) door->progress = 0x10000;
    if (m.state == DOOR_CLOSED) door->progress = 0;
}

void scobj_OnFlagState(void*, const uint8_t* p, int32_t n)
{
    FlagStateMsg m;
    if (scobj_ReadFlagState(p, n, &m) != 0) return;
    Dcb* flag = ObjectAt(m.index, DCB_TOTAL);
    const int32_t id = flag && flag->def ? flag->def->id : 0;
    // Anything but these three item ids is ignored, including an empty index, which gives id 0.
    if (id != 4091 && id != 4093 && id != 4095) return;
    // Only a person carries a flag: a link to anything else is no carrier.
    Dcb* carrier = m.carrierLink ? ObjectAt(m.carrierLink - 1u, FULL_PERSONS_END) : nullptr;
    if (!LocalServer) {
        // Compared before the position is overwritten; the building cover is worked out again only
        // if the flag really moved.
        const bool moved = flag->place.x != m.x || flag->place.y != m.y || flag->place.z != m.z;
        // Only the low 8 flag bits are sent, and the client's higher bits stay: 0x1280 with a
        // received 0x05 becomes 0x1205.
        flag->flags = (flag->flags & ~0xFFu) | m.flags;
        flag->place.x = m.x;
        flag->place.y = m.y;
        flag->place.z = m.z;
        // The second link is not kept: the server's flags have none.
        move_BuildTransform(flag);
        // Links are touched only when the carrier changes, so repeated state messages do not pick
        // the flag up again. The old carrier lets go only if it still holds this very flag, and
        // the link is cleared before the new pick-up.
        if (flag->link != carrier) {
            Dcb* old = flag->link;
            if (old && old->carried == flag) old->carried = nullptr;
            flag->link = nullptr;
            if (carrier) {
                dcb_PickUp(carrier, flag);
                if (carrier == ClientLocalObject && (ServerGameType == GT_CTF || ServerGameType == GT_FB))
                    player_NearestGoalItem();
            }
        }
        if (moved) world_UpdateBuildingCover(flag);
    }
    // Stands outside the host test because the host's client needs the carrier too, although its
    // world is already up to date.
    if (ServerGameType == GT_FB || ServerGameType == GT_FM) ClientFlagCarrier = carrier;
}

void scobj_OnPersonMark(void*, const uint8_t* p, int32_t n)
{
    if (n < 4) return;
    Dcb* o = ObjectAt(le_U16(p), FULL_PERSONS_END);
    if (!o) return;
    const int16_t code = (int16_t)le_U16(p + 2);
    // Both bits are cleared before one is set, so a person is never prone and crouched at once;
    // standing is having neither.
    const uint32_t bits = INPUT_PRONE | INPUT_CROUCHED;
    if (code == TCMD_CROUCH)
        o->flags2 = (o->flags2 & ~bits) | INPUT_CROUCHED;
    else if (code == TCMD_PRONE)
        o->flags2 = (o->flags2 & ~bits) | INPUT_PRONE;
    else if (code == TCMD_STAND)
        o->flags2 &= ~bits;
    else
        return;
    // The local player's own stance fields must follow the body's bits, or the two would disagree
    // after an order from the server.
    if (o == ClientLocalObject || o == LocalPlayer.body) {
        LocalPlayer.prone = (o->flags2 & INPUT_PRONE) ? 1 : 0;
        LocalPlayer.crouched = (o->flags2 & INPUT_CROUCHED) ? 1 : 0;
    }
}

void scobj_OnObjectFull(void*, const uint8_t* p, int32_t n)
{
    ObjectFullMsg m;
    if (LocalServer || scobj_ReadObjectFull(p, n, &m) != 0 || m.index >= FULL_MOVING_END) return;
    // The old occupant goes first, whatever the message holds. A kind of 0 therefore works as a
    // plain removal, and any other kind fills a free place.
    RemoveAt(m.index);
    if (m.kind == 0) return;
    if (m.index < FULL_PERSONS_END) {
        WirePerson w = {};
        w.index = m.index;
        w.kind = m.kind;
        w.itemId = m.itemId;
        w.playerId = m.playerId;
        str_Copy(w.name, sizeof w.name, m.name);
        w.flags = m.flags;
        w.x = m.x;
        w.y = m.y;
        w.z = m.z;
        // A person's record takes only the yaw, widened to the upper half of 32 bits; the pitch in
        // the message is used for moving objects alone.
        w.yaw = (uint32_t)(uint16_t)m.yaw << 16;
        w.team = m.team;
        w.byte364 = m.byte364;
        w.characterClass = m.characterClass;
        memcpy(w.appearance, m.appearance, sizeof w.appearance);
        w.ownerSlot = m.ownerSlot;
        w.variantA = m.variantA;
        w.variantB = m.variantB;
        w.mountedLink = m.mountedLink;
        xfer_PutPerson(m.index, &w);
        return;
    }
    const int32_t at[3] = { m.x, m.y, m.z };
    WireMoving w
        = Moving(m.index, m.itemId, m.name, m.flags, at, m.yaw, m.pitch, m.team, m.riderLink, m.secondLink);
    w.variantA = m.variantA;
    w.variantB = m.variantB;
    // A non-empty name tells the transfer code that the object has AI. The server keeps to this by
    // filling the name of a moving object only when it has AI.
    xfer_PutMoving(w.index, &w, m.name[0] != 0);
}

void scobj_OnCreateObject(void*, const uint8_t* p, int32_t n)
{
    CreateObjectMsg m;
    if (LocalServer || scobj_ReadCreateObject(p, n, &m) != 0) return;
    if (m.index < FULL_PERSONS_END || m.index >= FULL_MOVING_END) return;
    RemoveAt(m.index);
    const int32_t at[3] = { m.x, m.y, m.z };
    const WireMoving w
        = Moving(m.index, m.itemId, m.name, m.flags, at, m.yaw, m.pitch, m.team, m.ownerLink, m.secondLink);
    xfer_PutMoving(w.index, &w, 0);
    // Looked up by the full net index, not the rebased w.index. The device values and weapon word
    // are copied onto the object itself, which exists only after xfer_PutMoving.
    Dcb* o = dcb_ByNetIndex(m.index);
    if (!o || !o->type_index) return;
    memcpy(o->values, m.device, sizeof o->values);
    o->weapon_word = m.weaponId;
}

void scobj_OnPersonPair(void*, const uint8_t* p, int32_t n)
{
    if (LocalServer || !p || n < 8) return;
    const uint32_t person = le_U32(p), item = le_U32(p + 4);
    Dcb* body = ObjectAt(person, FULL_PERSONS_END);
    Dcb* weapon = item >= FULL_PERSONS_END ? ObjectAt(item, FULL_MOVING_END) : nullptr;
    // Only our own body picks up a weapon here, and the weapon must be a moving object in use; a
    // pair about someone else is ignored.
    if (!body || !weapon || body != scobj_OwnBody()) return;
    player_PickUpWeapon(body, weapon);
}

void scobj_OnPersonEvent(void*, const uint8_t* p, int32_t n)
{
    // A message that arrives while the game is paused is dropped, not kept for later.
    if (!p || n < 4 || GamePaused) return;
    Dcb* body = ObjectAt(le_U32(p), FULL_PERSONS_END);
    // A living player's body only: its event step, as its own think runs it.
    if (!body || !(body->flags & DCB_PLAYER_BODY) || (body->flags & DCB_NOT_ALIVE)) return;
    if (body->event_handler) body->event_handler(body, DCBEV_THINK, 0);
}

// ---- the server -----------------------------------------------------------------------------

void server_SendCreateObject(const Dcb* o)
{
    if (!LocalServer || !NetGame || !o || !o->type_index) return;
    const int32_t index = dcb_NetIndex(o);
    // Only moving objects can be announced this way, which is the same range scobj_OnCreateObject
    // accepts.
    if (index < FULL_PERSONS_END || index >= FULL_MOVING_END) return;
    CreateObjectMsg m = {};
    m.index = (uint16_t)index;
    m.itemId = (uint16_t)(o->def ? o->def->id : 0);
    m.flags = o->flags;
    m.x = o->place.x;
    m.y = o->place.y;
    m.z = o->place.z;
    // The upper 16 bits of the angle are sent, so 0x40000000 goes out as 0x4000 and the finer part
    // is lost.
    m.yaw = (int16_t)((uint32_t)o->place.yaw >> 16);
    m.pitch = (int16_t)((uint32_t)o->place.pitch >> 16);
    m.team = o->team;
    const int32_t owner = o->link ? dcb_NetIndex(o->link) : -1;
    // Shifted by 1 so that 0 can mean no owner: the person at index 0 is sent as 1.
    m.ownerLink = (uint16_t)(owner >= 0 ? owner + 1 : 0);
    memcpy(m.device, o->values, sizeof m.device);
    m.weaponId = o->weapon_word;
    uint8_t b[64];
    const int32_t len = scobj_WriteCreateObject(&m, b, (int32_t)sizeof b);
    server_SendFiltered(
        SEND_IN_GAME | SEND_NOT_HOST, 0, SC_CREATE_OBJECT, MSGD_RELIABLE | MSGD_RESEND, -1, b, len);
}

// Returns -1 only for an index outside persons and moving objects. An empty place returns 0 with
// kind 0, which must still be sent because the client reads it as a removal. The asking slot
// decides what is revealed and may be null.
int32_t server_BuildObjectFull(int32_t index, const PlayerSlot* asking, ObjectFullMsg* out)
{
    memset(out, 0, sizeof *out);
    if (index < 0 || index >= FULL_MOVING_END) return -1;
    out->index = (uint16_t)index;
    if (index < FULL_PERSONS_END) {
        WirePerson w;
        if (!xfer_GetPerson(index, &w) || !w.kind) return 0;
        out->itemId = w.itemId;
        out->kind = w.kind;
        out->team = w.team;
        out->flags = w.flags;
        out->playerId = w.playerId;
        str_Copy(out->name, sizeof out->name, w.name);
        out->mountedLink = w.mountedLink;
        out->x = w.x;
        out->y = w.y;
        out->z = w.z;
        out->yaw = (int16_t)(w.yaw >> 16);
        out->byte364 = w.byte364;
        out->characterClass = w.characterClass;
        // The looks of a team-mate the AI drives, not of other people.
        if (asking && w.team == asking->team && w.playerId == 0)
            memcpy(out->appearance, w.appearance, sizeof out->appearance);
        out->ownerSlot = w.ownerSlot;
        out->variantA = w.variantA;
        out->variantB = w.variantB;
        return 0;
    }
    WireMoving w;
    int32_t hasAi = 0;
    if (!xfer_GetMoving(index - FULL_PERSONS_END, &w, &hasAi)) return 0;
    out->itemId = w.itemId;
    // Moving objects have no kind of their own, but the value must not be 0, or the client would
    // only remove the object.
    out->kind = 1;
    out->team = w.team;
    out->flags = (uint16_t)w.flags;
    if (hasAi) str_Copy(out->name, sizeof out->name, w.name);
    out->riderLink = w.riderLink;
    out->secondLink = w.secondLink;
    out->x = w.x;
    out->y = w.y;
    out->z = w.z;
    out->yaw = w.yaw;
    out->pitch = w.pitch;
    out->variantA = w.variantA;
    out->variantB = w.variantB;
    return 0;
}

// The message is built anew for each player because the looks it carries depend on that player's
// team. The host's own slot is skipped, since its client uses this same world.
void server_SendObjectFullAll(const Dcb* o)
{
    if (!LocalServer || !NetGame || !o) return;
    const int32_t index = dcb_NetIndex(o);
    if (index < 0 || index >= FULL_MOVING_END) return;
    for (PlayerSlot& slot : PlayerSlots) {
        if (!slot.inUse || slot.hostOwn || slot.state != SLOT_IN_GAME) continue;
        ObjectFullMsg m;
        if (server_BuildObjectFull(index, &slot, &m) != 0) continue;
        uint8_t b[128];
        const int32_t len = scobj_WriteObjectFull(&m, b, sizeof b);
        server_SendFiltered(
            SEND_TARGET, slot.playerNumber, SC_OBJECT_FULL, MSGD_RELIABLE | MSGD_RESEND, -1, b, len);
    }
}

// Returns 1 whether or not anything was sent.
int32_t server_AnnounceReset(Dcb* person)
{
    server_SendObjectFullAll(person);
    return 1;
}

void server_TeamChangeTouch(Dcb* object, int32_t side, Dcb*)
{
    // A touch by the side that already holds the object sends nothing, so standing on it does not
    // repeat the message to every player.
    if (!object || object->team == side) return;
    object->team = (int16_t)side;
    server_SendObjectFullAll(object);
}

void server_OnObjectRequest(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    // Being admitted is enough, so a player who is not yet in the game can ask too.
    if (!slot || !slot->inUse || slot->state < SLOT_ADMITTED || n < 2) return;
    ObjectFullMsg m;
    if (server_BuildObjectFull(le_U16(p), slot, &m) != 0) return;
    uint8_t b[128];
    int32_t len = scobj_WriteObjectFull(&m, b, sizeof b);
    server_SendFiltered(
        SEND_TARGET, slot->playerNumber, SC_OBJECT_FULL, MSGD_RELIABLE | MSGD_RESEND, -1, b, len);
}

// Dead-object lists stop at the statics: markers and extra objects never die.
static const int32_t kDeadListEnd = DCB_FIRST_MARKER;
// With the leading next-start value, a full message is 2 + 2 x 32 = 66 bytes.
static const int32_t kDeadListMax = 32;

// Lists up to 32 dead objects from start on and returns the length in bytes. A start outside the
// range returns 0, which the caller takes as nothing to send, and that ends the client's loop.
int32_t server_BuildDeadObjects(int32_t start, uint8_t* buf, int32_t cap)
{
    if (start < 0 || start >= kDeadListEnd) return 0;
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, 0); // the next start, known at the end
    int32_t i = start, listed = 0;
    for (; i < kDeadListEnd && listed < kDeadListMax; i++) {
        Dcb* o = dcb_ByNetIndex(i);
        // Player bodies are left out, so a joining client does not learn of their deaths through
        // this list.
        if (!o || !o->type_index || !o->def || (o->flags & DCB_PLAYER_BODY)) continue;
        // An object whose definition gives it no hit points cannot die: its
        // 0 is no death the clients should act out.
        const bool dead
            = (o->flags & (DCB_NOT_ALIVE | DCB_INACTIVE)) || (o->hit_points <= 0 && o->def->hp > 0);
        if (!dead) continue;
        mb_U16(&b, (uint16_t)i);
        listed++;
    }
    // This is the index after the last one looked at. If the 32nd dead object is at 100, the next
    // start is 101; if the scan ran out, it is the end value, and the following request gets no
    // answer.
    if (buf && cap >= 2) le_PutU16(buf, (uint16_t)i);
    return b.len;
}

void server_OnDeadObjectsRequest(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse || slot->state < SLOT_ADMITTED || n < 10) return;
    // The two ticks bound the deaths of the transfer; the world keeps no
    // server clock time of a death, so every dead object is listed (the
    // client passes over those it already holds dead).
    uint8_t b[2 + 2 * kDeadListMax];
    const int32_t len = server_BuildDeadObjects(le_U16(p + 8), b, (int32_t)sizeof b);
    if (len > 0)
        server_SendFiltered(
            SEND_TARGET, slot->playerNumber, SC_DEAD_OBJECTS, MSGD_RELIABLE | MSGD_RESEND, -1, b, len);
}

// Lists the person slots that hold nobody, so the client can drop people who left while its world
// was coming in.
int32_t server_BuildFreePeople(uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    for (int32_t i = 0; OItems && i < OItemCount && i < FULL_PERSONS_END; i++)
        if (!OItems[i].type_index) mb_U16(&b, (uint16_t)i);
    return b.len;
}

void server_OnFreePeopleRequest(void* user, const uint8_t*, int32_t)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse || slot->state < SLOT_ADMITTED) return;
    // Two bytes for each person index, so the list fits even if all the slots are free.
    uint8_t b[2 * FULL_PERSONS_END];
    const int32_t len = server_BuildFreePeople(b, (int32_t)sizeof b);
    server_SendFiltered(
        SEND_TARGET, slot->playerNumber, SC_REMOVE_PEOPLE, MSGD_RELIABLE | MSGD_RESEND, -1, b, len);
}
