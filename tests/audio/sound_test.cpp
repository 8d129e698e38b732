// The audio side of mission start and end (the game's trigger sets, the
// mission's dialog file and its bank, the name the dialog file goes by) and
// the positional game sounds: pan, range, delays, cooldowns, the voice queue,
// the listener's motion, Doppler and the emitters' loop channels.
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio_support.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mission/dlg.h"
#include "mission/missionsound.h"
#include "support/testfs.h"
#include "terrain/fx.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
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

// ---- positional sounds ----

SndTrigMemberDesc Member(uint32_t entry, uint32_t volume = 255, uint32_t cap = 255)
{
    return SndTrigMemberDesc { entry, 0x10000, 0, volume, cap };
}

SndTrigDesc Trigger(const char* name, uint16_t range, uint16_t far, uint16_t near = 0)
{
    SndTrigDesc t;
    memset(&t, 0, sizeof t);
    str_Copy(t.name, sizeof t.name, name);
    t.basePitch = 0x10000;
    t.range = range;
    t.layerCount = 1;
    t.layers[0] = SndTrigLayerDesc { far, near, 0x07, 1, { Member(0) } };
    return t;
}

// A game set of one long clip ("hum") and triggers with ranges and bands; the
// listener at the origin looking along +x.
class Positional : public AudioCoreTest
{
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        sndtrig_SetEnvMask(6);
        const std::vector<uint8_t> image = audiotest_Image16(4000, 3000);
        SndEntryDesc e;
        memset(&e, 0, sizeof e);
        str_Copy(e.name, sizeof e.name, "hum");
        e.volume = 255;
        e.image = image.data();
        e.imageSize = (uint32_t)image.size();
        std::vector<SndTrigDesc> t = { Trigger("BOOM", 2000, 2000), Trigger("SHORT", 10, 10),
            Trigger("ENGINE", 500, 500), Trigger("PU_STATMESSAGE", 100, 100) };
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(sndtrig_Write(&b, 0, &e, 1, t.data(), (uint32_t)t.size(), 0), 0);
        ASSERT_TRUE(test_WriteFile("game.lwf", std::string((const char*)b.data, (size_t)b.size)));
        bytebuf_Release(&b);
        SetMission("m01.bms", "");
        snd_Init();
        snd_LoadMissionSounds("game.lwf", "none.lwf");
        ASSERT_EQ(snd_GameSet()->loaded, 1);
        GameSettings.SFXLevel = 255;
        GameSettings.DialogueLevel = 200;
        SoundTick = 0;
        Listener = SoundListener {};
        snd_ClearRecord();
    }
    void TearDown() override
    {
        snd_FreeVoiceBanks();
        SetMission("", "");
        SoundTick = 0;
        Listener = SoundListener {};
        AudioCoreTest::TearDown();
    }
    static FixedVec At(double x, double y, double z = 0)
    {
        return FixedVec { (int32_t)(x * 65536), (int32_t)(y * 65536), (int32_t)(z * 65536) };
    }
    static int32_t Plays(int32_t how)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < snd_RecordCount(); i++)
            n += snd_Record(i)->how == how;
        return n;
    }
};

TEST_F(Positional, PanFollowsTheDirectionFromTheListenersHeading)
{
    struct Case
    {
        double x, y;
        uint32_t heading;
        int32_t pan;
    } cases[] = {
        { 10, 0, 0, 0 }, // ahead
        { 0, 10, 0, 64 }, // left (+y, counter-clockwise from +x)
        { -10, 0, 0, 128 }, // behind
        { 0, -10, 0, 192 }, // right
        { 0, 10, 0x40000000u, 0 }, // turned to face it
        { 0.4, -0.4, 0, 0 }, // within half a unit: ahead
        { 0.5, 0.5, 0x40000000u, 0 },
        { 0.6, 0, 0x80000000u, 128 },
    };
    for (const Case& c : cases) {
        Listener.heading = c.heading;
        const FixedVec p = At(c.x, c.y);
        EXPECT_EQ(snd_Pan(p.x, p.y, nullptr), c.pan) << c.x << " " << c.y << " " << c.heading;
    }
    // The listener's own object is heard ahead wherever it is.
    Dcb self = {};
    snd_SetListenerObject(&self, nullptr, nullptr);
    EXPECT_EQ(snd_Pan(0, 10 << 16, &self), 0);
    snd_SetListenerObject(nullptr, nullptr, nullptr);
}

