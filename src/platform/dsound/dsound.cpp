// DirectSound over SDL2 audio, the test device and the absent device.
//
// The secondary buffer is a ring of bytes. With SDL the audio callback copies
// from the play cursor onward and advances it; the game writes behind it
// without locks, as it does into a real buffer: a late writer replays old
// bytes instead of stalling the device thread.
#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dsound/dsoundtest.h"

// {00000001-0000-0010-8000-00aa00389b71} in its stored order.
const uint8_t DSOUND_SUBTYPE_PCM[16]
    = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

static std::atomic<int> s_backend { DSBACKEND_DEFAULT };
static std::mutex s_testLock;
static DSoundTestDevice s_test;

void dsoundtest_SetBackend(int backend)
{
    s_backend.store(backend);
}

int dsoundtest_Backend()
{
    int b = s_backend.load();
    if (b != DSBACKEND_DEFAULT) return b;
    const char* env = getenv("KVQ_DSOUND");
    if (env && strcmp(env, "test") == 0) return DSBACKEND_TEST;
    if (env && strcmp(env, "none") == 0) return DSBACKEND_NONE;
    return DSBACKEND_SDL;
}

// ---- the ring every buffer has ------------------------------------------------

// Checks a format the game may ask for: 16-bit PCM, 1 to 8 channels.
static bool FormatUsable(const WAVEFORMATEX* f)
{
    if (!f || f->wBitsPerSample != 16 || f->nChannels < 1 || f->nChannels > 8) return false;
    if (f->nSamplesPerSec < 4000 || f->nSamplesPerSec > 192000) return false;
    if (f->nBlockAlign != 2 * f->nChannels) return false;
    return f->wFormatTag == WAVE_FORMAT_PCM || f->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
}

class RingBuffer : public IDirectSoundBuffer8
{
public:
    uint8_t* bytes = nullptr;
    DWORD size = 0;
    DWORD bytesPerFrame = 4;
    std::atomic<DWORD> play { 0 };
    std::atomic<int> playing { 0 };
    std::atomic<int> lockOpen { 0 };

    bool Alloc(DWORD n, DWORD frame)
    {
        bytes = (uint8_t*)calloc(n, 1);
        size = n;
        bytesPerFrame = frame;
        return bytes != nullptr;
    }

    HRESULT LockSpan(DWORD offset, DWORD n, void** p1, DWORD* n1, void** p2, DWORD* n2)
    {
        if (!p1 || !n1 || offset >= size || n == 0 || n > size) return DSERR_INVALIDPARAM;
        DWORD first = size - offset < n ? size - offset : n;
        *p1 = bytes + offset;
        *n1 = first;
        if (p2) *p2 = first < n ? bytes : nullptr;
        if (n2) *n2 = first < n ? n - first : 0;
        if (first < n && (!p2 || !n2)) return DSERR_INVALIDPARAM;
        lockOpen.store(1);
        return DS_OK;
    }

