// A player's first minute, walked on a real X display (an Xvfb server of the
// test's own) at 1024 x 768 on the OpenGL device (D3DBACKEND_GL): the game
// runs from its own entry with a fresh pilot, and the script sends the mouse
// and the keys as the window system's events at menu points scaled to the
// display:
//   "Startup": a click on Single Player opens "SinglePlayer"; a click on the
//   first campaign row chooses "Range Day" (c1m1) and shows its briefing;
//   Start runs the mission through "PreMenu".
// Within the mission's first four frames (the terrain's near tiles are
// decoded on request and come in on the fourth) a frame shows what a player
// expects, and every frame after it up to the eighth does too:
//   - the terrain: its tiles were drawn this frame and the lower half of the
//     picture is grass-coloured;
//   - the sky: its pass ran and the top of the picture is sky-coloured;
//   - the HUD: the health bar (pure green, 24..224 on row 731) and the mini
//     map's compass ring (white) at the top right, where the starter
//     "hudpos.def" puts them;
//   - no enemy: both men of the patrol are up, and neither was drawn
//     ("Range Day"'s patrol walks the range, west of the start, behind the
//     player's body, which faces east: nobody comes for a player who has
//     not moved).
// That first frame's picture is kept in the test's folder
// (playwalk_1024x768/c1m1_first_frame.png), with the briefing screen's.
// Without Xvfb the test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/math.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "game/qendar.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "render/render.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/xvfb.h"
#include "terrain/trndraw.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/frustum.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    U = 65536,
    BAR_ROW = 724 + 7, // the starter "hudpos.def" health bar's middle row
    BAR_X0 = 24,
    BAR_X1 = 24 + 200,
    MAP_X0 = 872, // the mini map's rectangle
    MAP_Y0 = 16,
    MAP_X1 = 1008,
    MAP_Y1 = 152,
    kEnemyTeam = 2, // "Range Day"'s patrol
    kFrames = 12, // mission frames looked at
    kQuitFrame = kFrames + 4,
    kLastMenuFrame = 1500, // a walk that goes wrong still ends
};

// What one mission frame showed.
struct FrameSeen
{
    int32_t read; // the back buffer was read at 1024 x 768
    int32_t terrainViews, terrainTiles, terrainTriangles; // this frame's terrain draws
    int32_t skyPasses; // this frame's sky passes
    int32_t skyPixels; // sky-coloured pixels in the top sixth
    int32_t grassPixels; // grass-coloured pixels in the lower half
    int32_t bar; // pure green pixels along the health bar's row
    int32_t map; // green or white pixels in the mini map's rectangle
    int32_t enemies; // living people of the patrol
    int32_t enemiesDrawn; // of them drawn with device draw calls
};

struct Seen
{
    int32_t menuFrames, gameFrames, afterFrames;
    char afterClick[32];
    char selected[32];
    char briefing[160];
    int32_t startState; // bSP_Start once the mission is chosen
    char mission[32];
    FrameSeen frames[kFrames + 1]; // [1..kFrames]
    int32_t shotFrame, shotSaved; // the first frame that shows it all, its picture
    int32_t briefingShotSaved;
};

Seen g_seen;
std::string g_shotDir;
void (*g_draw)(Dcb*, int32_t, int32_t);
uint32_t g_deviceDraws;
FrameSeen g_now; // the frame being drawn
int32_t g_lastViews, g_lastTriangles, g_lastSky;

void CountDraw(const D3DRecCall* call)
{
    if (call->op == D3DOP_DrawPrimitive || call->op == D3DOP_DrawIndexedPrimitive
        || call->op == D3DOP_DrawPrimitiveUP || call->op == D3DOP_DrawIndexedPrimitiveUP)
        g_deviceDraws++;
}

bool IsEnemy(const Dcb* o)
{
    const Dcb* me = LocalPlayer.body;
    return o && o >= OItems && o < OItems + DCB_OITEMS && o->team == kEnemyTeam && o->hit_points > 0
        && (!me || o->side != me->side);
}

// The world render's draw of one object, watched: an enemy drawn with
// device draw calls of its own.
void WatchDraw(Dcb* o, int32_t size, int32_t frustum)
{
    const uint32_t before = g_deviceDraws;
    g_draw(o, size, frustum);
    if (IsEnemy(o) && !WorldRender.reflecting && g_deviceDraws != before) g_now.enemiesDrawn++;
}

