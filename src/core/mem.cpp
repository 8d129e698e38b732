// The chunk allocator and the program's heaps.
//
// A heap is one arena reserved and committed once; chunks follow each other
// through it, each a 32-byte header and its payload. Every chunk is on the
// address list and on exactly one of the used list (order of taking) and the
// free list (address order, so first fit reuses low addresses first). Freed
// chunks merge with free neighbours at once, so no two free chunks touch.
//
// The free chunks are indexed outside the arena (see fastmemmanager): a bit
// marks where each free chunk starts and a tree of maxima over 2 KB spans
// holds the largest free chunk below each node. A request descends the tree
// once to the lowest span holding a chunk large enough; a freed block learns
// from the bits whether its neighbours are free. Both take a time bounded by
// the tree's depth, whatever the number of chunks. The free list's order is
// the bits' order, so its links are written into the headers only when
// something reads them (see fastmem_LinkFreeList).
#include "core/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/str.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

static const char kDumpFile[] = "_fastmem.txt";
static const char kDumpPrefix[] = "    ";
static const char kEmptyTag[] = "";
static const int32_t kDefaultHeapSize = 0xF00000;  // 15 MiB when the settings give 0

// ---- live heaps ----------------------------------------------------------
// A header names its heap by slot; a released heap's slot is emptied, so a
// stale block of it no longer reaches any record.
static fastmemmanager* g_heaps[MEM_MAX_HEAPS];

static int heapSlotOf(const fastmemmanager* heap)
{
    for (uint32_t i = 0; i < MEM_MAX_HEAPS; i++)
        if (g_heaps[i] == heap)
            return (int)i;
    return -1;
}

// ---- tag texts -----------------------------------------------------------
// Tags are program texts (literals), interned by address: index 0 is "free",
// index 1 the empty tag. The table only grows; it lives as long as the process.
static std::vector<const char*> g_tags = { nullptr, kEmptyTag };
static std::vector<uint32_t> g_tagHash;  // open addressing: 0 empty, else tag index
static const char* g_lastTag = kEmptyTag;
static uint32_t g_lastTagIndex = MEM_TAG_EMPTY;

static size_t tagBucket(const char* tag, size_t mask)
{
    uint64_t h = (uint64_t)(uintptr_t)tag * 0x9E3779B97F4A7C15ull;
    return (size_t)(h >> 29) & mask;
}

static void tagHashInsert(uint32_t index)
{
    size_t mask = g_tagHash.size() - 1;
    size_t b = tagBucket(g_tags[index], mask);
    while (g_tagHash[b])
        b = (b + 1) & mask;
    g_tagHash[b] = index;
}

static uint32_t tagIntern(const char* tag)
{
    if (!tag || tag == kEmptyTag)
        return MEM_TAG_EMPTY;
    if (tag == g_lastTag)
        return g_lastTagIndex;
    if (!g_tagHash.empty()) {
        size_t mask = g_tagHash.size() - 1;
        for (size_t b = tagBucket(tag, mask); g_tagHash[b]; b = (b + 1) & mask) {
            if (g_tags[g_tagHash[b]] == tag) {
                g_lastTag = tag;
                g_lastTagIndex = g_tagHash[b];
                return g_lastTagIndex;
            }
        }
    }
    uint32_t index = (uint32_t)g_tags.size();
    g_tags.push_back(tag);
    if (g_tags.size() * 2 > g_tagHash.size()) {
        g_tagHash.assign(g_tagHash.empty() ? 256 : g_tagHash.size() * 2, 0);
        for (uint32_t i = 2; i < g_tags.size(); i++)
            tagHashInsert(i);
    } else {
        tagHashInsert(index);
    }
    g_lastTag = tag;
    g_lastTagIndex = index;
    return index;
}

static inline uint32_t tagIndex(const char* tag)
{
    return tag == g_lastTag ? g_lastTagIndex : tagIntern(tag);
}

const char* fastmem_TagText(uint32_t tag)
{
    if (tag == MEM_TAG_FREE)
        return nullptr;
    return tag < g_tags.size() ? g_tags[tag] : "?";
}

// ---- chunks and lists ----------------------------------------------------
static ChunkHeader* chunkAt(const fastmemmanager* heap, uint32_t offset)
{
    return offset == MEM_NONE ? nullptr : (ChunkHeader*)(heap->arena + offset);
}

static uint32_t offsetOf(const fastmemmanager* heap, const ChunkHeader* c)
{
    return c ? (uint32_t)((const uint8_t*)c - heap->arena) : MEM_NONE;
}

// A link read back from a header is trusted only when it can hold a header:
// on a 32-byte step and wholly inside the arena.
static int linkValid(const fastmemmanager* heap, uint32_t offset)
{
    return offset == MEM_NONE
        || (offset % MEM_CHUNK_HEADER == 0 && heap->arenaSize >= MEM_CHUNK_HEADER
            && offset <= heap->arenaSize - MEM_CHUNK_HEADER);
}

ChunkHeader* fastmem_ChunkAt(const fastmemmanager* heap, uint32_t offset)
{
    if (!heap || !heap->arena)
        return nullptr;
    // Whoever looks at headers may follow the free list.
    fastmem_LinkFreeList(const_cast<fastmemmanager*>(heap));
    if (offset == MEM_NONE || !linkValid(heap, offset))
        return nullptr;
    return chunkAt(heap, offset);
}

static uint8_t* payloadOf(ChunkHeader* c)
{
    return (uint8_t*)c + MEM_CHUNK_HEADER;
}

// One past the chunk's payload, where the next chunk by address begins.
static uint8_t* chunkEnd(ChunkHeader* c)
{
    return payloadOf(c) + c->size;
}

// ---- free-chunk index ----------------------------------------------------
// Free chunks never touch and a used chunk is at least 96 bytes, so a 2 KB
// span (one word of freeBits) holds at most 13 free chunk starts, and most
// spans hold none or one.
static uint32_t stepOf(uint32_t offset)
{
    return offset >> MEM_STEP_SHIFT;
}

