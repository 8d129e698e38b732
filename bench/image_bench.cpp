// Decoding a 1024 x 1024 image through our readers: a DXT1 DDS (to 32-bit
// pixels) and a 32-bit TGA (the game's tga_Read rules), each beside two
// baselines in the same run: a plain copy of the decoded size, and the same
// image stored as PNG decoded with libpng. Compare the times as ratios;
// BM_DecodeTga32VsCopy reports tga_over_copy, the TGA decode's median time
// over the copy's, both timed in turns in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tools/toolsupport.h"
#include "gfx/imgfile.h"
#include "paired.h"
#include "platform/d3dx8/dximage.h"

enum : UINT
{
    kSide = 1024
};

// A gradient with a little noise, so that neither PNG nor DXT has it easy.
static const std::vector<uint32_t>& Source()
{
    static std::vector<uint32_t> px;
    if (px.empty()) {
        px.resize((size_t)kSide * kSide);
        uint32_t seed = 12345;
        for (UINT y = 0; y < kSide; y++)
            for (UINT x = 0; x < kSide; x++) {
                seed = seed * 1103515245u + 12345u;
                uint32_t n = seed >> 28;
                px[(size_t)y * kSide + x]
                    = 0xFF000000u | ((x / 4 + n) & 255) << 16 | ((y / 4 + n) & 255) << 8 | ((x ^ y) & 255);
            }
    }
    return px;
}

static void BM_CopyDecodedSize(benchmark::State& state)
{
    const std::vector<uint32_t>& src = Source();
    std::vector<uint32_t> dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyDecodedSize)->Unit(benchmark::kMicrosecond);

static void BM_DecodePngLibpng(benchmark::State& state)
{
    std::vector<uint8_t> png;
    dximg_WritePng(Source().data(), kSide, kSide, &png);
    for (auto _ : state) {
        DxImage img;
        if (dximg_DecodePng(png.data(), png.size(), &img, nullptr) != 0)
            state.SkipWithError("PNG decode failed");
        benchmark::DoNotOptimize(img.data[0].data());
    }
}
BENCHMARK(BM_DecodePngLibpng)->Unit(benchmark::kMicrosecond);

static void BM_DecodeDxt1Dds(benchmark::State& state)
{
    DxImage dxt;
    std::vector<uint8_t> dds;
    dximg_FromPixels(Source().data(), kSide, kSide, D3DFMT_DXT1, 1, &dxt);
    dximg_WriteDds(dxt, &dds);
    std::vector<uint32_t> px;
    for (auto _ : state) {
        DxImage img;
        if (dximg_DecodeDds(dds.data(), dds.size(), &img, nullptr) != 0
            || dximg_LevelArgb(img, 0, 0, &px) != 0)
            state.SkipWithError("DDS decode failed");
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_DecodeDxt1Dds)->Unit(benchmark::kMicrosecond);

static void BM_DecodeTga32(benchmark::State& state)
{
    if (!tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) {
        state.SkipWithError("no heaps");
        return;
    }
    std::vector<uint8_t> tga;
    dximg_WriteTga(Source().data(), kSide, kSide, 32, 0, 0, &tga);
    ImageBuffer img;
    tex_ClearImage(&img);
    for (auto _ : state) {
        if (tga_ReadMem(&img, tga.data(), (int32_t)tga.size(), "bench.tga") != 0)
            state.SkipWithError("TGA decode failed");
        benchmark::DoNotOptimize(img.pixels);
    }
    tex_FreeImage(&img);
}
BENCHMARK(BM_DecodeTga32)->Unit(benchmark::kMicrosecond);

static void BM_DecodeTga32VsCopy(benchmark::State& state)
{
    if (!tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) {
        state.SkipWithError("no heaps");
        return;
    }
    const std::vector<uint32_t>& src = Source();
    std::vector<uint32_t> dst(src.size());
    std::vector<uint8_t> tga;
    dximg_WriteTga(src.data(), kSide, kSide, 32, 0, 0, &tga);
    ImageBuffer img;
    tex_ClearImage(&img);
    PairedTimes t = bench_Paired(
        state,
        [&] {
            memcpy(dst.data(), src.data(), src.size() * 4);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        },
        [&] {
            if (tga_ReadMem(&img, tga.data(), (int32_t)tga.size(), "bench.tga") != 0) abort();
            benchmark::DoNotOptimize(img.pixels);
        });
    if (memcmp(img.pixels, src.data(), src.size() * 4) != 0) state.SkipWithError("decoded pixels differ");
    tex_FreeImage(&img);
    bench_Report(state, t, "copy", "tga", "tga_over_copy");
}
BENCHMARK(BM_DecodeTga32VsCopy)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
