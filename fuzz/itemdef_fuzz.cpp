// "items.def" and "hparmdta.csv" through the keyed reader: any input leaves
// an array whose used count is within its allocation, every text field
// terminated, every list within its capacity; binding and the lookups then
// run over every record.
#include <cstdlib>
#include <cstring>

#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "world/classtag.h"
#include "world/itemdef.h"

static void Terminated(const char* field, size_t size)
{
    if (!memchr(field, 0, size)) abort();
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("items.def", data, size);
    item_LoadDefs(path.c_str(), DEFKEY_ITEMS);
    item_LoadHpArmour(path.c_str(), DEFKEY_ITEMS);
    if (ItemDefCount < 0 || ItemDefCount > ItemDefAllocated) abort();
    item_BindAll();
    for (int32_t i = 0; i < ItemDefCount; i++) {
        const ItemDef& d = ItemDefs[i];
        Terminated(d.name, sizeof d.name);
        Terminated(d.graphic, sizeof d.graphic);
        Terminated(d.ai_function, sizeof d.ai_function);
        Terminated(d.move_function, sizeof d.move_function);
        Terminated(d.ups_pfx, sizeof d.ups_pfx);
        for (const auto& s : d.soundloop)
            Terminated(s, sizeof s);
        for (const auto& p : d.addeweap_points)
            Terminated(p, sizeof p);
        for (const auto& fx : d.deathfx) {
            Terminated(fx.effect, sizeof fx.effect);
            Terminated(fx.node, sizeof fx.node);
        }
        if (!d.move_fn || !d.event_handler) abort();
        item_IndexByName(d.name);
        item_IndexById(d.id);
    }
    item_FreeDefs();
    return 0;
}
