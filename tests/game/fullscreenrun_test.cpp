// The game started full screen (no "/w") on an X display with no window
// manager (an Xvfb server of the test's own), where a request to make a
// window full screen is never answered: the window must still have the
// picture's size, and the real X pointer (moved by xdotool, as a player's
// mouse moves it) must reach and light every button of "Startup" where it
// is drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "gfx/draw2d.h"
#include "platform/platform.h"
#include "support/gamerun.h"
#include "support/xvfb.h"

namespace {

const char* const kButtons[] = { "bMM_SinglePlayer", "bMM_MultiPlayer", "bMM_Pilots", "bMM_Options",
    "bMM_Credits", "bMM_Update", "bMM_Exit" };
constexpr int kButtonCount = (int)(sizeof kButtons / sizeof kButtons[0]);
// Frames given to each button: the pointer moves on the first, the state is
// read on the last.
constexpr int kFramesAButton = 6;
constexpr int kFirstButtonFrame = 20;

struct Seen
{
    int32_t pictureW, pictureH; // the 2-D screen the menus draw on
    int32_t drawableW, drawableH; // what SDL presents into
    int32_t windowW, windowH, windowX, windowY; // the X server's own geometry of the window
    int32_t windowRead;
    int32_t lit[kButtonCount]; // the button's state with the pointer over its middle
    int32_t moved[kButtonCount]; // xdotool moved the pointer
    int32_t buttonsDone;
};

Seen g_seen;
int g_frame;

// The game window's geometry as the X server has it (xwininfo's tree of the
// root window).
bool ReadWindowGeometry(int32_t* w, int32_t* h, int32_t* x, int32_t* y)
{
    FILE* p = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (!p) return false;
    char line[512];
    bool found = false;
    while (fgets(line, sizeof line, p)) {
        if (!strstr(line, "Korax Corps")) continue;
        // ...: ("class" "instance")  WxH+X+Y  +X+Y
        const char* close = strrchr(line, ')');
        int gw, gh, gx, gy;
        if (close && sscanf(close + 1, " %dx%d+%d+%d", &gw, &gh, &gx, &gy) == 4 && gw > 16) {
            *w = gw;
            *h = gh;
            *x = gx;
            *y = gy;
            found = true;
        }
    }
    pclose(p);
    return found;
}

void Step(const char* step)
{
    // No mission: the run stays on the menus.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void Frame()
{
    const int f = ++g_frame;
    if (f == kFirstButtonFrame - 2) {
        g_seen.pictureW = Screen.width;
        g_seen.pictureH = Screen.height;
        plat_WindowPixels(SysSettings.mainWindow, &g_seen.drawableW, &g_seen.drawableH);
        g_seen.windowRead
            = ReadWindowGeometry(&g_seen.windowW, &g_seen.windowH, &g_seen.windowX, &g_seen.windowY) ? 1 : 0;
    }
    const int k = (f - kFirstButtonFrame) / kFramesAButton, step = (f - kFirstButtonFrame) % kFramesAButton;
    if (f >= kFirstButtonFrame && k < kButtonCount) {
        int32_t x = 0, y = 0;
        if (step == 0 && g_seen.windowRead && gamerun_ButtonMiddle(kButtons[k], &x, &y)) {
            // The picture's point on the X screen: the window's corner plus
            // the point in the picture (the window has the picture's size).
            char command[128];
            str_Format(command, sizeof command, "xdotool mousemove --sync %d %d >/dev/null 2>&1",
                (int)(g_seen.windowX + x), (int)(g_seen.windowY + y));
            g_seen.moved[k] = system(command) == 0 ? 1 : 0;
        }
        if (step == kFramesAButton - 1) {
            const MenuButton* b = menu_FindButton(kButtons[k]);
            g_seen.lit[k] = b ? b->state : -1;
            g_seen.buttonsDone = k + 1;
        }
    }
    if (f == kFirstButtonFrame + kButtonCount * kFramesAButton + 2) frontend_RequestQuit();
}

class FullScreenRun : public XvfbGameRunTest
{
};

TEST_F(FullScreenRun, WithNoWindowManagerTheWindowHasThePicturesSizeAndThePointerReachesEveryButton)
{
    // The display as large as the mode: full screen would fill it.
    ASSERT_TRUE(StartDisplay(1024, 768)) << "Xvfb is not installed or did not start";
    gamerun_UseOpenGl(6);
    gamerun_StepHook = Step;
    g_frame = 0;
    Seen seen = {};
    ASSERT_TRUE(gamerun_Run({ "kvq" }, Frame, g_seen, &seen, "fullscreen.bin"));
    EXPECT_EQ(seen.pictureW, 1024);
    EXPECT_EQ(seen.pictureH, 768);
    EXPECT_EQ(seen.drawableW, 1024);
    EXPECT_EQ(seen.drawableH, 768);
    ASSERT_EQ(seen.windowRead, 1) << "xwininfo found no game window";
    EXPECT_EQ(seen.windowW, 1024) << "the window is as wide as the picture";
    EXPECT_EQ(seen.windowH, 768) << "the window is as high as the picture";
    EXPECT_EQ(seen.windowX, 0);
    EXPECT_EQ(seen.windowY, 0);
    ASSERT_EQ(seen.buttonsDone, kButtonCount);
    for (int i = 0; i < kButtonCount; i++) {
        EXPECT_EQ(seen.moved[i], 1) << kButtons[i] << ": xdotool did not move the pointer";
        EXPECT_EQ(seen.lit[i], MENU_STATE_LIT) << kButtons[i] << " is not lit with the pointer over it";
    }
}

} // namespace
