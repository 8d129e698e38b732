// The chunk allocator and the program's heaps.
//
// A heap is one arena reserved and committed once; chunks follow each other
// through it, each a 32-byte header and its payload. Every chunk is on the
// address list and on exactly one of the used list (order of taking) and the
// free list (address order, so first fit reuses low addresses first). Freed
// chunks merge with free neighbours at once, so no two free chunks touch.
//
// The free list is indexed by span of the arena (see fastmemmanager): a
// request descends the tree of span maxima to the lowest span holding a free
// chunk large enough, then walks the few free chunks starting in that span;
// a freed chunk finds its place in the free list the same way. Both take a
// time bounded by the tree's depth, whatever the number of chunks.
#include "core/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    if (!heap || !heap->arena || offset == MEM_NONE || !linkValid(heap, offset))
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
static uint32_t spanOf(uint32_t offset)
{
    return offset / MEM_INDEX_SPAN;
}

// The first of 16 entries that is at least `least`, among the positions set
// in `allowed`; 16 when there is none. The entries are read one by one:
// entries were often written just before, and a wide read across a narrow
// write still on its way to memory would wait for every store before it.
static uint32_t groupFirstAtLeast(const int32_t* group, int32_t least, uint32_t allowed)
{
    allowed &= 0xFFFF;
    for (uint32_t i = allowed ? (uint32_t)__builtin_ctz(allowed) : 16; i < 16; i++)
        if (group[i] >= least && (allowed >> i & 1))
            return i;
    return 16;
}

static int32_t groupMax(const int32_t* group)
{
    int32_t m = group[0];
    for (int i = 1; i < 16; i++)
        m = group[i] > m ? group[i] : m;
    return m;
}

static int32_t* indexLevel(const fastmemmanager* heap, uint32_t level)
{
    return heap->indexMax + heap->indexLevel[level];
}

// A free chunk of `size` bytes starts in the span (or grew to that size).
static void indexRaise(fastmemmanager* heap, uint32_t span, int32_t size)
{
    uint32_t i = span;
    for (uint32_t k = 0; k <= heap->indexTop; k++, i >>= 4) {
        int32_t* lv = indexLevel(heap, k);
        if (lv[i] >= size)
            return;
        lv[i] = size;
    }
}

// Sets a span's entry and carries the change up the levels. A lower value
// changes a level only where the old one was that group's largest.
static void indexSetLeaf(fastmemmanager* heap, uint32_t span, int32_t value)
{
    int32_t* lv = indexLevel(heap, 0);
    int32_t old = lv[span];
    if (value >= old) {
        indexRaise(heap, span, value);
        return;
    }
    lv[span] = value;
    uint32_t i = span;
    for (uint32_t k = 1; k <= heap->indexTop; k++) {
        int32_t* up = indexLevel(heap, k);
        if (up[i >> 4] != old)
            return;
        int32_t m = groupMax(lv + (i & ~15u));
        i >>= 4;
        if (m == old)
            return;
        up[i] = m;
        lv = up;
    }
}

// Recounts a span's largest free chunk from the free list.
static void indexRefresh(fastmemmanager* heap, uint32_t span)
{
    int32_t m = -1;
    for (uint32_t x = heap->indexFirst[span]; x != MEM_NONE && spanOf(x) == span;) {
        ChunkHeader* c = chunkAt(heap, x);
        if (c->size > m)
            m = c->size;
        x = c->nextList;
    }
    indexSetLeaf(heap, span, m);
}

// From entry i of a level down to the lowest span under it whose entry is
// at least `least` (the entry itself must be).
static uint32_t indexDescend(const fastmemmanager* heap, uint32_t level, uint32_t i, int32_t least)
{
    while (level > 0) {
        level--;
        i = 16 * i + groupFirstAtLeast(indexLevel(heap, level) + 16 * i, least, 0xFFFF);
    }
    return i;
}

// The lowest span after `span` whose entry is at least `least`; MEM_NONE
// when there is none.
static uint32_t indexNextSpan(const fastmemmanager* heap, uint32_t span, int32_t least)
{
    uint32_t i = span;
    for (uint32_t k = 0; k <= heap->indexTop; k++, i >>= 4) {
        uint32_t pos = groupFirstAtLeast(indexLevel(heap, k) + (i & ~15u), least, 0xFFFEu << (i & 15));
        if (pos < 16)
            return indexDescend(heap, k, (i & ~15u) + pos, least);
    }
    return MEM_NONE;
}

