// Decoding the terrain's LOD stream as the strip caches do it: every tile of
// every level, its vertices and its eight strips, in MB of stream a second.
// The baseline is reading the same file from disk into memory, timed in the
// same run: decode_vs_file_read above 1 means decoding the whole stream
// costs more than loading it. The stream is the starter terrain's when
// KVQ_LOD_STREAM names it, else one encoded from a hilly field here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/lod.h"
#include "terrain/lodwrite.h"

namespace {

struct Stream
{
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> heights;
};

Stream& TheStream()
{
    static Stream s;
    if (!s.bytes.empty()) return s;
    s.heights.resize(LOD_GRID * LOD_GRID);
    for (int r = 0; r < LOD_GRID; r++)
        for (int c = 0; c < LOD_GRID; c++) {
            double h = 60 + 40 * std::sin(c * 0.031) * std::cos(r * 0.027) + 25 * std::sin((c + r) * 0.11);
            s.heights[(size_t)(r * LOD_GRID + c)] = (uint16_t)(h * 256);
        }
    const char* named = getenv("KVQ_LOD_STREAM");
    if (named && named[0]) {
        s.path = named;
    } else {
        s.path = "lodstream_bench.lod";
        lodwrite_WriteFile(s.heights.data(), 128, s.path.c_str());
    }
    FILE* f = fopen(s.path.c_str(), "rb");
    if (f) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.bytes.insert(s.bytes.end(), buf, buf + n);
        fclose(f);
    }
    return s;
}

size_t ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    size_t got = fread(out->data(), 1, out->size(), f);
    fclose(f);
    return got;
}

int64_t DecodeAll()
{
    static std::vector<LodVertex> v(65536);
    static std::vector<uint16_t> idx(1 << 20);
    int64_t sink = 0;
    for (int32_t L = 0; L < LOD_LEVELS; L++) {
        if (!lod_LevelPresent(L)) continue;
        const LodLevel* lv = lod_LevelRecord(L);
        int32_t T = lv->tileSize, across = LOD_GRID / T;
        int32_t tiles = lv->singleTile ? 1 : lv->tileCount;
        for (int32_t t = 0; t < tiles; t++) {
            int32_t key = ((t % across) * T << 16) | (t / across) * T;
            sink += lod_DecodeVertices(lv, key, v.data(), lv->maxVertices);
            if (lod_OpenStrips(lv, key) < 0) continue;
            int32_t used = 0;
            for (int k = 0; k < LOD_STRIPS; k++) {
                int32_t count, span, kind;
                lod_DecodeStrip(lv, idx.data() + used, lv->maxIndices - used, &count, &span, &kind);
                used += count;
            }
            sink += used;
        }
    }
    return sink;
}

void BM_LodStreamDecode(benchmark::State& state)
{
    Stream& s = TheStream();
    if (s.bytes.empty()) {
        state.SkipWithError("no LOD stream to decode");
        return;
    }
    lod_Prepare(LOD_GRID, LOD_MIN_TILE, s.heights.data());
    if (lod_Index(s.bytes.data(), (int32_t)s.bytes.size()) != 0) {
        state.SkipWithError("the LOD stream does not index");
        return;
    }
    std::vector<uint8_t> readBack(s.bytes.size());
    double decodeNs = 0, readNs = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sink += DecodeAll();
        auto t1 = std::chrono::steady_clock::now();
        sink += (int64_t)ReadFile(s.path, &readBack);
        auto t2 = std::chrono::steady_clock::now();
        decodeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        readNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    double mb = (double)s.bytes.size() / 1e6;
    state.counters["stream_bytes"] = (double)s.bytes.size();
    state.counters["decode_MBps"] = mb * state.iterations() / (decodeNs / 1e9);
    state.counters["file_read_MBps"] = mb * state.iterations() / (readNs / 1e9);
    state.counters["decode_vs_file_read"] = decodeNs / readNs;
}
BENCHMARK(BM_LodStreamDecode)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
