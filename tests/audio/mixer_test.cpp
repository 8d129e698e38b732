// The mixer's arithmetic: pan rows, the square-law volume, the low-frequency
// path, saturation and entries that follow each other without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_support.h"

namespace {

TEST(PanTables, TellingRows)
{
    struct Row
    {
        int pan;
        int v[6];
    };
    // front left, front right, centre, LFE, back left, back right
    const Row six[] = {
        { 0, { 0, 0, 127, 90, 0, 0 } },
        { 16, { 90, 0, 90, 90, 0, 0 } },
        { 32, { 127, 0, 0, 90, 0, 0 } },
        { 33, { 125, 0, 22, 90, 0, 0 } },
        { 48, { 110, 0, 64, 90, 0, 0 } },
        { 49, { 109, 0, 0, 90, 65, 0 } },
        { 64, { 90, 0, 0, 90, 90, 0 } },
        { 96, { 0, 0, 0, 90, 127, 0 } },
        { 128, { 0, 0, 0, 90, 90, 90 } },
        { 192, { 0, 90, 0, 90, 0, 90 } },
        { 224, { 0, 127, 0, 90, 0, 0 } },
        { 255, { 0, 22, 125, 90, 0, 0 } },
    };
    for (const Row& r : six) {
        const int8_t* row = audio_PanRow(1, r.pan);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(row[i], r.v[i]) << "six, pan " << r.pan << " column " << i;
        EXPECT_EQ(row[6], 127);
        EXPECT_EQ(row[7], 127);
    }
    const int stereo[][3]
        = { { 0, 90, 90 }, { 32, 110, 64 }, { 64, 127, 0 }, { 96, 96, -56 }, { 128, 67, -67 },
              { 129, -67, 68 }, { 160, -56, 96 }, { 192, 0, 127 }, { 224, 64, 110 }, { 255, 89, 91 } };
    for (const auto& r : stereo) {
        const int8_t* row = audio_PanRow(0, r[0]);
        EXPECT_EQ(row[0], r[1]) << "stereo left, pan " << r[0];
        EXPECT_EQ(row[1], r[2]) << "stereo right, pan " << r[0];
        const int rest[6] = { 90, 90, 90, 90, 127, 127 };
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(row[2 + i], rest[i]);
    }
}

using StereoMix = AudioCoreTest;

class SixMix : public AudioCoreTest
{
protected:
    int Channels() override { return 6; }
};

TEST_F(StereoMix, VolumeFollowsASquareLawAndPitchSetsTheStep)
{
    SoundObject* s = Constant(100, 0);
    SoundObject* fast = Constant(100, 0, 44100);
    // By hand: v = 255 x 257 / 2 = 32767, q = 2 x (32767^2 >> 16) = 32766;
    // the pan-64 left factor is 127 x 257 = 32639: 2 x (32766 x 32639 >> 16) = 32636.
    // Volume 128: v = 16448, q = 2 x 4128 = 8256, gain 2 x (8256 x 32639 >> 16) = 8222.
    audio_PlayInSlot(10, s, 64, 255, 0, 0x10000);
    audio_PlayInSlot(11, s, 64, 128, 0, 0x10000);
    audio_PlayInSlot(12, fast, 64, 255, 0, 0x10000);
    audio_PlayInSlot(13, s, 64, 255, 0, 0x8000);
    audio_PlayInSlot(14, s, 64, 255, 0, 0x1000000);
    Mix(1);
    AudioSlotInfo a, b, c, d, e;
    audio_GetSlotInfo(10, &a);
    audio_GetSlotInfo(11, &b);
    audio_GetSlotInfo(12, &c);
    audio_GetSlotInfo(13, &d);
    audio_GetSlotInfo(14, &e);
    EXPECT_EQ(a.gains[0], 32636);
    EXPECT_EQ(a.gains[1], 0);
    EXPECT_EQ(b.gains[0], 8222);
    EXPECT_NEAR((double)b.gains[0] / a.gains[0], 0.25, 0.01);
    EXPECT_EQ(a.step, 512u) << "22050 Hz at pitch 1.0: a sample a frame";
    EXPECT_EQ(c.step, 1024u);
    EXPECT_EQ(d.step, 256u);
    EXPECT_LT(e.step, 2048u) << "the step stays below the four guard samples";
}

// Centre of 5.1 output is the delayed centre word: no low-pass, no reverb
// (the default presets add none).
TEST_F(SixMix, QueuedEntriesFollowWithoutASilentFrame)
{
    SoundObject* up = Constant(100, 16000);
    SoundObject* down = Constant(100, -16000);
    ASSERT_EQ(audio_QueueSound(20, up, 0x10000, 0, 255, 0), 0);
    ASSERT_EQ(audio_QueueSound(20, down, 0x10000, 0, 255, 0), 0);
    std::vector<int16_t> out = Mix(300);
    // By hand: 32636 x 16000 >> 16 = 7967, doubled 15934; the negative one
    // rounds down to -7968, doubled -15936. The delay line holds 64 frames.
    for (int f = 0; f < 64; f++)
        ASSERT_EQ(out[f * 6 + 2], 0) << f;
    for (int f = 64; f < 164; f++)
        ASSERT_EQ(out[f * 6 + 2], 15934) << f;
    for (int f = 164; f < 264; f++)
        ASSERT_EQ(out[f * 6 + 2], -15936) << f;
    for (int f = 264; f < 300; f++)
        ASSERT_EQ(out[f * 6 + 2], 0) << f;
    AudioSlotInfo info;
    audio_GetSlotInfo(20, &info);
    EXPECT_EQ(info.playing, audio_SilentSound());
}

TEST_F(SixMix, LoudSoundsSaturateInsteadOfWrapping)
{
    SoundObject* loud = Constant(400, 32767);
    SoundObject* quiet = Constant(400, -32768);
    for (int slot = 10; slot < 13; slot++)
        audio_PlayInSlot(slot, loud, 0, 255, 0, 0x10000);
    for (int slot = 13; slot < 16; slot++)
        audio_PlayInSlot(slot, quiet, 32, 255, 0, 0x10000);
    std::vector<int16_t> out = Mix(200);
    EXPECT_EQ(out[100 * 6 + 2], 32767);
    EXPECT_EQ(out[100 * 6 + 0], -32768);
}

TEST_F(SixMix, LowFrequencyOutputIsTheMovingAverageOfTheMix)
{
    // A constant 8000 at pan 0: LFE factor 90 x 257 = 23130; gain
    // 2 x (32766 x 23130 >> 16) = 23128; x 8000 >> 16 = 2823, doubled 5646.
    // Each frame adds (5646 + 64) >> 7 = 44; after 128 frames 128 x 44 = 5632.
    SoundObject* s = Constant(1000, 8000);
    audio_PlayInSlot(10, s, 0, 255, 0, 0x10000);
    std::vector<int16_t> out = Mix(300);
    EXPECT_EQ(out[0 * 6 + 3], 44);
    EXPECT_EQ(out[9 * 6 + 3], 440);
    EXPECT_EQ(out[200 * 6 + 3], 5632);
}

// Four voices into the six-channel fronts, against the mixing rule written
// out here frame by frame: a 16-bit ramp resampled at 3/4 speed (taps a
// quarter sample apart) and four loud constants panned full left, an 8-bit
// wave at 5/4 speed (taps 160/512 apart) in the centre. Two loud slots clip
// the left words before the other two pull them back near 0, so the order of
// the saturating additions shows in the output.
TEST_F(SixMix, FrontsFollowTheMixingRuleWithResamplingAndClippingInSlotOrder)
{
    std::vector<int16_t> ramp(200);
    for (int i = 0; i < 200; i++)
        ramp[i] = (int16_t)(i * 250 - 20000);
    std::vector<int8_t> wave(150);
    for (int i = 0; i < 150; i++)
        wave[i] = (int8_t)((i * 37) % 200 - 100);
    int32_t size = 16 + 150 + AUDIO_GUARD;
    uint8_t* image = (uint8_t*)mem_AllocTagged(size, 0, 0, "test sound");
    memset(image, 0, (size_t)size);
    memcpy(image, "AUD1", 4);
    const uint32_t length = 150, base = wave_BaseStep(22050);
    memcpy(image + 4, &length, 4);
    memcpy(image + 8, &base, 4);
    memcpy(image + 16, wave.data(), 150);
    SoundObject* wave8 = Keep(audio_MakeSoundFromImage(image, size, "test sound"));
    SoundObject* ramp16 = Keep(audiotest_Sound16(ramp));
    SoundObject* loud = Constant(300, 32767);
    SoundObject* pull = Constant(300, -32768);
    // Pan 32 is the front-left column alone, pan 0 the centre alone; pitch
    // 0xC000 gives a step of 384/512 sample, 0x14000 one of 640.
    audio_PlayInSlot(10, ramp16, 32, 255, 0, 0xC000);
    audio_PlayInSlot(11, wave8, 0, 255, 0, 0x14000);
    audio_PlayInSlot(12, loud, 32, 255, 0, 0x10000);
    audio_PlayInSlot(13, loud, 32, 255, 0, 0x10000);
    audio_PlayInSlot(14, pull, 32, 255, 0, 0x10000);
    audio_PlayInSlot(15, pull, 32, 255, 0, 0x10000);
    std::vector<int16_t> out = Mix(150), more = Mix(254);
    out.insert(out.end(), more.begin(), more.end());

    // Frame k of a sound of `len` samples at `step`: the four taps t read
    // the samples (k x step + t) / 512 from its start (the four after its
    // end repeat its first ones); the sound has ended once k x step reaches
    // len x 512.
    auto tapped = [](auto sample, int len, int step, int k, bool eightBit) {
        if (k * step >= len * 512) return 0;
        const int h = std::max(step / 2, 256);
        int sum = 0;
        for (int t : { 0, h / 2, h, h + h / 2 })
            sum += sample(((k * step + t) / 512) % len);
        return eightBit ? sum * 64 : sum >> 2;
    };
    auto clip = [](int v) { return std::min(32767, std::max(-32768, v)); };
    // Volume 255 on a column of 127: gain 32636 (worked out above).
    auto part = [](int x) { return (32636 * x) >> 16; };
    int clippedFrames = 0;
    for (int k = 0; k + 64 < (int)out.size() / 6; k++) {
        const int r = tapped([&](int i) { return ramp[i]; }, 200, 384, k, false);
        const int w = tapped([&](int i) { return wave[i]; }, 150, 640, k, true);
        const int l = tapped([](int) { return 32767; }, 300, 512, k, false);
        const int p = tapped([](int) { return -32768; }, 300, 512, k, false);
        int a = clip(clip(clip(clip(part(r) + part(l)) + part(l)) + part(p)) + part(p));
        if (a != part(r) + 2 * part(l) + 2 * part(p)) clippedFrames++;
        const int16_t* frame = &out[(size_t)(k + 64) * 6];
        ASSERT_EQ(frame[0], clip(2 * a)) << "front left, frame " << k;
        ASSERT_EQ(frame[1], 0) << k;
        ASSERT_EQ(frame[2], clip(2 * part(w))) << "centre, frame " << k;
        ASSERT_EQ(frame[4], 0) << k;
        ASSERT_EQ(frame[5], 0) << k;
    }
    EXPECT_GT(clippedFrames, 50) << "the case clips";
    EXPECT_LT(clippedFrames, 300) << "and also mixes unclipped";
}

static double Rms(const std::vector<int16_t>& v, int channel, int channels, int from)
{
    double sum = 0;
    int n = 0;
    for (size_t i = (size_t)from * channels + channel; i < v.size(); i += channels, n++)
        sum += (double)v[i] * v[i];
    return std::sqrt(sum / n);
}

static double Peak(const std::vector<int16_t>& v, int channel, int channels, int from)
{
    double peak = 0;
    for (size_t i = (size_t)from * channels + channel; i < v.size(); i += channels)
        peak = std::max(peak, std::fabs((double)v[i]));
    return peak;
}

static std::vector<int16_t> Sine(double hz, int n, double amplitude)
{
    std::vector<int16_t> s(n);
    for (int i = 0; i < n; i++)
        s[i] = (int16_t)std::lround(amplitude * std::sin(2 * M_PI * hz * i / 22050));
    return s;
}

TEST_F(StereoMix, HighToneFollowsThePanAndALowToneGoesThroughTheLowFrequencyPath)
{
    SoundObject* high = Keep(audiotest_Sound16(Sine(3000, 8000, 32767)));
    audio_PlayInSlot(10, high, 64, 255, 0, 0x10000);
    std::vector<int16_t> left = Mix(4000);
    EXPECT_GT(Peak(left, 0, 2, 500), 0.8 * 32767);
    EXPECT_LT(Peak(left, 1, 2, 500), 0.05 * 32767);

    audio_PlayInSlot(10, high, 128, 255, 0, 0x10000);
    std::vector<int16_t> behind = Mix(3000);
    double l = Peak(behind, 0, 2, 500), r = Peak(behind, 1, 2, 500);
    EXPECT_NEAR(l / 32767, 0.5, 0.12);
    EXPECT_NEAR(r / 32767, 0.5, 0.12);
    double corr = 0;
    for (size_t i = 1000; i < behind.size(); i += 2)
        corr += (double)behind[i] * behind[i + 1];
    EXPECT_LT(corr, 0) << "opposite phase behind the listener";

    audio_StopAll();
    Mix(600);
    SoundObject* low = Keep(audiotest_Sound16(Sine(30, 22050, 20000)));
    audio_PlayInSlot(10, low, 64, 255, 0, 0x10000);
    std::vector<int16_t> lows = Mix(20000);
    double lr = Rms(lows, 0, 2, 2000), rr = Rms(lows, 1, 2, 2000);
    EXPECT_GT(rr, 1000);
    EXPECT_NEAR(lr / rr, 1.0, 0.2) << "both sides alike";
}

TEST_F(StereoMix, FinishedSlotIsSkippedFromTheNextPass)
{
    SoundObject* s = Constant(10, 1000);
    audio_PlayInSlot(10, s, 0, 255, 0, 0x10000);
    Mix(20); // ends in the middle of the pass
    AudioSlotInfo info;
    audio_GetSlotInfo(10, &info);
    ASSERT_EQ(info.playing, audio_SilentSound());
    int32_t position = info.position;
    Mix(20);
    audio_GetSlotInfo(10, &info);
    EXPECT_EQ(info.position, position) << "an idle slot does not move";
}

TEST_F(StereoMix, RadioSlotLevelRisesWithItsSound)
{
    SoundObject* voice = Keep(audiotest_Sound16(Sine(300, 22050, 30000)));
    audio_PlayInSlot(0, voice, 0, 255, 0, 0x10000);
    Mix(8192);
    EXPECT_GT(audio_VoiceLevel1(), 0);
    EXPECT_LE(audio_VoiceLevel1(), 1023);
    EXPECT_GT(audio_VoiceLevel2(), 0);
}

// Every slot busy: 8- and 16-bit sounds, loud enough to saturate, at many
// pans, volumes, reverb sends and pitches, short ones followed by queued
// entries mid-pass.
class BusyStereoMix : public AudioCoreTest
{
protected:
    void StartScene()
    {
        for (int v = 0; v < AUDIO_SLOTS; v++) {
            const uint32_t length = 37 + (uint32_t)v * 53;
            std::vector<int16_t> samples(length);
            for (uint32_t i = 0; i < length; i++)
                samples[i] = (int16_t)(32767 * std::sin(i * (0.05 + 0.011 * v)));
            SoundObject* s;
            if (v % 3 == 0) {
                // 8-bit: the same wave in the high byte, four guard bytes after it.
                int32_t size = (int32_t)(16 + length + 4);
                uint8_t* image = (uint8_t*)mem_AllocTagged(size, 0, 0, "test sound");
                memset(image, 0, (size_t)size);
                memcpy(image, "AUD1", 4);
                memcpy(image + 4, &length, 4);
                uint32_t step = wave_BaseStep(22050);
                memcpy(image + 8, &step, 4);
                for (uint32_t i = 0; i < length; i++)
                    image[16 + i] = (uint8_t)(samples[i] >> 8);
                s = Keep(audio_MakeSoundFromImage(image, size, "test sound"));
            } else {
                s = Keep(audiotest_Sound16(samples));
            }
            const uint32_t pitch = 0x8000 + (uint32_t)v * 0x1700;
            if (v % 4 == 1) {
                audio_PlayLoopInSlot(s, v * 37, 255, v % 5 == 0 ? 200 : 0, pitch, v);
            } else {
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(audio_QueueSound(v, s, pitch + (uint32_t)k * 0x900, v * 11 + k * 80, 255 - k * 40,
                                  v % 2 ? 90 : 0),
                        0);
            }
        }
    }
    // An FNV-1a digest of the words of `total` frames of the scene, mixed in
    // passes of the given sizes taken in turn.
    uint64_t Digest(int total, const std::vector<int>& passes)
    {
        StartScene();
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; total > 0; i++) {
            const int n = std::min(total, passes[i % passes.size()]);
            for (int16_t w : Mix(n)) {
                h ^= (uint16_t)w;
                h *= 1099511628211ull;
            }
            total -= n;
        }
        return h;
    }
};

class BusySixMix : public BusyStereoMix
{
protected:
    int Channels() override { return 6; }
};

// The slots are mixed over blocks of frames, in groups, with every frame's
// saturating additions in slot order: the words are those the mixer gave
// when it added one slot at a time over a block (pinned), however the
// frames are split into passes.
TEST_F(BusyStereoMix, GivesTheSameWordsHoweverItIsRun)
{
    EXPECT_EQ(Digest(3000, { 3000 }), 7439549729548315715ull);
    audiotest_StopCore();
    audiotest_StartCore(Channels());
    EXPECT_EQ(Digest(3000, { 1, 7, 333, 600 }), 7439549729548315715ull);
}

TEST_F(BusySixMix, GivesTheSameWordsHoweverItIsRun)
{
    EXPECT_EQ(Digest(3000, { 3000 }), 12416911692204029701ull);
    audiotest_StopCore();
    audiotest_StartCore(Channels());
    EXPECT_EQ(Digest(3000, { 1, 7, 333, 600 }), 12416911692204029701ull);
}

} // namespace
