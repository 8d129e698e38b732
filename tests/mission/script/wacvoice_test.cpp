// The script's radio voice on the audio core's test device: file waves in
// mixer slot 0 from their source with their talker, a wave that stops when
// its speaker dies, and the network game's radio messages, heard where their
// speaker stands while a script wave still plays.
#include "audio/audio_support.h"
#include "wacfixture.h"

#include "audio/sound.h"
#include "core/settings.h"
#include "mission/missionsound.h"
#include "support/testfs.h"

namespace {

const int32_t U = 65536;

class RadioVoiceTest : public AudioCoreTest
{
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        ASSERT_EQ(pools_Start(), 0);
        event_Clear();
        WacLookups = WacNameLookups {};
        // A long clip as the script's wave file ("AUD1" image), and a game
        // set whose trigger "RADIO" (range 300) plays it.
        const std::vector<uint8_t> image = audiotest_Image16(40000, 2000);
        ASSERT_TRUE(test_WriteFile("radio.wav", std::string((const char*)image.data(), image.size())));
        SndEntryDesc e;
        memset(&e, 0, sizeof e);
        str_Copy(e.name, sizeof e.name, "talk");
        e.volume = 255;
        e.image = image.data();
        e.imageSize = (uint32_t)image.size();
        SndTrigDesc t;
        memset(&t, 0, sizeof t);
        str_Copy(t.name, sizeof t.name, "RADIO");
        t.range = 300;
        t.layerCount = 1;
        t.layers[0].farBand = 300;
        t.layers[0].flags = 6;
        t.layers[0].memberCount = 1;
        t.layers[0].members[0] = { 0, 0x10000, 0, 255, 255 };
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(sndtrig_Write(&b, 0, &e, 1, &t, 1, 0), 0);
        ASSERT_TRUE(test_WriteFile("game.lwf", std::string((const char*)b.data, (size_t)b.size)));
        bytebuf_Release(&b);
        sndtrig_SetEnvMask(6);
        snd_Init();
        snd_LoadMissionSounds("game.lwf", "none.lwf");
        ASSERT_EQ(snd_GameSet()->loaded, 1);
        GameSettings.SFXLevel = 255;
        GameSettings.DialogueLevel = 200;
        Listener = SoundListener {};
        snd_ClearRecord();
        player = pools_Player(1);
        speaker = pools_Person(30, 4, 1, 40 * U, 0);
    }
    void TearDown() override
    {
        wac_Free();
        snd_FreeVoiceBanks();
        Listener = SoundListener {};
        event_Clear();
        pools_End();
        AudioCoreTest::TearDown();
    }
    void Run(const std::string& actions)
    {
        const std::string text = "IF never THEN " + actions + " ENDIF";
        wac_LoadSources(nullptr, 0, "m.wac", text.data(), (int32_t)text.size());
    }
    SoundObject* SlotSound()
    {
        AudioSlotInfo v;
        audio_GetSlotInfo(0, &v);
        return v.playing;
    }
    Dcb* player = nullptr;
    Dcb* speaker = nullptr;
};

TEST_F(RadioVoiceTest, FileWavesPlayInSlotZeroFromTheirSourceWithTheirTalker)
{
    // "SSNradio 0": heard at the player, range 100, nobody shown speaking.
    Run("SSNradio 0 \"radio.wav\" set V1 result");
    EXPECT_EQ(MissionVars[1], 0);
    ASSERT_NE(WacRadio.channel, 0u);
    EXPECT_NE(WacRadio.wave, nullptr);
    EXPECT_EQ(SlotSound(), WacRadio.wave);
    EXPECT_EQ(WacRadio.source, player);
    EXPECT_EQ(WacRadio.talker, nullptr);
    EXPECT_EQ(WacRadio.range, 100 * U);
    EXPECT_EQ(WacRadio.pitch, U);
    EXPECT_EQ(WacRadio.volume, 164) << "(200 x 210 + 128) / 256";

    // A wave from the person 40 ahead, range 50: quieter than at the player.
    AudioSlotInfo near;
    audio_GetSlotInfo(0, &near);
    Run("SSNwave 30 \"radio.wav\" 50 set V2 result");
    EXPECT_EQ(MissionVars[2], 0);
    EXPECT_EQ(WacRadio.source, speaker);
    EXPECT_EQ(WacRadio.talker, speaker);
    EXPECT_EQ(WacRadio.range, 50 * U);
    AudioSlotInfo far;
    audio_GetSlotInfo(0, &far);
    EXPECT_GT(far.volume, 0);
    EXPECT_LT(far.volume, near.volume);
    // Beyond its range it falls silent but keeps playing.
    speaker->place.x = 60 * U;
    wac_UpdateRadio();
    audio_GetSlotInfo(0, &far);
    EXPECT_EQ(far.volume, 0);
    EXPECT_NE(WacRadio.channel, 0u);

    // The speaker dies: the wave stops on the next frame.
    pools_Kill(speaker);
    wac_UpdateRadio();
    EXPECT_EQ(WacRadio.channel, 0u);
    EXPECT_EQ(WacRadio.source, nullptr);
    EXPECT_EQ(WacRadio.talker, nullptr);
    EXPECT_NE(SlotSound(), WacRadio.wave);

    // A file that cannot be loaded leaves the radio silent.
    Run("wave \"none.wav\" 50 set V3 result SSNradio 31 \"radio.wav\" set V4 result");
    EXPECT_EQ(MissionVars[3], 1);
    EXPECT_EQ(MissionVars[4], 1) << "nobody has id 31";
    EXPECT_EQ(WacRadio.channel, 0u);
}

