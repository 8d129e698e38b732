// The HUD in the running game: the whole game starts headless from WinMain
// on the starter mission, drawing on the OpenGL device (D3DBACKEND_GL) at
// 1024 x 768, and the frames are read back. The health bar lies where
// "hudpos.def" puts it (24, 724, 200 x 14), full at the start and about half
// after the body loses half its hit points; two presses of the declutter key
// (F8) take the mini map group away and two more bring it back; "/NOHUD"
// leaves no HUD pixel on the screen.
//
// HUD pixels are told from the world by their colour: bars are drawn opaque
// in the HUD colour, pure green by default, and the compass ring over the
// mini map in white; the starter world shows neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/gamestate.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    // The health bar's middle row and its span in the starter "hudpos.def".
    BAR_ROW = 724 + 7,
    BAR_X0 = 24,
    BAR_X1 = 24 + 200,
    // The mini map's rectangle.
    MAP_X0 = 872,
    MAP_Y0 = 16,
    MAP_X1 = 1008,
    MAP_Y1 = 152,
};

bool Green(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return g >= 240 && r <= 16 && b <= 16;
}

bool White(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r >= 250 && g >= 250 && b >= 250;
}

struct Shot
{
    int32_t read; // the frame was read back at 1024 x 768
    int32_t bar; // green pixels along the health bar's middle row
    int32_t map; // green or white pixels in the mini map's rectangle
    int32_t screen; // green pixels anywhere
};

enum
{
    START,
    HURT,
    DECLUTTERED,
    RESTORED,
    SHOTS
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    Shot shots[SHOTS];
};

RunResult g_run;

void Take(Shot* s)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    if (!s->read) return;
    for (int32_t x = BAR_X0; x <= BAR_X1; x++)
        s->bar += Green(px[(size_t)BAR_ROW * W + x]);
    for (int32_t y = MAP_Y0; y <= MAP_Y1; y++)
        for (int32_t x = MAP_X0; x <= MAP_X1; x++)
            s->map += Green(px[(size_t)y * W + x]) || White(px[(size_t)y * W + x]);
    for (uint32_t p : px)
        s->screen += Green(p);
}

const int32_t kStart = 30, kHurt = 36, kPresses = 40, kQuit = 80;
const int F8 = PLAT_SC_F1 + 7;

void Press(int32_t f, int32_t at)
{
    if (f == at) gamerun_Key(F8, 1);
    if (f == at + 1) gamerun_Key(F8, 0);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Shot* s = g_run.shots;
    if (f == kStart) Take(&s[START]);
    Dcb* body = LocalPlayer.body;
    if (f == kStart + 1 && body && body->def) body->hit_points = (int16_t)(body->def->hp / 2);
    if (f == kHurt) Take(&s[HURT]);
    Press(f, kPresses);
    Press(f, kPresses + 4);
    if (f == kPresses + 10) Take(&s[DECLUTTERED]);
    Press(f, kPresses + 14);
    Press(f, kPresses + 18);
    if (f == kPresses + 24) Take(&s[RESTORED]);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class HudRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(HudRun, TheHealthBarAndTheMiniMapShowOnTheScreen)
{
    gamerun_UseOpenGl(6);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "hud.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    const Shot* s = r.shots;
    for (int i = 0; i < SHOTS; i++)
        ASSERT_EQ(s[i].read, 1) << "frame " << i << " was not read back at 1024 x 768";
    EXPECT_GE(s[START].bar, 195) << "a full bar fills its 200 pixels";
    EXPECT_GE(s[HURT].bar, 90) << "half the hit points fill about half";
    EXPECT_LE(s[HURT].bar, 110);
    EXPECT_GT(s[START].map, 100) << "the compass ring over the mini map";
    EXPECT_EQ(s[DECLUTTERED].map, 0) << "two declutter steps hide the mini map group";
    EXPECT_GT(s[RESTORED].map, 100) << "two more show it again";
    EXPECT_EQ(s[DECLUTTERED].bar, 0) << "the starter file hides the health bar at level 3";
    EXPECT_GE(s[RESTORED].bar, 90) << "and shows it again at level 1";
}

TEST_F(HudRun, NoHudLeavesNoHudPixels)
{
    gamerun_UseOpenGl(6);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/NOHUD" }, ChildFrame, g_run, &r, "nohud.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_EQ(r.shots[START].read, 1);
    EXPECT_EQ(r.shots[START].screen, 0);
    EXPECT_EQ(r.shots[HURT].screen, 0);
}

} // namespace
