// The video options walked through the game's own entry with the mouse as
// the window system delivers it: "Options", "Video", a click on the
// resolution plate (640 x 480 to 800 x 600) and one on "In a window", then
// "Back" twice and "Exit". The new mode runs as soon as the screen is left
// (the menus come back on the options screen at the new size) and "kvq.cfg"
// holds it. A mode the display refuses leaves the previous one running, says
// so in a box and is not kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/vidopts.h"
#include "game/display.h"
#include "gfx/draw2d.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"

namespace {

enum
{
    kName = 32,
    kLastFrame = 4000, // a walk that goes wrong still ends
};

struct Seen
{
    int32_t resBefore, windowedBefore, widthBefore, heightBefore, shownRes, shownWindow;
    int32_t resClicked, windowedClicked;
    char afterBack[kName];
    int32_t width, height, screenWidth, windowed, clientWidth, clientHeight, gameRes;
    int32_t boxes;
    char boxText[256];
    int32_t frames, fallback;
};

Seen g_seen;
int32_t g_step, g_wait, g_rest, g_resClicks;
int32_t g_refuse; // the resolution code the display refuses (0 none)
const char* g_shot; // where the video screen's picture goes (the OpenGL run)

int RefusingSetMode(int32_t code)
{
    if (code == g_refuse) return 0;
    return sys_SetDisplayMode(code);
}

int32_t IndexOf(const char* name)
{
    const MenuButton* b = menu_FindButton(name);
    return b ? b->index : -1;
}

void Frame()
{
    Seen& r = g_seen;
    if (!menuclick_WalkFrame(&r.frames, &r.fallback, &g_rest, kLastFrame)) return;
    switch (g_step) {
    case 0:
        if (g_refuse) VidoptsHooks.setMode = RefusingSetMode;
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_Options")) g_step++, g_rest = 10;
        break;
    case 1:
        if (menuclick_ClickOn(&g_wait, "Options", "bOP_Video")) g_step++, g_rest = 10;
        break;
    case 2:
        if (!menuclick_OnScreen("Video")) break;
        r.resBefore = GameSettings.game_res;
        r.windowedBefore = GameSettings.windowed;
        r.widthBefore = SysSettings.displayWidth;
        r.heightBefore = SysSettings.displayHeight;
        r.shownRes = IndexOf("bVD_Res");
        r.shownWindow = IndexOf("bVD_Window");
        g_step++;
        break;
    case 3:
        if (menuclick_ClickOn(&g_wait, "Video", "bVD_Res")) {
            g_rest = 20;
            if (++g_resClicks >= (g_refuse ? 2 : 1)) g_step++;
        }
        break;
    case 4:
        if (g_refuse) {
            g_step++;
            break;
        }
        if (menuclick_ClickOn(&g_wait, "Video", "bVD_Window")) g_step++, g_rest = 20;
        break;
    case 5:
        if (g_wait == 0) {
            r.resClicked = GameSettings.game_res;
            r.windowedClicked = GameSettings.windowed;
            if (g_shot) {
                int32_t w = 0, h = 0;
                const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
                if (!px.empty()) d3dtest_WritePng(g_shot, px.data(), (UINT)w, (UINT)h);
            }
        }
        if (menuclick_ClickOn(&g_wait, "Video", "bVD_Back")) g_step++, g_rest = 30;
        break;
    case 6: {
        if (!menuclick_OnScreen("Options")) break;
        str_Copy(r.afterBack, kName, MenuScreenState.openScreen);
        r.width = SysSettings.displayWidth;
        r.height = SysSettings.displayHeight;
        r.screenWidth = Screen.width;
        r.windowed = SysSettings.windowed;
        r.gameRes = GameSettings.game_res;
        RECT c = { 0, 0, 0, 0 };
        GetClientRect(SysSettings.mainWindow, &c);
        r.clientWidth = c.right - c.left;
        r.clientHeight = c.bottom - c.top;
        r.boxes = plat_TestMessageBoxCount();
        if (r.boxes > 0)
            str_Copy(r.boxText, sizeof r.boxText, plat_TestMessageBoxes()[r.boxes - 1].text);
        g_step++;
        break;
    }
    case 7:
        if (menuclick_ClickOn(&g_wait, "Options", "bOP_Back")) g_step++, g_rest = 10;
        break;
    case 8:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_Exit")) g_step++;
        break;
    default:
        break;
    }
}

// A machine whose video test passed 640 x 480, 800 x 600 and 1024 x 768,
// running full screen at 640 x 480.
const char kSettings[] = "version = 8\nwindowed = 0\nhw3d_res640x480 = 1\nhw3d_res800x600 = 1\n"
                         "hw3d_res1024x768 = 1\ngame_res = 4\n";

class VideoRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        gamerun_Mission = "";
        g_step = g_wait = g_rest = g_resClicks = 0;
        g_refuse = 0;
        g_shot = nullptr;
        g_seen = {};
        std::remove("kvq.cfg");
        ASSERT_TRUE(test_WriteFile("kvq.cfg", kSettings));
    }
};

