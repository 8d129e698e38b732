// Bullet marks and breakable glass in the running game, as a player sees
// them: Range Day starts headless from WinMain under the OpenGL device at
// 1024 x 768 and the player, armed with the carbine, stands still at fixed
// places on the range. Looking down at the ground a shot leaves a dark mark
// where the round came down, still there once its dust has gone; facing the
// range wall a shot leaves a bullet hole on it; facing the window beside the
// wall a shot breaks the pane (its cracks and hole drawn over it, its shards
// thrown), and a second shot at the broken pane breaks nothing more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/partfixture.h"
#include "support/refshot.h"
#include "terrain/decal.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;

// The range (Range Day's mission file, its objects turned a quarter): the
// wall runs east-west from x = -185 to -175, its north face at y = -44; the
// window's 2 x 2 pane west of it from x = -181 to -179 at y = -38, its middle
// 2.0 above the window's foot (z 37.0). The player looks at both from ten
// units north.
const double kWallX = -180.0, kWallY = -45.0, kWallFaceY = -44.0, kWallAimZ = 39.5;
const double kWallStandX = -183.0, kWallStandY = -34.0; // west of the window
const double kPaneX = -180.0, kPaneY = -38.0, kPaneZ = 39.0, kPaneStandY = -28.0;

// Phases: each starts with the body placed, then a frame read, a shot, and a
// frame read once the shot's dust and shards have gone.
enum : int32_t
{
    kArm = 20,
    kGroundPlace = 30,
    kGroundBefore = 45,
    kGroundShot = 46,
    kGroundAfter = 160,
    kWallPlace = 170,
    kWallBefore = 185,
    kWallShot = 186,
    kWallAfter = 240,
    kPanePlace = 250,
    kPaneBefore = 265,
    kPaneShot = 266,
    kPaneShards = 270,
    kPaneAfter = 350, // the shards have come down and gone
    kPaneShot2 = 360,
    kQuit = 420,
};

// Regions round the screen's middle, where the crosshair points.
const RefShotRect kMiddle = { 432, 304, 592, 464 };
const RefShotRect kPane = { 392, 264, 632, 504 };

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t armed, read;
    // the ground shot: terrain marks before and after, pixels darkened
    int32_t scorchesBefore, scorchesAfter, groundDarkened;
    RefShot groundShot;
    // the wall shot
    int32_t wallFound, wallMarks, wallDarkened;
    RefShot wallShot;
    // the window
    int32_t paneFound, paneChains, panePatches, glassSpawns, paneChanged, paneHole, clipDraws;
    int32_t panePatches2, glassSpawns2, ringAfter2, ringBefore2;
    RefShot paneBeforeShot, paneAfterShot;
};

RunResult g_run;

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

int32_t Fixed(double v)
{
    return (int32_t)std::lround(v * 65536.0);
}

BinAngle Angle(double radians)
{
    return (BinAngle)(int32_t)std::llround(radians / (2.0 * M_PI) * 4294967296.0);
}

// The body at (x, y) on the ground, its eyes (1.75 above its feet) aimed at
// the point (tx, ty, tz).
Orient Stand(double x, double y, double tx, double ty, double tz)
{
    const int32_t fx = Fixed(x), fy = Fixed(y);
    const int32_t ground = polytrn_HeightAt(fx, fy);
    const double eye = ground / 65536.0 + 1.75;
    const double dx = tx - x, dy = ty - y;
    // Headings turn one way or the other: the one that looks at the point.
    Orient o = { fx, fy, ground + ORG_ROOT_HEIGHT, Angle(std::atan2(dy, dx)), 0, 0 };
    FixedVec ahead;
    math_PointAhead(&ahead, &o, 1 << 16);
    if (((double)ahead.x - fx) * dx + ((double)ahead.y - fy) * dy < 0) o.yaw = Angle(-std::atan2(dy, dx));
    o.pitch = Angle(std::atan2(tz - eye, std::hypot(dx, dy)));
    return o;
}

Dcb* StaticAt(double x, double y)
{
    for (int32_t i = 0; DItems && i < DItemCount; i++)
        if (DItems[i].type_index && DItems[i].place.x == Fixed(x) && DItems[i].place.y == Fixed(y))
            return &DItems[i];
    return nullptr;
}

