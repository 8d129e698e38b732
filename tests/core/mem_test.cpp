/*
 * Exercises a fixed-arena heap allocator both directly (the fastmem_ calls) and through the
 * program heaps built on it (the mem_ calls). Every test runs on a fixture that clears the program
 * heaps before and after it, so block addresses can be worked out from the arena start and the
 * order of requests. Tests that disturb a heap check it with an independent walker that recounts
 * everything from the chunk headers. The rest compare dump and report text, so the 32-byte header,
 * the rounding and the split limits are written out as numbers in the expectations. The text files
 * lie in a shared working folder, so tests remove or rewrite a file before they rely on its
 * contents.
 */
#include "core/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/str.h"
#include "core/sys.h"
#include "platform/testing.h"
#include "support/testfs.h"

// A dump file left by an earlier run: the first heap creation of the process
// must delete it, whichever test comes first.
static const bool g_leftoverDump = test_WriteFile("_fastmem.txt", "left over from an earlier run\n");

// Takes the payload address a caller holds. The result may still be read after the block is freed,
// as long as the heap itself is not released, and several tests look at freed chunks this way.
static ChunkHeader* hdr(void* block)
{
    return fastmem_Header(block);
}

// Distances from the arena start stay comparable between runs, where raw addresses would not. The
// pointer must lie in the arena of this heap.
static uint32_t offsetOf(const fastmemmanager* heap, const void* p)
{
    return (uint32_t)((const uint8_t*)p - heap->arena);
}

// GCC does not accept the attribute on a definition, hence the separate declaration. It makes the
// compiler check the arguments of each call against the format string.
static std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
static std::string fmt(const char* f, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    str_FormatV(buf, sizeof(buf), f, ap);
    va_end(ap);
    return buf;
}

// The dump prints eight hex digits, so the upper half of a 64-bit address has to go:
// 0x7f1212345678 becomes 0x12345678. The result is unsigned long because the formats use %lx.
static unsigned long low32(const void* p)
{
    return (unsigned long)(uint32_t)(uintptr_t)p;
}

// Splits at newlines and keeps empty lines, but a final newline adds no extra entry: "a\n\nb\n"
// gives "a", "" and "b". Empty text gives an empty vector.
static std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then moves past the end
        // and the loop stops.
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Checks every invariant of a heap by walking it independently of the
// allocator's own bookkeeping.
static ::testing::AssertionResult heapSound(const fastmemmanager* h)
{
    int32_t chunks = 0, used = 0, freeN = 0;
    int64_t usedBytes = 0, freeBytes = 0;
    const ChunkHeader* prev = nullptr;
    for (const ChunkHeader* c = h->firstChunk; c; c = fastmem_ChunkAt(h, c->nextAddr)) {
        // Each chunk has a 32-byte header, so a 4096-byte arena holds at most 128 chunks. Counting
        // more means that the nextAddr links run in a circle, and the walk must stop.
        if (++chunks > (int32_t)(h->arenaSize / 32))
            return ::testing::AssertionFailure() << "address list loops";
        // For the first chunk prev is null, so its back link has to resolve to no chunk.
        if (fastmem_ChunkAt(h, c->prevAddr) != prev)
            return ::testing::AssertionFailure() << "bad prevAddr at " << offsetOf(h, c);
        // A chunk covers its header and its payload, and the next header must start on the byte
        // after. Together with the end check below, this leaves no byte of the arena outside a
        // chunk.
        if (prev && (const uint8_t*)prev + 32 + prev->size != (const uint8_t*)c)
            return ::testing::AssertionFailure() << "chunks not contiguous at " << offsetOf(h, c);
        // A free has to merge with free neighbours at once; two free chunks side by side mean a
        // missed merge.
        if (prev && prev->tag == MEM_TAG_FREE && c->tag == MEM_TAG_FREE)
            return ::testing::AssertionFailure() << "adjacent free chunks at " << offsetOf(h, c);
        if (c->tag == MEM_TAG_FREE) {
            freeN++;
            freeBytes += c->size;
        } else {
            used++;
            usedBytes += c->size;
        }
        prev = c;
    }
    if (prev != h->lastChunk)
        return ::testing::AssertionFailure() << "lastChunk is wrong";
    if (prev && (const uint8_t*)prev + 32 + prev->size != h->arena + h->arenaSize)
        return ::testing::AssertionFailure() << "last chunk does not end the arena";
    if (chunks != h->chunkCount || used != h->usedCount || freeN != h->freeCount || usedBytes != h->usedBytes
        || freeBytes != h->freeBytes)
        return ::testing::AssertionFailure() << "counts disagree with the walk";
    // For example 1024 = 64 used + 864 free + 3 x 32 of headers. An arena below 32 bytes has no
    // chunk at all, so its sum is 0 and could not match.
    if (h->arenaSize >= 32 && (int64_t)h->usedBytes + h->freeBytes + 32 * (int64_t)h->chunkCount != h->arenaSize)
        return ::testing::AssertionFailure() << "used + free + 32 x chunks != arena";

    int32_t n = 0;
    const ChunkHeader* last = nullptr;
    // The free list is threaded through the same headers as the address list. It needs no step
    // limit: the address order demanded below already rules out a circle.
    for (const ChunkHeader* c = h->freeHead; c; c = fastmem_ChunkAt(h, c->nextList), n++) {
        if (c->tag != MEM_TAG_FREE || fastmem_ChunkAt(h, c->prevList) != last)
            return ::testing::AssertionFailure() << "free list holds a used chunk or a bad back link";
        if (last && last >= c)
            return ::testing::AssertionFailure() << "free list out of address order";
        last = c;
    }
    // Since each listed chunk is free and none repeats, an equal length proves that no free chunk
    // is missing from the list.
    if (n != h->freeCount || last != h->freeTail)
        return ::testing::AssertionFailure() << "free list length or tail is wrong";
    n = 0;
    last = nullptr;
    // No address order is asked of the used list. A circle still ends the loop, because a chunk
    // met again would already have a different back link.
    for (const ChunkHeader* c = h->usedHead; c; c = fastmem_ChunkAt(h, c->nextList), n++) {
        if (c->tag == MEM_TAG_FREE || fastmem_ChunkAt(h, c->prevList) != last)
            return ::testing::AssertionFailure() << "used list holds a free chunk or a bad back link";
        last = c;
    }
    if (n != h->usedCount || last != h->usedTail)
        return ::testing::AssertionFailure() << "used list length or tail is wrong";
    return ::testing::AssertionSuccess();
}

