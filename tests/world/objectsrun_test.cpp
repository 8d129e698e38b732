// The starter mission's lift and a saved game, as a player runs them: the
// whole game starts headless from WinMain on the starter mission.
//
// Lift: the player's body is let go above the mission's lift platform, lands
// on it, and rides it up 8.0 at 1/64 a tick (512 ticks, about 8.3 s).
// Save: the body stands somewhere with some hit points, F5 saves (3 of 3
// saves left: slot 1, "0starter1.bmx", with its ".nfo" list beside it), the
// body is moved and hurt, the save is loaded (the mission restarts in place)
// and the body is back where it was with the hit points it had.
//
// Bodies are not yet put at spawn points (the body waits inactive at the
// origin), so each run stands the body up as a spawn would. The whole game
// runs once a process: each run is a forked child (a death test that exits
// 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/gamestate.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/mprim.h"
#include "world/objutil.h"
#include "world/saverq.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

// ---- the lift ----

struct LiftRun
{
    int32_t gameFrames, menuFrames;
    int32_t liftFound, bodyFound, liftOnGround;
    int32_t landedOnLift, landedFeet, liftTop0;
    int32_t startZ, topZ, bodyFeetTop, bodyOnLiftTop;
    int32_t ticksToTop; // 0: never got there
};

LiftRun g_lift;
int32_t g_quitFrom, g_dropFrame, g_rideFrame;
Dcb* g_liftObj;

