/*
 * Turns the action messages between client and server into bytes and back, and into readable text
 * for a log. Each writer puts the fields of a struct into a bounded buffer and returns the length,
 * or -1 when they do not fit. Each reader clears the struct, takes the fields in the order its
 * writer put them and returns 0, or -1 for input that is too short. The describer at the end picks
 * a reader by direction and id and prints the result. Writer, reader and describer of a message
 * must change together, and so must both ends of the connection.
 */
#include "mp/actionwire.h"

#include <cstdarg>
#include <cstring>

#include "core/bytes.h"
#include "core/str.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/srvconsole.h"

namespace {

// The length is tested once, after the last field, so the writers need no test per field. A
// message that fills the buffer exactly is still good.
int32_t Done(const MsgBuild& b)
{
    return b.len <= b.cap ? b.len : -1;
}

// The reader's flag is looked at once, after the last field, in place of a test after each read.
int32_t Check(const ByteReader& r)
{
    return r.bad ? -1 : 0;
}

} // namespace

// The first 40 bytes are fixed fields and the rest is the diff array, 2 bytes per entry. Signed
// values are cast to unsigned for the builder; the bits do not change, and the reader takes them
// back as signed.
int32_t wire_WriteRoundReport(const RoundReportMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U32(&b, m->syncCounter);
    mb_U16(&b, m->shooter);
    mb_U8(&b, m->fireFlags);
    mb_U16(&b, (uint16_t)m->id);
    mb_U32(&b, m->roundId);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U32(&b, m->yaw);
    mb_U32(&b, m->pitch);
    mb_U16(&b, (uint16_t)m->target);
    mb_U16(&b, m->weaponId);
    mb_U8(&b, m->shotValue);
    mb_U8(&b, m->aimByte);
    mb_U8(&b, m->byteB);
    // Runs over the whole array here and in the reader, so a new array size changes the message
    // length and must agree with ROUND_REPORT_BYTES.
    for (int16_t d : m->diff)
        mb_U16(&b, (uint16_t)d);
    return Done(b);
}

// On failure the struct is not left with old values: it is cleared before the input is looked at.
int32_t wire_ReadRoundReport(const uint8_t* p, int32_t n, RoundReportMsg* m)
{
    *m = RoundReportMsg {};
    // A longer message is accepted and its extra bytes are ignored. The other readers with a fixed
    // size do the same.
    if (!p || n < ROUND_REPORT_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->syncCounter = br_U32(&r);
    m->shooter = br_U16(&r);
    m->fireFlags = br_U8(&r);
    m->id = br_I16(&r);
    m->roundId = br_U32(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->yaw = br_U32(&r);
    m->pitch = br_U32(&r);
    m->target = br_I16(&r);
    m->weaponId = br_U16(&r);
    m->shotValue = br_U8(&r);
    m->aimByte = br_U8(&r);
    m->byteB = br_U8(&r);
    for (int16_t& d : m->diff)
        d = br_I16(&r);
    return Check(r);
}

// 28 bytes. This is the server's message about a shot and not a copy of the client's report: the
// angles take 16 bits instead of 32, and the shot value takes 32 bits instead of 8.
int32_t wire_WriteRoundFired(const RoundFiredMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->fireFlags);
    mb_U8(&b, m->id);
    mb_U32(&b, m->shotValue);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, (uint16_t)m->yaw);
    mb_U16(&b, (uint16_t)m->pitch);
    mb_U16(&b, m->shooterLink);
    mb_U16(&b, m->launchValue);
    mb_U8(&b, m->byteA);
    mb_U8(&b, m->byteB);
    return Done(b);
}

