// The channel table and core words shared by the sound core, the mixer and the
// output. Only src/audio includes this.
#pragma once
#include <atomic>
#include <mutex>

#include "audio/audio.h"

struct AudioQueueEntry
{
    SoundObject* sound;
    uint32_t pitch;
    int32_t pan, volume, reverb;
};

struct AudioChannel
{
    SoundObject* playing;
    AudioQueueEntry loopBack;
    AudioQueueEntry queue[AUDIO_QUEUE];
    uint32_t readIndex, writeIndex; // modulo 16
    // current values of the sound in progress
    uint32_t pitch;
    int32_t pan, volume, reverb;
    // mixing state
    int32_t position;
    uint32_t step;
    int32_t taps[4];
    int16_t gains[8];
};

extern AudioChannel g_audioChannels[AUDIO_SLOTS];

// The ready word and the two busy words. The main thread raises a busy word
// and holds g_audioLock around every change to the channel table; the timer
// thread mixes only when it gets the lock at once and finds every word clear,
// so it never waits.
extern std::atomic<int32_t> g_audioReady;
extern std::atomic<int32_t> g_audioChannelBusy;
extern std::atomic<int32_t> g_audioStreamBusy;
extern std::mutex g_audioLock;

// Raises a busy word for a scope on the main thread.
class AudioBusy
{
public:
    explicit AudioBusy(std::atomic<int32_t>& word)
        : m_word(word)
        , m_guard(g_audioLock)
    {
        m_word.store(1);
    }
    ~AudioBusy() { m_word.store(0); }
    AudioBusy(const AudioBusy&) = delete;
    AudioBusy& operator=(const AudioBusy&) = delete;

private:
    std::atomic<int32_t>& m_word;
    std::lock_guard<std::mutex> m_guard;
};

// The output's bytes per frame (4 or 12) and channel count.
extern int32_t g_audioBytesPerFrame;
extern int32_t g_audioChannelCount;

// Builds the pan tables once.
void audio_InitPanTables();
// Mixer state reset on core init, without the reverb ring.
void audio_ResetMixer();
