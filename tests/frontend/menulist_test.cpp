// Lists and scroll bars: index lookups with their fallback, a bar built
// between two buttons when its screen opens, its thumb and step, scrolling by
// steps and by dragging the thumb with the mouse, and its drawing. The menu
// space is the display (800 x 600), so mouse pixels are menu units.
#include "frontend/menulist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/menubutton.h"
#include "frontend/menufile.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"

namespace {

// Positions the callbacks were told, kept in the running fixture's list.
std::vector<int32_t>* g_heard;
// The item count Scrolled answers with. It outlives the fixture, so a test that changes it has to
// put 20 back.
int32_t g_total = 20;

// A bar's callback has two uses: a negative position asks for the number of items, and any other
// one reports where the bar now stands.
int32_t Scrolled(void* target, int32_t position)
{
    if (position < 0) return g_total;
    g_heard->push_back(position);
    return 0;
}

// Scrolls its own bar one further when it hears position 2.
int32_t SelfScroll(void* target, int32_t position)
{
    if (position < 0) return 20;
    g_heard->push_back(position);
    if (position == 2) menu_ScrollBy((MenuScrollBar*)target, 1);
    return 0;
}

// Names that the CALLBACK pairs refer to; the empty name closes the table.
const MenuCallbackEntry kTable[]
    = { { "scrolled", Scrolled, 0 }, { "self", SelfScroll, 0 }, { "", nullptr, 0 } };

// Tests call Open themselves instead of relying on SetUp, because each one adds its own screen to
// the text before it is parsed.
class MenuListTest : public ::testing::Test
{
protected:
    std::vector<char> file;
    std::vector<int32_t> heard;
    std::vector<std::string> trace;
    HWND window = nullptr;

    // Up buttons 20 x 20: the vertical bar's track runs from y 123 to 223
    // (100 units) across x 100..120; the horizontal one from x 323 to 423.
    void Open(const char* extra = "")
    {
        mem_CreateMain();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 800, 600), 0);
        // With the clock held by the test, time moves on only when Frame advances it.
        plat_UseTestClock(1);
        plat_SetTestClock(100000);
        g_heard = &heard;
        menu_Init(800, 600);
        // The track keeps 3 units clear of each button: Up ends at 120 and Dn starts at 226,
        // giving 123 to 223. Off shares neither x nor y with Up, so Bad has no line to run along.
        std::string text
            = "RGB Thumb { RED 200; GREEN 200; BLUE 200; }\n"
              "RGB Edge { RED 90; }\n"
              "IMAGE P { FILE cb; }\n IMAGE P2 { FILE cb; }\n IMAGE L { FILE cb; }\n"
              "LIST L { TYPE IMAGE; P 1; P2 2; }\n"
              "WND W { X 0; Y 0; }\n"
              "BUTTON Up { WND W; IMAGE P; X 100; Y 100; }\n"
              "BUTTON Dn { WND W; IMAGE P; X 100; Y 226; }\n"
              "BUTTON Right { WND W; IMAGE P; X 426; Y 400; }\n"
              "BUTTON Left { WND W; IMAGE P; X 300; Y 400; }\n"
              "BUTTON Off { WND W; IMAGE P; X 500; Y 500; }\n"
              "SCROLL V { UP_BTN Up; DN_BTN Dn; CALLBACK scrolled; ITEMS 5; COLOR1 Thumb; COLOR2 Edge; }\n"
              "SCROLL H { UP_BTN Right; DN_BTN Left; ITEMS 5; }\n"
              "SCROLL Bad { UP_BTN Up; DN_BTN Off; ITEMS 5; }\n";
        text += extra;
        file.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(file.data(), (int32_t)file.size(), menu_ParseBlock), 1);
        menu_BindCallbacks(kTable);
        // These images come from no picture file, so their size is set by hand. It must be there
        // before a screen opens, as the bars are laid out from the button sizes.
        for (const char* n : { "P", "P2", "L" }) {
            menu_FindImage(n)->width = 20;
            menu_FindImage(n)->height = 20;
        }
        Mouse = {};
        static std::vector<std::string>* s_trace;
        // The sink cannot capture anything, so it goes through a static pointer that is aimed anew
        // at each Open.
        s_trace = &trace;
        menu_SetTraceSink([](const char* line) { s_trace->push_back(line); });
    }
    void TearDown() override
    {
        menu_SetTraceSink(nullptr);
        menu_Shutdown();
        gfxtest_End();
        mem_ReleaseAll();
        Mouse = {};
        plat_TestReset();
    }
    // One menu update with the given mouse state, written straight into the global. The clock then
    // moves on 16 ms, so the next update sees a later time.
    void Frame(int32_t x, int32_t y, bool down)
    {
        Mouse.x = x;
        Mouse.y = y;
        Mouse.buttons = down ? (uint32_t)MK_LBUTTON : 0u;
        menu_Update();
        plat_SetTestClock(GetTickCount() + 16);
    }
    // Looked up on each call, since the bar is there only once its screen has opened.
    static MenuScrollBar* V() { return menu_FindScrollBar("V"); }
};

