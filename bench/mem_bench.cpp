// Allocation speed of the chunk allocator: first fit over an address-ordered
// free list, and frees that walk back to the nearest free chunk.
#include <benchmark/benchmark.h>

#include <cstdint>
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
