// Allocation speed of the chunk allocator: first fit over an address-ordered
// free list, found through bits marking free chunk starts and a tree of the
// largest free chunk per 2 KB span, against malloc/free.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/mem.h"

static bool makeHeap(benchmark::State& state, fastmemmanager* heap, int32_t size)
{
    if (fastmem_Init(heap, size, 1, "bench.txt") == 0)
        return true;
    state.SkipWithError("no arena");
    return false;
}

// A heap holding `live` blocks of mixed sizes; each iteration frees one at
// random and takes a new one, as the game does between missions and loads.
static void BM_MemChurn(benchmark::State& state)
{
    const int live = (int)state.range(0);
    fastmemmanager heap {};
    if (!makeHeap(state, &heap, 64 << 20))
        return;
    std::mt19937 rng(1234);
    std::vector<void*> blocks;
    for (int i = 0; i < live; i++)
        blocks.push_back(fastmem_Alloc(&heap, (int32_t)(rng() % 2048) + 1, "bench", 0));
    for (auto _ : state) {
        size_t i = rng() % blocks.size();
        fastmem_Free(blocks[i]);
        blocks[i] = fastmem_Alloc(&heap, (int32_t)(rng() % 2048) + 1, "bench", 0);
        benchmark::DoNotOptimize(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations());
    fastmem_Release(&heap);
}
BENCHMARK(BM_MemChurn)->Arg(100)->Arg(1000)->Arg(10000);

// A short-lived block taken and given back at once at the low end of the heap.
static void BM_MemAllocFreePair(benchmark::State& state)
{
    fastmemmanager heap {};
    if (!makeHeap(state, &heap, 1 << 20))
        return;
    for (auto _ : state) {
        void* p = fastmem_Alloc(&heap, 256, "pair", 0);
        benchmark::DoNotOptimize(p);
        fastmem_Free(p);
    }
    state.SetItemsProcessed(state.iterations());
    fastmem_Release(&heap);
}
BENCHMARK(BM_MemAllocFreePair);

// Growing a block step by step: in place while its free neighbour lasts.
static void BM_MemGrow(benchmark::State& state)
{
    fastmemmanager heap {};
    if (!makeHeap(state, &heap, 16 << 20))
        return;
    for (auto _ : state) {
        void* p = fastmem_Alloc(&heap, 64, "grow", 0);
        for (int32_t size = 128; size <= 64 * 1024 && p; size += 512)
            p = fastmem_Realloc(p, size);
        benchmark::DoNotOptimize(p);
        fastmem_Free(p);
    }
    fastmem_Release(&heap);
}
BENCHMARK(BM_MemGrow);

// ---- the heap against the runtime's malloc on one recorded trace ----------
// A trace of one million operations: `live` blocks are taken, then each step
// gives back a block picked at random (so lifetimes vary) and takes a new
// one, and at the end everything is given back. Sizes spread evenly over the
// powers of two from 16 bytes to 64 KB.
struct TraceStep
{
    uint32_t slot;
    int32_t size;
};

static std::vector<TraceStep> makeTrace(int live, int operations)
{
    std::mt19937 rng(0xC0FFEEu + (uint32_t)live);
    std::uniform_real_distribution<double> bits(4.0, 16.0);
    std::vector<TraceStep> trace;
    int steps = (operations - 2 * live) / 2;
    for (int i = 0; i < live + steps; i++) {
        uint32_t slot = i < live ? (uint32_t)i : (uint32_t)(rng() % (uint32_t)live);
        trace.push_back({ slot, (int32_t)std::exp2(bits(rng)) });
    }
    return trace;
}

template <typename Take, typename Give>
static double replay(const std::vector<TraceStep>& trace, int live, Take take, Give give)
{
    std::vector<void*> slots((size_t)live, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (const TraceStep& t : trace) {
        if (slots[t.slot])
            give(slots[t.slot]);
        slots[t.slot] = take(t.size);
        if (!slots[t.slot])
            abort();
    }
    for (void* p : slots)
        give(p);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counters: ns per operation for each, and vs_malloc, the heap's throughput
// as a multiple of malloc's (1.0 = as fast).
static void BM_HeapTraceVsMalloc(benchmark::State& state)
{
    const int live = (int)state.range(0);
    const int operations = 1000000;
    std::vector<TraceStep> trace = makeTrace(live, operations);
    // Arenas sized as the game sizes its heaps: room for the live blocks
    // and what first fit leaves between them.
    fastmemmanager heap {};
    if (!makeHeap(state, &heap, live <= 100 ? (8 << 20) : live <= 2000 ? (48 << 20) : (192 << 20)))
        return;
    auto takeHeap = [&](int32_t n) { return fastmem_Alloc(&heap, n, "trace", 0); };
    auto giveHeap = [](void* p) { fastmem_Free(p); };
    auto takeMalloc = [](int32_t n) { return malloc((size_t)n); };
    auto giveMalloc = [](void* p) { free(p); };
    // One pass of each first, untimed, so that neither pays for the first
    // touch of its pages in the timed passes.
    replay(trace, live, takeHeap, giveHeap);
    replay(trace, live, takeMalloc, giveMalloc);
    double heapTime = 0, mallocTime = 0;
    for (auto _ : state) {
        heapTime += replay(trace, live, takeHeap, giveHeap);
        mallocTime += replay(trace, live, takeMalloc, giveMalloc);
    }
    double ops = (double)operations * (double)state.iterations();
    state.counters["heap_ns"] = heapTime * 1e9 / ops;
    state.counters["malloc_ns"] = mallocTime * 1e9 / ops;
    state.counters["vs_malloc"] = mallocTime / heapTime;
    fastmem_Release(&heap);
}
BENCHMARK(BM_HeapTraceVsMalloc)->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
