// WAVE files and sound images: the chunk walk and its bounds, the forms the
// core keeps, IMA ADPCM against sox's decoder (512- and 256-byte blocks) and
// the bounds of its block fields, and the guard samples.
#include "audio/wave.h"

#include <gtest/gtest.h>

#include <string>

#include "audio_support.h"
#include "core/bytes.h"
#include "core/file.h"
#include "support/testfs.h"

namespace {

// Little helpers to write chunks by hand.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    // Lowest byte first, whatever the host's own order: 0x11 comes out as 11 00 00 00.
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
void Tag(std::vector<uint8_t>& v, const char* t)
{
    // Takes exactly four characters and leaves the terminator out, so a three-letter tag needs its
    // trailing space, as in "fmt ".
    v.insert(v.end(), t, t + 4);
}
// 4-bit formats get a 512-byte block align unless one is given.
void Fmt(std::vector<uint8_t>& v, uint16_t channels, uint32_t rate, uint16_t bits, int align = -1)
{
    Tag(v, "fmt ");
    Put32(v, 16);
    // The format tag stays 1 even for 4 bits. The tests expect such a chunk to be taken as ADPCM
    // all the same, so the bit depth has to decide.
    Put16(v, 1);
    Put16(v, channels);
    Put32(v, rate);
    // Bytes a second: 44100 Hz stereo at 16 bits gives 44100 x 2 x 16 / 8 = 176400.
    Put32(v, rate * channels * bits / 8);
    // An align of 0 passed in is written as 0, because one of the bounds cases needs it; -1 asks
    // for the usual value, such as 2 x 16 / 8 = 4 for 16-bit stereo.
    Put16(v, (uint16_t)(align >= 0 ? align : bits == 4 ? 512 : channels * bits / 8));
    Put16(v, bits);
}
// A mono IMA ADPCM fmt chunk with its extension: block align and samples a block.
void FmtIma(std::vector<uint8_t>& v, uint16_t align, uint16_t samplesPerBlock)
{
    Tag(v, "fmt ");
    // 16 bytes of common fields, 2 for the extension size and 2 for the samples a block.
    Put32(v, 20);
    Put16(v, 0x11);
    Put16(v, 1);
    Put32(v, 22050);
    // The same byte rate goes in for each align, so the accepted cases also show that the parser
    // does not hold it against the block size.
    Put32(v, 11100);
    Put16(v, align);
    Put16(v, 4);
    Put16(v, 2); // extension size
    Put16(v, samplesPerBlock);
}
void Chunk(std::vector<uint8_t>& v, const char* t, uint32_t size)
{
    Tag(v, t);
    Put32(v, size);
    // The body is zeros, and an odd size gets no pad byte: the next chunk head starts straight
    // after it.
    v.insert(v.end(), size, 0);
}
std::vector<uint8_t> Riff()
{
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    Put32(v, 0); // not looked at
    Tag(v, "WAVE");
    return v;
}

TEST(WaveParse, ListBeforeDataLoadsAndStereoTakesTheFirstChannel)
{
    // RIFF/WAVE, fmt (2 channels, 44100 Hz, 16 bits), LIST "INFO" holding a
    // 6-byte chunk, then data of two frames: (1000, -1), (-2000, -1).
    std::vector<uint8_t> v = Riff();
    Fmt(v, 2, 44100, 16);
    Tag(v, "LIST");
    // 4 bytes of "INFO", 8 of inner chunk head and 6 of body make 18. The walk has to step over
    // LIST as one chunk; a wrong sum here would make it look for "data" in the wrong place.
    Put32(v, 18);
    Tag(v, "INFO");
    Chunk(v, "INAM", 6);
    Tag(v, "data");
    Put32(v, 8);
    // The second channel is -1 in both frames, so a sample taken from it shows up in p[0] or p[1].
    // Length counts frames: 8 bytes / 4 a frame = 2.
    Put16(v, 1000), Put16(v, 0xFFFF), Put16(v, (uint16_t)-2000), Put16(v, 0xFFFF);
    WaveInfo w;
    ASSERT_EQ(wave_Parse(v.data(), v.size(), &w), WAVE_OK);
    EXPECT_EQ(w.length, 2u);
    EXPECT_EQ(w.form, WAVE_FORM_PCM16);

    filestest_Setup();
    SoundObject* s = audio_MakeSoundFromImage(audiotest_Block(v), (int32_t)v.size(), "stereo");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memcmp(s->tag, "AUD1", 4), 0);
    EXPECT_EQ(s->length, 2u);
    EXPECT_EQ(s->baseStep, 0x20000000u) << "44100 Hz";
    EXPECT_EQ(s->width, 1);
    const int16_t* p = (const int16_t*)audio_Samples(s);
    EXPECT_EQ(p[0], 1000);
    EXPECT_EQ(p[1], -2000);
    // Guard: the first four samples again, cycling through a short sound.
    EXPECT_EQ(p[2], 1000);
    EXPECT_EQ(p[3], -2000);
    // Guard sample 3 of a two-sample sound is sample 3 mod 2 = 1, the second one.
    EXPECT_EQ(p[5], -2000);
    audio_FreeSound(s);
}

