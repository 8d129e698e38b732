// Recorded traces replayed on the main heap against a plain first-fit model
// of the allocator: every dump appended to "_fastmem.txt" (the checkpoints
// and the dumps of refused requests) and every statistic must come out byte
// for byte as the model says.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "support/testfs.h"

namespace {

// Replays seeded random operations on two allocators at once and compares them in two ways. For
// each request a test step asks RefHeap first and the real heap second, and checks the returned
// address at once; the expected dump text piles up in one string that is compared with the file at
// the end. The model works in offsets from the arena base, so real addresses enter only when a
// dump is rendered. Inside the model, the chunk list and the list of taken offsets must change
// together, because dumps and statistics read both. A separate hand-worked test covers an arena
// with a tiny last chunk.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    str_FormatV(buf, sizeof(buf), f, ap);
    va_end(ap);
    return buf;
}

unsigned long low32(uintptr_t v)
{
    // Going through uint32_t drops the upper half of a 64-bit address, so $%8.8lx prints exactly
    // eight digits: 0x7F0012345678 gives 12345678.
    return (unsigned long)(uint32_t)v;
}

// The allocator as a list of chunks in address order, searched from the
// bottom on every request: the obvious first fit, slow and easy to trust.
struct RefChunk
{
    // Offset of the 32-byte header from the arena base; the caller's bytes start at off + 32.
    uint32_t off;
    // Usable bytes, without the header.
    int32_t size;
    bool free;
    const char* tag;
    int32_t id;
};

struct RefHeap
{
    uint32_t arenaSize = 0;
    int32_t masterId = 0;
    std::vector<RefChunk> chunks;  // address order
    // A block grown in place keeps its position here; one that moves goes to the end.
    std::vector<uint32_t> used;  // offsets in the order they were taken

