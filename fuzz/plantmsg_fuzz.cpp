// The planting message as a client takes it: any input is dropped or makes
// the planted item in a moving-item slot; the slot's type is a definition and
// the in-use count covers it. A flying round of the message's type in the
// ring is turned into the item when the input names it.
#include <cstdlib>

#include "device_fuzz.h"
#include "fuzz_target.h"
#include "world/dev.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_DeviceWorld();
    // A satchel round in flight, owned by person 1.
    Orient at = {};
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = &OItems[1];
    l.weapon = round_NoSpread();
    const int32_t slot = round_Create(&l);
    if (slot == ROUND_NONE) abort();
    Dcb* r = &round_GetPool()[slot];
    r->type_index = 2;
    dcb_BindItemDef(r);
    r->think_timer = 100;
    if (dev_OnPlantMessage(data, (int32_t)size) != 0) {
        if (MItemCount != 4) abort();
        return 0;
    }
    PlantMessage m;
    if (dev_ReadPlant(data, (int32_t)size, &m) != 0) abort();
    Dcb* item = dcb_ByNetIndex(m.slot - 1);
    if (!item || item < MItems || item >= MItems + DCB_MITEMS) abort();
    if (item->type_index < 0 || item->type_index >= ItemDefCount) abort();
    if (MItemCount < (int32_t)(item - MItems) + 1) abort();
    return 0;
}
