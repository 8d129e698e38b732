// The ban lists: banned addresses and banned player names. Least form until
// the ban commands and "banned.txt" are built: entries are added by callers
// (the host's console, tests) and the join check asks them.
#pragma once
#include <cstdint>

// Entries in the ban lists.
int32_t bans_Count();
// Shutdown: writes "banned.txt" when bans exist; 0 when written or nothing to
// write, -1 when the file could not be written.
int bans_WriteIfAny();

enum { BANS_MAX = 256, BAN_NAME = 16 };
// 0, or -1 when the list is full.
int32_t bans_AddAddress(uint32_t address);
int32_t bans_AddName(const char* name);
void bans_Clear();
// 1 when the IPv4 address is in the address list or the name (compared over
// its first 16 characters, letter case ignored) in the name list.
int32_t bans_IsBanned(uint32_t address, int32_t hasAddress, const char* name);
