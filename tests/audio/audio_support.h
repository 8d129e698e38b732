// What the audio tests share: a core running on the test output device, and
// sounds made in the heap from hand-written images.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "audio/wave.h"
#include "core/bytebuf.h"
#include "core/mem.h"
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

// The core on the test device, stereo unless told otherwise.
class AudioCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dsoundtest_SetBackend(DSBACKEND_TEST);
        dsoundtest_Reset();
        audio_SetDSoundMode(2);
        audio_SetOutputMode(Channels());
        audio_Init();
        // Start-up leaves a stop (a short silent entry) queued on every slot:
        // mix it away so each test starts from idle slots with empty queues.
        Mix(2000);
    }
    void TearDown() override
    {
        audio_StopAll();
        audio_Shutdown();
        for (SoundObject* s : m_sounds)
            audio_FreeSound(s);
        dsoundtest_SetBackend(DSBACKEND_DEFAULT);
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
    // Mixes `frames` frames and returns them (channels words each).
    std::vector<int16_t> Mix(int frames)
    {
        std::vector<int16_t> out((size_t)frames * audio_BytesPerFrame() / 2);
        EXPECT_EQ(audio_Mix(out.data(), frames * audio_BytesPerFrame()), frames * audio_BytesPerFrame());
        return out;
    }

    std::vector<SoundObject*> m_sounds;
};
