/*
 * Carries an AI vehicle's state between machines and in and out of a saved game. For the network,
 * objstate_AiVehicle either fills a record from the object and its brain and writes it at the
 * cursor, or reads one and stores it. What arrives for a vehicle with a brain goes largely into
 * net_place and the turret targets, and aivstate_ClientSmooth eases the visible object toward them
 * call by call. For the saved game, aivstate_SaveBlock and aivstate_RestoreBlock copy brain fields
 * to and from fixed byte offsets, and the restore forces states, skills and alerts into range.
 */
#include "ai/aivstate.h"

#include <cstring>
#include <initializer_list>

#include "ai/aivbrain.h"
#include "core/bytes.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/msgpack.h"
#include "soldiers/orgpack.h"
#include "world/dcb.h"
#include "world/netstate.h"
#include "world/savefile.h"
#include "world/saveobj.h"

namespace {

// Byte offsets from the pointer handed to the save and restore functions. Several blocks touch:
// twelve order words from 516 end at 564, where the route starts, and its twelve words end at 612,
// where the links start. A word added to one of these would overwrite the next.
enum : int32_t
{
    AT_STATES = 476, // seven words
    AT_RIDE = 508,
    AT_ORDER = 516,
    AT_ROUTE = 564,
    AT_LINKS = 612, // ordered target, target, attacker
    AT_TIMERS = 624, // thirteen words
    AT_AMMO = 676,
    AT_WEAPON = 888, // last weapon, muzzle counter, use waypoint height
    AT_WINCH_MODES = 900,
    AT_WINCH = 908,
    AT_AIM = 924,
    AT_AIM_TARGET = 948,
    AT_STEER = 972, // ten words
    AT_FORCED = 1249,
    AT_PITCH = 1252,
    AT_SIDE = 1260,
    // Lies inside the side record: 1260 + 6 * 4 = 1284.
    AT_ROW_CODE = 1284, // side record word 6
};

// Fills 24 bytes: the position at 0, 4 and 8, then yaw, pitch and roll at 12, 16 and 20. GetOrient
// relies on this order.
void PutOrient(uint8_t* p, const Orient& o)
{
    const int32_t w[6] = { o.x, o.y, o.z, (int32_t)o.yaw, (int32_t)o.pitch, (int32_t)o.roll };
    for (int32_t i = 0; i < 6; i++)
        le_PutU32(p + 4 * i, (uint32_t)w[i]);
}

Orient GetOrient(const uint8_t* p)
{
    return Orient { le_I32(p), le_I32(p + 4), le_I32(p + 8), le_U32(p + 12), le_U32(p + 16), le_U32(p + 20) };
}

// The brain's words in the order of the blocks that hold them in a row.
// Each table is used both ways, so the saved layout and the restore cannot
// drift apart.

int32_t* StateWords(AiVehicleBrain* b, int32_t i)
{
    int32_t* w[7] = { &b->current_state, &b->next_state, &b->default_state, &b->think_interval, &b->tick_gatherer,
        &b->flare_timer, &b->next_flare_node };
    return w[i];
}

// The position in this list is the position in the saved block, so reordering or inserting an
// entry changes the meaning of existing saves. The same holds for the other word lists.
int32_t* OrderWords(AiVehicleBrain* b, int32_t i)
{
    int32_t* w[12] = { &b->order_kind, &b->route_group, &b->route_index, &b->waypoint_marker, &b->order_point.x,
        &b->order_point.y, &b->order_point.z, &b->order_radius, &b->point_heading, &b->point_distance,
        &b->point_radius, &b->point_yaw };
    return w[i];
}

int32_t* TimerWords(AiVehicleBrain* b, int32_t i)
{
    // The reload word goes through a pointer cast, so that field must stay four bytes wide.
    int32_t* w[13] = { &b->pursuit_timer, &b->reaction_timer, &b->reeval_counter, &b->aim_skill, &b->drive_skill,
        &b->turn_side, &b->requested_alert, &b->alert, &b->weapons_dry, &b->combat_speed, &b->patrol_speed,
        &b->height_jitter, (int32_t*)&b->reload };
    return w[i];
}

int32_t* SteerWords(AiVehicleBrain* b, int32_t i)
{
    // A reference and not a copy, because the returned pointer is used after this function ends
    // and must reach into the brain.
    AiSteering& s = b->steer;
    int32_t* w[10] = { &s.x, &s.y, &s.height, &s.heading, &s.pitch, &s.roll, &s.yaw_rate, &s.speed, &s.climb,
        &s.spare };
    return w[i];
}

typedef int32_t* (*WordAt)(AiVehicleBrain*, int32_t);
// One run of consecutive words: its byte offset, its length and the function that finds word i in
// a brain. The functions do not check i, so count must not exceed the length of their list.
struct WordBlock
{
    int32_t at, count;
    WordAt word;
};
const WordBlock kBlocks[] = {
    { AT_STATES, 7, StateWords },
    { AT_ORDER, 12, OrderWords },
    { AT_TIMERS, 13, TimerWords },
    { AT_STEER, 10, SteerWords },
};

bool IsHelo(const AiVehicleBrain* b)
{
    return b->def && b->def->type == AIDEF_HELO;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Guards state numbers that come from a record or a save before they reach the brain; AIST_COUNT
// itself is already out of range.
bool ValidState(int32_t s)
{
    return s >= 0 && s < AIST_COUNT;
}

// ---- the state record ----

struct Out
{
    // Writes only what fits but counts everything: at moves on even when a value is dropped, so it
    // ends as the size the record needs. Once one value does not fit, nothing after it is written
    // either.
    uint8_t* p;
    int32_t room, at;
    void U8(uint32_t v)
    {
        if (at + 1 <= room) p[at] = (uint8_t)v;
        at += 1;
    }
    void U16(uint32_t v)
    {
        if (at + 2 <= room) le_PutU16(p + at, (uint16_t)v);
        at += 2;
    }
    void I32(int32_t v)
    {
        if (at + 4 <= room) le_PutU32(p + at, (uint32_t)v);
        at += 4;
    }
    // Each 32-bit value is squeezed into 16 bits, so not every value can come back exactly; three
    // take six bytes.
    void Compact3(const int32_t v[3])
    {
        for (int32_t k = 0; k < 3; k++)
            U16(msg_PackCompactInt(v[k]));
    }
};

void Compact3(ByteReader* r, int32_t v[3])
{
    for (int32_t k = 0; k < 3; k++)
        v[k] = msg_UnpackCompactInt(br_U16(r));
}

// Builds a record of the kind in c->value and writes it at the cursor. A vehicle without a brain,
// or one no longer alive, gives -1 and leaves the cursor alone.
int32_t Pack(NetStateCursor* c)
{
    Dcb* o = c->object;
    const AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || (o->flags & DCB_NOT_ALIVE)) return -1;
    AiVehicleStateRecord r = {};
    r.kind = c->value;
    if (r.kind == OBJSTATE_TARGET) {
        // An empty target, or one whose object slot has no type, is sent as -1, which Unpack reads
        // as no target.
        r.target = b->target && b->target->type_index ? dcb_NetIndex(b->target) : -1;
    } else {
        // Positions go out relative to the send origin, and Unpack adds the receive origin, so the
        // two must agree for the place to come out right. The unsigned arithmetic lets the
        // difference wrap without signed overflow.
        r.pos[0] = (int32_t)((uint32_t)o->place.x - (uint32_t)ObjStateSendOrigin.x);
        r.pos[1] = (int32_t)((uint32_t)o->place.y - (uint32_t)ObjStateSendOrigin.y);
        r.pos[2] = (int32_t)((uint32_t)o->place.z - (uint32_t)ObjStateSendOrigin.z);
        // Just the top byte of an angle is kept, 256 steps to a full turn or about 1.4 degrees
        // each: 0x40FFFFFF is sent as 0x40 and comes back as 0x40000000.
        r.yaw = (uint8_t)(o->place.yaw >> 24);
        r.pitch = (uint8_t)(o->place.pitch >> 24);
        r.roll = (uint8_t)(o->place.roll >> 24);
        r.vel[0] = o->velocity.x;
        r.vel[1] = o->velocity.y;
        r.vel[2] = o->velocity.z;
        r.turretYaw = (uint8_t)((uint32_t)b->turret_yaw >> 24);
        r.turretPitch = (uint8_t)((uint32_t)b->turret_pitch >> 24);
        r.state = (int8_t)b->current_state;
        r.nextState = (int8_t)b->next_state;
    }
    const int32_t room = (int32_t)(c->end - c->cursor);
    const int32_t n = aivstate_WriteRecord(&r, c->cursor, room < 0 ? 0 : room);
    if (n < 0) return -1;
    // The step is the record's full size even if the room was too small, so the cursor can pass
    // the end; objstate_AiVehicle then refuses it on a further call.
    c->cursor += n;
    return 0;
}

int32_t Unpack(NetStateCursor* c)
{
    Dcb* o = c->object;
    AiVehicleStateRecord r;
    const int32_t n = aivstate_ReadRecord(c->value, c->cursor, (int32_t)(c->end - c->cursor), &r);
    if (n < 0) return -1;
    // Moved on before the record is used, so a record that is then ignored, for want of a brain or
    // because the object is a wreck, is still skipped over in the stream.
    c->cursor += n;
    AiVehicleBrain* b = aiveh_Brain(o);
    if (r.kind == OBJSTATE_TARGET) {
        // Without a brain the record means nothing here.
        if (!b) return 0;
        Dcb* t = nullptr;
        if (r.target != -1) {
            // An index that leads to no live slot fails the record and leaves the old target in
            // place.
            t = dcb_ByNetIndex(r.target);
            if (!t || !t->type_index) return -1;
        }
        // The server keeps the aiming counts; a client only shows the target.
        b->target = t;
        if (o->ai_data) o->ai_data->target = t;
        return 0;
    }
    // A wreck's copy stays as it is.
    if (o->flags & DCB_NOT_ALIVE) return 0;
    o->flags &= ~DCB_INACTIVE;
    // With a brain the received place is just a goal for aivstate_ClientSmooth; without one
    // nothing would ease toward it, so the object is moved at once.
    Orient& to = b ? b->net_place : o->place;
    to.x = (int32_t)((uint32_t)r.pos[0] + (uint32_t)ObjStateReceiveOrigin.x);
    to.y = (int32_t)((uint32_t)r.pos[1] + (uint32_t)ObjStateReceiveOrigin.y);
    to.z = (int32_t)((uint32_t)r.pos[2] + (uint32_t)ObjStateReceiveOrigin.z);
    // A position record carries no angles, velocity or states, so the earlier ones stay in force.
    if (r.kind == OBJSTATE_POSITION) return 0;
    to.yaw = (BinAngle)r.yaw << 24;
    to.pitch = (BinAngle)r.pitch << 24;
    to.roll = (BinAngle)r.roll << 24;
    o->velocity = FixedVec { r.vel[0], r.vel[1], r.vel[2] };
    if (b) {
        // Turret angles are stored as targets for the smoothing, while the states below take
        // effect immediately; aivstate_ReadRecord has already checked their range.
        b->turret_target_yaw = (int32_t)((uint32_t)r.turretYaw << 24);
        b->turret_target_pitch = (int32_t)((uint32_t)r.turretPitch << 24);
        b->current_state = r.state;
        b->next_state = r.nextState;
    }
    return 0;
}

// Moves v a sixteenth of the way to want, on the wrapped difference.
int32_t Sixteenth(int32_t v, int32_t want)
{
    // The wrapped difference takes the short way round for angles: from 0xF0000000 to 0x10000000
    // it is 0x20000000, so the step is 0x02000000 up through zero. The shift rounds down, so a gap
    // of 1 to 15 above v gives no step, while a gap of -1 still closes.
    return (int32_t)((uint32_t)v + (uint32_t)((int32_t)((uint32_t)want - (uint32_t)v) >> 4));
}

} // namespace

