// The DirectSound output: one looping secondary buffer of 0x20000 bytes that
// the timer thread keeps 200 ms ahead of the play cursor.
#include <atomic>
#include <cstring>

#include "audio/audio_internal.h"
#include "core/sys.h"
#include "platform/dsound/dsound.h"

// Hands mixed audio to a DirectSound buffer on a timer. audio_DSoundPump enters audio_DSoundFill,
// which measures how much sound is queued ahead of the play cursor and has audio_MixGate write the
// shortfall straight into the locked span. Start, release and restart build or drop the device and
// buffer under s_outputLock; the functions ending in Locked expect that mutex to be held already
// and must not take it again. The fill does nothing until a start has succeeded.
static IDirectSound8* s_ds;
static IDirectSoundBuffer8* s_buffer;
static std::atomic<int32_t> s_mode { 2 };
static std::atomic<int32_t> s_active { 0 };
static std::atomic<int32_t> s_reentry { 0 };
static uint32_t s_ringLength = AUDIO_RING_BYTES;
static uint32_t s_writeOffset;
// Start and release run on the main thread, restarts also on the timer
// thread: the fill and the object's life never overlap.
static std::mutex s_outputLock;

int32_t audio_DSoundMode()
{
    return s_mode.load();
}

void audio_SetDSoundMode(int32_t mode)
{
    s_mode.store(mode);
}

int32_t audio_DSoundActive()
{
    return s_active.load();
}

uint32_t audio_DSoundWriteOffset()
{
    return s_writeOffset;
}

uint32_t audio_DSoundRingLength()
{
    return s_ringLength;
}

static void ReleaseLocked()
{
    // Cleared first so that the pump's unlocked check turns new passes away, and so that a
    // StartLocked right after this doesn't return early.
    s_active.store(0);
    if (s_buffer) {
        s_buffer->Stop();
        s_buffer->Release();
        s_buffer = nullptr;
    }
    if (s_ds) {
        s_ds->Release();
        s_ds = nullptr;
    }
}

static void StartLocked()
{
    // Channel count and frame size are read only below, so a running buffer keeps its format until
    // it is released or restarted.
    if (s_active.load()) return;
    ReleaseLocked();
    if (s_mode.load() == 0) return;
    if (DirectSoundCreate8(nullptr, &s_ds, nullptr) != DS_OK || !s_ds) {
        s_ds = nullptr;
        // Mode 0 makes later starts return at once, so a failed device isn't tried again until
        // audio_SetDSoundMode sets another mode.
        s_mode.store(0);
        return;
    }
    if (s_ds->SetCooperativeLevel(SysSettings.mainWindow, DSSCL_PRIORITY) != DS_OK) {
        ReleaseLocked();
        s_mode.store(0);
        return;
    }
    int32_t channels = g_audioChannelCount;
    WAVEFORMATEXTENSIBLE fmt;
    memset(&fmt, 0, sizeof fmt);
    fmt.Format.wFormatTag = channels == 2 ? WAVE_FORMAT_PCM : WAVE_FORMAT_EXTENSIBLE;
    fmt.Format.nChannels = (WORD)channels;
    fmt.Format.nSamplesPerSec = AUDIO_RATE;
    fmt.Format.nBlockAlign = (WORD)g_audioBytesPerFrame;
    fmt.Format.nAvgBytesPerSec = (DWORD)(g_audioBytesPerFrame * AUDIO_RATE);
    fmt.Format.wBitsPerSample = 16;
    if (channels != 2) {
        fmt.Format.cbSize = 22;
        fmt.wValidBitsPerSample = 16;
        // The six lowest speaker bits, in the order the mixer writes its six words: fronts,
        // centre, LFE, backs.
        fmt.dwChannelMask = 0x3F;
        memcpy(fmt.SubFormat, DSOUND_SUBTYPE_PCM, 16);
    }
    DSBUFFERDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCDEFER;
    desc.dwBufferBytes = AUDIO_RING_BYTES;
    desc.lpwfxFormat = &fmt.Format;
    if (s_ds->CreateSoundBuffer(&desc, &s_buffer, nullptr) != DS_OK || !s_buffer) {
        s_buffer = nullptr;
        sys_SoftwareError("DirectSound unable to Create Secondary buffer");
    }
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (s_buffer->Lock(0, AUDIO_RING_BYTES, &p1, &n1, &p2, &n2, 0) == DS_OK) {
        // Playback begins before the first fill, so the ring must hold silence.
        memset(p1, 0, n1);
        if (p2) memset(p2, 0, n2);
        s_buffer->Unlock(p1, n1, p2, n2);
    }
    s_buffer->Play(0, 0, DSBPLAY_LOOPING);
    s_writeOffset = 0;
    s_ringLength = AUDIO_RING_BYTES;
    // Set last, once the buffer plays and the offsets are reset.
    s_active.store(1);
}

