// Our DirectSound: backend choice, the ring's lock rules, the test device's
// scripted replies and a real SDL device (the dummy driver in CI).
#include "platform/dsound/dsound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dsound/dsoundtest.h"

namespace {

// Exercises the DirectSound implementation through its public calls and the dsoundtest_ hooks.
// Small helpers build a 16-bit stereo format and a buffer description pointing at it; the tests
// then create a device, create a buffer from it, and lock, unlock or play its ring. The backend
// choice and the scripted replies outlive a single test, so a test picks its backend before it
// creates a device and the fixture resets both afterwards. Cursor checks use a position set by
// hand on the test backend, and one moved by another thread on SDL.
WAVEFORMATEX Stereo16()
{
    WAVEFORMATEX f {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 22050;
    // Two channels of two bytes make a 4-byte frame, and 22050 frames a second make 88200 bytes. A
    // test that changes the channels or the rate must work out both fields again.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 88200;
    f.wBitsPerSample = 16;
    return f;
}

DSBUFFERDESC Desc(const WAVEFORMATEX* f, DWORD bytes)
{
    DSBUFFERDESC d {};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCDEFER;
    d.dwBufferBytes = bytes;
    // Only the pointer is stored, so the format must stay alive until the description has been
    // used.
    d.lpwfxFormat = f;
    return d;
}

class DSoundTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends the test early, so a forced backend or a scripted failure
    // can't reach the next test. A forced backend left in place would also hide whatever
    // KVQ_DSOUND says.
    void TearDown() override
    {
        dsoundtest_Reset();
        dsoundtest_SetBackend(DSBACKEND_DEFAULT);
        unsetenv("KVQ_DSOUND");
    }
};

TEST_F(DSoundTest, BackendFromTheSettingOrTheEnvironment)
{
    // The shell running the tests may have set the variable; it must be gone for the default to
    // show.
    unsetenv("KVQ_DSOUND");
    EXPECT_EQ(dsoundtest_Backend(), DSBACKEND_SDL);
    setenv("KVQ_DSOUND", "none", 1);
    EXPECT_EQ(dsoundtest_Backend(), DSBACKEND_NONE);
    IDirectSound8* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    setenv("KVQ_DSOUND", "test", 1);
    EXPECT_EQ(dsoundtest_Backend(), DSBACKEND_TEST);
    // The variable still says "test" here, so DSBACKEND_NONE can only come from the setting.
    dsoundtest_SetBackend(DSBACKEND_NONE);
    EXPECT_EQ(dsoundtest_Backend(), DSBACKEND_NONE) << "the program's choice wins";
    // The backend is still "none", yet the answer is not DSERR_NODRIVER: the missing out pointer
    // is checked first.
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(DSoundTest, LocksSplitAtTheEndOfTheRing)
{
    dsoundtest_SetBackend(DSBACKEND_TEST);
    dsoundtest_Reset();
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    WAVEFORMATEX f = Stereo16();
    DSBUFFERDESC d = Desc(&f, 1000);
    IDirectSoundBuffer8* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    struct Case
    {
        DWORD offset, bytes;
        HRESULT result;
        // Expected lengths of the two parts: n1 runs from the offset to the ring's end at most, n2
        // is what carries on from its start. With 1000 bytes, 300 at offset 900 split into 100 and
        // 200. Refused cases never get as far as comparing them.
        DWORD n1, n2;
    } cases[] = {
        { 0, 1000, DS_OK, 1000, 0 },
        { 100, 200, DS_OK, 200, 0 },
        { 900, 300, DS_OK, 100, 200 },
        { 999, 1, DS_OK, 1, 0 },
        { 1000, 4, DSERR_INVALIDPARAM, 0, 0 },
        { 0, 1001, DSERR_INVALIDPARAM, 0, 0 },
        { 5, 0, DSERR_INVALIDPARAM, 0, 0 },
    };
    uint8_t* bytes = dsoundtest_BufferBytes(nullptr);
    for (const Case& c : cases) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), c.result) << c.offset << "+" << c.bytes;
        if (c.result != DS_OK) continue;
        EXPECT_EQ(p1, bytes + c.offset);
        EXPECT_EQ(n1, c.n1);
        EXPECT_EQ(n2, c.n2);
        // A second part begins at the ring's first byte; without a wrap its pointer must be null.
        EXPECT_EQ(p2, c.n2 ? bytes : nullptr);
        b->Unlock(p1, n1, p2, n2);
    }
    // Wrong formats are refused.
    WAVEFORMATEX bad = f;
    bad.wBitsPerSample = 8;
    DSBUFFERDESC bd = Desc(&bad, 1000);
    IDirectSoundBuffer8* nb = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&bd, &nb, nullptr), DSERR_INVALIDPARAM);
    b->Release();
    ds->Release();
    // Both counts are of live objects, so the refused 8-bit buffer must not have left one behind
    // either.
    EXPECT_EQ(dsoundtest_Device()->buffers, 0);
    EXPECT_EQ(dsoundtest_Device()->devices, 0);
}

