// The Startup screen over its background mission, as a player sees it: the
// whole game from WinMain with no mission to start, on the OpenGL device at
// 1024 x 768. The screen's BMS item starts "menubg.bms" behind the menus:
// two frames 60 updates apart differ where the mission's men walk, while the
// menu's buttons stay pixel for pixel; the HUD stays hidden, and the
// player's settings stay his. Going to "SinglePlayer" and back to "Startup"
// runs the screen's BMS item again, which leaves the running mission alone (its update count
// runs on). The screen's 3-D item, a helicopter, turns in its rectangle:
// the two frames differ there too, and the first is kept as a reference
// picture ("menu3d_heli"), the whole screen at both moments too. The two men wear the soldier's face, warped by
// their changing expressions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/ainode.h"
#include "audio/sound.h"
#include "core/cmdline.h"
#include "core/str.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "game/bms.h"
#include "game/qendar.h"
#include "hud/hud.h"
#include "render/face.h"
#include "world/dcb.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "render/models/gpm.h"
#include "render/models/gpmvb.h"
#include "gfx/ghw.h"
#include "support/gamerun.h"
#include "support/refshot.h"

namespace {

const int32_t W = 1024, H = 768;

struct RunResult
{
    int32_t frames;
    int32_t activeAtFirstFrame, buttonsAtFirstFrame; // the menus' first picture
    int32_t active; // the background mission ran at the first look
    char mission[32];
    int32_t hudFlags, maxPlayers, noParticles;
    int32_t read;
    int32_t backgroundDiffering; // pixels of the view right of the buttons
    int32_t itemDiffering; // pixels of the 3-D item's rectangle
    RefShot item;
    RefShot screens[2]; // the whole Startup screen at the two moments
    int32_t buttonsFound, buttonsDiffering; // pixels round the button middles
    int32_t updatesBefore, updatesAfter; // the mission's update count around the screen trip
    int32_t faces, slotted, facesMoved; // the men's faces: attached, given a target, warped
    char onTrip[32], afterTrip[32];
    int32_t activeAfterTrip;
};

RunResult g_run;
std::vector<uint32_t> g_first;
int32_t g_sp[2], g_exit[2];

// The window MAIN_3D (500, 200, 280 x 220 in the 800 x 600 menu space).
const RefShotRect kItem = { 640, 256, 997, 536 };
const RefShotRect kScreen = { 0, 0, W - 1, H - 1 };

const int32_t kFirst = 40, kSecond = kFirst + 60, kTrip = kSecond + 5, kBack = kTrip + 40, kLook = kBack + 40,
              kQuit = kLook + 5;

// Pixels of a rectangle (inclusive) where any channel differs by more than 24.
int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            const uint32_t p = a[(size_t)y * W + x], q = b[(size_t)y * W + x];
            for (int s = 0; s < 24; s += 8) {
                const int d = (int)((p >> s) & 0xFF) - (int)((q >> s) & 0xFF);
                if (d > 24 || d < -24) {
                    n++;
                    break;
                }
            }
        }
    return n;
}

int32_t ButtonsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int32_t n = 0;
    for (const int32_t* m : { g_sp, g_exit })
        n += Differing(a, b, m[0] - 60, m[1] - 6, m[0] + 60, m[1] + 6);
    return n;
}

