/*
 * Turns each world object into a 1460-byte record and back, and installs the four save sections
 * that hold those records: the three item pools and the markers with an effect. On writing, a
 * pool's hooks count and pick its slots, and saveobj_Put fills a zeroed record with the common
 * part before the object's class hook adds to it. On reading, saveobj_Check bounds slot, type and
 * links, then saveobj_Restore makes the object again where the slot does not fit the record, fills
 * its fields and runs the class hook. Objects refer to each other by pool index plus one, so a
 * link can be resolved before its target has been read. Writer and reader share fixed byte
 * offsets, so each layout change has to be made in both.
 */
#include "world/saveobj.h"

#include <cstring>
#include <initializer_list>

#include "ai/aivstate.h"
#include "core/bytes.h"
#include "core/str.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/dev.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/structs.h"
#include "weapons/objwords.h"
#include "world/savefile.h"

namespace {

// The _AT values are byte offsets in the record, and the blocks sit close together. The own blocks
// take 124 bytes and end at 600, where the person words start. Those take 38 words, two 16-bit
// values and 15 bytes, ending at 771, before the weapon words at 780. The 36 block words end at
// 1452, the routine's place. A block that grows past its neighbour's start would overwrite it.
enum
{
    CLASS_ROWS = 24,
    CLASS_NAME = 17,
    AI_AT = 240,
    OWN_AT = 476, // the object's own blocks
    PERSON_AT = 600, // a person's words
    WORDS_AT = 780, // the object's weapon words
    MADE_AT = 1200, // what an object made in play needs beyond its type
    BLOCK_AT = 1308, // 36 words from the part mask on
    ROUTINE_AT = 1452,
    ROUTINE_OTHER = 0xFFFF,
};

// Ties a class name to its save hook. The name holds 16 characters and a zero, and an empty name
// marks a free row.
struct ClassRow
{
    char name[CLASS_NAME];
    SaveClassFn hook;
};
ClassRow s_classes[CLASS_ROWS];

// The death routines a record names by number: the rows of unit types 5, 6,
// 7, 8, 1 and 3 of the death table.
const int32_t kRoutineUnits[6] = { 5, 6, 7, 8, 1, 3 };

// Looks the routine up in the death table at run time, so a record holds a small number and no
// code address. Code 3, for example, is the third listed unit type, 7. A code outside 1..6, or a
// unit type without a row, gives null.
DcbMoveFn Routine(int32_t code)
{
    if (code < 1 || code > 6) return nullptr;
    const DeathBehaviourEntry* row = destruct_FindBehaviour(kRoutineUnits[code - 1]);
    return row ? row->tick : nullptr;
}

// The reverse of Routine, by trying each code in turn. If two unit types share a routine the lower
// code is stored, which leads back to the same function. Code 0 means no routine, and one that
// matches no row is stored as ROUTINE_OTHER.
uint32_t RoutineCode(const Dcb* o)
{
    if (!o->move_fn) return 0;
    for (int32_t c = 1; c <= 6; c++)
        if (Routine(c) == o->move_fn) return (uint32_t)c;
    return ROUTINE_OTHER;
}

// A link word that may hold an object: its index, 0 when it holds none.
uint32_t LinkIndex(const void* p)
{
    return saveobj_Index((const Dcb*)p);
}

// Six words, 24 bytes: the position, then yaw, pitch and roll. GetOrient reads them in the same
// order.
void PutOrient(uint8_t* p, const Orient& o)
{
    const int32_t w[6] = { o.x, o.y, o.z, (int32_t)o.yaw, (int32_t)o.pitch, (int32_t)o.roll };
    savefile_PutWords(p, w, 6);
}

Orient GetOrient(const uint8_t* p)
{
    int32_t w[6];
    savefile_GetWords(p, w, 6);
    return Orient { w[0], w[1], w[2], (BinAngle)w[3], (BinAngle)w[4], (BinAngle)w[5] };
}

// The 36 words from the part mask on: fields of the object that its class
// code keeps between ticks.
void PutBlock(uint8_t* p, const Dcb* o)
{
    // Starts at zero because work_bytes1 fills only 6 of the 8 bytes of words 10 and 11; the other
    // two would otherwise carry stray stack bytes into the file.
    int32_t w[36] = {};
    w[0] = (int32_t)o->part_mask;
    memcpy(&w[1], o->work2, sizeof o->work2); // 1..4
    memcpy(&w[5], o->work4, sizeof o->work4); // 5, 6
    memcpy(&w[7], o->mission_words, sizeof o->mission_words); // 7, 8
    // Four byte fields share a word, lowest first: an owner_slot of 3 and a bounce_count of 2 with
    // the others 0 give 0x0203. GetBlock takes them apart with the same shifts.
    w[9] = o->owner_slot | o->bounce_count << 8 | o->stagger_part << 16 | o->blocked_counter << 24;
    memcpy(&w[10], o->work_bytes1, sizeof o->work_bytes1); // 10, 11 (6 bytes)
    w[12] = (int32_t)o->scale;
    // The low half goes through uint16_t so that a negative value does not spread its sign into
    // the upper half. A heat_signature of -1 with a radar_signature of 5 gives 0x0005FFFF, and
    // GetBlock gets back -1 and 5.
    w[13] = (uint16_t)o->heat_signature | (int32_t)((uint32_t)(uint16_t)o->radar_signature << 16);
    w[14] = (uint16_t)o->light | (int32_t)((uint32_t)o->shadow << 16);
    w[15] = o->face | (int32_t)((uint32_t)(uint16_t)o->last_hit_kind << 16);
    memcpy(&w[16], o->work5, sizeof o->work5); // 16..19
    memcpy(&w[20], o->region_entries, sizeof o->region_entries); // 20..23
    w[24] = o->char_class;
    memcpy(&w[25], o->work6, sizeof o->work6); // 25..31
    w[32] = (int32_t)o->waypoint_word;
    w[33] = (uint16_t)o->waypoint_link | o->attach_slot << 16 | o->group << 24;
    w[34] = o->placement_byte | o->waypoint_byte << 8 | o->placement_byte2 << 16 | o->still_counter << 24;
    w[35] = o->move_word;
    savefile_PutWords(p, w, 36);
}

// The mirror of PutBlock, word for word. The narrowing casts drop the neighbours that share a word
// and bring back the sign of the 16-bit fields.
void GetBlock(const uint8_t* p, Dcb* o)
{
    int32_t w[36];
    savefile_GetWords(p, w, 36);
    o->part_mask = (uint32_t)w[0];
    memcpy(o->work2, &w[1], sizeof o->work2);
    memcpy(o->work4, &w[5], sizeof o->work4);
    memcpy(o->mission_words, &w[7], sizeof o->mission_words);
    o->owner_slot = (uint8_t)w[9];
    o->bounce_count = (uint8_t)(w[9] >> 8);
    o->stagger_part = (uint8_t)(w[9] >> 16);
    o->blocked_counter = (uint8_t)(w[9] >> 24);
    memcpy(o->work_bytes1, &w[10], sizeof o->work_bytes1);
    o->scale = (uint32_t)w[12];
    o->heat_signature = (int16_t)w[13];
    o->radar_signature = (int16_t)(w[13] >> 16);
    o->light = (int16_t)w[14];
    o->shadow = (uint16_t)(w[14] >> 16);
    o->face = (uint16_t)w[15];
    o->last_hit_kind = (int16_t)(w[15] >> 16);
    memcpy(o->work5, &w[16], sizeof o->work5);
    memcpy(o->region_entries, &w[20], sizeof o->region_entries);
    o->char_class = w[24];
    memcpy(o->work6, &w[25], sizeof o->work6);
    o->waypoint_word = (uint32_t)w[32];
    o->waypoint_link = (int16_t)w[33];
    o->attach_slot = (uint8_t)(w[33] >> 16);
    o->group = (uint8_t)(w[33] >> 24);
    o->placement_byte = (uint8_t)w[34];
    o->waypoint_byte = (uint8_t)(w[34] >> 8);
    o->placement_byte2 = (uint8_t)(w[34] >> 16);
    o->still_counter = (uint8_t)(w[34] >> 24);
    o->move_word = w[35];
}

// The AI record's words (240..459).
void PutAi(uint8_t* p, const ItemAiData* a)
{
    le_PutU32(p + 240, a->options);
    const int32_t eight[8]
        = { (int32_t)a->order_pending, a->ai_byte[0], a->ai_byte[1], a->skill[0], a->skill[1], a->ratio[0], a->ratio[1],
              a->facing };
    savefile_PutWords(p + 244, eight, 8);
    // The target is stored as an index, since an address means nothing in another run. 0 stands
    // for no target.
    le_PutU32(p + 276, saveobj_Index(a->target));
    le_PutU32(p + 280, (uint32_t)a->turn_angle);
    le_PutU32(p + 284, (uint32_t)a->tracer_count);
    savefile_PutWords(p + 292, a->distance, 3);
    le_PutU32(p + 304, a->last_shot_frame);
    const int32_t home[4] = { a->home.x, a->home.y, a->home.z, (int32_t)a->home_yaw };
    savefile_PutWords(p + 308, home, 4);
    savefile_PutWords(p + 324, a->time, 5);
    // Only the low byte of the alert level is kept, so it comes back in the range 0..255.
    p[357] = (uint8_t)a->alert_level;
    le_PutU32(p + 396, (uint32_t)a->path_group);
    le_PutU32(p + 400, (uint32_t)a->path_start);
    // The two nodes are stored in reverse, node 1 at 404 and node 0 at 406. GetAi reads them back
    // the same way round.
    le_PutU16(p + 404, (uint16_t)a->nav_node[1]);
    le_PutU16(p + 406, (uint16_t)a->nav_node[0]);
    memcpy(p + 444, a->ai_name, sizeof a->ai_name);
}

// Needs an AI record to fill. GetCommon calls it only when the object has one, and
// saveobj_OrganicClass calls it after allocating one.
void GetAi(const uint8_t* p, ItemAiData* a)
{
    a->options = le_U32(p + 240);
    int32_t eight[8];
    savefile_GetWords(p + 244, eight, 8);
    a->order_pending = (uint32_t)eight[0];
    a->ai_byte[0] = eight[1];
    a->ai_byte[1] = eight[2];
    a->skill[0] = eight[3];
    a->skill[1] = eight[4];
    a->ratio[0] = eight[5];
    a->ratio[1] = eight[6];
    a->facing = eight[7];
    // Gives the address of the target's slot in the object array, which stays put whether or not
    // that slot has been restored yet.
    a->target = saveobj_Object(le_U32(p + 276));
    a->turn_angle = le_I32(p + 280);
    a->tracer_count = le_I32(p + 284);
    savefile_GetWords(p + 292, a->distance, 3);
    a->last_shot_frame = le_U32(p + 304);
    int32_t home[4];
    savefile_GetWords(p + 308, home, 4);
    a->home = FixedVec { home[0], home[1], home[2] };
    a->home_yaw = (BinAngle)home[3];
    savefile_GetWords(p + 324, a->time, 5);
    a->alert_level = p[357];
    a->path_group = le_I32(p + 396);
    a->path_start = le_I32(p + 400);
    a->nav_node[1] = le_I16(p + 404);
    a->nav_node[0] = le_I16(p + 406);
    memcpy(a->ai_name, p + 444, sizeof a->ai_name);
    // The name comes straight from the file, which need not hold a zero, so the last byte is
    // forced to end it.
    a->ai_name[sizeof a->ai_name - 1] = 0;
}

// The object's own small blocks (476..599) and a person's words (600..).
void PutOwn(uint8_t* p, const Dcb* o)
{
    memcpy(p + OWN_AT, o->effect_groups, sizeof o->effect_groups); // 32
    memcpy(p + OWN_AT + 32, o->work_storage, sizeof o->work_storage); // 60
    memcpy(p + OWN_AT + 92, o->work_bytes3, sizeof o->work_bytes3); // 6
    le_PutU16(p + OWN_AT + 98, (uint16_t)o->first_door);
    p[OWN_AT + 100] = o->work_byte4;
    p[OWN_AT + 101] = o->hurt_flag;
    memcpy(p + OWN_AT + 102, o->work_bytes5, sizeof o->work_bytes5); // 3
    p[OWN_AT + 105] = o->work_byte2;
    memcpy(p + OWN_AT + 106, o->work_bytes7, sizeof o->work_bytes7); // 3
    le_PutU32(p + OWN_AT + 112, (uint32_t)o->oil_fire);
    le_PutU32(p + OWN_AT + 116, o->hull_fire_mask);
    le_PutU32(p + OWN_AT + 120, (uint32_t)o->label_on);
    // Not every object has weapon words. The tenth word is set to 1 to show they were written,
    // because in a zeroed record they could not be told from words that are all 0.
    if (const ObjWeaponWords* w = objw_Of(o)) {
        const int32_t words[10] = { (int32_t)w->ownerId, w->faceNumber, w->halfExtents[0], w->halfExtents[1],
            w->halfExtents[2], w->aimPitch, w->currentWeaponId, w->weaponIndex, w->armGesture | w->taken << 8, 1 };
        savefile_PutWords(p + WORDS_AT, words, 10);
        savefile_PutWords(p + WORDS_AT + 40, w->storeCounts, OBJW_STORE_COUNTS);
    }
    // Only people have the words from PERSON_AT on; for other objects that part of the record
    // stays zero here.
    if (!o->def || o->def->kind != ITEM_PERSON) return;
    const DcbPerson& s = o->person;
    uint8_t* q = p + PERSON_AT;
    const int32_t words[] = { s.queued_anim, s.current_anim, s.death_anim, s.vertical_ease, s.death_tick,
        s.weapon_index, s.aim_pitch_target, s.torso_yaw_target, s.hip_yaw_target, s.aim_yaw_target, s.alert_time,
        s.station_point[0], s.station_point[1], s.station_point[2], s.spawn_point[0], s.spawn_point[1],
        s.spawn_point[2], s.spawn_point[3], s.event_ammo[0], s.event_ammo[1], s.event_ammo[2], s.event_ammo[3],
        s.zone_code, s.ride_place[0], s.ride_place[1], s.ride_place[2], s.ride_place[3], s.path_wait,
        s.last_weapon_shown, s.server_last_z, s.server_fall_peak, (int32_t)saveobj_Index(s.last_target),
        (int32_t)saveobj_Index(s.reaction_source), (int32_t)saveobj_Index(s.look_object),
        (int32_t)saveobj_Index(s.prev_look_object), (int32_t)saveobj_Index(s.ride_platform),
        (int32_t)saveobj_Index(s.order_object), (int32_t)saveobj_Index(s.seat_vehicle) };
    // Guards the count passed to savefile_PutWords and the split GetOwn relies on: 31 plain words
    // first, then 7 links. A word added to the list must also be added in GetOwn at the same
    // position, and PERSON_LINKS_AT moved if it is a plain one.
    static_assert(sizeof words / sizeof words[0] == 38, "38 person words");
    savefile_PutWords(q, words, 38);
    q += 38 * 4;
    le_PutU16(q, (uint16_t)s.magazine);
    le_PutU16(q + 2, (uint16_t)s.respawns_left);
    const uint8_t bytes[] = { s.respawn_options, s.fast_aim, s.station_phase, s.station_index, s.mount_point4,
        s.muzzle_point, s.mount_point16, s.burning, s.turn_request, s.engagement_mode, s.cover, s.fire_request,
        s.dip_counter, s.dip2_counter, s.seat_point };
    memcpy(q + 4, bytes, sizeof bytes);
}

// The links follow the 31 plain words, so they start at 600 + 124 = 724. saveobj_Check uses this
// place to bound them before GetOwn turns them into pointers.
enum
{
    PERSON_LINKS_AT = PERSON_AT + 31 * 4, // the seven person links
    PERSON_LINKS = 7,
};

void GetOwn(const uint8_t* p, Dcb* o)
{
    memcpy(o->effect_groups, p + OWN_AT, sizeof o->effect_groups);
    memcpy(o->work_storage, p + OWN_AT + 32, sizeof o->work_storage);
    memcpy(o->work_bytes3, p + OWN_AT + 92, sizeof o->work_bytes3);
    o->first_door = le_I16(p + OWN_AT + 98);
    o->work_byte4 = p[OWN_AT + 100];
    o->hurt_flag = p[OWN_AT + 101];
    memcpy(o->work_bytes5, p + OWN_AT + 102, sizeof o->work_bytes5);
    o->work_byte2 = p[OWN_AT + 105];
    memcpy(o->work_bytes7, p + OWN_AT + 106, sizeof o->work_bytes7);
    o->oil_fire = le_I32(p + OWN_AT + 112);
    o->hull_fire_mask = le_U32(p + OWN_AT + 116);
    o->label_on = le_I32(p + OWN_AT + 120);
    ObjWeaponWords* ww = objw_Of(o);
    // Word 9 of the block, at 780 + 36, is the mark PutOwn sets. Without it the record has no
    // weapon words, and those the object has now are left alone.
    if (ww && le_I32(p + WORDS_AT + 36) == 1) {
        int32_t words[10];
        savefile_GetWords(p + WORDS_AT, words, 10);
        ww->ownerId = (uint32_t)words[0];
        ww->faceNumber = words[1];
        memcpy(ww->halfExtents, &words[2], sizeof ww->halfExtents);
        ww->aimPitch = words[5];
        ww->currentWeaponId = words[6];
        ww->weaponIndex = words[7];
        ww->armGesture = (uint8_t)words[8];
        ww->taken = (uint8_t)(words[8] >> 8);
        savefile_GetWords(p + WORDS_AT + 40, ww->storeCounts, OBJW_STORE_COUNTS);
    }
    if (!o->def || o->def->kind != ITEM_PERSON) return;
    DcbPerson& s = o->person;
    int32_t w[38];
    savefile_GetWords(p + PERSON_AT, w, 38);
    // The order must match the first 31 entries of PutOwn's list, since values are paired by
    // position alone. The assertion below catches a wrong count but not two entries swapped.
    int32_t* plain[] = { &s.queued_anim, &s.current_anim, &s.death_anim, &s.vertical_ease, &s.death_tick,
        &s.weapon_index, &s.aim_pitch_target, &s.torso_yaw_target, &s.hip_yaw_target, &s.aim_yaw_target,
        &s.alert_time, &s.station_point[0], &s.station_point[1], &s.station_point[2], &s.spawn_point[0],
        &s.spawn_point[1], &s.spawn_point[2], &s.spawn_point[3], &s.event_ammo[0], &s.event_ammo[1],
        &s.event_ammo[2], &s.event_ammo[3], &s.zone_code, &s.ride_place[0], &s.ride_place[1], &s.ride_place[2],
        &s.ride_place[3], &s.path_wait, &s.last_weapon_shown, &s.server_last_z, &s.server_fall_peak };
    static_assert(sizeof plain / sizeof plain[0] == 31, "31 plain person words");
    for (int32_t i = 0; i < 31; i++)
        *plain[i] = w[i];
    // In the order of the last seven words PutOwn writes. An index of 0 becomes a null link.
    Dcb** links[PERSON_LINKS] = { &s.last_target, &s.reaction_source, &s.look_object, &s.prev_look_object,
        &s.ride_platform, &s.order_object, &s.seat_vehicle };
    for (int32_t i = 0; i < PERSON_LINKS; i++)
        *links[i] = saveobj_Object((uint32_t)w[31 + i]);
    const uint8_t* q = p + PERSON_AT + 38 * 4;
    s.magazine = le_I16(q);
    s.respawns_left = le_I16(q + 2);
    uint8_t* bytes[] = { &s.respawn_options, &s.fast_aim, &s.station_phase, &s.station_index, &s.mount_point4,
        &s.muzzle_point, &s.mount_point16, &s.burning, &s.turn_request, &s.engagement_mode, &s.cover,
        &s.fire_request, &s.dip_counter, &s.dip2_counter, &s.seat_point };
    for (size_t i = 0; i < sizeof bytes / sizeof bytes[0]; i++)
        *bytes[i] = q[4 + i];
}

// The fields an object made during play (a severed part, a dropped
// weapon, a planted charge, a broken-off tower section) takes from the
// object it was made from rather than from its type: the size it collides
// with and, for objects no mission placed (mission id 0), the class words.
// The class words of a placed object may hold pointers its type's set-up
// makes; those are never written.
void PutMade(uint8_t* p, const Dcb* o)
{
    // Kept for every object that goes through here, but used only by MakeAgain; an object that
    // still fits its slot keeps the sizes its own set-up gave it.
    const int32_t w[8] = { o->radius, o->body_offset.x, o->body_offset.y, o->body_offset.z, o->centre.x, o->centre.y,
        o->centre.z, o->box_radius };
    savefile_PutWords(p + MADE_AT, w, 8);
    if (o->mission_id == 0) savefile_PutWords(p + MADE_AT + 32, o->class_block.class_word, 8);
}

void GetMade(const uint8_t* p, Dcb* o)
{
    int32_t w[8];
    savefile_GetWords(p + MADE_AT, w, 8);
    o->radius = w[0];
    o->body_offset = FixedVec { w[1], w[2], w[3] };
    o->centre = FixedVec { w[4], w[5], w[6] };
    o->box_radius = w[7];
    // Offset 36 holds the record's mission id. It is read from the record and not from the object,
    // whose own id GetCommon has yet to set when MakeAgain calls this.
    if (le_I32(p + 36) == 0) savefile_GetWords(p + MADE_AT + 32, o->class_block.class_word, 8);
}

// The link words of a record: each must be 0 or an object index.
const int32_t kLinkAt[] = { 208, 212, 220, 224, 228, 232, 236, 276 };

// The whole common part in one place, both ways.
void Common(uint8_t* p, Dcb* o)
{
    le_PutU32(p, (uint32_t)o->type_index);
    PutOrient(p + 4, o->place);
    le_PutU32(p + 28, o->flags);
    // The object's own slot. saveobj_Restore finds the object by this word alone, not by the
    // record's place in the section.
    le_PutU32(p + 32, saveobj_Index(o));
    le_PutU32(p + 36, (uint32_t)o->mission_id);
    le_PutU32(p + 40, (uint32_t)o->removed_index);
    le_PutU32(p + 44, (uint32_t)o->work0);
    PutOrient(p + 48, o->prev_place);
    const int32_t vel[6]
        = { o->velocity.x, o->velocity.y, o->velocity.z, (int32_t)o->spin[0], (int32_t)o->spin[1], (int32_t)o->spin[2] };
    savefile_PutWords(p + 72, vel, 6);
    le_PutU32(p + 96, (uint32_t)o->lean);
    le_PutU16(p + 100, (uint16_t)o->hit_points);
    le_PutU16(p + 102, (uint16_t)o->mana);
    for (int32_t i = 0; i < 6; i++)
        le_PutU16(p + 104 + 2 * i, (uint16_t)o->values[i]);
    // The carried word is an object for people and a turn rate for movers.
    const uint32_t carried = LinkIndex(o->carried);
    // Written only when the word holds no object. When it does, the index goes to 208 and this
    // place stays 0, so GetCommon can tell the two uses apart by whether 208 is zero.
    if (!carried) le_PutU32(p + 120, (uint32_t)o->yaw_rate);
    savefile_PutWords(p + 124, o->class_words_b, 4);
    le_PutU32(p + 140, o->class_word_c);
    // Sign-extended to 32 bits, so a team of -1 is stored as 0xFFFFFFFF and narrows back to -1.
    le_PutU32(p + 144, (uint32_t)(int32_t)o->team);
    le_PutU32(p + 148, (uint32_t)(int32_t)o->side);
    p[152] = o->work_byte0;
    le_PutU16(p + 154, (uint16_t)o->unit);
    le_PutU16(p + 156, (uint16_t)o->weapon_word);
    le_PutU32(p + 160, (uint32_t)o->protection);
    le_PutU32(p + 164, (uint32_t)o->person.death_tick);
    le_PutU32(p + 168, (uint32_t)o->lifetime);
    savefile_PutWords(p + 176, o->class_words_a, 2);
    le_PutU32(p + 184, (uint32_t)o->think_timer);
    le_PutU32(p + 188, (uint32_t)o->destroy_timer);
    p[192] = o->seat_number;
    le_PutU32(p + 196, (uint32_t)o->timer);
    le_PutU32(p + 200, o->flags2);
    le_PutU32(p + 204, o->broken_parts);
    le_PutU32(p + 208, carried);
    le_PutU32(p + 212, saveobj_Index(o->link));
    le_PutU32(p + 220, saveobj_Index(o->mounted_on));
    le_PutU32(p + 224, saveobj_Index(o->damage_source));
    le_PutU32(p + 228, saveobj_Index(o->support));
    le_PutU32(p + 232, LinkIndex(o->puller));
    le_PutU32(p + 236, LinkIndex(o->work_ptr));
    if (o->ai_data) PutAi(p, o->ai_data);
    // A vehicle's brain has the object's own blocks' place.
    if (!o->vehicle_brain) {
        PutOwn(p, o);
        PutMade(p, o);
    } else {
        aivstate_SaveBlock(p, o);
    }
    p[1304] = o->waypoint_flag;
    PutBlock(p + BLOCK_AT, o);
    le_PutU32(p + ROUTINE_AT, RoutineCode(o));
}

// Restores what Common wrote; pointers the object holds from its own set-up
// (definition, models, handlers) stay.
void GetCommon(const uint8_t* p, Dcb* o)
{
    o->place = GetOrient(p + 4);
    o->flags = le_U32(p + 28);
    o->mission_id = le_I32(p + 36);
    o->removed_index = le_I32(p + 40);
    o->work0 = le_I32(p + 44);
    o->prev_place = GetOrient(p + 48);
    int32_t vel[6];
    savefile_GetWords(p + 72, vel, 6);
    o->velocity = FixedVec { vel[0], vel[1], vel[2] };
    for (int32_t i = 0; i < 3; i++)
        o->spin[i] = (BinAngle)vel[3 + i];
    o->lean = le_I32(p + 96);
    o->hit_points = le_I16(p + 100);
    o->mana = le_I16(p + 102);
    for (int32_t i = 0; i < 6; i++)
        o->values[i] = le_I16(p + 104 + 2 * i);
    const uint32_t carried = le_U32(p + 208);
    // Carried and yaw_rate are two uses of one word, so just one of them is set; setting both
    // would destroy the first.
    if (carried)
        o->carried = saveobj_Object(carried);
    else
        o->yaw_rate = le_I32(p + 120);
    savefile_GetWords(p + 124, o->class_words_b, 4);
    o->class_word_c = le_U32(p + 140);
    o->team = (int16_t)le_I32(p + 144);
    o->side = (int8_t)le_I32(p + 148);
    o->work_byte0 = p[152];
    o->unit = le_I16(p + 154);
    o->weapon_word = le_I16(p + 156);
    o->protection = le_I32(p + 160);
    o->person.death_tick = le_I32(p + 164);
    o->lifetime = le_I32(p + 168);
    savefile_GetWords(p + 176, o->class_words_a, 2);
    o->think_timer = le_I32(p + 184);
    o->destroy_timer = le_I32(p + 188);
    o->seat_number = p[192];
    o->timer = le_I32(p + 196);
    o->flags2 = le_U32(p + 200);
    o->broken_parts = le_U32(p + 204);
    o->link = saveobj_Object(le_U32(p + 212));
    o->mounted_on = saveobj_Object(le_U32(p + 220));
    o->damage_source = saveobj_Object(le_U32(p + 224));
    o->support = saveobj_Object(le_U32(p + 228));
    // A 0 here can also mean that the word held something other than an object when it was
    // written, so the present value is kept and not set to null. The same goes for work_ptr below.
    if (const uint32_t puller = le_U32(p + 232)) o->puller = saveobj_Object(puller);
    if (const uint32_t work = le_U32(p + 236)) o->work_ptr = saveobj_Object(work);
    if (o->ai_data) GetAi(p, o->ai_data);
    // Must pick the same branch as Common did, as both kinds of block use the same bytes.
    if (!o->vehicle_brain)
        GetOwn(p, o);
    else
        aivstate_RestoreBlock(o, p);
    o->waypoint_flag = p[1304];
    GetBlock(p + BLOCK_AT, o);
    // Codes 1 to 6 are looked up again and 0 clears the routine. A larger number, such as
    // ROUTINE_OTHER, leaves the routine the object has now; saveobj_Restore then lets
    // tower_RestoreSection deal with tower sections.
    const uint32_t routine = le_U32(p + ROUTINE_AT);
    if (routine == 0)
        o->move_fn = nullptr;
    else if (routine <= 6)
        o->move_fn = Routine((int32_t)routine);
}

// A slot the mission as it starts holds no object of the record's type in:
// whatever is there goes, and the slot becomes a new object of that type as
// the game makes one (definition, handlers, models, AI record, animation),
// for the record to fill.
void MakeAgain(Dcb* o, int32_t type, const uint8_t* p)
{
    if (o->type_index) dcb_Remove(o);
    memset(o, 0, sizeof *o);
    // Starting values that the zero fill would get wrong. GetBlock later sets owner_slot from the
    // record, but first_door comes back only through GetOwn, which an object with a vehicle brain
    // does not pass.
    o->first_door = -1;
    o->owner_slot = 255;
    dcb_MakeOfType(o, type);
    o->type_index = type;
    GetMade(p, o);
}

// Finds the hook by the name in the object's item definition. No definition, an empty name or a
// name without a hook gives null, and the object then has the common part alone.
SaveClassFn ClassOf(const Dcb* o)
{
    if (!o->def || !o->def->disk_function[0]) return nullptr;
    // One byte longer than the field, which may be filled to its end without a closing zero.
    char name[sizeof o->def->disk_function + 1];
    memcpy(name, o->def->disk_function, sizeof o->def->disk_function);
    name[sizeof o->def->disk_function] = 0;
    return saveobj_ClassHook(name);
}

} // namespace

