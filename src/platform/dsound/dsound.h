// Our DirectSound: the small part of it the audio core uses, a device object
// and one looping secondary buffer. The device moves the buffer's play cursor
// as it plays; the game locks the part behind the cursor and fills it.
//
// Backends (chosen by dsoundtest_SetBackend, else the environment variable
// KVQ_DSOUND = "sdl", "test" or "none", else SDL2):
//   SDL2: an audio callback copies the ring from the play cursor on;
//   test: the play cursor moves only when a test says so (dsoundtest.h);
//   none: DirectSoundCreate8 fails as it does on a machine without a sound
//         device, and the game runs silent.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

typedef int32_t HRESULT;
typedef uint32_t ULONG;

enum : HRESULT
{
    DS_OK = 0,
    DSERR_GENERIC = (HRESULT)0x80004005,
    DSERR_INVALIDPARAM = (HRESULT)0x80070057,
    DSERR_OUTOFMEMORY = (HRESULT)0x8007000E,
    DSERR_NODRIVER = (HRESULT)0x88780078,
    DSERR_BUFFERLOST = (HRESULT)0x88780096,
};

enum : DWORD
{
    DSSCL_NORMAL = 1,
    DSSCL_PRIORITY = 2,
    DSBPLAY_LOOPING = 1,
    DSBCAPS_STATIC = 0x2,
    DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
    DSBCAPS_LOCDEFER = 0x40000,
    DSBLOCK_FROMWRITECURSOR = 1,
    DSBLOCK_ENTIREBUFFER = 2,
    DSBSIZE_MAX = 0x0FFFFFFF,
};

enum : WORD
{
    WAVE_FORMAT_PCM = 1,
    WAVE_FORMAT_EXTENSIBLE = 0xFFFE,
};

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize; // bytes of extension that follow (22 for the extensible form)
};

struct WAVEFORMATEXTENSIBLE
{
    WAVEFORMATEX Format;
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    uint8_t SubFormat[16];
};

// The PCM sub-format identifier of the extensible form, in its stored byte order.
extern const uint8_t DSOUND_SUBTYPE_PCM[16];

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    const WAVEFORMATEX* lpwfxFormat; // an extensible format when wFormatTag says so
};

class IDirectSoundBuffer8
{
public:
    virtual ULONG Release() = 0;
    // Byte offsets of the play cursor and of the first byte safe to write.
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    // Locks `bytes` at `offset` of the ring; a span that runs past the end
    // comes back in two parts, the second from offset 0.
    virtual HRESULT Lock(
        DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2, DWORD flags)
        = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Restore() = 0;

protected:
    virtual ~IDirectSoundBuffer8() = default;
};

class IDirectSound8
{
public:
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** buffer, void* outer)
        = 0;

protected:
    virtual ~IDirectSound8() = default;
};

// The default output device (`device` NULL). DSERR_NODRIVER when there is none.
HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer);
