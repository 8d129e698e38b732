// Two small containers on the runtime's general allocator (not the heaps):
// ByteBuffer, a growable byte array with a write position, and NodePool,
// fixed-size zero-filled nodes kept in one list until freed all at once.
#pragma once
#include <cstdint>

struct ByteBuffer
{
    uint8_t* data;  // capacity + 1 bytes (a zero may follow the data); NULL when capacity is 0
    int32_t capacity;
    int32_t size;
    int32_t position;  // may lie past size after a seek
    int32_t growStep;  // capacity grows in multiples of it
    char name[32];
    // Bytes held behind the capacity (at least capacity, plus the zero
    // after it). The memory grows by doubling, so long runs of writes cost
    // time in proportion to what they write; the capacity callers see still
    // grows in steps.
    int32_t reserved;
};

void bytebuf_Init(ByteBuffer* b);
void bytebuf_Setup(ByteBuffer* b, int32_t growStep, const char* name);
void bytebuf_Release(ByteBuffer* b);
uint8_t* bytebuf_GetData(ByteBuffer* b);
int32_t bytebuf_GetSize(const ByteBuffer* b);
void bytebuf_Truncate(ByteBuffer* b, int32_t n);
int32_t bytebuf_Seek(ByteBuffer* b, int mode, int32_t offset);
int bytebuf_Resize(ByteBuffer* b, int32_t capacity);
// Holds memory for `bytes` bytes of data ahead of the writes that will fill
// it (the capacity is unchanged). 0, or -1 when there is no such memory.
int bytebuf_Reserve(ByteBuffer* b, int32_t bytes);
int32_t bytebuf_Write(ByteBuffer* b, const void* bytes, int32_t count);
int32_t bytebuf_WriteU8(ByteBuffer* b, uint32_t value);
int32_t bytebuf_WriteU16(ByteBuffer* b, uint32_t value);
int32_t bytebuf_WriteU32(ByteBuffer* b, uint32_t value);
// An IEEE single, little-endian, as the file formats store their floats.
int32_t bytebuf_WriteF32(ByteBuffer* b, float value);
// Overwrites the 4 bytes at `at` with value, little-endian, leaving the size
// and the write position alone: for a header whose offsets are known only
// once the tables behind it are written. 0, or -1 when the 4 bytes do not
// lie inside the data.
int bytebuf_PatchU32(ByteBuffer* b, int32_t at, uint32_t value);
int32_t bytebuf_WriteString(ByteBuffer* b, const char* text);
// One line of a text file the game's key readers take: the formatted text
// (at most 1,023 characters; longer text is cut) and CR LF.
void bytebuf_WriteLine(ByteBuffer* b, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Every node starts with these two links, which belong to the pool.
struct PoolNode
{
    PoolNode* prev;
    PoolNode* next;
};

struct NodePool
{
    PoolNode* first;
    PoolNode* last;
    PoolNode* freeList;
    uint32_t nodeSize;
};

void nodepool_Init(NodePool* pool, uint32_t nodeSize);
// NULL when no memory can be had (the pool is unchanged then).
void* nodepool_Alloc(NodePool* pool);
void nodepool_FreeAll(NodePool* pool);
int32_t nodepool_Count(const NodePool* pool);
