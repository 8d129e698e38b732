// Key tables loaded at start-up. Least form until the key maps are built: the
// default key table "def_keys.bin" and the keyboard device's "zboard.key" are
// not read yet.
#pragma once
#include <cstdint>

// Loads the default key table and, with the keyboard device's cover flag set,
// its key map. 0.
int keys_LoadTables(int32_t deviceCover);
