// PFF archives: many small files (entries) in one file, named by short
// upper-case names, with a directory read once, sorted, and binary-searched.
// Entries flagged scrambled are restored with a running key while loading.
//
// File layout (little-endian uint32 words):
//   header:    header length (20), second word (0), entry count, record size
//              (at most 36), directory offset
//   records:   record-size bytes each from the directory offset; the first
//              record-size bytes of {flags, data offset, data size, unused,
//              name[20]}; missing trailing fields read as zero
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files/files.h"

struct ByteBuffer;

// The running key every scrambled entry starts from. Archives and game must
// agree on it, so pfftool and the readers both take it from here.
constexpr uint32_t PFF_SCRAMBLE_KEY = 0x5EC7A11Du;

enum {
    PFF_HEADER_LENGTH = 20,
    PFF_RECORD_MAX = 36,
    PFF_NAME_FIELD = 20,  // name bytes in a record, terminator included
    PFF_LOOKUP_MAX = 31,  // longer lookup names can never match
    PFF_FLAG_SCRAMBLED = 0x1,
};

struct PffEntry
{
    uint32_t flags;
    uint32_t dataOffset;
    uint32_t dataSize;
    uint32_t reserved;
    char name[PFF_NAME_FIELD];
};
static_assert(sizeof(PffEntry) == 36, "a directory record fills a 36-byte slot");

struct PffArchive
{
    int32_t handle;
    char path[128];
    uint32_t header[5];  // header length, second word, entry count, record size, directory offset
    PffEntry* entries;  // sorted by name
    PffEntry* current;
    int32_t position;  // within the current entry
    int32_t open;
    int32_t lastLoadedSize;
    int32_t notFound;
    // The archive file mapped while it is open, for whole-entry loads; no
    // view (the system would not map it) leaves them reading the file.
    PlatFileView view;
};

PffArchive* pff_Open(const char* path);
void pff_Close(PffArchive* archive);
int pff_FindEntry(const char* name, PffArchive* archive);
int pff_OpenEntry(const char* name, PffArchive* archive);
// Reads stop at the end of the current entry, so a reader never sees the
// bytes of the entry that follows it in the file.
int32_t pff_Read(void* buffer, int32_t count, PffArchive* archive);
int32_t pff_Seek(int32_t offset, int origin, PffArchive* archive);
void* pff_LoadEntry(const char* name, PffArchive* archive);
int32_t pff_LoadEntryInto(const char* name, void* buffer, PffArchive* archive);
// Bytes read as stored (no unscrambling): count, or fewer where the range
// runs past the entry's end; -1 when not found.
int32_t pff_LoadEntryRange(const char* name, void* buffer, int32_t offset, int32_t count, PffArchive* archive);
int32_t pff_EntrySize(const char* name, PffArchive* archive);
// The entry's size without making it current or logging a load; -1 when not
// found.
int32_t pff_PeekEntrySize(const char* name, PffArchive* archive);
int pff_CompareEntries(const PffEntry* a, const PffEntry* b);
int pff_CompareName(const char* name, const PffEntry* entry);
uint32_t pff_EntryCount(const PffArchive* archive);

// The scramble transform: before each byte the key is rotated left by 7 bits
// and the byte is XORed with its low 8 bits. It is its own inverse.
void pff_Scramble(void* data, size_t size, uint32_t key);

// ---- writer (pfftool and tests) ----
struct PffSourceEntry
{
    const char* name;  // at most 19 characters; stored upper-cased
    const void* data;  // the bytes, or NULL to have them read through `read`
    uint32_t size;
    uint32_t flags;  // PFF_FLAG_SCRAMBLED: stored scrambled with PFF_SCRAMBLE_KEY
    // With data NULL: puts count bytes from offset into buffer, front to
    // back a block at a time; 0, or -1 to stop the writing. The archive
    // writer then holds one block of the entry at a time.
    int (*read)(void* context, uint32_t offset, void* buffer, uint32_t count) = nullptr;
    void* context = nullptr;
};

// Builds a whole archive into out (cleared first). recordSize 16..36. 0, or
// -1 with a reason in err for a bad name, a duplicate or a bad record size.
int pff_BuildArchive(const PffSourceEntry* entries, int count, int recordSize, ByteBuffer* out, char* err,
                     size_t errCap);

// Where pff_WriteArchive sends the archive's bytes, in file order; put
// returns 0, or -1 to stop the writing.
struct PffSink
{
    int (*put)(void* context, const void* bytes, size_t count);
    void* context;
};

// The same archive as pff_BuildArchive, handed to a sink piece by piece
// (header, each entry's data, directory), so it is never held whole. 0, or
// -1 with a reason in err as pff_BuildArchive gives, or with err empty when
// the sink stopped or the archive would pass 4 GB.
int pff_WriteArchive(const PffSourceEntry* entries, int count, int recordSize, PffSink sink, char* err,
                     size_t errCap);
