// "reverb.def" and the reverb stage.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio_support.h"
#include "support/testfs.h"

namespace {

// Checks that the text of a reverb table becomes mixer presets and that the mixer plays its echoes
// from them. Parse lays the defaults down and reads a string over them, so the ReverbFile tests
// need no mixer and can tell a row that was read from one that was not. ReverbStage goes through
// the real file: it writes reverb.def, loads it with audio_LoadReverb and judges the mixed frames.
// Its tests share that one file name, so the fixture removes it before and after each.
struct Parsed
{
    int result;
    ReverbPreset rows[AUDIO_REVERB_PRESETS];
    char error[128];
};

Parsed Parse(const std::string& text)
{
    Parsed p;
    audio_DefaultReverb(p.rows);
    p.result = audio_ParseReverb((const uint8_t*)text.data(), text.size(), p.rows, p.error, sizeof p.error);
    return p;
}

// Five value lines make a preset: input levels, first delay, second gains, second delay, first
// gains. Blank lines and those starting with ; or > do not count, and < stops the reading, so 9, 9
// never reaches rows[2]. Products from 32768 up wrap to negative: 51400 - 65536 = -14136.
TEST(ReverbFile, NumbersLevelsAndDelays)
{
    const std::string text = "64, 64\r\n" // the first line is always skipped, content or not
                             "64, 64\r\n"
                             "  128\r\n"
                             "; a comment\r\n"
                             "\r\n"
                             "> a note\r\n"
                             "7FH, -5\r\n"
                             "100\r\n"
                             "200,,0\r\n"
                             "1,2\r\n"
                             "3\r\n"
                             "4 5\r\n"
                             "6\r\n"
                             "0ah 0\r\n"
                             "< end of the table\r\n"
                             "9, 9\r\n";
    Parsed p = Parse(text);
    ASSERT_EQ(p.result, 0) << p.error;
    const ReverbPreset& r = p.rows[0];
    EXPECT_EQ(r.inputLevel[0], 16448); // 64 x 257
    EXPECT_EQ(r.inputLevel[1], 16448);
    EXPECT_EQ(r.firstOffset, -2816); // 128 x 22
    EXPECT_EQ(r.secondGain[0], 32639); // 7FH = 127
    EXPECT_EQ(r.secondGain[1], -1029); // -5 & 255 = 251; 251 x 257 = 64507
    EXPECT_EQ(r.secondOffset, -2200);
    EXPECT_EQ(r.firstGain[0], -14136); // 200 x 257 = 51400, an inverted factor
    EXPECT_EQ(r.firstGain[1], 0);
    const ReverbPreset& r1 = p.rows[1];
    EXPECT_EQ(r1.inputLevel[0], 257);
    EXPECT_EQ(r1.inputLevel[1], 514);
    EXPECT_EQ(r1.firstOffset, -66);
    EXPECT_EQ(r1.secondGain[0], 1028);
    EXPECT_EQ(r1.secondGain[1], 1285);
    EXPECT_EQ(r1.secondOffset, -132);
    EXPECT_EQ(r1.firstGain[0], 2570) << "0ah: hexadecimal 10";
    // Rows the file does not reach keep the silent default.
    EXPECT_EQ(p.rows[2].inputLevel[0], 0);
    EXPECT_EQ(p.rows[2].firstGain[0], 8192);
    EXPECT_EQ(p.rows[2].secondGain[1], 6144);
    EXPECT_EQ(p.rows[2].secondOffset, -2816);
    EXPECT_EQ(p.rows[2].firstOffset, -3960);
}

TEST(ReverbFile, ErrorsNameTheLine)
{
    struct Case
    {
        std::string text;
        const char* error;
    } cases[] = {
        { "head\r\nx1\r\n", "REVERB: \"x\" Bad Number - Line #0002\r\n" },
        { "head\r\n1, \x01\r\n", "REVERB: \"!\" Bad Number - Line #0002\r\n" },
        { "head\r\n1,1\r\n2\r\n\r\n3,3\r\nH\r\n", "REVERB: \"H\" Bad Number - Line #0006\r\n" },
        { std::string(200, 'a') + "\r\n", "REVERB: Error L - Line #0001 in 12345678.123\r\n" },
        { "head\r\n1," + std::string(100, ' ') + "2\r\n", "REVERB: \" \" Bad Number - Line #0002\r\n" },
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.text);
        EXPECT_EQ(p.result, -1) << c.text;
        EXPECT_STREQ(p.error, c.error);
    }
    // Unix line ends are not line ends here, but a short file still ends cleanly.
    EXPECT_EQ(Parse("head\n1,1\n").result, 0);
    // A file that ends inside a row stops there.
    Parsed p = Parse("head\r\n5,5\r\n2\r\n");
    // Ending early is no error: the two values already read stay, 5 x 257 and -2 x 22 = -44.
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.rows[0].inputLevel[0], 5 * 257);
    EXPECT_EQ(p.rows[0].firstOffset, -44);
}