void ChildFrame()
{
    if (StateStack.current != &MainMenuState) return;
    const int32_t f = ++g_run.frames;
    if (f == 1) {
        int32_t x = 0, y = 0;
        g_run.activeAtFirstFrame = BmsActive;
        g_run.buttonsAtFirstFrame = gamerun_ButtonMiddle("bMM_SinglePlayer", &x, &y);
    }
    if (f == kFirst) {
        g_run.active = BmsActive;
        snprintf(g_run.mission, sizeof g_run.mission, "%s", MissionFileName);
        g_run.hudFlags = hud_GetShowFlags();
        g_run.maxPlayers = GameSettings.maxplayers;
        g_run.noParticles = SysSwitches.noParticles;
        g_run.buttonsFound
            = gamerun_ButtonMiddle("bMM_SinglePlayer", &g_sp[0], &g_sp[1]) && gamerun_ButtonMiddle("bMM_Exit", &g_exit[0], &g_exit[1]);
        int32_t w = 0, h = 0;
        g_first = gamerun_ReadBackBuffer(&w, &h);
        g_run.read = w == W && h == H && g_first.size() == (size_t)W * H;
        if (g_run.read) {
            g_run.item = refshot_Check(g_first, w, h, kItem, "menu3d_heli");
            g_run.screens[0] = refshot_Check(g_first, w, h, kScreen, "menubg_startup_first");
        }
    }
    if (f == kSecond && g_run.read && g_run.buttonsFound) {
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (px.size() == g_first.size()) {
            // Right of the button column, below the title: ground and men.
            g_run.backgroundDiffering = Differing(g_first, px, 420, 420, 635, 740);
            g_run.itemDiffering = Differing(g_first, px, kItem.x0, kItem.y0, kItem.x1, kItem.y1);
            g_run.buttonsDiffering = ButtonsDiffering(g_first, px);
            g_run.screens[1] = refshot_Check(px, w, h, kScreen, "menubg_startup_later");
        } else {
            g_run.read = 0;
        }
        g_run.updatesBefore = (int32_t)GameLoopValues.updateCounter;
        for (int32_t i = 0; OItems && i < OItemCount; i++) {
            const FaceInstance* fi = OItems[i].face ? model_FaceInstance(OItems[i].face) : nullptr;
            if (!fi || fi->object != &OItems[i]) continue;
            g_run.faces++;
            g_run.slotted += fi->hasSlot;
            // Some point of the mesh stands off its place on the picture.
            int32_t cur = 0, nxt = 0;
            model_FaceGestures(fi->face, fi, &cur, &nxt);
            for (int32_t v = 0; v < fi->face->vertexCount; v++) {
                float u = 0, w = 0;
                model_FaceWarp(fi->face, cur, nxt, fi->blend, &fi->face->vertices[v], &u, &w);
                if (u != fi->face->vertices[v].u || w != fi->face->vertices[v].v) {
                    g_run.facesMoved++;
                    break;
                }
            }
        }
    }
    gamerun_ClickButton(f, kTrip, "bMM_SinglePlayer");
    if (f == kBack - 2) snprintf(g_run.onTrip, sizeof g_run.onTrip, "%s", MenuScreenState.openScreen);
    gamerun_Press(f, kBack, PLAT_SC_ESCAPE);
    if (f == kLook) {
        snprintf(g_run.afterTrip, sizeof g_run.afterTrip, "%s", MenuScreenState.openScreen);
        g_run.activeAfterTrip = BmsActive;
        g_run.updatesAfter = (int32_t)GameLoopValues.updateCounter;
    }
    if (f == kQuit) frontend_RequestQuit();
}

class MenuBackgroundRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(MenuBackgroundRun, TheMissionMovesBehindTheStillMenusAndTheHelicopterTurns)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "menubg.run"));
    ASSERT_GE(r.frames, kQuit) << "the main menu did not run";
    // The program's first menus show before their background mission loads.
    EXPECT_EQ(r.activeAtFirstFrame, 0);
    EXPECT_EQ(r.buttonsAtFirstFrame, 1);
    ASSERT_EQ(r.active, 1) << "no background mission behind Startup";
    EXPECT_STREQ(r.mission, "menubg.bms");
    EXPECT_EQ(r.hudFlags, 0) << "the HUD shows over the menus";
    EXPECT_NE(r.maxPlayers, 1) << "the player's own setting (the host screen shows it) was changed";
    EXPECT_EQ(r.noParticles, 1);
    ASSERT_EQ(r.read, 1);
    ASSERT_EQ(r.buttonsFound, 1);
    EXPECT_GT(r.backgroundDiffering, 150) << "nothing moved behind the menus in 60 updates";
    EXPECT_LE(r.buttonsDiffering, 4) << "the menu's buttons changed with the background";
    EXPECT_GT(r.itemDiffering, 2000) << "the helicopter did not turn";
    // Both men (and the player's own body) wear the soldier's face; the men
    // in view get face targets.
    EXPECT_GE(r.faces, 2);
    EXPECT_GE(r.slotted, 2);
    EXPECT_GE(r.facesMoved, 1) << "no face shows an expression that moves its mesh";
    ASSERT_EQ(r.item.found, 1) << "no reference picture menu3d_heli.png";
    EXPECT_LE(r.item.differing, r.item.pixels / 50);
    // The whole screen at both moments, as kept and looked at.
    for (const RefShot& shot : r.screens) {
        EXPECT_EQ(shot.found, 1);
        EXPECT_LE(shot.differing, shot.pixels / 50);
    }
    EXPECT_STRCASEEQ(r.onTrip, "SinglePlayer");
    EXPECT_STRCASEEQ(r.afterTrip, "Startup");
    EXPECT_EQ(r.activeAfterTrip, 1);
    // The second BMS item did not start the mission again: its count ran on.
    EXPECT_GT(r.updatesAfter, r.updatesBefore + 60);
}