// People: five links of the person's class words kept as indices; an AI
// record made again when the type asks for one.
int saveobj_OrganicClass(Dcb* o, uint8_t* p, int32_t direction)
{
    const int32_t at[5] = { 1340, 1388, 1392, 1396, 1404 };
    Dcb** links[5] = { &o->person.last_target, &o->person.reaction_source, &o->person.look_object,
        &o->person.order_object, &o->person.seat_vehicle };
    if (direction == 1) {
        for (int32_t k = 0; k < 5; k++)
            le_PutU32(p + at[k], saveobj_Index(*links[k]));
        return 0;
    }
    // GetCommon has already passed over the AI words when the object had no AI record, so they are
    // read here once one has been allocated. If the allocation fails the object goes on without.
    if (o->def && (o->def->attrib & ITEMA_AIDATA) && !o->ai_data && dcb_AllocAiData(o)) GetAi(p, o->ai_data);
    for (int32_t k = 0; k < 5; k++)
        *links[k] = saveobj_Object(le_U32(p + at[k]));
    return 0;
}

namespace {

// On writing it lays down the common part a second time over the one from saveobj_Put, with the
// same result. Reading needs nothing more, as GetCommon has run by then.
int GenericClass(Dcb* o, uint8_t* p, int32_t direction)
{
    if (direction == 1) Common(p, o);
    return 0;
}

// Acts only on reading, where it allocates the AI record the type asks for if the object has none.
// Writing adds nothing to the record.
int HeloClass(Dcb* o, uint8_t*, int32_t direction)
{
    if (direction == 0 && o->def && (o->def->attrib & ITEMA_AIDATA) && !o->ai_data) dcb_AllocAiData(o);
    return 0;
}

// The objects a pool section writes: every slot in use or removed, the
// player's body excepted.
bool Written(const Dcb* o)
{
    return (o->type_index != 0 || o->removed_index != 0) && o != LocalPlayer.body;
}

// Describes one pool as a range of the single object array. The section hooks get no argument that
// says which pool they serve, so they are templates on the entry and look their row up here.
struct PoolSection
{
    int32_t entry;
    int32_t first; // object index of the pool's first slot
    int32_t capacity;
    bool markers;
};
const PoolSection kPools[4] = {
    { SAVESEC_OITEMS, 0, DCB_OITEMS, false },
    { SAVESEC_MITEMS, DCB_FIRST_MITEM, DCB_MITEMS, false },
    { SAVESEC_DITEMS, DCB_FIRST_DITEM, DCB_DITEMS, false },
    { SAVESEC_MARKERS, DCB_FIRST_MARKER, DCB_MARKERS, true },
};

const PoolSection* PoolOf(int32_t entry)
{
    for (const PoolSection& s : kPools)
        if (s.entry == entry) return &s;
    return nullptr;
}

// The one test shared by PoolCount and PoolWrite. They must agree, because the count decides how
// much room the writer gets.
bool Takes(const PoolSection& s, const Dcb* o)
{
    return s.markers ? o->type_index != 0 && o->effect != nullptr : Written(o);
}

// Without a loaded world OItems is null and the count is 0, so the section is left out of the
// file.
int32_t PoolCount(const PoolSection& s)
{
    int32_t n = 0;
    for (int32_t i = 0; OItems && i < s.capacity; i++)
        if (Takes(s, &OItems[s.first + i])) n++;
    return n;
}

template <int32_t Entry> void PoolShape(int32_t* count, int32_t* size)
{
    *count = PoolCount(*PoolOf(Entry));
    *size = SAVE_OBJECT_RECORD;
}

template <int32_t Entry> void PoolWrite(uint8_t* out, int32_t count, int32_t)
{
    const PoolSection& s = *PoolOf(Entry);
    int32_t n = 0;
    // Stops at count even if more slots would qualify, since out has room for exactly that many
    // records.
    for (int32_t i = 0; i < s.capacity && n < count; i++) {
        Dcb* o = &OItems[s.first + i];
        if (!Takes(s, o)) continue;
        saveobj_Put(out + (size_t)n * SAVE_OBJECT_RECORD, o);
        n++;
    }
}

// Runs before anything in the mission changes. The record size must match exactly, and a pool
// cannot hold more records than it has slots.
template <int32_t Entry> int PoolCheck(const uint8_t* in, int32_t count, int32_t size, char* why, size_t cap)
{
    const PoolSection& s = *PoolOf(Entry);
    if (size != SAVE_OBJECT_RECORD || count > s.capacity) {
        str_Format(why, cap, "%d records of %d bytes", (int)count, (int)size);
        return -1;
    }
    if (!OItems) {
        str_Copy(why, cap, "no world is loaded");
        return -1;
    }
    for (int32_t n = 0; n < count; n++)
        if (saveobj_Check(in + (size_t)n * SAVE_OBJECT_RECORD, s.first, s.capacity, why, cap) != 0) return -1;
    return 0;
}

// Works in three steps: remove the objects the save does not name, restore each record, then raise
// the pool's used count. Markers skip the first step, because their section lists only those with
// an effect, and a marker missing from it is not a removed one.
template <int32_t Entry> void PoolRead(const uint8_t* in, int32_t count, int32_t)
{
    const PoolSection& s = *PoolOf(Entry);
    if (!s.markers) {
        // A slot the save names no object in had none when it was made: an
        // object the mission's start put there since goes (the player's body
        // is the player section's).
        static bool named[DCB_TOTAL];
        memset(named, 0, sizeof named);
        for (int32_t n = 0; n < count; n++) {
            // From a one-based index over all pools to a slot in this pool. With a pool that
            // starts at 100, index 103 is slot 103 - 1 - 100 = 2.
            const int32_t slot = (int32_t)le_U32(in + (size_t)n * SAVE_OBJECT_RECORD + 32) - 1 - s.first;
            if (slot >= 0 && slot < s.capacity) named[slot] = true;
        }
        for (int32_t i = 0; i < s.capacity; i++) {
            Dcb* o = &OItems[s.first + i];
            // Player bodies are spared by pointer and by flag, since Written leaves the local one
            // out of these sections and its absence does not mean it is gone.
            if (named[i] || !o->type_index || o == LocalPlayer.body || (o->flags & DCB_PLAYER_BODY)) continue;
            dcb_Remove(o);
            // Cleared so that Written does not take the empty slot for a removed object at the
            // next save.
            o->removed_index = 0;
        }
    }
    for (int32_t n = 0; n < count; n++)
        saveobj_Restore(in + (size_t)n * SAVE_OBJECT_RECORD);
    // A pool's used count covers every slot brought back.
    int32_t* used = Entry == SAVESEC_OITEMS ? &OItemCount
        : Entry == SAVESEC_MITEMS           ? &MItemCount
        : Entry == SAVESEC_DITEMS           ? &DItemCount
                                            : &MarkerCount;
    for (int32_t n = 0; n < count; n++) {
        const int32_t slot = (int32_t)le_U32(in + (size_t)n * SAVE_OBJECT_RECORD + 32) - 1 - s.first;
        // The count only goes up: slot 2 needs a count of at least 3, and a higher count stays as
        // it is.
        if (*used < slot + 1) *used = slot + 1;
    }
}

template <int32_t Entry> SaveSection PoolSectionOf()
{
    return SaveSection { Entry, nullptr, PoolShape<Entry>, PoolWrite<Entry>, PoolCheck<Entry>, PoolRead<Entry> };
}

} // namespace

