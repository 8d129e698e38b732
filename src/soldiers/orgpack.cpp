/*
 * Turns the networked state of people, players, creatures and searchlights into byte records and
 * back. The cursor's mode picks the direction and its value picks the record kind; a handler
 * answers 0 when the record was handled and -1 when it was refused. Server records carry compact
 * positions, relative to a platform or to a shared origin, while a player's own report to the
 * server carries full 32-bit ones. The unpackers read and check the whole record before they
 * change the object. Packer, unpacker and the text form in objstate_Describe spell out the same
 * field order, so a change to one must be made in all three.
 */
#include "soldiers/orgpack.h"

#include <cstring>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "soldiers/animmap.h"
#include "soldiers/charattr.h"
#include "soldiers/persondcb.h"
#include "soldiers/player.h"
#include "soldiers/playertick.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

// Subtracted from absolute positions when packing. The receiver adds ObjStateReceiveOrigin, so
// both must hold the same point for a record or the object lands off by their difference.
FixedVec ObjStateSendOrigin;
FixedVec ObjStateReceiveOrigin;
// Sent at the head of a player's own report; PlayerUnpackOwn reads past it without using it.
int32_t ObjStateClientFrame;

namespace {

// The last two heights of each player's reports (server).
struct Heights
{
    // World heights, taken after a platform-local position has been converted, so stepping on or
    // off a platform does not show as a jump.
    int32_t previous, last;
    // Zero means no report yet, and the next report is then counted as one update.
    uint32_t frame; // server frame of the last report
};
Heights s_heights[PLAYER_SLOTS];

// Terrain type of the camouflage a player's character wears.
enum
{
    CAMO_JUNGLE = 10
};

// Fields that do not fit before the end are skipped; the cursor still moves,
// so the message layer sees the overrun and drops the record.
struct Writer
{
    NetStateCursor* c;
    // Once a skipped field has pushed the cursor past the end, this refuses the later fields too,
    // so no small field slips in after a gap.
    bool Room(int32_t n) const { return c->cursor <= c->end && c->end - c->cursor >= n; }
    void U8(uint32_t v)
    {
        if (Room(1)) c->cursor[0] = (uint8_t)v;
        c->cursor += 1;
    }
    void U16(uint32_t v)
    {
        if (Room(2)) le_PutU16(c->cursor, (uint16_t)v);
        c->cursor += 2;
    }
    void I32(int32_t v)
    {
        if (Room(4)) le_PutU32(c->cursor, (uint32_t)v);
        c->cursor += 4;
    }
};

// Every field checks what remains; a short record reads as bad and nothing
// of it is applied.
struct Reader
{
    ByteReader r;
    // A null cursor or an end that is not beyond it gives a reader of zero bytes, so the first
    // field already marks the record bad.
    explicit Reader(NetStateCursor* c)
        : r(br_Make(c->cursor, c->cursor && c->end > c->cursor ? (size_t)(c->end - c->cursor) : 0))
    {
    }
    uint32_t U8()
    {
        if (!br_Need(&r, 1)) return 0;
        return *r.cur++;
    }
    uint32_t U16()
    {
        if (!br_Need(&r, 2)) return 0;
        const uint16_t v = le_U16(r.cur);
        r.cur += 2;
        return v;
    }
    int32_t I32()
    {
        if (!br_Need(&r, 4)) return 0;
        const int32_t v = le_I32(r.cur);
        r.cur += 4;
        return v;
    }
    // Moves the shared cursor only if no read ran short; on failure it stays at the start of the
    // record. Bytes left over are not an error, since other records may follow.
    bool Done(NetStateCursor* c)
    {
        if (r.bad) return false;
        c->cursor = (uint8_t*)r.cur;
        return true;
    }
};

bool InUse(const Dcb* o)
{
    return o && o->type_index != 0;
}

// Folds "no such index" and "a record with type 0" into null, so callers have one test for a
// reference taken from the network.
Dcb* ObjectAt(int32_t index)
{
    Dcb* o = dcb_ByNetIndex(index);
    return InUse(o) ? o : nullptr;
}

// The index is sent plus one so that 0 can mean "no object": index 0 travels as 1, and readers
// subtract one again.
uint32_t Ref(const Dcb* o)
{
    const int32_t i = InUse(o) ? dcb_NetIndex(o) : -1;
    return i >= 0 ? (uint32_t)i + 1 : 0;
}

// Multiplies by a sine or cosine in which 0x400000 stands for 1.0, in 64 bits so the product
// cannot overflow. 0x400000 x 1000 gives 1000; the shift rounds down, so small negative results
// lean towards -1 rather than 0.
int32_t M22(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 22);
}

// Truncates: 0x40900000 becomes 0x40, up to one step of 0x1000000 below the true angle.
uint32_t AngleByte(BinAngle a)
{
    return (uint32_t)a >> 24;
}

// Adds half a step first, so 0x40900000 becomes 0x41. An angle of 0xFF800000 or more wraps to 0,
// which is right for a full circle.
uint32_t RoundedAngleByte(BinAngle a)
{
    return (uint32_t)(a + 0x800000u) >> 24;
}

// The platform the object stands on, when it can travel as a reference.
Dcb* PlatformOf(const Dcb* o)
{
    Dcb* p = o->support;
    // A support that cannot be named by reference counts as none, and the position then goes out
    // in absolute form instead of in a frame the receiver could not find.
    return p && p != o && Ref(p) ? p : nullptr;
}

