// Pilot file reader: any "kvqplr.sav" leaves five pilots whose texts end
// inside their fields and whose bindings stay within the record, and the
// pilots write back out at the file's size.
#include "frontend/profile.h"

#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready;
    if (!ready) {
        // A few default bindings for the stored ones to merge against.
        DefaultBindingCount = 3;
        const char* names[3] = { "FIRE", "JUMP", "CROUCH" };
        for (int i = 0; i < 3; i++) {
            DefaultBindings[i].commandId = (uint16_t)(10 + i);
            memcpy(DefaultBindings[i].name, names[i], strlen(names[i]) + 1);
        }
        ready = true;
    }
    std::string path = fuzz_WriteInput("kvqplr.sav", data, size);
    profile_LoadFrom(path.c_str());
    for (const PilotProfile& p : Pilots) {
        if (strnlen(p.name, sizeof p.name) >= sizeof p.name || p.bindingCount != 3) abort();
        for (const auto& m : p.macros)
            if (strnlen(m, sizeof m) >= sizeof m) abort();
        WeaponListEntry list[PROFILE_WEAPONS];
        for (const auto& l : p.loadouts)
            if (profile_ExpandWeaponList(list, l, sizeof l) > PROFILE_WEAPONS) abort();
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, PROFILE_FILE_BYTES, "fuzz");
    if (profile_Format(&b) != 0) abort();
    bytebuf_Release(&b);
    return 0;
}
