// Particle effects in the running game, as a player sees them: Range Day
// starts headless from WinMain under the OpenGL device at 1024 x 768; with
// the player standing still, a frame is read, then the stock explosion is
// set off a few units in front of him through the effect interface, and
// frames later the picture round that point has changed and holds the
// fireball's bright colours; a shot puts out the carbine's muzzle flash in
// the frame it is fired (its quads are drawn in that frame) and an impact
// effect where the round comes down.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/particles/partemit.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t kBefore = 40, kBlast = 41, kAfter = 53, kShot = 80, kQuit = 140;
const RefShotRect kCentre = { 312, 184, 712, 584 };

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t read, loaded, blastSpawned, blastParticles;
    int32_t changed; // centre pixels that differ from the frame before the blast
    int32_t fiery; // centre pixels brighter in red than in blue by a margin
    RefShot shot;
    int32_t armed, muzzleSpawns, muzzleInShotFrame, impactSpawns, muzzleDrawn;
};

RunResult g_run;
std::vector<uint32_t> g_before;

int32_t CountSpawns(const char* name, int32_t from)
{
    int32_t n = 0;
    const uint16_t h = part_GetStockHandle(name);
    for (int32_t i = from; i < part_SpawnCount(); i++) {
        const EffectSpawnRequest& r = part_SpawnAt(i)->request;
        n += (r.definition && std::strcmp(r.definition, name) == 0) || (h && r.handle == h);
    }
    return n;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* body = LocalPlayer.body;
    if (f == 20) r.armed = gamerun_ArmWithCarbine() != nullptr;
    if (f == kBefore) {
        int32_t w = 0, h = 0;
        g_before = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H;
        r.loaded = ParticleManager && ParticleManager->loaded;
    }
    if (f == kBlast && body) {
        // Eight units ahead of the body, on the ground.
        FixedVec at;
        math_PointAhead(&at, &body->place, 8 << 16);
        at.z = polytrn_HeightAt(at.x, at.y) + (1 << 16);
        r.blastSpawned = part_SpawnEffectByName("Effect_DirtExp", at.x, at.y, at.z, nullptr, nullptr) != nullptr;
    }
    if (f == kAfter && r.read) {
        r.blastParticles = part_LiveParticleCount();
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H && g_before.size() == px.size()) {
            for (int32_t y = kCentre.y0; y <= kCentre.y1; y++)
                for (int32_t x = kCentre.x0; x <= kCentre.x1; x++) {
                    const uint32_t a = g_before[(size_t)y * W + x], b = px[(size_t)y * W + x];
                    int32_t d = 0;
                    for (int sh = 0; sh <= 16; sh += 8)
                        d = std::max(d, std::abs((int32_t)(a >> sh & 0xFF) - (int32_t)(b >> sh & 0xFF)));
                    r.changed += d > 40;
                    r.fiery += (int32_t)(b >> 16 & 0xFF) > (int32_t)(b & 0xFF) + 80 && (b >> 16 & 0xFF) > 160;
                }
            r.shot = refshot_Check(px, W, H, kCentre, "fx_blast", 60);
        }
    }
    static int32_t from;
    if (f == kShot) {
        part_KillAllEffects();
        from = part_SpawnCount();
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    }
    if (f == kShot + 1) {
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
        r.muzzleInShotFrame = CountSpawns("Effect_MuzzleFlash", from);
        r.muzzleDrawn = ParticleManager ? ParticleManager->quadsDrawn : 0;
    }
    if (f == kQuit - 1) {
        r.muzzleSpawns = CountSpawns("Effect_MuzzleFlash", from);
        for (const char* name : { "Effect_BullVDirt", "Effect_BullVGrass", "Effect_BullVStone", "Effect_BullVSand",
                 "Effect_BullVMud", "Effect_BullVMetal", "Effect_WaterSplash", "Effect_BullVFlesh" })
            r.impactSpawns += CountSpawns(name, from);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class FxRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

// Range Day under the OpenGL device, run through ChildFrame.
RunResult RunRangeDay(const char* file)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, file));
    EXPECT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    return r;
}

TEST_F(FxRun, AnExplosionIsDrawnWhereItGoesOff)
{
    const RunResult r = RunRangeDay("fx.run");
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.loaded, 1) << "the stock effects were read at mission start";
    EXPECT_EQ(r.blastSpawned, 1);
    EXPECT_GT(r.blastParticles, 10);
    EXPECT_GT(r.changed, 2000) << "the blast covers a good part of the centre";
    EXPECT_GT(r.fiery, 200) << "the fireball's orange";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 10);
}

TEST_F(FxRun, AShotSpawnsItsMuzzleFlashAndAnImpactEffect)
{
    const RunResult r = RunRangeDay("fxshot.run");
    ASSERT_EQ(r.armed, 1);
    EXPECT_EQ(r.muzzleInShotFrame, 1) << "the flash comes in the frame the shot is fired";
    EXPECT_GT(r.muzzleDrawn, 0) << "and is drawn in it";
    EXPECT_GE(r.impactSpawns, 1) << "an impact effect where the round came down";
}

} // namespace
