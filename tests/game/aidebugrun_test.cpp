// The AI's debug lines in the running game: the whole game starts headless
// from WinMain on "Squad Drill" (iasquad.bms: the player and two riflemen of
// his team a few steps ahead of him), drawing on the OpenGL device at
// 1024 x 768. The riflemen follow the player; the second also keeps his
// distance to the first, which the debug display shows as a cyan arrow from
// him to the man ahead. Nothing of it shows until the player types "nodes"
// at the console (the grave key opens it); then the arrow is drawn over the
// world.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "platform/testing.h"
#include "soldiers/gamecmd.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "world/dcb.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    SC_GRAVE = 53,
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t followers; // members with a follow task
    int32_t switchBefore, switchAfter;
    int32_t cyanBefore, cyanAfter; // pure cyan pixels of the whole frame
    int32_t read;
};

RunResult g_run;

// Pure cyan: the debug arrow's colour, which neither the world nor the HUD
// draws (green and blue 240 or more, red 16 or less).
int32_t CyanPixels(bool keep)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H || px.size() != (size_t)W * H) return -1;
    int32_t n = 0;
    for (uint32_t p : px) {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += r <= 16 && g >= 240 && b >= 240;
    }
    // The frame is kept in the working folder for looking at.
    if (keep) refshot_Check(px, w, h, { 0, 0, W - 1, H - 1 }, "aidebug");
    return n;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    if (f == 30) {
        r.switchBefore = GameCmdState.personDebug;
        r.cyanBefore = CyanPixels(false);
        if (const AITeam* t = aiteam_Find(aiteam_PlayerTeamNumber()))
            for (int32_t i = 0; i < t->memberCount; i++)
                r.followers += aitask_Type(t->members[i]->task) == AITASK_FOLLOW;
    }
    gamerun_Press(f, 40, SC_GRAVE);
    gamerun_Type(f, 48, "nodes");
    gamerun_Press(f, 60, PLAT_SC_RETURN);
    if (f == 75) {
        r.switchAfter = GameCmdState.personDebug;
        r.cyanAfter = CyanPixels(true);
    }
    gamerun_QuitMission(f, 85);
    gamerun_QuitMission(f, 3000);
}

class AiDebugRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(AiDebugRun, NodesAtTheConsoleDrawsTheSquadsFollowArrows)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iasquad.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "aidebug.run"));
    ASSERT_GT(r.gameFrames, 75);
    EXPECT_EQ(r.followers, 2) << "both riflemen follow the player";
    EXPECT_EQ(r.switchBefore, 0);
    EXPECT_EQ(r.switchAfter, 1) << "the typed command turned the debug display on";
    EXPECT_EQ(r.cyanBefore, 0) << "nothing of the debug display before";
    EXPECT_GT(r.cyanAfter, 20) << "the second man's arrow to the first";
}

} // namespace