    void init(uint32_t size, int32_t master)
    {
        arenaSize = size;
        masterId = master;
        chunks = { { 0, (int32_t)size - 32, true, nullptr, 0 } };
        used.clear();
    }
    size_t find(uint32_t off) const
    {
        // Offsets are unique, since two headers cannot share a place, so the first match is the
        // only one.
        for (size_t i = 0; i < chunks.size(); i++)
            if (chunks[i].off == off)
                return i;
        return SIZE_MAX;
    }
    // Cuts chunk i after `size` bytes; the rest keeps i's state and id.
    void split(size_t i, int32_t size)
    {
        // Callers make sure that chunk i holds more than size + 32 bytes, or the rest would have
        // no bytes. Cutting a 296-byte chunk at offset 0 after 64 bytes leaves a rest at offset 96
        // with 296 - 64 - 32 = 200.
        RefChunk rest = chunks[i];
        rest.off = chunks[i].off + 32 + (uint32_t)size;
        rest.size = chunks[i].size - size - 32;
        chunks[i].size = size;
        chunks.insert(chunks.begin() + (ptrdiff_t)i + 1, rest);
    }
    // Merges free chunk i with free neighbours; the lower header stays.
    void coalesce(size_t i)
    {
        // The upper neighbour goes first because erasing it leaves index i valid; merging
        // downwards removes chunk i itself.
        if (i + 1 < chunks.size() && chunks[i + 1].free) {
            chunks[i].size += chunks[i + 1].size + 32;
            chunks.erase(chunks.begin() + (ptrdiff_t)i + 1);
        }
        if (i > 0 && chunks[i - 1].free) {
            chunks[i - 1].size += chunks[i].size + 32;
            chunks.erase(chunks.begin() + (ptrdiff_t)i);
        }
    }
    int64_t alloc(int32_t size, const char* tag, int32_t id)
    {
        if (size < 1)
            size = 1;
        // Larger sizes would overflow int32_t in the rounding below.
        if (size > INT32_MAX - 63)
            return -1;
        // Rounds up to a multiple of 64: 150 becomes 213 & ~63 = 192.
        size = (size + 63) & ~63;
        if (id == 0)
            id = masterId;
        for (size_t i = 0; i < chunks.size(); i++) {
            if (!chunks[i].free || chunks[i].size < size)
                continue;
            // Splits only if at least one byte remains after the new header; otherwise the block
            // keeps the whole chunk. This comes before the chunk is marked used, because the rest
            // copies its state and must stay free.
            if ((int64_t)chunks[i].size - size - 32 > 0)
                split(i, size);
            chunks[i].free = false;
            chunks[i].tag = tag;
            chunks[i].id = id;
            used.push_back(chunks[i].off);
            return chunks[i].off;
        }
        return -1;
    }
    void release(uint32_t off)
    {
        size_t i = find(off);
        if (i == SIZE_MAX || chunks[i].free)
            return;
        chunks[i].free = true;
        // Erasing in place, not swapping with the last, keeps the order that the USED section of
        // the dump shows.
        for (size_t k = 0; k < used.size(); k++)
            if (used[k] == off) {
                used.erase(used.begin() + (ptrdiff_t)k);
                break;
            }
        coalesce(i);
    }
    int64_t grow(uint32_t off, int32_t newSize)
    {
        // The offset must belong to a block in use, as the result of find is not checked here.
        size_t i = find(off);
        RefChunk& c = chunks[i];
        // A request that already fits changes nothing, so blocks do not shrink.
        if (newSize <= c.size)
            return off;
        // Growth rounds to 32, not to 64 as alloc does, so a block that grows in place can have a
        // size alloc would not give.
        newSize = (newSize + 31) & ~31;
        if (newSize <= c.size)
            return off;
        // Taking over the free chunk above also gains its header. A 64-byte block below a free
        // chunk of 200 can reach 64 + 32 + 200 = 296.
        if (i + 1 < chunks.size() && chunks[i + 1].free && (int64_t)chunks[i + 1].size + 32 + c.size >= newSize) {
            int64_t joined = (int64_t)chunks[i + 1].size + 32 + c.size;
            c.size = (int32_t)joined;
            chunks.erase(chunks.begin() + (ptrdiff_t)i + 1);
            // The surplus is cut off only from 64 bytes up, a stricter limit than in alloc.
            // Growing that 64-byte block to 100 rounds to 128; 296 - 128 = 168 is enough, and the
            // rest holds 136.
            if (joined - newSize >= 64) {
                split(i, newSize);
                // split copied the state of a block in use, so the rest has to be marked free by
                // hand.
                chunks[i + 1].free = true;
                coalesce(i + 1);
            }
            return off;
        }
        // The old block stays taken while the new one is sought, so the two cannot overlap, and a
        // failed search leaves the old block as it was.
        int64_t moved = alloc(newSize, chunks[i].tag, chunks[i].id);
        if (moved >= 0)
            release(off);
        return moved;
    }

    // The walk totals: the list of the lowest chunk, from that chunk on.
    void stats(int32_t* count, uint32_t* bytes, int32_t* gaps) const
    {
        std::vector<const RefChunk*> list;
        // If the lowest chunk is free, the totals cover the free chunks in address order;
        // otherwise they cover blocks in use.
        if (chunks[0].free) {
            for (const RefChunk& c : chunks)
                if (c.free)
                    list.push_back(&c);
        } else {
            bool on = false;
            for (uint32_t off : used) {
                // Counting starts at the block at offset 0, so blocks taken before it are left
                // out.
                on = on || off == 0;
                if (on)
                    list.push_back(&chunks[find(off)]);
            }
        }
        *count = (int32_t)list.size();
        *bytes = 0;
        int64_t g = 0;
        for (size_t k = 0; k < list.size(); k++) {
            *bytes += (uint32_t)list[k]->size;
            // Distance from the end of one listed chunk to the header of the next. Used blocks are
            // listed in the order taken, not by address, so a term can be negative; hence the
            // signed 64-bit sum.
            if (k + 1 < list.size())
                g += (int64_t)list[k + 1]->off - (list[k]->off + 32 + list[k]->size);
        }
        *gaps = (int32_t)g;
    }

