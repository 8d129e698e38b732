// A crate of the starter mission destroyed in the running game: the whole
// game starts headless from WinMain on the starter mission; once the mission
// runs, the test moves the crate 10.0 above a dry spot of the terrain and
// takes its hit points as a hit does (hit points 0, then the hit event).
// The world tick then kills it, starts its death on the next call, throws
// the three loose nodes of its husk as debris, and lets the wreck fall 334 a
// tick until it rests on the terrain with a scorch mark under it.
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
enum
{
    FALL_TICKS = 24
};

struct RunResult
{
    int32_t gameFrames;
    int32_t found; // the crate and a dry spot for it
    int32_t x, y, ground, water;
    int32_t killedFlags; // after the hit
    int32_t deathFrame; // first frame the wreck moves
    uint32_t deathFlags;
    uint32_t brokenParts;
    int32_t pieces; // debris pieces in flight after the death started
    int32_t pieceNodes; // OR of 1 << node
    int32_t z[FALL_TICKS], vz[FALL_TICKS]; // the first ticks of the fall
    uint32_t tick[FALL_TICKS]; // the world tick of each record
    int32_t falls; // ticks recorded
    int32_t landed; // the wreck's move ended
    int32_t restZ;
    int32_t scorches; // kind 7 marks under the crate
    int32_t stillThere; // the crate stays in the world as a husk
    int32_t menuFrames;
};

RunResult g_run;
Dcb* g_crate;
int32_t g_quitFrom;

Dcb* FindCrate()
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].def && MItems[i].def->id == 2001) return &MItems[i]; // SupplyCrate
    return nullptr;
}

// A dry cell away from the mission's other things.
bool DrySpot(int32_t* x, int32_t* y)
{
    for (int32_t r = 60; r < 400; r += 20)
        for (int32_t a = -r; a <= r; a += 20) {
            const int32_t px = a * U, py = r * U;
            if (polytrn_HeightAtSmooth(px, py) > EnvSettings.waterHeight + 2 * U) {
                *x = px;
                *y = py;
                return true;
            }
        }
    return false;
}

void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (g_run.gameFrames > 0 && StateStack.current == &MainMenuState && ++g_run.menuFrames == 3)
            frontend_RequestQuit();
        return;
    }
    RunResult& r = g_run;
    const int32_t f = ++r.gameFrames;
    // What the last frame's update asked of the terrain's scorch marks.
    if (g_crate && r.deathFrame) {
        char mark[64];
        str_Format(mark, sizeof mark, "polytrn_AddScorchByKind %d %d 7", (int)r.x, (int)r.y);
        r.scorches += svclog_CountPrefix(mark);
    }
    svclog_Clear();
    if (f == 3) {
        g_crate = FindCrate();
        r.water = EnvSettings.waterHeight;
        r.ground = polytrn_HeightAtSmooth(0, 0);
        r.x = MItemCount;
        int32_t x = 0, y = 0;
        if (g_crate && DrySpot(&x, &y)) {
            r.found = 1;
            r.x = x;
            r.y = y;
            r.ground = polytrn_HeightAtSmooth(x, y);
            r.water = EnvSettings.waterHeight;
            g_crate->place.x = x;
            g_crate->place.y = y;
            g_crate->place.z = r.ground + 10 * U;
            g_crate->velocity = FixedVec {};
            g_crate->hit_points = 0;
            if (g_crate->event_handler) g_crate->event_handler(g_crate, DCBEV_HIT, 0);
            r.killedFlags = (int32_t)g_crate->flags;
        } else {
            g_crate = nullptr;
        }
    }
    if (g_crate && f > 3 && !r.landed) {
        if (!r.deathFrame && g_crate->move_fn == destruct_TickWreck) {
            r.deathFrame = f;
            r.deathFlags = g_crate->flags;
            r.brokenParts = g_crate->broken_parts;
            for (const DebrisPiece& p : DebrisPieces)
                if (p.model && p.move) {
                    r.pieces++;
                    r.pieceNodes |= 1 << p.node;
                }
        }
        // A frame runs no update now and then: one record a world tick.
        if (r.deathFrame && r.falls < FALL_TICKS && (r.falls == 0 || r.tick[r.falls - 1] != WorldTick.tickCount)) {
            r.tick[r.falls] = WorldTick.tickCount;
            r.z[r.falls] = g_crate->place.z;
            r.vz[r.falls] = g_crate->velocity.z;
            r.falls++;
        }
        if (r.deathFrame && g_crate->move_fn == nullptr) {
            r.landed = f;
            r.restZ = g_crate->place.z;
        }
    }
    if (!g_quitFrom && (f == 600 || (r.landed && f == r.landed + 5))) {
        r.stillThere = g_crate && g_crate->type_index != 0 && (g_crate->flags & DCB_HUSK);
        g_quitFrom = f;
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 3000);
}

class DestructRun : public GameRunTest
{
};

TEST_F(DestructRun, ADestroyedCrateThrowsItsDebrisAndFallsAsAWreckOntoTheTerrain)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "destruct.run"));
    ASSERT_GE(r.gameFrames, 3) << "the mission did not run";
    ASSERT_EQ(r.found, 1) << "no crate, or no dry ground for it; moving objects " << r.x << ", water "
                          << r.water << ", ground at the origin " << r.ground;
    EXPECT_EQ(r.killedFlags & DCB_NOT_ALIVE, DCB_NOT_ALIVE) << "the hit killed it";
    ASSERT_GT(r.deathFrame, 0) << "its death never started";
    EXPECT_EQ(r.deathFlags & (DCB_NOT_ALIVE | DCB_HUSK), (uint32_t)(DCB_NOT_ALIVE | DCB_HUSK));
    // The husk's nodes 1 to 3 (lid and two planks) fly off.
    EXPECT_EQ(r.brokenParts, 0xEu);
    EXPECT_EQ(r.pieces, 3);
    EXPECT_EQ(r.pieceNodes, 0xE);
    // Each tick the wreck moves by its speed and falls 334 faster.
    ASSERT_GE(r.falls, 4);
    int32_t checked = 0;
    for (int32_t i = 1; i < r.falls && r.z[i] > r.ground; i++) {
        if (r.tick[i] != r.tick[i - 1] + 1) continue;
        checked++;
        EXPECT_EQ(r.vz[i] - r.vz[i - 1], -334) << "tick " << i;
        EXPECT_EQ(r.z[i] - r.z[i - 1], r.vz[i - 1] - 334) << "tick " << i;
    }
    EXPECT_GE(checked, 3);
    ASSERT_GT(r.landed, 0) << "the wreck never came to rest";
    EXPECT_EQ(r.restZ, r.ground) << "the crate's husk reaches down to its origin";
    EXPECT_EQ(r.scorches, 1);
    EXPECT_EQ(r.stillThere, 1);
}

} // namespace
