/*
 * Pins the random streams and the wave table to exact numbers. The streams keep their state in
 * globals, so a test reseeds a stream before comparing what it draws. The library generator also
 * feeds the table's noise row and the live random wave, which makes the order of draws part of the
 * result: one extra draw after seeding shifts what follows.
 */
#include "core/rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(Random, FirstStepsFromZero)
{
    // The listed states fit one 32-bit step: the state rotated left by 4, plus the state rotated
    // left by 15, plus 1. So 0x40108111 gives 0x01081114 + 0x4088A008 + 1 = 0x4190B11D, and the
    // call returns its low 16 bits, 0xB11D.
    const uint32_t states[] = {0x00000001, 0x00008011, 0x40108111, 0x4190B11D, 0x7199B29D};
    math_SeedRandom(0);
    for (uint32_t s : states) {
        EXPECT_EQ(math_Random(), (int32_t)(s & 0xFFFF));
        EXPECT_EQ(RandomStateA, s);
    }
}

TEST(Random, GeneratorsAreIndependentAndRepeatFromASeed)
{
    math_SeedRandom(0);
    math_SeedRandom2(0x5ADEADA5);
    math_SeedRandom4(0x10101010);
    RandomStateC = 0;
    int32_t b1[8];
    for (int i = 0; i < 8; i++) {
        b1[i] = math_Random2();
        math_Random();  // other streams do not disturb B
        math_Random4();
    }
    // B drawn alone must repeat the row drawn above in between A and D.
    math_SeedRandom2(0x5ADEADA5);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(math_Random2(), b1[i]);

    // C and D run the same step on their own states.
    EXPECT_EQ(math_Random3(), 1);
    EXPECT_EQ(math_Random3(), 0x8011);
    math_SeedRandom4(0);
    EXPECT_EQ(math_Random4(), 1);
    for (int i = 0; i < 100; i++) {
        int32_t v = math_Random();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 0xFFFF);
    }
}

TEST(Random, LibraryGeneratorIsTheRunTimeSequence)
{
    math_LibSeed(1);
    // Seed 1 steps to 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41.
    EXPECT_EQ(math_LibRand(), 41);
    EXPECT_EQ(math_LibRand(), 18467);
    EXPECT_EQ(math_LibRand(), 6334);
    EXPECT_EQ(math_LibRand(), 26500);
    EXPECT_EQ(math_LibRand(), 19169);
    math_LibSeed(0);
    EXPECT_EQ(math_LibRand(), 38);  // (2531011 >> 16) & 0x7FFF
}

TEST(WaveTable, WasBuiltBeforeMainFromTheLibrarySeed)
{
    // Built at start-up from seed 1; a rebuild from seed 1 gives the same row.
    WaveTable_t fresh;
    // The noise row depends on the library state, so the rebuild matches only from the first draw
    // after this seed.
    math_LibSeed(1);
    math_WaveTableBuild(&fresh);
    EXPECT_EQ(memcmp(fresh.samples, WaveTable.samples, sizeof fresh.samples), 0);
}

