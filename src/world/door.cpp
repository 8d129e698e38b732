#include "world/door.h"

#include <cstring>

#include "mp/netgame.h"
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