TEST_F(Positional, PlaysWithinTheRangeAndNotBeyond)
{
    SoundTrigger* boom = snd_FindTrigger("boom");
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(snd_TriggerRange(boom), 2000 << 16);
    // No terrain is loaded: its height field answers every sight line as
    // blocked, so both probes are blocked and each adds half the distance.
    // (Above the ground: a probe from under it is left to the objects.)
    Listener.position.z = 10 << 16;
    FixedVec left = At(0, 100, 10), above = At(0.25, 0, 60), far = At(0, 2100, 10), edge = At(0, 1200, 10);
    EXPECT_GT(snd_PlayAt(boom, &left, nullptr, 255), 0);
    ASSERT_EQ(snd_RecordCount(), 1);
    EXPECT_EQ(snd_Record(0)->pan, 64);
    EXPECT_EQ(snd_Record(0)->distance, 200 << 16) << "100 units behind both probes count as 200";
    EXPECT_EQ(snd_Record(0)->volume, 255 * 255 >> 8);
    EXPECT_GT(snd_PlayAt(boom, &above, nullptr, 128), 0);
    EXPECT_EQ(snd_Record(1)->pan, 0) << "straight above plays ahead";
    EXPECT_EQ(snd_Record(1)->volume, 255 * 128 >> 8);
    EXPECT_EQ(snd_PlayAt(boom, &far, nullptr, 255), 0);
    EXPECT_EQ(snd_PlayAt(boom, &edge, nullptr, 255), 0) << "in range, but not once occluded";
    EXPECT_EQ(snd_RecordCount(), 2);
    EXPECT_EQ(snd_PlayAt(nullptr, &left, nullptr, 255), 0);
    SoundLevels.enabled = 0;
    EXPECT_EQ(snd_PlayAt(boom, &left, nullptr, 255), 0);
    SoundLevels.enabled = 1;
    EXPECT_EQ(snd_RecordCount(), 2);
}

TEST_F(Positional, FarSoundsWaitForTheirTravelTime)
{
    SoundTrigger* boom = snd_FindTrigger("BOOM");
    SoundTick = 1;
    FixedVec far = At(0, 330), near = At(25, 0);
    snd_PlayAtObjectDelayed(boom, &far, nullptr);
    EXPECT_EQ(snd_DelayedCount(), 1);
    EXPECT_EQ(Plays(SNDPLAY_AT), 0);
    // floor(floor(330 x 62 / 330) / 4) = 15 updates.
    for (int i = 0; i < 14; i++)
        snd_TickDelayed();
    EXPECT_EQ(Plays(SNDPLAY_AT), 0);
    snd_TickDelayed();
    EXPECT_EQ(Plays(SNDPLAY_AT), 1);
    EXPECT_EQ(snd_DelayedCount(), 0);
    snd_PlayAtObjectDelayed(boom, &near, nullptr);
    EXPECT_EQ(Plays(SNDPLAY_AT), 2) << "25 units away plays at once";
    // Without a speed of sound everything plays at once.
    SoundSpeed = 0;
    snd_PlayAtObjectDelayed(boom, &far, nullptr);
    EXPECT_EQ(Plays(SNDPLAY_AT), 3);
    SoundSpeed = SND_SPEED_OF_SOUND;
    // The table holds 128; the next one is dropped.
    for (int i = 0; i < SND_DELAYED; i++)
        EXPECT_EQ(snd_AddDelayed(boom, &far, 0, 0), 0);
    EXPECT_EQ(snd_AddDelayed(boom, &far, 5, 0), -1);
    snd_PlayAtObjectDelayed(boom, &far, nullptr);
    EXPECT_EQ(snd_DelayedCount(), SND_DELAYED);
    snd_TickDelayed(); // delay 0 counts as 1
    EXPECT_EQ(snd_DelayedCount(), 0);
}

