// A positional sound through the game's own entry: the whole game starts
// headless on the starter mission with the test sound device, and an
// explosion goes off 330 units to the left of the listener (the camera).
// With sound at 330 units a second it is heard floor(floor(330 x 62 / 330)
// / 4) = 15 updates later, panned left (64), and the mixer's output is
// louder in the left channel than in the right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/audio.h"
#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "support/gamerun.h"

namespace {

const int32_t kBoomFrame = 20;
const int32_t kQuitFrame = 120;
const char kBoom[] = "EXPLO_VEHCL_LG";

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t found; // the trigger is in the mission's sets
    int32_t requested; // the sound waits for its travel time
    uint32_t requestTick;
    uint32_t playTick; // the update it started in (0: never)
    int32_t pan;
    int32_t slotFound; // a mixer slot plays it
    int32_t gainLeft, gainRight;
    int32_t slotPan;
    int64_t energyLeft, energyRight; // mixed output after it started
};

RunResult g_run;

bool Played()
{
    for (int32_t i = 0; i < snd_RecordCount(); i++) {
        const SoundPlayRecord* r = snd_Record(i);
        if (r->how == SNDPLAY_AT && r->played > 0 && strcmp(r->name, kBoom) == 0) {
            g_run.pan = r->pan;
            return true;
        }
    }
    return false;
}

void Listen()
{
    SoundTrigger* boom = snd_FindTrigger(kBoom);
    g_run.found = boom != nullptr;
    if (!boom) return;
    // 330 units toward the listener's left (a quarter turn from its heading).
    const double a = (Listener.heading + 0x40000000u) * M_PI / 2147483648.0;
    const FixedVec at = { Listener.position.x + (int32_t)std::lround(std::cos(a) * 330 * 65536),
        Listener.position.y + (int32_t)std::lround(std::sin(a) * 330 * 65536), Listener.position.z };
    snd_ClearRecord();
    const int32_t before = snd_DelayedCount();
    snd_PlayAtObjectDelayed(boom, &at, nullptr);
    g_run.requested = snd_DelayedCount() == before + 1;
    g_run.requestTick = SoundTick;
}

void Hear()
{
    g_run.playTick = SoundTick;
    SoundTrigger* boom = snd_FindTrigger(kBoom);
    SoundObject* sound = boom && boom->layers[0] && boom->layers[0]->members[0]->entry
        ? boom->layers[0]->members[0]->entry->sound
        : nullptr;
    // The test device's play cursor stands still, so after its first fill
    // the output thread mixes nothing more: the mixer is read here. Its first
    // frames start the queued sound with its gains.
    const int32_t channels = audio_BytesPerFrame() / 2;
    std::vector<int16_t> out((size_t)4000 * channels);
    audio_Mix(out.data(), 4000 * audio_BytesPerFrame());
    // Left: front left (and back left in 5.1); right: front right (and back right).
    const bool six = channels == 6;
    for (size_t i = 0; i + channels <= out.size(); i += (size_t)channels) {
        g_run.energyLeft += std::abs((int32_t)out[i]) + (six ? std::abs((int32_t)out[i + 4]) : 0);
        g_run.energyRight += std::abs((int32_t)out[i + 1]) + (six ? std::abs((int32_t)out[i + 5]) : 0);
    }
    for (int32_t slot = AUDIO_FIRST_FREE_SLOT; slot < AUDIO_SLOTS && sound; slot++) {
        AudioSlotInfo info;
        audio_GetSlotInfo(slot, &info);
        if (info.playing != sound) continue;
        g_run.slotFound = 1;
        g_run.gainLeft = info.gains[0] + (six ? info.gains[4] : 0);
        g_run.gainRight = info.gains[1] + (six ? info.gains[5] : 0);
        g_run.slotPan = info.pan;
    }
}

void Frame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kBoomFrame) Listen();
    if (g_run.requested && !g_run.playTick && Played()) Hear();
    gamerun_QuitMission(f, kQuitFrame);
    gamerun_QuitMission(f, kQuitFrame + 1000);
}

class SoundRun : public GameRunTest
{
};

TEST_F(SoundRun, AFarExplosionToTheLeftIsHeardLateAndOnTheLeft)
{
    setenv("KVQ_DSOUND", "test", 1);
    RunResult r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, Frame, g_run, &r, "sound.run");
    unsetenv("KVQ_DSOUND");
    ASSERT_TRUE(ran);
    EXPECT_GE(r.gameFrames, kQuitFrame) << "the mission did not run";
    ASSERT_EQ(r.found, 1) << kBoom << " is not in the mission's sound sets";
    ASSERT_EQ(r.requested, 1) << "330 units away it should wait for its travel time";
    ASSERT_NE(r.playTick, 0u) << "the explosion was never heard";
    EXPECT_EQ(r.playTick - r.requestTick, 15u);
    EXPECT_EQ(r.pan, 64);
    ASSERT_EQ(r.slotFound, 1);
    EXPECT_EQ(r.slotPan, 64);
    EXPECT_GT(r.gainLeft, r.gainRight);
    EXPECT_GT(r.energyLeft, r.energyRight + r.energyRight / 4)
        << "left " << r.energyLeft << " right " << r.energyRight;
}

// The weapons' and rounds' sound triggers are loaded at mission start, not at
// the first shot: on the mission's first frame the starter carbine's fire
// sound and the rifle round's ground-hit sound are loaded, while a trigger
// that nothing preloads (the drowning gag) is not.
int32_t EntryLoaded(const char* name)
{
    SoundTrigger* t = snd_FindTrigger(name);
    if (!t || !t->layers[0] || !t->layers[0]->members[0] || !t->layers[0]->members[0]->entry) return -1;
    return t->layers[0]->members[0]->entry->loaded ? 1 : 0;
}

struct PreloadResult
{
    int32_t gameFrames, menuFrames;
    int32_t fire, dirt, gag; // 1 loaded, 0 not, -1 no such trigger
};
PreloadResult g_preload;

void PreloadFrame()
{
    if (!gamerun_InMission(g_preload.gameFrames, &g_preload.menuFrames)) return;
    const int32_t f = ++g_preload.gameFrames;
    if (f == 1) {
        g_preload.fire = EntryLoaded("CARBINE_FIRE");
        g_preload.dirt = EntryLoaded("BULLET_DIRT");
        g_preload.gag = EntryLoaded("WATER_GAG");
    }
    gamerun_QuitMission(f, 3);
    gamerun_QuitMission(f, 1000);
}

TEST_F(SoundRun, WeaponAndRoundSoundsAreLoadedAtMissionStart)
{
    setenv("KVQ_DSOUND", "test", 1);
    PreloadResult r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, PreloadFrame, g_preload, &r, "preload.run");
    unsetenv("KVQ_DSOUND");
    ASSERT_TRUE(ran);
    ASSERT_GE(r.gameFrames, 1) << "the mission did not run";
    EXPECT_EQ(r.fire, 1);
    EXPECT_EQ(r.dirt, 1);
    EXPECT_EQ(r.gag, 0);
}

} // namespace