// One more than the index dcb_NetIndex gives, which leaves 0 free for no object. A negative
// result, for something that is not an object of the pools, also becomes 0.
uint32_t saveobj_Index(const Dcb* object)
{
    const int32_t i = dcb_NetIndex(object);
    return i < 0 ? 0 : (uint32_t)i + 1;
}

// The reverse of saveobj_Index: valid numbers run from 1 to DCB_TOTAL, and 1 is OItems[0].
// Anything else, or no loaded world, gives null. The slot returned may be empty.
Dcb* saveobj_Object(uint32_t index)
{
    return index == 0 || index > DCB_TOTAL || !OItems ? nullptr : &OItems[index - 1];
}

// A name already present has its hook replaced, otherwise the first free row is taken. Names are
// compared over 16 characters, so two that differ only later count as the same. Returns -1 for an
// empty name or when all 24 rows are taken.
int saveobj_SetClassHook(const char* name, SaveClassFn hook)
{
    if (!name || !name[0]) return -1;
    for (ClassRow& r : s_classes)
        if (strncmp(r.name, name, CLASS_NAME - 1) == 0) {
            r.hook = hook;
            return 0;
        }
    for (ClassRow& r : s_classes)
        if (!r.name[0]) {
            str_Copy(r.name, sizeof r.name, name);
            r.hook = hook;
            return 0;
        }
    return -1;
}