static uint32_t spanOf(uint32_t offset)
{
    return offset >> MEM_SPAN_SHIFT;
}

static ChunkHeader* chunkAtStep(const fastmemmanager* heap, uint32_t step)
{
    return (ChunkHeader*)(heap->arena + ((size_t)step << MEM_STEP_SHIFT));
}

static uint64_t* bitLevel(const fastmemmanager* heap, uint32_t level)
{
    return heap->bitLevel[level];
}

static int32_t* maxLevel(const fastmemmanager* heap, uint32_t level)
{
    return heap->maxLevel[level];
}

static bool stepIsFree(const fastmemmanager* heap, uint32_t step)
{
    return heap->freeBits[step >> 6] >> (step & 63) & 1;
}

// Marks a free chunk start; each level above marks its words that are not 0.
static void bitsSet(fastmemmanager* heap, uint32_t step)
{
    for (uint32_t k = 0; k < heap->bitLevels; k++, step >>= 6) {
        uint64_t* word = bitLevel(heap, k) + (step >> 6);
        uint64_t was = *word;
        *word = was | 1ull << (step & 63);
        if (was)
            return;
    }
}

static void bitsClear(fastmemmanager* heap, uint32_t step)
{
    for (uint32_t k = 0; k < heap->bitLevels; k++, step >>= 6) {
        uint64_t* word = bitLevel(heap, k) + (step >> 6);
        *word &= ~(1ull << (step & 63));
        if (*word)
            return;
    }
}

// The lowest free chunk start at or after `step`; MEM_NONE when none. Every
// level has a zero word past its end, so a search may look one word beyond.
static uint32_t bitsNext(const fastmemmanager* heap, uint32_t step)
{
    uint32_t k = 0;
    for (;; k++) {
        uint64_t m = bitLevel(heap, k)[step >> 6] & ~0ull << (step & 63);
        if (m) {
            step = (step & ~63u) + (uint32_t)__builtin_ctzll(m);
            break;
        }
        if (k + 1 == heap->bitLevels)
            return MEM_NONE;
        step = (step >> 6) + 1;
    }
    while (k-- > 0)
        step = (step << 6) + (uint32_t)__builtin_ctzll(bitLevel(heap, k)[step]);
    return step;
}

// The highest free chunk start before `step`; MEM_NONE when none.
static uint32_t bitsPrev(const fastmemmanager* heap, uint32_t step)
{
    uint32_t k = 0;
    for (;; k++) {
        if (step == 0)
            return MEM_NONE;
        step--;
        uint64_t m = bitLevel(heap, k)[step >> 6] & ~0ull >> (63 - (step & 63));
        if (m) {
            step = (step & ~63u) + 63 - (uint32_t)__builtin_clzll(m);
            break;
        }
        if (k + 1 == heap->bitLevels)
            return MEM_NONE;
        step >>= 6;
    }
    while (k-- > 0)
        step = (step << 6) + 63 - (uint32_t)__builtin_clzll(bitLevel(heap, k)[step]);
    return step;
}