bool Sky(uint32_t p)
{
    const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return b >= 120 && b > r + 12 && b >= g;
}

bool Grass(uint32_t p)
{
    const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Not the HUD's pure green, whose red and blue are 16 or less.
    return r > 30 && b > 30 && g > r + 25 && g > b + 25;
}

void ReadFrame(FrameSeen* s)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    if (!s->read) return;
    for (int32_t y = 0; y < H / 6; y++)
        for (int32_t x = 0; x < MAP_X0; x++)
            s->skyPixels += Sky(px[(size_t)y * W + x]);
    for (int32_t y = H / 2; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            s->grassPixels += Grass(px[(size_t)y * W + x]);
    for (int32_t x = BAR_X0; x <= BAR_X1; x++)
        s->bar += gamerun_PureGreen(px[(size_t)BAR_ROW * W + x]);
    for (int32_t y = MAP_Y0; y <= MAP_Y1; y++)
        for (int32_t x = MAP_X0; x <= MAP_X1; x++)
            s->map += gamerun_PureGreen(px[(size_t)y * W + x]) || gamerun_White(px[(size_t)y * W + x]);
}

// Sky-coloured over three quarters of the top sixth left of the mini map,
// grass over half the lower half: a frame of the starter terrain under its
// sky, as it looks from the start.
const int32_t kSkyPixels = MAP_X0 * (H / 6) * 3 / 4, kGrassPixels = W * (H / 2) / 2;

bool Complete(const FrameSeen& s)
{
    return s.read && s.terrainViews > 0 && s.terrainTiles > 0 && s.terrainTriangles > 0 && s.skyPasses > 0
        && s.skyPixels >= kSkyPixels && s.grassPixels >= kGrassPixels && s.bar >= 195 && s.map > 100
        && s.enemies == 2 && s.enemiesDrawn == 0;
}

bool SavePicture(const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (px.empty()) return false;
    const std::string path = g_shotDir + "/" + name;
    return d3dtest_WritePng(path.c_str(), px.data(), (UINT)w, (UINT)h) == 0;
}

int32_t StateOf(const char* button)
{
    const MenuButton* b = menu_FindButton(button);
    return b ? b->state : -1;
}

void Step(const char* step)
{
    if (strcmp(step, "init: display mode") == 0) GameSettings.gamma = 1.0f;
    // The menus, not the setting, choose the mission.
    if (strcmp(step, "main: main loop") == 0) {
        FrontendMissionOffered = 1;
        g_draw = WorldRenderDraw;
        WorldRenderDraw = WatchDraw;
        d3dtest_SetCallObserver(CountDraw);
    }
}

void MenuFrame()
{
    Seen& s = g_seen;
    const int32_t f = ++s.menuFrames;
    gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
    if (f == 15) str_Copy(s.afterClick, sizeof s.afterClick, MenuScreenState.openScreen);
    gamerun_ClickButton(f, 16, "bSP_Camp0");
    if (f == 24) {
        if (const MissionListEntry* e = missionlist_Selected())
            str_Copy(s.selected, sizeof s.selected, e->fileName);
        const MenuText* t = menu_FindText("tSP_MisBrief");
        str_Copy(s.briefing, sizeof s.briefing, t && t->registered && t->text ? t->text : "");
        s.startState = StateOf("bSP_Start");
        s.briefingShotSaved = SavePicture("briefing.png");
    }
    gamerun_ClickButton(f, 26, "bSP_Start");
    if (f >= kLastMenuFrame) frontend_RequestQuit();
}

// Called once a game frame, after it was drawn: what it showed.
void GameFrame()
{
    Seen& s = g_seen;
    const int32_t f = ++s.gameFrames;
    if (f == 1) str_Copy(s.mission, sizeof s.mission, MissionFileName);
    if (f <= kFrames) {
        FrameSeen& fs = g_now;
        fs.terrainViews = TerrainSel.viewsDrawn - g_lastViews;
        fs.terrainTiles = TerrainSel.drawnTiles;
        fs.terrainTriangles = TerrainSel.triangles - g_lastTriangles;
        fs.skyPasses = TerrainSel.skyPasses - g_lastSky;
        for (int32_t i = 0; i < DCB_OITEMS && OItems; i++)
            fs.enemies += IsEnemy(&OItems[i]);
        ReadFrame(&fs);
        s.frames[f] = fs;
        // The first frame that shows it all is the one kept.
        if (!s.shotFrame && Complete(fs)) {
            s.shotFrame = f;
            s.shotSaved = SavePicture("c1m1_first_frame.png");
        }
    }
    g_now = FrameSeen {};
    g_lastViews = TerrainSel.viewsDrawn;
    g_lastTriangles = TerrainSel.triangles;
    g_lastSky = TerrainSel.skyPasses;
    gamerun_QuitMission(f, kQuitFrame);
    gamerun_QuitMission(f, 3000);
}