// The lowest free chunk of at least `size` payload bytes.
static ChunkHeader* indexFirstFit(const fastmemmanager* heap, int32_t size)
{
    if (!heap->indexMax)
        return nullptr;
    // The lowest free chunk, when it fits, is the answer without a search.
    if (heap->freeHead && heap->freeHead->size >= size)
        return heap->freeHead;
    uint32_t top = groupFirstAtLeast(indexLevel(heap, heap->indexTop), size, 0xFFFF);
    if (top == 16)
        return nullptr;
    uint32_t span = indexDescend(heap, heap->indexTop, top, size);
    for (ChunkHeader* c = chunkAt(heap, heap->indexFirst[span]); c; c = chunkAt(heap, c->nextList))
        if (c->size >= size)
            return c;
    return nullptr;
}

// The nearest free chunk above the arena offset `at` (not itself free).
static ChunkHeader* indexFreeAbove(const fastmemmanager* heap, uint32_t at)
{
    uint32_t span = spanOf(at);
    for (uint32_t x = heap->indexFirst[span]; x != MEM_NONE && spanOf(x) == span;) {
        if (x > at)
            return chunkAt(heap, x);
        x = chunkAt(heap, x)->nextList;
    }
    uint32_t next = indexNextSpan(heap, span, 0);
    return next == MEM_NONE ? nullptr : chunkAt(heap, heap->indexFirst[next]);
}

struct ChunkList
{
    ChunkHeader** head;
    ChunkHeader** tail;
    int32_t* count;
    int32_t* bytes;
};

static ChunkList usedList(fastmemmanager* heap)
{
    return { &heap->usedHead, &heap->usedTail, &heap->usedCount, &heap->usedBytes };
}

static ChunkList freeList(fastmemmanager* heap)
{
    return { &heap->freeHead, &heap->freeTail, &heap->freeCount, &heap->freeBytes };
}

static ChunkList listOf(fastmemmanager* heap, const ChunkHeader* c)
{
    return c->tag == MEM_TAG_FREE ? freeList(heap) : usedList(heap);
}

__attribute__((always_inline)) static inline void listUnlink(fastmemmanager* heap, ChunkList list, ChunkHeader* c)
{
    uint32_t at = offsetOf(heap, c);
    uint32_t span = spanOf(at);
    bool indexed = list.head == &heap->freeHead && heap->indexFirst;
    if (indexed && heap->indexFirst[span] == at)
        heap->indexFirst[span] = c->nextList != MEM_NONE && spanOf(c->nextList) == span ? c->nextList : MEM_NONE;
    ChunkHeader* prev = chunkAt(heap, c->prevList);
    ChunkHeader* next = chunkAt(heap, c->nextList);
    if (prev)
        prev->nextList = c->nextList;
    else
        *list.head = next;
    if (next)
        next->prevList = c->prevList;
    else
        *list.tail = prev;
    c->prevList = c->nextList = MEM_NONE;
    *list.count -= 1;
    *list.bytes -= c->size;
    // Only the span's largest chunk leaving can lower the span's entry.
    if (indexed && --heap->indexCount[span] == 0)
        indexSetLeaf(heap, span, -1);
    else if (indexed && c->size >= indexLevel(heap, 0)[span])
        indexRefresh(heap, span);
}

// Links c between `after` (NULL: at the head) and `next`, the chunk that
// follows `after` on the list (NULL: at the tail). A caller that knows `next`
// saves reading `after`'s header, which is often far from c.
__attribute__((always_inline)) static inline void listInsertBetween(fastmemmanager* heap, ChunkList list,
                                                                    ChunkHeader* after, ChunkHeader* next,
                                                                    ChunkHeader* c)
{
    c->prevList = offsetOf(heap, after);
    c->nextList = offsetOf(heap, next);
    if (after)
        after->nextList = offsetOf(heap, c);
    else
        *list.head = c;
    if (next)
        next->prevList = offsetOf(heap, c);
    else
        *list.tail = c;
    *list.count += 1;
    *list.bytes += c->size;
    if (list.head == &heap->freeHead && heap->indexFirst) {
        uint32_t at = offsetOf(heap, c);
        uint32_t span = spanOf(at);
        if (heap->indexFirst[span] == MEM_NONE || at < heap->indexFirst[span])
            heap->indexFirst[span] = at;
        heap->indexCount[span]++;
        indexRaise(heap, span, c->size);
    }
}

