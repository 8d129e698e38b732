// The network library's tracked allocator (every block keeps its tag and is
// listed, for diagnostics and for the leak checks of the tests) and its
// whole-file reader for the library's option files.
#pragma once
#include <cstdint>

enum : uint32_t { NETMEM_ZERO = 1 };

// size <= 0 becomes 1; flags NETMEM_ZERO clears the block. NULL on failure.
void* netmem_Alloc(int32_t size, uint32_t flags, const char* tag);
void netmem_Free(void* data);
// Blocks listed now, their bytes, and those with a given tag.
int32_t netmem_Count();
int64_t netmem_Bytes();
int32_t netmem_CountTagged(const char* tag);
// Program exit: frees every block still listed.
void netmem_FreeAll();

// The files the library reads are small: anything larger is refused.
enum : int32_t { NETFILE_MAX_SIZE = 1 << 20 };

struct NetFile
{
    // The whole file in a block tagged "file buffer (NetFile::Load)" (free it
    // with netmem_Free), with one extra zero byte after the data; NULL when
    // the file cannot be opened, is empty or too large, or the read is short.
    static void* Load(const char* path, int32_t* size);
};
// True when the path names an existing file that is not a folder.
int netfile_Exists(const char* path);
