// The running game's main menu at 1024 x 768 on the OpenGL device, headless:
// the front end loads "kvqmenus.mnu" from the built archives and draws its
// startup screen. The title window MAIN (menu x 200..600, y 100..160, the
// 400 x 60 title picture: a gold rim two pixels wide round a plate whose
// middle row, between the two words, is 0x27311E) must land where the menu
// space puts it on the screen: x 200 * 1024 / 800 + 0.5 = 256 to
// 600 * 1.28 + 0.5 = 768 (768.5), and y 100 * 768 / 600 + 0.5 = 128 (128.5)
// to 160 * 1.28 + 0.5 = 205 (205.3).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "gfx/draw2d.h"
#include "gfx/ghwstate.h"
#include "platform/d3d8/d3d8test.h"
#include "support/gamerun.h"

namespace {

struct Probe
{
    int32_t x, y;
    uint32_t want; // 0xRRGGBB
};
// The rim just inside each edge of the title window (one screen pixel in at
// the top and left, two at the right and bottom, where the picture's last
// texels blend with the texture's padding beyond them), and its middle.
// Outside (want 0) is the background mission's sky: anything but the rim.
const Probe kProbes[] = {
    { 512, 166, 0x27311E },
    { 257, 166, 0xD8C070 },
    { 253, 166, 0 },
    { 766, 166, 0xD8C070 },
    { 770, 166, 0 },
    { 400, 129, 0xD8C070 },
    { 400, 125, 0 },
    { 400, 203, 0xD8C070 },
    { 400, 207, 0 },
};
constexpr int kProbeCount = sizeof kProbes / sizeof kProbes[0];

struct Seen
{
    int32_t screenWidth, screenHeight;
    int32_t menuWidth, menuHeight;
    int32_t titleVisible;
    int32_t snapshots;
    uint32_t pixels[kProbeCount];
};
Seen g_seen;
int g_frames;

void ReadBack()
{
    std::vector<uint32_t> all((size_t)Screen.width * (size_t)Screen.height, 0xDEADBEEFu);
    const int32_t rect[4] = { 0, 0, Screen.width, Screen.height };
    if (ghw_TakeSnapshot(rect, all.data(), (int32_t)all.size(), 1) != 0) return;
    for (int i = 0; i < kProbeCount; i++)
        g_seen.pixels[i]
            = all[(size_t)kProbes[i].y * (size_t)Screen.width + (size_t)kProbes[i].x] & 0xFFFFFFu;
    g_seen.snapshots++;
}

void Step(const char* step)
{
    // 1024 x 768, with a straight gamma ramp so that the frame read back holds
    // the picture's own colours.
    if (strcmp(step, "init: display mode") == 0) {
        GameSettings.displayMode = 6;
        GameSettings.gamma = 1.0f;
    }
    // No mission: the main menu stays up.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void Frame()
{
    g_frames++;
    if (g_frames == 2) {
        frontend_FrameDrawnHook = ReadBack;
        return;
    }
    if (g_frames == 3) {
        g_seen.screenWidth = Screen.width;
        g_seen.screenHeight = Screen.height;
        g_seen.menuWidth = MenuSystem.width;
        g_seen.menuHeight = MenuSystem.height;
        const MenuWindow* w = menu_FindWindow("MAIN");
        g_seen.titleVisible = w ? w->visible : -1;
        frontend_FrameDrawnHook = nullptr;
    }
    // A run that goes wrong still ends.
    if (g_frames >= 3) frontend_RequestQuit();
}

class MenuScreenRunTest : public GameRunTest
{
};

TEST_F(MenuScreenRunTest, TheStartupTitleWindowIsDrawnWhereTheMenuSpacePutsIt)
{
    gamerun_Backend = D3DBACKEND_GL;
    gamerun_StepHook = Step;
    Seen seen {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &seen, "menurun.bin"));
    gamerun_Backend = D3DBACKEND_RECORD;
    gamerun_StepHook = nullptr;

    EXPECT_EQ(seen.screenWidth, 1024);
    EXPECT_EQ(seen.screenHeight, 768);
    EXPECT_EQ(seen.menuWidth, 1024) << "the menu system spans the display";
    EXPECT_EQ(seen.menuHeight, 768);
    EXPECT_EQ(seen.titleVisible, 1) << "the startup screen shows its title window";
    ASSERT_EQ(seen.snapshots, 1) << "the frame could not be read back";
    // The picture's own colour, drawn at half through a material that
    // doubles it: within a step of rounding.
    for (int i = 0; i < kProbeCount; i++) {
        const uint32_t p = seen.pixels[i], w = kProbes[i].want;
        if (w == 0) {
            const int d = std::abs((int)((p >> 16) & 0xFF) - 0xD8) + std::abs((int)((p >> 8) & 0xFF) - 0xC0)
                + std::abs((int)(p & 0xFF) - 0x70);
            EXPECT_GT(d, 60) << "the rim reaches " << kProbes[i].x << "," << kProbes[i].y << ": 0x" << std::hex << p;
            continue;
        }
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((int)((p >> shift) & 0xFF), (int)((w >> shift) & 0xFF), 3)
                << "at " << kProbes[i].x << "," << kProbes[i].y << ": 0x" << std::hex << p;
    }
}

} // namespace
