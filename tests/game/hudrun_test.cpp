// The HUD in the running game: the whole game starts headless from WinMain
// on the starter mission, drawing on the OpenGL device (D3DBACKEND_GL) at
// 1024 x 768, and the frames are read back. The health bar lies where
// "hudpos.def" puts it (24, 724, 200 x 14), full at the start and about half
// after the body loses half its hit points; two presses of the declutter key
// (F8) take the mini map group away and two more bring it back; "/NOHUD"
// leaves no HUD pixel on the screen.
//
// The carbine the player is handed (as a load-out would give it) shows its crosshair (opaque white) at
// the screen's centre, and its weapon icon and round pictures where its
// "weapon.def" rows and "hudpos.def" put them; they fade to their resting
// alpha, so they are found by comparing the frame with one after F11 hid
// the HUD.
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
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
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
    // The crosshair's box round the centre (22 x 22 picture).
    XHAIR_X0 = 512 - 20,
    XHAIR_Y0 = 384 - 20,
    XHAIR_SIDE = 40,
    // The carbine's icon (72 x 24 at HUDWPNICON 850 660) and its thirty
    // round pictures (1 x 12, two apart from 864 702).
    ICON_X0 = 850,
    ICON_Y0 = 660,
    ICON_W = 72,
    ICON_H = 24,
    ROUNDS_X0 = 864,
    ROUNDS_Y0 = 702,
    ROUNDS_W = 60,
    ROUNDS_H = 12,
};

struct Shot
{
    int32_t read; // the frame was read back at 1024 x 768
    int32_t bar; // green pixels along the health bar's middle row
    int32_t map; // green or white pixels in the mini map's rectangle
    int32_t screen; // green pixels anywhere
    int32_t crosshair; // white pixels round the centre
    // The pictures' rectangles (plain arrays: the record comes back from the
    // game's process as bytes).
    uint32_t icon[ICON_W * ICON_H], rounds[ROUNDS_W * ROUNDS_H];
};

void Rect(const std::vector<uint32_t>& px, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t* out)
{
    for (int32_t y = y0; y < y0 + h; y++)
        for (int32_t x = x0; x < x0 + w; x++)
            *out++ = px[(size_t)y * W + x];
}

// Pixels of a that are clearly brighter than the same pixels of b.
template <size_t N> int32_t Brighter(const uint32_t (&a)[N], const uint32_t (&b)[N])
{
    int32_t n = 0;
    for (size_t i = 0; i < N; i++) {
        int32_t d = 0;
        for (int sh = 0; sh <= 16; sh += 8)
            d += (int32_t)((a[i] >> sh) & 0xFF) - (int32_t)((b[i] >> sh) & 0xFF);
        n += d > 60;
    }
    return n;
}

enum
{
    START,
    HURT,
    DECLUTTERED,
    RESTORED,
    HIDDEN, // after F11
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
        s->bar += gamerun_PureGreen(px[(size_t)BAR_ROW * W + x]);
    for (int32_t y = MAP_Y0; y <= MAP_Y1; y++)
        for (int32_t x = MAP_X0; x <= MAP_X1; x++)
            s->map += gamerun_PureGreen(px[(size_t)y * W + x]) || gamerun_White(px[(size_t)y * W + x]);
    for (uint32_t p : px)
        s->screen += gamerun_PureGreen(p);
    for (int32_t y = XHAIR_Y0; y < XHAIR_Y0 + XHAIR_SIDE; y++)
        for (int32_t x = XHAIR_X0; x < XHAIR_X0 + XHAIR_SIDE; x++)
            s->crosshair += gamerun_White(px[(size_t)y * W + x]);
    Rect(px, ICON_X0, ICON_Y0, ICON_W, ICON_H, s->icon);
    Rect(px, ROUNDS_X0, ROUNDS_Y0, ROUNDS_W, ROUNDS_H, s->rounds);
}

const int32_t kStart = 30, kHurt = 36, kPresses = 40, kQuit = 80;
const int F8 = PLAT_SC_F1 + 7, F11 = PLAT_SC_F1 + 10;

void Press(int32_t f, int32_t at, int key = F8)
{
    if (f == at) gamerun_Key(key, 1);
    if (f == at + 1) gamerun_Key(key, 0);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Shot* s = g_run.shots;
    // The profile's load-out is not read yet, so the body carries nothing.
    if (f == 3 && LocalPlayer.body && !player_CurrentSlot() && LocalPlayer.slots) {
        WeaponSlot* carbine
            = wpnslots_AddType(LocalPlayer.slots, wpn_FindByName("WPN_CARBINE"), LocalPlayer.body);
        if (ObjWeaponWords* w = objw_Of(LocalPlayer.body)) w->currentSlot = carbine;
        if (carbine) carbine->clipRounds = 30; // a full clip
    }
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
    Press(f, kPresses + 26, F11);
    if (f == kPresses + 32) Take(&s[HIDDEN]);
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
    EXPECT_GT(s[START].crosshair, 40) << "the carbine's crosshair at the centre";
    EXPECT_GT(s[DECLUTTERED].crosshair, 40) << "the starter file shows it at every level";
    EXPECT_EQ(s[HIDDEN].bar, 0) << "F11 hides the HUD";
    EXPECT_EQ(s[HIDDEN].crosshair, 0);
    EXPECT_GT(Brighter(s[RESTORED].icon, s[HIDDEN].icon), 150) << "the weapon icon";
    EXPECT_GE(Brighter(s[RESTORED].rounds, s[HIDDEN].rounds), 30 * 8) << "thirty rounds in the clip";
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
    EXPECT_EQ(r.shots[START].crosshair, 0);
}

} // namespace
