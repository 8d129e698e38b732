// The map views in the running game: the whole game starts headless from
// WinMain on the starter mission, drawing on the OpenGL device at 1024 x 768,
// and the frames are read back. M opens the full map as a window in the
// upper left corner and again over the whole screen; both show the
// terrain's own picture (the colour map: the starter's green land, its lake
// to the west and the pale road) under the lettered grid, with the player's
// icon where he stands, which is the map's centre; the window lets the world
// show through it at half strength. The mini map in the upper
// right shows the same ground inside its circle.
//
// F6 (the command map) gives the mouse to the open map: a click places a
// waypoint on the ground under the cursor; Enter at the name prompt keeps
// "WP" and makes it the goal, which the map then shows over the terrain at
// that point (a white square with its name, the line from the player).
//
// The starter's house (mission id 203, of no team), marked for the map as
// the server's persistent marker message does it, shows on the full map as
// its outline seen from above: its roof filled flat in the grey of a
// building of no team (0xA0A0A0) with a dark edge round it, not as an icon.
//
// What the screens show is kept as reference pictures (tests/game/data/
// refshots/map*.png) and compared with a tolerance.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/netgame.h"
#include "core/sys.h"
#include "hud/mapmark.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "soldiers/waypoint.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/mapview.h"
#include "world/dcb.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    PLAT_SC_M = PLAT_SC_A + ('M' - 'A'),
    PLAT_SC_F6 = PLAT_SC_F1 + 5,
    // The click: (395, 190) of the 640 x 480 mouse area is (632, 304) on
    // the screen, 120 pixels east and 80 north of the player.
    IN_X = 395,
    IN_Y = 190,
    CLICK_X = 632,
    CLICK_Y = 304,
};

struct Shot
{
    int32_t read; // read back at 1024 x 768
    RefShot ref; // against the reference picture
    int32_t iconX, iconY; // the player's map point
    int32_t iconPixels; // pixels of the player's colour round it
    int32_t terrainPixels; // pixels of the colour map's green in the region
    int32_t waterPixels; // and of its lake's blue
};

enum
{
    PLAIN,
    WINDOW,
    FULL,
    MARKED,
    SHOTS
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    Shot shots[SHOTS];
    int32_t placed; // player waypoints after the click
    int32_t markX, markY; // the waypoint's map point
    int32_t markPixels; // white pixels round it
    int32_t houseFound;
    int32_t houseX, houseY; // the house's map point on the full map
    int32_t houseFill; // pixels of its fill colour round it
    RefShot houseRef;
};

RunResult g_run;

// The starter colour map's grass (about 0x2F6A2A at three quarters) and lake.
bool Grass(uint32_t p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return g > r + 25 && g > b + 25 && g < 160;
}
bool Lake(uint32_t p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return b > r + 25 && b > g && b < 140;
}
// The player's icon: bluish (team 1), greenish-bright (no team) or reddish,
// at full strength, unlike the darkened picture under it.
bool IconColour(uint32_t p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return (b > 100 && b > r + 40 && b > g + 20) || (r > 100 && r > g + 40) || (g > 120 && g > r + 80 && g > b + 80);
}

void Take(Shot* s, RefShotRect rect, const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    if (!s->read) return;
    s->ref = refshot_Check(px, W, H, rect, name);
    for (int32_t y = rect.y0; y <= rect.y1; y++)
        for (int32_t x = rect.x0; x <= rect.x1; x++) {
            s->terrainPixels += Grass(px[(size_t)y * W + x]);
            s->waterPixels += Lake(px[(size_t)y * W + x]);
        }
    // The map transform the frame's full map left.
    if (const Dcb* body = LocalPlayer.body) {
        float m[3];
        const FixedVec p { body->place.x, body->place.y, body->place.z };
        polytrn_WorldToMap(m, &p);
        s->iconX = (int32_t)m[0];
        s->iconY = (int32_t)m[1];
        for (int32_t y = s->iconY - 6; y <= s->iconY + 6; y++)
            for (int32_t x = s->iconX - 6; x <= s->iconX + 6; x++)
                if (x >= 0 && y >= 0 && x < W && y < H) s->iconPixels += IconColour(px[(size_t)y * W + x]);
    }
}

