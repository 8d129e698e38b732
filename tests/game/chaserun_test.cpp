// The chase camera in the starter mission, as a player runs it: the whole
// game starts headless from WinMain; in the "Game Loop" state the player's
// body stands with a wall 2 units behind it, the camera follows it in the
// chase view 3 units back, and a recorded key sequence walks the body
// backwards into the wall and holds it there. Every frame the game's own
// line-of-sight query is asked whether the wall stands between the camera
// and the body: it never may.
//
// The mission places no wall with a model and bodies are not yet put at
// spawn points (the body waits inactive at the origin), so the run adds the
// wall itself, gives it a box model written by our model writer, stands the
// body up in front of it as a spawn would (which resets the camera), and
// then chooses the chase view and its distance as the view and zoom keys do.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/bytebuf.h"
#include "mission/mission.h"
#include "platform/testing.h"
#include "render/models/gpmfile.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/sight.h"
#include "world/tick.h"

namespace {

// The frame the player began to leave the mission on (0: not yet).
int32_t g_quitFrom;

const int32_t U = 65536;
const int32_t SETUP_FRAME = 3;

// The recorded input: frames after the set-up and the key going down or up.
struct KeyEvent
{
    int32_t frame;
    int scancode;
    int down;
};
const KeyEvent kInput[] = {
    { 2, PLAT_SC_DOWN, 1 }, // back away from the facing direction, into the wall
    { 2 + 4000 / 16, PLAT_SC_DOWN, 0 }, // after 4 seconds
};

struct RunResult
{
    int32_t gameFrames;
    int32_t flatFound;
    int32_t wallPlaced;
    int32_t framesChecked;
    int32_t blockedFrames; // frames whose camera could not see the body
    int32_t firstBlocked; // frame number of the first, 0 none
    int32_t chaseFrames; // frames in mode 1 with the body as target
    int32_t wallFace; // x of the wall's near face
    int32_t bodyStartX, bodyMinX, bodyEndX;
    int32_t cameraMinX; // the camera's nearest approach to the wall
    int32_t closestPull; // the smallest camera-to-body distance seen (x, y), 16.16
    int32_t menuFrames;
};

RunResult g_run;
Dcb* g_wall;
ModelResource g_wallModel;
ByteBuffer g_wallFile;

void SetUpWorld()
{
    int32_t cx, cy, h;
    if (!gamerun_FindFlat(&cx, &cy, &h)) return;
    g_run.flatFound = 1;
    // A wall 1 unit thick, 10 wide and 4 high, its near face 2 units behind
    // the body (which faces +x).
    const float lo[3] = { -1, -5, 0 }, hi[3] = { 0, 5, 4 };
    if (worldtest_BoxModel(&g_wallFile, &g_wallModel, lo, hi) != 0 || !g_wallModel.header.collision) return;
    g_wall = gamerun_Place(DItems, DCB_DITEMS, &DItemCount, 4001, cx - 2 * U, cy, h);
    if (!g_wall) return;
    g_wall->model = &g_wallModel.header;
    g_wall->radius = 6 * U;
    g_run.wallFace = g_wall->place.x;
    g_run.wallPlaced = 1;

    Dcb* body = LocalPlayer.body;
    if (!body) return;
    body->place = { cx, cy, h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->flags &= ~DCB_INACTIVE;
    world_RebuildNearLists();
    mission_ResetCamera(); // the spawn of the local body
    trackcam_SetTarget(body, TRACKCAM_CIRCLE); // the chase view
    FollowCamState.distance = 3 * U; // zoomed out to 3.0
    g_run.bodyStartX = g_run.bodyMinX = body->place.x;
    g_run.cameraMinX = 0x7FFFFFFF;
    g_run.closestPull = 0x7FFFFFFF;
}

// What the frame just drawn showed: the camera of that frame and the body.
void CheckView()
{
    const Dcb* body = LocalPlayer.body;
    const FollowCam_t& c = FollowCamState;
    if (!body || !g_wall) return;
    if (c.mode == TRACKCAM_CIRCLE && c.target == body) g_run.chaseFrames++;
    const FixedVec camera = { c.place.x, c.place.y, c.place.z };
    const FixedVec at = { body->place.x, body->place.y, body->place.z };
    g_run.framesChecked++;
    if (!coll_LineOfSight(nullptr, nullptr, &camera, &at, 0)) {
        g_run.blockedFrames++;
        if (!g_run.firstBlocked) g_run.firstBlocked = g_run.gameFrames;
    }
    if (body->place.x < g_run.bodyMinX) g_run.bodyMinX = body->place.x;
    g_run.bodyEndX = body->place.x;
    if (camera.x < g_run.cameraMinX) g_run.cameraMinX = camera.x;
    const int64_t dx = (int64_t)camera.x - at.x, dy = (int64_t)camera.y - at.y;
    const int64_t d = dx < 0 ? -dx : dx;
    if (dy > -U && dy < U && d < g_run.closestPull) g_run.closestPull = (int32_t)d;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    // The frame before this call placed the camera for the state set up at
    // the frame before it.
    if (f > SETUP_FRAME + 1) CheckView();
    if (f == SETUP_FRAME) SetUpWorld();
    if (f > SETUP_FRAME && g_wall)
        for (const KeyEvent& k : kInput)
            if (f == SETUP_FRAME + k.frame) gamerun_Key(k.scancode, k.down);
    // Leave 20 frames after the walk, or at the latest at frame 1000.
    if (!g_quitFrom && ((g_wall && f == SETUP_FRAME + 2 + 4000 / 16 + 20) || f == 1000)) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class ChaseRun : public GameRunTest
{
};

TEST_F(ChaseRun, WalkingBackwardsIntoAWallNeverPutsTheWallBetweenTheChaseCameraAndTheBody)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "chase.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    ASSERT_EQ(r.flatFound, 1) << "no flat patch on the starter terrain";
    ASSERT_EQ(r.wallPlaced, 1);
    ASSERT_GE(r.framesChecked, 250);
    EXPECT_GE(r.chaseFrames, r.framesChecked - 1);

    EXPECT_EQ(r.blockedFrames, 0) << "first blocked at frame " << r.firstBlocked;
    // The body backed up to the wall and stopped short of it ...
    EXPECT_LT(r.bodyMinX - r.bodyStartX, -U);
    EXPECT_GT(r.bodyMinX, r.wallFace);
    // ... and the camera, 3.0 behind at the start, came in with it and never
    // passed the wall's face.
    EXPECT_GT(r.cameraMinX, r.wallFace);
    EXPECT_LT(r.closestPull, 2 * U);
}

} // namespace
