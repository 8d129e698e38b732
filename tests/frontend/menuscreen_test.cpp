// The menu system's core: coordinates, the drawing order of windows, screens
// opening and closing with their callbacks, the pump. Window backgrounds are
// callback-drawn images here, so every drawing is seen with its rectangle.
#include "frontend/menuscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/sys.h"
#include "frontend/menubutton.h"
#include "frontend/menufile.h"

namespace {

// Drives the menu core with small menu texts whose callbacks write to a log that the tests
// compare. Load sets the menu size, parses the text and binds kTable, in that order, because
// binding resolves names that the parse has stored. The callbacks are free functions without a
// fixture pointer, so they reach the current test's log through L, which SetUp sets and TearDown
// clears. The tests then open, update, render and close screens and check the recorded calls, the
// rectangles and the windows' visible flags.
struct Log
{
    std::vector<std::string> calls;
    // DrawCb alone adds here, while every callback adds to calls, so the two lists share their
    // indexes only while the log holds nothing but draws.
    std::vector<std::vector<int32_t>> rects;
};
Log* L;

// The rectangle is logged as left, top, right, bottom in screen pixels, not as a position and a
// size.
int32_t DrawCb(void* target, int32_t)
{
    const MenuImageCall* c = (const MenuImageCall*)target;
    L->calls.push_back(std::string("draw ") + c->image->name);
    L->rects.push_back({ c->rect[0], c->rect[1], c->rect[2], c->rect[3] });
    return 0;
}

// The target is the screen item itself, so its INIT_DATA text can be logged: "hello" gives "initA
// hello".
int32_t InitA(void* target, int32_t)
{
    L->calls.push_back(std::string("initA ") + ((MenuScreenItem*)target)->data);
    return 0;
}

// Opens another screen from inside an open, as a screen change does.
int32_t InitJump(void*, int32_t)
{
    L->calls.push_back("jump");
    menu_OpenScreen("Other", 0);
    // Raised after the inner open has returned, so that the outer open, still in the middle of its
    // init list, runs none of the inits that follow.
    MenuStopFlag = 1;
    return 0;
}

// Its use is to be missing from the log: it stands after the jump in the screen's init list.
int32_t InitLate(void*, int32_t)
{
    L->calls.push_back("late");
    return 0;
}

int32_t Pump(void*, int32_t)
{
    L->calls.push_back("pump");
    return 0;
}

int32_t Uninit(void*, int32_t)
{
    L->calls.push_back("uninit");
    return 0;
}

// Pairs the names used in the menu texts with functions. Binding gets no count, so the entry with
// the empty name has to stay last.
const MenuCallbackEntry kTable[] = {
    { "draw", DrawCb, 0 },
    { "initA", InitA, 0 },
    { "jump", InitJump, 0 },
    { "late", InitLate, 0 },
    { "pump", Pump, 0 },
    { "bye", Uninit, 0 },
    { "", nullptr, 0 },
};

class MenuScreenTest : public ::testing::Test
{
protected:
    Log log;
    // Holds the text without a terminating zero; the parser gets a writable pointer and the
    // length.
    std::vector<char> buffer;
    void SetUp() override
    {
        mem_CreateMain();
        L = &log;
    }
    // The menu system goes before the memory it was set up on, and L is cleared last so that a
    // callback run during the shutdown would still find its log.
    void TearDown() override
    {
        menu_Shutdown();
        mem_ReleaseAll();
        L = nullptr;
    }
    // A failed ASSERT leaves this helper, not the test that called it; the callbacks are then left
    // unbound.
    void Load(int32_t width, int32_t height, const std::string& text)
    {
        menu_Init(width, height);
        buffer.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
        menu_BindCallbacks(kTable);
    }
};

TEST_F(MenuScreenTest, MenuUnitsMapToTheScreenAndBack)
{
    struct Case
    {
        int32_t width, height, x, y, sx, sy;
    };
    // x * width / 800 + 0.5 and y * height / 600 + 0.5, truncated.
    const Case cases[] = {
        { 1024, 768, 400, 300, 512, 384 }, // 512.0 + 0.5, 384.0 + 0.5
        { 1024, 768, 1, 1, 1, 1 }, // 1.28 + 0.5 = 1.78
        { 1024, 768, 799, 599, 1023, 767 }, // 1022.72 + 0.5, 766.72 + 0.5
        { 640, 480, 5, 5, 4, 4 }, // 4.0 + 0.5
        { 640, 480, 3, 3, 2, 2 }, // 2.4 + 0.5 = 2.9
        { 800, 600, 123, 45, 123, 45 },
    };
    for (const Case& c : cases) {
        menu_Init(c.width, c.height);
        EXPECT_EQ(menu_ToScreenX(c.x), c.sx) << c.width << " " << c.x;
        EXPECT_EQ(menu_ToScreenY(c.y), c.sy) << c.height << " " << c.y;
    }
    // The mouse: x * 800 / width, truncated.
    menu_Init(1024, 768);
    // No half is added on the way back, so a round trip can lose a unit: menu x 1 goes to screen x
    // 1, which comes back as 0.
    EXPECT_EQ(menu_FromScreenX(512), 400);
    EXPECT_EQ(menu_FromScreenX(1023), 799); // 799.2
    EXPECT_EQ(menu_FromScreenY(767), 599); // 599.2
    EXPECT_EQ(menu_FromScreenX(1), 0); // 0.78
}

// The screen lists its windows out of layer order on purpose. W0a gives no ZORDER and shares layer
// 0 with W0b, so the order in which the two were created decides between them.
TEST_F(MenuScreenTest, WindowsDrawByLayerThenCreationOrder)
{
    Load(1024, 768,
        "IMAGE I5 { FILE cb; RENDERCB draw; }\n IMAGE I0a { FILE cb; RENDERCB draw; }\n"
        "IMAGE I0b { FILE cb; RENDERCB draw; }\n IMAGE I10 { FILE cb; RENDERCB draw; }\n"
        "IMAGE I11 { FILE cb; RENDERCB draw; }\n IMAGE Im1 { FILE cb; RENDERCB draw; }\n"
        "WND W5 { IMAGE I5; ZORDER 5; X 400; Y 300; WIDTH 100; HEIGHT 50; }\n"
        "WND W0a { IMAGE I0a; }\n WND W10 { IMAGE I10; ZORDER 10; }\n"
        "WND W11 { IMAGE I11; ZORDER 11; }\n WND Wm1 { IMAGE Im1; ZORDER -1; }\n"
        "WND W0b { IMAGE I0b; ZORDER 0; }\n"
        "SCREEN S { WND W5; WND W0a; WND W10; WND W11; WND Wm1; WND W0b; }\n");
    menu_OpenScreen("s", 0);
    log.calls.clear();
    log.rects.clear();
    menu_Render();
    const std::vector<std::string> order = { "draw I0a", "draw I0b", "draw I5", "draw I10" };
    EXPECT_EQ(log.calls, order) << "ZORDER 11 and -1 are never drawn";
    // Index 2 is W5, the third window drawn. At 1.28 pixels a unit its right edge is 500 * 1.28 =
    // 640 and its bottom 350 * 1.28 = 448.
    ASSERT_EQ(log.rects.size(), 4u);
    // (400, 300) to (500, 350) at 1024 x 768.
    EXPECT_EQ(log.rects[2], (std::vector<int32_t> { 512, 384, 640, 448 }));
    EXPECT_EQ(menu_FindWindow("W11")->visible, 1) << "shown all the same";
}

TEST_F(MenuScreenTest, AnInitThatOpensAnotherScreenEndsTheFirstOpenThere)
{
    Load(800, 600,
        "WND A { }\n WND B { }\n"
        "SCREEN First { INIT_CALLBACK initA; INIT_DATA hello; WND A; INIT_CALLBACK jump; INIT_CALLBACK late; "
        "}\n"
        "SCREEN Other { WND B; UNINIT_CALLBACK bye; }\n");
    // The name is given in lower case: lookup ignores case. The open still reports 1 although its
    // init list was cut short.
    EXPECT_EQ(menu_OpenScreen("first", 0), 1);
    const std::vector<std::string> calls = { "initA hello", "jump" };
    EXPECT_EQ(log.calls, calls) << "the init after the jump is not run";
    EXPECT_EQ(menu_FindWindow("A")->visible, 1) << "windows are shown before the inits";
    EXPECT_EQ(menu_FindWindow("B")->visible, 1);
    menu_CloseScreen("Other");
    EXPECT_EQ(log.calls.back(), "uninit");
    EXPECT_EQ(menu_FindWindow("B")->visible, 0);
    EXPECT_EQ(menu_FindWindow("A")->visible, 1) << "closing one screen leaves the other's windows";
}

TEST_F(MenuScreenTest, APumpRunsByItsRateAndStopsWhenTheScreenCloses)
{
    struct Case
    {
        const char* rate;
        int updates;
        int runs;
    };
    // The timer tick counter stands still here: rate 0 runs at every update,
    // a rate of a second runs at once and then waits for 60 ticks.
    const Case cases[] = { { "0", 5, 5 }, { "1", 5, 1 } };
    for (const Case& c : cases) {
        Load(800, 600, std::string("SCREEN P { PUMP pump; PUMP_RATE ") + c.rate + "; }\n");
        // The log lives as long as the test, so it is emptied for each case before the runs are
        // counted.
        log.calls.clear();
        menu_OpenScreen("P", 0);
        for (int i = 0; i < c.updates; i++)
            menu_Update();
        EXPECT_EQ((int)log.calls.size(), c.runs) << "PUMP_RATE " << c.rate;
        menu_CloseScreen("P");
        // At rate 0 a pump still alive would make the count 6 here instead of 5.
        menu_Update();
        EXPECT_EQ((int)log.calls.size(), c.runs) << "closed: no pump";
    }
}

TEST_F(MenuScreenTest, UnknownNamesTraceAndBindingReportsMissingCallbacks)
{
    std::vector<std::string> trace;
    // The sink is a plain function pointer, so its lambda can capture nothing; a static pointer
    // leads it to the local trace.
    static std::vector<std::string>* t;
    t = &trace;
    // Set before Load, because the missing callbacks are reported while Load binds.
    menu_SetTraceSink([](const char* line) { t->push_back(line); });
    Load(800, 600, "SCREEN S { INIT_CALLBACK nosuch; PUMP nopump; }\n BUTTON B { CALLBACK gone; }\n");
    EXPECT_EQ(menu_FindWindow("NULL"), nullptr);
    EXPECT_EQ(menu_FindButton("NULL"), nullptr);
    EXPECT_EQ(menu_FindWindow("Nowhere"), nullptr);
    menu_SetTraceSink(nullptr);
    auto has = [&](const char* line) { return std::find(trace.begin(), trace.end(), line) != trace.end(); };
    EXPECT_TRUE(has("ERROR - [SCREEN] MENUINIT callback function (nosuch) not found."));
    EXPECT_TRUE(has("ERROR - [SCREEN] CODEPUMP callback function (nopump) not found."));
    EXPECT_TRUE(has("ERROR - [BUTTON] activate callback function (gone) not found."));
    EXPECT_TRUE(has("ERROR - [BUTTON] primative (NULL) was not found."));
    EXPECT_FALSE(has("ERROR - [WND] primative (NULL) was not found.")) << "windows take NULL as none";
    EXPECT_TRUE(has("ERROR - [WND] primative (Nowhere) was not found."));
}

} // namespace
