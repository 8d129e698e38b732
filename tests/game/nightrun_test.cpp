// Dynamic lights in the running game, as a player sees them: "Night Range"
// (ianight.bms) starts headless from WinMain under the OpenGL device at
// 1024 x 768 with the player standing at the start, facing east. A road
// flare burns on the ground 8 units ahead and two street lamps stand 18 units
// out. With the flare's light on, the ground round it is brighter (and
// redder) than in the same view a few frames later with only that light
// switched off; with the right-hand lamp's light on, the night sky round its
// head shows the lamp's glow, which is gone with that light off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/lightsel.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/light.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t W = 1024, H = 768;
// Frames: all lit, then the flare's light off, then the lamp's light off too.
const int32_t kLit = 40, kFlareOff = 41, kNoFlare = 44, kLampOff = 45, kNoLamp = 48, kQuit = 50;
const int32_t kFlareItem = 4012, kLampItem = 4011;
// The ground round the flare (8 units ahead, below the crosshair, left of
// the first-person weapon) and the night above the horizon round the
// right-hand lamp's head (18 units out, 6 to the right; the far hills behind
// it lie well beyond its light's reach).
const RefShotRect kGround = { 380, 515, 595, 585 };
const RefShotRect kHalo = { 650, 280, 780, 370 };

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t flareLight, lampLight; // 1 when the object carries a lit table light
    int32_t read;
    int32_t groundBrighter, groundRedder, groundDarker; // pixels of kGround, lit against unlit
    int32_t haloBrighter, haloDarker; // pixels of kHalo, lamp lit against unlit
    int32_t outsideChanged; // pixels of the top-left sky between the stars that changed at all
    int32_t starPixels; // bright pixels of the sky above the horizon (the mission asks for stars)
    RefShot groundShot, haloShot;
};

RunResult g_run;
std::vector<uint32_t> g_lit, g_noFlare;
int32_t g_flare, g_lamp; // light handles

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

int32_t Sum(uint32_t p)
{
    return Channel(p, 16) + Channel(p, 8) + Channel(p, 0);
}

// The handle of the lit light the first object of that item carries; 0 without.
int32_t LightOf(int32_t item, bool last)
{
    int32_t found = 0;
    for (int32_t i = 0; DItems && i < DItemCount; i++) {
        const Dcb& o = DItems[i];
        if (!o.def || o.def->id != item) continue;
        const DynamicLight* l = light_Entry((uint16_t)o.light);
        if (!l || !(l->flags & LIGHT_IN_USE) || (l->flags & LIGHT_SWITCHED_OFF)) continue;
        found = (uint16_t)o.light;
        if (!last) break;
    }
    return found;
}

// Pixels of rc brighter (by more than margin in the sum of the channels) in
// a than in b, and those darker.
void Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, RefShotRect rc, int32_t margin,
    int32_t* brighter, int32_t* darker, int32_t* redder)
{
    for (int32_t y = rc.y0; y <= rc.y1; y++)
        for (int32_t x = rc.x0; x <= rc.x1; x++) {
            const uint32_t p = a[(size_t)y * W + x], q = b[(size_t)y * W + x];
            *brighter += Sum(p) > Sum(q) + margin;
            *darker += Sum(p) + margin < Sum(q);
            if (redder) *redder += Channel(p, 16) - Channel(q, 16) > Channel(p, 0) - Channel(q, 0) + 4;
        }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    // The view held level: the body looks east, straight ahead.
    if (Dcb* body = LocalPlayer.body) body->place.pitch = 0;
    if (f == kLit) {
        g_flare = LightOf(kFlareItem, false);
        // The second lamp of the mission is the right-hand one (y -6).
        g_lamp = LightOf(kLampItem, true);
        r.flareLight = g_flare != 0;
        r.lampLight = g_lamp != 0;
        g_lit = gamerun_ReadFrame(W, H);
        r.read = !g_lit.empty();
        if (r.read) {
            for (int32_t y = 0; y < 200; y++)
                for (int32_t x = 0; x < W; x++)
                    r.starPixels += Sum(g_lit[(size_t)y * W + x]) > 360;
            r.groundShot = refshot_Check(g_lit, W, H, kGround, "night_flare", 40);
            r.haloShot = refshot_Check(g_lit, W, H, kHalo, "night_glow", 40);
        }
    }
    if (f == kFlareOff) light_SetIntensity(g_flare, 0.0f);
    if (f == kNoFlare) g_noFlare = gamerun_ReadFrame(W, H);
    if (f == kLampOff) light_SetIntensity(g_lamp, 0.0f);
    if (f == kNoLamp && r.read && g_noFlare.size() == g_lit.size()) {
        const std::vector<uint32_t> noLamp = gamerun_ReadFrame(W, H);
        Compare(g_lit, g_noFlare, kGround, 12, &r.groundBrighter, &r.groundDarker, &r.groundRedder);
        if (noLamp.size() == g_lit.size()) {
            Compare(g_noFlare, noLamp, kHalo, 3, &r.haloBrighter, &r.haloDarker, nullptr);
            // The stars move with the frames; the dark sky between them
            // does not change.
            auto nearStar = [&](int32_t x, int32_t y) {
                for (int32_t j = y - 1; j <= y + 1; j++)
                    for (int32_t i = x - 1; i <= x + 1; i++)
                        if (Sum(g_noFlare[(size_t)j * W + i]) > 100 || Sum(noLamp[(size_t)j * W + i]) > 100)
                            return true;
                return false;
            };
            for (int32_t y = 1; y <= 100; y++)
                for (int32_t x = 1; x <= 200; x++)
                    r.outsideChanged += g_noFlare[(size_t)y * W + x] != noLamp[(size_t)y * W + x] && !nearStar(x, y);
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class NightRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(NightRun, TheFlareLightsTheGroundAndTheLampGlows)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "ianight.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "night.run"));
    ASSERT_GT(r.gameFrames, kNoLamp) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.flareLight, 1) << "the flare's model light was lit at mission start";
    EXPECT_EQ(r.lampLight, 1);
    const int32_t groundPixels = (kGround.x1 - kGround.x0 + 1) * (kGround.y1 - kGround.y0 + 1);
    EXPECT_GT(r.groundBrighter, groundPixels / 2) << "the ground round the flare is brighter with its light";
    EXPECT_GT(r.groundRedder, groundPixels / 2) << "and redder: the flare burns red";
    EXPECT_EQ(r.groundDarker, 0);
    const int32_t haloPixels = (kHalo.x1 - kHalo.x0 + 1) * (kHalo.y1 - kHalo.y0 + 1);
    EXPECT_GT(r.haloBrighter, haloPixels / 3) << "the lamp's glow lightens the sky round its head";
    EXPECT_EQ(r.haloDarker, 0);
    EXPECT_EQ(r.outsideChanged, 0) << "the sky far from the lamp is the same";
    EXPECT_GT(r.starPixels, 10) << "the night sky shows its stars";
    EXPECT_EQ(r.groundShot.found, 1);
    EXPECT_LE(r.groundShot.differing, r.groundShot.pixels / 50);
    EXPECT_EQ(r.haloShot.found, 1);
    EXPECT_LE(r.haloShot.differing, r.haloShot.pixels / 50);
}

} // namespace
