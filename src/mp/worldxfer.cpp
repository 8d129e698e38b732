/*
 * Translates between the world's object records and the records sent over the network, for static
 * items, moving items, people and markers, and holds the group and extra-object bytes as raw
 * blocks. The Get functions fill a wire record from a pool place. The Put functions go the other
 * way: Prepare wipes the place and resolves the item id, the fields are copied, then Bind attaches
 * the definition. Values the object record has no field for live in s_wire under the object's net
 * index. Item definitions must be present before a Put, or the place is left empty.
 */
#include "mp/worldxfer.h"

#include <cstring>

#include "core/str.h"
#include "mp/msgpack.h"
#include "soldiers/animmap.h"
#include "soldiers/persondcb.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/world.h"

namespace {

enum
{
    ITEM_PART_MASK_CLASS = 4114 // the one item whose part mask travels
};

// The bytes the wire carries about an object that the world-object record
// has no field for (object byte 230, person byte 364, the variant and
// appearance bytes, the player id, the two AI values, the AI byte and the
// second link). They sit beside the pools, one entry per object by its net
// index, and are cleared whenever the object's record is.
struct WireOnlyBytes
{
    uint8_t byte230, variantA, variantB, byte364, aiByte128;
    uint8_t appearance[6];
    uint16_t secondLink;
    uint32_t playerId, aiA, aiB;
};

// The world's group data and what the client's extra-object reader took in:
// the world keeps no such block of its own yet.
struct GroupBlocks
{
    uint8_t group[XFER_GROUP_MAX];
    int32_t groupLength;
    uint8_t extra[XFER_GROUP_MAX];
    int32_t extraLength;
};

WireOnlyBytes s_wire[DCB_TOTAL];
GroupBlocks s_blocks;

WireOnlyBytes* WireOf(const Dcb* o)
{
    // Null for an object without a net index. The Get and Put functions use the result unchecked,
    // since they pass objects taken from the pools.
    int32_t i = dcb_NetIndex(o);
    return i >= 0 ? &s_wire[i] : nullptr;
}

ItemDef* DefOf(const Dcb* o)
{
    // Type index 0 marks an empty place. The table lookup serves objects that have a type but
    // whose def pointer has not been bound yet.
    if (!o || o->type_index <= 0) return nullptr;
    if (o->def) return o->def;
    return o->type_index < ItemDefCount ? &ItemDefs[o->type_index] : nullptr;
}

int16_t AngleHigh(uint32_t a)
{
    // Keeps the upper 16 bits: 0xC0001234 becomes -16384, and AngleFromHigh turns that back into
    // 0xC0000000. The lower half is lost on the wire.
    return (int16_t)(a >> 16);
}

uint32_t AngleFromHigh(int32_t high)
{
    return (uint32_t)(uint16_t)high << 16;
}

Dcb* Linked(uint16_t link)
{
    // A link is the net index plus one, so 0 can mean "none": net index 0 travels as 1 and is
    // looked up as 0 again.
    return link ? dcb_ByNetIndex((int32_t)link - 1) : nullptr;
}

uint16_t LinkOf(const Dcb* o)
{
    int32_t i = o ? dcb_NetIndex(o) : -1;
    return i >= 0 ? (uint16_t)(i + 1) : 0;
}

// Clears the record and its wire-only bytes; with a known item id binds the
// definition (handlers, move function and word, models, hit points) and
// returns the object, else leaves the place empty and returns null.
Dcb* Prepare(Dcb* o, int32_t itemId)
{
    // Whatever the place held is wiped without being released, so a resource that needs giving
    // back must be dealt with before this call.
    memset(o, 0, sizeof *o);
    // 0 would be a valid door part index, so "no doors" has to be -1; DoorBits tests for it.
    o->first_door = -1;
    WireOnlyBytes* w = WireOf(o);
    if (w) memset(w, 0, sizeof *w);
    // Item id 0 is the wire's empty place and an unknown id ends the same way: zeroed record, null
    // result. Otherwise only the type index is set here, and the definition itself is attached
    // later by Bind.
    int32_t index = itemId ? item_IndexById(itemId) : 0;
    if (index <= 0 || index >= ItemDefCount) return nullptr;
    o->type_index = index;
    return o;
}

void Bind(Dcb* o)
{
    // Called once the wire fields are in the record. The definition can still be missing
    // afterwards, hence the tests of o->def here and in the callers.
    dcb_BindItemDef(o);
    if (o->def) o->move_word = o->def->move_param;
    dcb_MarkDirty(o);
}

void Raise(int32_t* count, int32_t index)
{
    // A high-water mark: index 7 lifts a count of 3 to 8, and a lower index changes nothing.
    // Places below the count may therefore be empty.
    if (index + 1 > *count) *count = index + 1;
}

int32_t DoorCount(const ItemDef* def)
{
    return def && (def->attrib & ITEMA_DOOR) ? item_DoorCount(def) : 0;
}

// A door object's part bits: bit n set while door n opens or stands open.
uint32_t DoorBits(const Dcb* o, const ItemDef* def)
{
    uint32_t bits = 0;
    int32_t doors = DoorCount(def);
    // Doors count from 1, so bit 0 stays unused: doors 1 and 3 open give 2 + 8 = 10. The limit of
    // 31 keeps the shift within 32 bits, and the owner test skips a part that belongs to another
    // object.
    for (int32_t n = 1; n <= doors && n < 32 && o->first_door >= 0; n++) {
        const DoorPart* p = door_Part(o->first_door + n - 1);
        if (p && p->object == o && (p->state == DOOR_OPENING || p->state == DOOR_OPEN)) bits |= 1u << n;
    }
    return bits;
}

// The client's door records for a door object: open where the bit is set.
void MakeDoors(Dcb* o, uint32_t bits)
{
    // first_door is read only after the parts have been created. One bit per door cannot tell
    // opening from open, so a door still moving on the sender arrives fully open.
    int32_t made = door_CreateParts(o);
    for (int32_t n = 1; n <= made && n < 32; n++) {
        DoorPart* p = door_Part(o->first_door + n - 1);
        if (p && (bits & (1u << n))) {
            p->state = DOOR_OPEN;
            p->progress = 0x10000;
        }
    }
}

// Position and the two angles as the static and moving records carry them.
void SetPlace(Dcb* o, int32_t x, int32_t y, int32_t z, int16_t yaw, int16_t pitch)
{
    o->place.x = x;
    o->place.y = y;
    o->place.z = z;
    o->place.yaw = AngleFromHigh(yaw);
    o->place.pitch = AngleFromHigh(pitch);
    // Prepare left the previous place at zero; copying the new one keeps the object from seeming
    // to have moved there from the origin.
    o->prev_place = o->place;
}

} // namespace