// The first of 16 entries that is at least `least` (> INT32_MIN); 16 when
// there is none.
static uint32_t groupFirstAtLeast(const int32_t* group, int32_t least)
{
#if defined(__SSE2__)
    __m128i below = _mm_set1_epi32(least - 1);
    const __m128i* g = (const __m128i*)group;
    __m128i a = _mm_cmpgt_epi32(_mm_load_si128(g), below);
    __m128i b = _mm_cmpgt_epi32(_mm_load_si128(g + 1), below);
    __m128i c = _mm_cmpgt_epi32(_mm_load_si128(g + 2), below);
    __m128i d = _mm_cmpgt_epi32(_mm_load_si128(g + 3), below);
    uint32_t mask = (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    return mask ? (uint32_t)__builtin_ctz(mask) : 16;
#else
    for (uint32_t i = 0; i < 16; i++)
        if (group[i] >= least)
            return i;
    return 16;
#endif
}

static int32_t groupMax(const int32_t* group)
{
#if defined(__SSE2__)
    const __m128i* g = (const __m128i*)group;
    auto max = [](__m128i a, __m128i b) {
        __m128i bigger = _mm_cmpgt_epi32(b, a);
        return _mm_or_si128(_mm_and_si128(bigger, b), _mm_andnot_si128(bigger, a));
    };
    __m128i m = max(max(_mm_load_si128(g), _mm_load_si128(g + 1)), max(_mm_load_si128(g + 2), _mm_load_si128(g + 3)));
    m = max(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = max(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
#else
    int32_t m = group[0];
    for (int i = 1; i < 16; i++)
        m = group[i] > m ? group[i] : m;
    return m;
#endif
}

// A free chunk of `size` bytes starts in the span (or grew to that size).
static void maxRaise(fastmemmanager* heap, uint32_t span, int32_t size)
{
    for (uint32_t k = 0; k <= heap->maxTop; k++, span >>= 4) {
        int32_t* entry = maxLevel(heap, k) + span;
        if (*entry >= size)
            return;
        *entry = size;
    }
}

// The largest free chunk starting in the span, read from the headers; -1
// when none starts there.
static int32_t spanLargest(const fastmemmanager* heap, uint32_t span)
{
    int32_t m = -1;
    for (uint64_t b = heap->freeBits[span]; b; b &= b - 1) {
        int32_t size = chunkAtStep(heap, (span << 6) + (uint32_t)__builtin_ctzll(b))->size;
        m = size > m ? size : m;
    }
    return m;
}

// The span's largest free chunk is now `value` (-1: none); every level
// above holds the exact maximum of the entries under it.
static void maxSet(fastmemmanager* heap, uint32_t span, int32_t value)
{
    int32_t* entry = maxLevel(heap, 0) + span;
    int32_t old = *entry;
    if (value >= old) {
        if (value > old)
            maxRaise(heap, span, value);
        return;
    }
    *entry = value;
    for (uint32_t k = 0; k < heap->maxTop; k++, span >>= 4) {
        int32_t* parent = maxLevel(heap, k + 1) + (span >> 4);
        if (*parent != old)
            return;  // another entry holds the maximum
        int32_t m = groupMax(maxLevel(heap, k) + (span & ~15u));
        if (m == old)
            return;
        *parent = m;
    }
}

// A free chunk of `size` bytes left the span or shrank; the span's entry is
// recounted when that chunk was its largest (a chunk of the span may have
// grown first, in a merge).
static void maxLower(fastmemmanager* heap, uint32_t span, int32_t size)
{
    if (size < maxLevel(heap, 0)[span])
        return;
    maxSet(heap, span, heap->freeBits[span] ? spanLargest(heap, span) : -1);
}

// The lowest free chunk of at least `size` payload bytes: a descent of the
// tree of maxima to the lowest span holding one, then that span's chunks.
static ChunkHeader* firstFit(fastmemmanager* heap, int32_t size)
{
    // The lowest free chunk, when it fits, is the answer without a search.
    if (heap->freeHead && heap->freeHead->size >= size)
        return heap->freeHead;
    if (!heap->spanMax)
        return nullptr;
    uint32_t i = 0;
    for (uint32_t k = heap->maxTop + 1; k-- > 0;) {
        uint32_t j = groupFirstAtLeast(maxLevel(heap, k) + 16 * i, size);
        if (j == 16)
            return nullptr;
        i = 16 * i + j;
    }
    for (uint64_t b = heap->freeBits[i]; b; b &= b - 1) {
        ChunkHeader* c = chunkAtStep(heap, (i << 6) + (uint32_t)__builtin_ctzll(b));
        if (c->size >= size)
            return c;
    }
    return nullptr;  // a span's entry is exact: not reached
}

// ---- lists -----------------------------------------------------------------
// The used list is kept in the headers as blocks come and go. The free list
// is the free chunks in address order, which the index already holds: its
// ends are kept in the heap record, and the links in the free chunks'
// headers are written out when something reads them (fastmem_LinkFreeList).

// Appends c at the tail of the used list.
static void usedAppend(fastmemmanager* heap, ChunkHeader* c, uint32_t at)
{
    ChunkHeader* tail = heap->usedTail;
    c->prevList = tail ? (uint32_t)((uint8_t*)tail - heap->arena) : MEM_NONE;
    c->nextList = MEM_NONE;
    if (tail)
        tail->nextList = at;
    else
        heap->usedHead = c;
    heap->usedTail = c;
    heap->usedCount++;
    heap->usedBytes += c->size;
}

static void usedUnlink(fastmemmanager* heap, ChunkHeader* c)
{
    uint32_t prev = c->prevList, next = c->nextList;
    if (prev != MEM_NONE)
        chunkAt(heap, prev)->nextList = next;
    else
        heap->usedHead = chunkAt(heap, next);
    if (next != MEM_NONE)
        chunkAt(heap, next)->prevList = prev;
    else
        heap->usedTail = chunkAt(heap, prev);
    heap->usedCount--;
    heap->usedBytes -= c->size;
}

void fastmem_LinkFreeList(fastmemmanager* heap)
{
    if (!heap || !heap->freeLinksStale)
        return;
    heap->freeLinksStale = 0;
    uint32_t prev = MEM_NONE;
    for (uint32_t step = bitsNext(heap, 0); step != MEM_NONE; step = bitsNext(heap, step + 1)) {
        uint32_t at = step << MEM_STEP_SHIFT;
        ChunkHeader* c = chunkAt(heap, at);
        c->prevList = prev;
        if (prev != MEM_NONE)
            chunkAt(heap, prev)->nextList = at;
        prev = at;
    }
    if (prev != MEM_NONE)
        chunkAt(heap, prev)->nextList = MEM_NONE;
}

// Free chunk c (at offset `at`, c->size bytes) joins the free chunks.
static void freeAdd(fastmemmanager* heap, ChunkHeader* c, uint32_t at)
{
    heap->freeCount++;
    heap->freeBytes += c->size;
    heap->freeLinksStale = 1;
    bitsSet(heap, stepOf(at));
    maxRaise(heap, spanOf(at), c->size);
    if (!heap->freeHead || c < heap->freeHead)
        heap->freeHead = c;
    if (!heap->freeTail || c > heap->freeTail)
        heap->freeTail = c;
}

// Free chunk c leaves the free chunks; `size` is the size the index knows
// it by.
static void freeRemove(fastmemmanager* heap, ChunkHeader* c, uint32_t at, int32_t size)
{
    heap->freeCount--;
    heap->freeBytes -= size;
    heap->freeLinksStale = 1;
    uint32_t step = stepOf(at);
    bitsClear(heap, step);
    maxLower(heap, spanOf(at), size);
    if (c == heap->freeHead) {
        uint32_t next = bitsNext(heap, step);
        heap->freeHead = next == MEM_NONE ? nullptr : chunkAtStep(heap, next);
    }
    if (c == heap->freeTail) {
        uint32_t prev = bitsPrev(heap, step);
        heap->freeTail = prev == MEM_NONE ? nullptr : chunkAtStep(heap, prev);
    }
}

// Free chunk `to` (to->size bytes, at toAt) takes the place of free chunk
// `from` (known by fromSize, at fromAt), with no free chunk between them.
static void freeMove(fastmemmanager* heap, ChunkHeader* from, uint32_t fromAt, int32_t fromSize, ChunkHeader* to,
                     uint32_t toAt)
{
    heap->freeLinksStale = 1;
    uint32_t fromStep = stepOf(fromAt), toStep = stepOf(toAt);
    uint32_t span = spanOf(fromAt), toSpan = spanOf(toAt);
    uint64_t* bits = heap->freeBits;
    if (span == toSpan) {
        bits[span] = (bits[span] & ~(1ull << (fromStep & 63))) | 1ull << (toStep & 63);
        if (to->size < fromSize)
            maxLower(heap, span, fromSize);
        else
            maxRaise(heap, span, to->size);
    } else {
        bitsSet(heap, toStep);
        bitsClear(heap, fromStep);
        maxLower(heap, span, fromSize);
        maxRaise(heap, toSpan, to->size);
    }
    if (heap->freeHead == from)
        heap->freeHead = to;
    if (heap->freeTail == from)
        heap->freeTail = to;
}

// The chunk after c by address now begins at `next` (MEM_NONE: c ends the
// arena).
static void linkNextAddr(fastmemmanager* heap, ChunkHeader* c, uint32_t at, uint32_t next)
{
    c->nextAddr = next;
    if (next != MEM_NONE)
        chunkAt(heap, next)->prevAddr = at;
    else
        heap->lastChunk = c;
}

// The old header of an absorbed chunk is payload now; a stray free of it
// finds no heap and does nothing.
static void retireHeader(ChunkHeader* gone)
{
    gone->tag = MEM_TAG_FREE;
    gone->heap = MEM_NONE;
    gone->prevList = gone->nextList = MEM_NONE;
}

// Cuts used chunk c after `size` payload bytes; the rest (which must hold a
// header and at least one byte) becomes a used chunk with c's tag and id,
// right after c on the address list and the used list.
static void fastmem_Split(fastmemmanager* heap, ChunkHeader* c, int32_t size)
{
    ChunkHeader* rest = (ChunkHeader*)(payloadOf(c) + size);
    uint32_t at = offsetOf(heap, c), restAt = offsetOf(heap, rest);
    rest->heap = heap->slot;
    rest->size = c->size - size - MEM_CHUNK_HEADER;
    rest->tag = c->tag;
    rest->id = c->id;
    rest->prevAddr = at;
    linkNextAddr(heap, rest, restAt, c->nextAddr);
    c->nextAddr = restAt;
    heap->chunkCount++;
    heap->usedBytes -= c->size - size;
    c->size = size;

    rest->prevList = at;
    rest->nextList = c->nextList;
    if (ChunkHeader* next = chunkAt(heap, c->nextList))
        next->prevList = restAt;
    else
        heap->usedTail = rest;
    c->nextList = restAt;
    heap->usedCount++;
    heap->usedBytes += rest->size;
}

// Absorbs used chunk `gone`, the chunk right after used chunk `keep`.
static void fastmem_Merge(fastmemmanager* heap, ChunkHeader* keep, ChunkHeader* gone)
{
    usedUnlink(heap, gone);
    linkNextAddr(heap, keep, offsetOf(heap, keep), gone->nextAddr);
    heap->chunkCount--;
    keep->size += gone->size + MEM_CHUNK_HEADER;
    heap->usedBytes += gone->size + MEM_CHUNK_HEADER;
    retireHeader(gone);
}

static void fastmem_MarkUsed(fastmemmanager* heap, ChunkHeader* c, uint32_t tag, int32_t id)
{
    uint32_t at = offsetOf(heap, c);
    freeRemove(heap, c, at, c->size);
    c->tag = tag;
    c->id = id;
    usedAppend(heap, c, at);
}

// Frees used chunk c: it joins the free chunk below it, takes the place of
// the free chunk above it, or becomes a free chunk of its own, and free
// neighbours merge into the lowest of them.
static void fastmem_MarkFree(fastmemmanager* heap, ChunkHeader* c)
{
    uint8_t* arena = heap->arena;
    uint32_t at = (uint32_t)((uint8_t*)c - arena);
    uint32_t prevAddr = c->prevAddr, nextAddr = c->nextAddr;
    bool belowFree = prevAddr != MEM_NONE && stepIsFree(heap, stepOf(prevAddr));
    bool aboveFree = nextAddr != MEM_NONE && stepIsFree(heap, stepOf(nextAddr));
    ChunkHeader* below = (ChunkHeader*)(arena + prevAddr);
    ChunkHeader* above = (ChunkHeader*)(arena + nextAddr);
    // Start loading every header the change will write, all at once.
    if (c->prevList != MEM_NONE)
        __builtin_prefetch(arena + c->prevList, 1);
    if (c->nextList != MEM_NONE)
        __builtin_prefetch(arena + c->nextList, 1);
    if (belowFree)
        __builtin_prefetch(below, 1);
    if (aboveFree)
        __builtin_prefetch(above, 1);

    usedUnlink(heap, c);
    c->tag = MEM_TAG_FREE;
    int32_t size = c->size;
    if (belowFree) {
        int32_t grown = below->size + size + MEM_CHUNK_HEADER;
        heap->freeBytes += size + MEM_CHUNK_HEADER;
        heap->chunkCount--;
        retireHeader(c);
        if (aboveFree) {
            int32_t aboveSize = above->size;
            grown += aboveSize + MEM_CHUNK_HEADER;
            linkNextAddr(heap, below, prevAddr, above->nextAddr);
            heap->chunkCount--;
            freeRemove(heap, above, nextAddr, aboveSize);
            heap->freeBytes += aboveSize + MEM_CHUNK_HEADER;
            retireHeader(above);
        } else {
            linkNextAddr(heap, below, prevAddr, nextAddr);
        }
        below->size = grown;
        maxRaise(heap, spanOf(prevAddr), grown);
        return;
    }
    if (aboveFree) {
        int32_t aboveSize = above->size;
        c->size = size + aboveSize + MEM_CHUNK_HEADER;
        linkNextAddr(heap, c, at, above->nextAddr);
        heap->chunkCount--;
        heap->freeBytes += size + MEM_CHUNK_HEADER;
        freeMove(heap, above, nextAddr, aboveSize, c, at);
        retireHeader(above);
        return;
    }
    freeAdd(heap, c, at);
}

// Takes the lowest `size` payload bytes of free chunk c for a block; a rest
// that can hold a header and a byte becomes a free chunk in c's place, else
// the block keeps the surplus.
static void takeFree(fastmemmanager* heap, ChunkHeader* c, int32_t size)
{
    uint8_t* arena = heap->arena;
    uint32_t at = (uint32_t)((uint8_t*)c - arena);
    int32_t was = c->size;
    if ((int64_t)was - size - MEM_CHUNK_HEADER <= 0) {
        freeRemove(heap, c, at, was);
        return;
    }
    uint32_t restAt = at + MEM_CHUNK_HEADER + (uint32_t)size;
    ChunkHeader* rest = (ChunkHeader*)(arena + restAt);
    rest->heap = heap->slot;
    rest->prevAddr = at;
    rest->size = was - size - MEM_CHUNK_HEADER;
    rest->tag = MEM_TAG_FREE;
    rest->id = c->id;
    linkNextAddr(heap, rest, restAt, c->nextAddr);
    c->nextAddr = restAt;
    c->size = size;
    heap->chunkCount++;
    heap->freeBytes -= size + MEM_CHUNK_HEADER;
    freeMove(heap, c, at, was, rest, restAt);
}

ChunkHeader* fastmem_Header(void* block)
{
    if (!block)
        return nullptr;
    ChunkHeader* c = (ChunkHeader*)((uint8_t*)block - MEM_CHUNK_HEADER);
    if (c->heap >= MEM_MAX_HEAPS || !g_heaps[c->heap])
        return nullptr;
    const fastmemmanager* heap = g_heaps[c->heap];
    uintptr_t offset = (uintptr_t)c - (uintptr_t)heap->arena;
    if ((uintptr_t)c < (uintptr_t)heap->arena || offset > UINT32_MAX || !linkValid(heap, (uint32_t)offset))
        return nullptr;
    return c;
}

fastmemmanager* fastmem_HeapOf(void* block)
{
    ChunkHeader* c = fastmem_Header(block);
    return c ? g_heaps[c->heap] : nullptr;
}

// ---- allocator layer -----------------------------------------------------
static bool g_dumpFileCleared = false;

int fastmem_Init(fastmemmanager* heap, int32_t size, int32_t masterId, const char* dumpFile)
{
    if (!g_dumpFileCleared) {
        g_dumpFileCleared = true;
        remove(kDumpFile);
    }
    if (!heap)
        return -1;
    if (size < 0)
        size = 0;
    if (masterId == 0)
        masterId = 1;
    // Making a live heap again would leave its arena and its slot behind.
    if (heapSlotOf(heap) >= 0)
        fastmem_Release(heap);

    memset(heap, 0, sizeof(*heap));
    heap->slot = MEM_NONE;
    heap->masterId = masterId;
    str_Copy(heap->dumpFile, sizeof(heap->dumpFile), dumpFile);
    if (size == 0)
        return 0;

    int slot = heapSlotOf(nullptr);
    if (slot < 0)
        return -1;
    uint8_t* arena = (uint8_t*)VirtualAlloc(nullptr, (size_t)size, MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!arena)
        return -1;
    if (VirtualAlloc(arena, (size_t)size, MEM_COMMIT, PAGE_EXECUTE_READWRITE) != arena) {
        VirtualFree(arena, 0, MEM_RELEASE);
        return -1;
    }
    // Blocks and headers lie all over the arena: large pages spare the
    // translation misses that small ones take on nearly every header.
    plat_PreferLargePages(arena, (size_t)size);
    heap->arena = arena;
    heap->arenaSize = (uint32_t)size;
    heap->slot = (uint32_t)slot;
    g_heaps[slot] = heap;
    if (size < MEM_CHUNK_HEADER)
        return 0;
    uint32_t spans = spanOf((uint32_t)size - 1) + 1;
    uint32_t bitAt[6], maxAt[8];
    uint32_t words = spans, bitWords = 0;
    for (uint32_t k = 0;; k++) {
        bitAt[k] = bitWords;
        bitWords += words + 1;  // and a zero word past the end
        if (words == 1) {
            heap->bitLevels = k + 1;
            break;
        }
        words = (words + 63) / 64;
    }
    uint32_t entries = 0, count = (spans + 15) & ~15u;
    for (uint32_t k = 0;; k++) {
        maxAt[k] = entries;
        entries += count;
        if (count == 16) {
            heap->maxTop = k;
            break;
        }
        count = ((count / 16) + 15) & ~15u;
    }
    heap->freeBits = (uint64_t*)calloc(bitWords, sizeof(uint64_t));
    heap->spanMax = (int32_t*)aligned_alloc(64, sizeof(int32_t) * entries);
    if (!heap->freeBits || !heap->spanMax) {
        fastmem_Release(heap);
        return -1;
    }
    for (uint32_t k = 0; k < heap->bitLevels; k++)
        heap->bitLevel[k] = heap->freeBits + bitAt[k];
    for (uint32_t k = 0; k <= heap->maxTop; k++)
        heap->maxLevel[k] = heap->spanMax + maxAt[k];
    memset(heap->spanMax, 0xFF, sizeof(int32_t) * entries);  // -1: no free chunk

    ChunkHeader* c = (ChunkHeader*)arena;
    c->heap = heap->slot;
    c->prevAddr = c->nextAddr = c->prevList = c->nextList = MEM_NONE;
    c->size = size - MEM_CHUNK_HEADER;
    c->tag = MEM_TAG_FREE;
    c->id = 0;
    heap->firstChunk = heap->lastChunk = c;
    heap->chunkCount = 1;
    freeAdd(heap, c, 0);
    heap->allocCount = 1;
    return 0;
}

void fastmem_Release(fastmemmanager* heap)
{
    if (!heap)
        return;
    // Only an arena this allocator made is unmapped; a record that was never
    // made (or was already released) is just cleared.
    int slot = heapSlotOf(heap);
    if (slot >= 0) {
        g_heaps[slot] = nullptr;
        if (heap->arena) {
            VirtualFree(heap->arena, heap->arenaSize, MEM_DECOMMIT);
            VirtualFree(heap->arena, 0, MEM_RELEASE);
        }
        free(heap->freeBits);
        free(heap->spanMax);
    }
    memset(heap, 0, sizeof(*heap));
    heap->slot = MEM_NONE;
}

void* fastmem_Alloc(fastmemmanager* heap, int32_t size, const char* tag, int32_t id)
{
    if (!heap || !heap->arena || heap->slot >= MEM_MAX_HEAPS || g_heaps[heap->slot] != heap)
        return nullptr;
    if (size < 1)
        size = 1;
    if (size > INT32_MAX - 63)
        return nullptr;  // would not round to a block size
    size = (size + 63) & ~63;
    if (id == 0)
        id = heap->masterId;

    ChunkHeader* c = firstFit(heap, size);
    if (!c)
        return nullptr;
    takeFree(heap, c, size);
    c->tag = tagIndex(tag);
    c->id = id;
    usedAppend(heap, c, (uint32_t)((uint8_t*)c - heap->arena));
    heap->allocCount++;
    return payloadOf(c);
}

void fastmem_Free(void* block)
{
    ChunkHeader* c = fastmem_Header(block);
    if (!c || c->tag == MEM_TAG_FREE)
        return;
    fastmem_MarkFree(g_heaps[c->heap], c);
}

void* fastmem_Realloc(void* block, int32_t newSize)
{
    ChunkHeader* c = fastmem_Header(block);
    if (!c || c->tag == MEM_TAG_FREE)
        return nullptr;
    fastmemmanager* heap = g_heaps[c->heap];
    if (newSize <= c->size)
        return block;  // blocks never shrink
    if (newSize > INT32_MAX - 31)
        return nullptr;
    newSize = (newSize + 31) & ~31;
    if (newSize <= c->size)
        return block;

    ChunkHeader* next = chunkAt(heap, c->nextAddr);
    int64_t joined = next ? (int64_t)next->size + MEM_CHUNK_HEADER + c->size : 0;
    if (next && next->tag == MEM_TAG_FREE && joined >= newSize) {
        fastmem_MarkUsed(heap, next, c->tag, c->id);
        fastmem_Merge(heap, c, next);
        if (joined - newSize >= 64) {
            fastmem_Split(heap, c, newSize);
            fastmem_MarkFree(heap, chunkAt(heap, c->nextAddr));
        }
        return block;
    }

    void* moved = fastmem_Alloc(heap, newSize, fastmem_TagText(c->tag), c->id);
    if (!moved)
        return nullptr;
    memcpy(moved, block, (size_t)c->size);
    fastmem_MarkFree(heap, c);
    return moved;
}

void* fastmem_SetId(void* block, int32_t id)
{
    ChunkHeader* c = fastmem_Header(block);
    if (c)
        c->id = id;
    return block;
}

void* fastmem_SetTag(void* block, const char* tag)
{
    ChunkHeader* c = fastmem_Header(block);
    if (c && c->tag != MEM_TAG_FREE)
        c->tag = tagIndex(tag);
    return block;
}

// ---- heap dump -----------------------------------------------------------
// Addresses are printed with the 8-digit formats of the 32-bit days: we print
// the low 32 bits of each 64-bit address, which is what tells chunks apart.
static unsigned long low32(const void* p)
{
    return (unsigned long)(uint32_t)(uintptr_t)p;
}

static unsigned long low32(uintptr_t v)
{
    return (unsigned long)(uint32_t)v;
}

// What failure dumps may still append this run, and the room of the dump
// being written (-1: not counted).
static long s_appendLeft = MEM_DUMP_APPEND_BUDGET;
static long s_dumpRoom = -1;
static const char* s_dumpPrefix = "";

static void dumpText(FILE* f, const char* text)
{
    if (s_dumpRoom == 0)
        return;
    long len = (long)strlen(text);
    long cutLen = (long)strlen(s_dumpPrefix) + (long)sizeof(MEM_DUMP_CUT_LINE);
    if (s_dumpRoom > 0 && len > s_dumpRoom - cutLen) {
        // Every line left room for this one, so the budget is never overrun.
        fprintf(f, "%s%s\n", s_dumpPrefix, MEM_DUMP_CUT_LINE);
        s_dumpRoom = 0;
        return;
    }
    fputs(text, f);
    if (s_dumpRoom > 0)
        s_dumpRoom -= len;
}

__attribute__((format(printf, 2, 3))) static void dumpLine(FILE* f, const char* fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof(line), fmt, ap);
    va_end(ap);
    dumpText(f, line);
}

static void dumpChunk(FILE* f, const char* prefix, ChunkHeader* c, int used)
{
    uintptr_t a = (uintptr_t)c;
    uintptr_t last = a + 31 + (uintptr_t)(intptr_t)c->size;
    if (used)
        dumpLine(f, "%s# USED $%8.8lx-$%8.8lx : $%8.8lx : 32+%ld bytes : id=$%8.8lx, \"%s\"\n", prefix, low32(a),
                 low32(last), low32(a + 32), (long)c->size, (unsigned long)(uint32_t)c->id,
                 fastmem_TagText(c->tag));
    else
        dumpLine(f, "%s# FREE $%8.8lx-$%8.8lx : $%8.8lx : 32+%ld bytes\n", prefix, low32(a), low32(last),
                 low32(a + 32), (long)c->size);
}

static void dumpBox(FILE* f, const char* prefix, const char* title)
{
    dumpLine(f, "%s# +-----------+\n", prefix);
    dumpLine(f, "%s# | %-9s |\n", prefix, title);
    dumpLine(f, "%s# +-----------+\n", prefix);
}

// Prints one list. which: 0 free list, 1 used list, 2 address order. A chunk
// whose size reads negative, a link out of the arena or a list longer than
// the arena can hold ends the list with "ERROR!".
static void dumpList(FILE* f, const char* prefix, fastmemmanager* heap, int which)
{
    ChunkHeader* c = which == 0 ? heap->freeHead : which == 1 ? heap->usedHead : heap->firstChunk;
    uint32_t steps = heap->arenaSize / MEM_CHUNK_HEADER;
    while (c) {
        dumpChunk(f, prefix, c, which == 2 ? c->tag != MEM_TAG_FREE : which);
        uint32_t link = which == 2 ? c->nextAddr : c->nextList;
        if (c->size < 0 || !linkValid(heap, link) || steps-- == 0) {
            dumpLine(f, "%sERROR!\n", prefix);
            return;
        }
        c = chunkAt(heap, link);
    }
}

static const char kHashRow[] = "####################################################################";

// The dump itself; `budget` (failure paths only) is what this run's failure
// dumps may still append, NULL for a dump that was asked for.
static int dumpWithin(fastmemmanager* heap, const char* fileName, int append, const char* prefix, long* budget)
{
    if (!heap || !fileName)
        return -1;
    if (!prefix)
        prefix = "";
    // Room for the cut line at least, or nothing at all.
    if (budget && *budget < (long)strlen(prefix) + (long)sizeof(MEM_DUMP_CUT_LINE))
        return -1;
    FILE* f = fopen(fileName, append ? "a+" : "w+");
    if (!f)
        return -1;
    s_dumpRoom = budget ? *budget : -1;
    s_dumpPrefix = prefix;
    fastmem_LinkFreeList(heap);
    dumpText(f, "\n");
    dumpLine(f, "%s%s\n", prefix, kHashRow);
    dumpLine(f, "%s# \n", prefix);
    dumpLine(f, "%s# fastmemmanager :  $%8.8lx\n", prefix, low32(heap));
    dumpLine(f, "%s# Buffer:        :  $%8.8lx\n", prefix, low32(heap->arena));
    dumpLine(f, "%s# Master ID      :  %ld\n", prefix, (long)heap->masterId);
    dumpLine(f, "%s# chunks (total) :  %ld\n", prefix, (long)heap->chunkCount);
    dumpLine(f, "%s# chunks (used)  :  %ld\n", prefix, (long)heap->usedCount);
    dumpLine(f, "%s# chunks (free)  :  %ld\n", prefix, (long)heap->freeCount);
    dumpLine(f, "%s# bytes (total)  :  %ld\n", prefix, (long)heap->arenaSize);
    dumpLine(f, "%s# bytes (used)   :  %ld\n", prefix, (long)heap->usedBytes);
    dumpLine(f, "%s# bytes (free)   :  %ld\n", prefix, (long)heap->freeBytes);
    dumpLine(f, "%s#\n", prefix);
    dumpLine(f, "%s#\n", prefix);
    dumpBox(f, prefix, "FREE");
    dumpList(f, prefix, heap, 0);
    dumpLine(f, "%s#\n", prefix);
    dumpBox(f, prefix, "USED");
    dumpList(f, prefix, heap, 1);
    dumpLine(f, "%s#\n", prefix);
    dumpBox(f, prefix, "TOTAL");
    dumpList(f, prefix, heap, 2);
    dumpLine(f, "%s#\n", prefix);
    dumpLine(f, "%s%s\n", prefix, kHashRow);
    dumpText(f, "\n");
    if (budget)
        *budget = s_dumpRoom > 0 ? s_dumpRoom : 0;
    s_dumpRoom = -1;
    fclose(f);
    return 0;
}

int fastmem_Dump(fastmemmanager* heap, const char* fileName, int append, const char* prefix)
{
    return dumpWithin(heap, fileName, append, prefix, nullptr);
}

// ---- program heaps -------------------------------------------------------
static fastmemmanager g_mainHeap;
static fastmemmanager g_tempHeap;
static fastmemmanager g_sysHeap;
static fastmemmanager* g_current = &g_mainHeap;

fastmemmanager* mem_MainHeap()
{
    return &g_mainHeap;
}

fastmemmanager* mem_TempHeap()
{
    return &g_tempHeap;
}

fastmemmanager* mem_SysHeap()
{
    return &g_sysHeap;
}

fastmemmanager* mem_CurrentHeap()
{
    return g_current;
}

static int createProgramHeap(fastmemmanager* heap, uint32_t size)
{
    if (size == 0)
        size = kDefaultHeapSize;
    // Sizes past int32 cannot be carved into chunks; refuse them outright.
    if (size > (uint32_t)INT32_MAX)
        return -1;
    g_current = heap;
    int result = fastmem_Init(heap, (int32_t)size, MEM_MASTER_ID, kDumpFile);
    g_current = &g_mainHeap;
    return result;
}

int mem_CreateMain()
{
    return createProgramHeap(&g_mainHeap, SysSettings.mainHeapSize);
}

int mem_CreateTemp()
{
    return createProgramHeap(&g_tempHeap, SysSettings.tempHeapSize);
}

int mem_CreateSys()
{
    return createProgramHeap(&g_sysHeap, SysSettings.sysHeapSize);
}

void mem_ReleaseAll()
{
    fastmem_Release(&g_mainHeap);
    fastmem_Release(&g_tempHeap);
    fastmem_Release(&g_sysHeap);
    g_current = &g_mainHeap;
    s_appendLeft = MEM_DUMP_APPEND_BUDGET;
}

// Takes a block; a failure appends the heap's dump to its dump file.
static void* allocOrDump(fastmemmanager* heap, int32_t size, const char* tag, int32_t id)
{
    void* block = fastmem_Alloc(heap, size, tag, id);
    if (!block && heap)
        dumpWithin(heap, heap->dumpFile, 1, kDumpPrefix, &s_appendLeft);
    return block;
}

void* mem_AllocTaggedId(int32_t size, int align, int reserved, const char* tag, int32_t id)
{
    // The hint and the reserved word change nothing: payloads are always
    // 32-byte aligned.
    return allocOrDump(g_current, size, tag, id);
}

void* mem_AllocTagged(int32_t size, int align, int reserved, const char* tag)
{
    return mem_AllocTaggedId(size, align, reserved, tag, 0);
}

void* mem_Alloc(int32_t size, int align)
{
    return mem_AllocTaggedId(size, align, 0, kEmptyTag, 0);
}

// TEMPMEM and SYSMEM become current for the one call only; the main heap is
// current again afterwards.
static void* allocFromProgramHeap(fastmemmanager* heap, int32_t size, const char* tag)
{
    if (!heap->arena)
        return nullptr;
    g_current = heap;
    void* block = allocOrDump(heap, size, tag, 0);
    g_current = &g_mainHeap;
    return block;
}

void* mem_TempAlloc(int32_t size)
{
    return allocFromProgramHeap(&g_tempHeap, size, kEmptyTag);
}

void* mem_SysAlloc(int32_t size, const char* tag)
{
    return allocFromProgramHeap(&g_sysHeap, size, tag);
}

void mem_TempFree(void* block)
{
    fastmem_Free(block);
}

void mem_SysFree(void* block)
{
    fastmem_Free(block);
}

void* mem_Free(void* block)
{
    fastmem_Free(block);
    return nullptr;
}

void* mem_Realloc(void* block, int32_t newSize, int align)
{
    return fastmem_Realloc(block, newSize);
}

void mem_SetTag(void* block, const char* tag)
{
    fastmem_SetTag(block, tag);
}

void mem_SetId(void* block, int32_t id)
{
    fastmem_SetId(block, id);
}

int mem_CreateHeap(fastmemmanager* heap, int32_t masterId, int32_t size)
{
    return fastmem_Init(heap, size, masterId, kDumpFile);
}

void mem_DestroyHeap(fastmemmanager* heap)
{
    fastmem_Release(heap);
}

void* mem_HeapAlloc(fastmemmanager* heap, int32_t size, int align, int reserved, const char* tag)
{
    return allocOrDump(heap, size, tag, 0);
}

int mem_HeapFree(fastmemmanager* heap, void* block)
{
    fastmem_Free(block);
    return 0;
}

void* mem_HeapRealloc(fastmemmanager* heap, void* block, int32_t newSize)
{
    return fastmem_Realloc(block, newSize);
}

// ---- walk report and statistics -------------------------------------------
struct WalkTotals
{
    int32_t count;
    uint32_t bytes;
    int32_t gaps;
};

// Walks the list that holds the lowest chunk, from that chunk on, printing
// each chunk when f is given. A link out of the arena (or a walk longer than
// the arena can hold) marks the walk corrupt and zeroes the totals.
static WalkTotals walkHeap(fastmemmanager* heap, FILE* f)
{
    WalkTotals t = {};
    int64_t gaps = 0;
    fastmem_LinkFreeList(heap);
    uint32_t steps = heap->arenaSize / MEM_CHUNK_HEADER;
    for (ChunkHeader* c = heap->arena ? heap->firstChunk : nullptr; c;) {
        uint32_t link = c->nextList;
        bool corrupt = !linkValid(heap, link) || steps-- == 0;
        ChunkHeader* next = chunkAt(heap, link);
        uintptr_t nextAt = next ? (uintptr_t)next : 0;
        const char* tag = fastmem_TagText(c->tag);
        if (f) {
            uintptr_t a = (uintptr_t)c;
            if (tag && !corrupt)
                fprintf(f, "ptr %7x, size = %7x, end = %7x, next = %7x, id = %7x, \"%s\"\n", (unsigned)(a + 32),
                        (unsigned)c->size, (unsigned)(a + 32 + c->size), (unsigned)(nextAt + 32), (unsigned)c->id,
                        tag);
            else
                fprintf(f, "ptr %7x, size = %7x, end = %7x, next = %7x, id = %7x\n", (unsigned)(a + 32),
                        (unsigned)c->size, (unsigned)(a + 32 + c->size), (unsigned)(nextAt + 32), (unsigned)c->id);
            if (corrupt)
                fprintf(f, " **** Corrupt PTR %x ****", (unsigned)(a + 32));
        }
        if (corrupt)
            return WalkTotals {};
        t.count++;
        t.bytes += (uint32_t)c->size;
        if (next)
            gaps += (int64_t)(intptr_t)((uint8_t*)next - chunkEnd(c));
        c = next;
    }
    t.gaps = (int32_t)gaps;
    return t;
}

void mem_GetStats(int32_t* count, uint32_t* bytes, int32_t* gaps)
{
    WalkTotals t = walkHeap(g_current, nullptr);
    if (count)
        *count = t.count;
    if (bytes)
        *bytes = t.bytes;
    if (gaps)
        *gaps = t.gaps;
}

void mem_WriteWalk(FILE* f)
{
    if (!f)
        return;
    WalkTotals t = walkHeap(g_current, f);
    fprintf(f, "\nMax Pointers used = %d. Total Memory used = %u bytes (%.2f megs)\n", t.count, t.bytes,
            t.bytes / 1048576.0);
    fprintf(f, "Bytes Wasted = %d bytes (%.2fk)\n", t.gaps, t.gaps / 1024.0);
}

void mem_DumpStatsToFile(const char* fileName)
{
    FILE* f = fileName ? fopen(fileName, "w+") : nullptr;
    if (!f) {
        MessageBoxA(SysSettings.mainWindow, "Could not open file for writing", "mem_DumpStatsToFile", MB_OK);
        return;
    }
    fastmemmanager* saved = g_current;
    fputs("[MEMMGR]\n", f);
    g_current = &g_mainHeap;
    mem_WriteWalk(f);
    fputs("[SYSMEM]\n", f);
    g_current = &g_sysHeap;
    mem_WriteWalk(f);
    fputs("[TEMPMEM]\n", f);
    g_current = &g_tempHeap;
    mem_WriteWalk(f);
    g_current = saved;
    fclose(f);
}

void mem_DumpMainHeap(const char* fileName)
{
    fastmem_Dump(&g_mainHeap, fileName, 1, kDumpPrefix);
}

void mem_DumpMainHeapOnFailure(const char* fileName)
{
    dumpWithin(&g_mainHeap, fileName, 1, kDumpPrefix, &s_appendLeft);
}
