// The developer's code dump ("/DUMP"): the machine code of the functions a
// list names, written to "%X.dmp" (the caller's value in hexadecimal) for
// comparing builds. The list is "<base>.cht": token lines whose first token
// is "function" or "data" (letter case ignored) name an entry by their second
// token; lines whose first token starts with "/" are comments. The names are
// looked up among the program's own function symbols (the crash reports'
// table), as they read demangled without their parameter list.
//
// The file, little-endian: u32 value, u32 count; count records of 272 bytes
// {char name[256] (zero-terminated), u32 start, u32 length, u32 offset of the
// code bytes in the file, u32 0}; then each entry's code bytes in record
// order. The start is the function's address within its module (its place in
// the module's own file, the same in every run); the length runs to the last
// RET byte (0xC3) before the next symbol.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteBuffer;

enum : uint32_t
{
    CODEDUMP_NAME = 256,
    CODEDUMP_HEADER = 8,
    CODEDUMP_RECORD = 272,
    CODEDUMP_ENTRIES_MAX = 4096, // a list longer than this is cut there
    CODEDUMP_CODE_MAX = 1u << 20, // bytes of one entry at most
};

// The game's own list and value: "kvlro.cht" gives "1020004.dmp".
#define CODEDUMP_BASE "kvlro"
enum : uint32_t
{
    CODEDUMP_BUILD = 0x01020004,
};

struct CodeDumpEntry
{
    char name[CODEDUMP_NAME];
    uint32_t start, length, offset;
    const uint8_t* code; // the writer's source; the reader points into the data
};

// Every entry with its code, offsets filled in as written. 0, -1 when the
// count or a length is over its limit.
int codedump_Write(ByteBuffer* out, uint32_t value, CodeDumpEntry* entries, uint32_t count);
// Reads a dump: the value, and up to `cap` entries whose code points into
// `data`. The count read, or -1 with the reason in `error`: shorter than its
// header or records, a count over the limit or the room given, a name that is
// not terminated, code bytes outside the file or over the limit.
int32_t codedump_Read(const uint8_t* data, size_t size, uint32_t* value, CodeDumpEntry* entries, uint32_t cap,
    char* error, size_t errorCap);
// Writes "%X.dmp" of the value from "<base>.cht" (temporary file, then
// renamed, only over a regular file). Nothing for an empty base or a missing
// list; names that are no function are left out. The entries written, or -1
// when the file could not be written.
int32_t sys_WriteCodeDump(const char* base, uint32_t value);
