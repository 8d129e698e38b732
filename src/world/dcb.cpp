#include "world/dcb.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"

Dcb* OItems;
Dcb* MItems;
Dcb* DItems;
Dcb* MarkerItems;
Dcb* ExtraItems;

static uint8_t* s_block;

int dcb_AllocPools()
{
    dcb_FreePools();
    // The start moves by up to 120 bytes from run to run, so that the pools do
    // not always share their cache alignment with the same other data.
    size_t offset = 8u * ((GetTickCount() / 4) % 16);
    size_t bytes = sizeof(Dcb) * (size_t)DCB_TOTAL;
    s_block = (uint8_t*)malloc(bytes + offset);
    if (!s_block) return -1;
    uint8_t* base = s_block + offset;
    memset(base, 0, bytes);
    // Dcb holds only int32 and bytes: a start 8-byte aligned from malloc's is fine.
    OItems = (Dcb*)base;
    MItems = OItems + DCB_OITEMS;
    DItems = MItems + DCB_MITEMS;
    MarkerItems = DItems + DCB_DITEMS;
    ExtraItems = MarkerItems + DCB_MARKERS;
    return 0;
}

void dcb_FreePools()
{
    free(s_block);
    s_block = nullptr;
    OItems = MItems = DItems = MarkerItems = ExtraItems = nullptr;
}

Dcb* dcb_ByNetIndex(int32_t index)
{
    if (!OItems || index < 0 || index >= DCB_TOTAL)
        return nullptr;
    return OItems + index;
}

int32_t dcb_NetIndex(const Dcb* object)
{
    if (!OItems || !object || object < OItems || object >= OItems + DCB_TOTAL)
        return -1;
    return (int32_t)(object - OItems);
}