// Reference and position: in the platform's frame when there is one, else
// absolute less the send origin, in compact values.
void PutPosition(Writer& w, Dcb* o)
{
    Dcb* plat = PlatformOf(o);
    int32_t v[3];
    if (plat) {
        const int32_t d[3]
            = { o->place.x - plat->place.x, o->place.y - plat->place.y, o->place.z - plat->place.z };
        // The offset is turned into the platform's own axes, so the receiver can rebuild the place
        // against its own copy of the platform even if that copy stands elsewhere.
        objstate_ToPlatform(plat, d, v);
    } else {
        v[0] = o->place.x - ObjStateSendOrigin.x;
        v[1] = o->place.y - ObjStateSendOrigin.y;
        v[2] = o->place.z - ObjStateSendOrigin.z;
    }
    // The reference goes first because it tells the reader which frame the three values are in.
    // With them it makes 8 bytes.
    w.U16(Ref(plat));
    for (int32_t c : v)
        w.U16(msg_PackCompactInt(c));
}

// A received position: false when the reference names no object in use.
bool GetPosition(Reader& r, int32_t out[3], Dcb** platform)
{
    // The reference and all three values are read before the test for a short record. On failure
    // neither the output position nor the platform pointer is written.
    const uint32_t ref = r.U16();
    int32_t v[3];
    for (int32_t& c : v)
        c = msg_UnpackCompactInt((uint16_t)r.U16());
    if (r.r.bad) return false;
    if (ref) {
        Dcb* plat = ObjectAt((int32_t)ref - 1);
        if (!plat) return false;
        objstate_FromPlatform(plat, v, out);
        *platform = plat;
        return true;
    }
    // No reference means the values are relative to the origin, and the null platform takes the
    // object off any support it had.
    out[0] = v[0] + ObjStateReceiveOrigin.x;
    out[1] = v[1] + ObjStateReceiveOrigin.y;
    out[2] = v[2] + ObjStateReceiveOrigin.z;
    *platform = nullptr;
    return true;
}

void SetPosition(Dcb* o, const int32_t p[3])
{
    o->place.x = p[0];
    o->place.y = p[1];
    o->place.z = p[2];
}

bool IsPerson(const Dcb* o)
{
    return o->def && o->def->kind == ITEM_PERSON;
}

// An id passes only if it is inside the table and has an entry there, which keeps a reported
// animation from selecting an empty row.
bool MapHas(const Dcb* o, uint32_t id)
{
    const AnimController* c = o->anim;
    if (!c || !c->entries) return true; // no map to hold the id against
    return id < ANIM_IDS && c->entries[id] != nullptr;
}

// The weapon index names a weapon the person's slots hold (the server's
// store when it has one; else a weapon of the table).
bool HoldsWeapon(const Dcb* o, uint32_t index)
{
    // Tested before the table is indexed, because the number may come straight from a client's
    // report.
    if (index >= OBJSTATE_WEAPON_ROWS) return false;
    const WeaponType* t = &WeaponTable[index];
    WpnPersonStore st;
    // Zeroed so that a store call which fills in nothing leaves set null, and the code falls
    // through to the table test.
    memset(&st, 0, sizeof st);
    if (WpnServerStoreOf && WpnServerStoreOf(o, &st) && st.set) {
        // When the server has a slot set for this person it alone decides; a valid table row that
        // is not in the slots is refused.
        for (const WeaponSlot& s : st.set->slots)
            if (s.type == t) return true;
        return false;
    }
    return t->name[0] != 0;
}

// ---- the generic packer ----

int32_t GenericPack(NetStateCursor* c)
{
    Dcb* o = c->object;
    // Only a living object with an AI record is packed, and only where the server runs. The test
    // comes before any write, so -1 leaves the cursor unmoved.
    if (!o->ai_data || !LocalServer || (o->flags & DCB_NOT_ALIVE)) return -1;
    Writer w { c };
    switch (c->value) {
    case OBJSTATE_TARGET: {
        const Dcb* t = o->ai_data->target;
        // The target is a plain 32-bit index with -1 for none, unlike the plus-one references used
        // elsewhere.
        w.I32(InUse(t) ? dcb_NetIndex(t) : -1);
        return 0;
    }
    case OBJSTATE_FULL:
        PutPosition(w, o);
        // Only the low byte of the flags travels; the unpackers merge it and keep their own upper
        // bits. With the position and four more bytes the record is 13 bytes long.
        w.U8(o->flags);
        w.U8(AngleByte((BinAngle)dcb_Heading(o)));
        w.U8(AngleByte((BinAngle)o->person.aim_yaw_target));
        w.U8(AngleByte((BinAngle)o->person.aim_pitch_target));
        w.U8((uint32_t)o->person.current_anim);
        return 0;
    case OBJSTATE_POSITION:
        PutPosition(w, o);
        return 0;
    default:
        return -1;
    }
}