void xfer_Clear()
{
    world_Clear();
    // The side table goes together with the world, because net indices are reused and the next
    // world's objects would otherwise find the old bytes.
    memset(s_wire, 0, sizeof s_wire);
    memset(&s_blocks, 0, sizeof s_blocks);
}

int32_t xfer_StaticCount()
{
    return DItemCount;
}

void xfer_SetStaticCount(int32_t count)
{
    // Clamped to the pool: -5 becomes 0, and anything above DCB_DITEMS becomes DCB_DITEMS.
    DItemCount = count < 0 ? 0 : count > DCB_DITEMS ? DCB_DITEMS : count;
}

int32_t xfer_GetStatic(int32_t index, WireStatic* out)
{
    if (index < 0 || index >= DCB_DITEMS || !DItems) return -1;
    memset(out, 0, sizeof *out);
    const Dcb* o = &DItems[index];
    const ItemDef* def = DefOf(o);
    // An empty place is a success with an all-zero record. Its item id of 0 makes xfer_PutStatic
    // empty the same place on the other side, so gaps keep their index.
    if (!def) return 0;
    const WireOnlyBytes* w = WireOf(o);
    out->itemId = (int16_t)def->id;
    out->x = o->place.x;
    out->y = o->place.y;
    out->z = o->place.z;
    out->yaw = AngleHigh(o->place.yaw);
    out->pitch = AngleHigh(o->place.pitch);
    // The field has two meanings: the doors that are open for a door item, the broken parts for
    // anything else.
    out->partBits = (def->attrib & ITEMA_DOOR) ? DoorBits(o, def) : o->broken_parts;
    out->team = (uint8_t)o->team;
    out->flags = (uint8_t)o->flags;
    out->byte230 = w->byte230;
    out->variantA = w->variantA;
    out->variantB = w->variantB;
    return 0;
}

int32_t xfer_PutStatic(int32_t index, const WireStatic* in)
{
    if (index < 0 || index >= DCB_DITEMS || !DItems) return -1;
    Dcb* o = Prepare(&DItems[index], in->itemId);
    // Raised before the emptiness test, so an empty place at the end of the pool still counts.
    Raise(&DItemCount, index);
    if (!o) return 0;
    SetPlace(o, in->x, in->y, in->z, in->yaw, in->pitch);
    o->broken_parts = in->partBits;
    o->team = in->team;
    o->flags = in->flags;
    WireOnlyBytes* w = WireOf(o);
    w->byte230 = in->byte230;
    w->variantA = in->variantA;
    w->variantB = in->variantB;
    Bind(o);
    // Has to follow Bind, since the door attribute is read from the bound definition.
    if (o->def && (o->def->attrib & ITEMA_DOOR)) MakeDoors(o, in->partBits);
    return 0;
}