// One private heap per test, and the program heaps released around it.
class Mem : public ::testing::Test
{
protected:
    // Zeroed, so that TearDown can release it even in tests that never make it.
    fastmemmanager heap {};

    void SetUp() override
    {
        // Sizes are set anew for each test because SysSettings is global and some tests put
        // unusual values in it.
        mem_ReleaseAll();
        SysSettings.mainHeapSize = 64 * 1024;
        SysSettings.tempHeapSize = 32 * 1024;
        SysSettings.sysHeapSize = 16 * 1024;
    }
    void TearDown() override
    {
        fastmem_Release(&heap);
        mem_ReleaseAll();
    }
    void make(int32_t size, int32_t masterId = 7, const char* dumpFile = "heap.txt")
    {
        // A failed ASSERT leaves this helper and not the calling test, which runs on with the
        // failure recorded.
        ASSERT_EQ(fastmem_Init(&heap, size, masterId, dumpFile), 0);
    }
};

// ---- creation ----------------------------------------------------------------

TEST_F(Mem, FirstCreationOfTheProcessDeletesTheDumpFileLaterOnesKeepIt)
{
    ASSERT_TRUE(g_leftoverDump);
    make(4096);
    EXPECT_EQ(test_ReadFile("_fastmem.txt").find("left over"), std::string::npos);

    // A heap has been made by now, so creating the main heap is no longer the first creation and
    // must leave this new file alone.
    ASSERT_TRUE(test_WriteFile("_fastmem.txt", "kept\n"));
    ASSERT_EQ(mem_CreateMain(), 0);
    EXPECT_EQ(test_ReadFile("_fastmem.txt"), "kept\n");
}

TEST_F(Mem, NewHeapIsOneFreeChunk)
{
    // A master id of 0 is replaced by 1, and the file name is cut to its first 31 characters.
    make(4096, 0, "a-name-much-longer-than-thirty-one-characters.txt");
    EXPECT_EQ(heap.masterId, 1);
    EXPECT_EQ(std::string(heap.dumpFile), "a-name-much-longer-than-thirty-");
    EXPECT_EQ((uintptr_t)heap.arena % 4096, 0u);
    EXPECT_EQ(heap.chunkCount, 1);
    EXPECT_EQ(heap.freeBytes, 4096 - 32);
    // The counter starts at 1 and not 0, so three allocations bring it to 4, as a later test
    // expects.
    EXPECT_EQ(heap.allocCount, 1);
    EXPECT_TRUE(heapSound(&heap));
}

TEST_F(Mem, HeapsWithoutRoomForAChunkAnswerEveryRequestWithNull)
{
    struct Case
    {
        int32_t size;
        bool arena;
    };
    // All three creations succeed. Sizes of 0 and below get no arena; 16 bytes get an arena that
    // cannot hold a 32-byte header, so it has no chunk either.
    for (Case c : { Case { 0, false }, Case { -100, false }, Case { 16, true } }) {
        SCOPED_TRACE(c.size);
        make(c.size);
        EXPECT_EQ(heap.arena != nullptr, c.arena);
        EXPECT_EQ(heap.chunkCount, 0);
        EXPECT_EQ(fastmem_Alloc(&heap, 1, "x", 0), nullptr);
        fastmem_Release(&heap);
    }
    EXPECT_EQ(fastmem_Init(nullptr, 4096, 1, "x"), -1);
}

TEST_F(Mem, ProgramHeapsTakeTheirSizesFromTheSettings)
{
    // A setting of 0 selects the built-in size, 0xF00000 bytes (15 MB), checked below.
    SysSettings.sysHeapSize = 0;
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_EQ(mem_CreateTemp(), 0);
    ASSERT_EQ(mem_CreateSys(), 0);
    EXPECT_EQ(mem_MainHeap()->arenaSize, 64u * 1024);
    EXPECT_EQ(mem_TempHeap()->arenaSize, 32u * 1024);
    EXPECT_EQ(mem_SysHeap()->arenaSize, 0xF00000u);
    for (fastmemmanager* h : { mem_MainHeap(), mem_TempHeap(), mem_SysHeap() }) {
        EXPECT_EQ(h->masterId, 0x1000000);
        EXPECT_EQ(std::string(h->dumpFile), "_fastmem.txt");
    }
    // Main was created first, and creating the other two must not make either of them current.
    EXPECT_EQ(mem_CurrentHeap(), mem_MainHeap());
}

TEST_F(Mem, HeapSizesPastInt32AreRefused)
{
    // One more than INT32_MAX. As a signed size it would be negative, and a negative size makes an
    // empty heap instead of an error, so this value has to be refused before such a conversion.
    SysSettings.mainHeapSize = 0x80000000u;
    EXPECT_EQ(mem_CreateMain(), -1);
    EXPECT_EQ(mem_MainHeap()->arena, nullptr);
}

// Remaking discards the blocks of the old arena, so pointers into it are dead after the second
// call.
TEST_F(Mem, MakingALiveHeapAgainReplacesItsArena)
{
    make(4096);
    ASSERT_NE(fastmem_Alloc(&heap, 100, "x", 0), nullptr);
    make(8192);
    EXPECT_EQ(heap.arenaSize, 8192u);
    EXPECT_EQ(heap.usedCount, 0);
    EXPECT_TRUE(heapSound(&heap));
}