    // The dump as the heap writes it, with the four-blank prefix.
    std::string dump(uintptr_t record, uintptr_t base) const
    {
        const std::string p = "    ";
        int32_t usedN = 0, freeN = 0;
        int64_t usedB = 0, freeB = 0;
        // Byte counts leave out headers, so used + free + 32 per chunk adds up to arenaSize.
        for (const RefChunk& c : chunks) {
            (c.free ? freeN : usedN)++;
            (c.free ? freeB : usedB) += c.size;
        }
        auto line = [&](const RefChunk& c) {
            uintptr_t a = base + c.off;
            // The range runs from the header to the last usable byte, hence a + 31 + size; the
            // third address is where the usable bytes begin.
            if (c.free)
                return fmt("%s# FREE $%8.8lx-$%8.8lx : $%8.8lx : 32+%ld bytes\n", p.c_str(), low32(a),
                           low32(a + 31 + (uintptr_t)c.size), low32(a + 32), (long)c.size);
            return fmt("%s# USED $%8.8lx-$%8.8lx : $%8.8lx : 32+%ld bytes : id=$%8.8lx, \"%s\"\n", p.c_str(),
                       low32(a), low32(a + 31 + (uintptr_t)c.size), low32(a + 32), (long)c.size,
                       (unsigned long)(uint32_t)c.id, c.tag ? c.tag : "");
        };
        auto box = [&](const char* title) {
            return p + "# +-----------+\n" + p + "# | " + title + " |\n" + p + "# +-----------+\n";
        };
        std::string hashes = p + std::string(68, '#') + "\n";
        std::string s = "\n" + hashes + p + "# \n";
        s += fmt("%s# fastmemmanager :  $%8.8lx\n", p.c_str(), low32(record));
        s += fmt("%s# Buffer:        :  $%8.8lx\n", p.c_str(), low32(base));
        s += fmt("%s# Master ID      :  %ld\n", p.c_str(), (long)masterId);
        s += fmt("%s# chunks (total) :  %ld\n", p.c_str(), (long)chunks.size());
        s += fmt("%s# chunks (used)  :  %ld\n", p.c_str(), (long)usedN);
        s += fmt("%s# chunks (free)  :  %ld\n", p.c_str(), (long)freeN);
        s += fmt("%s# bytes (total)  :  %ld\n", p.c_str(), (long)arenaSize);
        s += fmt("%s# bytes (used)   :  %ld\n", p.c_str(), (long)usedB);
        s += fmt("%s# bytes (free)   :  %ld\n", p.c_str(), (long)freeB);
        s += p + "#\n" + p + "#\n" + box("FREE     ");
        for (const RefChunk& c : chunks)
            if (c.free)
                s += line(c);
        s += p + "#\n" + box("USED     ");
        for (uint32_t off : used)
            s += line(chunks[find(off)]);
        s += p + "#\n" + box("TOTAL    ");
        for (const RefChunk& c : chunks)
            s += line(c);
        s += p + "#\n" + hashes + "\n";
        return s;
    }
};

struct TraceCase
{
    const char* name;
    uint32_t heapSize;  // odd sizes leave a last chunk too small for anything
    uint32_t seed;
    int steps;
    // At this many live blocks, draws that would allocate free a block instead.
    int maxLive;
    // Limits allocations; reallocations may ask for up to 4095 bytes more.
    int32_t maxBlock;
};

// Picked with rng() % 5, so the table and that modulus have to change together.
const char* const kTags[] = { "", "mesh", "texture", "sound", "PFF LOADED FILE" };

class MemTrace : public ::testing::TestWithParam<TraceCase>
{
protected:
    // Runs even when an ASSERT leaves the test early, so the next trace does not inherit this
    // heap.
    void TearDown() override { mem_ReleaseAll(); }
};