int32_t GenericUnpack(NetStateCursor* c)
{
    Dcb* o = c->object;
    Reader r(c);
    if (c->value == OBJSTATE_TARGET) {
        const int32_t index = r.I32();
        if (!r.Done(c)) return -1;
        Dcb* t = index == -1 ? nullptr : ObjectAt(index);
        // Index -1 clears the target, but an index that names nothing in use refuses the record
        // and keeps the old target.
        if (index != -1 && !t) return -1;
        if (o->ai_data) o->ai_data->target = t;
        return 0;
    }
    if (c->value != OBJSTATE_FULL && c->value != OBJSTATE_POSITION) return -1;
    int32_t pos[3];
    Dcb* plat = nullptr;
    if (!GetPosition(r, pos, &plat)) return -1;
    uint32_t bytes[5] = {};
    // For a position record these bytes stay zero and are not used below.
    if (c->value == OBJSTATE_FULL)
        for (uint32_t& b : bytes)
            b = r.U8();
    if (!r.Done(c)) return -1;
    // A dead object's copy stays where it fell.
    if (o->flags & DCB_NOT_ALIVE) return 0;
    // A state record for a live object makes it active again.
    o->flags &= ~DCB_INACTIVE;
    SetPosition(o, pos);
    // The previous place is set to the new one, so code that compares the two sees no movement
    // from the correction itself.
    o->prev_place.x = pos[0];
    o->prev_place.y = pos[1];
    o->prev_place.z = pos[2];
    o->support = plat;
    if (IsPerson(o)) {
        if (c->value == OBJSTATE_FULL) {
            // The byte returns to the top of the angle with the low 24 bits zero: 0x40 becomes
            // 0x40000000.
            dcb_Heading(o) = (int32_t)(bytes[1] << 24);
            o->person.aim_yaw_target = (int32_t)(bytes[2] << 24);
            o->person.aim_pitch_target = (int32_t)(bytes[3] << 24);
            o->person.current_anim = (int32_t)bytes[4];
            // Drops whatever was queued here, so it does not replace the animation the server has
            // just named.
            o->person.queued_anim = 0;
        }
        // Runs after the new position is stored, since cover depends on where the person now
        // stands.
        world_UpdateBuildingCover(o);
    }
    // A client that hosts the server keeps its own flags.
    if (c->value == OBJSTATE_FULL && !LocalServer) o->flags = (o->flags & ~0xFFu) | bytes[0];
    return 0;
}

// ---- the player packer ----

uint32_t MountWord(const Dcb* o)
{
    // One 16-bit word has two forms, told apart by the OBJSTATE_MOUNT_FREE bit, so a mount
    // reference must not have that bit set. Unmounted, health class 2 and character 5 give the
    // flag plus 0x25.
    if (Ref(o->mounted_on)) return Ref(o->mounted_on);
    return OBJSTATE_MOUNT_FREE + (uint32_t)objstate_HealthClass(o) * 16 + ((uint32_t)o->char_class & 0xF);
}

int32_t PlayerPack(NetStateCursor* c)
{
    Dcb* o = c->object;
    if (c->value != OBJSTATE_FULL && c->value != OBJSTATE_POSITION) return -1;
    Writer w { c };
    PutPosition(w, o);
    if (c->value == OBJSTATE_POSITION) return 0;
    // Rounded here, whereas the other packers truncate their angle bytes.
    w.U8(RoundedAngleByte(o->place.yaw));
    w.U8(RoundedAngleByte(o->place.pitch));
    // The low 16 bits keep the sign for speeds within the 16-bit range: -300 goes out as 0xFED4
    // and is read back as -300.
    w.U16((uint32_t)o->velocity.z & 0xFFFF);
    // Bits 16 to 23 of flags2 hold the input byte; the writer drops what lies above them.
    w.U8(o->flags2 >> 16);
    w.U8(o->flags);
    w.U8((uint32_t)o->person.current_anim);
    w.U8((uint32_t)o->person.weapon_index);
    w.U16(MountWord(o));
    return 0;
}

// A character's camouflage item type replaces the body's when they differ.
void TakeCharacterType(Dcb* o, int32_t character)
{
    const int32_t index = item_IndexById((int32_t)charattr_GetCamouflage(character, CAMO_JUNGLE));
    // An unknown item, a missing table or the type already worn leaves the body as it is, so
    // repeated records do not rebind the model.
    if (index <= 0 || !ItemDefs || index >= ItemDefCount || index == o->type_index) return;
    ItemDef* def = &ItemDefs[index];
    // Type index, definition and the three models change together; if one were left behind, the
    // body would mix two item types.
    o->type_index = index;
    o->def = def;
    o->model = def->model_normal;
    o->husk_model = def->model_husk;
    o->final_husk_model = def->model_husk_final;
    anim_BindModelParts(o->model);
}

