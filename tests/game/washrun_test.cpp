// Rotor downwash in the running game: "Rotor Wash" (iawash.bms) starts
// headless from WinMain; its helicopter spins its rotor up on the grass 70
// units east of the player, then flies marker path 1 from there, low over the three clumps of reeds ahead of him, to 70
// units west. Every frame the child reads the sway angles the reeds' draw
// gives their tops (the push of the downwash at the clump, turned into
// angles): at rest while the helicopter is still far off, swaying while it
// passes over them, and back at rest once it has gone on. A second run draws
// on the OpenGL device at 1024 x 768 with the helicopter set down just east
// of the reeds: the clumps' picture changes from frame to frame while it
// blows over them and is kept as a reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "ai/aiveh.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/fx.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tgrp.h"
#include "world/tick.h"

namespace {

const int32_t kReeds = 3;
// Its rotor spins up on the grass for 1153 to 1537 frames; then it climbs
// onto its path and passes x = -40 about 1000 frames later.
const int32_t kQuit = 3200;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t reeds, heli, volumes;
    int32_t firstHeliX; // units
    int32_t westHeliX; // the farthest west it came
    int32_t restFar; // frames with the helicopter over 50 units off, before it came
    int32_t swayFar; // of those, frames a clump swayed
    int32_t near; // frames with it within 10 units across of the first clump
    int32_t pushNear; // of those, frames the downwash pushed every clump
    int32_t swayNear; // of those, frames every clump swayed (a frame on the
                      // swing's turn may give 0)
    int32_t maxAngle; // the largest sway angle seen (1/65536 of a turn)
    int32_t restAfter, swayAfter; // the same after it went on west
    int32_t swayChanges; // frames the first clump's angle differed from the frame before
};

RunResult g_run;

Dcb* Heli()
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == 2050) return &MItems[i];
    return nullptr;
}

bool IsReeds(const Dcb& o)
{
    return o.type_index != 0 && o.def && o.def->id == 3002;
}

// The clump's sway angles this tick, as its draw takes them.
int32_t SwayOf(const Dcb& o, int32_t* first, int32_t* pushed)
{
    const FixedVec at = { o.place.x, o.place.y, o.place.z + 2 * 0x10000 };
    const int32_t push = fx_DownwashAt(&at, nullptr);
    *pushed += push > 0;
    int32_t angles[3] = {};
    if (push > 0) {
        const uint32_t g = WorldTick.tickCount + (uint32_t)(o.place.x >> 14) + (uint32_t)(o.place.y >> 14)
            + (uint32_t)(o.place.z >> 14);
        tgrp_SwayAngles(push, g, angles);
    }
    if (first) *first = angles[0];
    return std::max(std::abs(angles[0]), std::max(std::abs(angles[1]), std::abs(angles[2])));
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    const Dcb* reeds[kReeds] = {};
    int32_t n = 0;
    for (int32_t i = 0; i < DItemCount && n < kReeds; i++)
        if (IsReeds(DItems[i])) reeds[n++] = &DItems[i];
    const Dcb* heli = Heli();
    r.reeds = n;
    r.heli = heli != nullptr;
    r.volumes = DownwashCount;
    if (heli && n == kReeds) {
        const int32_t x = heli->place.x >> 16;
        if (f == 1) r.firstHeliX = x;
        const int64_t across = std::llabs((int64_t)heli->place.x - reeds[0]->place.x) >> 16;
        const bool coming = heli->velocity.x < 0 || f == 1;
        int32_t swaying = 0, angle0 = 0, pushed = 0;
        for (const Dcb* o : reeds) {
            int32_t a0 = 0;
            const int32_t a = SwayOf(*o, &a0, &pushed);
            if (o == reeds[0]) angle0 = a0;
            swaying += a > 0;
            r.maxAngle = std::max(r.maxAngle, a);
        }
        static int32_t lastAngle0;
        if (across < 10 && angle0 != lastAngle0) r.swayChanges++;
        lastAngle0 = angle0;
        if (across > 50 && coming && x > 0) {
            r.restFar++;
            r.swayFar += swaying > 0 || pushed > 0;
        }
        if (across < 10) {
            r.near++;
            r.pushNear += pushed == kReeds;
            r.swayNear += swaying == kReeds;
        }
        if (across > 50 && x < 0) {
            r.restAfter++;
            r.swayAfter += swaying > 0 || pushed > 0;
        }
        r.westHeliX = f == 1 ? x : std::min(r.westHeliX, x);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 2000);
}