int32_t RingSlotsOf(const Dcb* o)
{
    int32_t n = 0;
    for (const ScarDecal& d : ScarDecals.slots)
        n += o && d.object == o;
    return n;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* body = LocalPlayer.body;
    static std::vector<uint32_t> before;
    static Orient hold;
    static int32_t from;
    static Dcb *wall, *pane;
    if (f == kArm) r.armed = gamerun_ArmWithCarbine() != nullptr;
    // Where each phase stands; the body is held there (the shot's kick and
    // the mouse do not turn it).
    if (f == kGroundPlace && body) {
        hold = body->place;
        hold.pitch = (BinAngle)-178956970; // 15 degrees down
    }
    if (f == kWallPlace) hold = Stand(kWallStandX, kWallStandY, kWallStandX, kWallFaceY, kWallAimZ);
    if (f == kPanePlace) hold = Stand(kPaneX, kPaneStandY, kPaneX, kPaneY, kPaneZ);
    if (body && f >= kGroundPlace) {
        body->place = hold;
        body->prev_place = hold;
        body->velocity = { 0, 0, 0 };
    }
    if (f == kGroundBefore || f == kWallBefore || f == kPaneBefore) {
        before = gamerun_ReadFrame(W, H);
        r.read += !before.empty();
        from = part_SpawnCount();
    }
    if (f == kGroundShot || f == kWallShot || f == kPaneShot || f == kPaneShot2)
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    if (f == kGroundShot + 1 || f == kWallShot + 1 || f == kPaneShot + 1 || f == kPaneShot2 + 1)
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
    if (f == kGroundBefore) r.scorchesBefore = Scorches.count;
    if (f == kGroundAfter) {
        r.scorchesAfter = Scorches.count;
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (!px.empty() && !before.empty()) {
            // A round's mark browns the ground to a little under half its
            // light in the pit, less toward its torn edge.
            r.groundDarkened = refshot_CountDarkened(before, px, W, kMiddle, 12);
            r.groundShot = refshot_Check(px, W, H, kMiddle, "glass_ground", 60);
        }
    }
    if (f == kWallPlace) {
        wall = StaticAt(kWallX, kWallY);
        pane = StaticAt(kPaneX, kPaneY);
        r.wallFound = wall != nullptr;
        r.paneFound = pane != nullptr;
    }
    if (f == kWallAfter) {
        r.wallMarks = RingSlotsOf(wall);
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (!px.empty() && !before.empty()) {
            r.wallDarkened = refshot_CountDarkened(before, px, W, kMiddle, 30);
            r.wallShot = refshot_Check(px, W, H, kMiddle, "glass_wall", 60);
        }
    }
    if (f == kPaneBefore && !before.empty()) r.paneBeforeShot = refshot_Check(before, W, H, kPane, "glass_pane", 60);
    if (f == kPaneShards) r.glassSpawns = partfixture_CountSpawns("Effect_BldGlassExp", from);
    if (f == kPaneAfter) {
        const ScarChain* c = scar_ChainOf(pane);
        r.paneChains = c != nullptr;
        r.clipDraws = scar_ClipDrawCount();
        r.panePatches = c ? c->patchCount : 0;
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (!px.empty() && !before.empty()) {
            r.paneChanged = refshot_CountChanged(before, px, W, kPane, 40);
            // The hole in the middle shows dark.
            for (int32_t y = kPane.y0; y <= kPane.y1; y++)
                for (int32_t x = kPane.x0; x <= kPane.x1; x++) {
                    const uint32_t p = px[(size_t)y * W + x];
                    r.paneHole += Channel(p, 16) < 70 && Channel(p, 8) < 70 && Channel(p, 0) < 90;
                }
            r.paneAfterShot = refshot_Check(px, W, H, kPane, "glass_pane_broken", 60);
        }
        from = part_SpawnCount();
        r.ringBefore2 = RingSlotsOf(pane);
    }
    if (f == kQuit - 1) {
        const ScarChain* c = scar_ChainOf(pane);
        r.panePatches2 = c ? c->patchCount : 0;
        r.glassSpawns2 = partfixture_CountSpawns("Effect_BldGlassExp", from);
        r.ringAfter2 = RingSlotsOf(pane);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class GlassRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(GlassRun, ShotsMarkTheGroundAndTheWallAndBreakTheWindowOnce)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "glass.run"));
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.armed, 1);
    ASSERT_EQ(r.read, 3);
    // The ground: a dark mark where the round came down.
    EXPECT_EQ(r.scorchesAfter, r.scorchesBefore + 1) << "one mark in the terrain";
    EXPECT_GT(r.groundDarkened, 150) << "and the player sees it";
    EXPECT_EQ(r.groundShot.found, 1);
    EXPECT_LE(r.groundShot.differing, r.groundShot.pixels / 10);
    // The wall: one bullet hole in the ring, on the wall, and on screen.
    ASSERT_EQ(r.wallFound, 1);
    EXPECT_EQ(r.wallMarks, 1);
    EXPECT_GT(r.wallDarkened, 20);
    EXPECT_EQ(r.wallShot.found, 1);
    EXPECT_LE(r.wallShot.differing, r.wallShot.pixels / 10);
    // The window: broken by the first shot, with its shards.
    ASSERT_EQ(r.paneFound, 1);
    EXPECT_EQ(r.paneChains, 1);
    EXPECT_EQ(r.panePatches, 1);
    EXPECT_GT(r.clipDraws, 0) << "drawn with the window";
    EXPECT_EQ(r.glassSpawns, 1) << "the glass effect always plays on a hit";
    EXPECT_GT(r.paneChanged, 2000) << "the pane looks broken";
    EXPECT_GT(r.paneHole, 2000) << "a dark hole in its middle";
    EXPECT_EQ(r.paneBeforeShot.found, 1);
    EXPECT_LE(r.paneBeforeShot.differing, r.paneBeforeShot.pixels / 10);
    EXPECT_EQ(r.paneAfterShot.found, 1);
    EXPECT_LE(r.paneAfterShot.differing, r.paneAfterShot.pixels / 10);
    // A second shot at the broken pane: no second break, no shards, no hole.
    EXPECT_EQ(r.panePatches2, 1);
    EXPECT_EQ(r.glassSpawns2, 0);
    EXPECT_EQ(r.ringAfter2, r.ringBefore2);
}

} // namespace