// Yaw and pitch come back as signed 16-bit values, while the round report reads its angles as
// unsigned 32-bit ones.
int32_t wire_ReadRoundFired(const uint8_t* p, int32_t n, RoundFiredMsg* m)
{
    *m = RoundFiredMsg {};
    if (!p || n < ROUND_FIRED_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->fireFlags = br_U8(&r);
    m->id = br_U8(&r);
    m->shotValue = br_U32(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->yaw = br_I16(&r);
    m->pitch = br_I16(&r);
    m->shooterLink = br_U16(&r);
    m->launchValue = br_U16(&r);
    m->byteA = br_U8(&r);
    m->byteB = br_U8(&r);
    return Check(r);
}

// 3 bytes: the person, then the slot.
int32_t wire_WriteReload(const ReloadMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, m->person);
    mb_U8(&b, m->slot);
    return Done(b);
}

int32_t wire_ReadReload(const uint8_t* p, int32_t n, ReloadMsg* m)
{
    *m = ReloadMsg {};
    // The size test must cover the 3 bytes below, which are taken straight from the buffer without
    // a ByteReader to catch an overrun.
    if (!p || n < RELOAD_BYTES) return -1;
    m->person = le_U16(p);
    m->slot = p[2];
    return 0;
}

// The text comes last and is limited to CHAT_TEXT, so the message length varies with it.
int32_t wire_WriteChat(const ChatMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->kind);
    mb_Text(&b, m->text, CHAT_TEXT);
    return Done(b);
}

int32_t wire_ReadChat(const uint8_t* p, int32_t n, ChatMsg* m)
{
    *m = ChatMsg {};
    // The kind and at least one byte of text must be there.
    if (!p || n < 2) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->kind = br_U8(&r);
    // The text is the last field, so the result of reading it is the result of the whole message.
    return msg_ReadText(&r, m->text, sizeof m->text);
}

// 35 bytes plus 2 for each entry of the device array. The angles are cut to one byte each, unlike
// the 16 and 32 bits of the round messages.
int32_t wire_WriteDropWeapon(const DropWeaponMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, (uint16_t)m->itemId);
    mb_U16(&b, (uint16_t)m->weaponId);
    for (int16_t v : m->device)
        mb_U16(&b, (uint16_t)v);
    mb_U32(&b, m->body);
    mb_U32(&b, m->selection);
    mb_U32(&b, m->token);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U8(&b, (uint8_t)m->yaw);
    mb_U8(&b, (uint8_t)m->pitch);
    mb_U8(&b, m->flags);
    mb_U32(&b, m->lifetime);
    return Done(b);
}

