// The world the device fuzz targets start from: the object pools, four item
// definitions (the third a satchel charge) and a client's role, so that the
// client-side readers run.
#pragma once
#include <cstring>

#include "core/netgame.h"
#include "weapons/round.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

inline ItemDef fuzz_DeviceDefs[4];

inline void fuzz_DeviceWorld()
{
    if (!OItems) dcb_AllocPools();
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    OItemCount = MItemCount = DItemCount = MarkerCount = 0;
    memset(fuzz_DeviceDefs, 0, sizeof fuzz_DeviceDefs);
    for (int32_t i = 1; i < 4; i++) fuzz_DeviceDefs[i].id = 6000 + i;
    item_BindClassHandlers("schl", &fuzz_DeviceDefs[2]);
    item_BindMoveClass("schl", &fuzz_DeviceDefs[2]);
    ItemDefs = fuzz_DeviceDefs;
    ItemDefCount = 4;
    for (int32_t i = 0; i < 4; i++) {
        OItems[i].type_index = 1;
        MItems[i].type_index = 1;
    }
    OItemCount = MItemCount = 4;
    round_ClearAll();
    NetGame = 1;
    LocalServer = 0;
    ServerHasPlayer = 0;
}