TEST(WaveParse, BaseStepFromTheRate)
{
    // The step is proportional to the rate, with 44100 Hz at 2^29. Halving the rate halves it
    // exactly, so rounding first shows at 8000 Hz, where truncation would give 97391548.
    EXPECT_EQ(wave_BaseStep(44100), 0x20000000u);
    EXPECT_EQ(wave_BaseStep(22050), 0x10000000u);
    EXPECT_EQ(wave_BaseStep(11025), 0x08000000u);
    // 8000 x 2^29 / 44100 = 97391548.66..., rounded up.
    EXPECT_EQ(wave_BaseStep(8000), 97391549u);
}

TEST(WaveParse, MalformedFilesAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        // One byte over the limit for a chunk skipped on the way to data; the next case sits on
        // the limit and passes.
        Chunk(v, "junk", 2049);
        Chunk(v, "data", 4);
        cases.push_back({ "chunk over 2048 before data", v, WAVE_ERR_CHUNK });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        Chunk(v, "junk", 2048);
        Chunk(v, "data", 4);
        cases.push_back({ "chunk of exactly 2048 is skipped", v, WAVE_OK });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        // fmt is head 1 and the eleven junk chunks are heads 2 to 12, so data comes 13th. The
        // expected error shows that the walk has given up by then, although the chunk is there.
        for (int i = 0; i < 11; i++)
            Chunk(v, "junk", 2);
        Chunk(v, "data", 4);
        cases.push_back({ "data is the 13th head", v, WAVE_ERR_NO_DATA });
    }
    {
        std::vector<uint8_t> v = Riff();
        Chunk(v, "data", 4);
        cases.push_back({ "no fmt", v, WAVE_ERR_NO_FMT });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        Fmt(v, 1, 22050, 8);
        Chunk(v, "data", 4);
        cases.push_back({ "two fmt", v, WAVE_ERR_TWO_FMT });
    }
    {
        std::vector<uint8_t> v = Riff();
        // 12 x 1 / 8 truncates to a block align of 1, which is also the align of 8-bit mono, so
        // the bit depth itself has to be checked.
        Fmt(v, 1, 22050, 12);
        Chunk(v, "data", 4);
        cases.push_back({ "12 bits", v, WAVE_ERR_BITS });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 2, 22050, 4);
        // With a fact chunk present the channel count is what is left to object to; without it the
        // missing-fact error could come first.
        Chunk(v, "fact", 4);
        Chunk(v, "data", 512);
        cases.push_back({ "stereo ADPCM", v, WAVE_ERR_ADPCM_STEREO });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 4);
        Chunk(v, "data", 512);
        cases.push_back({ "ADPCM without fact", v, WAVE_ERR_NO_FACT });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 16);
        Tag(v, "data");
        Put32(v, 1000); // only 4 bytes follow
        Put32(v, 0);
        cases.push_back({ "data runs past the end", v, WAVE_ERR_SHORT });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 16);
        // One byte / 2 bytes a sample = 0 samples. That is an error of its own, not a sound of
        // length 0.
        Chunk(v, "data", 1);
        cases.push_back({ "no whole 16-bit sample", v, WAVE_ERR_EMPTY });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        Tag(v, "junk");
        // This head ends at offset 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, back inside the
        // file. The size has to be tested against the limit before it is added to an offset.
        Put32(v, 0xFFFFFFF0u);
        cases.push_back({ "huge chunk size", v, WAVE_ERR_CHUNK });
    }
    {
        std::vector<uint8_t> v = Riff();
        Tag(v, "fmt ");
        Put32(v, 16);
        // The chunk promises 16 bytes and holds 2. The answer is "short" rather than "no fmt",
        // since the head itself was found.
        Put16(v, 1);
        cases.push_back({ "fmt cut short", v, WAVE_ERR_SHORT });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        // A data chunk of size 0 does not end the walk: the second one, with three 8-bit samples,
        // is the one used.
        Chunk(v, "data", 0);
        Chunk(v, "data", 3);
        cases.push_back({ "empty data chunk is skipped", v, WAVE_OK });
    }
    for (const Case& c : cases) {
        WaveInfo w;
        EXPECT_EQ(wave_Parse(c.bytes.data(), c.bytes.size(), &w), c.error) << c.what;
        // Every prefix of a file is read without going past it.
        for (size_t n = 0; n < c.bytes.size(); n++) {
            // The copy ends exactly at the cut, so a read past it leaves the vector's data, where
            // a memory checker can catch it. At n = 0 the pointer may even be null. The result is
            // ignored, as the error depends on where the cut falls.
            std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + n);
            wave_Parse(cut.data(), cut.size(), &w);
        }
    }
}