// The drawn run: the reeds at rest, then with the helicopter 4 units east
// of them (its path takes it on west over them).
const int32_t kRest = 10, kMoved = 11, kSway = 40, kDrawnQuit = 50;
const int32_t W = 1024, H = 768;
const RefShotRect kClumps = { 340, 500, 640, 700 }; // the three clumps, below the helicopter

struct DrawnResult
{
    int32_t gameFrames, menuFrames;
    int32_t read, swaying;
    int32_t restToSway; // clump pixels that differ between the rest and the swaying frame
    int32_t swayToNext; // and between two swaying frames
    RefShot shot;
};
DrawnResult g_drawn;
std::vector<uint32_t> g_rest, g_swayFrame;

void DrawnFrame()
{
    if (!gamerun_InMission(g_drawn.gameFrames, &g_drawn.menuFrames)) return;
    const int32_t f = ++g_drawn.gameFrames;
    DrawnResult& r = g_drawn;
    if (Dcb* body = LocalPlayer.body) {
        body->place.yaw = 0; // east, at the reeds
        body->place.pitch = 0x08000000; // 11 degrees up, the helicopter in view
    }
    Dcb* heli = Heli();
    int32_t w = 0, h = 0;
    if (f == kRest) g_rest = gamerun_ReadBackBuffer(&w, &h);
    if (f == kMoved && heli) {
        // Over the reeds at the path's height, its rotor at full speed.
        heli->place.x = 18 << 16;
        heli->place.z = 58 << 16;
        aiveh_Rotor(heli)->speed = AIVEH_ROTOR_FULL;
    }
    if (f == kSway || f == kSway + 1) {
        std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H && g_rest.size() == px.size();
        if (r.read && f == kSway) {
            const FixedVec at = { DItems[0].place.x, DItems[0].place.y, DItems[0].place.z + 2 * 0x10000 };
            r.swaying = fx_DownwashAt(&at, nullptr) > 0;
            r.restToSway = refshot_CountChanged(g_rest, px, W, kClumps, 0);
            r.shot = refshot_Check(px, W, H, kClumps, "wash_reeds", 48);
            g_swayFrame = px;
        }
        if (r.read && f == kSway + 1 && g_swayFrame.size() == px.size())
            r.swayToNext = refshot_CountChanged(g_swayFrame, px, W, kClumps, 0);
    }
    gamerun_QuitMission(f, kDrawnQuit);
    gamerun_QuitMission(f, 3000);
}

class WashRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(WashRun, TheReedsSwayWhileTheHelicopterPassesOverThem)
{
    gamerun_Mission = "iawash.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "wash.run"));
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.reeds, kReeds) << "the mission places three clumps of reeds";
    ASSERT_EQ(r.heli, 1) << "and a helicopter";
    EXPECT_EQ(r.volumes, 1) << "the helicopter keeps one downwash volume";
    EXPECT_GT(r.firstHeliX, 60) << "it starts east of the reeds";
    EXPECT_LT(r.westHeliX, -40) << "and flies its path west past them";

    EXPECT_GT(r.restFar, 5) << "frames before the helicopter came near";
    EXPECT_EQ(r.swayFar, 0) << "the reeds stand still while it is far off";
    EXPECT_GT(r.near, 80) << "about 160 frames within 10 units across";
    EXPECT_EQ(r.pushNear, r.near) << "the downwash reaches every clump while it is over them";
    EXPECT_GT(r.swayNear, r.near * 9 / 10) << "and every clump sways";
    EXPECT_GT(r.maxAngle, 100) << "a sway of more than half a degree";
    EXPECT_GT(r.swayChanges, r.near / 2) << "the tops move from frame to frame";
    EXPECT_GT(r.restAfter, 5) << "frames after it went on";
    EXPECT_EQ(r.swayAfter, 0) << "the reeds come back to rest";
}

TEST_F(WashRun, TheSwayingReedsAreDrawn)
{
    gamerun_Mission = "iawash.bms";
    gamerun_UseOpenGl(6);
    DrawnResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, DrawnFrame, g_drawn, &r, "washdrawn.run"));
    ASSERT_GT(r.gameFrames, kDrawnQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.swaying, 1) << "the helicopter's downwash reaches the first clump";
    EXPECT_GT(r.restToSway, 40) << "the tops lean away from where they stood";
    EXPECT_GT(r.swayToNext, 10) << "and move from frame to frame";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
}

} // namespace
