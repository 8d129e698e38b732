// "items.def" and "hparmdta.csv" through the keyed reader, and the same bytes
// as a loose "*.nsi" file read in folder mode: any input leaves an array
// whose used count is within its allocation, every text field terminated,
// every list within its capacity; binding and the lookups then run over
// every record.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "world/classtag.h"
#include "world/itemdef.h"

static void Terminated(const char* field, size_t size)
{
    if (!memchr(field, 0, size)) abort();
}

static void CheckDefs()
{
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
}

// A folder of the scratch area that holds the input as its only "*.nsi"
// file and no "items.def"; folder mode reads loose files from the working
// folder, so the reading runs from there.
static void ReadAsLooseFile(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz_ScratchDir() + "/nsi";
    mkdir(folder.c_str(), 0755);
    fuzz_WriteInput("nsi/input.nsi", data, size);
    char home[4096];
    if (!getcwd(home, sizeof home) || chdir(folder.c_str()) != 0) abort();
    int old = file_SetDirectoryMode(1);
    item_LoadDefs("items.def", DEFKEY_ITEMS);
    file_SetDirectoryMode(old);
    if (chdir(home) != 0) abort();
    CheckDefs();
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("items.def", data, size);
    item_LoadDefs(path.c_str(), DEFKEY_ITEMS);
    item_LoadHpArmour(path.c_str(), DEFKEY_ITEMS);
    CheckDefs();
    ReadAsLooseFile(data, size);
    return 0;
}
