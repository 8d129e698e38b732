// Menu buttons under the mouse and the keyboard: push buttons, check boxes,
// double clicks, presses that begin elsewhere and hot letters. The menu
// space is the display here (800 x 600), so mouse pixels are menu units.
#include "frontend/menubutton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "core/mem.h"
#include "frontend/menufile.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

std::vector<std::string>* g_calls;

int32_t Act(void* target, int32_t value)
{
    if (value) g_calls->push_back(std::string("act ") + ((MenuButton*)target)->name);
    return 1;
}

int32_t Double(void* target, int32_t)
{
    g_calls->push_back(std::string("double ") + ((MenuButton*)target)->name);
    return 0;
}

std::vector<int32_t>* g_cells;

int32_t DrawCell(void* target, int32_t)
{
    g_cells->push_back(((const MenuImageCall*)target)->cell);
    return 0;
}

const MenuCallbackEntry kTable[]
    = { { "act", Act, 7 }, { "dbl", Double, 0 }, { "cell", DrawCell, 0 }, { "", nullptr, 0 } };

class MenuButtonTest : public ::testing::Test
{
protected:
    std::vector<std::string> calls;
    std::vector<int32_t> cells;
    std::vector<char> buffer;
    void SetUp() override
    {
        mem_CreateMain();
        plat_UseTestClock(1);
        plat_SetTestClock(100000);
        input_ClearKeyboard();
        g_calls = &calls;
        g_cells = &cells;
        menu_Init(800, 600);
        // Pictures 100 x 40 a cell: the buttons' hit rectangles.
        const std::string text = "IMAGE P { FILE cb; CELLS 4; RENDERCB cell; }\n WND W { X 100; Y 100; }\n"
                                 "BUTTON Push { WND W; IMAGE P; CALLBACK act; DOUBLECLICK_CALLBACK dbl; }\n"
                                 "BUTTON Box { WND W; IMAGE P; Y 100; CALLBACK act; FLAGS CHECKBOX; }\n"
                                 "SCREEN S { WND W; }\n";
        buffer.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
        menu_BindCallbacks(kTable);
        MenuImage* p = menu_FindImage("P");
        p->width = 100;
        p->height = 160;
        menu_OpenScreen("S", 0);
        Mouse = {};
    }
    void TearDown() override
    {
        menu_Shutdown();
        mem_ReleaseAll();
        Mouse = {};
        plat_TestReset();
    }
    // One menu frame with the mouse at (x, y) and the left button as given;
    // the clock moves on 16 ms.
    void Frame(int32_t x, int32_t y, bool down)
    {
        Mouse.x = x;
        Mouse.y = y;
        Mouse.buttons = down ? (uint32_t)MK_LBUTTON : 0u;
        menu_Update();
        plat_SetTestClock(GetTickCount() + 16);
    }
    MenuButton* Push() { return menu_FindButton("Push"); }
    MenuButton* Box() { return menu_FindButton("Box"); }
};

TEST_F(MenuButtonTest, APushButtonStaysPressed250MsIgnoringTheMouse)
{
    Frame(150, 120, true);
    EXPECT_TRUE(calls.empty()) << "a push button acts on the release";
    Frame(150, 120, false);
    ASSERT_EQ(calls, std::vector<std::string> { "act Push" });
    EXPECT_EQ(Push()->state, MENU_STATE_PRESSED);
    // Away from the button for 15 frames (240 ms): still drawn pressed.
    for (int i = 0; i < 15; i++)
        Frame(600, 500, false);
    EXPECT_EQ(Push()->state, MENU_STATE_PRESSED);
    Frame(600, 500, false); // 256 ms: the mouse counts again
    EXPECT_EQ(Push()->state, MENU_STATE_NORMAL);
}

TEST_F(MenuButtonTest, ACheckBoxTogglesAtOnceAndShowsItsCheck)
{
    for (int round = 1; round <= 2; round++) {
        Frame(150, 220, true);
        Frame(150, 220, false);
        const bool checked = (Box()->input & MENU_IN_CHECKED) != 0;
        EXPECT_EQ(checked, round == 1) << "round " << round;
        Frame(600, 500, false); // no wait: leaving shows the check at once
        EXPECT_EQ(Box()->state, checked ? MENU_STATE_PRESSED : MENU_STATE_NORMAL);
    }
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(MenuButtonTest, PressesThatDoNotBeginAndEndInsideDoNothing)
{
    // Down outside, released inside.
    Frame(600, 500, true);
    Frame(150, 120, true);
    Frame(150, 120, false);
    // Down inside, released outside.
    Frame(150, 220, true);
    Frame(600, 500, true);
    Frame(600, 500, false);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MenuButtonTest, ASecondPressWithin30FramesDoubleClicks)
{
    // Too late: 40 frames after the first press the next one is a new press.
    Frame(150, 120, true);
    Frame(150, 120, false);
    for (int i = 0; i < 40; i++)
        Frame(600, 500, false);
    Frame(150, 120, true);
    EXPECT_EQ(calls, std::vector<std::string> { "act Push" });
    Frame(150, 120, false);
    calls.clear();
    // In time: the second press begins 30 frames after the last one held
    // (frame 43; the release came on 44),
    // while the button still waits out its pressed time.
    for (int i = 0; i < 28; i++)
        Frame(150, 120, false);
    Frame(150, 120, true);
    EXPECT_EQ(calls, std::vector<std::string> { "double Push" });
}

TEST_F(MenuButtonTest, FourCellsShowNormalLitPressedAndDisabled)
{
    const int32_t states[] = { MENU_STATE_NORMAL, MENU_STATE_LIT, MENU_STATE_PRESSED, MENU_STATE_DISABLED };
    for (int32_t state : states) {
        cells.clear();
        Push()->state = state;
        Box()->state = state;
        menu_Render();
        EXPECT_EQ(cells, (std::vector<int32_t> { state, state })) << "state " << state;
    }
    // With one cell every state shows cell 0.
    menu_FindImage("P")->cells = 1;
    cells.clear();
    menu_Render();
    EXPECT_EQ(cells, (std::vector<int32_t> { 0, 0 }));
}

TEST_F(MenuButtonTest, AWindowThatIsNeverDrawnStillTakesInput)
{
    for (int32_t z : { 11, -1 }) {
        calls.clear();
        menu_FindWindow("W")->zorder = z;
        cells.clear();
        menu_Render();
        EXPECT_TRUE(cells.empty()) << "ZORDER " << z << " is not drawn";
        Frame(150, 220, true);
        Frame(150, 220, false);
        EXPECT_EQ(calls, std::vector<std::string> { "act Box" }) << "ZORDER " << z;
    }
}

TEST_F(MenuButtonTest, HotLettersMatchInAnyCase)
{
    Push()->hotKey = 'G';
    for (const char c : { 'g', 'G' }) {
        calls.clear();
        input_KeyDown('G', 0);
        input_KeyChar((uint32_t)c);
        menu_Update();
        EXPECT_EQ(calls, std::vector<std::string> { "act Push" }) << c;
        plat_SetTestClock(GetTickCount() + 300); // past the pressed time
    }
    calls.clear();
    input_KeyDown('H', 0);
    input_KeyChar('h');
    menu_Update();
    EXPECT_TRUE(calls.empty());
}

} // namespace
