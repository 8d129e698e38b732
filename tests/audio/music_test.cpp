// Interactive music: banks streamed block by block, fades, the script's
// variables and the save block.
#include "audio/music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/musicvm.h"
#include "audio_support.h"
#include "core/bytes.h"
#include "support/testfs.h"

namespace {

// Builds small music banks and scripts in the test file system, starts the music on them and
// drives it by hand. Streaming needs two calls in turn: music_Update runs the script and queues
// blocks, then Mix plays queued frames, and the tests read the outcome from the stream info and
// from audio slots 1 and 2, which carry the two stereo channels. Starting the music also queues a
// short silence, so the first real block is the second entry in the stream. The music is closed
// before the base fixture tears the audio down.
class MusicTest : public AudioCoreTest
{
protected:
    void TearDown() override
    {
        music_Close();
        AudioCoreTest::TearDown();
    }

    // A bank of stereo pieces (frames each) of a quiet tone.
    void WriteBank(const char* path, int32_t format, const std::vector<uint32_t>& frames)
    {
        // pieces owns the samples and ptrs only borrows from it, so pieces has to stay alive until
        // music_WriteBank has returned.
        std::vector<std::vector<int16_t>> pieces;
        std::vector<const int16_t*> ptrs;
        for (uint32_t n : frames) {
            std::vector<int16_t> p(2 * (size_t)n);
            for (uint32_t i = 0; i < n; i++) {
                // Samples are interleaved, left at 2 * i and right at 2 * i + 1. The right channel
                // is the left one negated, and the peak of 3000 stays well inside the 16-bit
                // range.
                p[2 * i] = (int16_t)(3000 * std::sin(i * 0.05));
                p[2 * i + 1] = (int16_t)(-3000 * std::sin(i * 0.05));
            }
            pieces.push_back(std::move(p));
        }
        for (auto& p : pieces)
            ptrs.push_back(p.data());
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(music_WriteBank(&b, format, ptrs.data(), frames.data(), (uint32_t)frames.size()), 0);
        ASSERT_TRUE(test_WriteFile(path, std::string((const char*)b.data, (size_t)b.size)));
        bytebuf_Release(&b);
    }

    // "kvqmusic": `prefix`, then play `entry`, then yield for ever.
    void WriteScript(const char* path, std::vector<uint8_t> prefix, uint8_t entry, int32_t globals = 40,
        std::vector<const char*> builtins = {})
    {
        // The prefix runs once, since the jump at the end goes back to the yield and not to offset
        // 0. With an empty prefix and entry 0 the code is 62 0, 58, 48 2 0 0 0: play entry 0, then
        // yield and jump back to offset 2.
        std::vector<uint8_t> code = prefix;
        code.insert(code.end(), { 62, entry });
        uint32_t loop = (uint32_t)code.size();
        code.insert(code.end(), { 58, 48 });
        // The jump target is stored as four bytes, lowest first, counted from the start of the
        // code.
        for (int i = 0; i < 4; i++)
            code.push_back((uint8_t)(loop >> (8 * i)));
        uint32_t state = 0;
        MusicScriptDesc d {};
        d.name = "kvqmusic";
        // A size in bytes: the default of 40 gives the script ten 4-byte variables, numbered 0 to
        // 9.
        d.globalsSize = globals;
        d.code = code.data();
        d.codeSize = (uint32_t)code.size();
        d.states = &state;
        d.stateCount = 1;
        // -1 means that the script has no routine of its own for events.
        d.eventEntry = -1;
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(music_WriteScript(&b, &d, 1, builtins.data(), (uint32_t)builtins.size()), 0);
        ASSERT_TRUE(test_WriteFile(path, std::string((const char*)b.data, (size_t)b.size)));
        bytebuf_Release(&b);
    }