int32_t PlayerUnpack(NetStateCursor* c)
{
    Dcb* o = c->object;
    if (c->value != OBJSTATE_FULL && c->value != OBJSTATE_POSITION) return -1;
    Reader r(c);
    int32_t pos[3];
    Dcb* plat = nullptr;
    if (!GetPosition(r, pos, &plat)) return -1;
    // A position record moves the body and its support only; angles, animation and mount wait for
    // the next full record.
    if (c->value == OBJSTATE_POSITION) {
        if (!r.Done(c)) return -1;
        SetPosition(o, pos);
        o->support = plat;
        world_UpdateBuildingCover(o);
        return 0;
    }
    const uint32_t yaw = r.U8(), pitch = r.U8();
    const int16_t vz = (int16_t)r.U16();
    // The initialisers of one declaration run from left to right, so these reads follow the
    // record's order. Passed as arguments of one call they would have no fixed order. The top two
    // bits of the weapon byte are ignored.
    const uint32_t input = r.U8(), flags = r.U8(), anim = r.U8(), weapon = r.U8() & 0x3F;
    const uint32_t mount = r.U16();
    if (!r.Done(c)) return -1;
    Dcb* mountedOn = nullptr;
    if (!(mount & OBJSTATE_MOUNT_FREE)) {
        mountedOn = ObjectAt((int32_t)mount - 1);
        // Checked while nothing has been stored yet. A body cannot be mounted on itself, and an
        // unknown mount refuses the whole record.
        if (!mountedOn || mountedOn == o) return -1;
    }
    SetPosition(o, pos);
    o->support = plat;
    o->place.yaw = yaw << 24;
    o->place.pitch = pitch << 24;
    o->velocity.z = vz;
    o->flags2 = (o->flags2 & ~0xFF0000u) | (input << 16);
    o->flags = (o->flags & ~0xFFu) | flags;
    dcb_Heading(o) = (int32_t)o->place.yaw;
    o->person.current_anim = (int32_t)anim;
    o->person.queued_anim = 0;
    // An index beyond the table keeps the weapon the body already had.
    if (weapon < OBJSTATE_WEAPON_ROWS) o->person.weapon_index = (int32_t)weapon;
    if (mount & OBJSTATE_MOUNT_FREE) {
        o->mounted_on = nullptr;
        // The reverse of MountWord: 0x25 below the flag gives character 5 and health class 2.
        const int32_t character = (int32_t)(mount & 0xF);
        const int32_t health = (int32_t)((mount >> 4) & 3);
        if (character < OBJSTATE_CHARACTERS) o->char_class = character;
        // Hit points are rebuilt from the class only on a client that does not host the server,
        // and not for its own body. The class is coarse and would overwrite a finer value. Class 3
        // fits the two bits, but MountWord does not produce it.
        if (!LocalServer && o != LocalPlayer.body && health < 3 && o->def)
            o->hit_points = (int16_t)objstate_HitPointsOfClass(health, o->def->hp);
        if (character < OBJSTATE_CHARACTERS) TakeCharacterType(o, character);
    } else {
        // While mounted the word is taken up by the reference, so character and hit points stay as
        // they were.
        o->mounted_on = mountedOn;
    }
    world_UpdateBuildingCover(o);
    return 0;
}

int32_t PlayerPackOwn(NetStateCursor* c)
{
    Dcb* o = c->object;
    if (c->value != OBJSTATE_OWN) return -1;
    Writer w { c };
    Dcb* plat = PlatformOf(o);
    // World coordinates unless a platform replaces them below. No origin is subtracted and the
    // values go out as full 32-bit numbers, so the server gets the place without compact rounding.
    int32_t v[3] = { o->place.x, o->place.y, o->place.z };
    if (plat) {
        const int32_t d[3]
            = { o->place.x - plat->place.x, o->place.y - plat->place.y, o->place.z - plat->place.z };
        objstate_ToPlatform(plat, d, v);
    }
    w.I32(ObjStateClientFrame);
    for (int32_t x : v)
        w.I32(x);
    // The upper 16 bits of each angle are sent, finer than the single byte used in the server's
    // records.
    w.U16(o->place.yaw >> 16);
    w.U16(o->place.pitch >> 16);
    w.U16((uint32_t)o->velocity.z & 0xFFFF);
    w.U8(o->flags2 >> 16);
    w.U8((uint32_t)o->person.current_anim);
    w.U8((uint32_t)o->person.weapon_index);
    w.U16(Ref(plat));
    return 0;
}

int32_t PlayerUnpackOwn(NetStateCursor* c)
{
    Dcb* o = c->object;
    const PlayerSlot* slot = (const PlayerSlot*)c->peer;
    // The peer must be the sender's player slot; without it the report has no owner and is
    // refused.
    if (c->value != OBJSTATE_OWN || !slot) return -1;
    Reader r(c);
    // Read only to step over its four bytes, which the fields after it depend on.
    r.I32(); // the client's frame counter
    int32_t v[3];
    for (int32_t& x : v)
        x = r.I32();
    const uint32_t yaw = r.U16(), pitch = r.U16();
    const int16_t vz = (int16_t)r.U16();
    const uint32_t input = r.U8(), anim = r.U8(), weapon = r.U8(), ref = r.U16();
    if (!r.Done(c)) return -1;
    Dcb* plat = nullptr;
    if (ref) {
        plat = ObjectAt((int32_t)ref - 1);
        // A platform that is not in use, or the player's own body, refuses the report before
        // anything is changed.
        if (!plat || plat == o) return -1;
    }
    // Vertical speed, input and support are taken even when the test below ends the update early.
    // A dead or waiting player's input thus still arrives, but the place, angles, weapon and
    // animation do not.
    o->velocity.z = vz;
    o->flags2 = (o->flags2 & ~0xFF0000u) | (input << 16);
    int32_t pos[3] = { v[0], v[1], v[2] };
    if (plat) objstate_FromPlatform(plat, v, pos);
    o->support = plat;
    if ((o->flags & DCB_NOT_ALIVE) || MissionOver || slot->state != SLOT_IN_GAME
        || ServerState.preGameCountdown)
        return 0;
    // The vertical speed the server keeps is not lower than the heights
    // show: a client cannot land softly by reporting none.
    int32_t updates = 1;
    if (slot->playerNumber >= 0 && slot->playerNumber < PLAYER_SLOTS) {
        Heights& h = s_heights[slot->playerNumber];
        const uint32_t since = ServerState.frame - h.frame;
        // Spreads the height change over the frames it took: last report at frame 100 and now 104
        // gives 4 updates. A first report, or a gap of 1000 frames or more, counts as one. The
        // difference is unsigned, so a stored frame later than the current one turns into a huge
        // gap and also counts as one.
        if (h.frame && since > 1 && since < 1000) updates = (int32_t)since;
        h.previous = h.last;
        h.last = pos[2];
        h.frame = ServerState.frame;
    }
    // Needs the old height in place.z, so it must run before SetPosition overwrites it.
    o->velocity.z = org_ServerVerticalSpeed(o->place.z, vz, pos[2], updates);
    SetPosition(o, pos);
    o->place.yaw = yaw << 16;
    o->place.pitch = pitch << 16;
    // A weapon the person does not hold, or an animation missing from the map, is ignored by
    // itself; the rest of the report still counts.
    if (HoldsWeapon(o, weapon)) o->person.weapon_index = (int32_t)weapon;
    if (MapHas(o, anim)) o->person.current_anim = (int32_t)anim;
    o->person.queued_anim = 0;
    world_UpdateBuildingCover(o);
    return 0;
}