// The outline's fill of a building of no team, 0xA0A0A0, as drawn (a few
// steps of slack); the starter's colour map has no such grey.
bool HouseFill(uint32_t p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return std::abs(r - 0xA0) <= 6 && std::abs(g - 0xA0) <= 6 && std::abs(b - 0xA0) <= 6;
}

const Dcb* House()
{
    for (int32_t i = 0; DItems && i < DCB_DITEMS; i++)
        if (DItems[i].type_index && DItems[i].mission_id == 203) return &DItems[i];
    return nullptr;
}

// As the handler of the server's marker message: frame 0, colour code 0,
// persistent.
void MarkHouse()
{
    if (const Dcb* house = House()) mapmark_Set(dcb_NetIndex(house), 0, 0, 0x10);
}

void TakeHouse()
{
    const Dcb* house = House();
    g_run.houseFound = house != nullptr;
    if (!house) return;
    float m[3];
    const FixedVec p { house->place.x, house->place.y, house->place.z };
    polytrn_WorldToMap(m, &p);
    g_run.houseX = (int32_t)m[0];
    g_run.houseY = (int32_t)m[1];
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    const RefShotRect r { g_run.houseX - 40, g_run.houseY - 40, g_run.houseX + 39, g_run.houseY + 39 };
    if (w != W || h != H || px.size() != (size_t)W * H || r.x0 < 0 || r.y0 < 0 || r.x1 >= W || r.y1 >= H) return;
    for (int32_t y = r.y0; y <= r.y1; y++)
        for (int32_t x = r.x0; x <= r.x1; x++) g_run.houseFill += HouseFill(px[(size_t)y * W + x]);
    g_run.houseRef = refshot_Check(px, W, H, r, "mapbuilding");
}

void Press(int32_t f, int32_t at, int key)
{
    if (f == at) gamerun_Key(key, 1);
    if (f == at + 1) gamerun_Key(key, 0);
}

void TakeMark()
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    for (int32_t i = 0; i < DCB_EXTRA; i++) {
        const Dcb* wp = &ExtraItems[i];
        if (!player_IsPlayerWaypoint(wp)) continue;
        g_run.placed++;
        float m[3];
        const FixedVec p { wp->place.x, wp->place.y, wp->place.z };
        polytrn_WorldToMap(m, &p);
        g_run.markX = (int32_t)m[0];
        g_run.markY = (int32_t)m[1];
    }
    if (w != W || h != H || px.size() != (size_t)W * H) return;
    for (int32_t y = g_run.markY - 12; y <= g_run.markY + 12; y++)
        for (int32_t x = g_run.markX - 12; x <= g_run.markX + 12; x++)
            if (x >= 0 && y >= 0 && x < W && y < H) g_run.markPixels += gamerun_White(px[(size_t)y * W + x]);
}

