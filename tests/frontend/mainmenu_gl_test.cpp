// The running game's first menu frame on the OpenGL device, headless: the
// program starts the way WinMain starts it, from a folder holding the built
// starter data (the archives only: the game reads its font from them), and
// the main menu's first frame is read back once the menus are drawn. The
// version field must be there, lit, at the bottom right; the middle clear.
// The frame is kept as tmp/menu/menu_frame.png in the test's working folder
// for whoever wants to look at it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "frontend/frontend.h"
#include "frontend/menuimage.h"
#include "game/startup.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/testfs.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuildDir = std::string(KVQ_TOOLS_DIR) + "/..";
const char* const kDataFiles[] = { "localres.pff", "resource.pff", "earlyerr.txt" };

// The frame as read back inside the menu's scene, and the hooks it wraps.
struct MenuFrame
{
    FrontendHook clear = nullptr;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top first
    int32_t width = 0, height = 0;
    int frames = 0;
};
MenuFrame* M;

void ReadBack()
{
    M->width = Screen.width;
    M->height = Screen.height;
    M->pixels.assign((size_t)M->width * (size_t)M->height, 0xDEADBEEFu);
    const int32_t all[4] = { 0, 0, M->width, M->height };
    if (ghw_TakeSnapshot(all, M->pixels.data(), (int32_t)M->pixels.size(), 1) != 0) M->pixels.clear();
}

void OneFrame()
{
    M->frames++;
    if (M->frames == 1) frontend_FrameDrawnHook = ReadBack;
    // The menu's pointer (which starts in the middle) goes before the frame
    // is drawn.
    menu_HideCursor();
    M->clear();
    frontend_FrameDrawnHook = nullptr;
    frontend_RequestQuit();
}

void Trace(const char* step)
{
    // By the main loop the display's frame hook is set: frames go through ours.
    if (std::string(step) == "main: main loop") {
        M->clear = frontend_ClearScreenHook;
        frontend_ClearScreenHook = OneFrame;
    }
}

TEST(MainMenuGL, TheFirstFrameShowsTheVersionFieldAndAClearMiddle)
{
    const fs::path home = fs::current_path();
    const std::string dir = test_MakeTempDir("menu");
    for (const char* name : kDataFiles) {
        const fs::path from = fs::path(kBuildDir) / name;
        ASSERT_TRUE(fs::exists(from)) << from << " is missing: build the kvq_data target first";
        fs::copy_file(from, fs::path(dir) / name, fs::copy_options::overwrite_existing);
    }
    // No video test at start-up: the first frame is the menu's.
    ASSERT_TRUE(test_WriteFile(dir + "/_VIDTEST.TXT", ""));
    fs::current_path(dir);
    plat_ForgetFileIndex();
    plat_TestReset();
    plat_UseTestClock(1);
    plat_SetTestClock(10000);
    d3dtest_SetBackend(D3DBACKEND_GL);
    MenuFrame frame;
    M = &frame;
    game_SetStartupTrace(Trace);

    // What WinMain does before game_Main: settings, command line, window.
    std::string args[] = { "kvq", "/w" };
    char* argv[] = { args[0].data(), args[1].data() };
    plat_Init(2, argv);
    sys_InitSettings(plat_Instance());
    ASSERT_EQ(sys_ParseCommandLine(), 1);
    ASSERT_NE(RegisterClassA(&SysSettings.windowClass), 0);
    ASSERT_EQ(sys_CreateMainWindow(plat_Instance(), SW_SHOWNORMAL), 1);
    input_InitMouse();
    std::string line = "kvq /w";
    game_Main(line.data());

    game_SetStartupTrace(nullptr);
    M = nullptr;
    frontend_ClearScreenHook = nullptr;
    item_FreeDefs();
    GameErrTable = GameTextTable = KeyHelpTable = nullptr;
    sys_ClearLoadErrors();
    mem_ReleaseAll();
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
    sys_SetMessageHook(nullptr);
    sys_StopTimer();
    plat_TestReset();

    ASSERT_GE(frame.frames, 1);
    ASSERT_EQ(frame.width, 640); // the windowed start-up mode
    ASSERT_EQ(frame.height, 480);
    ASSERT_EQ(frame.pixels.size(), (size_t)640 * 480) << "the frame could not be read back";
    std::vector<uint32_t> argb(frame.pixels);
    for (uint32_t& p : argb)
        p |= 0xFF000000u;
    EXPECT_EQ(d3dtest_WritePng("menu_frame.png", argb.data(), 640, 480), 0);
    fs::current_path(home);
    plat_ForgetFileIndex();

    // Right of the main screen's column of buttons (menu x 40..260, pixels up
    // to 260 x 640 / 800 = 208) and between its title window and the version
    // line (menu y 160..560, rows 128..448) the screen is black: nothing
    // draws over the middle but the turning helicopter in its window MAIN_3D
    // (menu x 500..780, y 200..420: pixels 400..624, rows 160..336). (The
    // background mission starts at the menus' first update, after this
    // frame.)
    int middle = 0;
    for (int y = 129; y < 448; y++)
        for (int x = 216; x < 640; x++) {
            if (x >= 400 && x <= 624 && y >= 160 && y <= 336) continue;
            middle += (frame.pixels[(size_t)y * 640 + x] & 0xFFFFFFu) != 0;
        }
    EXPECT_EQ(middle, 0) << "lit pixels in the middle of the main screen";

    // The version field tCOMP_Version: right-aligned at menu x 780, its line
    // at menu y 572 (pixels 624 and 457.6), in the small font's khaki
    // (200, 190, 140) on black.
    int lit = 0, bright = 0, khaki = 0, left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 440; y < 480; y++) {
        for (int x = 320; x < 640; x++) {
            const uint32_t p = frame.pixels[(size_t)y * 640 + x];
            const int r = (int)((p >> 16) & 255), g = (int)((p >> 8) & 255), b = (int)(p & 255);
            if (r < 60) continue;
            lit++;
            if (r >= 150) {
                bright++;
                khaki += r > g && g > b;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_GE(lit, 30) << "the version is drawn";
    EXPECT_GE(bright, 10);
    EXPECT_EQ(khaki, bright) << "in the font's khaki";
    EXPECT_LE(right, 624) << "right-aligned on menu x 780";
    EXPECT_GE(right, 612);
    EXPECT_GE(left, 540) << "one short field, not a line across the screen";
    EXPECT_GE(top, 455);
    EXPECT_LT(bottom, 457 + 20);
}

} // namespace