TEST_F(Mem, HeapsPastTheLiveTableAreRefused)
{
    // The full count can be reached because SetUp released the program heaps and the fixture's own
    // heap was not made, leaving each slot of the table open.
    std::vector<fastmemmanager> heaps(MEM_MAX_HEAPS);
    size_t made = 0;
    while (made < heaps.size() && fastmem_Init(&heaps[made], 4096, 1, "") == 0)
        made++;
    EXPECT_EQ(made, heaps.size());
    fastmemmanager extra {};
    EXPECT_EQ(fastmem_Init(&extra, 4096, 1, ""), -1);
    EXPECT_EQ(extra.arena, nullptr);
    fastmem_Release(&heaps[0]);
    EXPECT_EQ(fastmem_Init(&extra, 4096, 1, ""), 0);  // a released slot serves again
    fastmem_Release(&extra);
    // The first heap was already released above, so this also needs a second release of the same
    // heap to do no harm.
    for (fastmemmanager& h : heaps)
        fastmem_Release(&h);
}

// ---- allocation ----------------------------------------------------------------

TEST_F(Mem, RequestsRoundUpTo64ByteBlocks)
{
    struct Case
    {
        int32_t request, block;
    };
    // Sizes go up to the next multiple of 64, so 65 takes 128 and 1000 takes 1024. Zero and
    // negative requests are not errors; they get the smallest block.
    const Case cases[] = { { 1, 64 }, { 64, 64 }, { 65, 128 }, { 0, 64 }, { -9, 64 }, { 128, 128 }, { 1000, 1024 } };
    make(64 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        uint8_t* p = (uint8_t*)fastmem_Alloc(&heap, c.request, "round", 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(hdr(p)->size, c.block);
        // Follows from the layout: the arena is aligned, headers are 32 bytes and blocks are
        // multiples of 64.
        EXPECT_EQ((uintptr_t)p % 32, 0u);
        uint8_t* q = (uint8_t*)fastmem_Alloc(&heap, 1, "next", 0);
        EXPECT_EQ(q - p, c.block + 32);  // the next block follows directly
    }
    EXPECT_TRUE(heapSound(&heap));
}

// A split needs room for a second header and at least one payload byte. With a 129-byte arena the
// chunk holds 97: 97 - 64 - 32 = 1, so it splits. With 128 bytes nothing would be left after the
// header, and the block keeps the extra 32.
TEST_F(Mem, ARemainderTooSmallForAHeaderStaysWithTheBlock)
{
    struct Case
    {
        int32_t arena;  // one chunk of arena - 32 payload bytes
        int32_t blockSize, chunks, freeCount;
    };
    const Case cases[] = {
        { 32 + 96, 96, 1, 0 },  // exactly 32 over the 64-byte block: handed out whole
        { 32 + 97, 64, 2, 1 },  // 33 over: split, a 1-byte remainder
        { 32 + 128, 64, 2, 1 },  // 64 over: split, a 32-byte remainder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arena);
        make(c.arena);
        void* p = fastmem_Alloc(&heap, 64, "fit", 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(hdr(p)->size, c.blockSize);
        EXPECT_EQ(heap.chunkCount, c.chunks);
        EXPECT_EQ(heap.freeCount, c.freeCount);
        EXPECT_TRUE(heapSound(&heap));
        fastmem_Release(&heap);
    }
}

TEST_F(Mem, BlocksCarryTagAndIdFirstFitReusesLowAddresses)
{
    make(4096, 7);
    void* a = fastmem_Alloc(&heap, 10, "alpha", 0);
    void* b = fastmem_Alloc(&heap, 10, nullptr, 99);
    void* c = fastmem_Alloc(&heap, 10, "gamma", 0);
    EXPECT_STREQ(fastmem_TagText(hdr(a)->tag), "alpha");
    EXPECT_EQ(hdr(a)->id, 7);  // no id: the master id
    EXPECT_EQ(hdr(b)->tag, (uint32_t)MEM_TAG_EMPTY);
    EXPECT_STREQ(fastmem_TagText(hdr(b)->tag), "");
    EXPECT_EQ(hdr(b)->id, 99);
    EXPECT_EQ(heap.allocCount, 4);

    fastmem_Free(a);
    // The request fills the hole exactly, and it is the lowest free chunk that fits, so the freed
    // address comes back.
    EXPECT_EQ(fastmem_Alloc(&heap, 64, "again", 0), a);
    // 65 rounds up to 128 and needs the free chunk behind c: 64 bytes of c's payload plus 32 of
    // the new header.
    EXPECT_EQ(fastmem_Alloc(&heap, 65, "big", 0), (uint8_t*)c + 96);  // does not fit a's hole
    EXPECT_EQ(fastmem_HeapOf(b), &heap);
}

TEST_F(Mem, OversizedRequestsAreRefused)
{
    make(4096);
    // Rounding INT32_MAX up to a multiple of 64 would overflow a signed 32-bit size and could turn
    // a huge request into a tiny or negative one.
    EXPECT_EQ(fastmem_Alloc(&heap, INT32_MAX, "x", 0), nullptr);
    // This value is already a multiple of 64, the largest that fits, so it survives the rounding
    // and must be refused for lack of room.
    EXPECT_EQ(fastmem_Alloc(&heap, INT32_MAX - 63, "x", 0), nullptr);
    // The arena size itself can never be served: the one free chunk holds 4096 - 32 = 4064 bytes.
    EXPECT_EQ(fastmem_Alloc(&heap, 4096, "x", 0), nullptr);
    EXPECT_NE(fastmem_Alloc(&heap, 4096 - 64, "x", 0), nullptr);  // the whole arena: 32 over is kept
    EXPECT_TRUE(heapSound(&heap));
}

// ---- free ----------------------------------------------------------------

TEST_F(Mem, FreeingInAnyOrderCoalesces)
{
    // The six orders together cover each kind of merge: with no neighbour, with the lower, with
    // the upper and with both. In 0, 2, 1 the last free joins chunks on both sides.
    const int orders[][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        make(4096);
        void* blocks[3];
        for (void*& b : blocks)
            b = fastmem_Alloc(&heap, 64, "three", 0);
        // A used block here keeps the three from merging with the large free rest of the arena.
        void* fence = fastmem_Alloc(&heap, 64, "fence", 0);
        for (int i : order) {
            fastmem_Free(blocks[i]);
            ASSERT_TRUE(heapSound(&heap));
        }
        // One free chunk spans the three blocks and their headers.
        EXPECT_EQ(heap.freeHead, hdr(blocks[0]));
        // 256 bytes: the headers of the second and third block have become payload of the first.
        EXPECT_EQ(heap.freeHead->size, 3 * 64 + 2 * 32);
        EXPECT_EQ(fastmem_ChunkAt(&heap, heap.freeHead->nextAddr), hdr(fence));
        // The merged hole and the rest of the arena behind the fence.
        EXPECT_EQ(heap.freeCount, 2);

        // Without the fence, the chunk after it joins in too.
        fastmem_Free(fence);
        EXPECT_EQ(heap.chunkCount, 1);
        EXPECT_EQ(heap.freeBytes, 4096 - 32);
        EXPECT_TRUE(heapSound(&heap));
        fastmem_Release(&heap);
    }
}

// A hole made by merges far below the rest of the arena: a request of its
// whole size takes it, and once part of it is taken a request it no longer
// holds goes past it to the first chunk that fits.
TEST_F(Mem, MergedHolesAreFoundByTheirNewSize)
{
    const int orders[][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        make(256 * 1024);
        // A small hole below, so that the lowest free chunk is never the one
        // looked for.
        void* low = fastmem_Alloc(&heap, 64, "low", 0);
        fastmem_Alloc(&heap, 64, "fence", 0);
        void* blocks[3];
        for (void*& b : blocks)
            b = fastmem_Alloc(&heap, 64, "three", 0);
        fastmem_Alloc(&heap, 64, "fence", 0);
        fastmem_Free(low);
        // The hole at low holds 64 bytes, so this block lands behind the second fence and
        // separates the small holes from the free rest.
        uint8_t* big = (uint8_t*)fastmem_Alloc(&heap, 100 * 1024, "big", 0);
        fastmem_Free(blocks[order[0]]);
        fastmem_Free(blocks[order[1]]);
        // A request no hole can hold yet goes past them all.
        uint8_t* after = big + 100 * 1024 + 32;
        // The two blocks freed so far offer at most 64 + 32 + 64 = 160 bytes, less than the 320
        // asked for.
        EXPECT_EQ(fastmem_Alloc(&heap, 320, "past", 0), after);
        fastmem_Free(blocks[order[2]]);

        // Exactly the 256 bytes that the last merge produced. A search still going by the sizes
        // before the merge would pass the hole and return an address behind the big block.
        EXPECT_EQ(fastmem_Alloc(&heap, 3 * 64 + 2 * 32, "whole", 0), blocks[0]);
        EXPECT_EQ(fastmem_Alloc(&heap, 64, "low again", 0), low);
        fastmem_Free(blocks[0]);
        EXPECT_EQ(fastmem_Alloc(&heap, 64, "front", 0), blocks[0]);
        // 160 bytes are left of the hole; 192 come from after the big block.
        EXPECT_EQ(fastmem_Alloc(&heap, 192, "after", 0), after + 320 + 32);
        // 160 - 128 leaves 32 bytes, too few to split off, so this request takes the remainder
        // whole.
        EXPECT_EQ(fastmem_Alloc(&heap, 128, "rest", 0), (uint8_t*)blocks[0] + 64 + 32);
        EXPECT_TRUE(heapSound(&heap));
        fastmem_Release(&heap);
    }
}

TEST_F(Mem, FreeingTwiceOrFreeingNullChangesNothing)
{
    make(4096);
    void* a = fastmem_Alloc(&heap, 64, "a", 0);
    void* b = fastmem_Alloc(&heap, 64, "b", 0);
    fastmem_Alloc(&heap, 64, "c", 0);
    fastmem_Free(b);
    // The byte comparison covers counts and list ends, since the struct holds just a pointer to
    // its arena. The chunk headers are checked by heapSound at the end.
    fastmemmanager before = heap;
    fastmem_Free(b);
    fastmem_Free(nullptr);
    EXPECT_EQ(mem_Free(nullptr), nullptr);
    EXPECT_EQ(memcmp(&before, &heap, sizeof(heap)), 0);
    // A block merged into its neighbour is not a block any more either.
    fastmem_Free(a);
    before = heap;
    // The old header of b now lies inside the payload of the free chunk that starts at a. Free has
    // to notice that no chunk begins there; taking the stale header at its word would damage the
    // lists.
    fastmem_Free(b);
    EXPECT_EQ(memcmp(&before, &heap, sizeof(heap)), 0);
    EXPECT_TRUE(heapSound(&heap));
}

// Mixes allocation, free and resize at random and keeps a list of the live blocks with the byte
// each is filled with. Overlapping blocks or a lost copy show up as a wrong fill byte, and damaged
// links show up in heapSound.
TEST_F(Mem, RandomChurnKeepsTheHeapSound)
{
    make(1024 * 1024);
    // The seed is fixed and mt19937 gives the same numbers everywhere, so a failing step can be
    // reached again.
    std::mt19937 rng(20240611);
    struct Live
    {
        uint8_t* p;
        // The number of bytes filled, not the rounded size of the block.
        int32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    auto intact = [](const Live& b) {
        for (int32_t i = 0; i < b.size; i++)
            if (b.p[i] != b.fill)
                return false;
        return true;
    };
    for (int step = 0; step < 20000; step++) {
        uint32_t r = rng();
        uint32_t op = r % 10;
        // Of ten values, 0 to 4 allocate, 5 to 7 free and 8 or 9 resize. With nothing live the
        // step allocates, which also keeps the modulo by live.size() from dividing by zero.
        if (op < 5 || live.empty()) {
            // One bit of r picks the range: 1 to 8192 bytes or 1 to 300, so that small holes form
            // between large blocks.
            int32_t size = (int32_t)(rng() % ((r & 0x100) ? 8192 : 300)) + 1;
            uint8_t* p = (uint8_t*)fastmem_Alloc(&heap, size, "churn", 0);
            // Null is a fair answer when no chunk is large enough, so the step is then skipped.
            if (p) {
                uint8_t fill = (uint8_t)rng();
                memset(p, fill, (size_t)size);
                live.push_back({ p, size, fill });
            }
        } else if (op < 8) {
            size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i])) << "step " << step;
            fastmem_Free(live[i].p);
            // The order of the list does not matter, so the last entry fills the gap and nothing
            // has to shift.
            live[i] = live.back();
            live.pop_back();
        } else {
            Live& b = live[rng() % live.size()];
            // Changes the size by -500 to +1499. The result may be zero or negative, which must
            // leave the block as it is; the check below then compares no bytes.
            int32_t size = b.size + (int32_t)(rng() % 2000) - 500;
            uint8_t* p = (uint8_t*)fastmem_Realloc(b.p, size);
            // After a failed resize the old block is still valid, so the entry stays unchanged and
            // is checked again later.
            if (p) {
                ASSERT_TRUE(intact({ p, std::min(b.size, size), b.fill })) << "step " << step;
                // A smaller size does not cut the block, so its old bytes and the recorded size
                // still hold. After growth the new bytes have no defined content and are filled
                // here.
                if (size > b.size) {
                    memset(p, b.fill, (size_t)size);
                    b.size = size;
                }
                b.p = p;
            }
        }
        // The walk visits each chunk, so it is run on a sample of the steps to keep the test
        // quick.
        if (step % 97 == 0) {
            ASSERT_TRUE(heapSound(&heap)) << "step " << step;
        }
    }
    ASSERT_TRUE(heapSound(&heap));
    for (const Live& b : live) {
        ASSERT_TRUE(intact(b));
        fastmem_Free(b.p);
    }
    // With everything freed, the merges must have joined the whole arena into one chunk again.
    EXPECT_EQ(heap.chunkCount, 1);
    EXPECT_TRUE(heapSound(&heap));
}

