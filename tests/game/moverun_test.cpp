// Gravity and a body's collision in the starter mission, as a player runs it:
// the whole game starts headless from WinMain; in the "Game Loop" state a
// crate let go 10.0 above a flat patch of the starter terrain comes to rest
// on it after 1.40 to 1.50 seconds of game time, and the player's body, put
// in front of a wall and walking at it for 3 seconds on the forward key,
// stops short of it.
//
// The mission places no crate and no wall with a model, and bodies are not
// yet put at spawn points (the body waits inactive at the origin), so the run
// adds both objects itself, gives the wall a box model written by our model
// writer, and stands the body up in front of the wall as a spawn would.
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "platform/testing.h"
#include "render/models/gpmfile.h"
#include "soldiers/org.h"
#include "soldiers/playertick.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

struct RunResult
{
    int32_t gameFrames;
    int32_t flatFound;
    int32_t ground; // the terrain under the patch
    int32_t crateReleased, crateRested; // update counts
    int32_t crateZ;
    int32_t crateFalling; // still on the fall at the end
    int32_t bodyMoveIsPlayerTick;
    int32_t wallFace; // x of the wall's near face
    int32_t bodyStartX, bodyStartY, bodyEndX, bodyEndY, bodyMaxX;
    int32_t bodyZ;
    int32_t walkFrames;
    int32_t menuFrames;
};

RunResult g_run;
Dcb* g_crate;
Dcb* g_wall;
ModelResource g_wallModel;
ByteBuffer g_wallFile;
int32_t g_walkStart;
int32_t g_quitFrom;

// A wall 1 unit thick (x 0..1), 10 wide and 4 high: the collision box of
// the mesh's bounds.
bool WallModel()
{
    const float lo[3] = { 0, -5, 0 }, hi[3] = { 1, 5, 4 };
    return worldtest_BoxModel(&g_wallFile, &g_wallModel, lo, hi) == 0 && g_wallModel.header.collision;
}

void SetUpWorld()
{
    int32_t cx, cy, h;
    if (!gamerun_FindFlat(&cx, &cy, &h)) return;
    g_run.flatFound = 1;
    g_run.ground = h;
    // The crate 8 units to the side of the walk.
    g_crate = gamerun_Place(MItems, DCB_MITEMS, &MItemCount, 2001, cx, cy + 8 * U, h + 10 * U);
    if (g_crate) {
        g_crate->move_fn = move_Fall;
        g_run.crateReleased = GameLoopValues.updateCounter;
    }
    // The wall's near face 3 units ahead of the body; the body faces it.
    if (!WallModel()) return;
    g_wall = gamerun_Place(DItems, DCB_DITEMS, &DItemCount, 4001, cx + 3 * U, cy, h);
    if (!g_wall) return;
    g_wall->model = &g_wallModel.header;
    g_wall->radius = 6 * U;
    g_run.wallFace = g_wall->place.x;
    Dcb* body = LocalPlayer.body;
    if (!body) return;
    g_run.bodyMoveIsPlayerTick = body->move_fn == org_PlayerTick;
    body->place = { cx, cy, h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->flags &= ~DCB_INACTIVE;
    g_run.bodyStartX = body->place.x;
    g_run.bodyStartY = body->place.y;
    g_run.bodyMaxX = body->place.x;
    world_RebuildNearLists();
}

void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (g_run.gameFrames > 0 && StateStack.current == &MainMenuState && ++g_run.menuFrames == 3)
            frontend_RequestQuit();
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    if (f == 3) SetUpWorld();
    if (g_crate && g_crate->move_fn == move_Fall) g_run.crateRested = GameLoopValues.updateCounter + 1;
    if (g_crate) {
        g_run.crateZ = g_crate->place.z;
        g_run.crateFalling = g_crate->move_fn == move_Fall;
    }
    Dcb* body = LocalPlayer.body;
    if (f == 4 && g_wall) {
        gamerun_Key(PLAT_SC_UP, 1);
        g_walkStart = GameLoopValues.updateCounter;
    }
    if (f > 4 && g_walkStart && body) {
        if (body->place.x > g_run.bodyMaxX) g_run.bodyMaxX = body->place.x;
        // 3 seconds of updates of 16 ms.
        if (GameLoopValues.updateCounter - g_walkStart >= 3000 / 16) {
            gamerun_Key(PLAT_SC_UP, 0);
            g_run.walkFrames = GameLoopValues.updateCounter - g_walkStart;
            g_run.bodyEndX = body->place.x;
            g_run.bodyEndY = body->place.y;
            g_run.bodyZ = body->place.z;
            g_walkStart = 0;
            g_quitFrom = f;
        }
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 1000);
}

class MoveRun : public GameRunTest
{
};

TEST_F(MoveRun, ACrateFallsToRestAndAPlayerWalkingIntoAWallStopsShortOfIt)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "move.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    ASSERT_EQ(r.flatFound, 1) << "no flat patch on the starter terrain";

    // 10.0 units: 90 ticks of 16 ms (z after n ticks is 10.0 - 167 n (n - 1) / 2).
    EXPECT_EQ(r.crateFalling, 0);
    EXPECT_EQ(r.crateZ, r.ground);
    const double seconds = (r.crateRested - r.crateReleased) * 0.016;
    EXPECT_GE(seconds, 1.40);
    EXPECT_LE(seconds, 1.50);

    EXPECT_EQ(r.bodyMoveIsPlayerTick, 1);
    EXPECT_GE(r.walkFrames, 187);
    // It walked most of the 3 units to the wall, never into it, and stands
    // its lower sphere's radius (0.5) short of the face, give or take a push.
    EXPECT_GT(r.bodyEndX - r.bodyStartX, 2 * U);
    EXPECT_LT(r.bodyMaxX, r.wallFace - 3 * U / 8);
    EXPECT_GT(r.bodyEndX, r.wallFace - 5 * U / 8);
    EXPECT_NEAR(r.bodyEndY, r.bodyStartY, U / 16); // straight ahead
    EXPECT_NEAR(r.bodyZ, r.ground + ORG_ROOT_HEIGHT, U / 16);
}

} // namespace