// Links c after `after` (at the head when `after` is NULL).
__attribute__((always_inline)) static inline void listInsertAfter(fastmemmanager* heap, ChunkList list,
                                                                  ChunkHeader* after, ChunkHeader* c)
{
    listInsertBetween(heap, list, after, after ? chunkAt(heap, after->nextList) : *list.head, c);
}

// Cuts c after `size` payload bytes; the rest (which must hold a header and at
// least one byte) becomes a chunk of the same list right after c.
static void fastmem_Split(fastmemmanager* heap, ChunkHeader* c, int32_t size)
{
    ChunkList list = listOf(heap, c);
    ChunkHeader* rest = (ChunkHeader*)(payloadOf(c) + size);
    rest->heap = heap->slot;
    rest->size = c->size - size - MEM_CHUNK_HEADER;
    rest->tag = c->tag;
    rest->id = c->id;
    rest->prevAddr = offsetOf(heap, c);
    rest->nextAddr = c->nextAddr;
    if (ChunkHeader* next = chunkAt(heap, c->nextAddr))
        next->prevAddr = offsetOf(heap, rest);
    else
        heap->lastChunk = rest;
    c->nextAddr = offsetOf(heap, rest);
    heap->chunkCount++;

    int32_t was = c->size;
    *list.bytes -= c->size - size;
    c->size = size;
    listInsertAfter(heap, list, c, rest);
    if (list.head == &heap->freeHead && heap->indexMax) {
        uint32_t span = spanOf(offsetOf(heap, c));
        if (was >= indexLevel(heap, 0)[span])
            indexRefresh(heap, span);
    }
}

// Cuts free chunk c after `size` payload bytes and takes it off the free
// list; the rest takes c's place there. The headers end as a split followed
// by taking c off the list leaves them.
static void takeFront(fastmemmanager* heap, ChunkHeader* c, int32_t size)
{
    uint32_t at = offsetOf(heap, c);
    int32_t was = c->size;
    ChunkHeader* rest = (ChunkHeader*)(payloadOf(c) + size);
    uint32_t restAt = offsetOf(heap, rest);
    rest->heap = heap->slot;
    rest->size = was - size - MEM_CHUNK_HEADER;
    rest->tag = c->tag;
    rest->id = c->id;
    rest->prevAddr = at;
    rest->nextAddr = c->nextAddr;
    if (ChunkHeader* next = chunkAt(heap, c->nextAddr))
        next->prevAddr = restAt;
    else
        heap->lastChunk = rest;
    c->nextAddr = restAt;
    heap->chunkCount++;

    rest->prevList = c->prevList;
    rest->nextList = c->nextList;
    if (ChunkHeader* prev = chunkAt(heap, c->prevList))
        prev->nextList = restAt;
    else
        heap->freeHead = rest;
    if (ChunkHeader* next = chunkAt(heap, c->nextList))
        next->prevList = restAt;
    else
        heap->freeTail = rest;
    c->prevList = c->nextList = MEM_NONE;
    c->size = size;
    heap->freeBytes -= size + MEM_CHUNK_HEADER;

    if (!heap->indexMax)
        return;
    // Nothing free lies between c and the rest: the rest is first in its
    // span, and when that is a later span, c's span has nothing after c.
    uint32_t span = spanOf(at), restSpan = spanOf(restAt);
    if (heap->indexFirst[span] == at)
        heap->indexFirst[span] = restSpan == span ? restAt : MEM_NONE;
    if (restSpan != span) {
        heap->indexFirst[restSpan] = restAt;
        heap->indexCount[restSpan]++;
        indexRaise(heap, restSpan, rest->size);
        if (--heap->indexCount[span] == 0) {
            indexSetLeaf(heap, span, -1);
            return;
        }
    } else if (heap->indexCount[span] == 1) {
        indexSetLeaf(heap, span, rest->size);
        return;
    }
    if (was >= indexLevel(heap, 0)[span])
        indexRefresh(heap, span);
}

