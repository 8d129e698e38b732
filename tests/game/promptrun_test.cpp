// Use prompts in the running game: the whole game starts headless from
// WinMain on the starter mission, drawing on the OpenGL device at 1024 x 768.
// The emplaced gun is stood on flat ground straight ahead of the player, who
// looks along +x at it from three distances; the frames are read back. Its
// "UseGun" point lies a unit behind the gun, so the player stands about 4, 6
// and 9 units from the point: the prompt is framed in green, then in red, then
// not drawn at all.
//
// Prompt pixels are told by their colour, pure green or pure red, in the
// middle of the screen, away from the health bar and the mini map; the
// starter world shows neither colour there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/gamestate.h"
#include "hud/huddef.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

enum : int32_t
{
    W = 1024,
    H = 768,
    // The region searched: the middle of the screen.
    X0 = 200,
    X1 = 824,
    Y0 = 160,
    Y1 = 640,
};

struct Shot
{
    int32_t read;
    int32_t green, red;
};

enum
{
    NEAR_SHOT, // about 4 units from the point
    MIDDLE_SHOT, // about 6
    FAR_SHOT, // about 9
    SHOTS
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t gunFound, placed;
    Shot shots[SHOTS];
};

RunResult g_run;
Dcb* g_gun;
int32_t g_cx, g_cy, g_h;

Dcb* FindGun()
{
    const int32_t type = item_IndexById(7010);
    for (int32_t i = 0; type > 0 && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index == type && MItems[i].def) return &MItems[i];
    return nullptr;
}

void Take(Shot* s)
{
    const PureColours c = gamerun_CountPureColours(W, H, X0, Y0, X1, Y1);
    *s = Shot { c.read, c.green, c.red };
}

// The body on its feet d units west of the gun, facing east at it.
void StandAt(int32_t d)
{
    Dcb* body = LocalPlayer.body;
    if (!body || !g_gun) return;
    body->place = { g_cx - d * U, g_cy, g_h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
    body->flags &= ~DCB_INACTIVE;
    world_RebuildNearLists();
    // The armed player's crosshair turns the warning red over a friendly
    // object such as this gun: the target test checks it; these shots count
    // the prompt's colours only.
    HudDeclutterVisible[HUDDC_XHAIRS] = 0;
}

void SetUpWorld()
{
    g_gun = FindGun();
    g_run.gunFound = g_gun != nullptr;
    if (!g_gun || !LocalPlayer.body || !gamerun_FindFlat(&g_cx, &g_cy, &g_h)) return;
    // Facing east: its "UseGun" point, a unit behind it, is on the player's side.
    g_gun->place = { g_cx, g_cy, g_h, 0, 0, 0 };
    g_gun->prev_place = g_gun->place;
    move_BuildTransform(g_gun);
    g_run.placed = 1;
}

const int32_t kSetUp = 3, kNear = 30, kMiddle = 60, kFar = 90, kQuit = 100;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kSetUp) SetUpWorld();
    // Stood anew every frame: nothing else moves him meanwhile.
    if (g_run.placed && f > kSetUp) StandAt(f <= kNear ? 5 : f <= kMiddle ? 7 : 10);
    if (f == kNear) Take(&g_run.shots[NEAR_SHOT]);
    if (f == kMiddle) Take(&g_run.shots[MIDDLE_SHOT]);
    if (f == kFar) Take(&g_run.shots[FAR_SHOT]);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class PromptRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(PromptRun, TheGunsPromptIsGreenNearRedFartherAndGoneBeyondReach)
{
    gamerun_UseOpenGl(6);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "prompt.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_EQ(r.gunFound, 1) << "the starter mission has its emplaced gun";
    ASSERT_EQ(r.placed, 1);
    const Shot* s = r.shots;
    for (int i = 0; i < SHOTS; i++)
        ASSERT_EQ(s[i].read, 1) << "frame " << i << " was not read back at 1024 x 768";
    // A framed text: its frame alone is well over 40 pixels.
    EXPECT_GT(s[NEAR_SHOT].green, 40) << "about 4 units: green";
    EXPECT_EQ(s[NEAR_SHOT].red, 0);
    EXPECT_GT(s[MIDDLE_SHOT].red, 40) << "about 6 units: red";
    EXPECT_EQ(s[MIDDLE_SHOT].green, 0);
    EXPECT_EQ(s[FAR_SHOT].green, 0) << "about 9 units: no prompt";
    EXPECT_EQ(s[FAR_SHOT].red, 0);
}

} // namespace
