// The sound core's channels: allocation, handles, queues, the loop-back
// entry and the stream blocks.
#include "audio/audio.h"

#include <gtest/gtest.h>

#include <thread>

#include "audio/audio_internal.h"
#include "audio_support.h"

namespace {

using ChannelTest = AudioCoreTest;

// Each case makes slots 12 and 23 the candidates and checks which one a new sound takes over. The
// scan runs down from slot 23, and a slot already playing the requested sound is compared at its
// volume less an eighth. That discount does not apply to the slot the scan starts from: in the
// second case slot 23 would otherwise count as 175 and beat slot 12's 180.
TEST_F(ChannelTest, AllocationTakesTheQuietestChannelAndSameSoundCompetesAtSevenEighths)
{
    SoundObject* wanted = Constant(1000, 100);
    SoundObject* other = Constant(1000, 100);
    struct Case
    {
        int slot23Volume;
        bool slot23Wanted;
        int slot12Volume;
        bool slot12Wanted;
        int expectSlot;
    } cases[] = {
        // 200 - 25 = 175 <= 180: slot 12 is taken over.
        { 180, false, 200, true, 12 },
        // Slot 23 enters the scan at its full 200, so slot 12 (180) is the quietest.
        { 200, true, 180, false, 12 },
        // Everything equal: the first scanned (highest) slot wins.
        { 250, false, 250, false, 23 },
        // A quieter slot anywhere wins.
        { 250, false, 100, false, 12 },
    };
    for (const Case& c : cases) {
        audio_StopAll();
        // Slots 10 to 23 are filled at 250 so that none of them is idle, and two are then replaced
        // with the case's volumes. Slots below 10 stay stopped, yet the expected results never
        // pick one.
        for (int slot = 10; slot < 24; slot++)
            ASSERT_NE(audio_PlayInSlot(slot, other, 0, 250, 0, 0x10000), 0u);
        ASSERT_NE(audio_PlayInSlot(23, c.slot23Wanted ? wanted : other, 0, c.slot23Volume, 0, 0x10000), 0u);
        ASSERT_NE(audio_PlayInSlot(12, c.slot12Wanted ? wanted : other, 0, c.slot12Volume, 0, 0x10000), 0u);
        SoundHandle h = audio_PlaySound(wanted, 0, 255, 0, 0x10000);
        ASSERT_NE(h, 0u);
        // The low six bits of a handle are its slot number.
        EXPECT_EQ((int)(h & 63), c.expectSlot) << c.slot23Volume << "/" << c.slot12Volume;
    }
    EXPECT_EQ(audio_PlaySound(nullptr, 0, 255, 0, 0x10000), 0u);
}

// A handle goes stale when its sound ends, and calls made with it then return 0; live handles are
// echoed back.
TEST_F(ChannelTest, OneShotHandleEndsWithItsSoundLoopHandleLastsUntilStopped)
{
    // 100 samples at 22050 Hz and pitch 1.0: one sample a frame.
    SoundObject* s = Constant(100, 1000);
    SoundHandle once = audio_PlayInSlot(10, s, 0, 200, 0, 0x10000);
    // The slot is the last argument here, but the first in audio_PlayInSlot.
    SoundHandle loop = audio_PlayLoopInSlot(s, 0, 200, 0, 0x10000, 11);
    ASSERT_NE(once, 0u);
    ASSERT_NE(loop, 0u);
    EXPECT_EQ(once & 63, 10u);
    EXPECT_EQ(audio_IsPlaying(once), once);
    Mix(99);
    EXPECT_EQ(audio_IsPlaying(once), once) << "the last sample is still to come";
    Mix(2);
    EXPECT_EQ(audio_IsPlaying(once), 0u);
    EXPECT_EQ(audio_SetChannel(once, 0, 0, 0, 0x10000), 0u);
    EXPECT_EQ(audio_StopChannel(once), 0u);
    // 1000 frames are ten turns of the 100-sample loop, so the handle outlives the sound's length.
    Mix(1000);
    EXPECT_EQ(audio_IsPlaying(loop), loop);
    EXPECT_EQ(audio_StopChannel(loop), loop);
    EXPECT_EQ(audio_IsPlaying(loop), 0u);
    // Malformed handles.
    EXPECT_EQ(audio_IsPlaying(0), 0u);
    // Built like a real handle, from the sound's address with the low six bits cleared plus a
    // slot, but slot 30 lies beyond the last one, 23.
    EXPECT_EQ(audio_IsPlaying(((uintptr_t)s & ~(uintptr_t)63) + 30), 0u);
}

TEST_F(ChannelTest, SetChannelChangesALoopForEveryTurnAndAOneShotOnlyNow)
{
    SoundObject* s = Constant(50, 1000);
    SoundHandle loop = audio_PlayLoopInSlot(s, 0, 200, 0, 0x10000, 5);
    // Ten frames start the loop without finishing its first turn, so the change lands in
    // mid-sound.
    Mix(10);
    ASSERT_EQ(audio_SetChannel(loop, 64, 100, 7, 0x20000), loop);
    AudioSlotInfo info;
    audio_GetSlotInfo(5, &info);
    EXPECT_EQ(info.volume, 100);
    // Pitch 1.0 at 22050 Hz is a step of 512, so 0x20000 doubles it to 1024. The 50 samples then
    // take 25 frames, and the 200 frames below make eight turns.
    EXPECT_EQ(info.step, 1024u);
    Mix(200); // several turns later
    audio_GetSlotInfo(5, &info);
    EXPECT_EQ(info.volume, 100);
    EXPECT_EQ(info.pan, 64);
    EXPECT_EQ(info.reverb, 7);

    SoundHandle once = audio_PlayInSlot(6, s, 0, 200, 0, 0x10000);
    SoundObject* next = Constant(50, 1000);
    // audio_QueueSound takes pitch, pan, volume, reverb, while audio_PlayInSlot takes pan, volume,
    // reverb, pitch.
    ASSERT_EQ(audio_QueueSound(6, next, 0x10000, 0, 222, 0), 0);
    Mix(10);
    ASSERT_EQ(audio_SetChannel(once, 0, 90, 0, 0x10000), once);
    // 70 frames in all: the one-shot ends after 50, leaving the queued sound 20 frames in.
    Mix(60);
    audio_GetSlotInfo(6, &info);
    EXPECT_EQ(info.playing, next);
    EXPECT_EQ(info.volume, 222) << "the queued entry keeps its own values";
}

TEST_F(ChannelTest, FreeingASoundStopsEveryChannelThatUsesIt)
{
    // Made without the fixture's Constant, because the test frees this sound itself and TearDown
    // would free a kept one a second time.
    SoundObject* s = audiotest_Constant(500, 1000);
    SoundObject* other = Constant(500, 1000);
    audio_PlayLoopInSlot(s, 0, 200, 0, 0x10000, 4);
    audio_PlayInSlot(12, other, 0, 200, 0, 0x10000);
    // Here the sound only waits behind another. If freeing it looked at playing entries alone, the
    // mixer would reach the freed block 490 frames after the free.
    ASSERT_EQ(audio_QueueSound(12, s, 0x10000, 0, 200, 0), 0);
    SoundHandle keep = audio_PlayInSlot(13, other, 0, 200, 0, 0x10000);
    Mix(10);
    audio_FreeSound(s);
    // The mixer never reads the freed block (the sanitizer would say so).
    Mix(2000);
    AudioSlotInfo info;
    audio_GetSlotInfo(4, &info);
    EXPECT_EQ(info.playing, audio_SilentSound());
    audio_GetSlotInfo(12, &info);
    EXPECT_EQ(info.playing, audio_SilentSound());
    EXPECT_EQ(audio_IsPlaying(keep), 0u) << "ended on its own after 500 frames";
}

// Nothing is mixed between the calls, so no entry is used up and the sixteenth finds the queue
// full.
TEST_F(ChannelTest, QueueHoldsFifteenEntries)
{
    SoundObject* s = Constant(10, 1);
    for (int i = 0; i < 15; i++)
        ASSERT_EQ(audio_QueueSound(5, s, 0x10000, 0, 100, 0), 0) << i;
    EXPECT_EQ(audio_QueueSound(5, s, 0x10000, 0, 100, 0), -1);
    EXPECT_EQ(audio_QueueSound(5, nullptr, 0x10000, 0, 100, 0), -1);
    AudioSlotInfo info;
    audio_GetSlotInfo(5, &info);
    EXPECT_EQ(info.queued, 15);
    audio_StopSlot(5);
    audio_GetSlotInfo(5, &info);
    EXPECT_EQ(info.queued, 1) << "stopping flushes the queue and queues the silent sound";
}

// EXPECT_EXIT runs its statement in a child process, so ending the program there leaves this
// test's core running.
TEST_F(ChannelTest, BadSoundAndBadSlotEndTheProgram)
{
    // Aligned to 64 bytes because handles use the low six address bits for the slot; what is wrong
    // with the block is its contents.
    alignas(64) static uint8_t notASound[64] = { 'W', 'A', 'V', 'E' };
    SoundObject* s = Constant(10, 1);
    EXPECT_EXIT(audio_PlayInSlot(24, s, 0, 1, 0, 0x10000), ::testing::ExitedWithCode(255),
        "AUDIOMGR: Bad Channel Register");
    EXPECT_EXIT(audio_PlaySound((SoundObject*)notASound, 0, 1, 0, 0x10000), ::testing::ExitedWithCode(255),
        "AUDIOMGR: Invalid Sound Pointer");
}

// The stream's two 16-bit sounds playing after `frames` are mixed: slot 1
// (panned left) and slot 2 (panned right), their pans checked.
struct StreamPlaying
{
    uint32_t length = 0, baseStep = 0;
    const int16_t* left = nullptr;
    const int16_t* right = nullptr;
};
StreamPlaying PlayingStream(int frames)
{
    // A queued pair shows up as playing only once the mixer has reached it, so mixing comes before
    // the slots are read.
    audiotest_Mix(frames);
    AudioSlotInfo left, right;
    audio_GetSlotInfo(1, &left);
    audio_GetSlotInfo(2, &right);
    EXPECT_EQ(left.pan, 64);
    EXPECT_EQ(right.pan, 192);
    EXPECT_EQ(left.playing->length, right.playing->length);
    // The sample pointers are not copies: they point into the sounds the core is playing, so read
    // them before mixing or queueing more.
    return StreamPlaying { left.playing->length, left.playing->baseStep,
        (const int16_t*)audio_Samples(left.playing), (const int16_t*)audio_Samples(right.playing) };
}

TEST_F(ChannelTest, StreamBlocksAreBoundedAndQueuedAsLeftRightPairs)
{
    std::vector<uint8_t> block(4096, 0);
    // A 1024-byte ADPCM block holds 1017 samples per channel: one in its head, then 127 eight-byte
    // groups of eight each. Four blocks give 4068, so 4069 is one too many.
    EXPECT_EQ(audio_QueueStereoAdpcm(block.data(), 4096, 4069), -1);
    EXPECT_EQ(audio_QueueStereoAdpcm(block.data(), 4096, 0), -1);
    std::vector<uint8_t> pcm(4 * 2, 0x80);
    EXPECT_EQ(audio_QueueStereoPcm8(pcm.data(), 4, 0), -1) << "2 frames";
    EXPECT_EQ(audio_QueueStereoPcm8(pcm.data(), 8, 0), 0);
    std::vector<uint8_t> big(2049 * 2, 0x80);
    EXPECT_EQ(audio_QueueStereoPcm8(big.data(), (int32_t)big.size(), 0), -1);
    // A left/right pair counts as one block, and refused blocks leave the count alone.
    EXPECT_EQ(audio_StreamQueued(), 1);

    // Predictors 1000 (first channel) and -2000 (second), every nibble 0:
    // the first channel lands on slot 2 (right), the second on slot 1.
    block[0] = 1000 & 255, block[1] = 1000 >> 8;
    // Predictors are little-endian: -2000 is 0xF830, stored as 0x30 then 0xF8.
    block[4] = (uint8_t)(-2000 & 255), block[5] = (uint8_t)((-2000 >> 8) & 255);
    ASSERT_EQ(audio_QueueStereoAdpcm(block.data(), 1024, 1017), 0);
    EXPECT_EQ(audio_StreamQueued(), 2);
    const StreamPlaying p = PlayingStream(5); // the 8-bit block (4 frames) then the ADPCM block begins
    ASSERT_EQ(p.length, 1017u);
    const int16_t *l = p.left, *r = p.right;
    EXPECT_EQ(l[0], -2000);
    EXPECT_EQ(r[0], 1000);
    // Nibble 0 at step index 0 adds 7 >> 3 = 0: the level holds.
    EXPECT_EQ(r[1016], 1000);
    EXPECT_EQ(r[1017], 0) << "three zero guard samples";
    EXPECT_EQ(r[1019], 0);
    audio_StreamStop();
    // The count is 1 rather than 0 because, as with audio_StopSlot, the stop itself is a queued
    // entry.
    EXPECT_EQ(audio_StreamQueued(), 1);
}

// Unlike the ADPCM case, the first channel of each frame goes to slot 1 here, and the guard
// repeats the last sample instead of being zero.
TEST_F(ChannelTest, SixteenBitStreamBlocksPutLeftOnSlotOneAndRightOnSlotTwo)
{
    std::vector<int16_t> pcm(2 * 4069, 0);
    EXPECT_EQ(audio_QueueStereoPcm16(pcm.data(), 3), -1) << "3 frames";
    EXPECT_EQ(audio_QueueStereoPcm16(pcm.data(), 4069), -1) << "more than a stream block holds";
    EXPECT_EQ(audio_QueueStereoPcm16(nullptr, 8), -1);
    for (int i = 0; i < 6; i++) {
        pcm[2 * i] = (int16_t)(100 + i); // left
        pcm[2 * i + 1] = (int16_t)(-300 - i); // right
    }
    ASSERT_EQ(audio_QueueStereoPcm16(pcm.data(), 6), 0);
    EXPECT_EQ(audio_StreamQueued(), 1);
    const StreamPlaying p = PlayingStream(2);
    ASSERT_EQ(p.length, 6u);
    const int16_t *l = p.left, *r = p.right;
    EXPECT_EQ(l[0], 100);
    EXPECT_EQ(l[5], 105);
    EXPECT_EQ(r[0], -300);
    EXPECT_EQ(r[5], -305);
    EXPECT_EQ(r[6], -305) << "the guard repeats the last sample";
    EXPECT_EQ(p.baseStep, 0x10000000u) << "22050 Hz";
}

TEST_F(ChannelTest, StereoAdpcmGroupsInterleaveFourBytesOfEachChannel)
{
    std::vector<uint8_t> block(1024, 0);
    // Both heads: predictor 0, step index 0. Group 0: first channel's bytes
    // 8-11, second channel's 12-15, low nibble first.
    block[8] = 0x07; // first channel: nibbles 7 then 0
    block[12] = 0x70; // second channel: nibbles 0 then 7
    ASSERT_EQ(audio_QueueStereoAdpcm(block.data(), 1024, 1017), 0);
    Mix(2);
    AudioSlotInfo left, right;
    audio_GetSlotInfo(1, &left);
    audio_GetSlotInfo(2, &right);
    // Sample 0 is the predictor from the head, so the first nibble yields sample 1. The first
    // channel plays on slot 2, hence the right slot.
    const int16_t* first = (const int16_t*)audio_Samples(right.playing);
    const int16_t* second = (const int16_t*)audio_Samples(left.playing);
    // Nibble 7 at step 7: 0 + 7 + 3 + 1 = 11, index 0 -> 8 (step 16);
    // then nibble 0 at step 16: 16 >> 3 = 2 more.
    EXPECT_EQ(first[1], 11);
    EXPECT_EQ(first[2], 13);
    // Nibble 0 at step 7 adds 0 and keeps index 0; then nibble 7 adds 11.
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(second[2], 11);
}

TEST_F(ChannelTest, StreamBlockShorterThanItsCountDecodesTheRestAsSilence)
{
    std::vector<uint8_t> block(1024, 0x77);
    // The 0x77 fill would also set the step index to 119, past the end of the ADPCM step table, so
    // byte 2 of each head is cleared.
    block[0] = 100, block[1] = 0, block[2] = 0;
    block[4] = 100, block[5] = 0, block[6] = 0;
    // 4068 samples ask for four 1024-byte blocks; only one is there.
    ASSERT_EQ(audio_QueueStereoAdpcm(block.data(), 1024, 4068), 0);
    Mix(2);
    AudioSlotInfo right;
    audio_GetSlotInfo(2, &right);
    ASSERT_EQ(right.playing->length, 4068u);
    const int16_t* r = (const int16_t*)audio_Samples(right.playing);
    // Sample 1016 is the last one the single block supplies; the zeros begin at the next.
    EXPECT_NE(r[1016], 0);
    EXPECT_EQ(r[1017], 0);
    EXPECT_EQ(r[4067], 0);
}

TEST_F(ChannelTest, StreamQueueStopsAtFifteenBlocks)
{
    std::vector<uint8_t> pcm(64, 0x80);
    for (int i = 0; i < 15; i++)
        ASSERT_EQ(audio_QueueStereoPcm8(pcm.data(), 64, 0), 0);
    EXPECT_EQ(audio_QueueStereoPcm8(pcm.data(), 64, 0), -1);
    EXPECT_EQ(audio_StreamQueued(), 15);
}

// A block takes the volume in force when it is queued.
TEST_F(ChannelTest, StreamVolumeIsClampedAndUsedForNewBlocks)
{
    audio_SetStreamVolume(999);
    std::vector<uint8_t> pcm(64, 0x80);
    audio_QueueStereoPcm8(pcm.data(), 64, 0);
    Mix(1);
    AudioSlotInfo left;
    audio_GetSlotInfo(1, &left);
    EXPECT_EQ(left.volume, 255);
    audio_SetStreamVolume(40);
    audio_QueueStereoPcm8(pcm.data(), 64, 0);
    // The first block is 32 frames long, so after 41 frames the second one, queued at 40, is
    // playing.
    Mix(40);
    audio_GetSlotInfo(1, &left);
    EXPECT_EQ(left.volume, 40);
}

TEST_F(ChannelTest, MixerSkipsItsPassWhileAnUpdateHoldsTheTable)
{
    std::vector<int16_t> out(64);
    {
        // The timer thread finds the table held and skips instead of waiting.
        std::lock_guard<std::mutex> hold(g_audioLock);
        // Starts at -1 so that the 0 expected below can only have come from the gate.
        int32_t written = -1;
        // The gate runs on a second thread because trying a std::mutex its own thread already
        // holds is undefined; join makes the result visible here.
        std::thread timer([&] { written = audio_MixGate(out.data(), 128); });
        timer.join();
        EXPECT_EQ(written, 0);
    }
    // The lock is free again by now, so this flag alone makes the gate skip.
    g_audioStreamBusy.store(1);
    EXPECT_EQ(audio_MixGate(out.data(), 128), 0);
    g_audioStreamBusy.store(0);
    // 128 bytes are 32 stereo frames of four bytes, exactly the 64 words of the buffer.
    EXPECT_EQ(audio_MixGate(out.data(), 128), 128);
    EXPECT_EQ(audio_MixGate(out.data(), 3), 0) << "shorter than a frame";
}

} // namespace
