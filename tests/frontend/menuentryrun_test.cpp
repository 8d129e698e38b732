// The running game's menus at 1024 x 768 on the OpenGL device, headless,
// with a menu file of this test's own in the working folder ("/D" reads
// loose files before the archives): a text field takes keys typed on the
// window, and a scroll bar's thumb is dragged down its track by the mouse.
//
// The bar runs between two 120 x 40 buttons at menu (600, 100) and
// (600, 400): its track spans y 143..397 (254 units), and 20 items with 5
// visible make a 63-unit thumb. The field is at menu (100, 100), pixels
// (128, 128) on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "gfx/draw2d.h"
#include "gfx/ghwstate.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "support/gamerun.h"

namespace {

const char kMenu[] = "VERSION { VERSION 1; }\n"
                     "RGB White { RED 255; GREEN 255; BLUE 255; }\n"
                     "RGB Green { RED 0; GREEN 255; BLUE 0; }\n"
                     "FONT Label { FILE Arial16b.fnt; NORM_FG White; LIT_FG White; DIS_FG White; }\n"
                     "IMAGE Arrow { FILE mnuquit.pcx; CELLS 4; FLAGS STANDARD; }\n"
                     "WND Panel { X 0; Y 0; ZORDER 1; }\n"
                     "TEXT Entry { WND Panel; FONT Label; X 100; Y 100; WIDTH 400; }\n"
                     "BUTTON Up { WND Panel; IMAGE Arrow; X 600; Y 100; }\n"
                     "BUTTON Dn { WND Panel; IMAGE Arrow; X 600; Y 400; }\n"
                     "SCROLL Bar { UP_BTN Up; DN_BTN Dn; ITEMS 5; COLOR1 White; COLOR2 Green; }\n"
                     "SCREEN Startup { WND Panel; SCROLL Bar; }\n";

struct Seen
{
    int32_t registered;
    char typed[32];
    int32_t position;
    int32_t thumbTop;
    int32_t fieldPixelsBefore, fieldPixelsAfter; // bright pixels in the field
    uint32_t thumbTopPixelBefore, thumbTopPixelAfter, thumbLowPixelAfter;
    int32_t snapshots;
};
Seen g_seen;
char g_entry[32];
int g_frames;

// Menu units to the window's pixels at 1024 x 768.
int Px(int menuX)
{
    return menuX * 1024 / 800;
}
int Py(int menuY)
{
    return menuY * 768 / 600;
}

void ReadBack(bool after)
{
    std::vector<uint32_t> all((size_t)Screen.width * (size_t)Screen.height, 0);
    const int32_t rect[4] = { 0, 0, Screen.width, Screen.height };
    if (ghw_TakeSnapshot(rect, all.data(), (int32_t)all.size(), 1) != 0) return;
    auto at = [&](int x, int y) { return all[(size_t)y * (size_t)Screen.width + (size_t)x] & 0xFFFFFFu; };
    int32_t bright = 0;
    for (int y = Py(100); y < Py(125); y++)
        for (int x = Px(100); x < Px(300); x++)
            if ((at(x, y) & 0xFF) > 0xC0) bright++;
    if (after) {
        g_seen.fieldPixelsAfter = bright;
        g_seen.thumbTopPixelAfter = at(Px(660), Py(175));
        g_seen.thumbLowPixelAfter = at(Px(660), Py(365));
    } else {
        g_seen.fieldPixelsBefore = bright;
        g_seen.thumbTopPixelBefore = at(Px(660), Py(175));
    }
    g_seen.snapshots++;
}

bool g_readNow, g_readAfter;
void ReadBackWhenAsked()
{
    if (g_readNow) ReadBack(g_readAfter);
    g_readNow = false;
}

void Step(const char* step)
{
    if (strcmp(step, "init: display mode") == 0) {
        GameSettings.displayMode = 6;
        GameSettings.gamma = 1.0f;
    }
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void TypeLetter(int frame, char letter)
{
    const int sc = PLAT_SC_A + (letter - 'A');
    const char text[2] = { (char)(letter - 'A' + 'a'), 0 };
    if (frame == 0) {
        gamerun_Key(sc, 1);
        plat_TestText(SysSettings.mainWindow, text);
    }
    if (frame == 1) gamerun_Key(sc, 0);
}

void Frame()
{
    g_frames++;
    const HWND w = SysSettings.mainWindow;
    if (g_frames == 2) {
        // What the front end's callbacks do for a name field and a list.
        menu_RegisterTextEntry("Entry", g_entry, sizeof g_entry, nullptr, nullptr);
        menu_ActivateTextEntry("Entry");
        menu_SetScrollItems("Bar", 20);
        g_seen.registered = menu_GetFocusedText() == menu_FindText("Entry");
        frontend_FrameDrawnHook = ReadBackWhenAsked;
        g_readNow = true;
    }
    // "KVQ", a letter every four frames.
    if (g_frames >= 4 && g_frames < 16) TypeLetter((g_frames - 4) % 4, "KVQ"[(g_frames - 4) / 4]);
    // Press on the thumb's middle, pull it down 30 units a frame, let go.
    if (g_frames == 20) plat_TestMouseMove(w, Px(660), Py(175));
    if (g_frames == 22) plat_TestMouseButton(w, PLAT_BUTTON_LEFT, 1, Px(660), Py(175));
    for (int k = 0; k < 8; k++)
        if (g_frames == 24 + 2 * k) plat_TestMouseMove(w, Px(660), Py(205 + 30 * k));
    if (g_frames == 42) plat_TestMouseButton(w, PLAT_BUTTON_LEFT, 0, Px(660), Py(385));
    if (g_frames == 46) {
        g_readNow = true;
        g_readAfter = true;
    }
    if (g_frames == 48) {
        memcpy(g_seen.typed, g_entry, sizeof g_seen.typed);
        const MenuScrollBar* b = menu_FindScrollBar("Bar");
        g_seen.position = b ? b->position : -1;
        g_seen.thumbTop = b ? b->thumb[1] : -1;
        frontend_FrameDrawnHook = nullptr;
    }
    if (g_frames >= 48) frontend_RequestQuit();
}

class MenuEntryRunTest : public GameRunTest
{
};

TEST_F(MenuEntryRunTest, AFieldTakesTypedKeysAndAThumbIsDraggedDownItsTrack)
{
    {
        std::ofstream f("kvqmenus.mnu", std::ios::binary);
        f << kMenu;
    }
    gamerun_Backend = D3DBACKEND_GL;
    gamerun_StepHook = Step;
    Seen seen {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/D" }, Frame, g_seen, &seen, "menuentry.bin"));
    gamerun_Backend = D3DBACKEND_RECORD;
    gamerun_StepHook = nullptr;

    EXPECT_EQ(seen.registered, 1) << "the field has the keyboard focus";
    EXPECT_STREQ(seen.typed, "kvq");
    ASSERT_EQ(seen.snapshots, 2) << "the frames could not be read back";
    EXPECT_EQ(seen.fieldPixelsBefore, 0) << "the field starts empty";
    EXPECT_GT(seen.fieldPixelsAfter, 20) << "the typed letters are drawn";
    // The thumb went to the end of the track: position 15, its top at
    // 143 + (int)(15 x 191 / 15) = 334.
    EXPECT_EQ(seen.position, 15);
    EXPECT_EQ(seen.thumbTop, 334);
    EXPECT_GT(seen.thumbTopPixelBefore & 0xFF, 0xC0u) << std::hex << seen.thumbTopPixelBefore;
    EXPECT_LT(seen.thumbTopPixelAfter & 0xFF, 0x40u) << std::hex << seen.thumbTopPixelAfter;
    EXPECT_GT(seen.thumbLowPixelAfter & 0xFF, 0xC0u) << std::hex << seen.thumbLowPixelAfter;
}

} // namespace
