// The mixer: 24 looping voices of 22,050 Hz sound (16- and 8-bit, assorted
// pans, volumes, reverb sends and pitches) mixed into stereo frames, a
// timer tick's worth (730 frames) a call. "xRealtime" is the mixed audio's
// length over the time it took on one core, counted at 44,100 frames a
// second (the mixer's own output is 22,050 frames a second, so this halves
// the figure); "xRealtime22k" counts at the mixer's own rate. The baseline
// is the plain loop every mixer has to run: a multiply-add of each voice's
// current sample into a stereo pair, without pan rows, taps, saturation,
// low-pass or reverb.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "audio/wave.h"
#include "core/mem.h"
#include "paired.h"
#include "platform/dsound/dsoundtest.h"

namespace {

constexpr int VOICES = 24, FRAMES = 730, LENGTH = 22050;

std::vector<SoundObject*> g_sounds;

void Setup(int channels)
{
    static bool heaps;
    if (!heaps) {
        heaps = mem_CreateMain() == 0;
    }
    dsoundtest_SetBackend(DSBACKEND_NONE);
    audio_SetDSoundMode(0);
    audio_SetOutputMode(channels);
    audio_Init();
    if (g_sounds.empty()) {
        for (int v = 0; v < VOICES; v++) {
            int width = v % 3 == 0 ? 0 : 1;
            int32_t size = 16 + (LENGTH + 4) * (width ? 2 : 1);
            uint8_t* image = (uint8_t*)mem_AllocTagged(size, 0, 0, "bench sound");
            memcpy(image, "AUD1", 4);
            uint32_t n = LENGTH, step = wave_BaseStep(22050);
            memcpy(image + 4, &n, 4);
            memcpy(image + 8, &step, 4);
            image[12] = image[13] = image[14] = 0;
            image[15] = (uint8_t)width;
            for (int i = 0; i < LENGTH; i++) {
                double x = std::sin(i * (0.01 + 0.003 * v));
                if (width)
                    ((int16_t*)(image + 16))[i] = (int16_t)(x * 20000);
                else
                    image[16 + i] = (uint8_t)(int8_t)(x * 100);
            }
            g_sounds.push_back(audio_MakeSoundFromImage(image, size, "bench sound"));
        }
    }
    for (int v = 0; v < VOICES; v++)
        audio_PlayLoopInSlot(g_sounds[v], v * 37, 120 + v * 5, v % 4 == 0 ? 60 : 0, 0xE000 + v * 0x300, v);
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed((int64_t)state.iterations() * FRAMES);
    state.counters["xRealtime"]
        = benchmark::Counter((double)state.iterations() * FRAMES / 44100.0, benchmark::Counter::kIsRate);
    state.counters["xRealtime22k"]
        = benchmark::Counter((double)state.iterations() * FRAMES / 22050.0, benchmark::Counter::kIsRate);
}

void BM_Mix24Voices(benchmark::State& state)
{
    Setup((int)state.range(0));
    std::vector<int16_t> out((size_t)FRAMES * state.range(0));
    for (auto _ : state) {
        audio_Mix(out.data(), (int32_t)(out.size() * 2));
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
    audio_StopAll();
    audio_Shutdown();
}
BENCHMARK(BM_Mix24Voices)->Arg(2)->Arg(6);

// The baseline's timer tick: each voice's current sample, times a weight a
// side, summed into stereo frames.
void SumVoices(int32_t* out, uint32_t* pos)
{
    for (int f = 0; f < FRAMES; f++) {
        int32_t l = 0, r = 0;
        for (int v = 0; v < VOICES; v++) {
            const SoundObject* s = g_sounds[v];
            const uint8_t* p = (const uint8_t*)s + 16;
            int32_t x = s->width ? ((const int16_t*)p)[pos[v]] : (int8_t)p[pos[v]] * 256;
            pos[v] = pos[v] + 1 == LENGTH ? 0 : pos[v] + 1;
            l += x * (v + 1);
            r += x * (VOICES - v);
        }
        out[2 * f] = l >> 8;
        out[2 * f + 1] = r >> 8;
    }
}

void BM_BaselineSum24Voices(benchmark::State& state)
{
    Setup(2);
    std::vector<int32_t> out((size_t)FRAMES * 2);
    uint32_t pos[VOICES] = {};
    for (auto _ : state) {
        SumVoices(out.data(), pos);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
    audio_StopAll();
    audio_Shutdown();
}
BENCHMARK(BM_BaselineSum24Voices);

// The two side by side in one run, a timer tick's worth each (stereo):
// mixer_over_loop is the mixer's median time over the loop's.
void BM_MixerVsLoop(benchmark::State& state)
{
    Setup(2);
    std::vector<int16_t> mixed((size_t)FRAMES * 2);
    std::vector<int32_t> summed((size_t)FRAMES * 2);
    uint32_t pos[VOICES] = {};
    PairedTimes t = bench_Paired(
        state,
        [&] {
            SumVoices(summed.data(), pos);
            benchmark::DoNotOptimize(summed.data());
        },
        [&] {
            audio_Mix(mixed.data(), (int32_t)(mixed.size() * 2));
            benchmark::DoNotOptimize(mixed.data());
        },
        true);
    bench_Report(state, t, "loop", "mixer", "mixer_over_loop");
    audio_StopAll();
    audio_Shutdown();
}
BENCHMARK(BM_MixerVsLoop)->MinTime(1.0);

} // namespace