// ---- resize ----------------------------------------------------------------

TEST_F(Mem, ResizingToSmallerOrEqualKeepsTheBlock)
{
    make(4096);
    void* a = fastmem_Alloc(&heap, 200, "a", 0);
    // 200 bytes were rounded up to 256, so these all fit. Unlike realloc in some C libraries, a
    // size of 0 does not free the block.
    for (int32_t size : { 1, 100, 256, 0, -5 }) {
        EXPECT_EQ(fastmem_Realloc(a, size), a);
        EXPECT_EQ(hdr(a)->size, 256);
    }
    // A null block is not taken as a request for a new one, in contrast to C realloc.
    EXPECT_EQ(fastmem_Realloc(nullptr, 10), nullptr);
}

// Growth in place rounds to 32 bytes, where a fresh allocation rounds to 64. What is left over
// becomes a free chunk if it is 64 bytes or more: for 200 the block becomes 224, 352 - 224 = 128
// remain, and 32 of those go to the new header, leaving 96.
TEST_F(Mem, GrowingIntoAFreeNeighbourKeepsTheAddress)
{
    struct Case
    {
        int32_t request, blockSize, tail;  // tail: free chunk left between block and fence (-1 none)
    };
    // The block is 64 bytes; the free neighbour has 256: 352 bytes together.
    const Case cases[] = {
        { 200, 224, 96 },  // rounded to 32; a 128-byte surplus goes back
        { 288, 288, 32 },  // surplus of exactly 64: still returned
        { 300, 352, -1 },  // a 32-byte surplus stays with the block
        { 352, 352, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        make(4096);
        uint8_t* a = (uint8_t*)fastmem_Alloc(&heap, 64, "grow", 5);
        void* b = fastmem_Alloc(&heap, 256, "b", 0);
        // Keeps the neighbour at exactly 256 bytes once it is freed; without it the rest of the
        // arena would merge in and the cases would not hold.
        void* fence = fastmem_Alloc(&heap, 64, "fence", 0);
        fastmem_Free(b);
        memset(a, 0x5A, 64);
        EXPECT_EQ(fastmem_Realloc(a, c.request), a);
        EXPECT_EQ(hdr(a)->size, c.blockSize);
        EXPECT_STREQ(fastmem_TagText(hdr(a)->tag), "grow");
        EXPECT_EQ(a[63], 0x5A);
        ChunkHeader* next = fastmem_ChunkAt(&heap, hdr(a)->nextAddr);
        if (c.tail < 0) {
            EXPECT_EQ(next, hdr(fence));
        } else {
            ASSERT_EQ(next->tag, (uint32_t)MEM_TAG_FREE);
            EXPECT_EQ(next->size, c.tail);
        }
        EXPECT_TRUE(heapSound(&heap));
        fastmem_Release(&heap);
    }
}

TEST_F(Mem, GrowingThatCannotHappenInPlaceMovesTagIdAndPayload)
{
    make(4096);
    uint8_t* a = (uint8_t*)fastmem_Alloc(&heap, 64, "moving", 77);
    // The chunk behind a is in use, so growth has to allocate, copy and free the old block.
    fastmem_Alloc(&heap, 64, "wall", 0);
    for (int i = 0; i < 64; i++)
        a[i] = (uint8_t)i;
    uint8_t* p = (uint8_t*)fastmem_Realloc(a, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, a);
    EXPECT_EQ(hdr(p)->size, 1024);
    EXPECT_STREQ(fastmem_TagText(hdr(p)->tag), "moving");
    EXPECT_EQ(hdr(p)->id, 77);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(p[i], i);
    // Its chunk is the lowest free one, and the free list is kept in address order, so it must be
    // the head.
    EXPECT_EQ(heap.freeHead, hdr(a));  // the old block is free again
    EXPECT_TRUE(heapSound(&heap));
}

TEST_F(Mem, FailedResizeLeavesTheBlockAndWritesNoDump)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    uint8_t* a = (uint8_t*)mem_AllocTagged(64, 4, 0, "stay");
    // Blocks growth in place, so each request below needs a new block and fails to get one.
    mem_Alloc(64, 4);
    memset(a, 0x33, 64);
    // A failed allocation appends a dump to this file and a failed resize must not, so any file
    // found afterwards was written by the resize.
    remove("_fastmem.txt");
    // The first is larger than the 64 KB heap. INT32_MAX overflows when rounded up to 32, while
    // INT32_MAX - 31 is a multiple of 32 and meets the next check after the rounding.
    for (int32_t size : { 1 << 20, INT32_MAX, INT32_MAX - 31 }) {
        EXPECT_EQ(mem_Realloc(a, size, 4), nullptr);
        EXPECT_EQ(hdr(a)->size, 64);
        EXPECT_EQ(a[63], 0x33);
    }
    EXPECT_FALSE(test_FileExists("_fastmem.txt"));
    EXPECT_TRUE(heapSound(mem_MainHeap()));
}