TEST(WaveParse, UnknownSoundFileEndsTheProgramWithItsBox)
{
    filestest_Setup();
    std::vector<uint8_t> v = Riff();
    Fmt(v, 1, 22050, 8);
    Chunk(v, "junk", 3000);
    Chunk(v, "data", 4);
    // EXPECT_EXIT runs the call in a child process and matches the pattern against its stderr, so
    // the test goes on after the exit and can try a second image. The 3000-byte junk chunk is over
    // the 2048 limit.
    EXPECT_EXIT(audio_MakeSoundFromImage(audiotest_Block(v), (int32_t)v.size(), "bad"),
        ::testing::ExitedWithCode(255), "AUDIOMGR: Unknown Sound File .LWF");
    std::vector<uint8_t> other = { 'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EXIT(audio_MakeSoundFromImage(audiotest_Block(other), 16, "ogg"), ::testing::ExitedWithCode(255),
        "Unknown Sound File");
}

TEST(WaveParse, ImaAdpcmDecodesAsSoxDoes)
{
    // Files made by sox and sox's own 16-bit decoding of each (README.md in
    // tests/audio/data): a chirp in three 512-byte blocks, and a sweep in
    // five 256-byte blocks of 505 samples, as sox writes at 22050 Hz. sox
    // also decodes the padding of a last block, past the "fact" count.
    struct Case
    {
        const char* adpcm;
        const char* sox;
        uint16_t blockAlign;
        uint32_t length; // the "fact" count
        uint32_t soxLength; // 5 x 505 samples for the padded one
    };
    // 3051 is three full blocks of 1 + 2 x 508 = 1017 samples. 2205 ends inside the fifth block:
    // four blocks give 2020, so the last has 185 real samples and 320 of padding.
    const Case cases[] = {
        { "ima_sweep.wav", "ima_sweep_sox.wav", 512, 3051, 3051 },
        { "ima256.wav", "ima256_sox.wav", 256, 2205, 2525 },
    };
    filestest_Setup();
    for (const Case& c : cases) {
        std::string dir = std::string(KVQ_SOURCE_DIR) + "/tests/audio/data/";
        std::string adpcm = test_ReadFile(dir + c.adpcm);
        std::string pcm = test_ReadFile(dir + c.sox);
        ASSERT_FALSE(adpcm.empty()) << c.adpcm;
        ASSERT_FALSE(pcm.empty()) << c.sox;
        WaveInfo w, ref;
        ASSERT_EQ(wave_Parse((const uint8_t*)adpcm.data(), adpcm.size(), &w), WAVE_OK) << c.adpcm;
        EXPECT_EQ(w.blockAlign, c.blockAlign) << c.adpcm;
        ASSERT_EQ(wave_Parse((const uint8_t*)pcm.data(), pcm.size(), &ref), WAVE_OK) << c.sox;
        // This check and the one on s->length below keep the compare loop inside sox's data; both
        // have to stop the test, not just report.
        ASSERT_EQ(ref.length, c.soxLength) << c.sox;

        std::vector<uint8_t> v(adpcm.begin(), adpcm.end());
        SoundObject* s = audio_MakeSoundFromImage(audiotest_Block(v), (int32_t)v.size(), "ima");
        ASSERT_NE(s, nullptr) << c.adpcm;
        ASSERT_EQ(s->length, c.length) << c.adpcm;
        EXPECT_EQ(s->width, 1);
        EXPECT_EQ(s->baseStep, 0x10000000u) << "22050 Hz";
        const int16_t* ours = (const int16_t*)audio_Samples(s);
        // The samples are read through le_I16 from raw bytes, as the file is little-endian and the
        // offset need not be aligned.
        const uint8_t* theirs = (const uint8_t*)pcm.data() + ref.dataOffset;
        int differences = 0, firstAt = -1;
        // Differences are counted and reported once. ADPCM builds each sample on the one before,
        // so one wrong step spoils the rest of its block and the first difference is the one to
        // look at.
        for (uint32_t i = 0; i < s->length; i++)
            if (ours[i] != le_I16(theirs + 2 * i)) {
                differences++;
                if (firstAt < 0) firstAt = (int)i;
            }
        EXPECT_EQ(differences, 0) << c.adpcm << ": first difference at sample " << firstAt;
        // The guard starts at the fact count, not at the end of the decoded blocks, so padding
        // samples must not show here.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(ours[c.length + i], ours[i]) << c.adpcm << ": guard sample " << i;
        audio_FreeSound(s);
    }
}

