// Tagged heaps: the main heap ("[MEMMGR]"), TEMPMEM and SYSMEM, and private
// heaps made with the same allocator. Every block carries a 32-byte header
// with its heap, neighbours, size, tag and owner id.
//
// The header stays 32 bytes on a 64-bit build, because the dump formats
// ("32+%ld bytes"), the rounding and the accounting (used + free + 32 x chunks
// = arena) are built on it. So it holds no pointers: neighbours are 32-bit
// offsets into the arena (MEM_NONE at the ends), the heap is an index into the
// table of live heaps and the tag an index into the table of tag texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum : uint32_t {
    MEM_NONE = 0xFFFFFFFFu,  // no neighbour
    MEM_TAG_FREE = 0,  // tag index of a free chunk
    MEM_TAG_EMPTY = 1,  // tag index of the empty tag (blocks taken without one)
    MEM_MAX_HEAPS = 1024,  // live heaps at one time, program heaps included
};

struct ChunkHeader
{
    uint32_t heap;  // index of the owning heap in the live-heap table
    uint32_t prevAddr;  // arena offsets of the neighbours by address
    uint32_t nextAddr;
    uint32_t prevList;  // arena offsets of the neighbours in the used or free list
    uint32_t nextList;
    int32_t size;  // payload bytes after the header
    uint32_t tag;  // MEM_TAG_FREE: the chunk is free
    int32_t id;
};
static_assert(sizeof(ChunkHeader) == 32, "dumps, rounding and accounting count a 32-byte header");

struct fastmemmanager
{
    uint8_t* arena;  // page-aligned; NULL when the heap has no arena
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
    uint32_t slot;  // index in the live-heap table, stamped into every header
    // Where the free chunks are, kept outside the arena, for first fit and
    // a freed block's place in the free list without a walk. freeBits has a
    // bit per 32-byte step of the arena, set where a free chunk starts, and
    // above it levels of a bit per word of the level below that is not 0.
    // spanMax holds the largest free chunk starting in each 2 KB span (one
    // word of freeBits; -1 for none), then levels of maxima over 16 entries
    // each, up to a top level of 16 entries.
    uint64_t* freeBits;
    int32_t* spanMax;
    uint64_t* bitLevel[6];  // where each level starts in freeBits
    int32_t* maxLevel[8];  // where each level starts in spanMax
    uint32_t bitLevels;
    uint32_t maxTop;  // the top level's number (0: the spans are the top)
    int32_t freeLinksStale;  // the free chunks' list links are not written out yet
};

enum : uint32_t { MEM_STEP_SHIFT = 5, MEM_SPAN_SHIFT = 11 };  // 32-byte steps, 2 KB spans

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
// The dumps failures append (a refused allocation, a fatal exit) share one
// budget of bytes per run: a failure that repeats (a refused texture every
// frame) must not fill the disk. The dump that reaches the budget ends with
// MEM_DUMP_CUT_LINE; later ones write nothing. mem_ReleaseAll starts a new
// budget. Dumps asked for (fastmem_Dump, mem_DumpMainHeap) are not counted.
#define MEM_DUMP_APPEND_BUDGET (4 * 1024 * 1024)
#define MEM_DUMP_CUT_LINE "# dump cut short: this run's dumps reached their size limit"

// Looking inside a heap (reports, tests). fastmem_Header gives the header of a
// block of a live heap, NULL for anything else; fastmem_HeapOf its heap.
// fastmem_ChunkAt first writes out the free list's links (see below).
ChunkHeader* fastmem_Header(void* block);
fastmemmanager* fastmem_HeapOf(void* block);
// The free list's ends are kept as the heap changes; the links in the free
// chunks' headers are written when the list is read (dumps, walks,
// fastmem_ChunkAt). Code that reads them straight from the headers calls
// this first.
void fastmem_LinkFreeList(fastmemmanager* heap);
// The chunk at an arena offset; NULL for MEM_NONE or an offset that cannot
// hold a header inside the arena.
ChunkHeader* fastmem_ChunkAt(const fastmemmanager* heap, uint32_t offset);
// The text of a tag index: NULL for a free chunk, "?" for an unknown index.
const char* fastmem_TagText(uint32_t tag);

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
// Writes the walk report of the current heap to f.
void mem_WriteWalk(FILE* f);
void mem_DumpStatsToFile(const char* fileName);
void mem_DumpMainHeap(const char* fileName);
// The main heap appended to `fileName` from a failure path, within the budget.
void mem_DumpMainHeapOnFailure(const char* fileName);
int mem_CreateHeap(fastmemmanager* heap, int32_t masterId, int32_t size);
void mem_DestroyHeap(fastmemmanager* heap);
void* mem_HeapAlloc(fastmemmanager* heap, int32_t size, int align, int reserved, const char* tag);
int mem_HeapFree(fastmemmanager* heap, void* block);
void* mem_HeapRealloc(fastmemmanager* heap, void* block, int32_t newSize);

// The three program heaps and the current one, for tests and reports.
fastmemmanager* mem_MainHeap();
fastmemmanager* mem_TempHeap();
fastmemmanager* mem_SysHeap();
fastmemmanager* mem_CurrentHeap();
// Releases the three program heaps (tests; the game keeps them to the end)
// and renews the budget of appended dumps.
void mem_ReleaseAll();
