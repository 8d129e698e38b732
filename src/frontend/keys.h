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