SaveClassFn saveobj_ClassHook(const char* name)
{
    if (!name || !name[0]) return nullptr;
    // Rows without a name are passed over. A row whose hook was set to null gives null, the same
    // as a name that is not found.
    for (const ClassRow& r : s_classes)
        if (r.name[0] && strncmp(r.name, name, CLASS_NAME - 1) == 0) return r.hook;
    return nullptr;
}

// Clearing comes first because the writers leave gaps and 0 means no link, and the class hook last
// because it may replace words of the common part.
void saveobj_Put(uint8_t* p, Dcb* o)
{
    memset(p, 0, SAVE_OBJECT_RECORD);
    Common(p, o);
    if (SaveClassFn hook = ClassOf(o)) hook(o, p, 1);
}

// Changes nothing in the world and returns -1 with a reason at the first value that does not fit.
// The first and count arguments are the pool's range, so a record cannot restore into another
// pool.
int saveobj_Check(const uint8_t* p, int32_t first, int32_t count, char* why, size_t cap)
{
    const uint32_t index = le_U32(p + 32);
    // Indices are one-based: a pool with first 100 and count 50 accepts 101 to 150. Index 0 fails
    // for every pool.
    if (index <= (uint32_t)first || index > (uint32_t)(first + count)) {
        str_Format(why, cap, "an object record names slot %u outside its pool", (unsigned)index);
        return -1;
    }
    const int32_t type = le_I32(p);
    const int32_t removed = le_I32(p + 40);
    // Type 0 is accepted only with a removed index, as the record of an object that was already
    // gone. The upper bound matters because the type is later used to make an object.
    if (type < 0 || type >= ItemDefCount || (type == 0 && removed == 0)) {
        str_Format(why, cap, "object %u is of item type %d, which this mission has not", (unsigned)index, (int)type);
        return -1;
    }
    // DCB_TOTAL itself is allowed, being the one-based number of the last slot.
    for (int32_t at : kLinkAt)
        if (le_U32(p + at) > DCB_TOTAL) {
            str_Format(why, cap, "object %u links to object %u", (unsigned)index, (unsigned)le_U32(p + at));
            return -1;
        }
    for (int32_t k = 0; k < PERSON_LINKS; k++)
        if (le_U32(p + PERSON_LINKS_AT + 4 * k) > DCB_TOTAL) {
            str_Format(why, cap, "person %u links to object %u", (unsigned)index, (unsigned)le_U32(p + PERSON_LINKS_AT + 4 * k));
            return -1;
        }
    for (int32_t at : { 1340, 1388, 1392, 1396, 1404 })
        if (le_U32(p + at) > DCB_TOTAL) {
            str_Format(why, cap, "object %u's class part links to object %u", (unsigned)index, (unsigned)le_U32(p + at));
            return -1;
        }
    return 0;
}