TEST_F(MenuListTest, TwentyItemsFiveVisibleOnA100UnitTrack)
{
    Open("SCREEN S { WND W; SCROLL V; }\n");
    menu_OpenScreen("S", 0);
    MenuScrollBar* b = V();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->horizontal, 0);
    EXPECT_EQ(b->track[1], 123);
    EXPECT_EQ(b->track[3], 223);
    // 20 items less the 5 visible.
    EXPECT_EQ(b->lastPosition, 15);
    // The fourth thumb value is a length, 100 x 5 / 20 = 25, unlike the track's, which is an edge.
    EXPECT_EQ(b->thumb[3], 25);
    // The 75 units the thumb leaves free, shared by 15 positions.
    EXPECT_FLOAT_EQ(b->step, 5.0f);
    EXPECT_EQ(b->pageOffset, 20);
    EXPECT_EQ(b->thumbColour, 200 * 65536 + 200 * 256 + 200);
    EXPECT_EQ(b->borderColour, 90 * 65536);
    EXPECT_EQ(menu_FindButton("Up")->scrollBar, b);
    EXPECT_EQ(menu_FindButton("Dn")->scrollBar, b);
    // Steps move the thumb by 5 units a position and stop at the ends.
    heard.clear();
    menu_ScrollBy(b, 3);
    EXPECT_EQ(b->position, 3);
    // 123 + 3 x 5 = 138.
    EXPECT_EQ(b->thumb[1], 138);
    menu_ScrollBy(b, 100);
    EXPECT_EQ(b->position, 15);
    // 123 + 15 x 5 = 198; with its 25 units the thumb then ends at 223, the end of the track.
    EXPECT_EQ(b->thumb[1], 198);
    menu_ScrollBy(b, -100);
    EXPECT_EQ(b->position, 0);
    // The callback hears the position after it was held to the range, so 15 and not 103.
    EXPECT_EQ(heard, (std::vector<int32_t> { 3, 15, 0 }));
}

TEST_F(MenuListTest, DraggingTheThumbWithTheMouseScrolls)
{
    Open("SCREEN S { WND W; SCROLL V; }\n");
    menu_OpenScreen("S", 0);
    // Grab the thumb (123..148) in its middle and pull it down 10 units a
    // frame; the thumb centres on the mouse.
    for (int32_t y = 135; y <= 185; y += 10)
        Frame(110, y, true);
    // The thumb's middle is 12 units below its top, so the mouse at 185 puts the top at 173. The
    // first press at 135 is the middle already and moves nothing.
    EXPECT_EQ(V()->thumb[1], 173);
    EXPECT_EQ(V()->position, 10) << "50 of 75 free units of 15 positions";
    heard.clear();
    Frame(110, 185, false);
    EXPECT_EQ(V()->position, 10);
    EXPECT_EQ(heard, (std::vector<int32_t> { 10 })) << "the callback hears the position every frame";
    // Released, the mouse moving over the track does not drag.
    Frame(110, 130, false);
    EXPECT_EQ(V()->position, 10);
}

// No free units and no positions are left, so a drag has nothing to divide by and must leave the
// bar where it is.
TEST_F(MenuListTest, AThumbThatFillsItsTrackCannotBeDragged)
{
    g_total = 3;
    Open("SCREEN S { WND W; SCROLL H; }\n");
    menu_OpenScreen("S", 3);
    MenuScrollBar* b = menu_FindScrollBar("H");
    ASSERT_NE(b, nullptr);
    g_total = 20;
    EXPECT_EQ(b->horizontal, 1);
    EXPECT_EQ(b->track[0], 323);
    EXPECT_EQ(b->track[2], 423);
    EXPECT_EQ(b->lastPosition, 0);
    EXPECT_EQ(b->thumb[2], 100) << "a horizontal thumb fills the whole track";
    // The middle, two places beyond it and one before it, so neither direction gets the thumb
    // moving.
    for (int32_t x : { 373, 400, 420, 330 })
        menulist_DragTo(b, x);
    EXPECT_EQ(b->position, 0);
    EXPECT_EQ(b->thumb[0], 323);
}

