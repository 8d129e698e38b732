// The main menu left at rest, as a player leaves it: the whole game starts
// headless from WinMain with no mission to start, drawing on the OpenGL
// device at 1024 x 768. While nothing on the menu changes, the device draws
// its frames once and then leaves the window as it is; the picture left there
// is the one the device draws when made to draw every frame; the mouse moved
// over "Single Player" lights the button, and that frame reaches the window
// at once; at rest again, the frames stop being drawn again. The Startup
// screen's background mission and turning helicopter never rest: this run
// reads a loose copy of the menu file without them (the folder switch "/D").
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "gfx/ghw.h"
#include "platform/d3d8/d3d8testgl.h"
#include "platform/testing.h"
#include "support/gamerun.h"

namespace {

// What the child saw, written for the test.
struct RunResult
{
    int32_t frames;  // main-menu frames
    int32_t restMatched;  // frames not drawn during the first rest
    int32_t pictureRead;
    int32_t samePicture;  // the window at rest against the menu drawn at every frame
    int32_t buttonFound;
    int32_t drawnOnMove;  // no frame went undrawn from the move on
    int32_t changedOnMove;  // the window changed with the move
    int32_t againMatched;  // frames not drawn during the second rest
};

RunResult g_run;
std::vector<uint32_t> g_rest;
uint64_t g_matched;

const int32_t kRest = 40, kMove = kRest + 3, kQuit = kMove + 40;

std::vector<uint32_t> WindowPicture()
{
    int w = 0, h = 0;
    const uint32_t* px = d3dtest_WindowPicture(&w, &h);
    return px ? std::vector<uint32_t>(px, px + (size_t)w * h) : std::vector<uint32_t>();
}

void ChildFrame()
{
    if (StateStack.current != &MainMenuState) return;
    IDirect3DDevice8* dev = ghw_GetDevice();
    const int32_t f = ++g_run.frames;
    const uint64_t matched = d3dtest_FramesMatched(dev);
    if (f == 1) d3dtest_KeepWindowPicture(1);
    if (f == kRest) {
        g_run.restMatched = (int32_t)matched;
        g_rest = WindowPicture();
        g_run.pictureRead = !g_rest.empty();
        d3dtest_HoldFrames(dev, 0);
    }
    if (f == kMove) {
        g_run.samePicture = !g_rest.empty() && WindowPicture() == g_rest;
        d3dtest_HoldFrames(dev, 1);
        int32_t x = 0, y = 0;
        g_run.buttonFound = gamerun_ButtonMiddle("bMM_SinglePlayer", &x, &y);
        if (g_run.buttonFound) plat_TestMouseMove(SysSettings.mainWindow, x, y);
        g_matched = matched;
    }
    if (f == kMove + 2) {
        g_run.drawnOnMove = matched == g_matched;
        g_run.changedOnMove = WindowPicture() != g_rest;
        g_matched = matched;
    }
    if (f == kQuit) {
        g_run.againMatched = (int32_t)(matched - g_matched);
        frontend_RequestQuit();
    }
}

class MenuRestRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

// The menu file with no BMS item and no 3-D item window on Startup.
void WriteStillMenus()
{
    std::ifstream in(KVQ_DATA_DIR "/kvqmenus.mnu");
    ASSERT_TRUE(in.good());
    std::ofstream out("kvqmenus.mnu");
    std::string line;
    int dropped = 0;
    while (std::getline(in, line)) {
        const bool moving = line.find("BMS") != std::string::npos || line.find("WND MAIN_3D;") != std::string::npos;
        if (moving) {
            dropped++;
            continue;
        }
        out << line << "\n";
    }
    ASSERT_EQ(dropped, 3) << "the Startup screen's BMS, BMS_CALLBACK and MAIN_3D lines";
}

TEST_F(MenuRestRun, TheMenuAtRestIsDrawnOnceAndAChangeShowsAtOnce)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "";
    WriteStillMenus();
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/D" }, ChildFrame, g_run, &r, "menurest.run"));
    ASSERT_GE(r.frames, kQuit) << "the main menu did not run";
    ASSERT_EQ(r.pictureRead, 1);
    // Two equal frames are drawn before the device holds the next one back.
    EXPECT_GT(r.restMatched, kRest / 2) << "the menu at rest was drawn every frame";
    EXPECT_EQ(r.samePicture, 1) << "the window at rest is not the menu's picture";
    ASSERT_EQ(r.buttonFound, 1);
    EXPECT_EQ(r.drawnOnMove, 1) << "a frame after the move was not drawn";
    EXPECT_EQ(r.changedOnMove, 1) << "the lit button did not reach the window";
    EXPECT_GT(r.againMatched, (kQuit - kMove) / 2) << "the menu at rest again was drawn every frame";
}

} // namespace