    HRESULT Unlock(void*, DWORD, void*, DWORD) override
    {
        lockOpen.store(0);
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

protected:
    ~RingBuffer() override { free(bytes); }
};

// ---- SDL2 ------------------------------------------------------------------------

static std::mutex s_sdlLock;
static int s_sdlUsers; // live SDL devices, each holding the audio subsystem

static int SdlAudioUp()
{
    std::lock_guard<std::mutex> guard(s_sdlLock);
    if (s_sdlUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    s_sdlUsers++;
    return 0;
}

static void SdlAudioDown()
{
    std::lock_guard<std::mutex> guard(s_sdlLock);
    if (s_sdlUsers > 0 && --s_sdlUsers == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Every device is opened in the ring's own format: SDL converts to what the
// hardware takes.
static SDL_AudioDeviceID OpenSdl(int rate, int channels, SDL_AudioCallback callback, void* user)
{
    SDL_AudioSpec want {}, have {};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = (Uint8)channels;
    want.samples = 512;
    want.callback = callback;
    want.userdata = user;
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// The format the device is first opened in to learn that there is output.
enum
{
    PROBE_RATE = 22050,
    PROBE_CHANNELS = 2
};

class SdlBuffer;

// Where the probe's device sends its callback: nowhere (silence) until a
// buffer takes the device over. Closing a device waits for SDL's device
// thread to end its period (tens of milliseconds), so the game's first
// buffer, which asks for the probe's format, keeps that device rather than
// closing it and opening the same again.
struct ProbeRoute
{
    std::atomic<SdlBuffer*> buffer { nullptr };
};

class SdlBuffer final : public RingBuffer
{
public:
    SDL_AudioDeviceID device = 0;
    ProbeRoute* route = nullptr; // set when the device is the probe's

    static void RouteCallback(void* user, Uint8* out, int len)
    {
        SdlBuffer* b = ((ProbeRoute*)user)->buffer.load();
        if (b)
            Callback(b, out, len);
        else if (len > 0)
            memset(out, 0, (size_t)len);
    }

    static void Callback(void* user, Uint8* out, int len)
    {
        SdlBuffer* b = (SdlBuffer*)user;
        if (!b->playing.load() || len <= 0) {
            memset(out, 0, len > 0 ? (size_t)len : 0);
            return;
        }
        // The bytes the game wrote before its last Unlock are seen here: this
        // load pairs with the stores of Lock and Unlock (the game writes
        // ahead of the cursor; only a writer that fell behind overlaps).
        (void)b->lockOpen.load(std::memory_order_acquire);
        DWORD pos = b->play.load();
        DWORD left = (DWORD)len;
        while (left > 0) {
            DWORD n = b->size - pos < left ? b->size - pos : left;
            memcpy(out, b->bytes + pos, n);
            out += n;
            left -= n;
            pos = (pos + n) % b->size;
        }
        b->play.store(pos);
    }

    bool Open(const WAVEFORMATEX* f)
    {
        device = OpenSdl((int)f->nSamplesPerSec, f->nChannels, Callback, this);
        return device != 0;
    }

    // Takes over the probe's paused device; from now on its callback is ours.
    void Adopt(SDL_AudioDeviceID probe, ProbeRoute* r)
    {
        device = probe;
        route = r;
        route->buffer.store(this);
    }

    ULONG Release() override
    {
        // Closing ends the device's thread: no callback reaches the route after it.
        if (device) SDL_CloseAudioDevice(device);
        device = 0;
        delete route;
        route = nullptr;
        delete this;
        return 0;
    }

    HRESULT GetCurrentPosition(DWORD* playOut, DWORD* writeOut) override
    {
        DWORD p = play.load();
        if (playOut) *playOut = p;
        // The callback takes 512 frames at a time: that much is spoken for.
        if (writeOut) *writeOut = (p + 512 * bytesPerFrame) % size;
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD n, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD flags) override
    {
        if (flags & DSBLOCK_ENTIREBUFFER) n = size, offset = 0;
        return LockSpan(offset, n, p1, n1, p2, n2);
    }

    HRESULT Play(DWORD, DWORD, DWORD) override
    {
        playing.store(1);
        SDL_PauseAudioDevice(device, 0);
        return DS_OK;
    }

    HRESULT Stop() override
    {
        playing.store(0);
        SDL_PauseAudioDevice(device, 1);
        return DS_OK;
    }
};

class SdlDevice final : public IDirectSound8
{
public:
    // The probe's device, paused, until a buffer takes it or it is closed.
    SDL_AudioDeviceID probe = 0;
    ProbeRoute* route = nullptr;

    ULONG Release() override
    {
        CloseProbe();
        SdlAudioDown();
        delete this;
        return 0;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** out, void*) override
    {
        if (!desc || !out || !FormatUsable(desc->lpwfxFormat) || desc->dwBufferBytes < 4
            || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        const WAVEFORMATEX* f = desc->lpwfxFormat;
        SdlBuffer* b = new SdlBuffer;
        if (!b->Alloc(desc->dwBufferBytes, f->nBlockAlign)) {
            b->Release();
            return DSERR_GENERIC;
        }
        if (probe && f->nSamplesPerSec == PROBE_RATE && f->nChannels == PROBE_CHANNELS) {
            b->Adopt(probe, route);
            probe = 0;
            route = nullptr;
        } else {
            // Only the devices buffers play on stay open.
            CloseProbe();
            if (!b->Open(f)) {
                b->Release();
                return DSERR_GENERIC;
            }
        }
        *out = b;
        return DS_OK;
    }

private:
    void CloseProbe()
    {
        if (probe) SDL_CloseAudioDevice(probe);
        probe = 0;
        delete route;
        route = nullptr;
    }
};

// A device exists when SDL can open its default output; the game asks for the
// format only later, so probe with a plain stereo one.
static HRESULT CreateSdl(IDirectSound8** out)
{
    if (SdlAudioUp() != 0) return DSERR_NODRIVER;
    ProbeRoute* route = new ProbeRoute;
    SDL_AudioDeviceID probe = OpenSdl(PROBE_RATE, PROBE_CHANNELS, SdlBuffer::RouteCallback, route);
    if (probe == 0) {
        delete route;
        SdlAudioDown();
        return DSERR_NODRIVER;
    }
    SdlDevice* device = new SdlDevice;
    device->probe = probe;
    device->route = route;
    *out = device;
    return DS_OK;
}

// ---- the test device ---------------------------------------------------------------

class TestBuffer;
static TestBuffer* s_testBuffer;

class TestBuffer final : public RingBuffer
{
public:
    ULONG Release() override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        if (s_testBuffer == this) s_testBuffer = nullptr;
        s_test.buffers--;
        s_test.playing = 0;
        delete this;
        return 0;
    }

    HRESULT GetCurrentPosition(DWORD* playOut, DWORD* writeOut) override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        if (s_test.failPosition > 0) {
            s_test.failPosition--;
            return DSERR_GENERIC;
        }
        DWORD p = s_test.playCursor % size;
        if (playOut) *playOut = p;
        if (writeOut) *writeOut = p;
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD n, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD flags) override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        if (s_test.lostLocks > 0) {
            s_test.lostLocks--;
            return DSERR_BUFFERLOST;
        }
        if (s_test.failLocks > 0) {
            s_test.failLocks--;
            return DSERR_GENERIC;
        }
        if (flags & DSBLOCK_ENTIREBUFFER) n = size, offset = 0;
        HRESULT hr = LockSpan(offset, n, p1, n1, p2, n2);
        if (hr != DS_OK) return hr;
        if (s_test.lockCount < DSTEST_MAX_LOCKS) {
            DSoundTestLock& l = s_test.locks[s_test.lockCount];
            l = DSoundTestLock { offset, n, *n1, n2 ? *n2 : 0, 0, 0 };
        }
        s_test.lockCount++;
        return DS_OK;
    }

    HRESULT Unlock(void* p1, DWORD w1, void* p2, DWORD w2) override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        int i = s_test.lockCount - 1;
        if (i >= 0 && i < DSTEST_MAX_LOCKS) {
            s_test.locks[i].written1 = w1;
            s_test.locks[i].written2 = w2;
        }
        return RingBuffer::Unlock(p1, w1, p2, w2);
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        s_test.playing = 1;
        s_test.playFlags = flags;
        return DS_OK;
    }

    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        s_test.playing = 0;
        return DS_OK;
    }

    HRESULT Restore() override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        s_test.restores++;
        return DS_OK;
    }
};