TEST_F(MenuListTest, ABarWithoutCallbackTakesTheTotalAnEarlierBarAnswered)
{
    Open("SCREEN S { WND W; SCROLL V; SCROLL H; }\n");
    menu_OpenScreen("S", 7);
    // V stands before H on the screen and its callback answers 20, so H ends at 20 - 5 = 15. The 7
    // passed to the open would have given 2.
    EXPECT_EQ(menu_FindScrollBar("H")->lastPosition, 15) << "20 items, 5 visible";
}

TEST_F(MenuListTest, MisalignedOrMissingButtonsRegisterNoBar)
{
    Open("SCREEN S { WND W; SCROLL Bad; }\n");
    menu_OpenScreen("S", 0);
    EXPECT_EQ(menu_FindScrollBar("Bad"), nullptr);
    EXPECT_EQ(trace.back(),
        "ERROR - [SCROLLBAR] primative could not be registered because btn coordinates did not line-up "
        "vertically or horizontally.");
    // Built by hand to reach the registration directly with a button name that does not exist.
    MenuScreenItem item {};
    str_Copy(item.name, sizeof item.name, "Gone");
    str_Copy(item.upButton, sizeof item.upButton, "Nobody");
    str_Copy(item.downButton, sizeof item.downButton, "Dn");
    EXPECT_EQ(menulist_Register(&item), nullptr);
    EXPECT_EQ(trace.back(),
        "ERROR - [SCROLLBAR] primative could not be registered because btns could not be found.");
}

TEST_F(MenuListTest, ABarDrawsItsBorderAndAThumbOnlyWithAThumbColour)
{
    Open("SCREEN S { WND W; SCROLL V; SCROLL H; }\n");
    menu_OpenScreen("S", 0);
    // Draws just the one bar and counts the line draws made after the mark, so earlier drawing
    // does not count.
    auto lines = [](MenuScrollBar* b) {
        const size_t mark = capture_Mark();
        menulist_Draw(menu_FindWindow("W"), b);
        int n = 0;
        for (const CapturedDraw& d : capture_Since(mark))
            if (d.type == D3DPT_LINELIST) n++;
        return n;
    };
    EXPECT_EQ(lines(menu_FindScrollBar("H")), 4) << "no COLOR1: the border alone";
    EXPECT_GT(lines(V()), 4);
    V()->flags = MENU_SCROLL_NO_BORDER;
    V()->thumbColour = 0;
    // With the border switched off and no thumb colour there is nothing left to draw.
    EXPECT_EQ(lines(V()), 0);
}

TEST_F(MenuListTest, ACallbackThatScrollsItsOwnBarIsNotCalledBackInsideItself)
{
    Open(
        "SCROLL Self { UP_BTN Up; DN_BTN Dn; CALLBACK self; ITEMS 5; }\n SCREEN S { WND W; SCROLL Self; }\n");
    menu_OpenScreen("S", 0);
    MenuScrollBar* b = menu_FindScrollBar("Self");
    ASSERT_NE(b, nullptr);
    heard.clear();
    menu_ScrollBy(b, 2);
    // The callback hears 2 and scrolls one further, to 3. That inner move changes the position but
    // is not reported.
    EXPECT_EQ(b->position, 3);
    EXPECT_EQ(heard, (std::vector<int32_t> { 2 }));
    menu_ScrollBy(b, 1);
    // The block on nested calls is lifted afterwards: the next step, to 4, is heard again.
    EXPECT_EQ(heard, (std::vector<int32_t> { 2, 4 }));
}

// Needs no screen, as the lookup works on the parsed list alone.
TEST_F(MenuListTest, AListIndexWithoutAnElementFallsBackToTheListsNamesake)
{
    Open();
    EXPECT_EQ(menu_ListImage("L", 1), menu_FindImage("P"));
    EXPECT_EQ(menu_ListImage("L", 2), menu_FindImage("P2"));
    // No element has the number 7, so the image named like the list is returned; the lower-case
    // "l" finds both.
    EXPECT_EQ(menu_ListImage("l", 7), menu_FindImage("L"));
}

} // namespace
