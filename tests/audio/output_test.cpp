// The output pump on the test device: how much it locks and where, wraps, a
// lost buffer, a failed cursor read, and running without a device.
#include <gtest/gtest.h>

#include <thread>

#include "audio/audio_internal.h"

#include "audio_support.h"

namespace {

// Drives the output pump against a test device that records each buffer lock and whose play cursor
// moves only when a test sets it. A pump compares its write offset with that cursor, locks what is
// missing up to the 200 ms target, mixes into it and moves the offset on. Because the cursor
// stands still between calls, the byte counts in these tests can be worked out exactly. The device
// can also be told to fail, which covers lost buffers, restarts and a start without sound.
class OutputTest : public AudioCoreTest
{
protected:
    DSoundTestDevice* Dev() { return dsoundtest_Device(); }
    // Needs at least one lock on record, as it indexes lockCount - 1.
    const DSoundTestLock& LastLock() { return Dev()->locks[Dev()->lockCount - 1]; }
};

// The same tests' setup with six channels. A frame is then 12 bytes, which divides neither the
// 16-byte steps of the pump nor the 128 KiB buffer evenly.
class SixOutputTest : public OutputTest
{
protected:
    int Channels() override { return 6; }
};

TEST_F(OutputTest, StartCreatesALoopingStereoBufferOf128KiB)
{
    ASSERT_EQ(audio_DSoundActive(), 1);
    EXPECT_EQ(Dev()->cooperativeLevel, (DWORD)DSSCL_PRIORITY);
    EXPECT_EQ(Dev()->desc.dwBufferBytes, 0x20000u);
    EXPECT_EQ(Dev()->desc.dwFlags, 0x50002u);
    EXPECT_EQ(Dev()->format.Format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(Dev()->format.Format.nChannels, 2);
    EXPECT_EQ(Dev()->format.Format.nSamplesPerSec, 22050u);
    EXPECT_EQ(Dev()->format.Format.nBlockAlign, 4);
    // 22050 frames of 4 bytes are 88200 bytes a second, so the buffer of 131072 bytes holds about
    // 1.5 seconds, far more than the 200 ms kept filled.
    EXPECT_EQ(Dev()->format.Format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(Dev()->playing, 1);
    EXPECT_EQ(Dev()->playFlags, (DWORD)DSBPLAY_LOOPING);
}

TEST_F(SixOutputTest, SixChannelsUseTheExtensibleFormat)
{
    EXPECT_EQ(Dev()->format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(Dev()->format.Format.nChannels, 6);
    EXPECT_EQ(Dev()->format.Format.nBlockAlign, 12);
    EXPECT_EQ(Dev()->format.Format.cbSize, 22);
    EXPECT_EQ(Dev()->format.wValidBitsPerSample, 16);
    // Six low bits, one for each channel.
    EXPECT_EQ(Dev()->format.dwChannelMask, 0x3Fu);
    EXPECT_EQ(memcmp(Dev()->format.SubFormat, DSOUND_SUBTYPE_PCM, 16), 0);
}

TEST_F(OutputTest, FillsTo200MillisecondsInMultiplesOf16AndNeverLessThanAThirtySecond)
{
    int locks = Dev()->lockCount;
    audio_DSoundPump();
    ASSERT_EQ(Dev()->lockCount, locks + 1);
    // target = 4 x 22050 / 5 = 17640, rounded down to 16: 17632.
    EXPECT_EQ(LastLock().offset, 0u);
    EXPECT_EQ(LastLock().bytes, 17632u);
    EXPECT_EQ(LastLock().written1, 17632u);
    EXPECT_EQ(audio_DSoundWriteOffset(), 17632u);

    // 8 bytes short of the target: below 17640 / 32 = 551, nothing.
    audio_DSoundPump();
    EXPECT_EQ(Dev()->lockCount, locks + 1);

    // 17632 - 1000 = 16632 bytes are still ahead of the cursor, and 17640 - 16632 = 1008, already
    // a multiple of 16.
    dsoundtest_SetPlayCursor(1000); // 1008 short: 1008 bytes locked
    audio_DSoundPump();
    ASSERT_EQ(Dev()->lockCount, locks + 2);
    EXPECT_EQ(LastLock().offset, 17632u);
    EXPECT_EQ(LastLock().bytes, 1008u);

    // The write offset is now 17632 + 1008 = 18640, so 17140 bytes lie ahead and 500 are missing.
    dsoundtest_SetPlayCursor(1500); // 500 short: under 551, nothing
    audio_DSoundPump();
    EXPECT_EQ(Dev()->lockCount, locks + 2);
    dsoundtest_SetPlayCursor(1560); // 560 short: 560 locked
    audio_DSoundPump();
    ASSERT_EQ(Dev()->lockCount, locks + 3);
    EXPECT_EQ(LastLock().bytes, 560u);
    for (int i = 0; i < Dev()->lockCount && i < DSTEST_MAX_LOCKS; i++)
        EXPECT_EQ(Dev()->locks[i].bytes % 16, 0u);
}

TEST_F(OutputTest, WrapFillsBothPartsAndMixedSoundReachesTheBuffer)
{
    SoundObject* s = Constant(40000, 12000);
    audio_PlayLoopInSlot(s, 0, 255, 0, 0x10000, 10);
    DWORD cursor = 0;
    // Walk the cursor round the ring; the write offset follows 17632 ahead.
    audio_DSoundPump();
    for (int i = 0; i < 8; i++) {
        // After each move 16008 bytes are missing, rounded down to 16000, so write offset and
        // cursor advance by the same amount.
        cursor += 16000;
        dsoundtest_SetPlayCursor(cursor);
        audio_DSoundPump();
    }
    const DSoundTestLock& wrap = LastLock();
    // 7 x 16000 + 17632 = 129632: the eighth 16000 runs past 131072.
    EXPECT_GT(wrap.bytes2, 0u);
    EXPECT_EQ(wrap.written1 + wrap.written2, wrap.bytes);
    EXPECT_EQ(audio_DSoundRingLength(), 0x20000u);
    // Only 131072 - 129632 = 1440 bytes fit before the end. The other 14560 go to the start of the
    // buffer, and the write offset continues from there.
    EXPECT_EQ(audio_DSoundWriteOffset(), wrap.written2);
    DWORD size = 0;
    uint8_t* bytes = dsoundtest_BufferBytes(&size);
    ASSERT_EQ(size, 0x20000u);
    int16_t sample;
    // Byte 100000 was filled before the wrap and lies well past the 14560 bytes rewritten after
    // it. The limit of 1000 leaves room for volume scaling of the 12000 that was played.
    memcpy(&sample, bytes + 100000, 2);
    EXPECT_GT(sample, 1000) << "the loop's sound is in the buffer";
}

TEST_F(SixOutputTest, WrapCutsTheRingToWholeFrames)
{
    // 52912 locked (4409 frames, 52908 bytes), then 40000 at 52908 (39996
    // written), then 40016 at 92904, whose first part holds 3180 whole frames.
    audio_DSoundPump();
    DWORD cursor = 0;
    for (int i = 0; i < 2; i++) {
        cursor += 40000;
        dsoundtest_SetPlayCursor(cursor);
        audio_DSoundPump();
    }
    // 131072 / 12 = 10922 whole frames: 131064 bytes.
    EXPECT_EQ(audio_DSoundRingLength(), 131064u);
    // The first part runs from 92904 to the buffer's end, 38168 bytes, of which 8 are too few for
    // a frame. The second part gets 40016 - 38168 = 1848 bytes, exactly 154 frames.
    EXPECT_EQ(audio_DSoundWriteOffset(), 1848u);
}

TEST_F(OutputTest, PumpSkipsInsteadOfWaitingWhileTheMainThreadUpdates)
{
    int locks = Dev()->lockCount;
    {
        // A channel update in progress: the timer thread's pump must come back
        // at once (a wait here would never end) having mixed nothing.
        std::lock_guard<std::mutex> update(g_audioLock);
        std::thread timer([] { audio_DSoundPump(); });
        // The join has to happen while the lock is still held, otherwise the timer thread might
        // simply get the lock. The brace then releases it, which the direct pump call below needs.
        timer.join();
    }
    ASSERT_EQ(Dev()->lockCount, locks + 1);
    // The buffer was locked, but no bytes were written and the offset did not move, so no part of
    // the mix is skipped.
    EXPECT_EQ(LastLock().written1, 0u);
    EXPECT_EQ(audio_DSoundWriteOffset(), 0u);
    audio_DSoundPump();
    EXPECT_EQ(audio_DSoundWriteOffset(), 17632u) << "the next tick fills";
}

TEST_F(OutputTest, LostBufferIsRestoredAndLockedAgain)
{
    Dev()->lostLocks = 1;
    int locks = Dev()->lockCount;
    audio_DSoundPump();
    EXPECT_EQ(Dev()->restores, 1);
    // The attempt that failed is not counted: one restore, then one lock that succeeds.
    EXPECT_EQ(Dev()->lockCount, locks + 1);
    EXPECT_EQ(audio_DSoundWriteOffset(), 17632u);

    // Lost twice in a row: nothing this tick, the next one fills.
    dsoundtest_SetPlayCursor(8000);
    Dev()->lostLocks = 2;
    uint32_t before = audio_DSoundWriteOffset();
    audio_DSoundPump();
    EXPECT_EQ(audio_DSoundWriteOffset(), before);
    audio_DSoundPump();
    EXPECT_GT(audio_DSoundWriteOffset(), before);
}

TEST_F(OutputTest, FailedCursorReadRestartsTheOutput)
{
    audio_DSoundPump();
    int creates = Dev()->creates;
    Dev()->failPosition = 1;
    audio_DSoundPump();
    EXPECT_EQ(Dev()->creates, creates + 1);
    EXPECT_EQ(audio_DSoundActive(), 1);
    // The new buffer is filled from its beginning again. One buffer and one device afterwards show
    // that the old pair was released and not left beside the new one.
    EXPECT_EQ(audio_DSoundWriteOffset(), 0u);
    EXPECT_EQ(Dev()->buffers, 1);
    EXPECT_EQ(Dev()->devices, 1);
}

TEST_F(OutputTest, ActivationRestartsAndReleaseEndsTheOutput)
{
    int creates = Dev()->creates;
    audio_OnActivate();
    EXPECT_EQ(Dev()->creates, creates + 1);
    audio_OnDeactivate();
    EXPECT_EQ(audio_DSoundActive(), 1) << "deactivation leaves it running";
    audio_DSoundRelease();
    EXPECT_EQ(audio_DSoundActive(), 0);
    EXPECT_EQ(Dev()->buffers, 0);
    EXPECT_EQ(Dev()->devices, 0);
    audio_OnActivate();
    EXPECT_EQ(audio_DSoundActive(), 0) << "a restart only restarts what runs";
    int locks = Dev()->lockCount;
    audio_DSoundPump();
    EXPECT_EQ(Dev()->lockCount, locks);
}

TEST(NoDevice, GameRunsSilentWithValidHandles)
{
    filestest_Setup();
    struct Case
    {
        // Two ways to end up without output: no backend at all, and a device that refuses the
        // cooperative level. The second must also give back the device it had opened.
        int backend;
        int failCooperative;
    } cases[] = { { DSBACKEND_NONE, 0 }, { DSBACKEND_TEST, 1 } };
    for (const Case& c : cases) {
        dsoundtest_SetBackend(c.backend);
        dsoundtest_Reset();
        // Set after the reset and before audio_Init, which is where the cooperative level is
        // requested. These tests do without the fixture so that they can prepare the failure
        // first.
        dsoundtest_Device()->failCooperative = c.failCooperative;
        audio_SetDSoundMode(2);
        audio_SetOutputMode(2);
        audio_Init();
        // Mode 2 was asked for; the failed start sets it back to 0 while the audio system itself
        // stays enabled.
        EXPECT_EQ(audio_DSoundMode(), 0);
        EXPECT_EQ(audio_DSoundActive(), 0);
        EXPECT_EQ(audio_IsEnabled(), 1);
        SoundObject* s = audiotest_Constant(100, 1000);
        SoundHandle h = audio_PlaySound(s, 0, 255, 0, 0x10000);
        EXPECT_NE(h, 0u);
        for (int i = 0; i < 10; i++)
            audio_DSoundPump();
        // The sound is only 100 frames long, but without an output the pumps mix nothing, so it
        // never reaches its end and its handle stays valid.
        EXPECT_EQ(audio_IsPlaying(h), h) << "nothing advances the sound";
        EXPECT_EQ(dsoundtest_Device()->devices, 0);
        audio_StopAll();
        audio_Shutdown();
        // The sound is freed last, once playback has stopped and the audio is shut down.
        audio_FreeSound(s);
    }
    // The backend setting is global, so it is put back for the tests that run afterwards.
    dsoundtest_SetBackend(DSBACKEND_DEFAULT);
}

TEST(NoDevice, SecondaryBufferThatCannotBeMadeEndsTheProgram)
{
    filestest_Setup();
    dsoundtest_SetBackend(DSBACKEND_TEST);
    dsoundtest_Reset();
    // The failure is prepared outside EXPECT_EXIT, whose statement runs in a child process. The
    // exit ends only that child, and as audio_Init never runs in this process there is nothing to
    // shut down here.
    dsoundtest_Device()->failBuffer = 1;
    audio_SetDSoundMode(2);
    EXPECT_EXIT(
        audio_Init(), ::testing::ExitedWithCode(255), "DirectSound unable to Create Secondary buffer");
    dsoundtest_Reset();
    dsoundtest_SetBackend(DSBACKEND_DEFAULT);
}

} // namespace