TEST(ReverbFile, StarterPresetsRead)
{
    std::string text = test_ReadFile(std::string(KVQ_SOURCE_DIR) + "/data/reverb.def");
    ASSERT_FALSE(text.empty());
    Parsed p = Parse(text);
    ASSERT_EQ(p.result, 0) << p.error;
    EXPECT_EQ(p.rows[0].inputLevel[0], 0) << "preset 0 adds no reverb";
    EXPECT_EQ(p.rows[1].inputLevel[0], 40 * 257);
    EXPECT_EQ(p.rows[1].firstOffset, -30 * 22);
    EXPECT_EQ(p.rows[3].firstOffset, -3520);
    EXPECT_EQ(p.rows[3].secondGain[1], 64 * 257);
    EXPECT_EQ(p.rows[4].firstOffset, -3960) << "rows past the table keep the default";
}

class ReverbStage : public AudioCoreTest
{
protected:
    void SetUp() override
    {
        // Removed before the base set-up, so a file left by an earlier run cannot reach anything
        // started there.
        remove("reverb.def");
        AudioCoreTest::SetUp();
    }
    void TearDown() override
    {
        AudioCoreTest::TearDown();
        remove("reverb.def");
    }
    void Reload(const std::string& text)
    {
        // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(test_WriteFile("reverb.def", text));
        audio_LoadReverb();
    }
};

TEST_F(ReverbStage, MissingFileGivesSilentPresets)
{
    for (int i = 0; i < AUDIO_REVERB_PRESETS; i++) {
        EXPECT_EQ(audio_ReverbPresets()[i].inputLevel[0], 0);
        EXPECT_EQ(audio_ReverbPresets()[i].inputLevel[1], 0);
    }
    SoundObject* click = Constant(20, 30000);
    audio_PlayInSlot(10, click, 0, 255, 255, 0x10000);
    std::vector<int16_t> out = Mix(6000);
    // The 20-sample click, 64 frames late, is over by frame 84. The 6000 frames reach past both
    // default delays, 2816 and 3960, so an echo would show.
    for (int f = 200; f < 6000; f++)
        ASSERT_EQ(out[f * 2], 0) << f;
}

TEST_F(ReverbStage, EchoesRingOnAndSurviveAPresetChange)
{
    // Preset 0: input 127 both sides, first tap 100 units (2200 frames) at
    // gain 64, second tap 50 units (1100 frames) at gain 0. Preset 1: no
    // input, the same taps.
    Reload("reverb presets\r\n127,127\r\n100\r\n0,0\r\n50\r\n64,64\r\n"
           "0,0\r\n100\r\n0,0\r\n50\r\n64,64\r\n");
    audio_SetMixPreset(0);
    SoundObject* click = Constant(20, 30000);
    audio_PlayInSlot(10, click, 0, 0, 255, 0x10000); // only the reverb send
    // Stops short of the first echo at 64 + 2200 = 2264, so the preset changes while the click is
    // still in the ring.
    std::vector<int16_t> first = Mix(2000);
    audio_SetMixPreset(1);
    std::vector<int16_t> later = Mix(3000);
    // The click enters the ring 64 frames late, heard at once through the
    // ring's write; its echo comes 2200 frames on through the first tap.
    auto energy = [](const std::vector<int16_t>& v, int from, int to) {
        double e = 0;
        for (int f = from; f < to; f++)
            e += std::abs((int)v[f * 2]) + std::abs((int)v[f * 2 + 1]);
        return e;
    };
    EXPECT_GT(energy(first, 64, 90), 0);
    // The second tap falls at 64 + 1100 = 1164, inside this window, and only its gain of 0 keeps
    // it silent.
    EXPECT_EQ(energy(first, 300, 2000), 0);
    EXPECT_GT(energy(later, 2264 - 2000, 2290 - 2000), 0) << "the echo is read with the new preset's taps";
}

TEST_F(ReverbStage, BadFileEndsTheProgram)
{
    ASSERT_TRUE(test_WriteFile("reverb.def", "head\r\n#\r\n"));
    // EXPECT_EXIT loads in a child process and matches the message on stderr. Reload would load in
    // this process and end the whole test run.
    EXPECT_EXIT(audio_LoadReverb(), ::testing::ExitedWithCode(255), "REVERB: \"#\" Bad Number - Line #0002");
}

} // namespace
