// The per-object math of the world update: thousands of calls a tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/crc.h"
#include "core/math.h"
#include "core/rand.h"

// Each benchmark here puts one call in its timed loop and hands the result to DoNotOptimize, so
// that the compiler cannot drop the work. Setup such as the sine table, the seed and the buffer is
// done before the loop and stays out of the figures.
static void BM_SinCos(benchmark::State& state)
{
    math_InitSinTable();
    BinAngle a = 0;
    int32_t s, c;
    for (auto _ : state) {
        math_SinCos(a, &s, &c);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
        // The step is about 1/225 of a 32-bit range, so the loop does not measure a single angle
        // over and over.
        a += 0x01234567;
    }
}
BENCHMARK(BM_SinCos);

static void BM_OrientToFixedMatrix(benchmark::State& state)
{
    math_InitSinTable();
    Orient o = {65536, 2 * 65536, 3 * 65536, 0x12345678, 0x0F000000, 0x30000000};
    FixedMatrix M;
    for (auto _ : state) {
        math_OrientToFixedMatrix(&M, &o);
        benchmark::DoNotOptimize(M);
        o.yaw += 0x00100000;
    }
}
BENCHMARK(BM_OrientToFixedMatrix);

static void BM_TransformPoint(benchmark::State& state)
{
    math_InitSinTable();
    Orient o = {65536, 2 * 65536, 3 * 65536, 0x12345678, 0x0F000000, 0x30000000};
    FixedMatrix M;
    // Built once, before the loop, so that only the transform is timed.
    math_OrientToFixedMatrix(&M, &o);
    FixedVec v = {100000, -200000, 300000}, out;
    for (auto _ : state) {
        math_TransformPoint(&M, &v, &out);
        benchmark::DoNotOptimize(out);
        v.x += 7;
    }
}
BENCHMARK(BM_TransformPoint);

static void BM_Random(benchmark::State& state)
{
    // A fixed seed gives every run the same starting state.
    math_SeedRandom(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(math_Random());
}
BENCHMARK(BM_Random);

static void BM_Crc(benchmark::State& state)
{
    std::vector<uint8_t> data((size_t)state.range(0), 0xA5);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc_Compute(data.data(), data.size()));
    // Iterations times buffer size lets the library report bytes a second, which makes the 4 KB
    // and 1 MB runs comparable.
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc)->Arg(4096)->Arg(1 << 20);
