#include "weapons/heli.h"

#include "core/svclog.h"
#include "world/itemdef.h"

void heli_PrepareMission()
{
    for (int32_t id = HELI_FIRST_TYPE; id <= HELI_LAST_TYPE; id++)
        item_EnableById(id);
    item_EnableById(HELI_EXTRA_TYPE_A);
    item_EnableById(HELI_EXTRA_TYPE_B);
    svclog_Add("heli_PrepareMission");
}
