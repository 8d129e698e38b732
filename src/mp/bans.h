// The address ban list "banned.txt". Least form until the multiplayer game is
// built: nobody can be banned yet, so the list stays empty.
#pragma once
#include <cstdint>

// Entries in the ban list.
int32_t bans_Count();
// Shutdown: writes "banned.txt" when bans exist; 0 when written or nothing to
// write, -1 when the file could not be written.
int bans_WriteIfAny();
