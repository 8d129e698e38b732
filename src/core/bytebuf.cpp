// ByteBuffer and NodePool (see bytebuf.h). Sizes are int32 as the records
// say; every sum that could pass INT32_MAX is checked and refused.
#include "core/bytebuf.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/str.h"

// Keeps a byte array that grows as it is written, and a linked list of zeroed nodes. The typed
// writers turn their value into bytes and pass them to bytebuf_Write, which works out the new
// capacity, has bytebuf_Resize provide it through Hold, then copies and moves the position. A
// buffer must be initialised first, since later calls free or reallocate the data pointer they
// find. Pool nodes are handed out singly and freed together.
void bytebuf_Init(ByteBuffer* b)
{
    memset(b, 0, sizeof *b);
    b->growStep = 1024;
}

void bytebuf_Setup(ByteBuffer* b, int32_t growStep, const char* name)
{
    // Frees what the buffer held, so the record must have been through bytebuf_Init or be zeroed.
    free(b->data);
    b->data = nullptr;
    b->capacity = b->size = b->position = b->reserved = 0;
    b->growStep = growStep < 1 ? 1 : growStep;
    str_Copy(b->name, sizeof b->name, name ? name : "");
}

// growStep and name survive, so the buffer can be filled again without another setup.
void bytebuf_Release(ByteBuffer* b)
{
    free(b->data);
    b->data = nullptr;
    b->capacity = b->size = b->position = b->reserved = 0;
}

uint8_t* bytebuf_GetData(ByteBuffer* b)
{
    return b->data;
}

int32_t bytebuf_GetSize(const ByteBuffer* b)
{
    return b->size;
}

void bytebuf_Truncate(ByteBuffer* b, int32_t n)
{
    if (n < 0)
        n = 0;
    if (n < b->size)
        b->size = n;
    // A position that a seek left past the data also comes back to its end here.
    if (b->position > b->size)
        b->position = b->size;
}

int32_t bytebuf_Seek(ByteBuffer* b, int mode, int32_t offset)
{
    int64_t base;
    switch (mode) {
    case 0: base = 0; break;
    case 1: base = b->position; break;
    case 2: base = b->size; break;
    default: return -1;
    }
    // The 64-bit sum cannot overflow: position 2,000,000,000 plus an equal offset is clamped to
    // INT32_MAX, and a negative result becomes 0.
    int64_t pos = base + offset;
    b->position = pos < 0 ? 0 : pos > INT32_MAX ? INT32_MAX : (int32_t)pos;
    return b->position;
}

// Makes the memory hold n bytes and the zero after them.
static int Hold(ByteBuffer* b, int32_t n)
{
    uint8_t* p = (uint8_t*)realloc(b->data, (size_t)n + 1);
    if (!p)
        return -1;
    // Stored only after success, because a failed realloc leaves the old block valid and still
    // owned by the buffer.
    b->data = p;
    b->reserved = n;
    return 0;
}

int bytebuf_Reserve(ByteBuffer* b, int32_t bytes)
{
    if (bytes < 0)
        return -1;
    if (bytes <= b->reserved || bytes == 0)
        return 0;
    return Hold(b, bytes);
}

int bytebuf_Resize(ByteBuffer* b, int32_t n)
{
    if (n < 0)
        return -1;
    if (n == b->capacity)
        return 0;
    if (n == 0) {
        bytebuf_Release(b);
        return 0;
    }
    if (n < b->capacity) {
        // Shrinking gives the memory back.
        if (Hold(b, n) < 0)
            return -1;
    } else if (n > b->reserved) {
        // Growing doubles the memory, so steps of any size add up to a
        // linear cost.
        int64_t want = (int64_t)b->reserved * 2;
        if (want < n)
            want = n;
        if (want > INT32_MAX)
            want = INT32_MAX;
        // If the doubled size cannot be had, the exact size is tried. With 2048 reserved, n = 3072
        // asks for 4096, so the next 1024-byte step needs no allocation.
        if (Hold(b, (int32_t)want) < 0 && Hold(b, n) < 0)
            return -1;
    }
    // Bytes past the old capacity read as zero, the one after the new too.
    int32_t keep = b->capacity < n ? b->capacity : n;
    // Growing from 1024 to 2048 clears offsets 1024 to 2048 inclusive; shrinking clears just the
    // byte at n.
    memset(b->data + keep, 0, (size_t)(n + 1 - keep));
    b->capacity = n;
    if (b->size > n)
        b->size = n;
    return 0;
}

