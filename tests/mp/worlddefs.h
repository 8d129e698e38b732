// The worlds the join tests build in code: the object pools, an empty
// transfer state and item definitions for statics 100 to 109 and 5 (100 is
// definition 1), the moving item 6006, markers 6000 to 6011 and the people 1
// and 77 with AI data.
#pragma once
#include <cstdint>

#include "core/mem.h"
#include "mp/worldxfer.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// 0, or -1 when the pools or a definition cannot be made.
inline int32_t StartTestWorld()
{
    static const int32_t statics[] = { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 5 };
    static const int32_t moving[] = { 6006 };
    static const int32_t markers[] = { 6000, 6001, 6002, 6003, 6004, 6005, 6007, 6008, 6009, 6010, 6011 };
    static const int32_t people[] = { 1, 77 };
    if (dcb_AllocPools() != 0) return -1;
    xfer_Clear();
    if (mem_CreateMain() != 0) return -1;
    if (xfer_AddItemDefs(statics, 11, ITEM_OBJECT, 0) != 0) return -1;
    if (xfer_AddItemDefs(moving, 1, ITEM_VEHICLE, 0) != 0) return -1;
    if (xfer_AddItemDefs(markers, 11, ITEM_MARKER, 0) != 0) return -1;
    return xfer_AddItemDefs(people, 2, ITEM_PERSON, ITEMA_AIDATA);
}

inline void EndTestWorld()
{
    dcb_FreePools();
    item_FreeDefs();
    mem_ReleaseAll();
}
