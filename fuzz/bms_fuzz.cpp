// Mission-file reader: any input is refused with the world cleared, or read
// into pools whose used counts stay within their capacities, with every
// object bound to a definition of the array and every door part to a placed
// object; model set-up and the team counts then run over what was placed.
#include <cstdlib>
#include <cstring>

#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "mission/event.h"
#include "world/bms.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/world.h"

static const char kItems[]
    = "begin Nothing\r\nid 100000\r\nend\r\n"
      "begin Jeep\r\nid 101000\r\ntype vehicle\r\naddeweap A 101001\r\naddeweap B 101001\r\nend\r\n"
      "begin Gun\r\nid 101001\r\ntype object\r\nend\r\n"
      "begin Hut\r\nid 104000\r\ntype building\r\nnum_doors 30\r\nopen_rate 1\r\nend\r\n"
      "begin Soldier\r\nid 105000\r\ntype person\r\ndefault_aip\r\nend\r\n"
      "begin Way\r\nid 106005\r\ntype marker\r\nend\r\n";

static void CheckPool(const Dcb* pool, int32_t used, int32_t capacity)
{
    if (used < 0 || used > capacity) abort();
    for (int32_t i = 0; i < capacity; i++) {
        const Dcb& o = pool[i];
        if (i >= used && o.type_index) abort();
        if (o.type_index && (o.type_index >= ItemDefCount || o.def != &ItemDefs[o.type_index])) abort();
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz_ScratchDir();
    static bool once = false;
    if (!once) {
        std::string items = fuzz_WriteInput("items.def", (const uint8_t*)kItems, sizeof kItems - 1);
        item_LoadDefs(items.c_str(), 0);
        item_BindAll();
        if (ItemDefCount != 6 || dcb_AllocPools() != 0) abort();
        once = true;
    }
    (void)dir;
    std::string path = fuzz_WriteInput("m.bms", data, size);
    mission_CheckFile(path.c_str(), 1);
    if (world_ReadBms(path.c_str(), 1)) {
        CheckPool(OItems, OItemCount, DCB_OITEMS);
        CheckPool(MItems, MItemCount, DCB_MITEMS);
        CheckPool(DItems, DItemCount, DCB_DITEMS);
        CheckPool(MarkerItems, MarkerCount, DCB_MARKERS);
        if (DoorPartCount < 0 || DoorPartCount > DOOR_PARTS) abort();
        for (int32_t i = 0; i < DoorPartCount; i++)
            if (dcb_NetIndex(DoorParts[i].object) < 0) abort();
        for (int32_t i = 0; i < mission_BoxCount(); i++)
            for (int k = 0; k < 3; k++)
                if (mission_Box(i)->min[k] > mission_Box(i)->max[k]) abort();
        world_BindItemDefs();
        world_CountTeams();
        world_CountTeamAlive();
    } else if (MItemCount || OItemCount || DItemCount || MarkerCount
        || strcmp(mission_Name(), "No Name Loaded")) {
        abort();
    }
    world_Clear();
    event_Clear();
    return 0;
}
