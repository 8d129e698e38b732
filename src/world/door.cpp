/*
 * Keeps the motion of doors in one fixed array that is handed out from the front. Creating an
 * object's doors claims records one after another, the tick functions step those handed out, and
 * clearing takes all of them back at once. A moving record leaves its state here only by reaching
 * an end of its travel, and that is when the server's hook is told.
 */
#include "world/door.h"

#include <cstring>

#include "core/netgame.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/worldhooks.h"

DoorPart DoorParts[DOOR_PARTS];
int32_t DoorPartCount;

int32_t door_AllocRecord()
{
    if (DoorPartCount >= DOOR_PARTS) return -1;
    return DoorPartCount++;
}

DoorPart* door_Part(int32_t index)
{
    return index >= 0 && index < DoorPartCount ? &DoorParts[index] : nullptr;
}

void door_ClearParts()
{
    memset(DoorParts, 0, sizeof DoorParts);
    DoorPartCount = 0;
}

static void Changed(DoorPart* p)
{
    if (LocalServer && WorldHook.sendObjectPartState) WorldHook.sendObjectPartState(p->object, p->part);
}

void door_UpdateParts(DoorPart* p)
{
    if (!p) return;
    if (p->state == DOOR_OPENING) {
        // The sum is 64-bit so a large rate cannot wrap before the clamp: 0xF000 plus 0x2000 gives
        // 0x11000, which is held to 0x10000.
        int64_t v = (int64_t)p->progress + p->rate;
        if (v >= 0x10000) {
            p->progress = 0x10000;
            p->state = DOOR_OPEN;
            Changed(p);
        } else {
            p->progress = (int32_t)v;
        }
    } else if (p->state == DOOR_CLOSING) {
        int64_t v = (int64_t)p->progress - p->rate;
        if (v <= 0) {
            p->progress = 0;
            p->state = DOOR_CLOSED;
            Changed(p);
        } else {
            p->progress = (int32_t)v;
        }
    }
}

void door_UpdateAllParts()
{
    for (int32_t i = 0; i < DoorPartCount; i++)
        door_UpdateParts(&DoorParts[i]);
}

int32_t door_CreateParts(Dcb* object)
{
    const ItemDef* def = object->def;
    int32_t doors = def ? item_DoorCount(def) : 0;
    int32_t made = 0;
    for (int32_t n = 1; n <= doors; n++) {
        int32_t k = door_AllocRecord();
        if (k < 0) break;
        // Later doors take the following records, so door n is at first_door + n - 1.
        if (n == 1) object->first_door = (int16_t)k;
        DoorPart& p = DoorParts[k];
        p = DoorPart {};
        p.rate = def->class_params[3];
        p.max_angle = (uint32_t)def->class_params[4];
        p.object = object;
        p.part = n;
        made++;
    }
    return made;
}