TEST(WaveParse, ImaAdpcmBlockFieldsAreBounded)
{
    struct Case
    {
        const char* what;
        int align;
        int samplesPerBlock; // -1: a plain 16-byte fmt chunk without the extension
        uint32_t dataSize;
        int error;
        uint32_t length;
    };
    // The two limits are tested apart. 16379 = 1 + 2 x (8193 - 4) agrees with its align, so that
    // case fails for the align alone, while 506 is one more than a 256-byte block can hold. An
    // align of 4 leaves no room for samples after the head; 5 leaves one byte, giving 1 + 2 = 3
    // samples, and two such blocks make 6.
    const Case cases[] = {
        { "block align 0", 0, -1, 512, WAVE_ERR_ADPCM_BLOCK, 0 },
        { "block align of a bare head", 4, -1, 512, WAVE_ERR_ADPCM_BLOCK, 0 },
        { "block align 65535", 65535, -1, 512, WAVE_ERR_ADPCM_BLOCK, 0 },
        { "block align 8193", 8193, 16379, 8193, WAVE_ERR_ADPCM_BLOCK, 0 },
        { "samples a block too many", 256, 506, 512, WAVE_ERR_ADPCM_BLOCK_SAMPLES, 0 },
        { "samples a block of 512-byte blocks under 256", 256, 1017, 512, WAVE_ERR_ADPCM_BLOCK_SAMPLES, 0 },
        { "samples a block 0", 512, 0, 512, WAVE_ERR_ADPCM_BLOCK_SAMPLES, 0 },
        // 1 + 2 x (256 - 4) = 505 a block.
        { "256-byte blocks", 256, 505, 512, WAVE_OK, 1010 },
        { "256-byte blocks without the extension", 256, -1, 512, WAVE_OK, 1010 },
        // Two whole blocks and a cut one of 10 bytes: 505 + 505 + 1 + 12.
        { "last block cut short", 256, 505, 522, WAVE_OK, 1023 },
        // 1 + 2 x (8192 - 4) = 16377.
        { "largest block", 8192, 16377, 8192, WAVE_OK, 16377 },
        { "smallest block", 5, 3, 10, WAVE_OK, 6 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = Riff();
        // The two writers also differ in the format tag, 1 against 0x11, so the accepted cases
        // cover both ways of marking ADPCM.
        if (c.samplesPerBlock < 0)
            Fmt(v, 1, 22050, 4, c.align);
        else
            FmtIma(v, (uint16_t)c.align, (uint16_t)c.samplesPerBlock);
        Tag(v, "fact");
        Put32(v, 4);
        // More than the data of each case can hold, so the length expected below comes from the
        // blocks and not from this count.
        Put32(v, 100000);
        Chunk(v, "data", c.dataSize);
        WaveInfo w;
        EXPECT_EQ(wave_Parse(v.data(), v.size(), &w), c.error) << c.what;
        if (c.error == WAVE_OK) {
            EXPECT_EQ(w.length, c.length) << c.what;
        }
        // The text is asked for on success too, so each code in the table, WAVE_OK included, needs
        // an entry of its own.
        EXPECT_STRNE(wave_ErrorText(c.error), "unknown error") << c.what;
    }
}

TEST(WaveParse, AdpcmFactBeyondTheDataIsCutAndBadStepIndexIsClamped)
{
    std::vector<uint8_t> v = Riff();
    Fmt(v, 1, 22050, 4);
    Tag(v, "fact");
    Put32(v, 4);
    Put32(v, 1000000);
    Tag(v, "data");
    // A 4-byte block head and 20 bytes of nibbles: far less than the 512-byte align, so this is
    // one block cut short.
    Put32(v, 24);
    // Block head: predictor 300, step index 120 (out of range), then nibbles.
    Put16(v, 300);
    // The IMA step table has 89 entries, 0 to 88; used as it stands, 120 would index past its end.
    v.push_back(120);
    v.push_back(0);
    // Both nibbles of each byte are 7, the largest step up, so the result does not depend on which
    // nibble is decoded first.
    v.insert(v.end(), 20, 0x77);
    WaveInfo w;
    ASSERT_EQ(wave_Parse(v.data(), v.size(), &w), WAVE_OK);
    EXPECT_EQ(w.length, 41u) << "1 + 2 x 20 samples";
    filestest_Setup();
    SoundObject* s = audio_MakeSoundFromImage(audiotest_Block(v), (int32_t)v.size(), "ima");
    ASSERT_NE(s, nullptr);
    const int16_t* p = (const int16_t*)audio_Samples(s);
    // The predictor in the block head is itself the first sample, which is the 1 in 1 + 2 x 20.
    EXPECT_EQ(p[0], 300);
    // Index 88 (step 32767), nibble 7: 300 + 32767 + 16383 + 8191 + 4095 clamps.
    EXPECT_EQ(p[1], 32767);
    audio_FreeSound(s);
}

TEST(SoundImages, EveryFormGetsGuardSamples)
{
    filestest_Setup();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // 0 for 8-bit samples, 1 for 16-bit ones.
        int width;
        std::vector<int> first; // the first samples as stored in the object
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 22050, 8);
        Tag(v, "data");
        Put32(v, 6);
        // 8-bit WAVE samples are unsigned around 0x80 and are stored signed: 0xFF - 0x80 = 127,
        // 0x00 - 0x80 = -128.
        for (int b : { 0x80, 0x90, 0x70, 0xFF, 0x00, 0x81 })
            v.push_back((uint8_t)b);
        cases.push_back({ "8-bit mono", v, 0, { 0, 16, -16, 127, -128, 1 } });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 2, 22050, 8);
        Tag(v, "data");
        Put32(v, 10);
        // The second channel is 0, which would be stored as -128, so it cannot pass for one of the
        // expected 1 to 5.
        for (int b : { 0x81, 0, 0x82, 0, 0x83, 0, 0x84, 0, 0x85, 0 })
            v.push_back((uint8_t)b);
        cases.push_back({ "8-bit stereo", v, 0, { 1, 2, 3, 4, 5 } });
    }
    {
        std::vector<uint8_t> v = Riff();
        Fmt(v, 1, 11025, 16);
        Tag(v, "data");
        Put32(v, 10);
        for (int s : { 5, -5, 300, -300, 7 })
            Put16(v, (uint16_t)s);
        cases.push_back({ "16-bit mono", v, 1, { 5, -5, 300, -300, 7 } });
    }
    {
        // "SAMP": the head layout with unsigned 8-bit samples.
        std::vector<uint8_t> v;
        Tag(v, "SAMP");
        Put32(v, 5);
        Put32(v, 0x10000000);
        // The gain shift 2 is to be kept. The 9 and the 7 are not: the checks below want
        // reserved13 and the width to be 0.
        v.push_back(2), v.push_back(9), v.push_back(0), v.push_back(7);
        for (int b : { 0x80, 0x81, 0x82, 0x7F, 0x7E })
            v.push_back((uint8_t)b);
        cases.push_back({ "SAMP", v, 0, { 0, 1, 2, -1, -2 } });
    }
    {
        std::vector<uint8_t> v;
        Tag(v, "AUD1");
        Put32(v, 5);
        Put32(v, 0x10000000);
        // The last byte of the head is the width; 1 makes the five samples 16-bit.
        v.push_back(0), v.push_back(0), v.push_back(0), v.push_back(1);
        for (int s : { 11, 22, 33, 44, 55 })
            Put16(v, (uint16_t)s);
        cases.push_back({ "AUD1", v, 1, { 11, 22, 33, 44, 55 } });
    }
    for (const Case& c : cases) {
        // A block with no room behind the samples: the core must make room.
        uint8_t* block = (uint8_t*)mem_AllocTagged((int32_t)c.bytes.size(), 0, 0, "tight");
        memcpy(block, c.bytes.data(), c.bytes.size());
        SoundObject* s = audio_MakeSoundFromImage(block, (int32_t)c.bytes.size(), c.what);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(memcmp(s->tag, "AUD1", 4), 0) << c.what;
        EXPECT_EQ(s->width, c.width) << c.what;
        // Stops the test on a mismatch, because the loops below index c.first by the sound's
        // length.
        ASSERT_EQ(s->length, c.first.size()) << c.what;
        const uint8_t* p = audio_Samples(s);
        auto at = [&](uint32_t i) { return c.width ? (int)le_I16(p + 2 * i) : (int)(int8_t)p[i]; };
        for (uint32_t i = 0; i < s->length; i++)
            EXPECT_EQ(at(i), c.first[i]) << c.what << " " << i;
        // Each case has at least five samples, so the guard is a plain copy of the first four and
        // c.first[i] stays in range.
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(at(s->length + i), c.first[i]) << c.what << " guard " << i;
        audio_FreeSound(s);
    }
    // A SAMP image keeps its gain shift and base step.
    std::vector<uint8_t> v = cases[3].bytes;
    SoundObject* s = audio_MakeSoundFromImage(audiotest_Block(v), (int32_t)v.size(), "samp");
    EXPECT_EQ(s->gainShift, 2);
    EXPECT_EQ(s->reserved13, 0);
    EXPECT_EQ(s->baseStep, 0x10000000u);
    audio_FreeSound(s);
}

