// Particle effects in the running game, as a player sees them: Range Day
// starts headless from WinMain under the OpenGL device at 1024 x 768; with
// the player standing still, a frame is read, then the stock explosion is
// set off a few units in front of him through the effect interface, and
// frames later the picture round that point has changed and holds the
// fireball's bright colours. Looking down at the ground, a shot puts out
// the carbine's muzzle flash at the tip of the barrel the first-person view
// draws, in the frame it is fired, and a puff where the round comes down a
// few units ahead, under the crosshair. Two smoke effects set off at one
// place are drawn as one, their puffs interleaved by depth (more runs than
// emitters); set off apart on the screen, each is drawn on its own. A smoke
// behind the player is not drawn at all (no run, no quad) while it lives,
// and one set off ahead of him then is; with the marksman rifle in hand
// (its first-person view narrower than the world's) one 36 degrees to the
// left is drawn and shows there; and through the rifle's scope (the view
// narrowed) a smoke further ahead shows in the lens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/partfixture.h"
#include "support/refshot.h"
#include "terrain/env.h"
#include "terrain/particles/partemit.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t kBefore = 40, kBlast = 41, kAfter = 53, kShot = 80, kQuit = 140;
const RefShotRect kCentre = { 312, 184, 712, 584 };
// Looking 15 degrees down the barrel's tip is drawn near (615, 490) and the
// round meets the ground about 6.5 units ahead, under the crosshair; the
// muzzle smoke drifts up right of it.
const BinAngle kLookDown = (BinAngle)-178956970;
const RefShotRect kMuzzle = { 540, 410, 700, 570 };
const RefShotRect kImpact = { 452, 330, 555, 400 };
// 36 degrees left of the middle: in an 80-degree view about x = 70.
const BinAngle kSideTurn = (BinAngle)429496730;
const RefShotRect kSide = { 0, 250, 300, 520 };

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t read, loaded, blastSpawned, blastParticles;
    int32_t changed; // centre pixels that differ from the frame before the blast
    int32_t fiery; // centre pixels brighter in red than in blue by a margin
    RefShot shot;
    int32_t armed, muzzleSpawns, muzzleInShotFrame, impactSpawns, muzzleDrawn;
    int32_t muzzleChanged, muzzleBright, impactChanged, outsideChanged;
    RefShot muzzleShot, impactShot;
    // the smoke runs: emitters of the two effects, draw calls, quads and runs
    // of one emitter's puffs of a frame, apart and together
    int32_t smokeEmitters, apartCalls, apartQuads, togetherCalls, togetherQuads, apartRuns, togetherRuns;
    RefShot smokeShot;
    // the view run: a smoke behind the player alone, then one ahead too
    int32_t behindEmitters, behindParticles, behindRuns, behindQuads;
    int32_t aheadEmitters, aheadParticles, behindLater, bothRuns, bothQuads, aheadChanged;
    RefShot aheadShot;
    // then one 36 degrees to the left, with a rifle whose first-person view
    // is 60 degrees wide in hand: the view's width (degrees) and the frame
    int32_t viewFov, sideRuns, sideChanged;
    RefShot sideShot;
    // the scope run
    int32_t scopeOn, scopeParticles, scopeQuads, scopeChanged;
    RefShot scopeShot;
};

RunResult g_run;
std::vector<uint32_t> g_before;
bool g_lookDown; // the shot run: no blast, the body looks at the ground ahead
bool g_smoke; // the smoke run: two smokes apart, then together
bool g_view; // the view run: a smoke behind, then one ahead
bool g_scope; // the scope run: a smoke far ahead seen through the scope