// ---- the small packers of the creatures and the searchlight ----
// Kind 11: x, y, z (compact, absolute less the origin), the yaw byte and the
// flags byte, then the class's own fields; kind 12: x, y, z alone.

enum SmallField : uint8_t
{
    // Ends a row list. The loops stop only here, so a table without it would be read past its end.
    SF_END,
    SF_I16_SHR8, // i16 of the value >> 8
    SF_I16_SHR4, // i16 of the value >> 4
    SF_I16, // i16 of the value
    SF_I32,
    SF_ANGLE, // the top byte of an angle
    SF_BYTE, // low 8 bits, read back with their sign
    SF_UBYTE, // low 8 bits, read back without sign
};

struct SmallRow
{
    SmallField type;
    int32_t word; // class word: 0..5 the class block's, 6 the wanted yaw, 7 the speed, 8 the wanted speed
};

enum
{
    // Also the size of the value buffer in SmallUnpack; a class with more fields needs this
    // raised.
    SMALL_FIELDS = 6,
    W_WANT_YAW = 6,
    W_SPEED = 7,
    W_WANT_SPEED = 8,
};

struct SmallClass
{
    bool position; // kind 12 is packed
    bool velocity; // the speed and the yaw give the horizontal velocity
    // The order of the rows is the order on the wire, and the same table drives both packing and
    // unpacking. The extra place is for SF_END.
    SmallRow rows[SMALL_FIELDS + 1];
};

// "sgul": speed, wanted speed, cruise height, climb, wanted yaw, follower.
const SmallClass kGull = { true, true,
    { { SF_I16_SHR8, W_SPEED }, { SF_I16_SHR8, W_WANT_SPEED }, { SF_I32, 3 }, { SF_I16_SHR4, 4 },
        { SF_ANGLE, W_WANT_YAW }, { SF_BYTE, 5 }, { SF_END, 0 } } };
// "prnh": rise speed and its change, and a small value.
const SmallClass kFish = { true, false, { { SF_I16, 0 }, { SF_I16, 1 }, { SF_BYTE, 2 }, { SF_END, 0 } } };
// "slgt": wanted yaw and pitch, turn rate.
const SmallClass kLight
    = { false, false, { { SF_ANGLE, W_WANT_YAW }, { SF_ANGLE, 4 }, { SF_I16_SHR8, 3 }, { SF_END, 0 } } };
// "peng": wanted yaw and the state (walking, diving, swimming).
const SmallClass kAnimal = { true, false, { { SF_ANGLE, W_WANT_YAW }, { SF_UBYTE, 4 }, { SF_END, 0 } } };

// Returns a reference, so the packer reads and the unpacker writes a field through the same
// mapping.
int32_t& ClassWord(Dcb* o, int32_t word)
{
    if (word == W_WANT_YAW) return dcb_WantYaw(o);
    if (word == W_SPEED) return dcb_Speed(o);
    if (word == W_WANT_SPEED) return dcb_WantSpeed(o);
    return o->class_block.class_word[word];
}

// Has no platform reference, so the position takes 6 bytes instead of the 8 of PutPosition.
void PutAbsolute(Writer& w, const Dcb* o)
{
    w.U16(msg_PackCompactInt(o->place.x - ObjStateSendOrigin.x));
    w.U16(msg_PackCompactInt(o->place.y - ObjStateSendOrigin.y));
    w.U16(msg_PackCompactInt(o->place.z - ObjStateSendOrigin.z));
}