// Returns the bytes the record needs, which may be more than room, so a caller must compare the
// two: 4 for a target, 19 for a full record, 6 for a position. A null out writes nothing and just
// measures. An unknown kind gives -1.
int32_t aivstate_WriteRecord(const AiVehicleStateRecord* r, uint8_t* out, int32_t room)
{
    if (!r) return -1;
    Out w { out, out ? room : 0, 0 };
    switch (r->kind) {
    case OBJSTATE_TARGET:
        w.I32(r->target);
        break;
    case OBJSTATE_FULL:
        w.Compact3(r->pos);
        w.U8(r->yaw);
        w.U8(r->pitch);
        w.U8(r->roll);
        w.Compact3(r->vel);
        w.U8(r->turretYaw);
        w.U8(r->turretPitch);
        w.U8((uint8_t)r->state);
        w.U8((uint8_t)r->nextState);
        break;
    case OBJSTATE_POSITION:
        w.Compact3(r->pos);
        break;
    default:
        return -1;
    }
    return w.at;
}

// Returns the bytes consumed, or -1 for bad arguments, an unknown kind, a state out of range or
// data that runs short. The kind is not in the data, so the caller must know it. The field order
// must match aivstate_WriteRecord.
int32_t aivstate_ReadRecord(int32_t kind, const uint8_t* data, int32_t length, AiVehicleStateRecord* out)
{
    if (!out || length < 0 || (!data && length > 0)) return -1;
    AiVehicleStateRecord r = {};
    r.kind = kind;
    ByteReader br = br_Make(data, (size_t)length);
    switch (kind) {
    case OBJSTATE_TARGET:
        r.target = (int32_t)br_U32(&br);
        break;
    case OBJSTATE_FULL:
        Compact3(&br, r.pos);
        r.yaw = br_U8(&br);
        r.pitch = br_U8(&br);
        r.roll = br_U8(&br);
        Compact3(&br, r.vel);
        r.turretYaw = br_U8(&br);
        r.turretPitch = br_U8(&br);
        r.state = (int8_t)br_U8(&br);
        r.nextState = (int8_t)br_U8(&br);
        if (!ValidState(r.state) || !ValidState(r.nextState)) return -1;
        break;
    case OBJSTATE_POSITION:
        Compact3(&br, r.pos);
        break;
    default:
        return -1;
    }
    // Checked once after all the reads, and before *out is assigned, so a failed read leaves the
    // caller's record untouched.
    if (br.bad) return -1;
    *out = r;
    return (int32_t)(br.cur - data);
}

