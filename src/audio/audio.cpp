#include "audio/audio.h"

#include <atomic>

// The window thread switches output and the timer thread pumps: both flags
// are atomics.
static std::atomic<int32_t> s_enabled { 0 };
static std::atomic<bool> s_pumping { false };

static int32_t s_outputMode;

void audio_SetOutputMode(int32_t mode)
{
    s_outputMode = mode;
}

int32_t audio_GetOutputMode()
{
    return s_outputMode;
}

void audio_Enable()
{
    s_enabled.store(1);
}

void audio_Disable()
{
    s_enabled.store(0);
}

int32_t audio_IsEnabled()
{
    return s_enabled.load();
}

void audio_StopAll() { }

void audio_OnActivate() { }

void audio_OnDeactivate() { }

void audio_DSoundPump()
{
    if (s_pumping.exchange(true)) return;
    // Nothing to mix until channels exist.
    s_pumping.store(false);
}
