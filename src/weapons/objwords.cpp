/*
 * Keeps a side table of weapon words, one entry per object index, where the count functions go
 * through Count and objw_Of, so an object outside the pools or an index outside 0..29 reads as 0
 * and changes nothing.
 */
#include "weapons/objwords.h"

#include <cstring>

#include "world/dcb.h"
#include "world/itemdef.h"

uint32_t GameRuleFlags;
uint32_t LocalNetPlayerId;

static ObjWeaponWords Words[DCB_TOTAL];

ObjWeaponWords* objw_Of(const Dcb* object)
{
    int32_t i = object ? dcb_NetIndex(object) : -1;
    return i >= 0 && i < DCB_TOTAL ? &Words[i] : nullptr;
}

void objw_Reset()
{
    memset(Words, 0, sizeof Words);
}

int objw_CarriesStore(const Dcb* object)
{
    return object && object->def && (object->def->attrib & ITEMA_WEAPON_STORE) ? 1 : 0;
}

static int32_t* Count(const Dcb* object, int32_t index)
{
    ObjWeaponWords* w = objw_Of(object);
    return w && index >= 0 && index < OBJW_STORE_COUNTS ? &w->storeCounts[index] : nullptr;
}

int32_t objw_GetAmmo(const Dcb* object, int32_t index)
{
    const int32_t* c = Count(object, index);
    return c ? *c : 0;
}

int32_t objw_SetAmmo(Dcb* object, int32_t count, int32_t index)
{
    int32_t* c = Count(object, index);
    if (!c) return 0;
    *c = count;
    return *c;
}

int32_t objw_AddAmmo(Dcb* object, int32_t count, int32_t index)
{
    int32_t* c = Count(object, index);
    if (!c) return 0;
    // The sum is taken in 64 bits, so a gain past INT32_MAX stops there instead of wrapping. -1
    // marks unlimited and must not be added to, or it would turn into a small real count.
    if (*c != -1) *c = (int32_t)((int64_t)*c + count > INT32_MAX ? INT32_MAX : *c + count);
    return *c;
}

void objw_UseAmmo(int32_t count, Dcb* object, int32_t index)
{
    int32_t* c = Count(object, index);
    if (!c || *c == -1) return;
    *c = *c > count ? *c - count : 0;
}