int32_t SmallPack(NetStateCursor* c, const SmallClass& k)
{
    Dcb* o = c->object;
    Writer w { c };
    if (c->value == OBJSTATE_POSITION && k.position) {
        PutAbsolute(w, o);
        return 0;
    }
    if (c->value != OBJSTATE_FULL) return -1;
    PutAbsolute(w, o);
    w.U8(AngleByte(o->place.yaw));
    w.U8(o->flags);
    for (const SmallRow* f = k.rows; f->type != SF_END; f++) {
        const int32_t v = ClassWord(o, f->word);
        switch (f->type) {
        case SF_I16_SHR8:
            // Drops the low 8 bits: 0x12345 goes out as 0x123 and comes back as 0x12300. Values
            // must lie within -0x800000 to 0x7FFFFF, or the upper bits are lost.
            w.U16((uint32_t)(v >> 8));
            break;
        case SF_I16_SHR4:
            w.U16((uint32_t)(v >> 4));
            break;
        case SF_I16:
            w.U16((uint32_t)v);
            break;
        case SF_I32:
            w.I32(v);
            break;
        case SF_ANGLE:
            w.U8(AngleByte((BinAngle)v));
            break;
        default:
            // Both byte types are written alike; they differ only in how SmallUnpack extends them.
            w.U8((uint32_t)v);
            break;
        }
    }
    return 0;
}

int32_t SmallUnpack(NetStateCursor* c, const SmallClass& k)
{
    Dcb* o = c->object;
    const bool full = c->value == OBJSTATE_FULL;
    if (!full && !(c->value == OBJSTATE_POSITION && k.position)) return -1;
    Reader r(c);
    int32_t pos[3];
    for (int32_t& v : pos)
        v = msg_UnpackCompactInt((uint16_t)r.U16());
    uint32_t yaw = 0, flags = 0;
    int32_t values[SMALL_FIELDS] = {};
    if (full) {
        yaw = r.U8() << 24;
        flags = r.U8();
        for (int32_t i = 0; k.rows[i].type != SF_END; i++) {
            switch (k.rows[i].type) {
            case SF_I16_SHR8:
                // The 16-bit cast restores the sign before scaling: 0xFFFE becomes -2 and then
                // -512.
                values[i] = (int32_t)(int16_t)r.U16() * 256;
                break;
            case SF_I16_SHR4:
                values[i] = (int32_t)(int16_t)r.U16() * 16;
                break;
            case SF_I16:
                values[i] = (int16_t)r.U16();
                break;
            case SF_I32:
                values[i] = r.I32();
                break;
            case SF_ANGLE:
                values[i] = (int32_t)(r.U8() << 24);
                break;
            case SF_BYTE:
                values[i] = (int8_t)r.U8();
                break;
            default:
                values[i] = (int32_t)r.U8();
                break;
            }
        }
    }
    // A short record changes nothing.
    if (!r.Done(c)) return -1;
    o->place.x = pos[0] + ObjStateReceiveOrigin.x;
    o->place.y = pos[1] + ObjStateReceiveOrigin.y;
    o->place.z = pos[2] + ObjStateReceiveOrigin.z;
    if (!full) return 0;
    o->place.yaw = yaw;
    // Fields wait in the buffer until the record has proved complete, then go to their class
    // words. This must come before the velocity step, which reads the speed stored here.
    for (int32_t i = 0; k.rows[i].type != SF_END; i++)
        ClassWord(o, k.rows[i].word) = values[i];
    if (k.velocity) {
        int32_t sine = 0, cosine = 0;
        math_SinCosNearest(o->place.yaw, &sine, &cosine);
        // Speed along the yaw, scaled down by 64: speed 6400 with a cosine of 1.0 gives 100. The
        // yaw has only its top byte, so the direction moves in steps of 1/256 of a turn.
        o->velocity.x = M22(dcb_Speed(o), cosine) >> 6;
        o->velocity.y = M22(dcb_Speed(o), sine) >> 6;
    }
    // A client that hosts the server keeps its own flags.
    if (!LocalServer) o->flags = (o->flags & ~0xFFu) | flags;
    return 0;
}

// These classes travel from server to client only; the two modes for a client's own report are
// refused.
int32_t Small(NetStateCursor* c, const SmallClass& k)
{
    if (!c || !c->object) return -1;
    if (c->mode == NETSTATE_SERVER_PACK) return SmallPack(c, k);
    if (c->mode == NETSTATE_CLIENT_UNPACK) return SmallUnpack(c, k);
    return -1;
}

} // namespace

int32_t objstate_Gull(NetStateCursor* c)
{
    return Small(c, kGull);
}

int32_t objstate_Fish(NetStateCursor* c)
{
    return Small(c, kFish);
}

// A position-only record is refused in both directions for this class, because its table has
// position turned off.
int32_t objstate_Searchlight(NetStateCursor* c)
{
    return Small(c, kLight);
}

int32_t objstate_Animal(NetStateCursor* c)
{
    return Small(c, kAnimal);
}

int32_t objstate_Generic(NetStateCursor* c)
{
    if (!c || !c->object) return -1;
    switch (c->mode) {
    case NETSTATE_SERVER_PACK:
        return GenericPack(c);
    case NETSTATE_CLIENT_UNPACK:
        return GenericUnpack(c);
    default:
        return -1;
    }
}

// The one handler that serves all four modes: state from server to clients, and a player's own
// report from client to server.
int32_t objstate_Player(NetStateCursor* c)
{
    if (!c || !c->object) return -1;
    switch (c->mode) {
    case NETSTATE_SERVER_PACK:
        return PlayerPack(c);
    case NETSTATE_CLIENT_UNPACK:
        return PlayerUnpack(c);
    case NETSTATE_CLIENT_PACK:
        return PlayerPackOwn(c);
    case NETSTATE_SERVER_UNPACK:
        return PlayerUnpackOwn(c);
    default:
        return -1;
    }
}