// The periodic sounds of a burning wreck (the effect slots of the debris
// tick) travel as far sounds do.
TEST_F(Positional, APeriodicSoundAtAFarObjectWaitsItsTravelTime)
{
    fx_ResetDebris();
    Dcb wreck {};
    wreck.type_index = 1;
    wreck.place.y = 330 << 16;
    SoundTick = 1;
    ASSERT_EQ(fx_AddEffectSlot(1, 1, "BOOM", &wreck), 1);
    int32_t ticks = 0;
    while (snd_DelayedCount() == 0 && ticks < 62) {
        fx_TickDebris();
        ticks++;
    }
    ASSERT_EQ(snd_DelayedCount(), 1) << "within its first second";
    EXPECT_EQ(Plays(SNDPLAY_AT), 0);
    for (int i = 0; i < 15; i++)
        snd_TickDelayed();
    EXPECT_EQ(Plays(SNDPLAY_AT), 1) << "15 updates for 330 units";
    fx_ResetDebris();
}

TEST_F(Positional, CooldownsRefuseARepeatUntilTheyRunOut)
{
    SoundTrigger* boom = snd_FindTrigger("BOOM");
    EXPECT_EQ(snd_ClaimCooldown(boom, 3), 1);
    EXPECT_EQ(snd_ClaimCooldown(boom, 3), 0);
    snd_TickCooldowns();
    snd_TickCooldowns();
    EXPECT_EQ(snd_ClaimCooldown(boom, 3), 0);
    snd_TickCooldowns();
    EXPECT_EQ(snd_ClaimCooldown(boom, 3), 1);
    EXPECT_EQ(snd_ClaimCooldown(nullptr, 3), 0);
    // 32 rows: a full table refuses.
    static SoundTrigger others[SND_COOLDOWNS];
    int32_t taken = 1;
    for (SoundTrigger& t : others)
        taken += snd_ClaimCooldown(&t, 100);
    EXPECT_EQ(taken, SND_COOLDOWNS);
}

TEST_F(Positional, TheListenersVelocityIsItsMoveSinceTheLastUpdate)
{
    FixedVec a = At(1, 2, 3), b = At(2, 2, 3), c = At(4, 3, 3), jump = At(100, 3, 3);
    snd_SetListener(&a, 0, 0);
    EXPECT_EQ(Listener.position.x, 0) << "nothing before the first update";
    SoundTick = 1;
    snd_SetListener(&a, 0, 0);
    EXPECT_EQ(Listener.velocity.x, 0);
    SoundTick = 2;
    snd_SetListener(&b, 0, 0);
    EXPECT_EQ(Listener.velocity.x, 1 << 16) << "new minus previous, a unit an update";
    snd_SetListener(&b, 0, 0); // again in the same update: unchanged
    EXPECT_EQ(Listener.velocity.x, 1 << 16);
    SoundTick = 4;
    snd_SetListener(&c, 0x40000000u, 5);
    EXPECT_EQ(Listener.velocity.x, 1 << 16); // two units over two updates
    EXPECT_EQ(Listener.velocity.y, 1 << 15);
    EXPECT_EQ(Listener.heading, 0x40000000u);
    SoundTick = 5;
    snd_SetListener(&jump, 0, 0);
    EXPECT_EQ(Listener.velocity.x, 0) << "a cut is no motion";
    EXPECT_EQ(Listener.velocity.y, 0);
}

TEST_F(Positional, DopplerRaisesAnApproachAndLowersARecessionWithinHalfAndOneAndAHalf)
{
    // D = 330 / 62 units an update.
    const double D = 330.0 / 62.0;
    struct Case
    {
        double sourceSpeed; // units an update along -x toward the listener at the origin
        double factor;
    } cases[] = {
        { 1.0, (1.0 + D) / D }, { -1.0, (-1.0 + D) / D }, { 2.0, (2.0 + D) / D },
        { 10.0, 1.5 }, // past half the speed of sound: held
        { -10.0, 0.5 }, { 150.0, 1.5 }, // 200 -> 50: far past the bound
    };
    const FixedVec L = At(0, 0), S = At(200, 0), still = At(0, 0);
    for (const Case& c : cases) {
        const FixedVec v = At(-c.sourceSpeed, 0);
        int32_t pitch = 0x10000;
        snd_Doppler(&pitch, &L, &still, &S, &v);
        EXPECT_NEAR(pitch / 65536.0, c.factor, 0.002) << c.sourceSpeed;
        EXPECT_GT(pitch, 0);
    }
    int32_t pitch = 0x10000;
    snd_Doppler(&pitch, &L, &still, &S, &still);
    EXPECT_EQ(pitch, 0x10000) << "nothing moves";
    // Sideways motion neither nears nor recedes (to the first order).
    const FixedVec side = At(0, 0.001);
    snd_Doppler(&pitch, &L, &still, &S, &side);
    EXPECT_NEAR(pitch, 0x10000, 2);
}