// Turns a record into readable text. A record that cannot be read still leaves a message in out,
// although the result is -1.
int32_t aivstate_Describe(int32_t kind, const uint8_t* data, int32_t length, char* out, size_t room)
{
    if (!out || room == 0) return -1;
    out[0] = 0;
    AiVehicleStateRecord r;
    const int32_t n = aivstate_ReadRecord(kind, data, length, &r);
    if (n < 0) {
        str_Format(out, room, "kind %d: no AI vehicle state record of %d bytes", (int)kind, (int)length);
        return -1;
    }
    // Positions and velocities are 16.16 fixed point, so 98304 prints as 1.500. The position shown
    // is still relative to the sender's origin, and the angles are the raw bytes.
    const double U = 65536.0;
    if (kind == OBJSTATE_TARGET) {
        str_Format(out, room, "target %d%s (%d bytes)", (int)r.target, r.target == -1 ? " (none)" : "", (int)n);
    } else if (kind == OBJSTATE_POSITION) {
        str_Format(out, room, "position %.3f %.3f %.3f (%d bytes)", r.pos[0] / U, r.pos[1] / U, r.pos[2] / U, (int)n);
    } else {
        str_Format(out, room,
            "position %.3f %.3f %.3f\nangles yaw %u pitch %u roll %u\nvelocity %.4f %.4f %.4f\n"
            "turret yaw %u pitch %u\nstate %d next %d\n(%d bytes)",
            r.pos[0] / U, r.pos[1] / U, r.pos[2] / U, (unsigned)r.yaw, (unsigned)r.pitch, (unsigned)r.roll,
            r.vel[0] / U, r.vel[1] / U, r.vel[2] / U, (unsigned)r.turretYaw, (unsigned)r.turretPitch, (int)r.state,
            (int)r.nextState, (int)n);
    }
    return 0;
}

