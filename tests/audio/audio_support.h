// What the audio tests share: a core running on the test output device, and
// sounds made in the heap from hand-written images.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sndtrig.h"
#include "audio/wave.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "core/str.h"
#include "mission/dlg.h"
#include "platform/dsound/dsoundtest.h"
#include "support/files_env.h"

// An "AUD1" image of `samples` (16-bit) at `rate`, made into a sound.
inline SoundObject* audiotest_Sound16(const std::vector<int16_t>& samples, uint32_t rate = 22050)
{
    int32_t size = (int32_t)(16 + samples.size() * 2);
    uint8_t* image = (uint8_t*)mem_AllocTagged(size, 0, 0, "test sound");
    memcpy(image, "AUD1", 4);
    uint32_t n = (uint32_t)samples.size();
    memcpy(image + 4, &n, 4);
    uint32_t step = wave_BaseStep(rate);
    memcpy(image + 8, &step, 4);
    image[12] = image[13] = image[14] = 0;
    image[15] = 1;
    memcpy(image + 16, samples.data(), samples.size() * 2);
    return audio_MakeSoundFromImage(image, size, "test sound");
}

inline SoundObject* audiotest_Constant(uint32_t length, int16_t value, uint32_t rate = 22050)
{
    return audiotest_Sound16(std::vector<int16_t>(length, value), rate);
}

// A WAVE image in a heap block, as audio_LoadSound would have read it.
inline uint8_t* audiotest_Block(const std::vector<uint8_t>& bytes)
{
    uint8_t* block = (uint8_t*)mem_AllocTagged((int32_t)bytes.size() + 8, 0, 0, "test image");
    memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Mixes `frames` frames and returns them (channels words each).
inline std::vector<int16_t> audiotest_Mix(int frames)
{
    std::vector<int16_t> out((size_t)frames * audio_BytesPerFrame() / 2);
    EXPECT_EQ(audio_Mix(out.data(), frames * audio_BytesPerFrame()), frames * audio_BytesPerFrame());
    return out;
}

// Starts the core on the test device, which mixes only when a test asks.
inline void audiotest_StartCore(int channels)
{
    dsoundtest_SetBackend(DSBACKEND_TEST);
    dsoundtest_Reset();
    audio_SetDSoundMode(2);
    audio_SetOutputMode(channels);
    audio_Init();
    // Start-up leaves a stop (a short silent entry) queued on every slot:
    // mix it away so each test starts from idle slots with empty queues.
    audiotest_Mix(2000);
}

inline void audiotest_StopCore()
{
    audio_StopAll();
    audio_Shutdown();
    dsoundtest_SetBackend(DSBACKEND_DEFAULT);
}

struct AudioTestClip
{
    std::string name;
    uint8_t volume;
};

// The bytes of an "AUD1" image: `samples` 16-bit samples of `value` at 22050 Hz.
inline std::vector<uint8_t> audiotest_Image16(uint32_t samples, uint16_t value)
{
    std::vector<uint8_t> image(16 + (size_t)samples * 2);
    memcpy(image.data(), "AUD1", 4);
    le_PutU32(&image[4], samples);
    le_PutU32(&image[8], wave_BaseStep(22050));
    image[15] = 1; // 16-bit
    for (uint32_t i = 0; i < samples; i++)
        le_PutU16(&image[16 + (size_t)i * 2], value);
    return image;
}

// A voice bank: a trigger file with no triggers whose sounds are "AUD1" clips
// of `samples` 16-bit samples at 22050 Hz stored inside it.
inline void audiotest_WriteBank(
    const std::string& path, const std::vector<AudioTestClip>& clips, uint32_t samples)
{
    const std::vector<uint8_t> image = audiotest_Image16(samples, 1000);
    std::vector<SndEntryDesc> entries(clips.size());
    for (size_t i = 0; i < clips.size(); i++) {
        memset(&entries[i], 0, sizeof entries[i]);
        str_Copy(entries[i].name, sizeof entries[i].name, clips[i].name.c_str());
        entries[i].volume = clips[i].volume;
        entries[i].image = image.data();
        entries[i].imageSize = (uint32_t)image.size();
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(sndtrig_Write(&b, 0, entries.data(), (uint32_t)entries.size(), nullptr, 0, 0), 0);
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)bytebuf_GetData(&b), (std::streamsize)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
}

// A mission's dialog file `base`.dbf holding "dlg001", one line of clip "hello"
// (volume 128, 100 samples) in its voice bank `base`.pwf.
inline void audiotest_WriteMissionDialogs(const std::string& base)
{
    const DlgSourceLine line = { "hello", "hello_1", 0, 0, { 0, 0, 0 } };
    const DlgSourceDialog d = { "dlg001", &line, 1 };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(dlg_WriteFile(&b, &d, 1, 0), 0);
    std::ofstream f(base + ".dbf", std::ios::binary);
    f.write((const char*)bytebuf_GetData(&b), (std::streamsize)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    audiotest_WriteBank(base + ".pwf", { { "hello", 128 } }, 100);
}

// The core on the test device, stereo unless told otherwise.
class AudioCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        audiotest_StartCore(Channels());
    }
    void TearDown() override
    {
        audiotest_StopCore();
        for (SoundObject* s : m_sounds)
            audio_FreeSound(s);
    }
    virtual int Channels() { return 2; }

    SoundObject* Keep(SoundObject* s)
    {
        m_sounds.push_back(s);
        return s;
    }
    SoundObject* Constant(uint32_t length, int16_t value, uint32_t rate = 22050)
    {
        return Keep(audiotest_Constant(length, value, rate));
    }
    std::vector<int16_t> Mix(int frames) { return audiotest_Mix(frames); }

    std::vector<SoundObject*> m_sounds;
};