int32_t wire_ReadDropWeapon(const uint8_t* p, int32_t n, DropWeaponMsg* m)
{
    *m = DropWeaponMsg {};
    if (!p || n < DROP_WEAPON_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->itemId = br_I16(&r);
    m->weaponId = br_I16(&r);
    // The loop writes through a reference; with a plain copy the values read would be lost.
    for (int16_t& v : m->device)
        v = br_I16(&r);
    m->body = br_U32(&r);
    m->selection = br_U32(&r);
    m->token = br_U32(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    // The byte is read unsigned and must be turned back into a signed one: 0xF0 is -16, not 240.
    m->yaw = (int8_t)br_U8(&r);
    m->pitch = (int8_t)br_U8(&r);
    m->flags = br_U8(&r);
    m->lifetime = br_U32(&r);
    return Check(r);
}

// 17 bytes: the item, a position in three 32-bit words, two one-byte angles and the flags.
int32_t wire_WriteDropObject(const DropObjectMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, (uint16_t)m->itemId);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U8(&b, (uint8_t)m->yaw);
    mb_U8(&b, (uint8_t)m->pitch);
    mb_U8(&b, m->flags);
    return Done(b);
}

int32_t wire_ReadDropObject(const uint8_t* p, int32_t n, DropObjectMsg* m)
{
    *m = DropObjectMsg {};
    if (!p || n < DROP_OBJECT_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->itemId = br_I16(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    // The same sign repair as in wire_ReadDropWeapon.
    m->yaw = (int8_t)br_U8(&r);
    m->pitch = (int8_t)br_U8(&r);
    m->flags = br_U8(&r);
    return Check(r);
}

// 10 bytes: the class, then three weapons, three items and three counts. Entry i of one array is
// not stored next to entry i of the others; the arrays follow one another whole.
int32_t wire_WriteLoadout(const LoadoutMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->classId);
    for (uint8_t v : m->weapons)
        mb_U8(&b, v);
    for (uint8_t v : m->items)
        mb_U8(&b, v);
    for (uint8_t v : m->counts)
        mb_U8(&b, v);
    return Done(b);
}

int32_t wire_ReadLoadout(const uint8_t* p, int32_t n, LoadoutMsg* m)
{
    *m = LoadoutMsg {};
    if (!p || n < LOADOUT_BYTES) return -1;
    m->classId = p[0];
    // The offsets 1, 4 and 7 and the count 3 are written out here, while the writer loops over the
    // arrays. If an array grows, these numbers must be changed by hand.
    memcpy(m->weapons, p + 1, 3);
    memcpy(m->items, p + 4, 3);
    memcpy(m->counts, p + 7, 3);
    return 0;
}

// 5 bytes: the object at 0, the state at 2 and the part at 4.
int32_t wire_WritePartState(const PartStateMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, m->object);
    mb_U16(&b, (uint16_t)m->state);
    mb_U8(&b, m->part);
    return Done(b);
}

int32_t wire_ReadPartState(const uint8_t* p, int32_t n, PartStateMsg* m)
{
    *m = PartStateMsg {};
    // 5 is the full message, so the last read at p[4] stays inside it.
    if (!p || n < 5) return -1;
    m->object = le_U16(p);
    m->state = le_I16(p + 2);
    m->part = p[4];
    return 0;
}

// Two single bytes, the player and then the bit.
int32_t wire_ReadBlock(const uint8_t* p, int32_t n, BlockMsg* m)
{
    *m = BlockMsg {};
    if (!p || n < 2) return -1;
    m->player = p[0];
    m->bit = p[1];
    return 0;
}

// Uses the same struct as wire_WriteWaypoint but another byte order: here the player comes first,
// there it comes last. The two forms cannot be read by each other's reader.
int32_t wire_WriteWaypointRequest(const WaypointMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U16(&b, (uint16_t)m->player);
    mb_Text(&b, m->name, WAYPOINT_NAME);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    return Done(b);
}

int32_t wire_ReadWaypointRequest(const uint8_t* p, int32_t n, WaypointMsg* m)
{
    *m = WaypointMsg {};
    // No smallest size is tested because the name has a variable length. The reader's flag catches
    // a message that ends too soon.
    if (!p) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->player = br_I16(&r);
    // The result is not needed here: the fields behind the name are read either way and Check
    // decides at the end.
    msg_ReadText(&r, m->name, sizeof m->name);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    return Check(r);
}

// The other form of the waypoint: name, position, then the player.
int32_t wire_WriteWaypoint(const WaypointMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_Text(&b, m->name, WAYPOINT_NAME);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, (uint16_t)m->player);
    return Done(b);
}

// On a short message this returns -1, but fields read before the end was reached may already be
// set, so a caller must not use the struct then.
int32_t wire_ReadWaypoint(const uint8_t* p, int32_t n, WaypointMsg* m)
{
    *m = WaypointMsg {};
    if (!p) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    msg_ReadText(&r, m->name, sizeof m->name);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->player = br_I16(&r);
    return Check(r);
}

// The sound name goes last, after 14 bytes of fixed fields.
int32_t wire_WriteEffect(const EffectMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, m->handle);
    mb_Text(&b, m->sound, SOUND_NAME);
    return Done(b);
}

// Short input is caught by the reader's flag, as in the waypoint readers.
int32_t wire_ReadEffect(const uint8_t* p, int32_t n, EffectMsg* m)
{
    *m = EffectMsg {};
    if (!p) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->handle = br_U16(&r);
    msg_ReadText(&r, m->sound, sizeof m->sound);
    return Check(r);
}

// 18 bytes. The yaw takes 16 bits, as in the round fired message.
int32_t wire_WriteDebris(const DebrisMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->kind);
    mb_U8(&b, m->count);
    mb_U16(&b, (uint16_t)m->object);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U16(&b, (uint16_t)m->yaw);
    return Done(b);
}

