// sndtool: what it prints, decodes, mixes and makes, checked through the
// game's own readers.
#include <gtest/gtest.h>

#include <string>

#include "audio/music.h"
#include "audio/sndtrig.h"
#include "audio/wave.h"
#include "core/bytes.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Runs the sndtool program on small files and reads what it wrote back through the game's own
// parsers, so tool and game must agree on the formats. Parse does this for waves and hands back
// offsets into the bytes it was given; trigger files go through sndtrig_ParseImage. Printed output
// is redirected to a file and searched for a phrase. Steps within a test build on each other's
// files, and each test has its own folder.
WaveInfo Parse(const std::string& bytes)
{
    WaveInfo w;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(wave_Parse((const uint8_t*)bytes.data(), bytes.size(), &w), WAVE_OK);
    return w;
}

TEST(SndTool, TonesDecodeAndMix)
{
    std::string dir = filestest_Dir("sndtool");
    ASSERT_EQ(filestest_RunTool("sndtool tone " + dir + "/a.wav 440 100 22050 16 0.5"), 0);
    ASSERT_EQ(filestest_RunTool("sndtool tone " + dir + "/b.wav 300 50 11025 4 0.5"), 0);
    ASSERT_EQ(filestest_RunTool("sndtool info " + dir + "/b.wav > " + dir + "/info.txt"), 0);
    EXPECT_NE(test_ReadFile(dir + "/info.txt").find("IMA ADPCM"), std::string::npos);
    // Turns the 4-bit tone into 16 bits; the mix below takes this decoded copy as its second
    // voice.
    ASSERT_EQ(filestest_RunTool("sndtool decode " + dir + "/b.wav " + dir + "/b16.wav"), 0);
    WaveInfo b = Parse(test_ReadFile(dir + "/b16.wav"));
    EXPECT_EQ(b.bits, 16);
    EXPECT_EQ(b.rate, 11025u);
    EXPECT_EQ(b.length, 551u); // 11025 x 50 ms

    // Two voices, one left at full volume, one right, into 200 ms of stereo.
    ASSERT_TRUE(test_WriteFile(dir + "/mix.txt",
        "channels 2\nlength 200\n"
        "voice a.wav pan=64 volume=255\n"
        "voice b16.wav pan=192 volume=128 at=50\n"));
    ASSERT_EQ(filestest_RunTool("sndtool mix " + dir + "/mix.txt " + dir + "/out.wav"), 0);
    // Kept in a variable because m.dataOffset is used to point into these bytes.
    std::string out = test_ReadFile(dir + "/out.wav");
    WaveInfo m = Parse(out);
    EXPECT_EQ(m.channels, 2);
    EXPECT_EQ(m.rate, 22050u);
    EXPECT_EQ(m.length, 4410u);
    const uint8_t* p = (const uint8_t*)out.data() + m.dataOffset;
    // Before 50 ms (and the mix's 64 frames of delay) only the left voice
    // sounds: the right side carries just the low-frequency path's leak of it.
    double left = 0, right = 0;
    // The second voice starts at 50 ms, about frame 1102, plus 64 of delay, so frames 500 to 1099
    // hold the first voice alone. A frame is 4 bytes, left sample first.
    for (int f = 500; f < 1100; f++) {
        int l = le_I16(p + 4 * f), r = le_I16(p + 4 * f + 2);
        left += l < 0 ? -l : l;
        right += r < 0 ? -r : r;
    }
    EXPECT_GT(left, 5 * right);
    EXPECT_GT(right, 0);
    EXPECT_NE(filestest_RunTool("sndtool mix " + dir + "/missing.txt " + dir + "/x.wav"), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/junk.wav", "RIFF\\0\\0\\0\\0WAVEjunk"));
    EXPECT_NE(filestest_RunTool("sndtool decode " + dir + "/junk.wav " + dir + "/x.wav"), 0);
}

TEST(SndTool, DecodeOfSoxsFixtureMatchesSoxByteForByte)
{
    std::string dir = filestest_Dir("sndtool3");
    std::string data = std::string(KVQ_SOURCE_DIR) + "/tests/audio/data/";
    ASSERT_EQ(filestest_RunTool("sndtool decode " + data + "ima_sweep.wav " + dir + "/ours.wav"), 0);
    std::string ours = test_ReadFile(dir + "/ours.wav");
    std::string sox = test_ReadFile(data + "ima_sweep_sox.wav");
    // Without this, a missing fixture would show up only as a mismatch with an empty string.
    ASSERT_FALSE(sox.empty());
    EXPECT_EQ(ours.size(), sox.size());
    // Compared as a bool so that a failure does not print two whole binary files.
    EXPECT_TRUE(ours == sox) << "header and samples alike";
}

TEST(SndTool, TriggerFilesAndMusicFromText)
{
    std::string dir = filestest_Dir("sndtool2");
    ASSERT_TRUE(test_WriteFile(dir + "/t.txt",
        "sound shot shot.wav 200\n"
        "trigger Fire pitch=1.5 range=300\n"
        "  layer far=100 flags=0x13\n"
        "    member shot volume=255 cap=200\n"));
    ASSERT_EQ(filestest_RunTool("sndtool trigpack " + dir + "/t.txt " + dir + "/t.sfx"), 0);
    std::string bytes = test_ReadFile(dir + "/t.sfx");
    filestest_Setup();
    SoundTriggerSet set;
    // The set is zeroed before the parser fills it, as in the other uses of sndtrig_ParseImage.
    memset(&set, 0, sizeof set);
    char error[96];
    ASSERT_EQ(sndtrig_ParseImage((const uint8_t*)bytes.data(), bytes.size(), &set, error, sizeof error), 0);
    ASSERT_EQ(set.triggerCount, 1u);
    EXPECT_STREQ(set.triggers[0].name, "Fire");
    // Pitch is 16.16 fixed point: 1.5 x 65536 = 0x18000.
    EXPECT_EQ(set.triggers[0].basePitch, 0x18000u);
    EXPECT_EQ(set.triggers[0].range, 300);
    EXPECT_EQ(set.triggers[0].layers[0]->farBand, 100);
    EXPECT_EQ(set.triggers[0].layers[0]->members[0]->cap, 200u);
    EXPECT_STREQ(set.entries[0].fileName, "shot.wav");
    sndtrig_FreeSet(&set);
    ASSERT_EQ(filestest_RunTool("sndtool trig " + dir + "/t.sfx > " + dir + "/t.out"), 0);
    EXPECT_NE(test_ReadFile(dir + "/t.out").find("member shot"), std::string::npos);
    // A member line with no trigger or layer opened before it must be refused.
    ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", "member nothing\n"));
    EXPECT_NE(filestest_RunTool("sndtool trigpack " + dir + "/bad.txt " + dir + "/bad.sfx"), 0);

    // Writes both the bank and the script, which the next two commands read, so it has to run
    // first.
    ASSERT_EQ(filestest_RunTool("sndtool music " + dir + "/m.sbf " + dir + "/m.bin"), 0);
    ASSERT_EQ(filestest_RunTool("sndtool bank " + dir + "/m.sbf > " + dir + "/bank.out"), 0);
    EXPECT_NE(test_ReadFile(dir + "/bank.out").find("IMA ADPCM blocks, 1 entries"), std::string::npos);
    ASSERT_EQ(filestest_RunTool("sndtool script " + dir + "/m.bin > " + dir + "/script.out"), 0);
    EXPECT_NE(test_ReadFile(dir + "/script.out").find("script kvqmusic"), std::string::npos);
}

} // namespace