    // Reads the length of the entry a slot is on now. The slot must be playing something, so call
    // it after a Mix that has got past the start's silence.
    uint32_t PlayingLength(int slot)
    {
        AudioSlotInfo info;
        audio_GetSlotInfo(slot, &info);
        return info.playing->length;
    }
};

TEST_F(MusicTest, PieceStreamsInBlocksOf4068)
{
    // 10000 frames make two full blocks and a rest: 2 x 4068 = 8136, and 10000 - 8136 = 1864.
    WriteBank("m.sbf", 0, { 10000 });
    WriteScript("m.bin", {}, 0);
    ASSERT_EQ(music_Start("m.sbf", "m.bin", "kvqmusic"), 1);
    EXPECT_EQ(music_IsMenuMusicPlaying(), 1);
    music_Update();
    MusicStreamInfo info;
    music_GetInfo(&info);
    // One update has queued all three blocks already. What follows checks how they are played, not
    // how they are read.
    EXPECT_EQ(info.remainingBytes, 0);
    EXPECT_EQ(info.lastBlockSamples, 1864);
    EXPECT_EQ(info.blockSize, 4096);
    // The stop left a short silent entry ahead of the first block.
    Mix(100);
    EXPECT_EQ(PlayingLength(1), 4068u);
    EXPECT_EQ(PlayingLength(2), 4068u);
    // 100 + 4068 frames have been mixed by now, which lies inside the second block. The next 4068
    // lead into the third, the one of 1864.
    Mix(4068);
    EXPECT_EQ(PlayingLength(1), 4068u);
    Mix(4068);
    EXPECT_EQ(PlayingLength(1), 1864u);
    EXPECT_EQ(PlayingLength(2), 1864u);
}

TEST_F(MusicTest, FadeToZeroOverTwentyBlocks)
{
    // Exactly twenty blocks, so that a fade spread over the whole piece has a step without
    // remainder.
    WriteBank("f.sbf", 0, { 20 * 4068 });
    // GSDV(0): the next piece fades to 0.
    WriteScript("f.bin", { 1, 0, 64, 0, 15 }, 0, 40, { "GSDV" });
    ASSERT_EQ(music_Start("f.sbf", "f.bin", "kvqmusic"), 1);
    // The fade is a 16.16 fixed-point number that starts at 255, written 0xFF0000. 16711680 / 20 =
    // 835584 exactly, so twenty steps end at 0 and not just near it.
    const int32_t step = (0 - 0xFF0000) / 20; // -835584, 12.75 a block
    for (int k = 0; k < 20; k++) {
        music_Update();
        // The silence ahead of the piece shifts each block a little later. After k + 1 mixes of
        // 4068 frames the mixer is therefore still inside block k, and the slot shows that block's
        // volume.
        Mix(4068);
        AudioSlotInfo left;
        audio_GetSlotInfo(1, &left);
        int32_t fade = 0xFF0000 + k * step;
        // Only the whole part of the fade scales the volume. Block 0 gives 255 * 255 >> 8 = 254;
        // in block 1 the fade is 242.25, so 255 * 242 >> 8 = 241.
        EXPECT_EQ(left.volume, (255 * (fade >> 16)) >> 8) << "block " << k;
    }
    MusicStreamInfo info;
    music_GetInfo(&info);
    EXPECT_EQ(info.fadeStep, step);
    EXPECT_EQ(info.fade, 0);
}

TEST_F(MusicTest, EightBitBanksAndEntryNumbers)
{
    WriteBank("e.sbf", 1, { 3000 });
    WriteScript("e.bin", {}, 9); // entry 9 does not exist: entry 0 plays
    ASSERT_EQ(music_Start("e.sbf", "e.bin", "kvqmusic"), 1);
    music_Update();
    MusicStreamInfo info;
    music_GetInfo(&info);
    EXPECT_EQ(info.format, 1);
    // An 8-bit stereo frame takes two bytes, so a block of 4096 bytes holds 2048 frames, and 3000
    // - 2048 = 952 are left for the last one.
    EXPECT_EQ(info.lastBlockSamples, 952);
    Mix(100);
    EXPECT_EQ(PlayingLength(1), 2048u);
    AudioSlotInfo s;
    audio_GetSlotInfo(1, &s);
    EXPECT_EQ(s.playing->width, 0);
}

TEST_F(MusicTest, EntryMarkedNotToPlayPlaysNothing)
{
    WriteBank("n.sbf", 0, { 5000 });
    std::string bank = test_ReadFile("n.sbf");
    // The header takes 24 bytes and the entry table follows it. The block size is at byte 24 of an
    // entry, so entry 0 has it at byte 48 of the file.
    le_PutU32((uint8_t*)bank.data() + 24 + 24, 70000); // entry 0's block size
    ASSERT_TRUE(test_WriteFile("n.sbf", bank));
    WriteScript("n.bin", {}, 0);
    ASSERT_EQ(music_Start("n.sbf", "n.bin", "kvqmusic"), 1);
    music_Update();
    MusicStreamInfo info;
    music_GetInfo(&info);
    EXPECT_EQ(info.remainingBytes, 0);
    EXPECT_EQ(audio_StreamQueued(), 1) << "only the stop's silent entry";
}

TEST_F(MusicTest, VariablesOnlyWhilePlayingAndTheSaveBlock)
{
    // No script is loaded yet: the write has to be dropped quietly, and the pointer is null.
    music_SetVar(0, 5);
    EXPECT_EQ(music_GetVarPtr(0), nullptr);
    WriteBank("s.sbf", 0, { 5000 });
    WriteScript("s.bin", {}, 0, 40);
    ASSERT_EQ(music_Start("s.sbf", "s.bin", "kvqmusic"), 1);
    music_SetVar(3, 77);
    music_SetVar(10, 1); // past the 40 bytes of globals
    ASSERT_NE(music_GetVarPtr(3), nullptr);
    EXPECT_EQ(*music_GetVarPtr(3), 77);
    music_Update(); // the script has moved on to its yield loop
    MusicSaveState saved;
    music_SaveState(&saved);
    // 144 bytes are two words (size and count), 32 variables of four bytes, then the program
    // counter and the state: 8 + 128 + 8. The size does not depend on how many variables the
    // script has.
    EXPECT_EQ(saved.size, 144u);
    EXPECT_EQ(saved.count, 10u);
    EXPECT_EQ(saved.globals[3], 77);
    uint8_t bytes[144];
    music_WriteSaveState(&saved, bytes);
    EXPECT_EQ(le_U32(bytes), 144u);
    EXPECT_EQ(le_U32(bytes + 4), 10u);
    // Variable 3 lies 3 x 4 = 12 bytes into the variables, which begin at byte 8. They end at 8 +
    // 128 = 136, where the program counter follows.
    EXPECT_EQ(le_I32(bytes + 8 + 12), 77);
    EXPECT_EQ(le_U32(bytes + 136), saved.pc);
    EXPECT_EQ(le_I32(bytes + 140), saved.state);
    MusicSaveState back;
    ASSERT_EQ(music_ReadSaveState(bytes, sizeof bytes, &back), 0);
    // Compares the whole struct, so the array places beyond the ten variables in use have to
    // survive the round trip too.
    EXPECT_EQ(memcmp(&back, &saved, sizeof back), 0);

    // Both the variable and the position are moved away from what was saved. Otherwise a restore
    // that did nothing would pass the checks below.
    music_SetVar(3, 0);
    music_ScriptSetPosition(0, 0);
    MusicSaveState wrong = saved;
    wrong.size = 143;
    music_RestoreState(&wrong);
    EXPECT_EQ(*music_GetVarPtr(3), 0) << "a wrong size word is ignored";
    // A null block must be accepted without a crash, as must a block with the wrong size.
    music_RestoreState(nullptr);
    music_RestoreState(&saved);
    EXPECT_EQ(*music_GetVarPtr(3), 77);
    MusicScriptState st;
    music_ScriptGetState(&st);
    EXPECT_EQ(st.pc, saved.pc);
    // The size word is stored lowest byte first, so changing byte 0 turns 144 into 143.
    bytes[0] = 143;
    EXPECT_EQ(music_ReadSaveState(bytes, sizeof bytes, &back), -1);
    EXPECT_EQ(music_ReadSaveState(bytes, 100, &back), -1);
    // Without a script the block is empty but sized.
    music_Close();
    music_SaveState(&saved);
    EXPECT_EQ(saved.size, 144u);
    EXPECT_EQ(saved.count, 0u);
}

// Where the music is goes with a saved game: a new start of the same music
// plays the saved piece from the block it had reached (what was still
// queued counts as not heard) with the fade it had.
TEST_F(MusicTest, ThePositionPlaysTheSamePieceOnFromWhereItWasHeard)
{
    // The piece under test is entry 1. Entry 0 is what an unknown entry number falls back to, so a
    // position that lost its entry would show up here.
    WriteBank("p.sbf", 0, { 4068, 30 * 4068 });
    WriteScript("p.bin", {}, 1);
    ASSERT_EQ(music_Start("p.sbf", "p.bin", "kvqmusic"), 1);
    for (int k = 0; k < 9; k++) {
        music_Update();
        Mix(4068);
    }
    MusicStreamInfo info;
    music_GetInfo(&info);
    ASSERT_EQ(info.blockSize, 4096);
    const int32_t queued = audio_StreamQueued();
    ASSERT_GT(queued, 0);
    MusicPosition saved;
    music_GetPosition(&saved);
    EXPECT_EQ(saved.entry, 1);
    // Bytes read from the bank but still queued were never heard, so they are taken off as well.
    // Were 12 blocks read and 4 of them queued, 8 x 4096 bytes would count as heard.
    EXPECT_EQ(saved.heardBytes, 30 * 4096 - info.remainingBytes - queued * 4096);
    EXPECT_GT(saved.heardBytes, 0);
    saved.fadeStep = -100; // as a fade under way would have it
    saved.fade = 0x800000;

    // The mission starts its music again; the load puts it where it was.
    music_Close();
    ASSERT_EQ(music_Start("p.sbf", "p.bin", "kvqmusic"), 1);
    // The update lets the new start queue its own blocks, which gives music_SetPosition something
    // to drop.
    music_Update();
    music_SetPosition(&saved);
    EXPECT_LE(audio_StreamQueued(), 1) << "the new start's blocks are dropped (the stop queues one silence)";
    MusicPosition back;
    music_GetPosition(&back);
    EXPECT_EQ(back.entry, 1);
    // The silence the stop queued counts as a block not heard yet.
    EXPECT_NEAR(back.heardBytes, saved.heardBytes, 4096);
    EXPECT_EQ(back.fade, 0x800000);
    EXPECT_EQ(back.fadeStep, -100);
    music_GetInfo(&info);
    EXPECT_EQ(info.remainingBytes, 30 * 4096 - saved.heardBytes);
    // Bytes and samples must move together: a block is 4096 bytes but 4068 samples. With 8 of 30
    // blocks heard, 22 x 4096 bytes and 22 x 4068 samples remain.
    EXPECT_EQ(info.remainingSamples, 30 * 4068 - saved.heardBytes / 4096 * 4068);

    // An entry the bank has not, or past its end: nothing more than the end.
    MusicPosition wrong = saved;
    // The bank has entries 0 and 1, so 2 is the first number outside it.
    wrong.entry = 2;
    music_SetPosition(&wrong);
    MusicPosition same;
    music_GetPosition(&same);
    EXPECT_EQ(same.entry, 1);
    EXPECT_EQ(same.heardBytes, back.heardBytes) << "an entry outside the bank changes nothing";
    wrong.entry = 1;
    wrong.heardBytes = 0x7FFFFFFF;
    music_SetPosition(&wrong);
    music_GetInfo(&info);
    EXPECT_EQ(info.remainingBytes, 0) << "played to its end";
}

TEST_F(MusicTest, OpenRefusesWhatItCannotPlay)
{
    WriteBank("ok.sbf", 0, { 5000 });
    WriteScript("ok.bin", {}, 0);
    ASSERT_TRUE(test_WriteFile("bad.sbf", "SBF1" + std::string(40, '\0')));
    ASSERT_TRUE(test_WriteFile("bad.bin", "SCR1" + std::string(40, '\0')));
    EXPECT_EQ(music_Start("missing.sbf", "ok.bin", "kvqmusic"), 0);
    EXPECT_EQ(music_Start("bad.sbf", "ok.bin", "kvqmusic"), 0);
    EXPECT_EQ(music_Start("ok.sbf", "missing.bin", "kvqmusic"), 0);
    EXPECT_EQ(music_Start("ok.sbf", "bad.bin", "kvqmusic"), 0);
    // None of the four failed starts may leave music half running.
    EXPECT_EQ(music_IsPlaying(), 0);
    audio_Shutdown();
    EXPECT_EQ(music_Open("ok.sbf", "ok.bin"), 0) << "audio is not running";
    audio_Init();
    EXPECT_EQ(music_Open("ok.sbf", "ok.bin"), 1);
    EXPECT_EQ(music_Stop(), 0) << "open, not playing";
    music_SetVolume(400);
    MusicStreamInfo info;
    music_GetInfo(&info);
    // The volume is limited to 255 and kept as 16.16 fixed point, hence the shift.
    EXPECT_EQ(info.master, 255 << 16);
}

TEST(MusicBank, ParseBoundsTheEntryTable)
{
    filestest_Setup();
    const int16_t piece[8] = {};
    const int16_t* ptr = piece;
    // Four stereo frames are only 16 bytes of samples, yet the entry below has a length of 4096:
    // the writer fills a piece up to a whole block.
    uint32_t frames = 4;
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(music_WriteBank(&b, 0, &ptr, &frames, 1), 0);
    // Header: "SBF0", 0, format, 0, table at 24, one entry.
    const uint8_t head[]
        = { 'S', 'B', 'F', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0 };
    EXPECT_EQ(memcmp(b.data, head, sizeof head), 0);
    MusicBankEntry e[4];
    uint32_t n = 0;
    int32_t format = -1;
    char error[64];
    ASSERT_EQ(music_ParseBank(b.data, (size_t)b.size, &format, e, 4, &n, error, sizeof error), 0);
    EXPECT_EQ(n, 1u);
    // The 24-byte header and one 32-byte table entry come first: 24 + 32 = 56.
    EXPECT_EQ(e[0].dataOffset, 56u);
    EXPECT_EQ(e[0].dataLength, 4096u);
    EXPECT_EQ(e[0].blockSize, 4096u);
    EXPECT_EQ(e[0].samples, 4u);
    // 40 bytes hold the header but only half of the entry, which would end at 56. The parser has
    // to compare the table with the size it was given, not just trust the count.
    EXPECT_EQ(music_ParseBank(b.data, 40, &format, e, 4, &n, error, sizeof error), -1);
    bytebuf_Release(&b);
}

} // namespace
