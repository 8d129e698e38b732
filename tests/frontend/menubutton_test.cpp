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

// Radio groups, press-time activation, labels from lists and a text-entry
// button; labels are measured with the test font (glyphs advance 8 units).
int32_t g_allow = 1;
int32_t Radio(void* target, int32_t value)
{
    if (value) g_calls->push_back(std::string("radio ") + ((MenuButton*)target)->name);
    return g_allow;
}

const MenuCallbackEntry kGroupTable[] = { { "act", Act, 7 }, { "radio", Radio, 3 }, { "", nullptr, 0 } };

class MenuButtonGroupTest : public MenuButtonTest
{
protected:
    std::vector<char> more;
    void SetUp() override
    {
        mem_CreateMain();
        plat_UseTestClock(1);
        plat_SetTestClock(100000);
        input_ClearKeyboard();
        g_calls = &calls;
        g_cells = &cells;
        g_allow = 1;
        menu_Init(800, 600);
        const std::string text
            = "IMAGE P { FILE cb; CELLS 4; }\n WND W { X 0; Y 0; }\n"
              "BUTTON Down { WND W; IMAGE P; X 0; Y 0; CALLBACK act; FLAGS ACTIVE_ON_DOWN; }\n"
              "BUTTON R1 { WND W; IMAGE P; X 200; Y 0; CALLBACK radio; GROUP 2; }\n"
              "BUTTON R2 { WND W; IMAGE P; X 200; Y 100; CALLBACK radio; GROUP 2; }\n"
              "BUTTON Dep { WND W; IMAGE P; X 200; Y 200; GROUP -2; }\n"
              "SCREEN S { WND W; GROUP 2; GROUP_DEFAULT_BUTTON R1; }\n";
        more.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(more.data(), (int32_t)more.size(), menu_ParseBlock), 1);
        menu_BindCallbacks(kGroupTable);
        MenuImage* p = menu_FindImage("P");
        p->width = 100;
        p->height = 160;
        menu_OpenScreen("S", 0);
        Mouse = {};
        calls.clear(); // the default's activation
    }
};

TEST_F(MenuButtonGroupTest, ActiveOnDownActsOnThePress)
{
    Frame(50, 20, true);
    EXPECT_EQ(calls, std::vector<std::string> { "act Down" });
    Frame(50, 20, false);
    EXPECT_EQ(calls.size(), 1u) << "the release does nothing more";
}

TEST_F(MenuButtonGroupTest, RadioButtonsSelectOneAndARefusalDisablesTheDependants)
{
    MenuButton* r1 = menu_FindButton("R1");
    MenuButton* r2 = menu_FindButton("R2");
    MenuButton* dep = menu_FindButton("Dep");
    // The screen's default.
    EXPECT_EQ(r1->state, MENU_STATE_PRESSED);
    EXPECT_EQ(dep->state, MENU_STATE_NORMAL);
    calls.clear();
    Frame(250, 120, true);
    Frame(250, 120, false);
    EXPECT_EQ(calls, std::vector<std::string> { "radio R2" });
    EXPECT_EQ(r1->state, MENU_STATE_NORMAL);
    EXPECT_EQ(r2->state, MENU_STATE_PRESSED);
    // A selected radio button ignores the mouse.
    plat_SetTestClock(GetTickCount() + 300);
    calls.clear();
    Frame(250, 120, true);
    Frame(250, 120, false);
    EXPECT_TRUE(calls.empty());
    // The callback says no: R1 stays unselected and the dependant is off.
    g_allow = 0;
    Frame(250, 20, true);
    Frame(250, 20, false);
    EXPECT_EQ(r1->state, MENU_STATE_NORMAL);
    EXPECT_EQ(dep->state, MENU_STATE_DISABLED);
}

} // namespace