void audio_DSoundStart()
{
    std::lock_guard<std::mutex> guard(s_outputLock);
    StartLocked();
}

void audio_DSoundRelease()
{
    std::lock_guard<std::mutex> guard(s_outputLock);
    ReleaseLocked();
}

void audio_DSoundRestart()
{
    std::lock_guard<std::mutex> guard(s_outputLock);
    if (!s_active.load()) return;
    ReleaseLocked();
    StartLocked();
}

// The caller holds s_outputLock.
static void FillLocked()
{
    DWORD play = 0, write = 0;
    if (s_buffer->GetCurrentPosition(&play, &write) != DS_OK) {
        ReleaseLocked();
        StartLocked();
        return;
    }
    // With the write offset behind the cursor the queue wraps: ring 131072, play 130000, offset
    // 1000 gives 2072 bytes.
    uint32_t queued = s_writeOffset >= play ? s_writeOffset - play : s_ringLength - play + s_writeOffset;
    uint32_t target = (uint32_t)(g_audioBytesPerFrame * AUDIO_RATE / 5);
    if (target > s_ringLength) target = s_ringLength;
    if (queued >= target) return;
    uint32_t n = (target - queued) & ~15u;
    // Skips tiny top-ups. In stereo the target is 17640 bytes and the minimum 551: with 17100
    // queued, 540 rounds down to 528 and waits.
    if (n < target / 32) return;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = s_buffer->Lock(s_writeOffset, n, &p1, &n1, &p2, &n2, 0);
    if (hr == DSERR_BUFFERLOST) {
        s_buffer->Restore();
        hr = s_buffer->Lock(s_writeOffset, n, &p1, &n1, &p2, &n2, 0);
    }
    if (hr != DS_OK) return;
    int32_t w1 = audio_MixGate(p1, (int32_t)n1);
    int32_t w2 = 0;
    // Advances by the bytes mixed, not the bytes locked: the mixer writes whole frames only, and 0
    // when gated.
    s_writeOffset += (uint32_t)w1;
    if (p2 && n2) {
        // The span wrapped. The ring ends after the last whole frame of the
        // first part; when the mixer skipped this pass nothing was written and
        // the ring keeps its length, so the next fill starts at the same place.
        if (w1 > 0) {
            // Six-channel frames take 12 bytes, so the last whole one ends at 131064 of 131072 and
            // the ring shortens to that.
            s_ringLength = s_writeOffset;
            w2 = audio_MixGate(p2, (int32_t)n2);
            s_writeOffset = (uint32_t)w2;
        }
    }
    if (s_writeOffset >= s_ringLength) s_writeOffset = 0;
    s_buffer->Unlock(p1, (DWORD)w1, p2, (DWORD)w2);
}

void audio_DSoundFill()
{
    // A start or restart in progress costs this pass rather than blocking the timer thread.
    std::unique_lock<std::mutex> guard(s_outputLock, std::try_to_lock);
    if (!guard.owns_lock() || !s_active.load() || !s_buffer) return;
    FillLocked();
}

void audio_DSoundPump()
{
    if (!s_active.load()) return;
    int32_t expected = 0;
    // A pump that overlaps another one returns without filling.
    if (!s_reentry.compare_exchange_strong(expected, 1)) return;
    audio_DSoundFill();
    s_reentry.fetch_sub(1);
}

void audio_OnActivate()
{
    audio_DSoundRestart();
}

void audio_OnDeactivate() { }