TEST_F(Positional, TheSixLoudestEmittersHoldTheLoopChannels)
{
    SoundTrigger* engine = snd_FindTrigger("ENGINE");
    ASSERT_NE(engine, nullptr);
    static Dcb owners[7];
    for (Dcb& o : owners)
        o = Dcb {};
    // Seven engines, the nearer the louder; the seventh (farthest) is the
    // quietest.
    auto refresh = [&](int skip) {
        for (int i = 0; i < 7; i++) {
            owners[i].type_index = 1;
            if (i == skip) continue;
            const FixedVec p = At(20 + 40 * i, 0);
            snd_AttachEmitter(&owners[i], engine, &p, 0, 0, 0x10000, 0xFF00, nullptr);
        }
    };
    refresh(-1);
    snd_UpdateEmitters(1);
    std::vector<const Dcb*> held;
    for (int j = 0; j < SND_EMITTER_CHANNELS; j++) {
        held.push_back(snd_EmitterChannelOwner(j));
        AudioSlotInfo info;
        audio_GetSlotInfo(SND_EMITTER_SLOT + j, &info);
        EXPECT_NE(info.playing, audio_SilentSound()) << "slot " << SND_EMITTER_SLOT + j;
    }
    for (int i = 0; i < 6; i++)
        EXPECT_NE(std::find(held.begin(), held.end(), &owners[i]), held.end()) << i;
    EXPECT_EQ(std::find(held.begin(), held.end(), &owners[6]), held.end());
    // Engine 2 falls silent: the seventh takes its channel on the next update.
    const FixedVec p2 = At(100, 0);
    snd_AttachEmitter(&owners[2], engine, &p2, 0, 0, 0x10000, 0, nullptr);
    refresh(2);
    snd_UpdateEmitters(2);
    held.clear();
    for (int j = 0; j < SND_EMITTER_CHANNELS; j++)
        held.push_back(snd_EmitterChannelOwner(j));
    EXPECT_EQ(std::find(held.begin(), held.end(), &owners[2]), held.end());
    EXPECT_NE(std::find(held.begin(), held.end(), &owners[6]), held.end());
    // An owner that leaves the world takes its emitters with it; pausing
    // clears them all.
    snd_RemoveEmitters(&owners[0]);
    for (const SoundEmitter& e : SoundEmitters)
        EXPECT_NE(e.owner, &owners[0]);
    GamePaused = 1;
    snd_UpdateEmitters(3);
    GamePaused = 0;
    for (const SoundEmitter& e : SoundEmitters)
        EXPECT_EQ(e.trigger, nullptr);
}

TEST_F(Positional, AnUnrefreshedEmitterLingersItsCountThenGoes)
{
    SoundTrigger* engine = snd_FindTrigger("ENGINE");
    static Dcb owner;
    owner = Dcb {};
    owner.type_index = 1;
    const FixedVec p = At(20, 0);
    snd_AttachEmitter(&owner, engine, &p, 3, 2, 0x10000, 0xFF00, nullptr);
    snd_UpdateEmitters(1);
    EXPECT_EQ(snd_EmitterChannelOwner(0), &owner);
    snd_UpdateEmitters(2); // linger 2 -> 1
    EXPECT_EQ(snd_EmitterChannelOwner(0), &owner);
    snd_UpdateEmitters(3); // linger 1 -> 0
    EXPECT_EQ(snd_EmitterChannelOwner(0), &owner);
    snd_UpdateEmitters(4); // nothing left to linger: gone
    EXPECT_EQ(snd_EmitterChannelOwner(0), nullptr);
    for (const SoundEmitter& e : SoundEmitters)
        EXPECT_EQ(e.trigger, nullptr);
}

TEST_F(Positional, AMovingObjectKeepsItsLoopingSound)
{
    static ItemDef def;
    static Dcb jeep;
    def = ItemDef {};
    jeep = Dcb {};
    str_Copy(def.soundloop[0], sizeof def.soundloop[0], "ENGINE");
    jeep.type_index = 1;
    jeep.def = &def;
    jeep.class_words_b[0] = 5; // moving
    snd_SetObjectLoop(&jeep, 2, 0x10000);
    int32_t held = 0;
    for (const SoundEmitter& e : SoundEmitters)
        held += e.owner == &jeep && e.id == 2 && e.linger == 10 && e.level == 0xFFFF;
    EXPECT_EQ(held, 1);
    jeep.class_words_b[0] = 0; // standing: the loop goes
    snd_SetObjectLoop(&jeep, 2, 0x10000);
    for (const SoundEmitter& e : SoundEmitters)
        EXPECT_NE(e.owner, &jeep);
    jeep.def = nullptr;
}

