// Key list reader and default key table reader: any "userdef.key" read over
// the built-in defaults leaves every binding with its own command id and at
// most 190 of them; the same bytes read as a "def_keys.bin" leave a count in
// 0..190 and every command name ending inside its field; and the defaults
// write back out as a key list.
#include "frontend/keymap.h"

#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "soldiers/command.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready;
    static KeyBinding built[KEY_BINDINGS];
    static int32_t builtCount;
    if (!ready) {
        cmd_BuildTable();
        builtCount = keys_BuildDefaultsFromTable();
        memcpy(built, DefaultBindings, sizeof built);
        ready = true;
    }
    memcpy(DefaultBindings, built, sizeof built);
    DefaultBindingCount = builtCount;
    std::string path = fuzz_WriteInput("userdef.key", data, size);
    keymap_ReadKeyListFile(path.c_str());
    if (DefaultBindingCount != builtCount) abort();
    for (int32_t i = 0; i < KEY_BINDINGS; i++)
        if (DefaultBindings[i].commandId != built[i].commandId || DefaultBindings[i].row != built[i].row)
            abort();
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 16384, "fuzz");
    keymap_FormatKeyList(&b);
    bytebuf_Release(&b);

    if (keys_ReadDefKeys(data, size) == 0) {
        if (DefaultBindingCount < 0 || DefaultBindingCount > KEY_BINDINGS) abort();
        for (const KeyBinding& k : DefaultBindings)
            if (strnlen(k.name, sizeof k.name) >= sizeof k.name) abort();
        // A table from any file still writes as a list.
        bytebuf_Init(&b);
        bytebuf_Setup(&b, 16384, "fuzz");
        keymap_FormatKeyList(&b);
        bytebuf_Release(&b);
    }
    return 0;
}
