/*
 * Keeps the weapon words of world objects in a side table indexed by pool index, and finds or
 * appends item definitions. The ammunition calls share Count, which turns an object and an index
 * into a pointer or null, so a bad object or index reads as 0 and writes nothing. Mount queries
 * use the same table, while store queries go through the object's item definition.
 */
#include "weapons/wobj.h"

#include <cstring>

#include "core/errlog.h"
#include "core/mem.h"
#include "world/dcb.h"
#include "world/itemdef.h"

uint32_t GameRuleFlags;
uint32_t LocalNetPlayerId;

static WObjFields Fields[DCB_TOTAL];

WObjFields* wobj_Fields(const Dcb* object)
{
    // A null object becomes -1 and fails the same range test as an object outside the pools.
    int32_t i = object ? dcb_NetIndex(object) : -1;
    return i >= 0 && i < DCB_TOTAL ? &Fields[i] : nullptr;
}

void wobj_Reset()
{
    memset(Fields, 0, sizeof Fields);
}

ItemDef* wobj_ItemDef(const Dcb* object)
{
    if (!object || !ItemDefs) return nullptr;
    int32_t i = object->type_index;
    return i > 0 && i < ItemDefCount ? &ItemDefs[i] : nullptr;
}

int wobj_CarriesStore(const Dcb* object)
{
    const ItemDef* def = wobj_ItemDef(object);
    return def && (def->attrib & ITEMATTR_WEAPON_STORE) ? 1 : 0;
}

Dcb* wobj_Mount(const Dcb* object)
{
    const WObjFields* f = wobj_Fields(object);
    return f ? f->mounted : nullptr;
}

int wobj_IsMounted(const Dcb* object)
{
    return wobj_Mount(object) ? 1 : 0;
}

static int32_t* Count(const Dcb* object, int32_t index)
{
    WObjFields* f = wobj_Fields(object);
    return f && index >= 0 && index < WOBJ_STORE_COUNTS ? &f->storeCounts[index] : nullptr;
}

int32_t wobj_GetAmmo(const Dcb* object, int32_t index)
{
    const int32_t* c = Count(object, index);
    return c ? *c : 0;
}

int32_t wobj_SetAmmo(Dcb* object, int32_t count, int32_t index)
{
    int32_t* c = Count(object, index);
    if (!c) return 0;
    *c = count;
    return *c;
}

int32_t wobj_AddAmmo(Dcb* object, int32_t count, int32_t index)
{
    int32_t* c = Count(object, index);
    if (!c) return 0;
    // A count of -1 means unlimited and must not change. The sum is tested in 64 bits, so a large
    // addition stops at INT32_MAX instead of wrapping.
    if (*c != -1) *c = (int32_t)((int64_t)*c + count > INT32_MAX ? INT32_MAX : *c + count);
    return *c;
}

void wobj_UseAmmo(int32_t count, Dcb* object, int32_t index)
{
    int32_t* c = Count(object, index);
    if (!c || *c == -1) return;
    *c = *c > count ? *c - count : 0;
}

ItemDef* wobj_AddItemDef()
{
    if (!ItemDefs) {
        ItemDefs = (ItemDef*)mem_AllocTagged(ITEM_DEFS_INITIAL * (int32_t)sizeof(ItemDef), 16, 0, "Item Defs");
        if (!ItemDefs) return nullptr;
        ItemDefAllocated = ITEM_DEFS_INITIAL;
        ItemDefCount = 1; // index 0 stays the "no item" entry
        memset(&ItemDefs[0], 0, sizeof ItemDefs[0]);
    }
    // Grows while one entry is still spare: with 50 allocated, the table is enlarged once 49 are
    // used.
    if (ItemDefCount + 1 >= ItemDefAllocated) {
        int32_t grown = ItemDefAllocated + ITEM_DEFS_GROW;
        ItemDef* moved = (ItemDef*)mem_Realloc(ItemDefs, grown * (int32_t)sizeof(ItemDef), 16);
        if (!moved) return nullptr;
        sys_ErrLogF("Items: item memory expanded, allocated %i, used %i", grown, ItemDefCount + 1);
        // The table may have moved, so ItemDef pointers taken before this call must be fetched
        // again.
        ItemDefs = moved;
        ItemDefAllocated = grown;
    }
    ItemDef* def = &ItemDefs[ItemDefCount++];
    memset(def, 0, sizeof *def);
    return def;
}