// Absorbs `gone`, the chunk right after `keep` by address and on the same list.
static void fastmem_Merge(fastmemmanager* heap, ChunkHeader* keep, ChunkHeader* gone)
{
    ChunkList list = listOf(heap, gone);
    listUnlink(heap, list, gone);
    keep->nextAddr = gone->nextAddr;
    if (ChunkHeader* next = chunkAt(heap, gone->nextAddr))
        next->prevAddr = offsetOf(heap, keep);
    else
        heap->lastChunk = keep;
    heap->chunkCount--;
    keep->size += gone->size + MEM_CHUNK_HEADER;
    *list.bytes += gone->size + MEM_CHUNK_HEADER;
    if (list.head == &heap->freeHead && heap->indexMax)
        indexRaise(heap, spanOf(offsetOf(heap, keep)), keep->size);
    // The old header is payload now; make a stray free of it a no-op.
    gone->tag = MEM_TAG_FREE;
    gone->heap = MEM_NONE;
}

static void fastmem_MarkUsed(fastmemmanager* heap, ChunkHeader* c, uint32_t tag, int32_t id)
{
    listUnlink(heap, freeList(heap), c);
    c->tag = tag;
    c->id = id;
    listInsertBetween(heap, usedList(heap), heap->usedTail, nullptr, c);
}

static void fastmem_MarkFree(fastmemmanager* heap, ChunkHeader* c)
{
    listUnlink(heap, usedList(heap), c);
    // The free list is in address order: c goes after the nearest free chunk
    // below it, which is its neighbour or the one before the nearest above.
    ChunkHeader* before = chunkAt(heap, c->prevAddr);
    ChunkHeader* above;
    if (before && before->tag != MEM_TAG_FREE) {
        above = chunkAt(heap, c->nextAddr);
        if (!above || above->tag != MEM_TAG_FREE)
            above = indexFreeAbove(heap, offsetOf(heap, c));
        before = above ? chunkAt(heap, above->prevList) : heap->freeTail;
    } else {
        above = before ? chunkAt(heap, before->nextList) : heap->freeHead;
    }
    listInsertBetween(heap, freeList(heap), before, above, c);
    c->tag = MEM_TAG_FREE;
}

// Starts loading the headers a change to c will touch, all at once, rather
// than one after another as the list updates reach them.
static void prefetchNeighbours(const fastmemmanager* heap, const ChunkHeader* c)
{
    for (uint32_t link : { c->prevAddr, c->nextAddr, c->prevList, c->nextList })
        if (link != MEM_NONE)
            __builtin_prefetch(heap->arena + link, 1);
}