TEST_F(DSoundTest, TestDeviceRepliesAsScripted)
{
    dsoundtest_SetBackend(DSBACKEND_TEST);
    dsoundtest_Reset();
    // Set after the reset, which would otherwise be free to clear it.
    dsoundtest_Device()->failCreate = 1;
    IDirectSound8* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    dsoundtest_Reset();
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    WAVEFORMATEX f = Stereo16();
    DSBUFFERDESC d = Desc(&f, 4096);
    IDirectSoundBuffer8* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    dsoundtest_SetPlayCursor(5000);
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // The cursor is set past the ring's end on purpose: 5000 wraps to 904 in 4096 bytes.
    EXPECT_EQ(play, 5000u % 4096);
    dsoundtest_Device()->failPosition = 1;
    EXPECT_NE(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK) << "one failure, then answers again";
    dsoundtest_Device()->lostLocks = 1;
    void *p1, *p2;
    DWORD n1, n2;
    // A lost buffer refuses the lock until Restore is called, then the same lock succeeds.
    EXPECT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DS_OK);
    EXPECT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    // Fewer bytes than the 16 locked, to show that the log keeps the length given to Unlock. The
    // lost lock takes no log entry, so this one is locks[0].
    b->Unlock(p1, 12, p2, 0);
    EXPECT_EQ(dsoundtest_Device()->locks[0].written1, 12u);
    EXPECT_EQ(dsoundtest_Device()->restores, 1);
    b->Release();
    ds->Release();
}

TEST_F(DSoundTest, SdlDeviceMovesThePlayCursor)
{
    dsoundtest_SetBackend(DSBACKEND_SDL);
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK)
        << "needs an SDL audio driver (SDL_AUDIODRIVER=dummy in the tests)";
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Stereo16();
    DSBUFFERDESC d = Desc(&f, 0x20000);
    IDirectSoundBuffer8* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(0, 0x20000, &p1, &n1, &p2, &n2, 0), DS_OK);
    // A lock of the whole ring from offset 0 doesn't wrap, so the first part is all of it. Zero is
    // silence in 16-bit PCM.
    memset(p1, 0, n1);
    b->Unlock(p1, n1, p2, n2);
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // The wait below takes 0 to mean "not moved yet", so the cursor has to start there.
    EXPECT_EQ(play, 0u);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The device's own thread moves the cursor: wait for it, with a generous bound.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (play == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        b->GetCurrentPosition(&play, &write);
    }
    EXPECT_GT(play, 0u);
    EXPECT_EQ(play % 4, 0u) << "whole frames";
    b->Stop();
    b->Release();
    ds->Release();
}

// Plays `b` and waits (a generous bound) for the device's thread to move its cursor.
DWORD PlayUntilTheCursorMoves(IDirectSoundBuffer8* b)
{
    DWORD play = 0, write = 0;
    // A failed Play gives the same 0 as a cursor that never moved, so the caller's one check for a
    // positive result catches both.
    if (b->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) return 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (play == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        b->GetCurrentPosition(&play, &write);
    }
    b->Stop();
    return play;
}

// The device keeps the output it opened to find out there is one for a first
// buffer in the same format; a buffer in another format opens its own (the
// dummy driver, like several real ones, opens one output at a time). Either
// way the buffer plays its own ring, in whatever order buffer and device go.
TEST_F(DSoundTest, SdlBuffersPlayInTheProbesFormatAndOthers)
{
    dsoundtest_SetBackend(DSBACKEND_SDL);
    struct Case
    {
        const char* what;
        DWORD rate;
        WORD channels;
        bool deviceGoesFirst;
    };
    const Case cases[] = {
        { "the probe's format", 22050, 2, false },
        { "the probe's format, device released first", 22050, 2, true },
        { "another rate", 44100, 2, false },
        { "mono", 22050, 1, true },
        { "six channels", 22050, 6, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirectSound8* ds = nullptr;
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK)
            << "needs an SDL audio driver (SDL_AUDIODRIVER=dummy in the tests)";
        WAVEFORMATEX f = Stereo16();
        f.nChannels = c.channels;
        f.nSamplesPerSec = c.rate;
        // Two bytes a sample: six channels make a 12-byte frame and 264600 bytes a second at
        // 22050.
        f.nBlockAlign = (WORD)(2 * c.channels);
        f.nAvgBytesPerSec = c.rate * f.nBlockAlign;
        // 0x6000 is 24576 bytes, a whole number of frames for each case: 12288 of 2 bytes, 6144 of
        // 4 or 2048 of 12.
        DSBUFFERDESC d = Desc(&f, 0x6000);
        IDirectSoundBuffer8* b = nullptr;
        ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        const DWORD play = PlayUntilTheCursorMoves(b);
        EXPECT_GT(play, 0u);
        EXPECT_EQ(play % f.nBlockAlign, 0u) << "whole frames";
        // The buffer must still release properly after the caller has given up the device.
        if (c.deviceGoesFirst) ds->Release();
        b->Release();
        if (!c.deviceGoesFirst) ds->Release();
    }
    // A device that never made a buffer lets its output go with it: the next
    // device can open one.
    for (int i = 0; i < 2; i++) {
        IDirectSound8* ds = nullptr;
        // The second pass is the one that matters: it fails if the first device kept a
        // one-at-a-time output open.
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK) << "device " << i;
        ds->Release();
    }
}

} // namespace
