#include "frontend/keys.h"

static int32_t s_keyListWrites;

int keys_LoadTables(int32_t deviceCover)
{
    return 0;
}

int keymap_WriteKeyList()
{
    s_keyListWrites++;
    return 0;
}

int32_t keymap_KeyListWrites()
{
    return s_keyListWrites;
}

KeyBinding DefaultBindings[KEY_BINDINGS];
int32_t DefaultBindingCount;