TEST(WaveTable, Samples)
{
    const uint8_t(*s)[256] = WaveTable.samples;
    EXPECT_EQ(s[WAVE_SQUARE][127], 255);
    EXPECT_EQ(s[WAVE_SQUARE][128], 0);
    EXPECT_EQ(s[WAVE_SINE][0], 127);
    EXPECT_EQ(s[WAVE_SINE][64], 255);
    EXPECT_EQ(s[WAVE_SINE][192], 0);
    EXPECT_EQ(s[WAVE_TRIANGLE][127], 254);
    EXPECT_EQ(s[WAVE_TRIANGLE][128], 254);
    EXPECT_EQ(s[WAVE_TRIANGLE][255], 0);
    EXPECT_EQ(s[WAVE_RAMP_UP][200], 200);
    EXPECT_EQ(s[WAVE_RAMP_DOWN][200], 55);
    EXPECT_EQ(s[WAVE_HALF_SINE][64], 255);
    EXPECT_EQ(s[WAVE_HALF_SINE][130], 0);
    EXPECT_EQ(s[WAVE_SHORT_PULSE][32], 255);
    EXPECT_EQ(s[WAVE_SHORT_PULSE][64], 0);
    EXPECT_EQ(s[WAVE_MODULATED][0], 127);
    for (int i = 0; i < 256; i++) {
        // 256 * k3 is pi and k4 is 14 * k3, so a half sine scales seven full cycles. At i = 0, (0
        // + 1) * 127.5 truncates to 127.
        double k3 = 0.012271846303085938, k4 = 0.17180584824320314;
        ASSERT_EQ(s[WAVE_MODULATED][i], (uint8_t)(int)((std::sin(i * k3) * std::sin(i * k4) + 1.0) * 127.5)) << i;
        ASSERT_EQ(s[WAVE_RANDOM][i], 0);
        ASSERT_EQ(s[0][i], 0);
    }
}

TEST(WaveTable, NoiseIsSmoothedFromTheLibraryRow)
{
    // The row by the recipe: draws, even entries averaged, two [1 2 1] passes.
    math_LibSeed(1);
    uint32_t r[256], q[256];
    for (int i = 0; i < 256; i++)
        r[i] = (uint32_t)(math_LibRand() & 0xFFF);
    // Averaging in place works because only even entries are written and only odd ones read.
    for (int e = 0; e < 256; e += 2)
        r[e] = (r[(e + 255) % 256] + r[(e + 1) % 256]) / 2;
    for (int i = 0; i < 256; i++)
        q[i] = r[(i + 255) % 256] + 2 * r[i] + r[(i + 1) % 256];
    // The two passes weigh 4 * 4 = 16 in all, so the largest value is 4095 * 16 / 256 = 255, which
    // fits a byte.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(WaveTable.samples[WAVE_NOISE][i], (q[(i + 255) % 256] + 2 * q[i] + q[(i + 1) % 256]) / 256) << i;
}

TEST(WaveTable, Sampling)
{
    // The phase's high byte picks the sample, which is scaled by 256. Id 4 ignores the low byte,
    // so 0x1234 gives 0x1200; -256 wraps to 0xFF00, entry 255.
    struct {
        int32_t id, phase, value;
    } cases[] = {
        {1, 0x7F00, 0xFF00}, {1, 0x8000, 0},      {4, 0x1234, 0x1200}, {17, 0x7F00, 0xFF00},  // 17 & 15 = 1
        {0, 0x1234, 0},      {12, 0x1234, 0},     {15, 0x7F00, 0},     {4, 0x11234, 0x1200},  // wraps per 65536
        {5, -256, 0},        {3, 0x8080, 0xFE00},
    };
    for (auto& c : cases)
        EXPECT_EQ(math_WaveSample(c.id, c.phase), c.value) << c.id << " " << std::hex << c.phase;

    const uint8_t* n = WaveTable.samples[WAVE_NOISE];
    EXPECT_EQ(math_WaveSample(7, 0x1000), n[0x10] * 256);
    EXPECT_EQ(math_WaveSample(7, 0xFF80), n[255] * 256 + (n[0] - n[255]) * 0x80);  // toward s[0]
    const uint8_t* m = WaveTable.samples[WAVE_MODULATED];
    EXPECT_EQ(math_WaveSample(10, 0x2040), m[0x20] * 256 + (m[0x21] - m[0x20]) * 0x40);

    math_LibSeed(1);
    // Id 6 takes a fresh draw on each call, so the same phase gives 41 * 16 = 656 and then 2083 *
    // 16 = 33328.
    EXPECT_EQ(math_WaveSample(6, 0), (41 & 0xFFF) << 4);
    EXPECT_EQ(math_WaveSample(6, 0), (18467 & 0xFFF) << 4);
}

}  // namespace
