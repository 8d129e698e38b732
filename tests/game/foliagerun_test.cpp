// Terrain foliage in the running game: the starter mission starts headless
// from WinMain under the OpenGL device at 1024 x 768 with the player on the
// grass of the starter terrain looking east and a little down, the foliage
// setting on in "kvq.cfg" (the terrain detail at its default, 0: foliage
// level 1). The terrain scatters its grass over the leaves near him: the
// frame is compared with the kept picture, and with the foliage level set to 0 for a few frames the same
// view loses the tufts (the bare ground, also kept as a picture, shows
// instead); back at level 1 they come back where they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/math.h"
#include "core/settings.h"
#include "game/vidtest.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "support/testfs.h"
#include "terrain/foliage.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t kShot = 40, kOff = 44, kOffShot = 48, kOn = 50, kOnShot = 54, kQuit = 60;
// Grass ahead of the player, left of the gun, between the far soldier and
// the health bar.
const RefShotRect kGround = { 0, 300, 600, 560 };
// The blades are counted right of the HUD model's left scale, whose green
// marks run down the view 136 to 156 pixels from its left edge.
const RefShotRect kBlades = { 170, 300, 600, 560 };
const BinAngle kLookDown = (BinAngle)-178956970; // 15 degrees

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t read;
    int32_t activeSets, grassSlots, cells, level;
    int32_t cellsOff; // leaves collected at foliage level 0
    int32_t blades, bladesOff, bladesBack; // blade pixels: on, off, on again
    RefShot shot, shotOff, shotBack;
};

RunResult g_run;
std::vector<uint32_t> g_first;

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

// Pixels of the grass blades' bright yellow green: green well over red and
// blue.
int32_t CountBlades(const std::vector<uint32_t>& px, RefShotRect rc)
{
    int32_t n = 0;
    for (int32_t y = rc.y0; y <= rc.y1; y++)
        for (int32_t x = rc.x0; x <= rc.x1; x++) {
            const uint32_t p = px[(size_t)y * W + x];
            n += Channel(p, 8) > 200 && Channel(p, 8) > Channel(p, 0) + 120;
        }
    return n;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    if (Dcb* body = LocalPlayer.body) {
        body->place.yaw = 0; // east, over the grass before the start
        body->place.pitch = kLookDown;
    }
    if (f == kShot) {
        g_first = gamerun_ReadFrame(W, H);
        r.read = !g_first.empty();
        for (const FoliageType& t : FoliageTypes)
            r.activeSets += t.model != nullptr;
        for (int32_t s = 0; s < FoliageBuffers[0].slotCount; s++)
            r.grassSlots += FoliageBuffers[0].slots[s].key != -1 && FoliageBuffers[0].slots[s].indexCount > 0;
        r.cells = FoliageCellCount;
        r.level = Terrain.detail.foliageLevel;
        if (r.read) {
            r.shot = refshot_Check(g_first, W, H, kGround, "foliage_grass", 48);
            r.blades = CountBlades(g_first, kBlades);
        }
    }
    if (f == kOff) Terrain.detail.foliageLevel = 0;
    if (f == kOffShot && r.read) {
        r.cellsOff = FoliageCellCount;
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (!px.empty()) {
            r.bladesOff = CountBlades(px, kBlades);
            r.shotOff = refshot_Check(px, W, H, kGround, "foliage_none", 48);
        }
    }
    if (f == kOn) Terrain.detail.foliageLevel = r.level;
    if (f == kOnShot && r.read) {
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (!px.empty()) {
            r.bladesBack = CountBlades(px, kBlades);
            r.shotBack = refshot_Check(px, W, H, kGround, "foliage_grass", 48);
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

// A first start: the settings take the detail levels the device suggests.
struct FirstStartResult
{
    int32_t gameFrames, menuFrames;
    VideoDetailInput device;
    int32_t foliage, level, blades, read;
};
FirstStartResult g_firstStart;

void FirstStartFrame()
{
    if (!gamerun_InMission(g_firstStart.gameFrames, &g_firstStart.menuFrames)) return;
    const int32_t f = ++g_firstStart.gameFrames;
    if (Dcb* body = LocalPlayer.body) {
        body->place.yaw = 0;
        body->place.pitch = kLookDown;
    }
    if (f == kShot) {
        g_firstStart.device = game_VideoDetailInput();
        g_firstStart.foliage = GameSettings.foliage;
        g_firstStart.level = Terrain.detail.foliageLevel;
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        g_firstStart.read = !px.empty();
        if (g_firstStart.read) g_firstStart.blades = CountBlades(px, kBlades);
    }
    gamerun_QuitMission(f, kShot + 2);
    gamerun_QuitMission(f, 3000);
}

class FoliageRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_FirstStart = 0;
        GameRunTest::TearDown();
    }
};

TEST_F(FoliageRun, GrassIsDrawnOnTheStarterTerrain)
{
    gamerun_UseOpenGl(6);
    ASSERT_TRUE(test_WriteFile("kvq.cfg", "version = 8\nfoliage = 1\n"));
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "foliage.run"));
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.activeSets, 2) << "the grass and the reeds of the starter terrain's foliage blocks";
    EXPECT_EQ(r.level, 1);
    EXPECT_GT(r.cells, 8) << "the leaves near the player";
    EXPECT_GT(r.grassSlots, 8) << "grass placed on them";
    EXPECT_GT(r.blades, 3000) << "green blades over the ground";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
    EXPECT_EQ(r.cellsOff, 0) << "foliage level 0 collects nothing";
    EXPECT_LT(r.bladesOff, r.blades / 20) << "without the foliage the ground shows through";
    EXPECT_EQ(r.shotOff.found, 1);
    EXPECT_LE(r.shotOff.differing, r.shotOff.pixels / 50);
    EXPECT_EQ(r.bladesBack, r.blades) << "the same tufts come back in the same places";
    EXPECT_LE(r.shotBack.differing, r.shotBack.pixels / 50);
}

TEST_F(FoliageRun, TheFirstStartTurnsTheGrassOnOnADeviceThatCanDrawIt)
{
    gamerun_UseOpenGl(6);
    gamerun_FirstStart = 1;
    ASSERT_FALSE(test_FileExists("kvq.cfg"));
    FirstStartResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, FirstStartFrame, g_firstStart, &r, "first.run"));
    ASSERT_GT(r.gameFrames, kShot - 1) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    // The OpenGL device transforms and lights in hardware: a capable device,
    // whose suggestion has the foliage on.
    EXPECT_EQ(r.device.capable, 1);
    EXPECT_EQ(r.foliage, 1);
    EXPECT_GE(r.level, 1) << "the terrain scatters foliage (level 2 with the suggested terrain detail)";
    EXPECT_GT(r.blades, 3000) << "green blades over the ground";
    // Kept for the next start.
    const std::string cfg = test_ReadFile("kvq.cfg");
    EXPECT_NE(cfg.find("\nfoliage          = 1\n"), std::string::npos) << cfg;
}

} // namespace