int32_t objstate_HealthClass(const Dcb* o)
{
    // Without a definition there is no maximum to compare with, so the object counts as healthy.
    if (!o || !o->def) return 2;
    const int64_t max = o->def->hp > 0 ? o->def->hp : 1;
    // Hit points as a 16.16 fraction of the maximum. With a maximum of 100, 76 gives 49807 and
    // class 2, 75 gives 49152 and class 1, 44 is still class 1, and 43 gives 28180 and class 0.
    const int64_t f = ((int64_t)o->hit_points << 16) / max;
    if (f >= 49153) return 2;
    if (f > 0x6FFF) return 1;
    return 0;
}

// Gives the top of the class rather than the true value: of 100, class 2 yields 100, class 1
// yields 75 and anything else 43. Fed back to objstate_HealthClass, these three return the same
// classes.
int32_t objstate_HitPointsOfClass(int32_t healthClass, int32_t maximum)
{
    if (healthClass == 2) return maximum;
    if (healthClass == 1) return (int32_t)(((int64_t)maximum * 0xC000) >> 16);
    return (int32_t)(((int64_t)maximum * 0x6FFF) >> 16);
}

// The inverse of objstate_FromPlatform: undoes yaw, then pitch, then roll, using negated sines.
// The caller has already subtracted the platform's position. With only a quarter turn of yaw (sine
// 1, cosine 0) the offset (0, 100, 0) becomes (100, 0, 0).
void objstate_ToPlatform(const Dcb* p, const int32_t d[3], int32_t out[3])
{
    int32_t sy, cy, sp, cp, sr, cr;
    math_SinCos(p->place.yaw, &sy, &cy);
    math_SinCos(p->place.pitch, &sp, &cp);
    math_SinCos(p->place.roll, &sr, &cr);
    const int32_t ny = -sy, np = -sp, nr = -sr;
    const int32_t x1 = M22(cy, d[0]) - M22(ny, d[1]);
    const int32_t y1 = M22(cy, d[1]) + M22(ny, d[0]);
    const int32_t x2 = M22(cp, x1) - M22(np, d[2]);
    const int32_t z1 = M22(cp, d[2]) + M22(np, x1);
    const int32_t y2 = M22(cr, y1) - M22(nr, z1);
    const int32_t z2 = M22(cr, z1) + M22(nr, y1);
    out[0] = x2;
    out[1] = y2;
    out[2] = z2;
}

// Applies roll, then pitch, then yaw, and adds the platform's position last; this order must stay
// the exact reverse of objstate_ToPlatform. Products are rounded down one by one, so a round trip
// can differ by a few units.
void objstate_FromPlatform(const Dcb* p, const int32_t l[3], int32_t out[3])
{
    int32_t sy, cy, sp, cp, sr, cr;
    math_SinCos(p->place.yaw, &sy, &cy);
    math_SinCos(p->place.pitch, &sp, &cp);
    math_SinCos(p->place.roll, &sr, &cr);
    const int32_t z1 = M22(cr, l[2]) + M22(sr, l[1]);
    const int32_t y1 = M22(cr, l[1]) - M22(sr, l[2]);
    const int32_t x1 = M22(cp, l[0]) - M22(sp, z1);
    out[2] = M22(cp, z1) + M22(sp, l[0]) + p->place.z;
    out[0] = M22(cy, x1) - M22(sy, y1) + p->place.x;
    out[1] = M22(sy, x1) + M22(cy, y1) + p->place.y;
}

void objstate_ClearHeights()
{
    memset(s_heights, 0, sizeof s_heights);
}

// Last height less the one before, so a fall is negative: 500 and then 420 gives -80. It is not
// divided by the frames between the reports.
int32_t objstate_ReportedFall(int32_t slotNumber)
{
    if (slotNumber < 0 || slotNumber >= PLAYER_SLOTS) return 0;
    return s_heights[slotNumber].last - s_heights[slotNumber].previous;
}