TEST_F(Positional, TheVoiceQueuePlaysALineEvery124Updates)
{
    SoundTrigger* line = snd_FindTrigger("BOOM");
    static Dcb me;
    me = Dcb {};
    me.type_index = 1;
    snd_SetListenerObject(&me, nullptr, nullptr);
    SoundTick = 200; // 200 updates of silence: the first plays at once
    snd_QueuePlayerVoice(&me, line);
    EXPECT_EQ(Plays(SNDPLAY_VOICE), 1);
    snd_QueuePlayerVoice(&me, line);
    snd_QueuePlayerVoice(&me, line);
    EXPECT_EQ(snd_VoiceQueued(), 2);
    snd_QueuePlayerVoice(nullptr, line); // not the local player's
    EXPECT_EQ(snd_VoiceQueued(), 2);
    for (SoundTick = 201; SoundTick <= 324; SoundTick++)
        snd_QueuePlayerVoice(&me, nullptr);
    EXPECT_EQ(Plays(SNDPLAY_VOICE), 1);
    SoundTick = 325; // 125 after the last line
    snd_QueuePlayerVoice(&me, nullptr);
    EXPECT_EQ(Plays(SNDPLAY_VOICE), 2);
    EXPECT_EQ(snd_VoiceQueued(), 1);
    for (int i = 0; i < 20; i++)
        snd_QueuePlayerVoice(&me, line);
    EXPECT_EQ(snd_VoiceQueued(), SND_VOICE_QUEUE);
    snd_QueuePlayerVoice(&me, SND_VOICE_CLEAR);
    EXPECT_EQ(snd_VoiceQueued(), 0);
    // Mission teardown forgets the listener's body with the world.
    snd_StopMissionSounds();
    EXPECT_EQ(Listener.object, nullptr);
}

TEST_F(Positional, MuteSavesTheEffectsVolumeOnceAndUnmuteRestoresIt)
{
    GameSettings.SFXLevel = 200;
    snd_MuteSfx();
    EXPECT_EQ(GameSettings.SFXLevel, 0);
    snd_MuteSfx(); // once: the saved level stays 200
    snd_UnmuteSfx();
    EXPECT_EQ(GameSettings.SFXLevel, 200);
    GameSettings.SFXLevel = 90;
    snd_UnmuteSfx(); // nothing saved: nothing changes
    EXPECT_EQ(GameSettings.SFXLevel, 90);
}

TEST_F(Positional, NamedSoundsBindAtMissionStart)
{
    EXPECT_NE(snd_NamedSound("PU_STATMESSAGE"), nullptr);
    EXPECT_EQ(snd_NamedSound("PU_STATMESSAGE"), snd_FindTrigger("PU_STATMESSAGE"));
    EXPECT_EQ(snd_NamedSound("THUNDER"), nullptr) << "absent from the sets";
    EXPECT_EQ(snd_NamedSound("NOT_A_GAME_SOUND"), nullptr);
    snd_FreeVoiceBanks();
    EXPECT_EQ(snd_NamedSound("PU_STATMESSAGE"), nullptr);
}

TEST(SoundMath, LerpByDistanceAndTheTimeBacklog)
{
    struct Case
    {
        int32_t x, near, far, a, b, want;
    } cases[] = {
        { 5, 10, 20, 100, 200, 100 }, { 25, 10, 20, 100, 200, 200 }, { 15, 10, 20, 100, 200, 150 },
        { 13, 10, 20, 200, 100, 170 }, { 15, 20, 20, 100, 200, -1 }, // near >= far: untouched
    };
    for (const Case& c : cases) {
        int32_t out = -1;
        snd_LerpByDistance(&out, c.x, c.near, c.far, c.a, c.b);
        EXPECT_EQ(out, c.want) << c.x;
    }
    GameLoop.accumulator = 1001;
    game_ScaleTimeBacklog(0.5f);
    EXPECT_EQ(GameLoop.accumulator, 500u);
    GameLoop.accumulator = 0;
}

} // namespace
