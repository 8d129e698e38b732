// The game's own entry with its built menus: a click on the "Startup"
// screen's button bound to "menus_exit" goes through the mouse, the button
// and the callback table and ends the program, with no other way out taken.
#include <gtest/gtest.h>

#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/gamerun.h"

namespace {

struct Seen
{
    int32_t frames;
    int32_t found; // the exit button on a visible window
    int32_t measured; // its hit rectangle was known when it was clicked
    int32_t clickFrame; // frame of the release
    int32_t fallback; // the test had to end the run itself
};
Seen g_seen;
int32_t g_x, g_y;

MenuButton* ExitButton()
{
    for (int32_t i = 0; i < Menu.buttons.count; i++) {
        MenuButton* b = (MenuButton*)Menu.buttons.entries[i].record;
        const MenuWindow* w = menu_FindWindow(b->windowName);
        if (w && w->visible && str_ICmp(b->activateName, "menus_exit") == 0) return b;
    }
    return nullptr;
}

void Step(const char* step)
{
    // No mission: the main menu stays up.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void Frame()
{
    const int32_t f = ++g_seen.frames;
    // A few frames for the screen to be drawn (and its buttons measured).
    if (f == 5) {
        MenuButton* b = ExitButton();
        const MenuWindow* w = b ? menu_FindWindow(b->windowName) : nullptr;
        if (b && w) {
            g_seen.found = 1;
            g_seen.measured = b->measured;
            const int32_t mx = w->x + (b->hit[0] + b->hit[2]) / 2;
            const int32_t my = w->y + (b->hit[1] + b->hit[3]) / 2;
            g_x = menu_ToScreenX(mx);
            g_y = menu_ToScreenY(my);
            plat_TestMouseMove(SysSettings.mainWindow, g_x, g_y);
        }
    }
    if (g_seen.found && f == 7) plat_TestMouseButton(SysSettings.mainWindow, PLAT_BUTTON_LEFT, 1, g_x, g_y);
    if (g_seen.found && f == 9) {
        plat_TestMouseButton(SysSettings.mainWindow, PLAT_BUTTON_LEFT, 0, g_x, g_y);
        g_seen.clickFrame = f;
    }
    // A run that goes wrong still ends.
    if (f >= 300) {
        g_seen.fallback = 1;
        frontend_RequestQuit();
    }
}

class MenuCallbackRunTest : public GameRunTest
{
};

TEST_F(MenuCallbackRunTest, TheStartupScreensExitButtonEndsTheGame)
{
    gamerun_StepHook = Step;
    Seen seen {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &seen, "menucbrun.bin"));
    gamerun_StepHook = nullptr;

    ASSERT_EQ(seen.found, 1) << "the Startup screen shows no button bound to menus_exit";
    EXPECT_EQ(seen.measured, 1);
    EXPECT_EQ(seen.fallback, 0) << "the click did not end the game";
    EXPECT_GT(seen.clickFrame, 0);
    EXPECT_LE(seen.frames - seen.clickFrame, 5) << "the game ran on after the click";
}

} // namespace