int32_t xfer_GetMoving(int32_t index, WireMoving* out, int32_t* hasAi)
{
    if (index < 0 || index >= DCB_MITEMS || !MItems) return 0;
    const Dcb* o = &MItems[index];
    const ItemDef* def = DefOf(o);
    // On a return of 0, out and hasAi are both left untouched, so the caller must look at the
    // result first.
    if (!def) return 0;
    const WireOnlyBytes* w = WireOf(o);
    memset(out, 0, sizeof *out);
    // Both the attribute and an actual AI record are required; otherwise the name and the two AI
    // values go out as zero.
    int32_t ai = (def->attrib & ITEMA_AIDATA) && o->ai_data ? 1 : 0;
    out->index = (uint16_t)index;
    out->itemId = (uint16_t)def->id;
    // One byte less than the field is copied, and the memset above leaves that last byte as the
    // terminator.
    if (ai) memcpy(out->name, o->ai_data->ai_name, sizeof out->name - 1);
    out->flags = o->flags;
    out->x = o->place.x;
    out->y = o->place.y;
    out->z = o->place.z;
    out->partBits = o->broken_parts;
    out->yaw = AngleHigh(o->place.yaw);
    out->pitch = AngleHigh(o->place.pitch);
    out->team = (uint8_t)o->team;
    out->riderLink = LinkOf(o->link);
    out->secondLink = w->secondLink;
    out->partMask = def->id == ITEM_PART_MASK_CLASS ? (uint8_t)o->part_mask : 0;
    out->byte230 = w->byte230;
    out->aiA = ai ? w->aiA : 0;
    out->aiB = ai ? w->aiB : 0;
    out->variantA = w->variantA;
    out->variantB = w->variantB;
    *hasAi = ai;
    return 1;
}

int32_t xfer_PutMoving(int32_t index, const WireMoving* in, int32_t hasAi)
{
    if (index < 0 || index >= DCB_MITEMS || !MItems) return -1;
    Dcb* o = Prepare(&MItems[index], in->itemId);
    Raise(&MItemCount, index);
    if (!o) return 0;
    o->flags = in->flags;
    SetPlace(o, in->x, in->y, in->z, in->yaw, in->pitch);
    o->broken_parts = in->partBits;
    o->team = in->team;
    o->link = Linked(in->riderLink);
    WireOnlyBytes* w = WireOf(o);
    w->secondLink = in->secondLink;
    w->byte230 = in->byte230;
    w->variantA = in->variantA;
    w->variantB = in->variantB;
    Bind(o);
    const ItemDef* def = o->def;
    if (def && def->id == ITEM_PART_MASK_CLASS) o->part_mask = in->partMask;
    // The sender's flag is enough even if the local definition asks for no AI data. If no record
    // can be had, the name and the AI values are dropped and the item stays.
    if (def && ((def->attrib & ITEMA_AIDATA) || hasAi)) {
        ItemAiData* ai = dcb_AllocAiData(o);
        if (ai) {
            memset(ai->ai_name, 0, sizeof ai->ai_name);
            memcpy(ai->ai_name, in->name, sizeof ai->ai_name - 1);
            w->aiA = in->aiA;
            w->aiB = in->aiB;
        }
    }
    // Done after Bind so that zero hit points is the final value, whatever the binding put there.
    if (in->flags & DCB_NOT_ALIVE) {
        o->hit_points = 0;
        o->flags |= DCB_HUSK;
    }
    return 0;
}

void xfer_FreeMoving(int32_t index)
{
    if (index < 0 || index >= DCB_MITEMS || !MItems) return;
    dcb_Remove(&MItems[index]);
    // The side entry is cleared separately because it lies outside the object record. Moving items
    // start at DCB_FIRST_MITEM in net index order, so item 2 uses entry DCB_FIRST_MITEM + 2.
    memset(&s_wire[DCB_FIRST_MITEM + index], 0, sizeof(WireOnlyBytes));
}

