// The ban lists: banned addresses (kept in "banned.txt" in the program's
// directory, read when the server starts, written whenever a ban is added
// and at program end) and banned player names (for this server run only).
// The join check asks both.
//
// "banned.txt": one line per address, LF line ends, the address as
// "%i.%i.%i.%i" right-aligned in 20 characters, three blanks, the quoted
// name: "           10.0.0.7   \"Brackenfox\"". Read back: four decimal
// numbers separated by '.', the name is the line's second word; a line
// with one word, or a name longer than 15 characters, stores the name "?".
#pragma once
#include <cstdint>

#define BANS_FILE "banned.txt"

enum
{
    BANS_MAX = 512, // addresses kept; a new one past that drops the oldest
    BAN_NAME = 16, // name bytes with the terminator
    BANS_LINE = 64, // bytes of a written line at most (terminator included)
};

// Entries in the ban lists.
int32_t bans_Count();
int32_t bans_AddressCount();
// Addresses are held as the network layer gives them: the first octet in
// the highest byte (127.0.0.1 is 0x7F000001).
// The address and name of entry i; -1
// when there is no such entry.
int32_t bans_AddressAt(int32_t i, uint32_t* address, char* name, int32_t nameCap);

// Adds an address ban (name may be null: "?"); a full list drops its oldest
// entry first. An address already banned only takes the new name. 0.
int32_t bans_AddAddress(uint32_t address, const char* name = nullptr);
// Removes an address ban: 0, or -1 when the address is not banned.
int32_t bans_RemoveAddress(uint32_t address);
// 0, or -1 when the list is full or the name empty.
int32_t bans_AddName(const char* name);
void bans_Clear();
// 1 when the IPv4 address is in the address list or the name (compared over
// its first 16 characters, letter case ignored) in the name list.
int32_t bans_IsBanned(uint32_t address, int32_t hasAddress, const char* name);

// "a.b.c.d" (each 0..255, nothing after): 0 and the address, else -1.
int32_t bans_ParseAddress(const char* text, uint32_t* address);
// "a.b.c.d" of an address (16 bytes hold every one).
void bans_FormatAddress(uint32_t address, char* out, int32_t cap);
// One line of "banned.txt": 1 when it added an entry, 0 for a blank or
// comment line, -1 for a line that names no address (dropped).
int32_t bans_ParseLine(const char* line);
// The whole text of a "banned.txt" (size bytes, need not be terminated):
// the entries added.
int32_t bans_ParseText(const char* text, int32_t size);
// Writes entry i's line (with its LF) into out: its length, or -1. The
// name's control characters and quotes are written as "?".
int32_t bans_FormatLine(int32_t i, char* out, int32_t cap);
// Server start: the list becomes the file's entries (empty when there is
// no file). Each line that names no address is passed over with a warning
// (standard error and the error log) naming the file and the line. The
// entries read.
int32_t bans_ReadFile(const char* name = BANS_FILE);
// Writes the address list whole (temporary file, then renamed over the old
// one): 0, or -1 when it could not be written (the old file stays).
int32_t bans_WriteFile(const char* name = BANS_FILE);
// Program end: writes "banned.txt" when the address list changed since it
// was last read or written; 0 when written or nothing to write, -1 when the
// file could not be written.
int bans_WriteIfAny();
