// Test and start-up controls of our DirectSound: the backend choice and the
// test device, whose play cursor moves only when the test moves it and whose
// failures are scripted. Game code never includes this header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dsound/dsound.h"

enum DSoundBackend
{
    DSBACKEND_DEFAULT = 0,
    DSBACKEND_SDL = 1,
    DSBACKEND_TEST = 2,
    DSBACKEND_NONE = 3
};

// DSBACKEND_DEFAULT goes back to the environment's choice.
void dsoundtest_SetBackend(int backend);
// The backend the next DirectSoundCreate8 uses.
int dsoundtest_Backend();

enum
{
    DSTEST_MAX_LOCKS = 64
};

struct DSoundTestLock
{
    DWORD offset;
    DWORD bytes; // asked for
    DWORD bytes1, bytes2; // the parts handed out
    DWORD written1, written2; // what Unlock reported (0 until unlocked)
};

// What the test device saw and what it will answer. Failure counts are
// used up one reply at a time.
struct DSoundTestDevice
{
    // scripted replies
    int failCreate; // DirectSoundCreate8 answers DSERR_NODRIVER
    int failCooperative; // SetCooperativeLevel fails
    int failBuffer; // CreateSoundBuffer fails
    int failPosition; // this many GetCurrentPosition calls fail
    int lostLocks; // this many Lock calls answer DSERR_BUFFERLOST
    int failLocks; // this many Lock calls answer DSERR_GENERIC
    // state
    DWORD playCursor;
    int devices; // live device objects
    int buffers; // live buffers
    int creates; // DirectSoundCreate8 calls that succeeded
    DWORD cooperativeLevel;
    DSBUFFERDESC desc; // of the last buffer (lpwfxFormat points at `format`)
    WAVEFORMATEXTENSIBLE format;
    int playing;
    DWORD playFlags;
    int restores;
    int lockCount; // every Lock that succeeded; the first DSTEST_MAX_LOCKS are kept
    DSoundTestLock locks[DSTEST_MAX_LOCKS];
};

// Clears the device record (scripted failures included). Live objects stay
// valid; their buffer bytes are kept.
void dsoundtest_Reset();
DSoundTestDevice* dsoundtest_Device();
// Moves the play cursor (taken modulo the buffer size).
void dsoundtest_SetPlayCursor(DWORD offset);
// The live test buffer's bytes, NULL without one.
uint8_t* dsoundtest_BufferBytes(DWORD* size);