TEST_F(Mem, TagsAndIdsChangeOnBlocksInUse)
{
    make(4096);
    void* a = fastmem_Alloc(&heap, 64, "first", 0);
    void* b = fastmem_Alloc(&heap, 64, "gone", 0);
    fastmem_Alloc(&heap, 64, "wall", 0);
    mem_SetTag(a, "second");
    mem_SetId(a, 12);
    EXPECT_STREQ(fastmem_TagText(hdr(a)->tag), "second");
    EXPECT_EQ(hdr(a)->id, 12);
    mem_SetTag(a, nullptr);
    EXPECT_STREQ(fastmem_TagText(hdr(a)->tag), "");
    // Used blocks on both sides keep this chunk from merging, so its header can still be looked at
    // below.
    fastmem_Free(b);
    mem_SetTag(b, "revived");  // a free chunk stays free
    // Being free is recorded in the tag itself, so writing a text there would make the chunk look
    // used while it is still on the free list.
    EXPECT_EQ(hdr(b)->tag, (uint32_t)MEM_TAG_FREE);
    mem_SetTag(nullptr, "x");
    mem_SetId(nullptr, 1);
    EXPECT_TRUE(heapSound(&heap));
}

// ---- front end ----------------------------------------------------------------

TEST_F(Mem, TempAndSysBlocksComeFromTheirHeapsAndMainStaysCurrent)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_EQ(mem_CreateTemp(), 0);
    ASSERT_EQ(mem_CreateSys(), 0);
    void* t = mem_TempAlloc(100);
    EXPECT_EQ(fastmem_HeapOf(t), mem_TempHeap());
    EXPECT_EQ(mem_CurrentHeap(), mem_MainHeap());
    void* s = mem_SysAlloc(100, "config");
    EXPECT_EQ(fastmem_HeapOf(s), mem_SysHeap());
    EXPECT_STREQ(fastmem_TagText(hdr(s)->tag), "config");
    EXPECT_EQ(mem_CurrentHeap(), mem_MainHeap());
    void* m = mem_AllocTaggedId(100, 16, 0, "main", 0);
    EXPECT_EQ(fastmem_HeapOf(m), mem_MainHeap());
    // An id of 0 is replaced by the master id of the heap.
    EXPECT_EQ(hdr(m)->id, 0x1000000);

    mem_TempFree(t);
    mem_SysFree(s);
    mem_Free(m);
    for (fastmemmanager* h : { mem_MainHeap(), mem_TempHeap(), mem_SysHeap() }) {
        EXPECT_EQ(h->usedCount, 0);
        EXPECT_TRUE(heapSound(h));
    }
}

