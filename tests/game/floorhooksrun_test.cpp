// What the engine's floors ask of the game above them, answered in the
// running game: the whole game starts headless on the starter mission and a
// player presses N. The world's drawing then lights the scene through the
// night vision (the sky colour x 0.25 + the light level x 0.0015625, by
// channel), which it learns only through the player module's hook; and a
// positional sound asks the world's sight lines, which it learns only from
// the mission's sound step: a sound in the open sky above the listener is
// heard at its own distance (neither occlusion probe blocked; a sound that
// could not ask would count both as blocked and be heard at twice it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "platform/testing.h"
#include "render/render.h"
#include "render/viewer.h"
#include "support/gamerun.h"
#include "terrain/env.h"

namespace {

const int32_t kNightFrame = 4; // N goes down here and up on the next frame
const int32_t kSeeFrame = 10;
const int32_t kQuitFrame = 14;
const char kSound[] = "EXPLO_VEHCL_LG";
const int32_t kUnits = 20; // the sound's height above the listener

struct Light
{
    int32_t nightVision, cameraMode;
    uint32_t sky, level;
    float upper[3];
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    Light before, after; // the frame before N, and after it
    int32_t found; // the trigger is in the mission's sets
    int32_t aboveDistance; // as the sound's record holds it, 16.16
};
RunResult g_run;

void SeeLight(Light* out)
{
    // The sky light as the world's drawing computes it for this frame.
    render_SetSunLight();
    out->nightVision = RenderViewer.nightVision();
    out->cameraMode = FollowCamState.mode;
    out->sky = EnvSettings.sky.current;
    out->level = EnvSettings.lightLevel.current;
    memcpy(out->upper, WorldRender.light.upper, sizeof out->upper);
}

int32_t HeardAt(SoundTrigger* t, int32_t dz)
{
    const FixedVec at = { Listener.position.x, Listener.position.y, Listener.position.z + dz };
    snd_ClearRecord();
    snd_PlayAt(t, &at, nullptr, 255);
    return snd_RecordCount() == 1 ? snd_Record(0)->distance : -1;
}

void Hear()
{
    SoundTrigger* t = snd_FindTrigger(kSound);
    g_run.found = t != nullptr;
    if (!t) return;
    g_run.aboveDistance = HeardAt(t, kUnits << 16);
}

void Frame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kNightFrame) {
        SeeLight(&g_run.before);
        gamerun_Key(PLAT_SC_A + ('N' - 'A'), 1);
    }
    if (f == kNightFrame + 1) gamerun_Key(PLAT_SC_A + ('N' - 'A'), 0);
    if (f == kSeeFrame) {
        SeeLight(&g_run.after);
        Hear();
    }
    gamerun_QuitMission(f, kQuitFrame);
    gamerun_QuitMission(f, kQuitFrame + 1000);
}

// The sky colour's channel (16 red, 8 green, 0 blue) as the light record
// holds it, with the night vision's blend when it is on.
float Upper(const Light& l, int shift, bool night)
{
    const float c = (float)((l.sky >> shift) & 0xFF) / 255.0f;
    return night ? c * 0.25f + (float)((l.level >> shift) & 0xFF) * 0.0015625f : c;
}

class FloorHooksRun : public GameRunTest
{
};

TEST_F(FloorHooksRun, NightVisionReachesTheDrawingAndTheSoundAsksTheWorldsSightLines)
{
    setenv("KVQ_DSOUND", "test", 1);
    RunResult r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, Frame, g_run, &r, "floorhooks.run");
    unsetenv("KVQ_DSOUND");
    ASSERT_TRUE(ran);
    ASSERT_GE(r.gameFrames, kQuitFrame) << "the mission did not run";

    // The player's own view: off before N, on after it.
    EXPECT_EQ(r.before.cameraMode, TRACKCAM_OWN_VIEW);
    EXPECT_EQ(r.after.cameraMode, TRACKCAM_OWN_VIEW);
    EXPECT_EQ(r.before.nightVision, 0);
    ASSERT_EQ(r.after.nightVision, 1) << "N did not reach the drawing";
    const int shifts[3] = { 16, 8, 0 };
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(r.before.upper[i], Upper(r.before, shifts[i], false)) << i;
        EXPECT_FLOAT_EQ(r.after.upper[i], Upper(r.after, shifts[i], true)) << i;
    }

    ASSERT_EQ(r.found, 1) << kSound << " is not in the mission's sound sets";
    ASSERT_GT(r.aboveDistance, 0) << "the sound above was not played";
    EXPECT_NEAR(r.aboveDistance, kUnits << 16, 1) << "the open sky blocks nothing";
}

} // namespace