int32_t xfer_GetPerson(int32_t index, WirePerson* out)
{
    if (index < 0 || index >= DCB_OITEMS || !OItems) return 0;
    const Dcb* o = &OItems[index];
    const ItemDef* def = DefOf(o);
    // People go with their AI record; a player's body (a joined player's or
    // a robot's) has none when its definition asks for none, and goes too:
    // without it a joining client would never see the players already in.
    if (!def || (!o->ai_data && !(o->flags & DCB_PLAYER_BODY))) return 0;
    const WireOnlyBytes* w = WireOf(o);
    memset(out, 0, sizeof *out);
    out->index = (uint16_t)index;
    // A definition of kind 0 goes out as ITEM_PERSON, because xfer_PutPerson takes kind 0 for an
    // empty place and would drop the person.
    out->kind = (uint8_t)(def->kind ? def->kind : ITEM_PERSON);
    out->itemId = (uint16_t)def->id;
    out->playerId = w->playerId;
    memcpy(out->name, o->name, sizeof out->name - 1);
    out->flags = (uint16_t)o->flags;
    out->x = o->place.x;
    out->y = o->place.y;
    out->z = o->place.z;
    // A person's yaw travels with all 32 bits, unlike the halved angles of static and moving
    // items, and no pitch is sent.
    out->yaw = o->place.yaw;
    out->team = (uint8_t)o->team;
    out->byte364 = w->byte364;
    out->characterClass = (uint8_t)o->char_class;
    out->aiByte128 = w->aiByte128;
    // For a player's body, or a definition without AI data, the appearance bytes stay zero from
    // the memset.
    if (!(o->flags & DCB_PLAYER_BODY) && (def->attrib & ITEMA_AIDATA))
        memcpy(out->appearance, w->appearance, sizeof out->appearance);
    out->ownerSlot = o->owner_slot;
    out->variantA = w->variantA;
    out->variantB = w->variantB;
    out->mountedLink = LinkOf(o->mounted_on);
    return 1;
}

int32_t xfer_PersonInUse(int32_t index)
{
    // Looks at the type alone, so a person whom xfer_GetPerson leaves out still counts as
    // occupying the place.
    return index >= 0 && index < DCB_OITEMS && OItems && OItems[index].type_index != 0 ? 1 : 0;
}

int32_t xfer_PutPerson(int32_t index, const WirePerson* in)
{
    if (index < 0 || index >= DCB_OITEMS || !OItems) return -1;
    // A person the slot held before gives its animation controller back.
    anim_DestroyController(&OItems[index]);
    // Kind 0 is passed on as item id 0, which empties the place. Unlike the static and moving
    // versions, an empty record returns before the pool count is raised.
    Dcb* o = Prepare(&OItems[index], in->kind ? in->itemId : 0);
    if (!o) return 0;
    Raise(&OItemCount, index);
    WireOnlyBytes* w = WireOf(o);
    w->playerId = in->playerId;
    memcpy(o->name, in->name, sizeof in->name);
    // The name came over the wire and may fill its field without a terminator, so the last copied
    // byte is forced to zero.
    o->name[sizeof in->name - 1] = 0;
    o->flags = in->flags;
    o->place.x = in->x;
    o->place.y = in->y;
    o->place.z = in->z;
    o->place.yaw = in->yaw;
    o->prev_place = o->place;
    o->team = in->team;
    w->byte364 = in->byte364;
    o->char_class = in->characterClass;
    w->aiByte128 = in->aiByte128;
    memcpy(w->appearance, in->appearance, sizeof w->appearance);
    o->owner_slot = in->ownerSlot;
    w->variantA = in->variantA;
    w->variantB = in->variantB;
    o->mounted_on = Linked(in->mountedLink);
    Bind(o);
    // Asked for whatever the definition says, so every person put here can have an AI record; a
    // failure is tolerated.
    dcb_AllocAiData(o);
    // The copy is posed and drawn as the server's person is.
    if (o->def && o->def->anim_def[0]) {
        anim_BindModelParts(o->def->model_normal);
        anim_BindModelParts(o->def->model_enemy);
        anim_CreateController(o);
    }
    return 0;
}

int32_t xfer_PeopleCount()
{
    return OItemCount;
}

int32_t xfer_MarkerCount()
{
    return MarkerCount;
}