TEST_P(MemTrace, DumpsAndStatisticsMatchPlainFirstFit)
{
    const TraceCase& tc = GetParam();
    mem_ReleaseAll();
    SysSettings.mainHeapSize = tc.heapSize;
    ASSERT_EQ(mem_CreateMain(), 0);
    remove("_fastmem.txt");
    fastmemmanager* heap = mem_MainHeap();
    const uintptr_t base = (uintptr_t)heap->arena;
    RefHeap ref;
    ref.init(tc.heapSize, MEM_MASTER_ID);
    // Turns a caller's pointer back into the header offset that names the chunk in the model.
    auto chunkOffset = [&](const uint8_t* p) { return (uint32_t)((uintptr_t)p - base - 32); };

    // The standard fixes the output of mt19937, so a seed gives the same draws everywhere. Adding
    // or reordering a draw changes the whole trace after it.
    std::mt19937 rng(tc.seed);
    // Sizes spread evenly over powers of two, so small and large requests mix.
    auto pickSize = [&]() {
        // For a largest block of 300, bits ends at 9, so top is one of 2 to 512 and sizes above
        // 300 are cut to 300.
        int bits = 1;
        while ((1 << bits) < tc.maxBlock)
            bits++;
        int32_t top = 1 << (int)(rng() % (uint32_t)bits + 1);
        int32_t size = (int32_t)(rng() % (uint32_t)top) + 1;
        return size > tc.maxBlock ? tc.maxBlock : size;
    };
    std::vector<uint8_t*> live;
    std::string want;
    int refused = 0, moved = 0;
    for (int step = 0; step < tc.steps; step++) {
        uint32_t op = rng() % 20;
        // Below the limit, 9 draws in 20 allocate, 7 free and 4 reallocate. With nothing live,
        // allocation is the only possible step.
        if (live.empty() || (op < 9 && (int)live.size() < tc.maxLive)) {
            int32_t size = pickSize();
            const char* tag = kTags[rng() % 5];
            // An id of 0, given outright or drawn, stands for the master id in the model.
            int32_t id = (rng() % 4 == 0) ? (int32_t)(rng() % 1000) : 0;
            int64_t expect = ref.alloc(size, tag, id);
            uint8_t* p = (uint8_t*)mem_AllocTaggedId(size, 4, 0, tag, id);
            if (expect < 0) {
                ASSERT_EQ(p, nullptr) << tc.name << " step " << step;
                want += ref.dump((uintptr_t)heap, base);  // a refusal appends the dump
                refused++;
                continue;
            }
            ASSERT_EQ(p, (uint8_t*)(base + (uint32_t)expect + 32)) << tc.name << " step " << step;
            live.push_back(p);
        } else if (op < 16) {
            size_t i = rng() % live.size();
            ref.release(chunkOffset(live[i]));
            mem_Free(live[i]);
            // The last pointer fills the hole; the order of live does not matter to either heap.
            live[i] = live.back();
            live.pop_back();
        } else {
            size_t i = rng() % live.size();
            int32_t size = pickSize() + (int32_t)(rng() % 4096);
            int64_t expect = ref.grow(chunkOffset(live[i]), size);
            uint8_t* p = (uint8_t*)mem_Realloc(live[i], size, 4);
            // A refused reallocation leaves the old block valid, so live[i] stays. Unlike a
            // refused allocation, it adds no dump to the expected text.
            if (expect < 0) {
                ASSERT_EQ(p, nullptr) << tc.name << " step " << step;
                continue;
            }
            ASSERT_EQ(p, (uint8_t*)(base + (uint32_t)expect + 32)) << tc.name << " step " << step;
            // Compared before live[i] is overwritten, or no move would be counted.
            moved += p != live[i];
            live[i] = p;
        }
        // Step 0 is a checkpoint too; a refused request skips its checkpoint through the continue
        // above.
        if (step % 499 == 0) {
            mem_DumpMainHeap("_fastmem.txt");
            want += ref.dump((uintptr_t)heap, base);
            int32_t count = 0, gaps = 0, rc = 0, rg = 0;
            uint32_t bytes = 0, rb = 0;
            mem_GetStats(&count, &bytes, &gaps);
            ref.stats(&rc, &rb, &rg);
            ASSERT_EQ(count, rc) << tc.name << " step " << step;
            ASSERT_EQ(bytes, rb) << tc.name << " step " << step;
            ASSERT_EQ(gaps, rg) << tc.name << " step " << step;
        }
    }
    // Everything given back: one free chunk again.
    for (uint8_t* p : live) {
        ref.release(chunkOffset(p));
        mem_Free(p);
    }
    mem_DumpMainHeap("_fastmem.txt");
    want += ref.dump((uintptr_t)heap, base);
    EXPECT_EQ(heap->chunkCount, 1);
    EXPECT_GT(moved, 0) << "the trace moves blocks that cannot grow in place";

    std::string got = test_ReadFile("_fastmem.txt");
    ASSERT_EQ(got.size(), want.size()) << tc.name << ": " << refused << " refusals";
    size_t diff = 0;
    // The equal sizes asserted above keep want[diff] in range. Searching for the first difference
    // lets a failure print 400 characters, not two whole files.
    while (diff < got.size() && got[diff] == want[diff])
        diff++;
    ASSERT_EQ(diff, got.size()) << tc.name << ": first difference near\n"
                                << got.substr(diff > 200 ? diff - 200 : 0, 400);
}

