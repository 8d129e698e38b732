// A rifle burst as its shooter sees it: Range Day from a first start (the
// settings it writes, the opening flight, which the player skips with
// Escape) under the OpenGL device at 1024 x 768. The player holds an
// automatic carbine level and holds the trigger: every third round of the
// stream (and the first) carries the tracer item and is drawn as a glowing
// point going away from him (he sees its streak end on), over the ground
// and the sky; he sweeps his aim while he fires, so that each tracer drifts
// off the crosshair as it flies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
// Frames after the opening ended.
const int32_t kArm = 20, kBefore = 60, kFire = 61, kRelease = 90, kQuit = 150;
const RefShotRect kView = { 0, 192, 1023, 575 };

struct RunResult
{
    int32_t gameFrames, menuFrames, openingFrames, openingEnded;
    int32_t armed, read;
    int32_t tracerItem; // the rifle ammunition's tracer item
    int32_t tracersFlying, mostTracersInAFrame;
    int32_t glowing[kRelease - kFire + 1]; // new tracer-coloured pixels, per frame of the burst
    int32_t bestFrame, bestTracers, bestGlowing;
    RefShot shot;
};

RunResult g_run;
std::vector<uint32_t> g_before, g_best;

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

// The tracer's colours: bright and warm, red over green over blue.
bool TracerColoured(uint32_t p)
{
    const int32_t r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return r >= 200 && g >= 70 && r > b + 60 && g > b;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    // The player skips the opening flight.
    const int32_t t = gamerun_AfterOpening(f, &r.openingFrames, &r.openingEnded);
    if (t < 0) return;
    Dcb* body = LocalPlayer.body;
    if (t == kArm) {
        r.armed = gamerun_ArmWith("WPN_CAR15AUTO") != nullptr;
        const AmmoDef* d = ammo_GetDef(ammo_FindIndex("rifle"));
        r.tracerItem = d ? d->frndlyTrcrID : 0;
    }
    // Level, looking along the ground, sweeping to the left through the burst
    // (a degree and a half a frame): the earlier rounds' streaks are seen from the
    // side, right of the crosshair.
    if (body && t >= kArm && t <= kRelease + 20) body->place.pitch = 0;
    if (body && t > kFire && t <= kRelease) body->place.yaw += (BinAngle)(11930464 * 3 / 2);
    if (t == kBefore) {
        int32_t w = 0, h = 0;
        g_before = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H;
    }
    if (t == kFire) gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    if (t == kRelease) gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
    if (t > kFire && t <= kRelease && r.read) {
        int32_t tracers = 0;
        const Dcb* pool = round_GetPool();
        for (int32_t i = 0; pool && i < ROUND_TABLE; i++)
            if (round_IsLive(&pool[i]) && r.tracerItem > 0 && pool[i].type_index == r.tracerItem && pool[i].model)
                tracers++;
        r.tracersFlying += tracers > 0;
        if (tracers > r.mostTracersInAFrame) r.mostTracersInAFrame = tracers;
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        int32_t n = 0;
        for (size_t i = 0; i < px.size() && px.size() == g_before.size(); i++)
            n += TracerColoured(px[i]) && !TracerColoured(g_before[i]);
        r.glowing[t - kFire] = n;
        // The picture kept: the frame with the most tracers in flight, the
        // brightest of those.
        if (tracers * 1000000 + n > r.bestTracers * 1000000 + r.bestGlowing) {
            r.bestTracers = tracers;
            r.bestGlowing = n;
            r.bestFrame = t;
            g_best = px;
        }
    }
    if (t == kRelease + 1) {
        if (!g_best.empty()) r.shot = refshot_Check(g_best, W, H, kView, "tracer_burst", 60);
    }
    gamerun_QuitMission(f, r.openingEnded + kQuit);
}

class TracerRun : public GameRunTest
{
};

TEST_F(TracerRun, ARifleBurstShowsGlowingTracersGoingAway)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    gamerun_FirstStart = 1;
    gamerun_Cinematics = 1;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "tracer.run"));
    ASSERT_GT(r.openingEnded, 0) << "the opening was not skipped";
    ASSERT_EQ(r.armed, 1);
    ASSERT_EQ(r.read, 1);
    EXPECT_GT(r.tracerItem, 0) << "rifle rounds name a tracer item";
    EXPECT_GE(r.mostTracersInAFrame, 1);
    EXPECT_GT(r.tracersFlying, 10) << "tracers fly through most of the burst";
    EXPECT_GE(r.bestTracers, 2) << "two tracers of the burst fly at once";
    EXPECT_GT(r.bestGlowing, 40) << "a tracer glows on screen";
    int32_t framesGlowing = 0;
    for (int32_t n : r.glowing) framesGlowing += n > 10;
    EXPECT_GT(framesGlowing, 5) << "through the burst, not in one frame";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 10);
}

} // namespace
