#include "core/rand.h"

#include <cmath>
#include <cstring>

uint32_t RandomStateA, RandomStateB, RandomStateC, RandomStateD;
uint32_t LibRandomState = 1;
WaveTable_t WaveTable;

static inline uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// x * 2049 + (x >> 21), turned by 4 and the low bit flipped. From 0 it gives 1.
static inline int32_t step(uint32_t* state)
{
    uint32_t t = rotl32(*state, 11) + *state;
    *state = rotl32(t, 4) ^ 1u;
    return (int32_t)(*state & 0xFFFF);
}

int32_t math_Random() { return step(&RandomStateA); }
int32_t math_Random2() { return step(&RandomStateB); }
int32_t math_Random3() { return step(&RandomStateC); }
int32_t math_Random4() { return step(&RandomStateD); }
void math_SeedRandom(uint32_t seed) { RandomStateA = seed; }
void math_SeedRandom2(uint32_t seed) { RandomStateB = seed; }
void math_SeedRandom4(uint32_t seed) { RandomStateD = seed; }

int32_t math_LibRand()
{
    LibRandomState = LibRandomState * 214013u + 2531011u;
    return (int32_t)((LibRandomState >> 16) & 0x7FFF);
}

void math_LibSeed(uint32_t seed) { LibRandomState = seed; }

// ---- wave table ----------------------------------------------------------------

static const double k1 = 0.024543692606171875;  // 2 pi / 256
static const double k2 = 0.04908738521234375;  // 2 pi / 128
static const double k3 = 0.012271846303085938;  // pi / 256
static const double k4 = 0.17180584824320314;  // 7 * 2 pi / 256

// Low-frequency noise: 256 draws of the library generator, every even entry
// replaced by the mean of its neighbours, then two [1 2 1] passes around the
// ring. The largest sum is 4095 * 16, so >> 8 fits a byte.
static void buildNoise(uint8_t out[256])
{
    uint32_t r[256], q[256];
    for (int i = 0; i < 256; i++)
        r[i] = (uint32_t)(math_LibRand() & 0xFFF);
    for (int e = 0; e < 256; e += 2)
        r[e] = (r[(e + 255) & 255] + r[(e + 1) & 255]) >> 1;
    for (int i = 0; i < 256; i++)
        q[i] = r[(i + 255) & 255] + 2 * r[i] + r[(i + 1) & 255];
    for (int i = 0; i < 256; i++)
        r[i] = q[(i + 255) & 255] + 2 * q[i] + q[(i + 1) & 255];
    for (int i = 0; i < 256; i++)
        out[i] = (uint8_t)(r[i] >> 8);
}

void math_WaveTableBuild(WaveTable_t* table)
{
    memset(table, 0, sizeof *table);
    uint8_t(*s)[256] = table->samples;
    for (int i = 0; i < 256; i++) {
        double di = i;
        s[WAVE_SQUARE][i] = i < 128 ? 255 : 0;
        s[WAVE_SINE][i] = (uint8_t)(int)((std::sin(di * k1) + 1.0) * 127.5);
        s[WAVE_TRIANGLE][i] = (uint8_t)(i < 128 ? 2 * i : 2 * (255 - i));
        s[WAVE_RAMP_UP][i] = (uint8_t)i;
        s[WAVE_RAMP_DOWN][i] = (uint8_t)(255 - i);
        s[WAVE_HALF_SINE][i] = i < 128 ? (uint8_t)(int)(std::sin(di * k1) * 255.0) : 0;
        s[WAVE_SHORT_PULSE][i] = i < 64 ? (uint8_t)(int)(std::sin(di * k2) * 255.0) : 0;
        s[WAVE_MODULATED][i] = (uint8_t)(int)((std::sin(di * k3) * std::sin(di * k4) + 1.0) * 127.5);
    }
    buildNoise(s[WAVE_NOISE]);
}

void math_WaveTableInit() { math_WaveTableBuild(&WaveTable); }

// Built before main, while the library generator still holds its seed of 1,
// so the noise row is the same in every run.
[[maybe_unused]] static const int s_waveTableBuilt = (math_WaveTableInit(), 1);

int32_t math_WaveSample(int32_t id, int32_t phase)
{
    id &= 15;
    int i = (phase >> 8) & 255;
    int32_t f = phase & 255;
    switch (id) {
    case WAVE_RANDOM:
        return (math_LibRand() & 0xFFF) << 4;
    case WAVE_NOISE:
    case WAVE_MODULATED: {
        const uint8_t* s = WaveTable.samples[id];
        return s[i] * 256 + (s[(i + 1) & 255] - s[i]) * f;
    }
    case WAVE_SQUARE:
    case WAVE_SINE:
    case WAVE_TRIANGLE:
    case WAVE_RAMP_UP:
    case WAVE_RAMP_DOWN:
    case WAVE_HALF_SINE:
    case WAVE_SHORT_PULSE:
        return WaveTable.samples[id][i] << 8;
    default:
        return 0;
    }
}