const int32_t kQuit = 80;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Shot* s = g_run.shots;
    if (f == 21) MarkHouse();
    if (f == 20) Take(&s[PLAIN], RefShotRect { 856, 0, 1023, 170 }, "mapmini");
    Press(f, 22, PLAT_SC_M);
    if (f == 30) Take(&s[WINDOW], RefShotRect { 15, 15, 374, 374 }, "mapwindow");
    Press(f, 32, PLAT_SC_M);
    if (f == 40) {
        Take(&s[FULL], RefShotRect { 150, 234, 549, 533 }, "mapfull");
        TakeHouse();
    }
    Press(f, 42, PLAT_SC_F6);
    if (f == 46) plat_TestMouseButton(SysSettings.mainWindow, PLAT_BUTTON_LEFT, 1, IN_X, IN_Y);
    if (f == 48) plat_TestMouseButton(SysSettings.mainWindow, PLAT_BUTTON_LEFT, 0, IN_X, IN_Y);
    Press(f, 50, PLAT_SC_RETURN); // the name prompt: "WP" kept
    Press(f, 52, PLAT_SC_F6); // the command map closes: the cursor goes
    if (f == 58) {
        Take(&s[MARKED], RefShotRect { 462, 254, 681, 433 }, "mapmarked");
        TakeMark();
    }
    Press(f, 62, PLAT_SC_M);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class MapViewRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(MapViewRun, TheMapsShowTheTerrainsPictureAndThePlayerWhereHeStands)
{
    gamerun_UseOpenGl(6);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "map.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    for (int i = 0; i < SHOTS; i++)
        ASSERT_EQ(r.shots[i].read, 1) << "shot " << i << " was not read back at 1024 x 768";
    const Shot& mini = r.shots[PLAIN];
    const Shot& window = r.shots[WINDOW];
    const Shot& full = r.shots[FULL];

    // The mini map's circle (about 130 pixels across) is the colour map's grass.
    EXPECT_GT(mini.terrainPixels, 8000);
    // Over the whole screen, round the player: the grass and the lake's shore
    // to the west.
    EXPECT_GT(full.terrainPixels, 400 * 300 / 2);
    EXPECT_GT(full.waterPixels, 1000);
    // The player's icon at the map's centre, where he stands.
    EXPECT_EQ(full.iconX, W / 2);
    EXPECT_EQ(full.iconY, H / 2);
    EXPECT_GT(full.iconPixels, 12) << "the player's icon";
    EXPECT_EQ(window.iconX, 15 + 180);
    EXPECT_EQ(window.iconY, 15 + 180);
    EXPECT_GT(window.iconPixels, 12) << "the player's icon";
    // The waypoint where the click was, drawn there in white over the
    // terrain's picture.
    EXPECT_EQ(r.placed, 1) << "the click placed no waypoint";
    EXPECT_NEAR(r.markX, CLICK_X, 1);
    EXPECT_NEAR(r.markY, CLICK_Y, 1);
    EXPECT_GT(r.markPixels, 30) << "the waypoint on the map";
    for (const Shot& s : { mini, window, full, r.shots[MARKED] }) {
        EXPECT_EQ(s.ref.found, 1) << "no reference picture: run with KVQ_REFSHOT_UPDATE=1 and look at it";
        EXPECT_LE(s.ref.differing, s.ref.pixels / 50);
    }
    // The house's outline round its map point: a roof of about 6 x 4
    // pixels at this scale (30 grey pixels when last looked at).
    ASSERT_EQ(r.houseFound, 1) << "the starter mission has its house";
    EXPECT_GE(r.houseFill, 16) << "the house's roof filled in the grey of no team";
    EXPECT_EQ(r.houseRef.found, 1) << "the reference picture mapbuilding.png";
    EXPECT_LE(r.houseRef.differing, r.houseRef.pixels / 50);
}

// Hosted as a network game with the host playing, the server tells the
// host's own client which objects to show: the client's map marker table
// fills with objects that lie on the open full map. (The starter's marked
// object has no model, so its entry draws no icon.)
struct HostedResult
{
    int32_t gameFrames, menuFrames;
    int32_t net; // the mission was hosted
    int32_t markers; // used entries of the table
    int32_t onMap; // entries whose object lies inside the full map
};

HostedResult g_hosted;

void HostedFrame()
{
    if (!gamerun_InMission(g_hosted.gameFrames, &g_hosted.menuFrames)) return;
    const int32_t f = ++g_hosted.gameFrames;
    if (NetGame) g_hosted.net = 1;
    Press(f, 40, PLAT_SC_M);
    Press(f, 44, PLAT_SC_M);
    if (f == 52)
        for (int32_t i = 0; i < MAP_MARKERS; i++) {
            const Dcb* o = mapmark_Object(i);
            if (!o) continue;
            g_hosted.markers++;
            float m[3];
            const FixedVec p { o->place.x, o->place.y, 0 };
            polytrn_WorldToMap(m, &p);
            g_hosted.onMap += m[0] >= 0 && m[1] >= 0 && m[0] < (float)W && m[1] < (float)H;
        }
    Press(f, 54, PLAT_SC_M);
    gamerun_QuitMission(f, 60);
    gamerun_QuitMission(f, 3000);
}

TEST_F(MapViewRun, AHostedGamesClientKeepsTheObjectsTheServerMarksOnItsMap)
{
    gamerun_UseOpenGl(6);
    gamerun_StepHook = gamerun_HostStep;
    HostedResult r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, HostedFrame, g_hosted, &r, "hosted.run");
    gamerun_StepHook = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_GT(r.gameFrames, 52) << "the mission did not run";
    ASSERT_EQ(r.net, 1) << "the mission was not hosted";
    EXPECT_GT(r.markers, 0);
    EXPECT_GT(r.onMap, 0);
}

} // namespace