// A refused write leaves data, size and position as they were. The source must not lie inside this
// buffer, whose memory may move before the copy.
int32_t bytebuf_Write(ByteBuffer* b, const void* bytes, int32_t count)
{
    if (!bytes)
        return -1;
    if (count < 0)
        count = 0;
    int64_t end = (int64_t)b->position + count;
    if (end > INT32_MAX)
        return -1;
    if (end > b->capacity) {
        int64_t step = b->growStep < 1 ? 1 : b->growStep;
        // Rounds up to whole steps: capacity 1024, step 1024 and end 3000 give (1976 + 1023) /
        // 1024 = 2 steps, so 3072.
        int64_t steps = (end - b->capacity + step - 1) / step;
        int64_t cap = b->capacity + steps * step;
        if (cap > INT32_MAX)
            cap = end;  // the last step would not fit in the record: grow to exactly what is needed
        if (bytebuf_Resize(b, (int32_t)cap) < 0)
            return -1;
    }
    if (b->position > b->size)  // a gap left by a seek reads as zero, even over truncated bytes
        memset(b->data + b->size, 0, (size_t)(b->position - b->size));
    if (count)
        memcpy(b->data + b->position, bytes, (size_t)count);
    if (end > b->size) {
        b->size = (int32_t)end;
        b->data[b->size] = 0;
        b->position = b->size;
    } else {
        b->position = (int32_t)end;
    }
    return count;
}

int32_t bytebuf_WriteU8(ByteBuffer* b, uint32_t value)
{
    uint8_t v = (uint8_t)value;
    return bytebuf_Write(b, &v, 1);
}

int32_t bytebuf_WriteU16(ByteBuffer* b, uint32_t value)
{
    uint8_t v[2];
    le_PutU16(v, (uint16_t)value);
    return bytebuf_Write(b, v, 2);
}

int32_t bytebuf_WriteU32(ByteBuffer* b, uint32_t value)
{
    uint8_t v[4];
    le_PutU32(v, value);
    return bytebuf_Write(b, v, 4);
}

int32_t bytebuf_WriteF32(ByteBuffer* b, float value)
{
    uint8_t v[4];
    le_PutF32(v, value);
    return bytebuf_Write(b, v, 4);
}

int bytebuf_PatchU32(ByteBuffer* b, int32_t at, uint32_t value)
{
    // Comparing with size - 4 avoids a sum that could overflow; with fewer than 4 bytes it is
    // negative and refuses every offset.
    if (at < 0 || at > b->size - 4)
        return -1;
    le_PutU32(b->data + at, value);
    return 0;
}

void bytebuf_WriteLine(ByteBuffer* b, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof text, fmt, ap);
    va_end(ap);
    bytebuf_Write(b, text, (int32_t)strlen(text));
    bytebuf_Write(b, "\r\n", 2);
}

int32_t bytebuf_WriteString(ByteBuffer* b, const char* text)
{
    if (!text)
        return -1;
    // The terminator is part of the data: "abc" adds 4 bytes, an empty text 1.
    size_t len = strlen(text) + 1;
    if (len > INT32_MAX)
        return -1;
    return bytebuf_Write(b, text, (int32_t)len);
}

// ---- NodePool ----

void nodepool_Init(NodePool* pool, uint32_t nodeSize)
{
    pool->first = pool->last = pool->freeList = nullptr;
    pool->nodeSize = nodeSize;
}

void* nodepool_Alloc(NodePool* pool)
{
    size_t size = pool->nodeSize < sizeof(PoolNode) ? sizeof(PoolNode) : pool->nodeSize;
    PoolNode* n = pool->freeList;
    if (n)
        pool->freeList = n->next;
    else if (!(n = (PoolNode*)malloc(size)))
        return nullptr;
    // Clears recycled memory too, and leaves next null as the tail of the list needs.
    memset(n, 0, size);
    n->prev = pool->last;
    if (pool->last)
        pool->last->next = n;
    else
        pool->first = n;
    pool->last = n;
    return n;
}

static void FreeChain(PoolNode* n)
{
    while (n) {
        PoolNode* next = n->next;
        free(n);
        n = next;
    }
}

void nodepool_FreeAll(NodePool* pool)
{
    // nodeSize stays, so the pool can be used again; pointers to its earlier nodes are dead.
    FreeChain(pool->first);
    FreeChain(pool->freeList);
    pool->first = pool->last = pool->freeList = nullptr;
}

int32_t nodepool_Count(const NodePool* pool)
{
    int32_t n = 0;
    for (const PoolNode* p = pool->first; p; p = p->next)
        n++;
    return n;
}