// Entry point for both directions, chosen by c->mode. A cursor exactly at the end is let through,
// and the size checks further down deal with it.
int32_t objstate_AiVehicle(NetStateCursor* c)
{
    if (!c || !c->object || !c->cursor || c->cursor > c->end) return -1;
    if (c->mode == NETSTATE_SERVER_PACK) return Pack(c);
    if (c->mode == NETSTATE_CLIENT_UNPACK) return Unpack(c);
    return -1;
}

// Carries net_place forward by the velocity so it keeps moving between records, then moves the
// object a sixteenth of the way to it. At a steady velocity of 1600 the gap settles near 24000:
// the goal's step makes it 25600, and a sixteenth of that is 1600 again. It must run once a tick,
// as the velocity is a distance per tick.
void aivstate_ClientSmooth(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || (o->flags & DCB_NOT_ALIVE)) return;
    Orient& n = b->net_place;
    n.x = (int32_t)((uint32_t)n.x + (uint32_t)o->velocity.x);
    n.y = (int32_t)((uint32_t)n.y + (uint32_t)o->velocity.y);
    n.z = (int32_t)((uint32_t)n.z + (uint32_t)o->velocity.z);
    o->place.x = Sixteenth(o->place.x, n.x);
    o->place.y = Sixteenth(o->place.y, n.y);
    o->place.z = Sixteenth(o->place.z, n.z);
    o->place.yaw = (BinAngle)Sixteenth((int32_t)o->place.yaw, (int32_t)n.yaw);
    o->place.pitch = (BinAngle)Sixteenth((int32_t)o->place.pitch, (int32_t)n.pitch);
    o->place.roll = (BinAngle)Sixteenth((int32_t)o->place.roll, (int32_t)n.roll);
    b->turret_pitch = Sixteenth(b->turret_pitch, b->turret_target_pitch);
    b->turret_yaw = Sixteenth(b->turret_yaw, b->turret_target_yaw);
}