class TestDevice final : public IDirectSound8
{
public:
    ULONG Release() override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        s_test.devices--;
        delete this;
        return 0;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        if (s_test.failCooperative) return DSERR_GENERIC;
        s_test.cooperativeLevel = level;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** out, void*) override
    {
        std::lock_guard<std::mutex> guard(s_testLock);
        if (!desc || !out || !FormatUsable(desc->lpwfxFormat) || desc->dwBufferBytes < 4
            || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if (s_test.failBuffer) return DSERR_GENERIC;
        TestBuffer* b = new TestBuffer;
        if (!b->Alloc(desc->dwBufferBytes, desc->lpwfxFormat->nBlockAlign)) {
            delete b;
            return DSERR_OUTOFMEMORY;
        }
        s_test.desc = *desc;
        memset(&s_test.format, 0, sizeof(s_test.format));
        size_t n = desc->lpwfxFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                                           : sizeof(WAVEFORMATEX);
        memcpy(&s_test.format, desc->lpwfxFormat, n);
        s_test.desc.lpwfxFormat = &s_test.format.Format;
        s_test.buffers++;
        s_test.playCursor = 0;
        s_testBuffer = b;
        *out = b;
        return DS_OK;
    }

protected:
    ~TestDevice() override = default;
};

void dsoundtest_Reset()
{
    std::lock_guard<std::mutex> guard(s_testLock);
    int devices = s_test.devices, buffers = s_test.buffers;
    memset(&s_test, 0, sizeof(s_test));
    s_test.devices = devices;
    s_test.buffers = buffers;
}

DSoundTestDevice* dsoundtest_Device()
{
    return &s_test;
}

void dsoundtest_SetPlayCursor(DWORD offset)
{
    std::lock_guard<std::mutex> guard(s_testLock);
    s_test.playCursor = s_testBuffer && s_testBuffer->size ? offset % s_testBuffer->size : offset;
}

uint8_t* dsoundtest_BufferBytes(DWORD* size)
{
    std::lock_guard<std::mutex> guard(s_testLock);
    if (size) *size = s_testBuffer ? s_testBuffer->size : 0;
    return s_testBuffer ? s_testBuffer->bytes : nullptr;
}

// ---- creation ----------------------------------------------------------------------

HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer)
{
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (device || outer) return DSERR_INVALIDPARAM;
    switch (dsoundtest_Backend()) {
    case DSBACKEND_NONE:
        return DSERR_NODRIVER;
    case DSBACKEND_TEST: {
        std::lock_guard<std::mutex> guard(s_testLock);
        if (s_test.failCreate) return DSERR_NODRIVER;
        s_test.devices++;
        s_test.creates++;
        *out = new TestDevice;
        return DS_OK;
    }
    default:
        return CreateSdl(out);
    }
}