// A heap that was never made differs from a full one: the request gives null with no dump, and the
// current heap stays as it was.
TEST_F(Mem, TempAndSysBeforeTheirHeapsExistReturnNullAndLeaveTheDumpFile)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_TRUE(test_WriteFile("_fastmem.txt", "untouched\n"));
    EXPECT_EQ(mem_TempAlloc(10), nullptr);
    EXPECT_EQ(mem_SysAlloc(10, "x"), nullptr);
    EXPECT_EQ(test_ReadFile("_fastmem.txt"), "untouched\n");
    EXPECT_EQ(mem_CurrentHeap(), mem_MainHeap());
}

TEST_F(Mem, FailedAllocationsAppendTheHeapDump)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_EQ(mem_CreateTemp(), 0);
    ASSERT_EQ(mem_CreateHeap(&heap, 3, 4096), 0);
    remove("_fastmem.txt");

    // One megabyte exceeds both the 64 KB main and the 32 KB temp heap, and 8192 exceeds the
    // private one, so the three calls fail in the order of the heaps array below.
    EXPECT_EQ(mem_Alloc(1 << 20, 4), nullptr);
    EXPECT_EQ(mem_TempAlloc(1 << 20), nullptr);
    EXPECT_EQ(mem_CurrentHeap(), mem_MainHeap());
    EXPECT_EQ(mem_HeapAlloc(&heap, 8192, 4, 0, "big"), nullptr);

    std::vector<std::string> got = lines(test_ReadFile("_fastmem.txt"));
    const fastmemmanager* heaps[] = { mem_MainHeap(), mem_TempHeap(), &heap };
    size_t n = 0;
    for (size_t i = 0; i < got.size(); i++) {
        // rfind from position 0 tests whether the line starts with this text. The address line
        // occurs once in each dump and so marks which heap was dumped.
        if (got[i].rfind("    # fastmemmanager :  ", 0) != 0)
            continue;
        ASSERT_LT(n, 3u);
        EXPECT_EQ(got[i], fmt("    # fastmemmanager :  $%8.8lx", low32(heaps[n])));
        ASSERT_GE(i, 3u);
        EXPECT_EQ(got[i - 3], "");
        EXPECT_EQ(got[i - 2], "    " + std::string(68, '#'));
        EXPECT_EQ(got[i - 1], "    # ");
        n++;
    }
    EXPECT_EQ(n, 3u);
}