// Two smokes, the plaster dust and the grey smoke puff, each `side` units
// left and right of a point eight units ahead.
int32_t SpawnSmokes(const Dcb* body, int32_t side)
{
    FixedVec at;
    math_PointAhead(&at, &body->place, 8 << 16);
    at.z = polytrn_HeightAt(at.x, at.y) + (1 << 16);
    int32_t sn = 0, cs = 0;
    math_SinCos(body->place.yaw, &sn, &cs);
    const int32_t dx = (int32_t)(((int64_t)-sn * side) >> 22), dy = (int32_t)(((int64_t)cs * side) >> 22);
    int32_t emitters = 0;
    const char* names[2] = { "Effect_BldDustExp", "Effect_SmokePuff" };
    for (int k = 0; k < 2; k++) {
        const int32_t s = k == 0 ? 1 : -1;
        EffectInstance* fx = part_SpawnEffectByName(names[k], at.x + s * dx, at.y + s * dy, at.z, nullptr, nullptr);
        emitters += fx ? part_ListCount(&fx->emitters) : 0;
    }
    return emitters;
}

// A grey smoke puff `ahead` units in front of the body (behind when
// negative), turned `turn` to the left, a unit above the ground; its serial
// (0 when none) and emitters.
int32_t SpawnPuff(const Dcb* body, int32_t ahead, int32_t* emitters, BinAngle turn = 0)
{
    FixedVec at;
    Orient o = body->place;
    o.yaw = (BinAngle)(o.yaw + turn);
    math_PointAhead(&at, &o, ahead);
    at.z = polytrn_HeightAt(at.x, at.y) + (1 << 16);
    EffectInstance* fx = part_SpawnEffectByName("Effect_SmokePuff", at.x, at.y, at.z, nullptr, nullptr);
    *emitters = fx ? part_ListCount(&fx->emitters) : 0;
    return fx ? fx->serial : 0;
}

// The live particles of the effect with that serial (0 once it has ended).
int32_t ParticlesOf(int32_t serial)
{
    int32_t n = 0;
    for (ListNode* e = ParticleManager ? part_ListFirst(&ParticleManager->liveEffects) : nullptr; e;
         e = part_ListNext(e)) {
        EffectInstance* fx = (EffectInstance*)e->data;
        if (fx->serial != serial) continue;
        for (ListNode* en = part_ListFirst(&fx->emitters); en; en = part_ListNext(en))
            n += ((ParticleEmitter*)en->data)->count;
    }
    return n;
}

std::vector<uint32_t> ReadFrame()
{
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H) px.clear();
    return px;
}