TEST(SoundImages, ImageClaimingMoreSamplesThanItHoldsIsUnknown)
{
    filestest_Setup();
    std::vector<uint8_t> v;
    Tag(v, "AUD1");
    Put32(v, 1000);
    Put32(v, 0x10000000);
    // Stored lowest byte first, this puts the 1 in the last byte of the head, the width, so the
    // samples are 16-bit.
    Put32(v, 0x01000000);
    v.insert(v.end(), 20, 0);
    EXPECT_EQ(audio_ImageKnown(v.data(), v.size()), 0);
    le_PutU32(v.data() + 4, 10);
    EXPECT_EQ(audio_ImageKnown(v.data(), v.size()), 1) << "10 16-bit samples fit in 20 bytes";
    // The false count goes back in, since the exit check below needs an image that is refused.
    le_PutU32(v.data() + 4, 1000);
    EXPECT_EQ(audio_ImageKnown(nullptr, 0), 0);
    EXPECT_EXIT(audio_MakeSoundFromImage(audiotest_Block(v), (int32_t)v.size(), "short"),
        ::testing::ExitedWithCode(255), "Unknown Sound File");
}

TEST(SoundFiles, LoadSoundReadsAFileAndTagsItsBlock)
{
    filestest_Setup();
    std::vector<int16_t> samples = { 100, 200, 300, 400, 500, 600 };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(wave_Write(&b, samples.data(), 6, 1, 22050, 16), 0);
    // Golden head: RIFF size 4 + 24 + 8 + 12 = 48, fmt of 16 bytes, PCM.
    const uint8_t head[]
        = { 'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
              0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 12, 0, 0, 0, 100, 0 };
    ASSERT_GE(b.size, (int32_t)sizeof head);
    EXPECT_EQ(memcmp(b.data, head, sizeof head), 0);
    // The bytes are copied out to the file before the buffer is released, as b.data is gone after
    // that.
    ASSERT_TRUE(test_WriteFile("six.wav", std::string((const char*)b.data, (size_t)b.size)));
    bytebuf_Release(&b);
    SoundObject* s = audio_LoadSound("six.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 6u);
    EXPECT_STREQ(fastmem_TagText(fastmem_Header(s)->tag), "six.wav");
    audio_FreeSound(s);
    // A missing file gives null and the program goes on, unlike an image of unknown form, which
    // ends it.
    EXPECT_EQ(audio_LoadSound("missing.wav"), nullptr);
}

} // namespace
