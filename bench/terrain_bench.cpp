// The terrain queries as movement, sight and collision ask them: one million
// random height, smooth-height and line-of-sight queries over a hilly field,
// in ns per query. The line of sight is set against a plain ray march over
// the same field (one bilinear height per cell of the ray, no pyramid), timed
// in the same run: los_vs_plain_march below 1 means the block walk pays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../tools/toolsupport.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"

namespace {

constexpr int kQueries = 1000000;

struct Field
{
    std::vector<uint16_t> heights;
    std::vector<FixedVec> from, to;
    std::vector<int32_t> px, py;
};

Field& TheField()
{
    static Field f;
    if (!f.heights.empty()) return f;
    tool_CreateHeaps(64u << 20, 4u << 20, 1u << 20);
    f.heights.resize(1 << 20);
    for (int r = 0; r < 1024; r++)
        for (int c = 0; c < 1024; c++) {
            double h = 60 + 40 * std::sin(c * 0.031) * std::cos(r * 0.027) + 25 * std::sin((c + r) * 0.11);
            f.heights[(size_t)(r * 1024 + c)] = (uint16_t)(h * 256);
        }
    polytrn_FreeMaps();
    polytrn_ClearState(&Terrain);
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++)
            Terrain.SectorMap[i][j] = 1 + ((i & 1) | (j & 1) << 1);
    Terrain.sectorMaskX = Terrain.sectorMaskY = 0;
    Terrain.heightField = f.heights.data();
    polytrn_BuildPyramid();
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int i = 0; i < kQueries; i++) {
        f.px.push_back((int32_t)(next() & 0x3FFFFFF));
        f.py.push_back(-(int32_t)(next() & 0x3FFFFFF));
        // sight lines of up to 256 units between eye heights of 100-180 units
        int32_t x = (int32_t)(next() & 0x3FFFFFF), y = -(int32_t)(next() & 0x3FFFFFF);
        int32_t dx = (int32_t)(next() & 0x1FFFFFF) - 0x1000000,
                dy = (int32_t)(next() & 0x1FFFFFF) - 0x1000000;
        f.from.push_back({ x, y, (int32_t)(100 + next() % 80) << 16 });
        f.to.push_back({ x + dx, y + dy, (int32_t)(100 + next() % 80) << 16 });
    }
    return f;
}

// The baseline: a ray walked one unit at a time in floating point, each point
// tested against the bilinear height of the same field (wrapping at 1024).
int PlainMarch(const std::vector<uint16_t>& h, const FixedVec& a, const FixedVec& b)
{
    double ax = a.x / 65536.0, av = -a.y / 65536.0, az = a.z / 65536.0;
    double dx = b.x / 65536.0 - ax, dv = -b.y / 65536.0 - av, dz = b.z / 65536.0 - az;
    double len = std::sqrt(dx * dx + dv * dv);
    int n = (int)len + 1;
    for (int i = 0; i <= n; i++) {
        double t = (double)i / n;
        double x = ax + dx * t, v = av + dv * t, z = az + dz * t;
        double fx = std::floor(x), fv = std::floor(v);
        int c = (int)fx & 1023, r = (int)fv & 1023, c1 = (c + 1) & 1023, r1 = (r + 1) & 1023;
        double ux = x - fx, uv = v - fv;
        double g = (h[(size_t)(r * 1024 + c)] * (1 - ux) + h[(size_t)(r * 1024 + c1)] * ux) * (1 - uv)
            + (h[(size_t)(r1 * 1024 + c)] * (1 - ux) + h[(size_t)(r1 * 1024 + c1)] * ux) * uv;
        if (g / 256.0 >= z) return 0;
    }
    return 1;
}

template <typename F> double NsPerQuery(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kQueries;
}

void BM_TerrainQueries(benchmark::State& state)
{
    Field& f = TheField();
    double height = 0, smooth = 0, los = 0, plain = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        height += NsPerQuery([&] {
            for (int i = 0; i < kQueries; i++)
                sink += polytrn_HeightAt(f.px[(size_t)i], f.py[(size_t)i]);
        });
        smooth += NsPerQuery([&] {
            for (int i = 0; i < kQueries; i++)
                sink += polytrn_HeightAtSmooth(f.px[(size_t)i], f.py[(size_t)i]);
        });
        los += NsPerQuery([&] {
            for (int i = 0; i < kQueries; i++)
                sink += polytrn_LineOfSight(&f.from[(size_t)i], &f.to[(size_t)i], nullptr);
        });
        plain += NsPerQuery([&] {
            for (int i = 0; i < kQueries; i++)
                sink += PlainMarch(f.heights, f.from[(size_t)i], f.to[(size_t)i]);
        });
    }
    benchmark::DoNotOptimize(sink);
    double n = (double)state.iterations();
    state.counters["height_ns"] = height / n;
    state.counters["smooth_ns"] = smooth / n;
    state.counters["los_ns"] = los / n;
    state.counters["plain_march_ns"] = plain / n;
    state.counters["los_vs_plain_march"] = los / plain;
}
BENCHMARK(BM_TerrainQueries)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