// The view run and the scope run (both stand still looking level).
void ViewFrame(int32_t f, Dcb* body)
{
    RunResult& r = g_run;
    static int32_t behind, ahead;
    static std::vector<uint32_t> before;
    if (body && f >= 20) body->place.pitch = 0;
    if (g_scope) {
        if (f == 20) r.armed = gamerun_ArmWith("WPN_MARKSMAN") != nullptr;
        // The right button brings the scope to the eye.
        if (f == 25) gamerun_MouseButton(PLAT_BUTTON_RIGHT, 1);
        if (f == 27) gamerun_MouseButton(PLAT_BUTTON_RIGHT, 0);
        if (f == kBlast - 1) {
            r.scopeOn = LocalPlayer.scopeOn;
            before = ReadFrame();
        }
        if (f == kBlast && body) {
            part_KillAllEffects();
            int32_t n = 0;
            ahead = SpawnPuff(body, 16 << 16, &n);
        }
        if (f == kBlast + 20 && ParticleManager) {
            r.scopeParticles = ParticlesOf(ahead);
            r.scopeQuads = ParticleManager->quadsDrawn;
            const std::vector<uint32_t> px = ReadFrame();
            if (!px.empty() && px.size() == before.size()) {
                r.scopeChanged = refshot_CountChanged(before, px, W, kCentre, 24);
                r.scopeShot = refshot_Check(px, W, H, kCentre, "fx_scope", 60);
            }
        }
        gamerun_QuitMission(f, kBlast + 22);
        gamerun_QuitMission(f, 3000);
        return;
    }
    if (f == 20) r.armed = gamerun_ArmWith("WPN_MARKSMAN") != nullptr;
    if (f == kBlast && body) {
        part_KillAllEffects();
        behind = SpawnPuff(body, -(8 << 16), &r.behindEmitters);
    }
    if (f == kBlast + 20 && ParticleManager) {
        r.behindParticles = ParticlesOf(behind);
        r.behindRuns = ParticleManager->runsDrawn;
        r.behindQuads = ParticleManager->quadsDrawn;
        before = ReadFrame();
    }
    if (f == kBlast + 21 && body) ahead = SpawnPuff(body, 8 << 16, &r.aheadEmitters);
    if (f == kBlast + 36 && ParticleManager) {
        r.behindLater = ParticlesOf(behind);
        r.aheadParticles = ParticlesOf(ahead);
        r.bothRuns = ParticleManager->runsDrawn;
        r.bothQuads = ParticleManager->quadsDrawn;
        const std::vector<uint32_t> px = ReadFrame();
        if (!px.empty() && px.size() == before.size()) {
            r.aheadChanged = refshot_CountChanged(before, px, W, kCentre, 24);
            r.aheadShot = refshot_Check(px, W, H, kCentre, "fx_ahead", 60);
        }
    }
    if (f == kBlast + 37 && body) {
        part_KillAllEffects();
        before = ReadFrame();
        r.viewFov = EnvSettings.fov >> 16;
        int32_t n = 0;
        SpawnPuff(body, 8 << 16, &n, kSideTurn);
    }
    if (f == kBlast + 52 && ParticleManager) {
        r.sideRuns = ParticleManager->runsDrawn;
        const std::vector<uint32_t> px = ReadFrame();
        if (!px.empty() && px.size() == before.size()) {
            r.sideChanged = refshot_CountChanged(before, px, W, kSide, 24);
            r.sideShot = refshot_Check(px, W, H, kSide, "fx_side", 60);
        }
    }
    gamerun_QuitMission(f, kBlast + 54);
    gamerun_QuitMission(f, 3000);
}

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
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
    if (g_view || g_scope) {
        ViewFrame(f, body);
        return;
    }
    if (g_lookDown && body && f >= 20 && f <= kShot) body->place.pitch = kLookDown;
    if (g_smoke) {
        if (body && f >= 20) body->place.pitch = 0;
        if (f == kBlast && body) {
            part_KillAllEffects();
            SpawnSmokes(body, 6 << 16);
        }
        if (f == kBlast + 20 && ParticleManager) {
            r.apartCalls = ParticleManager->drawCalls;
            r.apartQuads = ParticleManager->quadsDrawn;
            r.apartRuns = ParticleManager->runsDrawn;
        }
        if (f == kBlast + 21 && body) {
            part_KillAllEffects();
            r.smokeEmitters = SpawnSmokes(body, 0);
        }
        if (f == kBlast + 41 && ParticleManager) {
            r.togetherCalls = ParticleManager->drawCalls;
            r.togetherQuads = ParticleManager->quadsDrawn;
            r.togetherRuns = ParticleManager->runsDrawn;
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
            if (w == W && h == H) r.smokeShot = refshot_Check(px, W, H, kCentre, "fx_smokes", 60);
        }
        gamerun_QuitMission(f, kBlast + 50);
        gamerun_QuitMission(f, 3000);
        return;
    }
    if (f == kBlast && body && !g_lookDown) {
        // Eight units ahead of the body, on the ground.
        FixedVec at;
        math_PointAhead(&at, &body->place, 8 << 16);
        at.z = polytrn_HeightAt(at.x, at.y) + (1 << 16);
        r.blastSpawned = part_SpawnEffectByName("Effect_DirtExp", at.x, at.y, at.z, nullptr, nullptr) != nullptr;
    }
    if (f == kAfter && r.read && !g_lookDown) {
        r.blastParticles = part_LiveParticleCount();
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H && g_before.size() == px.size()) {
            r.changed = refshot_CountChanged(g_before, px, W, kCentre, 40);
            for (int32_t y = kCentre.y0; y <= kCentre.y1; y++)
                for (int32_t x = kCentre.x0; x <= kCentre.x1; x++) {
                    const uint32_t b = px[(size_t)y * W + x];
                    r.fiery += Channel(b, 16) > Channel(b, 0) + 80 && Channel(b, 16) > 160;
                }
            r.shot = refshot_Check(px, W, H, kCentre, "fx_blast", 60);
        }
    }
    static int32_t from;
    static std::vector<uint32_t> beforeShot;
    if (f == kShot - 1) {
        int32_t w = 0, h = 0;
        beforeShot = gamerun_ReadBackBuffer(&w, &h);
        if (w != W || h != H) beforeShot.clear();
    }
    if (f == kShot) {
        part_KillAllEffects();
        from = part_SpawnCount();
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    }
    if (f == kShot + 1) {
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
        r.muzzleInShotFrame = partfixture_CountSpawns("Effect_MuzzleFlash", from);
        r.muzzleDrawn = ParticleManager ? ParticleManager->quadsDrawn : 0;
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H && beforeShot.size() == px.size()) {
            r.muzzleChanged = refshot_CountChanged(beforeShot, px, W, kMuzzle, 40);
            // The flash is pale over the green ground and the grey barrel.
            for (int32_t y = kMuzzle.y0; y <= kMuzzle.y1; y++)
                for (int32_t x = kMuzzle.x0; x <= kMuzzle.x1; x++) {
                    const uint32_t b = px[(size_t)y * W + x];
                    r.muzzleBright += Channel(b, 16) > 170 && Channel(b, 8) > 200;
                }
            r.outsideChanged = refshot_CountChanged(beforeShot, px, W, { 40, 200, 300, 300 }, 40);
            r.muzzleShot = refshot_Check(px, W, H, kMuzzle, "fx_muzzle", 60);
        }
    }
    if (f == kShot + 6) {
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H && beforeShot.size() == px.size()) {
            r.impactChanged = refshot_CountChanged(beforeShot, px, W, kImpact, 24);
            r.impactShot = refshot_Check(px, W, H, kImpact, "fx_impact", 60);
        }
    }
    if (f == kQuit - 1) {
        r.muzzleSpawns = partfixture_CountSpawns("Effect_MuzzleFlash", from);
        for (const char* name : { "Effect_BullVDirt", "Effect_BullVGrass", "Effect_BullVStone", "Effect_BullVSand",
                 "Effect_BullVMud", "Effect_BullVMetal", "Effect_WaterSplash", "Effect_BullVFlesh" })
            r.impactSpawns += partfixture_CountSpawns(name, from);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class FxRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        g_lookDown = false;
        g_smoke = false;
        g_view = false;
        g_scope = false;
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
    const int32_t last = g_smoke ? kBlast + 48 : g_view ? kBlast + 52 : g_scope ? kBlast + 20 : kQuit - 1;
    EXPECT_GT(r.gameFrames, last) << "the mission did not run";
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

TEST_F(FxRun, AShotShowsItsMuzzleFlashAtTheBarrelAndAPuffWhereItLands)
{
    g_lookDown = true;
    const RunResult r = RunRangeDay("fxshot.run");
    ASSERT_EQ(r.armed, 1);
    EXPECT_EQ(r.muzzleInShotFrame, 1) << "the flash comes in the frame the shot is fired";
    EXPECT_GT(r.muzzleDrawn, 0) << "and is drawn in it";
    EXPECT_GT(r.muzzleChanged, 1500) << "the flash lights up round the barrel's tip";
    EXPECT_GT(r.muzzleBright, 300) << "brightly";
    // The shot's kick moves the ground a little everywhere (under 1 % of it).
    EXPECT_LT(r.outsideChanged, 1000) << "far from the barrel the picture stays as it was";
    EXPECT_EQ(r.muzzleShot.found, 1);
    EXPECT_LE(r.muzzleShot.differing, r.muzzleShot.pixels / 10);
    EXPECT_GE(r.impactSpawns, 1) << "an impact effect where the round came down";
    EXPECT_GT(r.impactChanged, 200) << "the puff shows under the crosshair";
    EXPECT_EQ(r.impactShot.found, 1);
    EXPECT_LE(r.impactShot.differing, r.impactShot.pixels / 10);
}

TEST_F(FxRun, TwoSmokesTogetherAreDrawnAsOneWithTheirPuffsInterleaved)
{
    g_smoke = true;
    const RunResult r = RunRangeDay("fxsmoke.run");
    ASSERT_GT(r.smokeEmitters, 1);
    // Apart on the screen: one run an emitter, far to near.
    EXPECT_GT(r.apartQuads, 10);
    EXPECT_EQ(r.apartRuns, r.smokeEmitters) << "each drawn on its own";
    // Together: the puffs of both, far to near, switch between the two
    // effects' emitters again and again.
    EXPECT_GT(r.togetherQuads, 10);
    EXPECT_GT(r.togetherRuns, r.smokeEmitters) << "interleaved by depth: more runs than emitters";
    // All of them from the one buffer: a draw call breaks only where the
    // page changes, not at every run (the smoke's images share a page).
    EXPECT_GE(r.apartCalls, 1);
    EXPECT_LT(r.togetherCalls, r.togetherRuns);
    EXPECT_LE(r.apartCalls, r.smokeEmitters);
    EXPECT_EQ(r.smokeShot.found, 1);
    EXPECT_LE(r.smokeShot.differing, r.smokeShot.pixels / 10);
}

// A smoke behind the player writes nothing: its emitters are left out of
// the frame while it lives. Set off ahead, the next one is drawn, and only
// it: every run and quad of the frame is the one ahead's. Then a smoke near
// the left edge of the view is drawn there.
TEST_F(FxRun, ASmokeBehindThePlayerIsNotDrawnAndOneAheadIs)
{
    g_view = true;
    const RunResult r = RunRangeDay("fxview.run");
    ASSERT_GT(r.behindEmitters, 0);
    EXPECT_GT(r.behindParticles, 0) << "the smoke behind lives";
    EXPECT_EQ(r.behindRuns, 0) << "and is not drawn";
    EXPECT_EQ(r.behindQuads, 0);
    ASSERT_GT(r.aheadEmitters, 0);
    EXPECT_GT(r.behindLater, 0) << "still alive when the one ahead is drawn";
    EXPECT_GT(r.bothQuads, 0);
    EXPECT_LE(r.bothQuads, r.aheadParticles) << "no quad of the smoke behind";
    EXPECT_LE(r.bothRuns, r.aheadEmitters) << "one run an emitter ahead, none behind";
    EXPECT_GT(r.aheadChanged, 1000) << "the smoke ahead shows in the middle of the screen";
    EXPECT_EQ(r.aheadShot.found, 1);
    EXPECT_LE(r.aheadShot.differing, r.aheadShot.pixels / 10);
    // The rifle's own view, drawn before the world, is 60 degrees wide; the
    // world's particles are culled by the world's view, which is wider and
    // sees the smoke 36 degrees to the left.
    ASSERT_EQ(r.armed, 1);
    EXPECT_GT(r.viewFov, 2 * 36 + 4);
    EXPECT_GT(r.sideRuns, 0) << "the smoke at the side is drawn";
    EXPECT_GT(r.sideChanged, 500) << "and shows left of the middle";
    EXPECT_EQ(r.sideShot.found, 1);
    EXPECT_LE(r.sideShot.differing, r.sideShot.pixels / 10);
}

// Through the scope the view is narrower (and its frustum is the scope's): a
// smoke 16 units ahead shows in the lens.
TEST_F(FxRun, TheScopeShowsASmokeAhead)
{
    g_scope = true;
    const RunResult r = RunRangeDay("fxscope.run");
    ASSERT_EQ(r.armed, 1);
    ASSERT_EQ(r.scopeOn, 1) << "the scope is at the eye before the smoke";
    EXPECT_GT(r.scopeParticles, 0);
    EXPECT_GT(r.scopeQuads, 0) << "the smoke is drawn in the scope's view";
    EXPECT_GT(r.scopeChanged, 1000) << "and shows in the lens";
    EXPECT_EQ(r.scopeShot.found, 1);
    EXPECT_LE(r.scopeShot.differing, r.scopeShot.pixels / 10);
}

} // namespace