// Frees a used chunk and merges it with free neighbours.
static void freeChunk(fastmemmanager* heap, ChunkHeader* c)
{
    prefetchNeighbours(heap, c);
    ChunkHeader* below = chunkAt(heap, c->prevAddr);
    if (below && below->tag == MEM_TAG_FREE) {
        // Straight into the free chunk below, without passing through the
        // free list: the headers end as a pass through it leaves them.
        listUnlink(heap, usedList(heap), c);
        c->tag = MEM_TAG_FREE;
        below->nextAddr = c->nextAddr;
        if (ChunkHeader* next = chunkAt(heap, c->nextAddr))
            next->prevAddr = offsetOf(heap, below);
        else
            heap->lastChunk = below;
        heap->chunkCount--;
        below->size += c->size + MEM_CHUNK_HEADER;
        heap->freeBytes += c->size + MEM_CHUNK_HEADER;
        c->heap = MEM_NONE;
        if (heap->indexMax)
            indexRaise(heap, spanOf(offsetOf(heap, below)), below->size);
        ChunkHeader* next = chunkAt(heap, below->nextList);
        if (next && chunkEnd(below) == (uint8_t*)next)
            fastmem_Merge(heap, below, next);
        return;
    }
    fastmem_MarkFree(heap, c);
    ChunkHeader* prev = chunkAt(heap, c->prevList);
    if (prev && chunkEnd(prev) == (uint8_t*)c) {
        fastmem_Merge(heap, prev, c);
        c = prev;
    }
    ChunkHeader* next = chunkAt(heap, c->nextList);
    if (next && chunkEnd(c) == (uint8_t*)next)
        fastmem_Merge(heap, c, next);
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
    heap->arena = arena;
    heap->arenaSize = (uint32_t)size;
    heap->slot = (uint32_t)slot;
    g_heaps[slot] = heap;
    if (size < MEM_CHUNK_HEADER)
        return 0;
    uint32_t spans = spanOf((uint32_t)size - 1) + 1;
    uint32_t entries = 0, count = (spans + 15) & ~15u;
    for (uint32_t k = 0;; k++) {
        heap->indexLevel[k] = entries;
        entries += count;
        if (count == 16) {
            heap->indexTop = k;
            break;
        }
        count = ((count / 16) + 15) & ~15u;
    }
    heap->indexMax = (int32_t*)aligned_alloc(64, sizeof(int32_t) * entries);
    heap->indexFirst = (uint32_t*)malloc(sizeof(uint32_t) * spans);
    heap->indexCount = (uint16_t*)calloc(spans, sizeof(uint16_t));
    if (!heap->indexMax || !heap->indexFirst || !heap->indexCount) {
        fastmem_Release(heap);
        return -1;
    }
    memset(heap->indexMax, 0xFF, sizeof(int32_t) * entries);  // -1: no free chunk
    memset(heap->indexFirst, 0xFF, sizeof(uint32_t) * spans);  // MEM_NONE

    ChunkHeader* c = (ChunkHeader*)arena;
    c->heap = heap->slot;
    c->prevAddr = c->nextAddr = c->prevList = c->nextList = MEM_NONE;
    c->size = size - MEM_CHUNK_HEADER;
    c->tag = MEM_TAG_FREE;
    c->id = 0;
    heap->firstChunk = heap->lastChunk = c;
    heap->freeHead = heap->freeTail = c;
    heap->chunkCount = 1;
    heap->freeCount = 1;
    heap->freeBytes = c->size;
    heap->allocCount = 1;
    heap->indexFirst[0] = 0;
    heap->indexCount[0] = 1;
    indexRaise(heap, 0, c->size);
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
        free(heap->indexMax);
        free(heap->indexFirst);
        free(heap->indexCount);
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

    ChunkHeader* c = indexFirstFit(heap, size);
    if (!c)
        return nullptr;
    prefetchNeighbours(heap, c);
    __builtin_prefetch(payloadOf(c) + size, 1);
    // A remainder too small for a header and a byte stays with the block.
    if ((int64_t)c->size - size - MEM_CHUNK_HEADER > 0)
        takeFront(heap, c, size);
    else
        listUnlink(heap, freeList(heap), c);
    c->tag = tagIntern(tag);
    c->id = id;
    listInsertBetween(heap, usedList(heap), heap->usedTail, nullptr, c);
    heap->allocCount++;
    return payloadOf(c);
}

void fastmem_Free(void* block)
{
    ChunkHeader* c = fastmem_Header(block);
    if (!c || c->tag == MEM_TAG_FREE)
        return;
    freeChunk(g_heaps[c->heap], c);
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
            freeChunk(heap, chunkAt(heap, c->nextAddr));
        }
        return block;
    }

    void* moved = fastmem_Alloc(heap, newSize, fastmem_TagText(c->tag), c->id);
    if (!moved)
        return nullptr;
    memcpy(moved, block, (size_t)c->size);
    freeChunk(heap, c);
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
        c->tag = tagIntern(tag);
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

__attribute__((format(printf, 2, 3))) static void dumpLine(FILE* f, const char* fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof(line), fmt, ap);
    va_end(ap);
    fputs(line, f);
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

int fastmem_Dump(fastmemmanager* heap, const char* fileName, int append, const char* prefix)
{
    if (!heap || !fileName)
        return -1;
    FILE* f = fopen(fileName, append ? "a+" : "w+");
    if (!f)
        return -1;
    if (!prefix)
        prefix = "";
    fputs("\n", f);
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
    fputs("\n", f);
    fclose(f);
    return 0;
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
}

// Takes a block; a failure appends the heap's dump to its dump file.
static void* allocOrDump(fastmemmanager* heap, int32_t size, const char* tag, int32_t id)
{
    void* block = fastmem_Alloc(heap, size, tag, id);
    if (!block && heap)
        fastmem_Dump(heap, heap->dumpFile, 1, kDumpPrefix);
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