// A failure that repeats every frame appends a dump each time: one run's
// appends stop at the budget, with one line that says so.
TEST_F(Mem, AppendedDumpsOfOneRunStopAtTheirBudget)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    remove("_fastmem.txt");
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(mem_Alloc(1 << 20, 4), nullptr);
    // The budget is spent by now, so this must add nothing; otherwise the cut line would not be
    // the last one.
    mem_DumpMainHeapOnFailure("_fastmem.txt"); // a fatal exit's dump counts too

    std::string text = test_ReadFile("_fastmem.txt");
    EXPECT_LE(text.size(), (size_t)MEM_DUMP_APPEND_BUDGET);
    // The lower bound shows that dumps were really written up to near the limit and not cut off
    // early.
    EXPECT_GT(text.size(), (size_t)MEM_DUMP_APPEND_BUDGET - 4096);
    std::vector<std::string> got = lines(text);
    EXPECT_EQ(std::count(got.begin(), got.end(), std::string("    ") + MEM_DUMP_CUT_LINE), 1);
    EXPECT_EQ(got.back(), std::string("    ") + MEM_DUMP_CUT_LINE);

    // Released and created again (the next run, for the heaps): a new budget.
    mem_ReleaseAll();
    ASSERT_EQ(mem_CreateMain(), 0);
    EXPECT_EQ(mem_Alloc(1 << 20, 4), nullptr);
    // The file must have grown: creating the heap again gives a new budget but does not delete the
    // file, as the very first creation of the process does.
    EXPECT_GT(test_ReadFile("_fastmem.txt").size(), text.size());
}

TEST_F(Mem, ADumpAskedForIsWrittenAfterTheFailureBudgetIsSpent)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    remove("_fastmem.txt");
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(mem_Alloc(1 << 20, 4), nullptr);
    size_t before = test_ReadFile("_fastmem.txt").size();
    ASSERT_LE(before, (size_t)MEM_DUMP_APPEND_BUDGET);
    mem_DumpMainHeap("_fastmem.txt");
    // Looks just at what the requested dump added. Its fourth line names the heap, after a blank
    // line, a rule and an empty comment line.
    std::vector<std::string> got = lines(test_ReadFile("_fastmem.txt").substr(before));
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[3], fmt("    # fastmemmanager :  $%8.8lx", low32(mem_MainHeap())));
}

// ---- dump and walk formats -------------------------------------------------------

TEST_F(Mem, DumpListsFreeUsedAndAllChunks)
{
    make(1024, 7);
    void* a = fastmem_Alloc(&heap, 100, "weapon", 0x1234);
    void* b = fastmem_Alloc(&heap, 1, nullptr, 0);
    fastmem_Free(a);
    ASSERT_EQ(fastmem_Dump(&heap, "dump.txt", 0, "  "), 0);

    uint8_t* h0 = heap.arena;  // a's chunk, free: 128 bytes
    uint8_t* h1 = (uint8_t*)b - 32;  // b: 64 bytes
    uint8_t* h2 = (uint8_t*)b + 64;  // the rest: 1024 - 3 x 32 - 128 - 64 = 736
    // The range runs from the header to the last payload byte, 32 + 128 - 1 = 159, and the third
    // address is that of the payload.
    std::string freeA = fmt("  # FREE $%8.8lx-$%8.8lx : $%8.8lx : 32+128 bytes", low32(h0), low32(h0 + 159), low32(h0 + 32));
    // Neither tag nor id was given, so the text is empty and the id is the master id 7.
    std::string usedB = fmt("  # USED $%8.8lx-$%8.8lx : $%8.8lx : 32+64 bytes : id=$00000007, \"\"", low32(h1),
                            low32(h1 + 95), low32(b));
    std::string freeRest = fmt("  # FREE $%8.8lx-$%8.8lx : $%8.8lx : 32+736 bytes", low32(h2), low32(h2 + 767),
                               low32(h2 + 32));
    std::vector<std::string> want = {
        "",
        "  " + std::string(68, '#'),
        "  # ",
        fmt("  # fastmemmanager :  $%8.8lx", low32(&heap)),
        fmt("  # Buffer:        :  $%8.8lx", low32(heap.arena)),
        "  # Master ID      :  7",
        "  # chunks (total) :  3",
        "  # chunks (used)  :  1",
        "  # chunks (free)  :  2",
        "  # bytes (total)  :  1024",
        "  # bytes (used)   :  64",
        "  # bytes (free)   :  864",
        "  #",
        "  #",
        "  # +-----------+",
        "  # | FREE      |",
        "  # +-----------+",
        freeA,
        freeRest,
        "  #",
        "  # +-----------+",
        "  # | USED      |",
        "  # +-----------+",
        usedB,
        "  #",
        "  # +-----------+",
        "  # | TOTAL     |",
        "  # +-----------+",
        freeA,
        usedB,
        freeRest,
        "  #",
        "  " + std::string(68, '#'),
        "",
    };
    EXPECT_EQ(lines(test_ReadFile("dump.txt")), want);

    // Write mode starts over; append mode adds; no prefix prints none.
    ASSERT_EQ(fastmem_Dump(&heap, "dump.txt", 0, nullptr), 0);
    ASSERT_EQ(fastmem_Dump(&heap, "dump.txt", 1, nullptr), 0);
    std::vector<std::string> twice = lines(test_ReadFile("dump.txt"));
    EXPECT_EQ(twice.size(), 2 * want.size());
    EXPECT_EQ(twice[6], "# chunks (total) :  3");
    EXPECT_EQ(fastmem_Dump(nullptr, "dump.txt", 0, ""), -1);
    EXPECT_EQ(fastmem_Dump(&heap, nullptr, 0, ""), -1);
    // The folder does not exist, so the file cannot be opened and the dump has to report failure.
    EXPECT_EQ(fastmem_Dump(&heap, "no/such/folder/dump.txt", 0, ""), -1);
}

