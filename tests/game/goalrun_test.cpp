// Goals and waypoints in the running game: the whole game starts headless
// from WinMain on "Range Day" (c1m1.bms), drawing on the OpenGL device at
// 1024 x 768, and the frames are read back.
//
// The mission's three waypoints become the player's goals and the first is
// selected: the HUD names it ("To Range approach") with its distance. On the
// full map (M twice: the whole screen) the arrow's line
// runs from the player at the centre toward it. H steps to the second (the
// first may be passed over) and the line turns toward that one. The command
// map (F6) then takes the mouse: a click on the map places a waypoint "WP"
// and opens the name prompt; the typed name and Enter rename it and make it
// the goal, drawn as a white square with its name where the click was, with
// the line toward it. Closing the maps (F6, M) shows the mini map again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "core/sys.h"
#include "hud/hud.h"
#include "hud/overlay.h"
#include "platform/testing.h"
#include "soldiers/console.h"
#include "soldiers/player.h"
#include "soldiers/waypoint.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/mapview.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t CX = 512, CY = 384; // the full map's centre: the player
// Where the waypoint is placed: the mouse moves in a 640 x 480 input area
// stretched over the screen, so (375, 200) there is (600, 320) here.
const int32_t IN_X = 375, IN_Y = 200;
const int32_t CLICK_X = 600, CLICK_Y = 320;

const int KEY_M = PLAT_SC_A + ('M' - 'A'), KEY_H = PLAT_SC_A + ('H' - 'A'), KEY_F6 = PLAT_SC_F1 + 5;
const char* const kName = "ALPHA";

struct Seen
{
    int32_t read;
    int32_t goalCount, selected; // the selection's place in the list (0: none of it)
    int32_t waypointSet; // the HUD's frame record has a waypoint
    float mark[2]; // the selected goal's point on the map drawn last
    int32_t linePixels; // line-coloured pixels along the centre-to-mark segment
    RefShot shot;
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    RefShot hudName; // the HUD's "To <waypoint>" and distance
    Seen first, stepped, placed;
    int32_t promptOpened, placedAsWp, mapMode, commandMap;
    int32_t named, isGoal, ownedByPlayer, waypoints;
    float placedPoint[2]; // the named waypoint's map point
    int32_t markWhite; // white pixels round the click
    int32_t miniMapBack; // the mini map shows again once the maps are closed
};

RunResult g_run;

// The arrow's line colours by the waypoint's height (level, above, below):
// the height colour with red, green and blue doubled; a waypoint inside the
// ring blinks, its colour halved before the doubling every other 32 updates.
bool LineColour(uint32_t p)
{
    static const uint32_t kColours[6]
        = { 0xFF00E000u, 0xFFFEA000u, 0xFF4080FEu, 0xFF007000u, 0xFF7E5000u, 0xFF20407Eu };
    for (uint32_t c : kColours) {
        int32_t d = 0;
        for (int sh = 0; sh <= 16; sh += 8)
            d = std::max(d, std::abs((int32_t)((p >> sh) & 0xFF) - (int32_t)((c >> sh) & 0xFF)));
        if (d <= 24) return true;
    }
    return false;
}

void Take(Seen* s, const char* refName, RefShotRect rect)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    s->goalCount = LocalPlayer.goalCount;
    s->selected = player_GoalIndexOf((const Dcb*)LocalPlayer.goals[0]);
    s->waypointSet = HudInfo.waypointSet;
    if (!s->read) return;
    if (const Dcb* g = player_CurrentGoal()) {
        const FixedVec at { g->place.x, g->place.y, g->place.z };
        float m[3];
        polytrn_WorldToMap(m, &at);
        s->mark[0] = m[0];
        s->mark[1] = m[1];
        // Sixteen points between a fifth and four fifths of the way, each
        // with its neighbours (the line is one pixel wide).
        for (int i = 0; i < 16; i++) {
            const float t = 0.2f + 0.6f * (float)i / 15.0f;
            const int x = (int)std::lround((float)CX + (m[0] - (float)CX) * t), y = (int)std::lround((float)CY + (m[1] - (float)CY) * t);
            bool hit = false;
            for (int dy = -1; dy <= 1 && !hit; dy++)
                for (int dx = -1; dx <= 1 && !hit; dx++)
                    if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H)
                        hit = LineColour(px[(size_t)(y + dy) * W + x + dx]);
            s->linePixels += hit;
        }
    }
    s->shot = refshot_Check(px, W, H, rect, refName);
}

void Press(int32_t f, int32_t at, int key)
{
    if (f == at) gamerun_Key(key, 1);
    if (f == at + 1) gamerun_Key(key, 0);
}

void Type(int32_t f, int32_t from)
{
    const int32_t n = (int32_t)strlen(kName);
    const int32_t at = (f - from) / 2;
    if (f < from || at > n) return;
    const bool down = (f - from) % 2 == 0;
    if (at == n) {
        gamerun_Key(PLAT_SC_RETURN, down ? 1 : 0);
        return;
    }
    gamerun_Key(PLAT_SC_A + (kName[at] - 'A'), down ? 1 : 0);
    if (down) {
        const char one[2] = { kName[at], 0 };
        plat_TestText(SysSettings.mainWindow, one);
    }
}

