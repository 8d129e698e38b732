// The menus' sounds and music, from files made by sndtool.
#include <gtest/gtest.h>

#include "audio/audio_support.h"
#include "audio/music.h"
#include "audio/sndtrig.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menumusic.h"
#include "support/testfs.h"

namespace {

// Plays menu sounds and menu music through the audio core, with the assets built afresh for each
// test. SetUp writes a trigger script, has sndtool make the tone, the trigger pack and the music
// files, and loads the pack into the set that the tests hand to menusound_Play. TearDown stops the
// music before it frees that set and takes the audio core down.
class MenuSoundTest : public AudioCoreTest
{
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        triggers = {};
        cfgfile_Load();
        ASSERT_TRUE(test_WriteFile("menu.txt",
            "sound chime chime.wav 200\n"
            "trigger MenuStart\n  layer\n    member chime\n"
            "trigger NewScreen\n  layer\n    member chime pitch=1.5\n"));
        ASSERT_EQ(filestest_RunTool("sndtool tone chime.wav 660 100"), 0);
        ASSERT_EQ(filestest_RunTool("sndtool trigpack menu.txt menusnd.sfx"), 0);
        ASSERT_EQ(filestest_RunTool("sndtool music MENUMUS.SBF MENUMUS.BIN"), 0);
        ASSERT_NE(sndtrig_Load("menusnd.sfx", &triggers), 0);
    }
    SoundTriggerSet triggers;
    void TearDown() override
    {
        menumusic_Stop();
        sndtrig_FreeSet(&triggers);
        AudioCoreTest::TearDown();
    }
};

TEST_F(MenuSoundTest, MenuSoundsPlayAtTheEffectsLevel)
{
    ASSERT_EQ(menusound_Play("MenuStart", &triggers), 1);
    int found = 0;
    // A slot counts as playing when its sound is not the silent one; MenuStart has one member, so
    // exactly one of slots 10 to 23 may be taken.
    for (int slot = 10; slot < 24; slot++) {
        AudioSlotInfo info;
        audio_GetSlotInfo(slot, &info);
        if (info.playing != audio_SilentSound()) {
            found++;
            EXPECT_EQ(info.volume, 192) << "SFXLevel";
        }
    }
    EXPECT_EQ(found, 1);
    int before = MenuScreenState.newScreenSounds;
    menu_PlayNewScreenSound();
    EXPECT_EQ(MenuScreenState.newScreenSounds, before + 1);
    EXPECT_EQ(menusound_Play("NoSuchSound", &triggers), 0);
    EXPECT_EQ(menusound_Play("MenuStart", nullptr), 0) << "no set, no sound";
}

TEST_F(MenuSoundTest, MenuMusicStartsOnceAndRestartsAfterAStop)
{
    menumusic_Start();
    ASSERT_EQ(menumusic_Playing(), 1);
    ASSERT_EQ(music_IsPlaying(), 1);
    music_Update();
    // 42 is a marker: a second start that ran the script afresh would put it back to 0, as the
    // last check of this test shows.
    music_SetVar(0, 42);
    menumusic_Start(); // already running: the variable survives
    EXPECT_EQ(*music_GetVarPtr(0), 42);
    MusicStreamInfo info;
    music_GetInfo(&info);
    // The level 192 sits in the upper 16 bits of the master value.
    EXPECT_EQ(info.master, 192 << 16) << "music_volume";
    EXPECT_GT(audio_StreamQueued(), 1);
    menumusic_Stop();
    EXPECT_EQ(music_IsPlaying(), 0);
    menumusic_Start();
    EXPECT_EQ(*music_GetVarPtr(0), 0) << "a stop and a start begin the script anew";
}

} // namespace