TEST_F(Mem, DumpStopsAListAtANegativeSize)
{
    make(1024);
    void* a = fastmem_Alloc(&heap, 64, "bad", 0);
    hdr(a)->size = -64;
    ASSERT_EQ(fastmem_Dump(&heap, "dump.txt", 0, ""), 0);
    // Restored before anything else walks the heap or releases it.
    hdr(a)->size = 64;
    std::vector<std::string> got = lines(test_ReadFile("dump.txt"));
    EXPECT_EQ(std::count(got.begin(), got.end(), "ERROR!"), 2);  // the used list and the address list
}

TEST_F(Mem, WalkReportFollowsTheLowestChunksList)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_EQ(mem_CreateTemp(), 0);
    ASSERT_EQ(mem_CreateSys(), 0);
    // The lowest chunk of the main heap is in use, so the report follows the used list from a to c
    // and passes over b, freed below. In the untouched system heap the lowest chunk is free, so
    // its free list is reported.
    uint8_t* a = (uint8_t*)mem_AllocTagged(100, 4, 0, "alpha");  // 128
    uint8_t* b = (uint8_t*)mem_Alloc(10, 4);  // 64
    uint8_t* c = (uint8_t*)mem_AllocTaggedId(1, 4, 0, "gamma", 5);  // 64
    mem_Free(b);

    int32_t count, gaps;
    uint32_t bytes;
    mem_GetStats(&count, &bytes, &gaps);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bytes, 192u);  // the blocks of the walk, not the arena
    EXPECT_EQ(gaps, 96);  // b's chunk and c's header lie between a and c

    mem_DumpStatsToFile("stats.txt");
    uint8_t* sysFirst = mem_SysHeap()->arena;
    // Sizes are in hex: 80 is 128 bytes, 40 is 64 and 3fe0 is 16384 - 32. The next column shows
    // the payload address, 32 past the header, so at the end of a list it reads 20, which is null
    // plus 32.
    std::vector<std::string> want = {
        "[MEMMGR]",
        fmt("ptr %7x, size =      80, end = %7x, next = %7x, id = 1000000, \"alpha\"", (unsigned)(uintptr_t)a,
            (unsigned)(uintptr_t)(a + 128), (unsigned)(uintptr_t)c),
        fmt("ptr %7x, size =      40, end = %7x, next =      20, id =       5, \"gamma\"", (unsigned)(uintptr_t)c,
            (unsigned)(uintptr_t)(c + 64)),
        "",
        "Max Pointers used = 2. Total Memory used = 192 bytes (0.00 megs)",
        "Bytes Wasted = 96 bytes (0.09k)",
        "[SYSMEM]",
        fmt("ptr %7x, size =    3fe0, end = %7x, next =      20, id =       0", (unsigned)(uintptr_t)(sysFirst + 32),
            (unsigned)(uintptr_t)(sysFirst + 16 * 1024)),
        "",
        "Max Pointers used = 1. Total Memory used = 16352 bytes (0.02 megs)",
        "Bytes Wasted = 0 bytes (0.00k)",
    };
    std::vector<std::string> got = lines(test_ReadFile("stats.txt"));
    // One line more than the compared part, for the heading of the temp section checked last.
    ASSERT_GE(got.size(), want.size() + 1);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + (long)want.size()), want);
    EXPECT_EQ(got[want.size()], "[TEMPMEM]");
    EXPECT_EQ(mem_CurrentHeap(), mem_MainHeap());
}

TEST_F(Mem, WalkReportStopsAtALinkOutOfTheArena)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    uint8_t* a = (uint8_t*)mem_AllocTagged(64, 4, 0, "alpha");
    mem_AllocTagged(64, 4, 0, "beta");
    uint32_t saved = hdr(a)->nextList;
    // Links are offsets from the arena start, so this one points 64 bytes beyond its end.
    // Following it would read memory outside the heap.
    hdr(a)->nextList = mem_MainHeap()->arenaSize + 64;

    // Starting values other than 0 show that the call really writes all three results.
    int32_t count = -1, gaps = -1;
    uint32_t bytes = 1;
    mem_GetStats(&count, &bytes, &gaps);
    // Not even a is counted, because the walk gives up on the bad link before it adds the block.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(gaps, 0);
    mem_DumpStatsToFile("stats.txt");
    // The link goes back in place before TearDown releases the heap.
    hdr(a)->nextList = saved;

    unsigned bad = (unsigned)(uintptr_t)(mem_MainHeap()->arena + mem_MainHeap()->arenaSize + 64 + 32);
    std::vector<std::string> got = lines(test_ReadFile("stats.txt"));
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1], fmt("ptr %7x, size =      40, end = %7x, next = %7x, id = 1000000", (unsigned)(uintptr_t)a,
                          (unsigned)(uintptr_t)(a + 64), bad));
    EXPECT_EQ(got[2], fmt(" **** Corrupt PTR %x ****", (unsigned)(uintptr_t)a));
    EXPECT_EQ(got[3], "Max Pointers used = 0. Total Memory used = 0 bytes (0.00 megs)");
}

TEST_F(Mem, StatsFileThatCannotBeMadeIsReportedInABox)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    // Boxes recorded by earlier tests would upset the count. The same call at the end leaves none
    // behind for later ones.
    plat_TestClearMessageBoxes();
    mem_DumpStatsToFile("no/such/folder/stats.txt");
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
    EXPECT_STREQ(box.text, "Could not open file for writing");
    EXPECT_STREQ(box.caption, "mem_DumpStatsToFile");
    EXPECT_EQ(box.style, (UINT)MB_OK);
    EXPECT_FALSE(test_FileExists("no/such/folder/stats.txt"));
    plat_TestClearMessageBoxes();
}

TEST_F(Mem, MainHeapDumpIsAppendedWithFourBlanks)
{
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_TRUE(test_WriteFile("main.txt", "before\n"));
    mem_DumpMainHeap("main.txt");
    std::vector<std::string> got = lines(test_ReadFile("main.txt"));
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[0], "before");
    // Index 4 because the line already in the file comes first, followed by the blank line, the
    // rule and the empty comment line of the dump.
    EXPECT_EQ(got[4], fmt("    # fastmemmanager :  $%8.8lx", low32(mem_MainHeap())));
}