TEST_F(RadioVoiceTest, ARadioMessageWhileAWavePlaysIsHeardAtItsSpeaker)
{
    Run("wave \"radio.wav\" 100");
    const uintptr_t wave = WacRadio.channel;
    ASSERT_NE(wave, 0u);
    SoundTrigger* radio = snd_FindTrigger("RADIO");
    ASSERT_NE(radio, nullptr);
    wac_PlayRadioWave(radio, speaker);
    EXPECT_EQ(WacRadio.channel, wave) << "the script's wave goes on";
    EXPECT_EQ(WacRadio.talker, player);
    ASSERT_EQ(snd_RecordCountName("RADIO"), 1);
    const SoundPlayRecord* r = snd_Record(snd_RecordCount() - 1);
    EXPECT_EQ(r->how, SNDPLAY_AT);
    EXPECT_EQ(r->position.x, 40 * U) << "heard where the speaker stands";

    // Once the wave has ended the message takes the radio itself.
    audio_StopChannel(wave);
    wac_UpdateRadio();
    EXPECT_EQ(WacRadio.channel, 0u);
    EXPECT_EQ(WacRadio.wave, nullptr) << "the finished wave is freed";
    wac_PlayRadioWave(radio, speaker);
    EXPECT_NE(WacRadio.channel, 0u);
    EXPECT_EQ(WacRadio.source, speaker);
    EXPECT_EQ(WacRadio.talker, speaker);
    EXPECT_EQ(WacRadio.range, 300 * U);
    EXPECT_EQ(WacRadio.wave, nullptr) << "the trigger's sound stays its set's";
    EXPECT_NE(SlotSound(), nullptr);
}

TEST_F(RadioVoiceTest, SpeechIsHeardFromItsSpeakersSideAndFollowsHim)
{
    // The listener at the origin looks along +x: +y is his left (pan 64).
    const FixedVec origin = { 0, 0, 0 };
    snd_SetListener(&origin, 0, 0);
    speaker->place.x = 0;
    speaker->place.y = 10 * U;
    // A tone rather than the fixture's constant: the room's reverb and
    // low-pass smear a constant level over both sides.
    std::vector<uint8_t> tone = audiotest_Image16(40000, 0);
    for (uint32_t i = 0; i < 40000; i++)
        le_PutU16(&tone[16 + (size_t)i * 2], (uint16_t)(int16_t)((i / 25) % 2 ? 8000 : -8000));
    ASSERT_TRUE(test_WriteFile("radio.wav", std::string((const char*)tone.data(), tone.size())));
    Run("SSNwave 30 \"radio.wav\" 50");
    ASSERT_NE(WacRadio.channel, 0u);
    auto sides = [this](int64_t* left, int64_t* right) {
        const std::vector<int16_t> out = Mix(2048);
        *left = *right = 0;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            *left += std::abs(out[i]);
            *right += std::abs(out[i + 1]);
        }
    };
    int64_t left, right;
    sides(&left, &right);
    EXPECT_GT(left, right * 2) << "a speaker on the left is louder in the left channel";
    // He walks round to the listener's right: the frame's update follows him.
    speaker->place.y = -10 * U;
    wac_UpdateRadio();
    Mix(512); // the gains glide to their new values
    sides(&left, &right);
    EXPECT_GT(right, left * 2);
}

} // namespace