void LiftFrame()
{
    if (!gamerun_InMission(g_lift.gameFrames, &g_lift.menuFrames)) return;
    const int32_t f = ++g_lift.gameFrames;
    Dcb* body = LocalPlayer.body;
    if (f == 3) {
        g_liftObj = dcb_FindById(103);
        g_lift.liftFound = g_liftObj && g_liftObj->model && g_liftObj->move_fn == lift_Move;
        g_lift.bodyFound = body != nullptr;
        if (g_lift.liftFound && body) {
            const int32_t ground = polytrn_HeightAtSmooth(g_liftObj->place.x, g_liftObj->place.y);
            g_lift.liftOnGround
                = g_liftObj->place.z >= ground - U / 4 && g_liftObj->place.z <= ground + U / 4;
            g_lift.startZ = g_liftObj->place.z;
            // Let go a unit above the platform's top (0.25 thick).
            body->place = { g_liftObj->place.x, g_liftObj->place.y,
                g_liftObj->place.z + U / 4 + U + ORG_ROOT_HEIGHT, 0, 0, 0 };
            body->prev_place = body->place;
            body->velocity = { 0, 0, 0 };
            body->flags &= ~DCB_INACTIVE;
            world_RebuildNearLists();
            g_dropFrame = f;
        }
    }
    if (g_dropFrame && body && g_liftObj) {
        // Landed: the lift starts up under him at once, so his feet are
        // checked against the platform's top as it then stands.
        if (!g_rideFrame && body->support == g_liftObj) {
            g_rideFrame = f;
            g_lift.landedOnLift = 1;
            g_lift.landedFeet = body->place.z - ORG_ROOT_HEIGHT;
            g_lift.liftTop0 = g_liftObj->place.z + U / 4;
        }
        if (g_rideFrame && !g_lift.ticksToTop && g_liftObj->class_words_a[0] >= LIFT_TOP)
            g_lift.ticksToTop = f - g_rideFrame;
        if (g_lift.ticksToTop && f == g_rideFrame + g_lift.ticksToTop + 31) {
            g_lift.topZ = g_liftObj->place.z;
            g_lift.bodyFeetTop = body->place.z - ORG_ROOT_HEIGHT;
            g_lift.bodyOnLiftTop = body->support == g_liftObj;
            if (!g_quitFrom) g_quitFrom = f;
        }
    }
    if (!g_quitFrom && f == 1200) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class ObjectsRun : public GameRunTest
{
};

TEST_F(ObjectsRun, APlayerOnTheLiftRisesEightUnitsInAboutEightSeconds)
{
    LiftRun r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, LiftFrame, g_lift, &r, "lift.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    ASSERT_EQ(r.liftFound, 1) << "the starter mission has a lift (id 103) with a model and the lift mover";
    ASSERT_EQ(r.bodyFound, 1);
    EXPECT_EQ(r.liftOnGround, 1) << "the mission stands the lift on the terrain";
    ASSERT_EQ(r.landedOnLift, 1) << "the body lands on the platform";
    EXPECT_NEAR(r.landedFeet, r.liftTop0, U / 16);
    // 8.0 at 1/64 a tick: 512 ticks, 8.26 s at 62 a second.
    ASSERT_GT(r.ticksToTop, 0) << "the lift never reached its top";
    EXPECT_NEAR(r.ticksToTop, 512, 8);
    EXPECT_EQ(r.topZ - r.startZ, 8 * U) << "stopped 8.0 above its start";
    EXPECT_NEAR(r.bodyFeetTop, r.topZ + U / 4, U / 16) << "the rider stands on the top";
    EXPECT_EQ(r.bodyOnLiftTop, 1);
}

// ---- a saved game ----

struct SaveRun
{
    int32_t gameFrames, menuFrames;
    int32_t bodyFound, savesAllowed, savesLeftBefore, savesLeftAfter;
    int32_t saveFile, nfoFile;
    int32_t savedX, savedY, savedZ, savedHp;
    int32_t movedX, movedHp;
    int32_t restarted;
    int32_t loadedX, loadedY, loadedZ, loadedHp;
};

SaveRun g_save;
int32_t g_loadFrame;

void SaveFrame()
{
    if (!gamerun_InMission(g_save.gameFrames, &g_save.menuFrames)) return;
    const int32_t f = ++g_save.gameFrames;
    Dcb* body = LocalPlayer.body;
    if (f == 3) {
        g_save.bodyFound = body != nullptr;
        g_save.savesAllowed = SavesAllowed;
        if (body) {
            const int32_t x = 6 * U, y = 4 * U;
            body->place = { x, y, polytrn_HeightAtSmooth(x, y) + ORG_ROOT_HEIGHT, 0, 0, 0 };
            body->prev_place = body->place;
            body->flags &= ~DCB_INACTIVE;
            world_RebuildNearLists();
        }
    }
    if (body && f == 70) {
        body->hit_points = 77;
        g_save.savedX = body->place.x;
        g_save.savedY = body->place.y;
        g_save.savedZ = body->place.z;
        g_save.savedHp = body->hit_points;
        g_save.savesLeftBefore = SavesLeft;
        gamerun_Key(PLAT_SC_F1 + 4, 1);
    }
    if (f == 71) gamerun_Key(PLAT_SC_F1 + 4, 0);
    if (body && f == 80) {
        g_save.savesLeftAfter = SavesLeft;
        g_save.saveFile = std::filesystem::is_regular_file("0starter1.bmx");
        g_save.nfoFile = std::filesystem::is_regular_file("0starter1.nfo");
        body->place.x += 5 * U;
        body->prev_place = body->place;
        body->hit_points = 20;
        g_save.movedX = body->place.x;
        g_save.movedHp = body->hit_points;
    }
    if (f == 90) {
        save_RequestLoadFile("0starter1.bmx");
        g_loadFrame = f;
    }
    // The restart in place runs within the next updates; what the body is
    // then is what the load made of it.
    if (g_loadFrame && f == g_loadFrame + 20 && body) {
        g_save.restarted = MissionEndCode == 0;
        g_save.loadedX = body->place.x;
        g_save.loadedY = body->place.y;
        g_save.loadedZ = body->place.z;
        g_save.loadedHp = body->hit_points;
        if (!g_quitFrom) g_quitFrom = f;
    }
    if (!g_quitFrom && f == 600) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

TEST_F(ObjectsRun, ALoadedGamePutsThePlayerBackWhereHeSavedWithHisHitPoints)
{
    g_quitFrom = 0;
    SaveRun r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, SaveFrame, g_save, &r, "save.run"));
    ASSERT_GE(r.gameFrames, 100) << "the mission did not run";
    ASSERT_EQ(r.bodyFound, 1);
    EXPECT_EQ(r.savesAllowed, 3) << "the starter mission allows three saves";
    EXPECT_EQ(r.savesLeftBefore, 3);
    EXPECT_EQ(r.savesLeftAfter, 2);
    EXPECT_EQ(r.saveFile, 1) << "3 of 3 saves left: slot 1";
    EXPECT_EQ(r.nfoFile, 1) << "the object list beside the save";
    EXPECT_NE(r.movedX, r.savedX);
    EXPECT_EQ(r.restarted, 1) << "the load restarted the mission in place";
    EXPECT_EQ(r.loadedX, r.savedX);
    EXPECT_EQ(r.loadedY, r.savedY);
    EXPECT_EQ(r.loadedZ, r.savedZ);
    EXPECT_EQ(r.loadedHp, 77);
}

} // namespace
