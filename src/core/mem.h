// Tagged heaps: the main heap ("[MEMMGR]"), TEMPMEM and SYSMEM, and private
// heaps made with the same allocator. Every block carries a 32-byte header
// with its heap, neighbours, size, tag and owner id.
#pragma once
#include <cstddef>
#include <cstdint>

struct ChunkHeader
{
    struct fastmemmanager* heap;
    ChunkHeader* prevAddr;
    ChunkHeader* nextAddr;
    ChunkHeader* prevList;
    ChunkHeader* nextList;
    int32_t size;  // payload bytes after the header
    const char* tag;  // NULL: the chunk is free
    int32_t id;
};

struct fastmemmanager
{
    uint8_t* arena;
    uint32_t arenaSize;
    int32_t masterId;
    ChunkHeader* firstChunk;
    ChunkHeader* lastChunk;
    int32_t chunkCount;
    ChunkHeader* usedHead;
    ChunkHeader* usedTail;
    int32_t usedCount;
    int32_t usedBytes;
    ChunkHeader* freeHead;
    ChunkHeader* freeTail;
    int32_t freeCount;
    int32_t freeBytes;
    char dumpFile[32];
    int32_t allocCount;
};

enum { MEM_CHUNK_HEADER = 32, MEM_MASTER_ID = 0x1000000 };

// ---- allocator layer ----
int fastmem_Init(fastmemmanager* heap, int32_t size, int32_t masterId, const char* dumpFile);
void fastmem_Release(fastmemmanager* heap);
void* fastmem_Alloc(fastmemmanager* heap, int32_t size, const char* tag, int32_t id);
void fastmem_Free(void* block);
void* fastmem_Realloc(void* block, int32_t newSize);
void* fastmem_SetId(void* block, int32_t id);
void* fastmem_SetTag(void* block, const char* tag);
int fastmem_Dump(fastmemmanager* heap, const char* fileName, int append, const char* prefix);

// ---- front end ----
int mem_CreateMain();
int mem_CreateTemp();
int mem_CreateSys();
void* mem_AllocTagged(int32_t size, int align, int reserved, const char* tag);
void* mem_Alloc(int32_t size, int align);
void* mem_AllocTaggedId(int32_t size, int align, int reserved, const char* tag, int32_t id);
void* mem_TempAlloc(int32_t size);
void mem_TempFree(void* block);
void* mem_SysAlloc(int32_t size, const char* tag);
void mem_SysFree(void* block);
void* mem_Free(void* block);
void* mem_Realloc(void* block, int32_t newSize, int align);
void mem_SetTag(void* block, const char* tag);
void mem_SetId(void* block, int32_t id);
void mem_GetStats(int32_t* count, uint32_t* bytes, int32_t* gaps);
void mem_DumpStatsToFile(const char* fileName);
void mem_DumpMainHeap(const char* fileName);
int mem_CreateHeap(fastmemmanager* heap, int32_t masterId, int32_t size);
void mem_DestroyHeap(fastmemmanager* heap);
void* mem_HeapAlloc(fastmemmanager* heap, int32_t size, int align, int reserved, const char* tag);
int mem_HeapFree(fastmemmanager* heap, void* block);
void* mem_HeapRealloc(fastmemmanager* heap, void* block, int32_t newSize);

// The three program heaps, for tests and reports.
fastmemmanager* mem_MainHeap();
fastmemmanager* mem_TempHeap();
fastmemmanager* mem_SysHeap();
// Releases the three program heaps (tests; the game keeps them to the end).
void mem_ReleaseAll();
