// Standing on a crate in the starter mission, as a player runs it: the whole
// game starts headless from WinMain; in the "Game Loop" state the mission's
// supply crate is stood on the terrain, the player's body is let go a unit
// above its top and lands on it, then runs forward off it on the forward
// key and lands on the terrain.
//
// Bodies are not yet put at spawn points (the body waits inactive at the
// origin), so the run stands the body up above the crate as a spawn would.
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

// The frame the player began to leave the mission on (0: not yet).
int32_t g_quitFrom;

const int32_t U = 65536;

struct RunResult
{
    int32_t gameFrames;
    int32_t crateFound; // the mission's crate, with a model and a radius
    int32_t crateInPool, crateModel, crateRadius, bodyFound;
    int32_t crateTop;
    int32_t landedFeet, landedOnCrate, landedAirborne;
    int32_t offFeet, offGround, offOnNothing, offDistance;
    int32_t menuFrames;
};

RunResult g_run;
Dcb* g_crate;
int32_t g_dropFrame, g_walkFrame, g_startX;

// The mission's supply crate (item 2001).
Dcb* FindCrate()
{
    const int32_t type = item_IndexById(2001);
    for (int32_t i = 0; type > 0 && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index == type && MItems[i].def) return &MItems[i];
    return nullptr;
}

void SetUpWorld()
{
    g_crate = FindCrate();
    Dcb* body = LocalPlayer.body;
    g_run.crateInPool = g_crate != nullptr;
    g_run.crateModel = g_crate && g_crate->model;
    g_run.crateRadius = g_crate ? g_crate->radius : 0;
    g_run.bodyFound = body != nullptr;
    if (!g_crate || !g_crate->model || g_crate->radius <= 0 || !body) return;
    g_run.crateFound = 1;
    // The crate (a box of 1.0 standing on its origin) stands on the terrain.
    g_crate->place.z = polytrn_HeightAtSmooth(g_crate->place.x, g_crate->place.y);
    g_crate->prev_place = g_crate->place;
    move_BuildTransform(g_crate);
    g_run.crateTop = g_crate->place.z + U;
    body->place = { g_crate->place.x, g_crate->place.y, g_run.crateTop + U + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
    body->flags &= ~DCB_INACTIVE;
    g_startX = body->place.x;
    world_RebuildNearLists();
    g_dropFrame = g_run.gameFrames;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 3) SetUpWorld();
    Dcb* body = LocalPlayer.body;
    if (!g_dropFrame || !body) {
        if (!g_quitFrom && f == 600) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    // A unit's fall takes about 25 updates; a second is plenty.
    if (f == g_dropFrame + 62) {
        g_run.landedFeet = body->place.z - ORG_ROOT_HEIGHT;
        g_run.landedOnCrate = body->support == g_crate;
        g_run.landedAirborne = (body->flags & DCB_AIRBORNE) != 0;
        gamerun_Key(PLAT_SC_UP, 1);
        g_walkFrame = f;
    }
    // Running about 3.9 units a second for a second takes it off the
    // crate's half unit (a body in the air does not run: the drop off the
    // edge costs part of that second).
    if (g_walkFrame && f == g_walkFrame + 62) gamerun_Key(PLAT_SC_UP, 0);
    if (g_walkFrame && f == g_walkFrame + 62 + 62) {
        g_run.offFeet = body->place.z - ORG_ROOT_HEIGHT;
        g_run.offGround = polytrn_HeightAtSmooth(body->place.x, body->place.y);
        g_run.offOnNothing = body->support == nullptr;
        g_run.offDistance = body->place.x - g_startX;
        if (!g_quitFrom) g_quitFrom = f;
    }
    if (!g_quitFrom && f == 1000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class SupportRun : public GameRunTest
{
};

TEST_F(SupportRun, APlayerStandsOnTheCrateAndSteppingOffStandsOnTheTerrain)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "support.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    ASSERT_EQ(r.crateFound, 1) << "the starter mission has a supply crate with a model (in the pool "
                               << r.crateInPool << ", model " << r.crateModel << ", radius " << r.crateRadius
                               << ", body " << r.bodyFound << ")";

    EXPECT_NEAR(r.landedFeet, r.crateTop, U / 16) << "feet on the crate's top";
    EXPECT_EQ(r.landedOnCrate, 1) << "the crate is the platform";
    EXPECT_EQ(r.landedAirborne, 0);

    EXPECT_GT(r.offDistance, U) << "ran off the crate";
    EXPECT_NEAR(r.offFeet, r.offGround, U / 16) << "feet on the terrain";
    EXPECT_EQ(r.offOnNothing, 1) << "no platform on the terrain";
}

} // namespace
