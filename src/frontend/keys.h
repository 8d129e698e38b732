// Key tables loaded at start-up and the key list the console's "SAVEKEYS"
// writes. Least form until the key maps are built: the default key table
// "def_keys.bin" and the keyboard device's "zboard.key" are not read yet, and
// the key list is not written.
#pragma once
#include <cstdint>

// Loads the default key table and, with the keyboard device's cover flag set,
// its key map. 0.
int keys_LoadTables(int32_t deviceCover);

// Writes the key list file. 0; the calls are counted (tests read them).
int keymap_WriteKeyList();
int32_t keymap_KeyListWrites();

// One remappable command's inputs (64 bytes in profiles and "def_keys.bin").
enum { KEY_BINDINGS = 190, KEY_BINDING_NAME = 34, KEY_BINDING_BYTES = 64 };
struct KeyBinding
{
    uint16_t commandId;
    uint16_t spare;
    int32_t row; // the command's row in the command table
    uint32_t flags;
    int32_t group;
    int32_t order;
    uint16_t baseKey;
    uint16_t modKey;
    uint16_t mouse, mouse2;
    uint8_t joy, joy2;
    char name[KEY_BINDING_NAME];
};

// The default bindings that pilots start from and are merged against. Until
// the key maps are read they are empty (count 0); tests fill them.
extern KeyBinding DefaultBindings[KEY_BINDINGS];
extern int32_t DefaultBindingCount;