// ---- a mission started from the menus ---------------------------------------------------
//
// Range Day started from the single-player screen over the running background
// mission, and Range Day started alone (the mission setting, no background
// mission): a few frames in, the two games hold the same objects, graph,
// models, buffers, sound emitters and default-pool device resources. Nothing of the
// background mission is left behind, and nothing leaks from its start or its
// end (the menus' helicopter built buffers of its own before it started).

struct MissionState
{
    int32_t menuFrames, gameFrames;
    int32_t backgroundBefore, nodesBefore; // behind the menus, before the clicks
    int32_t backgroundAfter; // in the mission
    char mission[32];
    int32_t objects[3]; // OItems, MItems, DItems in use
    int32_t nodes, models, buffers, emitters, liveDefault, liveManaged;
    int32_t heliModel; // the menus' helicopter is still a model of the cache
};

MissionState g_state;

int32_t InUse(const Dcb* pool, int32_t count)
{
    int32_t n = 0;
    for (int32_t i = 0; pool && i < count; i++)
        n += pool[i].type_index != 0;
    return n;
}

void MissionFrame()
{
    MissionState& s = g_state;
    if (StateStack.current != &GameLoopState) {
        if (StateStack.current != &MainMenuState) return;
        if (s.gameFrames > 0) {
            frontend_RequestQuit(); // back from the mission
            return;
        }
        const int32_t f = ++s.menuFrames;
        if (f == 39) {
            s.backgroundBefore = BmsActive;
            s.nodesBefore = ainode_Count();
        }
        gamerun_ClickButton(f, 40, "bMM_SinglePlayer");
        gamerun_ClickButton(f, 52, "bSP_Camp0");
        gamerun_ClickButton(f, 64, "bSP_Start");
        if (f >= 600) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++s.gameFrames;
    if (f == 5) {
        s.backgroundAfter = BmsActive;
        snprintf(s.mission, sizeof s.mission, "%s", MissionFileName);
        s.objects[0] = InUse(OItems, OItemCount);
        s.objects[1] = InUse(MItems, MItemCount);
        s.objects[2] = InUse(DItems, DItemCount);
        s.nodes = ainode_Count();
        s.models = gpm_ModelCount();
        s.buffers = gpm_VertexBufferCount();
        for (const SoundEmitter& e : SoundEmitters)
            s.emitters += e.trigger != nullptr;
        s.liveDefault = d3dtest_LiveResources(ghw_GetDevice(), D3DPOOL_DEFAULT);
        s.liveManaged = d3dtest_LiveResources(ghw_GetDevice(), D3DPOOL_MANAGED);
        for (ModelResource* r = gpm_FirstModel(); r; r = r->next)
            s.heliModel += str_ICmp(r->name, "mnuheli.3di") == 0;
    }
    gamerun_QuitMission(f, 8);
}

void OfferedByTheMenus(const char* step)
{
    // The menus, not the setting, choose the mission.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

TEST_F(MenuBackgroundRun, AMissionStartedFromTheMenusKeepsNothingOfTheBackgroundMission)
{
    gamerun_Mission = "c1m1.bms";
    MissionState alone = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, MissionFrame, g_state, &alone, "alone.run"));
    ASSERT_GE(alone.gameFrames, 5) << "Range Day did not run";

    gamerun_StepHook = OfferedByTheMenus;
    MissionState r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, MissionFrame, g_state, &r, "fromthemenus.run");
    gamerun_StepHook = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_EQ(r.backgroundBefore, 1) << "no background mission behind the menus";
    EXPECT_EQ(r.nodesBefore, 5) << "menubg.ain";
    ASSERT_GE(r.gameFrames, 5) << "Start did not run the chosen mission";
    EXPECT_EQ(r.backgroundAfter, 0);
    EXPECT_STREQ(r.mission, "c1m1.bms");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(r.objects[i], alone.objects[i]) << "pool " << i;
    EXPECT_EQ(r.nodes, alone.nodes);
    EXPECT_EQ(r.models, alone.models);
    EXPECT_EQ(r.heliModel, 0);
    EXPECT_EQ(r.buffers, alone.buffers);
    EXPECT_EQ(r.emitters, alone.emitters);
    EXPECT_EQ(r.liveDefault, alone.liveDefault);
    // No more managed textures than alone (the started-alone run may still
    // hold one the menus' item made before it).
    EXPECT_LE(r.liveManaged, alone.liveManaged);
}

} // namespace
