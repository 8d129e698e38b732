// The respawn screen of a hosted network game, through the game's own entry:
// the starter mission hosted on this machine with the host playing; the
// host's body falls (its hit points run out). The death overlay tells how to
// respawn ("Press Space to respawn"), its countdown falls a second at a time
// to 0, and Space, pressed as the window system delivers it, then brings the
// body back, seen again through the camera the host chose.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "mp/client.h"
#include "mp/server.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "world/dcb.h"

namespace {

enum
{
    kFallAt = 90, // game frames
    kSeconds = 12, // samples of the countdown, one a second
    kText = 64,
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t net, fell, deadAt;
    int32_t waits[kSeconds]; // the countdown a second apart from the fall on
    char hint[kText]; // the overlay's respawn line
    int32_t spaceAt; // game frame Space went down (0: never)
    int32_t backAt; // game frame the body lived again
    int32_t hitPointsBack;
    // The follow camera while the body lay dead, and just after it is back.
    int32_t deadMode, deadDistance, backMode, backDistance, chosenMode;
    uint32_t backYawOffset;
};

RunResult g_run;
int32_t g_quitFrom;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Dcb* body = LocalPlayer.body;
    if (f == 1) g_run.net = NetGame;
    if (f == kFallAt && body) {
        body->hit_points = 0;
        g_run.fell = 1;
    }
    if (g_run.fell && !g_run.deadAt && !player_IsAlive()) {
        g_run.deadAt = f;
        str_Copy(g_run.hint, sizeof g_run.hint, text_GameString("Overlays", "ZEDEDUV_RESPAWN"));
    }
    if (g_run.deadAt && !g_run.spaceAt) {
        const int32_t since = f - g_run.deadAt;
        if (since % 62 == 1 && since / 62 < kSeconds) g_run.waits[since / 62] = client_GetRespawnDelay();
        // Once the wait is over, and a second later, Space.
        if (since > 62 && client_GetRespawnDelay() == 0 && since % 62 == 30) {
            g_run.spaceAt = f;
            gamerun_Key(PLAT_SC_SPACE, 1);
        }
    }
    if (g_run.spaceAt && f == g_run.spaceAt + 2) gamerun_Key(PLAT_SC_SPACE, 0);
    if (g_run.spaceAt && f == g_run.spaceAt) {
        g_run.deadMode = FollowCamState.mode;
        g_run.deadDistance = FollowCamState.distance;
    }
    if (g_run.backAt && f == g_run.backAt + 2) {
        g_run.backMode = FollowCamState.mode;
        g_run.backDistance = FollowCamState.distance;
        g_run.backYawOffset = FollowCamState.yawOffset;
        g_run.chosenMode = LocalPlayer.chosenCamMode;
    }
    if (g_run.spaceAt && !g_run.backAt && player_IsAlive() && body && body->hit_points > 0) {
        g_run.backAt = f;
        g_run.hitPointsBack = body->hit_points;
    }
    if (!g_quitFrom && (f == 2400 || (g_run.backAt && f == g_run.backAt + 10))) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class RespawnRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(RespawnRun, TheDeathOverlaySaysHowToRespawnCountsDownAndSpaceRespawns)
{
    RunResult r = {};
    // Drawn: the frame chooses the camera.
    gamerun_UseOpenGl(6);
    gamerun_StepHook = gamerun_HostStep;
    const bool ran = gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "respawn.run");
    gamerun_StepHook = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_EQ(r.net, 1) << "the mission was not hosted";
    ASSERT_EQ(r.fell, 1);
    ASSERT_GT(r.deadAt, 0) << "the body did not die";
    EXPECT_NE(strstr(r.hint, "Space"), nullptr) << "the respawn line: \"" << r.hint << "\"";

    // Died within 620 frames of the spawn: a wait of 3 seconds, counted down
    // a second at a time, never standing still while above 0.
    EXPECT_EQ(r.waits[0], 3);
    int32_t last = r.waits[0], zeroAt = -1;
    for (int32_t i = 1; i < kSeconds && zeroAt < 0; i++) {
        EXPECT_LT(r.waits[i], last) << "second " << i << ": the countdown stood still";
        last = r.waits[i];
        if (last == 0) zeroAt = i;
    }
    EXPECT_GE(zeroAt, 2) << "the countdown ran out too soon";
    EXPECT_LE(zeroAt, 4) << "the countdown did not reach 0";

    ASSERT_GT(r.spaceAt, 0) << "the wait never ended";
    ASSERT_GT(r.backAt, 0) << "Space did not respawn the body";
    EXPECT_LT(r.backAt - r.spaceAt, 62) << "the respawn took over a second";
    EXPECT_GT(r.hitPointsBack, 0);
    // The dead body was circled from afar; back, the host sees through the
    // camera he chose, unzoomed and not turned.
    EXPECT_EQ(r.deadMode, TRACKCAM_CIRCLE);
    EXPECT_GT(r.deadDistance, 0x10000);
    EXPECT_EQ(r.backMode, r.chosenMode);
    EXPECT_EQ(r.backDistance, 0x10000);
    EXPECT_EQ(r.backYawOffset, 0u);
}

} // namespace
