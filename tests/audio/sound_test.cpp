// The audio side of mission start and end: the game's trigger sets, the
// mission's dialog file and its bank, and the name the dialog file goes by.
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <string>

#include "audio_support.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mission/dlg.h"
#include "world/bms.h"
#include "world/world.h"

namespace {

void SetMission(const char* file, const char* dialog)
{
    str_Copy(MissionFileName, sizeof MissionFileName, file);
    MissionHeader h = {};
    str_Copy(h.dialog, sizeof h.dialog, dialog);
    mission_FormatHeader(&h, MissionHeaderBytes);
}

TEST(SoundDialogFile, NamedByTheHeaderElseByTheMission)
{
    struct Case
    {
        const char* mission;
        const char* dialog;
        const char* want;
    } cases[] = {
        { "m01.bms", "", "m01.dbf" },
        { "missions/m01.bms", "", "missions/m01.dbf" },
        { "a.b\\m01", "", "a.b\\m01.dbf" }, // a point in a folder is no extension
        { "m01.old.bms", "", "m01.old.dbf" },
        { "m01.bms", "talk", "talk.dbf" },
        { "m01.bms", "talk.dlg", "talk.dbf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        SetMission(c.mission, c.dialog);
        char got[80];
        snd_DialogFileName(got, (int32_t)sizeof got);
        EXPECT_STREQ(got, c.want);
    }
    char tiny[4];
    snd_DialogFileName(tiny, (int32_t)sizeof tiny);
    EXPECT_EQ(strlen(tiny), 3u);
    SetMission("", "");
}

class SoundMission : public AudioCoreTest
{
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        m_dir = filestest_Dir("sound");
        audiotest_WriteBank(m_dir + "/game.sfx", { { "shot", 200 } }, 100);
        SetMission((m_dir + "/m01.bms").c_str(), "");
    }
    void TearDown() override
    {
        snd_FreeVoiceBanks();
        SetMission("", "");
        AudioCoreTest::TearDown();
    }
    std::string m_dir;
};

TEST_F(SoundMission, LoadsTheSetsAndNoDialogsWithoutAFile)
{
    std::string game = m_dir + "/game.sfx", second = m_dir + "/second.sfx";
    snd_LoadVoiceBanks(game.c_str(), second.c_str());
    EXPECT_EQ(snd_GameSet()->loaded, 1);
    EXPECT_NE(sndtrig_FindSound("shot", snd_GameSet()), nullptr);
    EXPECT_EQ(snd_SecondSet()->loaded, 0); // a missing second set is normal
    EXPECT_EQ(DlgMgr.lineCallback, nullptr);
    EXPECT_EQ(DlgMgr.dialogCount, 0);
    snd_FreeVoiceBanks();
    EXPECT_EQ(snd_GameSet()->loaded, 0);

    audiotest_WriteBank(second, { { "beep", 1 } }, 10);
    snd_LoadVoiceBanks(game.c_str(), second.c_str());
    EXPECT_NE(sndtrig_FindSound("beep", snd_SecondSet()), nullptr);
}

TEST_F(SoundMission, TheMissionsDialogsSpeakThroughTheMixerUntilTheMissionEnds)
{
    audiotest_WriteMissionDialogs(m_dir + "/m01");
    snd_LoadVoiceBanks((m_dir + "/game.sfx").c_str(), "");
    ASSERT_EQ(DlgMgr.dialogCount, 1);
    EXPECT_EQ(DlgMgr.rate, 62);
    EXPECT_EQ(DlgMgr.lineCallback, snd_DialogLineCallback);
    EXPECT_EQ(DlgMgr.textCallback, snd_DialogTextCallback);
    EXPECT_EQ(std::string(DlgMgr.bank.fileName), m_dir + "/m01.pwf");

    GameSettings.DialogueLevel = 255;
    EXPECT_EQ(snd_PlayMissionDialog(0), 0);
    EXPECT_EQ(snd_PlayMissionDialog(2), 0); // the file has no "dlg002"
    ASSERT_EQ(snd_PlayMissionDialog(1), 1);
    dlg_Tick(1);
    SoundObject* hello = sndtrig_FindSound("hello", &DlgMgr.bank)->sound;
    ASSERT_NE(hello, nullptr);
    AudioSlotInfo v;
    audio_GetSlotInfo(DLG_VOICE_SLOT, &v);
    EXPECT_EQ(v.playing, hello);
    EXPECT_EQ(v.volume, 127); // 128 x 255 / 256
    // The mixer plays it out (behind its 64-frame delay line) and it ends.
    EXPECT_NE(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
    std::vector<int16_t> out = audiotest_Mix(300);
    int16_t loudest = 0;
    for (int16_t x : out)
        loudest = x > loudest ? x : loudest;
    EXPECT_GT(loudest, 0);
    EXPECT_EQ(audio_IsPlaying(DlgMgr.voiceChannel), 0u);

    // A voice still playing at mission end is stopped before its clip goes.
    dlg_PlayLineByName(0, "dlg001", 0);
    ASSERT_NE(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
    snd_FreeVoiceBanks();
    EXPECT_EQ(DlgMgr.dialogCount, 0);
    EXPECT_EQ(DlgMgr.lineCallback, nullptr);
    EXPECT_EQ(DlgMgr.bank.loaded, 0);
    audio_GetSlotInfo(DLG_VOICE_SLOT, &v);
    EXPECT_NE(v.playing, hello); // stopped before its clip was freed
    EXPECT_EQ(snd_GameSet()->loaded, 0);
}

} // namespace