// ---- the saved game ----

void aivstate_SaveBlock(uint8_t* p, const Dcb* object)
{
    AiVehicleBrain* b = aiveh_Brain(object);
    if (!p || !b) return;
    for (const WordBlock& k : kBlocks)
        for (int32_t i = 0; i < k.count; i++)
            le_PutU32(p + k.at + 4 * i, (uint32_t)*k.word(b, i));
    // These fields are written one by one and need a matching line in aivstate_RestoreBlock; just
    // the kBlocks words are covered by the shared tables.
    le_PutU32(p + AT_RIDE, (uint32_t)b->ride_height);
    le_PutU32(p + AT_RIDE + 4, (uint32_t)b->wreck_ride_height);
    savefile_PutWords(p + AT_ROUTE, b->route_work, 12);
    // Pointers mean nothing in a later run, so the links are stored as object indexes and looked
    // up again on restore.
    le_PutU32(p + AT_LINKS, saveobj_Index(b->ordered_target));
    le_PutU32(p + AT_LINKS + 4, saveobj_Index(b->target));
    le_PutU32(p + AT_LINKS + 8, saveobj_Index(b->attacker));
    le_PutU32(p + AT_AMMO, (uint32_t)b->primary_ammo);
    le_PutU32(p + AT_AMMO + 4, (uint32_t)b->secondary_ammo);
    const int32_t weapon[3] = { b->last_weapon, b->muzzle_counter, b->use_waypoint_z };
    savefile_PutWords(p + AT_WEAPON, weapon, 3);
    savefile_PutWords(p + AT_WINCH, b->winch_rate, 2);
    savefile_PutWords(p + AT_WINCH + 8, b->winch_position, 2);
    PutOrient(p + AT_AIM, b->aim_placement);
    PutOrient(p + AT_AIM_TARGET, b->aim_target);
    p[AT_FORCED] = b->forced_combat;
    le_PutU32(p + AT_PITCH, (uint32_t)b->weapon_pitch);
    savefile_PutWords(p + AT_SIDE, b->side->word, 8);
    // A helicopter's manoeuvre row goes by its code (rows 0-4 high half 0,
    // the attack rows 0x10000 up), which is what word 0 holds.
    if (IsHelo(b) && b->side->word[0] != 0) {
        // Must come after the side words, because it replaces word 6 of them. Code 0x10002 is
        // stored as the halves 2 and 1.
        const uint32_t code = (uint32_t)b->side->word[0];
        le_PutU16(p + AT_ROW_CODE, (uint16_t)code);
        le_PutU16(p + AT_ROW_CODE + 2, (uint16_t)(code >> 16));
    }
}