int32_t xfer_GetMarker(int32_t index, WireMarker* out)
{
    // Zeroed before the index is checked, so a return of 0 still leaves a defined, empty record.
    memset(out, 0, sizeof *out);
    if (index < 0 || index >= DCB_MARKERS || !MarkerItems) return 0;
    const Dcb* o = &MarkerItems[index];
    const ItemDef* def = DefOf(o);
    if (!def) return 0;
    out->itemId = (int16_t)def->id;
    out->x = o->place.x;
    out->y = o->place.y;
    out->z = o->place.z;
    // The upper half is sent unsigned, in the range 0 to 65535: 0xC0000000 goes out as 49152, and
    // xfer_PutMarker shifts it back up.
    out->yaw = (int32_t)(o->place.yaw >> 16);
    out->team = (uint8_t)o->team;
    out->radius = (uint32_t)o->radius;
    out->byte230 = WireOf(o)->byte230;
    out->missionId = (uint32_t)o->mission_id;
    return 1;
}

int32_t xfer_PutMarker(int32_t index, const WireMarker* in)
{
    if (index < 0 || index >= DCB_MARKERS || !MarkerItems) return -1;
    Dcb* o = Prepare(&MarkerItems[index], in->itemId);
    Raise(&MarkerCount, index);
    if (!o) return 0;
    o->place.x = in->x;
    o->place.y = in->y;
    o->place.z = in->z;
    o->place.yaw = (uint32_t)in->yaw << 16;
    o->prev_place = o->place;
    o->team = in->team;
    o->radius = (int32_t)in->radius;
    WireOf(o)->byte230 = in->byte230;
    o->mission_id = (int32_t)in->missionId;
    Bind(o);
    return 0;
}

int32_t xfer_GroupPiece(int32_t offset, uint8_t* buf, int32_t cap)
{
    // Meant to be called with a growing offset until it returns 0. A block of 1000 bytes read with
    // a cap of 400 comes out as 400, 400, 200 and then 0.
    if (offset < 0 || offset >= s_blocks.groupLength || cap <= 0) return 0;
    int32_t n = s_blocks.groupLength - offset;
    if (n > cap) n = cap;
    memcpy(buf, s_blocks.group + offset, (size_t)n);
    return n;
}

int32_t xfer_SetGroupData(const uint8_t* data, int32_t length)
{
    // A refused block leaves the previous one as it was. Length 0 is valid even with null data and
    // empties the block.
    if (length < 0 || length > XFER_GROUP_MAX || (length && !data)) return -1;
    if (length) memcpy(s_blocks.group, data, (size_t)length);
    s_blocks.groupLength = length;
    return 0;
}

int32_t xfer_ReadExtraObjects(const uint8_t* data, int32_t length)
{
    // Successive calls append, and only xfer_Clear starts over. Comparing with the room left
    // avoids adding length to extraLength, a sum that could overflow for a huge length.
    if (length < 0 || length > XFER_GROUP_MAX - s_blocks.extraLength || (length && !data)) return -1;
    if (length) memcpy(s_blocks.extra + s_blocks.extraLength, data, (size_t)length);
    s_blocks.extraLength += length;
    return 0;
}

int32_t xfer_ExtraLength()
{
    return s_blocks.extraLength;
}

const uint8_t* xfer_MissionHeader()
{
    return MissionHeaderBytes;
}

void xfer_SetMissionHeader(const uint8_t header[MISSION_HEADER_BYTES])
{
    memcpy(MissionHeaderBytes, header, MISSION_HEADER_BYTES);
}

// The first half of the header gives the height value and the second half the colour value, so a
// mismatch between two sides means differing headers and says nothing about terrain.
void xfer_TerrainChecksums(uint32_t* heightCrc, uint32_t* colourCrc)
{
    // Until the terrain exists, both values come from the mission header the
    // client received whole, the same bytes on both sides.
    *heightCrc = msg_Crc32(MissionHeaderBytes, MISSION_HEADER_BYTES / 2);
    *colourCrc = msg_Crc32(MissionHeaderBytes + MISSION_HEADER_BYTES / 2, MISSION_HEADER_BYTES / 2);
}

int32_t xfer_AddItemDefs(const int32_t* ids, int32_t count, int32_t kind, uint32_t attrib)
{
    // The first definition made takes index 0, which the rest of the code reads as "no item", so
    // it is created as a filler before any real id is added.
    if (ItemDefCount == 0 && !item_NewDef()) return -1;
    for (int32_t i = 0; i < count; i++) {
        // Id 0 and ids already known are skipped, so duplicates in the list or a repeated call add
        // nothing and existing definitions keep their kind and attributes.
        if (ids[i] == 0 || item_IndexById(ids[i]) > 0) continue;
        ItemDef* d = item_NewDef();
        // Definitions added before the failure stay in the table.
        if (!d) return -1;
        d->id = ids[i];
        d->kind = kind;
        d->attrib = attrib;
        str_Format(d->name, sizeof d->name, "item %d", (int)ids[i]);
    }
    return 0;
}
