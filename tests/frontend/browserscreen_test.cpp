// The browser screen over a scripted page view: the page's size and place
// from the "ZQBrowser" button, the start page it opens, keys and the mouse
// forwarded, the title's commands and the join hand-off's fields. Without a
// page view the start page goes to the system's web browser.
#include "frontend/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errlog.h"
#include "core/file.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "frontend/menubutton.h"
#include "frontend/menufile.h"
#include "frontend/menuscreen.h"
#include "frontend/menutext.h"
#include "gfx/gimg.h"
#include "mp/server.h"
#include "platform/ibrowse/ibrowse.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

class BrowserScreen : public ::testing::Test
{
protected:
    IBrowseScript view;
    std::vector<char> buffer;
    MenuScreenItem item {};

    void SetUp() override
    {
        mem_CreateMain();
        file_Reset();
        for (const char* f : { "CC.BIN", "startup.htm", "lstartup.htm", "kv3.cmd" })
            fs::remove(f);
        Mouse = {};
        ibrowse_TestInstall(&view);
    }
    void TearDown() override
    {
        if (Browser.active) browser_UninitScreen(&item, 0);
        ibrowse_TestInstall(nullptr);
        menu_Shutdown();
        input_ClearMouseCallbacks();
        mem_ReleaseAll();
        Mouse = {};
        plat_TestReset();
    }
    // A display of width x 600 (menu space 800 wide) with the browser
    // button of pw x ph menu units at (bx, by) in a window at (100, 50).
    void Menus(int32_t width, const char* pw, const char* ph)
    {
        menu_Init(width, 600);
        const std::string text = std::string("WND W { X 100; Y 50; }\n")
            + "BUTTON ZQBrowser { WND W; X 20; Y 10; PARAM1 " + pw + "; PARAM2 " + ph + "; }\n"
            + "SCREEN S { WND W; }\n";
        buffer.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
        menu_OpenScreen("S", 0);
    }
    size_t Count(const std::string& call) const
    {
        return (size_t)std::count(view.calls.begin(), view.calls.end(), call);
    }
};

TEST_F(BrowserScreen, InitSizesThePageFromTheButtonAndOpensTheStartPage)
{
    // Without "CC.BIN" the country is "us": the first "qq" becomes "us".
    ASSERT_TRUE(test_WriteFile("startup.htm", "<a href=x?c=qq>qq</a>"));
    Menus(800, "400", "300");
    view.fill = 0x00FF00;
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    EXPECT_EQ(Browser.active, 1);
    EXPECT_EQ(Browser.halfShift, 0);
    EXPECT_EQ(Browser.offsetX, 120);
    EXPECT_EQ(Browser.offsetY, 60);
    ASSERT_NE(Browser.pixels, nullptr);
    EXPECT_EQ(Browser.pixels[0], 0x431300u);
    EXPECT_EQ(Browser.pixels[400 * 300 - 1], 0x431300u);
    const std::vector<std::string> first(view.calls.begin(), view.calls.begin() + 7);
    EXPECT_EQ(first,
        (std::vector<std::string> { "InitEx2 400 300 4", "EnableRender 1", "SetCallback 1 on",
            "SetCallback 2 on", "SetCallback 3 on", "SetCallback 5 on", "Wake" }));
    EXPECT_EQ(view.calls.back(), "OpenURL file://lstartup.htm");
    EXPECT_EQ(test_ReadFile("lstartup.htm"), "<a href=x?c=us>qq</a>");

    // Keys: Esc stays the menu's; others go down, as a character, up.
    EXPECT_EQ(browser_Key(27u << 8 | 0x1B), 0);
    view.calls.clear();
    EXPECT_EQ(browser_Key('a' << 8 | 0x41), 1);
    EXPECT_EQ(browser_Key(0x25), 1); // an arrow key has no character
    EXPECT_EQ(view.calls,
        (std::vector<std::string> { "KeyDown 65", "Char 97", "KeyUp 65", "KeyDown 37", "KeyUp 37" }));

    // The view asks for a redraw: one menu frame draws the page.
    ibrowse_TestFire(5, 0);
    EXPECT_EQ(Browser.redraws, 1);
    browser_Frame();
    EXPECT_EQ(Browser.redraws, 0);

    // Opened again without its exit: still one mouse handler, and the exit
    // gives the menus their own key hook back.
    MenuSystem.keyHook = nullptr;
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    uint32_t handlers = 0;
    for (uint32_t i = 0; i < Mouse.callbackCount; i++)
        handlers += Mouse.callbacks[i] == browser_Mouse;
    EXPECT_EQ(handlers, 1u);
    view.calls.clear();
    browser_UninitScreen(&item, 0);
    EXPECT_EQ(MenuSystem.keyHook, nullptr);
    EXPECT_EQ(Browser.active, 0);
    EXPECT_EQ(Browser.pixels, nullptr);
    EXPECT_EQ(Count("Sleep"), 1u);
    EXPECT_EQ(Count("SetCallback 1 off"), 1u);
    EXPECT_EQ(Count("EnableRender 0"), 1u);
}