// Model chunks are cut at multiples of 32, so an arena's remainder stays in its last chunk: 65580
// bytes in "odd arena" leave 12 over.
const TraceCase kTraces[] = {
    // name, heap, seed, steps, live, largest block
    { "roomy", 4u << 20, 11, 20000, 200, 16384 },
    { "crowded", 256u << 10, 22, 20000, 120, 8192 },
    { "odd arena", (64u << 10) + 44, 33, 12000, 60, 4096 },
    { "tiny blocks", (128u << 10) + 8, 44, 20000, 400, 300 },
    { "many live", 24u << 20, 55, 30000, 3000, 65536 },
};

INSTANTIATE_TEST_SUITE_P(Traces, MemTrace, ::testing::ValuesIn(kTraces),
                         [](const ::testing::TestParamInfo<TraceCase>& info) {
                             // Test names may not contain blanks, so "odd arena" becomes
                             // "odd_arena".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ')
                                     c = '_';
                             return n;
                         });

// The last chunk of an arena that is not a multiple of 32 bytes can be too
// small for anything; blocks around it still come and go as first fit says.
TEST(MemTraceEdges, ArenaEndingInASlimChunk)
{
    mem_ReleaseAll();
    SysSettings.mainHeapSize = 32 * 6 + 64 * 2 + 8;  // two 64-byte blocks leave a 40-byte chunk of 8 bytes
    ASSERT_EQ(mem_CreateMain(), 0);
    remove("_fastmem.txt");
    uint8_t* a = (uint8_t*)mem_Alloc(64, 4);
    uint8_t* b = (uint8_t*)mem_Alloc(64, 4);
    // The chunk left after a and b holds 328 - 192 - 32 = 104 bytes; taking 64 and a header leaves
    // the 8.
    uint8_t* c = (uint8_t*)mem_Alloc(64, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    fastmemmanager* heap = mem_MainHeap();
    // Worked by hand: 328 bytes are 3 x (32 + 64) and a 40-byte chunk holding 8.
    EXPECT_EQ(heap->chunkCount, 4);
    EXPECT_EQ(heap->lastChunk->size, 8);
    // One byte is rounded up to 64, which the 8-byte chunk cannot hold.
    EXPECT_EQ(mem_Alloc(1, 4), nullptr);
    mem_Free(b);
    mem_Free(c);  // merges with b and with the slim chunk: 64 + 32 + 64 + 32 + 8
    EXPECT_EQ(heap->freeCount, 1);
    EXPECT_EQ(heap->freeHead->size, 200);
    // 150 rounds to 192; the 8 bytes over cannot hold a header, so they stay.
    EXPECT_EQ((uint8_t*)mem_Alloc(150, 4), b) << "the lowest fit is the merged chunk";
    EXPECT_EQ(heap->chunkCount, 2);
    EXPECT_EQ(heap->lastChunk->size, 200);
    mem_Free(a);
    // The chunk of a could not merge, as the one above it is in use, so it fits 64 bytes exactly.
    EXPECT_EQ((uint8_t*)mem_Alloc(64, 4), a);
    // This test has no fixture to release the heap for it.
    mem_ReleaseAll();
}

}  // namespace
