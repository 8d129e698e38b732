// The ground as a player sees it, on the OpenGL device at 1024 x 768 with the
// details a first start sets here (terrain, objects, water, shadows and
// particles high), the camera held where the test wants it:
//   - a rocket's blast on the ground ahead (Scenery Drill) lights the ground
//     round it and fells the palm beside it: no part of the ground turns
//     black while the blast's light burns, nor once the dust has settled,
//     when the palm's scorch mark (twice its radius each way) lies there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/scorch.h"
#include "terrain/light.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "soldiers/player.h"
#include "weapons/round.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t U = 65536;

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

// The camera the test holds (world units, degrees).
void Hold(double x, double y, double z, double yaw, double pitch)
{
    const Orient o = { (int32_t)(x * U), (int32_t)(y * U), (int32_t)(z * U),
        (BinAngle)(int64_t)std::llround(yaw / 360.0 * 4294967296.0),
        (BinAngle)(int64_t)std::llround(pitch / 360.0 * 4294967296.0), 0 };
    trackcam_SetFixedPlace(&o);
}

// The details the first start's video test recommends on this machine.
void FirstStartDetails(const char* step)
{
    if (std::strcmp(step, "init: display mode") != 0) return;
    GameSettings.terrain_detail = 2;
    GameSettings.object_detail = 2;
    GameSettings.water_quality = 3;
    GameSettings.shadow_quality = 3;
    GameSettings.particle_density = 2;
}

class TerrainLookRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

// ---- a blast on the ground ------------------------------------------------------------

// The view: from 6 units up, 20 units west of the blast, looking east and
// down at it; the nearer palm stands beside the blast and falls. The region
// read is the ground round the blast's point on the picture, clear of the
// HUD. "Late" is once the blast's dirt and smoke have gone: what is left is
// the ground with the blast's and the fallen palm's scorch marks.
const int32_t kBlastX = 20, kBlastY = 0;
const int32_t kRegion[4] = { 200, 300, 824, 600 }; // x0, y0, x1, y1 (exclusive)
const int32_t kBefore = 40, kBlast = 41, kLastLit = 75, kLate = kBlast + 400, kBlastQuit = kLate + 5;

struct BlastResult
{
    int32_t gameFrames, menuFrames;
    int32_t read, fired;
    int32_t lit; // frames read while the blast's light burned
    int32_t blackMost, mostFrame; // pixels of the region darker than 12 in every channel
    int32_t lateRead;
    int32_t darkened; // late: pixels of the region under 35% of their light before
    int32_t scorches; // marks laid
};

BlastResult g_blast;
std::vector<uint32_t> g_before;

int32_t Light(uint32_t p)
{
    return Channel(p, 16) + Channel(p, 8) + Channel(p, 0);
}

int32_t Black(const std::vector<uint32_t>& px)
{
    int32_t n = 0;
    for (int32_t y = kRegion[1]; y < kRegion[3]; y++)
        for (int32_t x = kRegion[0]; x < kRegion[2]; x++) {
            const uint32_t p = px[(size_t)y * W + x];
            n += Channel(p, 16) < 12 && Channel(p, 8) < 12 && Channel(p, 0) < 12;
        }
    return n;
}

int32_t Darkened(const std::vector<uint32_t>& px)
{
    int32_t n = 0;
    for (int32_t y = kRegion[1]; y < kRegion[3]; y++)
        for (int32_t x = kRegion[0]; x < kRegion[2]; x++) {
            const size_t i = (size_t)y * W + x;
            n += Light(px[i]) * 100 < Light(g_before[i]) * 35;
        }
    return n;
}

bool BlastLightBurns()
{
    for (int32_t i = 0; i < LightCount; i++)
        if (LightTable[i].flags != 0 && LightTable[i].type == LIGHT_FADE) return true;
    return false;
}

void BlastFrame()
{
    BlastResult& r = g_blast;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    const int32_t ground = polytrn_HeightAt(kBlastX * U, kBlastY * U);
    if (f >= 2) Hold(kBlastX - 20, kBlastY, ground / 65536.0 + 6.0, 0.0, -15.0);
    if (f == kBefore || (f > kBlast && f <= kLastLit) || f == kLate) {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w != W || h != H || px.size() != (size_t)W * H) return;
        if (f == kBefore) {
            r.read = 1;
            g_before = std::move(px);
        } else if (f == kLate && r.read) {
            r.lateRead = 1;
            r.darkened = Darkened(px);
            r.scorches = Scorches.count;
        } else if (BlastLightBurns()) {
            r.lit++;
            const int32_t black = Black(px);
            if (black > r.blackMost) {
                r.blackMost = black;
                r.mostFrame = f;
            }
        }
    }
    if (f == kBlast) {
        // A rocket fired down at the ground from a unit above it, a unit
        // short of the point: it strikes within the tick, as the player's
        // would (light, dirt, the palm beside it falls).
        Orient from = { (kBlastX - 1) * U, kBlastY * U, ground + U, 0, (BinAngle)0xE0000000u, 0 };
        RoundLaunch l = {};
        l.launchPoint = &from;
        l.shooter = LocalPlayer.body;
        l.ammo = ammo_FindIndex("rocket");
        l.weapon = round_NoSpread();
        r.fired = round_Create(&l) >= 0;
    }
    gamerun_QuitMission(f, kBlastQuit);
    gamerun_QuitMission(f, kBlastQuit + 1000);
}

TEST_F(TerrainLookRun, ARocketsBlastAndItsScorchMarksNeverBlackenTheGround)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iascenery.bms";
    gamerun_StepHook = FirstStartDetails;
    BlastResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, BlastFrame, g_blast, &r, "blast.run"));
    ASSERT_GE(r.gameFrames, kBlastQuit) << "Scenery Drill did not run";
    ASSERT_EQ(r.read, 1);
    ASSERT_EQ(r.fired, 1);
    ASSERT_GT(r.lit, 3) << "the blast's light did not burn";
    EXPECT_LE(r.blackMost, 50) << "black ground round the blast in frame " << r.mostFrame;
    ASSERT_EQ(r.lateRead, 1);
    ASSERT_GE(r.scorches, 1) << "the fallen palm's scorch mark";
    // A scorch mark browns the ground (a little under half its light in
    // the pit); under 35% is a black hole. 1% of the region at most.
    EXPECT_LE(r.darkened, (kRegion[2] - kRegion[0]) * (kRegion[3] - kRegion[1]) / 100);
}

} // namespace
