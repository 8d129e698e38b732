// The water in the running game, as a player sees it: "Lake Shore" starts
// headless from WinMain under the OpenGL device at 1024 x 768, at water
// quality 2 (the mirrored scene), with the camera held 8 units over the west
// shallows looking east and down over the lake to the hills. A frame is read
// with the water and the next without it (the water height put to 0 for that
// frame): the surface changes the lower part of the picture and leaves the
// sky alone. Then the player wades east from the shore for a second and a
// half: rings spread where he went, they are drawn, they change the water
// from one update to the next more than the waves alone do, and a frame whose
// rings are taken away differs from the one before. The frame with the rings
// is kept as the reference picture of the lake. At the default quality (1)
// the sky-mapped surface covers the same part of the picture. At the top
// quality (3) the mirrored scene has the particle effects too: a blast high
// over the lake, above the top of the picture, is not drawn in the view but
// is drawn in the mirrored scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/settings.h"
#include "platform/testing.h"
#include "render/water.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "terrain/particles/partmgr.h"
#include "terrain/wake.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
// The frames: still water 4 updates apart (36, 40), without the water (41);
// wading from 50 to 140; rings read 4 updates apart (150, 154) while he
// stands again, the picture (154), and the rings taken away (158, 159).
const int32_t kWater = 40, kNoWater = 41, kWalk = 50, kStop = 140, kEarly = 150, kLate = 154, kBare = 158,
              kQuit = 170;
// The camera: 8 units over the water's west edge, 10 units behind the
// start, looking east 15 degrees down.
const Orient kCamera = { -10 << 16, 0, 34 << 16, 0, (BinAngle)(int32_t)(-15.0 / 360.0 * 4294967296.0), 0 };
const RefShotRect kLower = { 0, 420, W - 1, H - 1 };
const RefShotRect kSky = { 0, 0, W - 1, 120 };
const RefShotRect kPicture = { 120, 90, 840, 590 }; // inside the HUD's corners

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t read, quality, waterHeight, surfaces, reflections, rows;
    int32_t lowerChanged, skyChanged; // water on against off
    int32_t startDepth; // water height - body, 16.16
    int32_t ringsEarly, ringsLate, drawnLate;
    float valueEarly, valueLate;
    int32_t ringChange, waveChange; // 4 updates apart, with and without rings
    int32_t bareChanged; // rings taken away
    RefShot shot;
    // the blast over the lake: its particles, and the quads of a frame the
    // view and the water's mirrored scene drew
    int32_t blastParticles, viewQuads, mirrorQuads;
};

RunResult g_run;
int32_t g_quality = 2; // the water quality the run sets
int32_t g_quitAt = kQuit;
std::vector<uint32_t> g_water, g_still0, g_still4, g_early;
bool g_blast; // the blast run

// The blast run's camera looks 30 degrees down: the top of the picture 2
// degrees above the horizon. The blast goes off 50 units east and 20 over the
// water (13.5 degrees up: its quads stay above the picture); its mirror
// image lies 29 degrees down, in the picture.
const Orient kBlastCamera
    = { kCamera.x, kCamera.y, kCamera.z, 0, (BinAngle)(int32_t)(-30.0 / 360.0 * 4294967296.0), 0 };
const int32_t kBlastAt = 36, kBlastSeen = 44;
void BlastFrame(int32_t f)
{
    RunResult& r = g_run;
    static uint32_t quadsBefore;
    if (f == kBlastAt) {
        r.read = 1;
        r.quality = Water.quality;
        part_SpawnEffectByName("Effect_DirtExp", kCamera.x + (50 << 16), kCamera.y,
            EnvSettings.waterHeight + (20 << 16), nullptr, nullptr);
    }
    if (f == kBlastSeen - 1 && ParticleManager) quadsBefore = ParticleManager->quadsEveryView;
    if (f == kBlastSeen && ParticleManager) {
        r.blastParticles = part_LiveParticleCount();
        // The frame draws the mirrored scene first, the view last.
        r.viewQuads = ParticleManager->quadsDrawn;
        r.mirrorQuads = (int32_t)(ParticleManager->quadsEveryView - quadsBefore) - r.viewQuads;
    }
    gamerun_QuitMission(f, kBlastSeen + 1);
    gamerun_QuitMission(f, 3000);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) {
        // The mission reads the setting when it starts.
        GameSettings.water_quality = g_quality;
        trackcam_SetFixedPlace(g_blast ? &kBlastCamera : &kCamera);
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* body = LocalPlayer.body;
    if (g_blast) {
        BlastFrame(f);
        return;
    }
    if (f == 30 && body) r.startDepth = EnvSettings.waterHeight - body->place.z;
    // Four updates of still water before the rings, to weigh the waves.
    if (f == kWater - 4) g_still0 = gamerun_ReadFrame(W, H);
    if (f == kWater) {
        g_water = gamerun_ReadFrame(W, H);
        r.read = !g_water.empty();
        r.quality = Water.quality;
        r.waterHeight = EnvSettings.waterHeight;
        r.rows = Water.lastRows;
        r.waveChange = refshot_CountChanged(g_still0, g_water, W, kLower, 40);
        EnvSettings.waterHeight = 0;
    }
    if (f == kNoWater) {
        EnvSettings.waterHeight = r.waterHeight;
        const std::vector<uint32_t> dry = gamerun_ReadFrame(W, H);
        r.lowerChanged = refshot_CountChanged(g_water, dry, W, kLower, 40);
        r.skyChanged = refshot_CountChanged(g_water, dry, W, kSky, 40);
    }
    if (f == kWalk) gamerun_Key(PLAT_SC_UP, 1);
    if (f == kStop) gamerun_Key(PLAT_SC_UP, 0);
    if (f == kEarly) {
        g_early = gamerun_ReadFrame(W, H);
        for (const WakeRing& w : WakeRings) r.ringsEarly += w.active != 0;
        r.valueEarly = WakeRings[0].value;
    }
    if (f == kLate) {
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        for (const WakeRing& w : WakeRings) r.ringsLate += w.active != 0;
        r.valueLate = WakeRings[0].value;
        r.drawnLate = wake_DrawnLastFrame();
        r.ringChange = refshot_CountChanged(g_early, px, W, kLower, 40);
        if (!px.empty()) r.shot = refshot_Check(px, W, H, kPicture, "water_lake", 60);
    }
    if (f == kBare) {
        g_early = gamerun_ReadFrame(W, H);
        wake_Reset();
    }
    if (f == kBare + 1) r.bareChanged = refshot_CountChanged(g_early, gamerun_ReadFrame(W, H), W, kLower, 40);
    if (f == kQuit - 1) {
        r.surfaces = Water.surfaces;
        r.reflections = Water.reflections;
    }
    gamerun_QuitMission(f, g_quitAt);
    gamerun_QuitMission(f, 3000);
}

class WaterRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        trackcam_SetFixedPlace(nullptr);
        g_quality = 2;
        g_quitAt = kQuit;
        g_blast = false;
        GameRunTest::TearDown();
    }
};

TEST_F(WaterRun, TheLakeMirrorsTheSkyAndRingsSpreadWhereThePlayerWades)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "ialake.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "water.run"));
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.waterHeight, 26 << 16) << "the lake terrain's water height";
    EXPECT_EQ(r.quality, 2);
    // He starts at the water's edge (his body stands 1.0 over the ground,
    // which lies 0.5 under the surface).
    EXPECT_EQ(r.startDepth, -0x8000);
    EXPECT_GT(r.rows, 20) << "the grid's rows run from the horizon to the bottom";
    EXPECT_GT(r.reflections, kQuit / 2) << "the mirrored scene is rendered every frame";
    EXPECT_GT(r.surfaces, kQuit / 2);
    // The water covers most of the lower part; the sky stays as it was.
    const int32_t lower = (kLower.x1 - kLower.x0 + 1) * (kLower.y1 - kLower.y0 + 1);
    EXPECT_GT(r.lowerChanged, lower / 2) << "the surface is drawn over the lake bed";
    EXPECT_LT(r.skyChanged, 200);
    // Wading leaves rings: one every eighth update while he moves.
    EXPECT_GE(r.ringsEarly, 2);
    EXPECT_GT(r.drawnLate, 0);
    EXPECT_NE(r.valueEarly, r.valueLate) << "a ring grows or fades from update to update";
    EXPECT_GT(r.ringChange, r.waveChange + 2000) << "the rings change the water more than the waves do";
    EXPECT_GT(r.bareChanged, 2000) << "taking the rings away changes where they were";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 10);
}

// The default quality draws the sky maps under the waves over the same part
// of the picture (it renders no reflection).
TEST_F(WaterRun, TheDefaultQualityDrawsTheSkyMappedSurface)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "ialake.bms";
    g_quality = 1;
    g_quitAt = kNoWater + 1;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "water1.run"));
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.quality, 1);
    EXPECT_GT(r.rows, 20);
    const int32_t lower = (kLower.x1 - kLower.x0 + 1) * (kLower.y1 - kLower.y0 + 1);
    EXPECT_GT(r.lowerChanged, lower / 2) << "the surface is drawn over the lake bed";
    EXPECT_LT(r.skyChanged, 200);
}

// The top quality mirrors the effects too, each culled against the view it
// is drawn for: the blast over the lake lies above the top of the picture,
// so the view draws none of it, while the mirrored camera under the water
// sees it and draws it. (Seen that steeply the water shows little of its
// mirror image: the picture hardly changes.)
TEST_F(WaterRun, TheTopQualityMirrorsABlastAboveThePicture)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "ialake.bms";
    g_quality = 3;
    g_blast = true;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "water3.run"));
    ASSERT_GT(r.gameFrames, kBlastSeen - 1) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.quality, 3);
    EXPECT_GT(r.blastParticles, 10) << "the blast is going on";
    EXPECT_EQ(r.viewQuads, 0) << "above the picture: the view draws none of it";
    EXPECT_GT(r.mirrorQuads, 10) << "the mirrored scene draws it";
}

} // namespace