TEST_F(BrowserScreen, AWidePageIsDrawnAtHalfSizeAndTheMouseHalved)
{
    // 1100 menu units at scale 1: wider than 1024, so 550 x 200 and the
    // mouse's page position halved.
    Menus(800, "1100", "400");
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    EXPECT_EQ(view.calls.front(), "InitEx2 550 200 4");
    EXPECT_EQ(Browser.halfShift, 1);
    view.calls.clear();
    Mouse.x = 120 + 300;
    Mouse.y = 60 + 101;
    browser_Mouse(MOUSEEV_MOVE, 1 | 2); // both buttons held: 16 + 1 + 4
    browser_Mouse(MOUSEEV_LDOWN, 0);
    browser_Mouse(MOUSEEV_RUP, 0);
    browser_Mouse(MOUSEEV_WHEEL_FORWARD, 0);
    EXPECT_EQ(view.calls,
        (std::vector<std::string> {
            "Mouse 150 50 21", "Mouse 150 50 1", "Mouse 150 50 8", "Mouse 150 50 0" }));
}

TEST_F(BrowserScreen, WithoutTheButtonNothingIsDrawnAndTheMouseIgnored)
{
    menu_Init(800, 600);
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    EXPECT_EQ(Browser.pixels, nullptr);
    view.calls.clear();
    browser_Mouse(MOUSEEV_LDOWN, 0);
    browser_UpdatePicture();
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(BrowserScreen, CursorsFollowTheKindTheViewAsksFor)
{
    menu_Init(800, 600);
    const std::string text = "IMAGE C { FILE none; }\n"
                             "CURSOR HAND_CURSOR { IMAGE C; }\nCURSOR IBAR_CURSOR { IMAGE C; }\n"
                             "CURSOR HOURGLASS_CURSOR { IMAGE C; }\nCURSOR CURSOR_1 { IMAGE C; }\n";
    buffer.assign(text.begin(), text.end());
    ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
    const struct
    {
        int32_t kind;
        const char* cursor;
    } cases[] = { { 0, "HAND_CURSOR" }, { 1, "IBAR_CURSOR" }, { 2, "HOURGLASS_CURSOR" }, { 7, "CURSOR_1" },
        { -1, "CURSOR_1" } };
    for (const auto& c : cases) {
        browser_CursorWanted(c.kind);
        EXPECT_EQ(MenuSystem.cursor, menu_FindCursor(c.cursor)) << c.kind;
    }
}

// A redraw the view asks for draws the page into the button's picture, once
// a frame while it asks.
TEST_F(BrowserScreen, RedrawsRenderThePageIntoTheButtonsPicture)
{
    D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    HWND window = nullptr;
    ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
    Menus(800, "400", "300");
    MenuButton* b = menu_FindButton("ZQBrowser");
    MenuImage image {};
    GImage* picture = gimg_Create();
    image.picture = picture;
    b->image = &image;
    view.fill = 0x00FF00;
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    EXPECT_EQ(picture->width, 400u);
    EXPECT_EQ(picture->frameHeight, 300);
    ibrowse_TestFire(1, 0); // the title changed: a redraw too
    ibrowse_TestFire(5, 0);
    EXPECT_EQ(Browser.titleChanged, 1);
    browser_Frame();
    browser_Frame();
    browser_Frame();
    EXPECT_EQ(Count("Render"), 2u);
    EXPECT_EQ(Browser.titleChanged, 0);
    EXPECT_EQ(Browser.pixels[0], 0x00FF00u);
    EXPECT_EQ(Browser.pixels[400 * 300 - 1], 0x00FF00u);
    EXPECT_EQ(picture->width, 400u);
    EXPECT_EQ(picture->height, 300u);
    browser_UninitScreen(&item, 0);
    b->image = nullptr;
    gimg_DestroyAll();
    gfxtest_End();
}

// "UC=" outside the in-game menu: the window is restored and the title text
// set, each time it comes.
TEST_F(BrowserScreen, UpdateTitleSetsTheTitleText)
{
    menu_Init(800, 600);
    const std::string text = "FONT F { FILE f; }\nWND W { X 0; Y 0; }\nTEXT tZQTitle { WND W; FONT F; }\n";
    buffer.assign(text.begin(), text.end());
    ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
    view.title = "UC=1";
    EXPECT_EQ(browser_HandleTitle(), 1);
    ASSERT_NE(menu_FindText("tZQTitle")->text, nullptr);
    EXPECT_STREQ(menu_FindText("tZQTitle")->text, "ZQ");
    EXPECT_EQ(Browser.updateCommand, 0);
    EXPECT_TRUE(view.calls.empty());
}

// "UK=": "kv3.cmd" whole with the title's CRC-32 opens the "GOODCRC" page,
// a missing file or another CRC the "BADCRC" page; an empty name opens none.
TEST_F(BrowserScreen, ChecksumTitleOpensTheGoodOrTheBadPage)
{
    view.meta = { { "GOODCRC", "http://good/" }, { "BADCRC", "http://bad/" } };
    const struct
    {
        const char* file; // nullptr: no "kv3.cmd"
        const char* title;
        const char* opened; // nullptr: none
    } cases[] = {
        { nullptr, "x UK=376E6E7", "OpenURL http://bad/" },
        { "123456789", "UK=376e6e7", "OpenURL http://good/" }, // CRC-32/MPEG-2 check value
        { "123456789", "UK=376E6E8", "OpenURL http://bad/" },
        { "", "UK=FFFFFFFF", "OpenURL http://good/" }, // no bytes: the start value
    };
    for (const auto& c : cases) {
        fs::remove("kv3.cmd");
        if (c.file) ASSERT_TRUE(test_WriteFile("kv3.cmd", c.file));
        view.calls.clear();
        view.title = c.title;
        EXPECT_EQ(browser_HandleTitle(), 1);
        EXPECT_EQ(view.calls, std::vector<std::string> { c.opened }) << c.title;
    }
    view.meta = { { "GOODCRC", "http://good/" } };
    view.calls.clear();
    view.title = "UK=1";
    browser_HandleTitle();
    EXPECT_TRUE(view.calls.empty());
}

// Titles are cut at 255 characters, so a command past them is not seen.
TEST_F(BrowserScreen, ATitleIsReadTo255Characters)
{
    view.meta = { { "BADCRC", "http://bad/" } };
    view.title = std::string(253, 'x') + "UK=1"; // "UK" is all that is left
    browser_HandleTitle();
    EXPECT_TRUE(view.calls.empty());
    view.title = std::string(251, 'x') + "UK=1";
    browser_HandleTitle();
    EXPECT_EQ(view.calls, std::vector<std::string> { "OpenURL http://bad/" });
}

// "NK=": the page stops drawing, the game is an online-service client's and
// the screen named by the browser screen's init data opens.
TEST_F(BrowserScreen, JoinTitleHandsOverAndOpensTheJoinScreen)
{
    menu_Init(800, 600);
    const std::string text = "WND W { X 0; Y 0; }\nSCREEN Web { WND W; }\nSCREEN Join { WND W; }\n";
    buffer.assign(text.begin(), text.end());
    ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
    menu_OpenScreen("Web", 0);
    strcpy(item.data, "Join");
    ASSERT_EQ(browser_InitScreen(&item, 1), 1);
    view.calls.clear();
    NetGame = 0;
    LocalServer = 1;
    view.title = "NK=:fF,%t#h&CK=L%CV&NI=12&NP=3301";
    ibrowse_TestFire(1, 0);
    browser_Frame();
    EXPECT_EQ(Count("EnableRender 0"), 1u);
    EXPECT_EQ(NetGame, 1);
    EXPECT_EQ(LocalServer, 0);
    EXPECT_EQ(ServerState.connectionType, 1);
    EXPECT_STREQ(BrowserHandOff.name1, "host7");
    EXPECT_STREQ(BrowserHandOff.netPort, "3301");
    EXPECT_STREQ(MenuScreenState.openScreen, "Join");
    NetGame = 0;
    LocalServer = 0;
    ServerState.connectionType = 0;
}

TEST(BrowserHandOffFields, SplitUnscrambledAndBoundedAt31Characters)
{
    // "host7:pw" and "conn" as the pages scramble them.
    const std::string big(40, 'n');
    const struct
    {
        std::string title;
        const char *name1, *name2, *conn, *id, *port, *back;
    } cases[] = {
        { "NK=:fF,%t#h&CK=L%CV&NI=12&NP=3301&BK=b", "host7", "pw", "conn", "12", "3301", "b" },
        { "go?NK=Ef?'&CK=L%CV&NI=1&NP=2", "solo", "", "conn", "1", "2", "" }, // no ':'
        { "NK=:fF,%t#h&NI=1&NP=2", "host7", "pw", "", "", "", "" }, // no CK: the rest stays empty
        { "NK=Ef?'&CK=L%CV&NI=" + big + "&NP=" + big + "&BK=" + big, "solo", "", "conn",
            "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
            "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn" },
        { "CK=L%CV&NI=1", "", "", "", "", "", "" },
    };
    for (const auto& c : cases) {
        strcpy(BrowserHandOff.netId, "old");
        browser_SplitHandOff(c.title.c_str());
        EXPECT_STREQ(BrowserHandOff.name1, c.name1) << c.title;
        EXPECT_STREQ(BrowserHandOff.name2, c.name2) << c.title;
        EXPECT_STREQ(BrowserHandOff.connKey, c.conn) << c.title;
        EXPECT_STREQ(BrowserHandOff.netId, c.id) << c.title;
        EXPECT_STREQ(BrowserHandOff.netPort, c.port) << c.title;
        EXPECT_STREQ(BrowserHandOff.backKey, c.back) << c.title;
    }
    // A long "NK" value: 31 characters taken before it is split at a ':'.
    browser_SplitHandOff(("NK=" + std::string(40, ' ')).c_str());
    const size_t name2 = strlen(BrowserHandOff.name2);
    EXPECT_EQ(strlen(BrowserHandOff.name1) + (name2 ? name2 + 1 : 0), 31u);
}

// No page view on this platform: the screen says so and the start page goes
// to the system's web browser (a stand-in opener on PATH records it).
TEST_F(BrowserScreen, WithoutAPageViewTheStartPageGoesToTheSystemsBrowser)
{
    ibrowse_TestInstall(nullptr);
    const std::string here = fs::current_path().string();
    const std::string bin = here + "/bin";
    fs::remove_all(bin);
    fs::create_directories(bin);
    const std::string opener = bin + "/" + PLAT_URL_OPENER;
    ASSERT_TRUE(test_WriteFile(opener,
        "#!/bin/sh\nprintf '%s' \"$1\" > " + here + "/url.tmp && mv " + here + "/url.tmp " + here
            + "/url.txt\n"));
    fs::permissions(opener, fs::perms::owner_all);
    fs::remove("url.txt");
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":/bin:/usr/bin").c_str(), 1);
    Menus(800, "400", "300");
    EXPECT_EQ(browser_InitScreen(&item, 1), 1);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(Browser.active, 0);
    EXPECT_EQ(Browser.pixels, nullptr);
    EXPECT_EQ(MenuSystem.keyHook, nullptr);
    for (int i = 0; i < 600 && !fs::exists("url.txt"); i++)
        usleep(100000);
    EXPECT_EQ(test_ReadFile("url.txt"), "file://" + here + "/lstartup.htm");
}

} // namespace