// All fields have a fixed size, so the length can be tested before the first read.
int32_t wire_ReadDebris(const uint8_t* p, int32_t n, DebrisMsg* m)
{
    *m = DebrisMsg {};
    if (!p || n < DEBRIS_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->kind = br_U8(&r);
    m->count = br_U8(&r);
    m->object = br_I16(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->yaw = br_I16(&r);
    return Check(r);
}

// Kind 1 is the one with a place: three 16-bit values follow the name. For other kinds the message
// ends after the name, so the receiver must know the kind before it can tell the length.
int32_t wire_WriteSound(const SoundMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->kind);
    mb_Text(&b, m->name, SOUND_NAME);
    if (m->kind == 1) {
        // 16 bits per coordinate, not the 32 of the other positions in these messages, so a value
        // outside that range loses its upper bits.
        mb_U16(&b, (uint16_t)m->x);
        mb_U16(&b, (uint16_t)m->y);
        mb_U16(&b, (uint16_t)m->z);
    }
    return Done(b);
}

int32_t wire_ReadSound(const uint8_t* p, int32_t n, SoundMsg* m)
{
    *m = SoundMsg {};
    if (!p) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->kind = br_U8(&r);
    msg_ReadText(&r, m->name, sizeof m->name);
    // The same test as in the writer. For other kinds the coordinates keep the 0 from the clearing
    // above.
    if (m->kind == 1) {
        m->x = br_I16(&r);
        m->y = br_I16(&r);
        m->z = br_I16(&r);
    }
    return Check(r);
}

// 8 bytes: the selection and the token, the same two 32-bit values that a drop weapon message
// carries.
int32_t wire_WriteDropAnswer(const DropAnswerMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U32(&b, m->selection);
    mb_U32(&b, m->token);
    return Done(b);
}

int32_t wire_ReadDropAnswer(const uint8_t* p, int32_t n, DropAnswerMsg* m)
{
    *m = DropAnswerMsg {};
    // 8 covers both words, which are read directly from the buffer.
    if (!p || n < 8) return -1;
    m->selection = le_U32(p);
    m->token = le_U32(p + 4);
    return 0;
}

// The direction has to be known first, because each direction has its own set of ids. The strings
// are constants, so the caller must not free them; an id without a name gives null and the caller
// must be ready for that.
const char* wire_ActionName(int32_t serverToClient, uint8_t id)
{
    if (serverToClient) {
        switch (id) {
        case SC_ROUND_FIRED:
            return "SC_ROUND_FIRED";
        case SC_DEBRIS:
            return "SC_DEBRIS";
        case SC_FIRE_MISSION_ANSWER:
            return "SC_FIRE_MISSION_ANSWER";
        case SC_EFFECT:
            return "SC_EFFECT";
        case SC_EMOTE:
            return "SC_EMOTE";
        case SC_SOUND:
            return "SC_SOUND";
        case SC_DROP_ANSWER:
            return "SC_DROP_ANSWER";
        case SC_RELOAD:
            return "SC_RELOAD";
        case SC_LOADOUT:
            return "SC_LOADOUT";
        case SC_LOAD_GAME:
            return "SC_LOAD_GAME";
        default:
            return nullptr;
        }
    }
    switch (id) {
    case CS_ROUND_FIRED:
        return "CS_ROUND_FIRED";
    case CS_SERVER_COMMAND:
        return "CS_SERVER_COMMAND";
    case CS_CHAT:
        return "CS_CHAT";
    case CS_RESPAWN_REQUEST:
        return "CS_RESPAWN_REQUEST";
    case CS_DROP_OBJECT:
        return "CS_DROP_OBJECT";
    case CS_FIRE_MISSION_REQUEST:
        return "CS_FIRE_MISSION_REQUEST";
    case CS_MAP_MARK:
        return "CS_MAP_MARK";
    case CS_EMOTE:
        return "CS_EMOTE";
    case CS_PLAYER_BLOCK:
        return "CS_PLAYER_BLOCK";
    case CS_PERSON_NAME:
        return "CS_PERSON_NAME";
    case CS_WEAPON_CHOICE:
        return "CS_WEAPON_CHOICE";
    case CS_WAYPOINT:
        return "CS_WAYPOINT";
    case CS_DROP_WEAPON:
        return "CS_DROP_WEAPON";
    case CS_PICK_UP:
        return "CS_PICK_UP";
    case CS_PART_STATE_REQUEST:
        return "CS_PART_STATE_REQUEST";
    case CS_CLASS_CHOICE:
        return "CS_CLASS_CHOICE";
    case CS_PERSON_MARK:
        return "CS_PERSON_MARK";
    case CS_RELOAD:
        return "CS_RELOAD";
    case CS_MEDIC_REQUEST:
        return "CS_MEDIC_REQUEST";
    case CS_LOADOUT:
        return "CS_LOADOUT";
    default:
        return nullptr;
    }
}

namespace {

// Declared apart from its definition to carry the format attribute. It lets the compiler check the
// values from parameter 5 on against the format in parameter 4, which matters with the long lists
// below.
int32_t Describe(const ByteReader& r, char* out, size_t cap, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
int32_t Describe(const ByteReader& r, char* out, size_t cap, const char* fmt, ...)
{
    // A failed read prints one fixed word and the values are not formatted. The comma lets the
    // copy and the returned length share one return.
    if (r.bad) return str_Copy(out, cap, "(malformed)"), (int32_t)strlen(out);
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(out, cap, fmt, ap);
    va_end(ap);
    // Measured from the buffer, so a text that was cut to fit reports its real length and not the
    // length it would have had.
    return (int32_t)strlen(out);
}

} // namespace

// Writes one line about a message and returns its length. The message is parsed with the same
// readers the game uses, so the text shows what the receiver would understand. The arguments of
// Describe are worked out before it tests the flag; the readers' clearing of the struct is what
// makes passing the fields harmless after a failed read.
int32_t wire_DescribeAction(
    int32_t serverToClient, uint8_t id, const uint8_t* p, int32_t n, char* out, size_t cap)
{
    // Without room for even a terminator nothing is written.
    if (!out || cap == 0) return 0;
    // These two readers read nothing. They exist to hand Describe a good or a bad flag after a
    // wire_Read function has already given its verdict.
    ByteReader ok = br_Make(p, 0);
    ByteReader bad = ok;
    bad.bad = true;
    if (serverToClient) {
        switch (id) {
        case SC_ROUND_FIRED: {
            RoundFiredMsg m;
            bool good = wire_ReadRoundFired(p, n, &m) == 0;
            return Describe(good ? ok : bad, out, cap,
                "flags %u id %u shot %08x at %d %d %d yaw %d pitch %d shooter link %u value %u bytes %u %u",
                m.fireFlags, m.id, m.shotValue, m.x, m.y, m.z, m.yaw, m.pitch, m.shooterLink, m.launchValue,
                m.byteA, m.byteB);
        }
        case SC_RELOAD: {
            ReloadMsg m;
            bool good = wire_ReadReload(p, n, &m) == 0;
            return Describe(good ? ok : bad, out, cap, "person %u slot %u", m.person, m.slot);
        }
        case SC_LOADOUT: {
            LoadoutMsg m;
            bool good = wire_ReadLoadout(p, n, &m) == 0;
            return Describe(good ? ok : bad, out, cap,
                "class %u weapons %u %u %u items %u %u %u counts %u %u %u", m.classId, m.weapons[0],
                m.weapons[1], m.weapons[2], m.items[0], m.items[1], m.items[2], m.counts[0], m.counts[1],
                m.counts[2]);
        }
        case SC_EFFECT: {
            EffectMsg m;
            bool good = wire_ReadEffect(p, n, &m) == 0;
            return Describe(good ? ok : bad, out, cap, "at %d %d %d effect %u sound \"%s\"", m.x, m.y, m.z,
                m.handle, m.sound);
        }
        case SC_DEBRIS: {
            DebrisMsg m;
            bool good = wire_ReadDebris(p, n, &m) == 0;
            return Describe(good ? ok : bad, out, cap, "kind %u count %u object %d at %d %d %d yaw %d",
                m.kind, m.count, m.object, m.x, m.y, m.z, m.yaw);
        }
        case SC_SOUND: {
            // For a kind without a place the text still ends in "at 0 0 0", since the coordinates
            // are then zero.
            SoundMsg m;
            bool good = wire_ReadSound(p, n, &m) == 0;
            return Describe(
                good ? ok : bad, out, cap, "kind %u \"%s\" at %d %d %d", m.kind, m.name, m.x, m.y, m.z);
        }
        case SC_DROP_ANSWER: {
            DropAnswerMsg m;
            bool good = wire_ReadDropAnswer(p, n, &m) == 0;
            return Describe(good ? ok : bad, out, cap, "selection %u token %u", m.selection, m.token);
        }
        case SC_EMOTE:
            // The length is tested again for each byte because the arguments are evaluated even
            // for a short message; without that, p[1] would be read past the end.
            return Describe(
                n >= 2 ? ok : bad, out, cap, "emote %u person %u", n >= 2 ? p[0] : 0, n >= 2 ? p[1] : 0);
        case SC_FIRE_MISSION_ANSWER:
            return Describe(n >= 1 ? ok : bad, out, cap, "granted %u", n >= 1 ? p[0] : 0);
        case SC_LOAD_GAME:
            // Carries no fields, so the length does not matter and the line is fixed.
            return Describe(ok, out, cap, "load the saved game");
        default:
            return Describe(bad, out, cap, "-");
        }
    }
    switch (id) {
    // The name matches SC_ROUND_FIRED but the bytes do not: from the client comes the longer round
    // report.
    case CS_ROUND_FIRED: {
        RoundReportMsg m;
        bool good = wire_ReadRoundReport(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap,
            "counter %u shooter %u flags %u id %d round %u at %d %d %d yaw %u pitch %u target %d weapon %u "
            "shot %u "
            "aim %02x byte %u diff %d %d %d %d %d",
            m.syncCounter, m.shooter, m.fireFlags, m.id, m.roundId, m.x, m.y, m.z, m.yaw, m.pitch, m.target,
            m.weaponId, m.shotValue, m.aimByte, m.byteB, m.diff[0], m.diff[1], m.diff[2], m.diff[3],
            m.diff[4]);
    }
    case CS_RELOAD: {
        ReloadMsg m;
        bool good = wire_ReadReload(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap, "person %u slot %u", m.person, m.slot);
    }
    case CS_SERVER_COMMAND: {
        // The text holds a password: only its length is shown.
        char line[SRVCON_LINE];
        // Set before the call so that it has a value to pass on when the read fails.
        uint8_t code = 0;
        bool good = srvcon_ReadServerCommand(p, n, &code, line, (int32_t)sizeof line) == 0;
        // strlen runs only after a good read, because line has no starting content and may hold no
        // terminator after a failed one.
        return Describe(good ? ok : bad, out, cap, "code %u, %d bytes of scrambled text", code,
            good ? (int)strlen(line) : 0);
    }
    case CS_CHAT: {
        ChatMsg m;
        bool good = wire_ReadChat(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap, "kind %u \"%s\"", m.kind, m.text);
    }
    case CS_DROP_WEAPON: {
        DropWeaponMsg m;
        bool good = wire_ReadDropWeapon(p, n, &m) == 0;
        // The selection is shown signed, so 0xFFFFFFFF appears as -1 and not as 4294967295. In the
        // drop answer above it is shown unsigned.
        return Describe(good ? ok : bad, out, cap,
            "item %d weapon %d body %u selection %d token %u at %d %d %d yaw %d pitch %d flags %u lifetime "
            "%u",
            m.itemId, m.weaponId, m.body, (int)m.selection, m.token, m.x, m.y, m.z, m.yaw, m.pitch, m.flags,
            m.lifetime);
    }
    case CS_DROP_OBJECT: {
        DropObjectMsg m;
        bool good = wire_ReadDropObject(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap, "item %d at %d %d %d yaw %d pitch %d flags %u", m.itemId,
            m.x, m.y, m.z, m.yaw, m.pitch, m.flags);
    }
    case CS_LOADOUT: {
        LoadoutMsg m;
        bool good = wire_ReadLoadout(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap, "class %u weapons %u %u %u items %u %u %u counts %u %u %u",
            m.classId, m.weapons[0], m.weapons[1], m.weapons[2], m.items[0], m.items[1], m.items[2],
            m.counts[0], m.counts[1], m.counts[2]);
    }
    case CS_PART_STATE_REQUEST: {
        PartStateMsg m;
        bool good = wire_ReadPartState(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap, "object %u state %d part %u", m.object, m.state, m.part);
    }
    case CS_PLAYER_BLOCK: {
        BlockMsg m;
        bool good = wire_ReadBlock(p, n, &m) == 0;
        return Describe(good ? ok : bad, out, cap, "player %u bit %u", m.player, m.bit);
    }
    // From the client comes the form with the player first, so the request reader is the right one
    // here.
    case CS_WAYPOINT: {
        WaypointMsg m;
        bool good = wire_ReadWaypointRequest(p, n, &m) == 0;
        return Describe(
            good ? ok : bad, out, cap, "player %d \"%s\" at %d %d %d", m.player, m.name, m.x, m.y, m.z);
    }
    case CS_PICK_UP:
        // One 32-bit little-endian number; the second test guards the read itself, as in the emote
        // case.
        return Describe(n >= 4 ? ok : bad, out, cap, "object %u", n >= 4 ? le_U32(p) : 0);
    case CS_CLASS_CHOICE:
        return Describe(n >= 4 ? ok : bad, out, cap, "class %u", n >= 4 ? le_U32(p) : 0);
    case CS_RESPAWN_REQUEST:
        return Describe(n >= 2 ? ok : bad, out, cap, "spawn point %u", n >= 2 ? le_U16(p) : 0);
    case CS_PERSON_MARK:
        // Read as signed, unlike the spawn point above, so a code can be negative.
        return Describe(n >= 2 ? ok : bad, out, cap, "code %d", n >= 2 ? le_I16(p) : 0);
    case CS_MAP_MARK:
        // Two signed 16-bit coordinates, at bytes 0 and 2.
        return Describe(
            n >= 4 ? ok : bad, out, cap, "at %d %d", n >= 4 ? le_I16(p) : 0, n >= 4 ? le_I16(p + 2) : 0);
    case CS_EMOTE:
        return Describe(n >= 1 ? ok : bad, out, cap, "emote %u", n >= 1 ? p[0] : 0);
    case CS_WEAPON_CHOICE: {
        char ids[32] = "";
        // Lists at most 6 bytes and leaves out the rest. A byte takes up to 4 characters with its
        // space, so 6 of them need 24 and the terminator, which fits into 32.
        for (int32_t i = 0; i < n && i < 6; i++) {
            char one[8];
            // The space stands in front of the number, which is why the format below has none
            // after "weapons": bytes 3 and 7 give "weapons 3 7".
            str_Format(one, sizeof one, " %u", p[i]);
            str_Append(ids, sizeof ids, one);
        }
        return Describe(n >= 1 ? ok : bad, out, cap, "weapons%s", ids);
    }
    case CS_PERSON_NAME: {
        // This case keeps its own reader and passes it to Describe, so the flag set while reading
        // the name decides between the name and the malformed text.
        ByteReader r = br_Make(p, (size_t)n);
        char name[PERSON_NAME_TEXT];
        msg_ReadText(&r, name, sizeof name);
        return Describe(r, out, cap, "\"%s\"", name);
    }
    case CS_MEDIC_REQUEST:
    case CS_FIRE_MISSION_REQUEST:
        // Bytes that come along with these two requests are not looked at.
        return Describe(ok, out, cap, "(no payload)");
    default:
        return Describe(bad, out, cap, "-");
    }
}