// Expects a record that saveobj_Check has passed. The order matters: the object must be of the
// right type before GetCommon fills it, and the hook runs on the filled object.
void saveobj_Restore(const uint8_t* p)
{
    Dcb* o = saveobj_Object(le_U32(p + 32));
    if (!o) return;
    const int32_t type = le_I32(p);
    if (type == 0) {
        // Removed before the save: it goes again.
        if (o->type_index) dcb_Remove(o);
        o->removed_index = le_I32(p + 40);
        return;
    }
    // An object made during play (a dropped weapon, a severed part, a
    // planted charge) is made again in its slot: the slot may hold nothing
    // now, another type, or the placed object whose removal freed it for the
    // one made (the made ones carry no mission id).
    if (o->type_index != type || (o->mission_id != 0 && le_I32(p + 36) == 0)) MakeAgain(o, type, p);
    // From here the slot holds an object of the record's type, either the one the mission placed
    // or one just made by MakeAgain.
    GetCommon(p, o);
    // A tower's broken-off section runs a routine a record names only as
    // "another".
    tower_RestoreSection(o);
    // The hook type serves both directions with one writable pointer, hence the cast.
    if (SaveClassFn hook = ClassOf(o)) hook(o, const_cast<uint8_t*>(p), 0);
    // The record has both a type and a removed index, so the object is filled first and then taken
    // out of the world. It returns early, as a removed object needs no transform.
    if (le_I32(p + 40) != 0) {
        o->hit_points = -1;
        dcb_Remove(o);
        return;
    }
    // The record holds no transform, so it is built again from the restored fields.
    move_BuildTransform(o);
    dcb_MarkDirty(o);
}

// Installs the sections and the class hooks together, since saveobj_Put and saveobj_Restore look
// the hooks up by name while the sections are processed. PLAYER and ORGANIC share one hook.
void saveobj_InstallSections()
{
    const SaveSection pools[4] = { PoolSectionOf<SAVESEC_OITEMS>(), PoolSectionOf<SAVESEC_MITEMS>(),
        PoolSectionOf<SAVESEC_DITEMS>(), PoolSectionOf<SAVESEC_MARKERS>() };
    for (const SaveSection& s : pools)
        savefile_SetSection(&s);
    saveobj_SetClassHook("GENERIC", GenericClass);
    saveobj_SetClassHook("ORGANIC", saveobj_OrganicClass);
    saveobj_SetClassHook("PLAYER", saveobj_OrganicClass);
    saveobj_SetClassHook("HELO", HeloClass);
    saveobj_SetClassHook("EXPLOSV", dev_ExplosvSaveClass);
    saveobj_SetClassHook("EMPLACE", gun_SaveClass);
}