// Expects the object's own place to be restored already, as net_place is copied from it at the
// end. Without a block or a brain it does nothing.
void aivstate_RestoreBlock(Dcb* o, const uint8_t* p)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!p || !b) return;
    for (const WordBlock& k : kBlocks)
        for (int32_t i = 0; i < k.count; i++)
            *k.word(b, i) = le_I32(p + k.at + 4 * i);
    // A state number outside the valid range is replaced by the definition's default state, or by
    // AIST_NULL if there is no definition or its default is itself out of range.
    const int32_t fallback = b->def && ValidState(b->def->default_state) ? b->def->default_state : AIST_NULL;
    for (int32_t* s : { &b->current_state, &b->next_state, &b->default_state })
        if (!ValidState(*s)) *s = fallback;
    if (b->think_interval < 1) b->think_interval = 1;
    // The table loop copies words from the save unchecked, so these are brought into range
    // afterwards: a skill of 9 becomes 4, an alert of -1 becomes 0.
    b->aim_skill = Clamp(b->aim_skill, 0, 4);
    b->drive_skill = Clamp(b->drive_skill, 0, 4);
    b->alert = Clamp(b->alert, 0, 2);
    b->requested_alert = Clamp(b->requested_alert, 0, 2);
    b->ride_height = le_I32(p + AT_RIDE);
    b->wreck_ride_height = le_I32(p + AT_RIDE + 4);
    savefile_GetWords(p + AT_ROUTE, b->route_work, 12);
    b->ordered_target = saveobj_Object(le_U32(p + AT_LINKS));
    b->attacker = saveobj_Object(le_U32(p + AT_LINKS + 8));
    // Through the setter: the target's count of vehicles aiming at it
    // follows.
    Dcb* target = saveobj_Object(le_U32(p + AT_LINKS + 4));
    // A target whose slot has no type is passed on as null.
    aiveh_SetTarget(o, target && target->type_index ? target : nullptr);
    b->primary_ammo = le_I32(p + AT_AMMO);
    b->secondary_ammo = le_I32(p + AT_AMMO + 4);
    int32_t weapon[3];
    savefile_GetWords(p + AT_WEAPON, weapon, 3);
    b->last_weapon = weapon[0];
    b->muzzle_counter = weapon[1];
    b->use_waypoint_z = weapon[2];
    savefile_GetWords(p + AT_WINCH_MODES, b->winch_mode, 2);
    savefile_GetWords(p + AT_WINCH, b->winch_rate, 2);
    savefile_GetWords(p + AT_WINCH + 8, b->winch_position, 2);
    b->aim_placement = GetOrient(p + AT_AIM);
    b->aim_target = GetOrient(p + AT_AIM_TARGET);
    b->forced_combat = p[AT_FORCED];
    b->weapon_pitch = le_I32(p + AT_PITCH);
    savefile_GetWords(p + AT_SIDE, b->side->word, 8);
    // Word 0 is tested as saved, matching the condition under which the code was written; if it is
    // zero, word 6 holds ordinary side data and must not be taken for a code.
    if (IsHelo(b) && b->side->word[0] != 0)
        b->side->word[0] = (int32_t)((uint32_t)le_U16(p + AT_ROW_CODE) | (uint32_t)le_U16(p + AT_ROW_CODE + 2) << 16);
    // Nothing was received yet: the copy a client would draw toward is the
    // object itself.
    b->net_place = o->place;
}