const int32_t kFirst = 20, kStep = 22, kStepped = 28, kCmap = 30, kClick = 34, kType = 40, kPlaced = 60,
              kClose = 62, kMini = 74, kQuit = 80;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    if (f == 6) {
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H) r.hudName = refshot_Check(px, W, H, { 560, 24, 866, 46 }, "goals_hudname");
    }
    Press(f, 8, KEY_M);
    Press(f, 12, KEY_M);
    // The region kept: the map round the player and the waypoints west of
    // him, and the placed one to the north-east.
    const RefShotRect region { CX - 200, CY - 120, CX + 120, CY + 80 };
    if (f == kFirst) Take(&r.first, "goals_first", region);
    Press(f, kStep, KEY_H);
    if (f == kStepped) Take(&r.stepped, "goals_stepped", region);
    Press(f, kCmap, KEY_F6);
    if (f == kClick) plat_TestMouseButton(SysSettings.mainWindow, PLAT_BUTTON_LEFT, 1, IN_X, IN_Y);
    if (f == kClick + 2) plat_TestMouseButton(SysSettings.mainWindow, PLAT_BUTTON_LEFT, 0, IN_X, IN_Y);
    if (f == kType - 1) {
        r.promptOpened = console_IsPromptOpen();
        r.mapMode = MapViewMode;
        r.commandMap = OverlayState.commandMap;
        for (int32_t i = 0; i < DCB_EXTRA; i++)
            if (player_IsPlayerWaypoint(&ExtraItems[i]) && strcmp(ExtraItems[i].name, "WP") == 0) r.placedAsWp++;
    }
    Type(f, kType);
    if (f == kPlaced) {
        Take(&r.placed, "goals_placed", region);
        for (int32_t i = 0; i < DCB_EXTRA; i++) {
            const Dcb* w = &ExtraItems[i];
            if (!player_IsPlayerWaypoint(w)) continue;
            r.waypoints++;
            if (strcmp(w->name, kName) != 0) continue;
            r.named = 1;
            r.isGoal = player_CurrentGoal() == w;
            r.ownedByPlayer = w->link == LocalPlayer.body;
            const FixedVec at { w->place.x, w->place.y, w->place.z };
            float m[3];
            polytrn_WorldToMap(m, &at);
            r.placedPoint[0] = m[0];
            r.placedPoint[1] = m[1];
        }
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H)
            for (int y = CLICK_Y - 3; y <= CLICK_Y + 3; y++)
                for (int x = CLICK_X - 3; x <= CLICK_X + 3; x++)
                    r.markWhite += gamerun_White(px[(size_t)y * W + x]);
    }
    Press(f, kClose, KEY_F6);
    Press(f, kClose + 4, KEY_M);
    if (f == kMini) {
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        // The compass ring over the mini map (upper right) is white.
        if (w == W && h == H)
            for (int y = 16; y <= 152; y++)
                for (int x = 872; x <= 1008; x++)
                    r.miniMapBack += gamerun_White(px[(size_t)y * W + x]);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class GoalRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(GoalRun, WaypointsShowOnTheMapWithTheLineTowardTheSelectedOne)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "goals.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_EQ(r.first.read, 1);
    ASSERT_EQ(r.stepped.read, 1);
    ASSERT_EQ(r.placed.read, 1);

    // Range Day's three waypoints, the first selected by itself.
    EXPECT_EQ(r.first.goalCount, 3);
    EXPECT_EQ(r.first.selected, 1);
    EXPECT_EQ(r.first.waypointSet, 1);
    // It lies west and south of the start (-100, -30): left of and below
    // the centre on a map with north up.
    EXPECT_LT(r.first.mark[0], CX);
    EXPECT_GT(r.first.mark[1], CY);
    EXPECT_GE(r.first.linePixels, 14) << "the line from the player toward the first waypoint";

    // H: the first may be passed over, so the second is selected.
    EXPECT_EQ(r.stepped.selected, 2);
    EXPECT_LT(r.stepped.mark[0], r.first.mark[0]) << "the second lies further west";
    EXPECT_GE(r.stepped.linePixels, 14);

    // The click on the map with the command map on.
    EXPECT_EQ(r.mapMode, 2);
    EXPECT_EQ(r.commandMap, 1);
    EXPECT_EQ(r.promptOpened, 1) << "the name prompt opens";
    EXPECT_EQ(r.placedAsWp, 1) << "the waypoint is \"WP\" until it is named";
    EXPECT_EQ(r.named, 1);
    EXPECT_EQ(r.waypoints, 1) << "naming it replaces the \"WP\"";
    EXPECT_EQ(r.ownedByPlayer, 1);
    EXPECT_EQ(r.isGoal, 1) << "the named waypoint is the goal";
    EXPECT_NEAR(r.placedPoint[0], CLICK_X, 1.5) << "it lies where the click was";
    EXPECT_NEAR(r.placedPoint[1], CLICK_Y, 1.5);
    EXPECT_EQ(r.placed.selected, 0) << "a waypoint of the player's own is no entry of the list";
    EXPECT_EQ(r.placed.waypointSet, 1);
    EXPECT_GE(r.placed.linePixels, 14) << "the line toward the placed waypoint";
    EXPECT_GE(r.markWhite, 6) << "its white mark at the click";
    EXPECT_GT(r.miniMapBack, 100) << "the mini map is back once the maps are closed";

    // The pictures, looked at and kept: the first with the HUD's line
    // "<distance> To Range approach" right-aligned at HUDWPDX.
    EXPECT_EQ(r.hudName.found, 1);
    EXPECT_LE(r.hudName.differing, r.hudName.pixels / 50);
    for (const Seen* s : { &r.first, &r.stepped, &r.placed }) {
        EXPECT_EQ(s->shot.found, 1);
        EXPECT_LE(s->shot.differing, s->shot.pixels / 50);
    }
}

} // namespace
