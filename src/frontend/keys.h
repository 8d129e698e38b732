// The default key bindings: the remappable commands of the command table,
// taken at start-up from "def_keys.bin" when the program's folder has it, else
// from the command table itself. Pilots start from them and stored pilots are
// merged against them.
#pragma once
#include <cstddef>
#include <cstdint>

// One remappable command's inputs (64 bytes in profiles and "def_keys.bin").
enum
{
    KEY_BINDINGS = 190,
    KEY_BINDING_NAME = 34,
    KEY_BINDING_BYTES = 64
};
struct KeyBinding
{
    uint16_t commandId;
    uint16_t spare;
    int32_t row; // the command's row in the command table
    uint32_t flags;
    int32_t group;
    int32_t order;
    uint16_t baseKey;
    uint16_t modKey; // 16 = Shift
    uint16_t mouse, mouse2; // 1 left, 2 right, 16 middle, 1024 wheel up, 2048 wheel down
    uint8_t joy, joy2; // buttons 1..128, 129..132 the hat up, down, left, right
    char name[KEY_BINDING_NAME];
};

// The default bindings and their count (0..190).
extern KeyBinding DefaultBindings[KEY_BINDINGS];
extern int32_t DefaultBindingCount;

// "def_keys.bin" has the layout of the pilot file: a 16-byte head, then the
// first pilot record, whose binding count and bindings are all that is read.
enum
{
    DEFKEYS_HEAD = 16,
    DEFKEYS_RECORD = 25948,
    DEFKEYS_COUNT_AT = 13784, // in the record; the 190 bindings follow it
};
extern const char DefKeysFile[]; // "def_keys.bin"

// Start-up: the default bindings ("def_keys.bin", else the command table),
// then, with the keyboard device's cover flag set, its key list "zboard.key"
// over them. 0.
int keys_LoadTables(int32_t deviceCover);
// The defaults from the command table: every row with the binding flag, in
// row order, at most 190. The count.
int32_t keys_BuildDefaultsFromTable();
// The defaults from the bytes of a "def_keys.bin". 0, or -1 when the data is
// shorter than the head and a record (the defaults are then untouched). A
// count outside 0..190 is cut to that range and every name is terminated.
int keys_ReadDefKeys(const uint8_t* data, size_t size);
// A KeyBinding as its 64 bytes and back.
void keys_PutBinding(uint8_t* out, const KeyBinding* k);
void keys_GetBinding(const uint8_t* in, KeyBinding* k);
