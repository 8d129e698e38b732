// The helicopter's load-out files (".ldo"): keyed definition text naming
// what each hardpoint carries. After unscrambling, one line a store:
//   WPN_20MM <rounds>          the gun filled (the number is not used)
//   <position> <store word>    e.g. "EFAM_L1 WPN_HELLFIRE"
// Positions "BAY_L1" .. "BAY_R3" are the bay's (0..5), "EFAM_R1" ..
// "EFAM_R4" the stub wings' (6..13); store words "WPN_STINGER" (type 1),
// "WPN_HYDRA70" (3) and "WPN_HELLFIRE" (5). Names compare without regard to
// case. Any other line stops the reading: the file is refused whole.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int32_t
{
    LDO_POSITIONS = 14,
    // Lines of stores a file may hold: a file longer than this is no
    // load-out (each position needs one line; repeats are allowed).
    LDO_MAX_STORES = 32,
    LDO_WHY = 80,
    LDO_NAME = 16, // a mission names its load-out in 16 bytes
    LDO_MAX_BYTES = 4096, // a longer file is refused unread
};

struct LdoStore
{
    int32_t position; // 0..13
    int32_t type; // 1, 3 or 5
};

struct LdoFile
{
    int32_t gun; // 1: a "WPN_20MM" line
    int32_t storeCount;
    LdoStore stores[LDO_MAX_STORES];
    int32_t badLine; // 0: read whole; else the line that stopped it
    char why[LDO_WHY];
};

// "BAY_L1" -> 0 ... "EFAM_R4" -> 13; -1 for another word.
int32_t ldo_PositionByName(const char* name);
const char* ldo_PositionName(int32_t position); // null outside 0..13
// "WPN_STINGER" -> 1, "WPN_HYDRA70" -> 3, "WPN_HELLFIRE" -> 5; -1 else.
int32_t ldo_StoreByWord(const char* word);
const char* ldo_StoreWord(int32_t type); // null for another type

// Reads a file's bytes held in text (size + 1 bytes; the reader ends the
// last line in place): with key 0 plain CR LF text, with DEFKEY_LOADOUT a
// keyed file as stored. 0 read whole, 1 stopped (the line and the reason in
// badLine and why, as printable text; no store is kept). A file without a
// gun or store line (an empty one) and one whose last line has no CR LF (cut
// short) are refused as well.
int32_t ldo_ReadText(char* text, size_t size, uint32_t key, LdoFile* out);
// Reads "<name>.ldo" through the game's files with the load-out key: 0
// read whole, 1 stopped (also a file over LDO_MAX_BYTES), -1 no such file
// (or an empty or over-long name).
int32_t ldo_ReadFile(const char* name, LdoFile* out);
// The file's plain text (CR LF lines, in the order of the record): bytes
// written, -1 when cap is short or a store is not one a file can name.
int32_t ldo_WriteText(const LdoFile* in, char* out, size_t cap);