TEST_F(VideoRun, EightHundredBySixHundredInAWindowTakesEffectAtOnceAndIsInKvqCfgAfterExit)
{
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq" }, Frame, g_seen, &r, "video1.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.resBefore, 4);
    EXPECT_EQ(r.windowedBefore, 0);
    EXPECT_EQ(r.widthBefore, 640);
    EXPECT_EQ(r.heightBefore, 480);
    EXPECT_EQ(r.shownRes, 4) << "the plate shows the running resolution";
    EXPECT_EQ(r.shownWindow, 0);
    EXPECT_EQ(r.resClicked, 5) << "one click: the next resolution the test passed";
    EXPECT_EQ(r.windowedClicked, 1);

    // Back on the options screen, in the new mode.
    EXPECT_STRCASEEQ(r.afterBack, "Options");
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 600);
    EXPECT_EQ(r.screenWidth, 800) << "the 2-D screen follows the mode";
    EXPECT_EQ(r.windowed, 1);
    EXPECT_EQ(r.clientWidth, 800);
    EXPECT_EQ(r.clientHeight, 600);
    EXPECT_EQ(r.boxes, 0) << r.boxText;

    const std::string cfg = test_ReadFile("kvq.cfg");
    ASSERT_FALSE(cfg.empty()) << "no kvq.cfg after Exit";
    EXPECT_EQ(menuclick_CfgValue(cfg, "game_res"), 5) << cfg;
    EXPECT_EQ(menuclick_CfgValue(cfg, "windowed"), 1) << cfg;
    EXPECT_EQ(menuclick_CfgValue(cfg, "hw3d_res800x600"), 1) << cfg;
}

TEST_F(VideoRun, AModeTheDisplayRefusesLeavesThePreviousOneWithAMessage)
{
    g_refuse = 6; // 1024 x 768
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq" }, Frame, g_seen, &r, "video2.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.resClicked, 6) << "two clicks: 1024 x 768";
    EXPECT_STRCASEEQ(r.afterBack, "Options");
    EXPECT_EQ(r.width, 640) << "the previous mode runs again";
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.gameRes, 4);
    ASSERT_GE(r.boxes, 1) << "the player is told";
    EXPECT_NE(strstr(r.boxText, "1024 x 768"), nullptr) << r.boxText;

    const std::string cfg = test_ReadFile("kvq.cfg");
    EXPECT_EQ(menuclick_CfgValue(cfg, "game_res"), 4) << cfg;
    EXPECT_EQ(menuclick_CfgValue(cfg, "hw3d_res1024x768"), 0) << "the refused mode is no longer offered: " << cfg;
}

// The screen as a player sees it, on the OpenGL device (a picture to look at).
TEST_F(VideoRun, TheVideoScreenDrawsOnTheOpenGlDevice)
{
    gamerun_UseOpenGl(4);
    g_shot = "video_screen.png";
    std::remove(g_shot);
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "video3.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.width, 800);
    EXPECT_TRUE(test_FileExists(g_shot));
    const char* keep = getenv("KVQ_VIDEO_SHOT");
    if (keep && *keep) std::filesystem::copy_file(g_shot, keep, std::filesystem::copy_options::overwrite_existing);
}

} // namespace
