// String tables: compiled files loaded whole and searched by section and key
// name, ignoring case. The loaded block keeps its offsets (nothing is turned
// into pointers); every offset is checked against the block at load time and
// every text, section and key name is known to end inside it.
//
// File layout (little-endian uint32 words):
//   0   first word (ours: "STB1")
//   4   directory offset
//   8   third word (ours: size of the file; overwritten with the checked
//       block size when loaded)
//   12  entry count N
//   16  N entry records of 16 bytes: word 0 = text offset, counted from
//       16 + 16 N; words 1-3 unused
//   ... texts, NUL-terminated
//   directory: section count S; S pairs {keys offset (counted from the
//   directory + 4), key count}; S section names; then the key names of all
//   sections, one after the other, in entry order.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;

struct TextEntry
{
    uint32_t textOffset;  // from the end of the entry records
    uint32_t unused[3];
};
static_assert(sizeof(TextEntry) == 16, "entry records are 16 bytes");

// The loaded block. Words are host order: the block is checked and read on
// little-endian machines only.
struct TextResource
{
    uint32_t magic;
    uint32_t dirOffset;
    uint32_t blockSize;  // set by the loader: bytes of the checked block
    uint32_t count;
};

enum { TEXT_OWNER_STARTUP = 0x1000 };

TextResource* text_LoadResource(const char* fileName, int32_t ownerId);
const TextEntry* text_Find(const TextResource* table, const char* section, const char* key);
const TextEntry* text_GetEntry(const TextResource* table, int32_t n);
const char* text_GetKeyName(const TextResource* table, int32_t n);
int32_t text_GetCount(const TextResource* table);
// The text of an entry of that table ("" for a NULL entry or table).
const char* text_EntryText(const TextResource* table, const TextEntry* entry);

// Checks a block holding a whole table and records its size in it. 0 when
// the table can be used, -1 when any offset, count or name is out of the
// block (the block must not be used then).
int text_CheckBlock(void* block, size_t size);

// ---- compiler (strtable tool and tests) ----
// Source: "[Section]" lines start sections; "key=text" lines add an entry
// (the key without surrounding blanks; the text exactly as written after the
// first "=", with \\ \n \r \t and \xHH escapes); blank lines and lines
// starting with ";" are skipped. Section names and keys take the same escapes
// (so "]" in a section name is \x5D, "=" in a key \x3D). CR LF or LF line
// ends. 0, or -1 with the line and reason in err.
int text_CompileSource(const char* source, size_t size, ByteBuffer* out, char* err, size_t errCap);
// Writes the source form of a checked table (CR LF line ends), escaping
// names and texts so that it compiles back to the same table. -1 for a table
// no source can give (an empty section or key name), with the entry in err.
int text_DumpSource(const TextResource* table, ByteBuffer* out, char* err = nullptr, size_t errCap = 0);
