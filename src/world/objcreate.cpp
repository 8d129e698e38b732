#include "world/objcreate.h"

#include <cstring>

#include "ai/brain.h"
#include "soldiers/animmap.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

bool HasAiData(const Dcb* o)
{
    return o->def && (o->def->attrib & ITEMA_AIDATA);
}

// Gives a slot taken for a copy back: zeroed, and the used count lowered
// again when it was raised for this slot alone.
void GiveBack(Dcb* slot, int32_t removed, Dcb* pool, int32_t* used, int32_t usedBefore)
{
    memset(slot, 0, sizeof *slot);
    slot->removed_index = removed;
    if (*used > usedBefore && slot - pool + 1 == *used) *used = usedBefore;
}

// The copy's own AI record with the contents of `from` (the owner made the
// copy). False when none is free.
bool CopyAiData(Dcb* copy, const ItemAiData* from, bool keepBrain)
{
    copy->ai_data = nullptr;
    ItemAiData* r = dcb_AllocAiData(copy);
    if (!r) return false;
    // The record came with a brain of its own, already in the copy's team:
    // a copy that is to have none must not leave it there, a member no one
    // owns any more.
    AIBrain* made = (AIBrain*)r->brain;
    if (!keepBrain && made) ai_DestroyBrain(made);
    if (from) *r = *from;
    r->owner = copy;
    if (!keepBrain) r->brain = nullptr;
    return true;
}

Dcb* CloneImage(const Dcb* image, Dcb* pool, int32_t capacity, int32_t* used, bool people)
{
    if (!image || image->type_index == 0 || !pool) return nullptr;
    const int32_t before = *used;
    Dcb* slot = dcb_TakeSlot(pool, capacity, used, 1);
    if (!slot) return nullptr;
    const int32_t removed = slot->removed_index;
    *slot = *image;
    if (HasAiData(slot) && !CopyAiData(slot, image->ai_data, !people)) {
        GiveBack(slot, removed, pool, used, before);
        return nullptr;
    }
    if (!HasAiData(slot)) slot->ai_data = nullptr;
    slot->removed_index = 0;
    if (people) {
        slot->anim = nullptr;
        anim_CreateController(slot);
    }
    dcb_MarkDirty(slot);
    return slot;
}

} // namespace

Dcb* dcb_CloneToOitems(const Dcb* image)
{
    return CloneImage(image, OItems, DCB_OITEMS, &OItemCount, true);
}

Dcb* dcb_CloneToMitems(const Dcb* image)
{
    return CloneImage(image, MItems, DCB_MITEMS, &MItemCount, false);
}

Dcb* dcb_CloneIntoPool(const Dcb* object)
{
    if (!object || !object->def || !OItems) return nullptr;
    Dcb* pool;
    int32_t capacity;
    int32_t* used;
    switch (object->def->kind) {
    case ITEM_VEHICLE:
    case ITEM_OBJECT:
        pool = MItems, capacity = DCB_MITEMS, used = &MItemCount;
        break;
    case ITEM_DECORATION:
    case ITEM_BUILDING:
        pool = DItems, capacity = DCB_DITEMS, used = &DItemCount;
        break;
    case ITEM_PERSON:
        pool = OItems, capacity = DCB_OITEMS, used = &OItemCount;
        break;
    default:
        return nullptr;
    }
    const int32_t before = *used;
    Dcb* slot = dcb_TakeSlot(pool, capacity, used, 0);
    if (!slot) return nullptr;
    const bool people = object->def->kind == ITEM_PERSON;
    const int32_t removed = slot->removed_index;
    *slot = *object;
    slot->removed_index = 0;
    if (HasAiData(slot)) {
        if (!CopyAiData(slot, object->ai_data, !people)) {
            GiveBack(slot, removed, pool, used, before);
            return nullptr;
        }
    } else {
        slot->ai_data = nullptr;
    }
    if (people) {
        slot->anim = nullptr;
        anim_CreateController(slot);
    }
    dcb_MarkDirty(slot);
    return slot;
}