void Frame()
{
    Seen& s = g_seen;
    if (StateStack.current == &GameLoopState) {
        GameFrame();
        return;
    }
    if (s.gameFrames > 0) {
        // Back on the menus: the walk is over.
        if (++s.afterFrames >= 3) frontend_RequestQuit();
        return;
    }
    // The menus' own frames draw no world: forget what start-up counted.
    g_now = FrameSeen {};
    g_lastViews = TerrainSel.viewsDrawn;
    g_lastTriangles = TerrainSel.triangles;
    g_lastSky = TerrainSel.skyPasses;
    MenuFrame();
}

class PlayWalk : public XvfbGameRunTest
{
};

TEST_F(PlayWalk, FromStartupToRangeDaysFirstFrameWithTerrainSkyHudAndNoEnemyNearTheStart)
{
    ASSERT_TRUE(StartDisplay(W, H)) << "Xvfb is not installed or did not start";
    g_shotDir = (home / "playwalk_1024x768").string();
    std::filesystem::create_directories(g_shotDir);

    gamerun_Backend = D3DBACKEND_GL;
    gamerun_UseOpenGl(6);
    gamerun_StepHook = Step;
    Seen r {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "playwalk.run"));

    // The screens on the way.
    EXPECT_STREQ(r.afterClick, "SinglePlayer");
    EXPECT_STREQ(r.selected, "c1m1.bms");
    EXPECT_EQ(std::string(r.briefing).rfind("Report to the range west of the start.", 0), 0u) << r.briefing;
    EXPECT_NE(r.startState, MENU_STATE_DISABLED);
    EXPECT_EQ(r.briefingShotSaved, 1);
    ASSERT_GT(r.gameFrames, kFrames) << "the mission did not run";
    EXPECT_STREQ(r.mission, "c1m1.bms");

    // The first frame that shows it all, or the last one looked at, told
    // check by check.
    const int32_t first = r.shotFrame ? r.shotFrame : kFrames;
    const FrameSeen& s = r.frames[first];
    SCOPED_TRACE("mission frame " + std::to_string(first));
    ASSERT_EQ(s.read, 1) << "the frame was not read back at 1024 x 768";
    EXPECT_GT(s.terrainViews, 0) << "the terrain's view drawn";
    EXPECT_GT(s.terrainTiles, 0) << "its tiles drawn";
    EXPECT_GT(s.terrainTriangles, 0);
    EXPECT_GE(s.grassPixels, kGrassPixels) << "grass in the lower half";
    EXPECT_GT(s.skyPasses, 0) << "the sky's pass ran";
    EXPECT_GE(s.skyPixels, kSkyPixels) << "sky at the top";
    EXPECT_GE(s.bar, 195) << "the health bar, full, along its 200 pixels";
    EXPECT_GT(s.map, 100) << "the compass ring over the mini map";
    EXPECT_EQ(s.enemies, 2) << "the patrol";
    EXPECT_EQ(s.enemiesDrawn, 0) << "an enemy in the player's first view";
    // The world is complete within the first frames and stays so.
    ASSERT_NE(r.shotFrame, 0) << "no frame of the first " << kFrames << " showed it all";
    EXPECT_LE(r.shotFrame, 4);
    // The later frames keep it all: the sky, the terrain and the HUD, and
    // no enemy. The weapon in hand, drawn once it is out, sits low at the right
    // and hides neither the sky nor half the grass.
    for (int32_t f = r.shotFrame; f <= kFrames; f++)
        EXPECT_TRUE(Complete(r.frames[f])) << "mission frame " << f << ": " << r.frames[f].skyPixels
                                           << " sky pixels, " << r.frames[f].grassPixels << " grass pixels";
    EXPECT_EQ(r.shotSaved, 1) << "the first frame's picture in " << g_shotDir;
}

} // namespace