// Chooses the layout from kind and exact length together, so the length constants must follow a
// change in field widths. Positions are printed as they stand in the record, with no origin added
// and no platform applied. A refused record leaves an empty string once the buffer itself has been
// accepted.
int32_t objstate_Describe(int32_t kind, const uint8_t* data, int32_t length, char* out, int32_t room)
{
    if (!out || room <= 0) return -1;
    out[0] = 0;
    if (!data || length < 0) return -1;
    ByteReader r = br_Make(data, (size_t)length);
    const auto u8 = [&r]() { return br_Need(&r, 1) ? (uint32_t)*r.cur++ : 0u; };
    const auto u16 = [&r]() {
        if (!br_Need(&r, 2)) return 0u;
        const uint32_t v = le_U16(r.cur);
        r.cur += 2;
        return v;
    };
    const auto i32 = [&r]() {
        if (!br_Need(&r, 4)) return 0;
        const int32_t v = le_I32(r.cur);
        r.cur += 4;
        return v;
    };
    if (kind == OBJSTATE_TARGET && length == 4) {
        str_Format(out, room, "target %d", (int)i32());
        return 0;
    }
    if (kind == OBJSTATE_OWN && length == OBJSTATE_OWN_BYTES) {
        const int32_t frame = i32(), x = i32(), y = i32(), z = i32();
        const uint32_t yaw = u16(), pitch = u16(), vz = u16(), input = u8(), anim = u8(), weapon = u8(),
                       ref = u16();
        str_Format(out, room,
            "own report: frame %d at %d %d %d%s yaw %04x pitch %04x vz %d input %02x anim %u weapon %u",
            (int)frame, (int)x, (int)y, (int)z, ref ? " (platform-local)" : "", (unsigned)yaw,
            (unsigned)pitch, (int)(int16_t)vz, (unsigned)input, (unsigned)anim, (unsigned)weapon);
        // Appended behind the text already written, with the room reduced by its length. The index
        // is printed without the added one.
        if (ref) {
            const size_t used = strlen(out);
            str_Format(out + used, room - (int32_t)used, " platform %u", (unsigned)(ref - 1));
        }
        return 0;
    }
    // The small packers' records: x, y, z with no reference first. (The fish's
    // 13 bytes read as a person's record below.)
    const bool smallFull = kind == OBJSTATE_FULL
        && (length == OBJSTATE_GULL_FULL_BYTES || length == OBJSTATE_LIGHT_FULL_BYTES
            || length == OBJSTATE_ANIMAL_FULL_BYTES);
    if (smallFull || (kind == OBJSTATE_POSITION && length == OBJSTATE_SMALL_POSITION_BYTES)) {
        int32_t v[3];
        for (int32_t& c : v)
            c = msg_UnpackCompactInt((uint16_t)u16());
        char where[64];
        str_Format(where, sizeof where, "at %d %d %d", (int)v[0], (int)v[1], (int)v[2]);
        if (!smallFull) {
            str_Format(out, room, "position %s", where);
            return 0;
        }
        const uint32_t yaw = u8(), flags = u8();
        if (length == OBJSTATE_GULL_FULL_BYTES) {
            // The scales repeat those of the class table, so the printed numbers match what
            // SmallUnpack would store.
            const int32_t speed = (int16_t)u16() * 256, want = (int16_t)u16() * 256, height = i32(),
                          climb = (int16_t)u16() * 16;
            const uint32_t wantYaw = u8(), last = u8();
            str_Format(out, room,
                "gull %s yaw %02x flags %02x speed %d wanted speed %d height %d climb %d wanted yaw %02x "
                "word %d",
                where, (unsigned)yaw, (unsigned)flags, (int)speed, (int)want, (int)height, (int)climb,
                (unsigned)wantYaw, (int)(int8_t)last);
        } else if (length == OBJSTATE_LIGHT_FULL_BYTES) {
            const uint32_t wantYaw = u8(), wantPitch = u8();
            const int32_t rate = (int16_t)u16() * 256;
            str_Format(out, room, "searchlight %s yaw %02x flags %02x wanted yaw %02x pitch %02x rate %d",
                where, (unsigned)yaw, (unsigned)flags, (unsigned)wantYaw, (unsigned)wantPitch, (int)rate);
        } else {
            const uint32_t wantYaw = u8(), state = u8();
            str_Format(out, room, "animal %s yaw %02x flags %02x wanted yaw %02x state %u", where,
                (unsigned)yaw, (unsigned)flags, (unsigned)wantYaw, (unsigned)state);
        }
        return 0;
    }
    const bool full = kind == OBJSTATE_FULL
        && (length == OBJSTATE_GENERIC_FULL_BYTES || length == OBJSTATE_PLAYER_FULL_BYTES);
    // A length that fits none of the known layouts is refused before a field is read.
    if (!full && !(kind == OBJSTATE_POSITION && length == OBJSTATE_POSITION_BYTES)) return -1;
    const uint32_t ref = u16();
    int32_t v[3];
    for (int32_t& c : v)
        c = msg_UnpackCompactInt((uint16_t)u16());
    char where[96];
    if (ref)
        str_Format(
            where, sizeof where, "on %u at %d %d %d", (unsigned)(ref - 1), (int)v[0], (int)v[1], (int)v[2]);
    else
        str_Format(where, sizeof where, "at %d %d %d", (int)v[0], (int)v[1], (int)v[2]);
    if (!full) {
        str_Format(out, room, "position %s", where);
        return 0;
    }
    if (length == OBJSTATE_GENERIC_FULL_BYTES) {
        const uint32_t flags = u8(), heading = u8(), aimYaw = u8(), aimPitch = u8(), anim = u8();
        str_Format(out, room, "person %s flags %02x heading %02x aim %02x/%02x anim %u", where,
            (unsigned)flags, (unsigned)heading, (unsigned)aimYaw, (unsigned)aimPitch, (unsigned)anim);
        return 0;
    }
    const uint32_t yaw = u8(), pitch = u8(), vz = u16(), input = u8(), flags = u8(), anim = u8(),
                   weapon = u8(), mount = u16();
    char m[48];
    if (mount & OBJSTATE_MOUNT_FREE)
        str_Format(m, sizeof m, "health class %u character %u", (unsigned)((mount >> 4) & 3),
            (unsigned)(mount & 0xF));
    else
        str_Format(m, sizeof m, "mounted on %d", (int)mount - 1);
    // The weapon is masked with 0x3F as in PlayerUnpack, so the text shows the index the client
    // would use.
    str_Format(out, room, "player %s yaw %02x pitch %02x vz %d input %02x flags %02x anim %u weapon %u %s",
        where, (unsigned)yaw, (unsigned)pitch, (int)(int16_t)vz, (unsigned)input, (unsigned)flags,
        (unsigned)anim, (unsigned)(weapon & 0x3F), m);
    return 0;
}
