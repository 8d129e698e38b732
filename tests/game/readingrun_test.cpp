// What the player reads on the front end, through the game's own entry:
//   - "Startup" shows a title picture (gold letters on a plate), not a plain
//     rectangle, and the controls screen's key plates carry white key names
//     (both drawn on the OpenGL device at 1024 x 768, read back from the
//     frame; the pictures are kept in the test's folder);
//   - a mission named by KVQ_MISSION that the pilot has not opened does not
//     start, and "Startup" says so in its notice panel until OK is clicked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "frontend/premenu.h"
#include "game/qendar.h"
#include "platform/d3d8/d3d8test.h"
#include "support/gamerun.h"
#include "support/menuclick.h"

namespace {

enum
{
    kText = 256,
    kLastFrame = 3000, // a walk that goes wrong still ends
};

struct Seen
{
    int32_t frames, fallback;
    // The title: its window on the display and the pixels in it.
    int32_t titleRead, titleGold, titleFlat;
    // The first key plate's name.
    int32_t plateRead, plateWhite;
    char plateText[32];
    // The locked mission's notice.
    int32_t missionStarted;
    int32_t noticeShown, buttonsHidden;
    char noticeTitle[64], noticeText[kText];
    int32_t buttonsAfterOk, noticeAfterOk;
};

Seen g_seen;
int32_t g_step, g_wait, g_rest;

void Keep(const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (!px.empty()) d3dtest_WritePng((std::string(name) + ".png").c_str(), px.data(), (UINT)w, (UINT)h);
}

// Pixels of the back buffer's rectangle x0..x1, y0..y1 that pass the test.
template <class Test>
int32_t Count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* read, Test test)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    *read = w == 1024 && h == 768;
    if (!*read) return 0;
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            const uint32_t p = px[(size_t)y * w + x];
            n += test((int32_t)(p >> 16) & 0xFF, (int32_t)(p >> 8) & 0xFF, (int32_t)p & 0xFF) ? 1 : 0;
        }
    return n;
}

const char* TextOf(const char* name)
{
    const MenuText* t = menu_FindText(name);
    return t && t->registered && t->text ? t->text : "";
}

bool Visible(const char* window)
{
    const MenuWindow* w = menu_FindWindow(window);
    return w && w->visible;
}

void PicturesFrame()
{
    if (!menuclick_WalkFrame(&g_seen.frames, &g_seen.fallback, &g_rest, kLastFrame)) return;
    switch (g_step) {
    case 0: {
        if (!menuclick_OnScreen("Startup")) break;
        // The title's window: (200, 100) and 400 x 60 in menu units, x 1.28.
        const int32_t x0 = menu_ToScreenX(200), y0 = menu_ToScreenY(100);
        const int32_t x1 = menu_ToScreenX(600) - 1, y1 = menu_ToScreenY(160) - 1;
        g_seen.titleGold = Count(x0, y0, x1, y1, &g_seen.titleRead,
            [](int32_t r, int32_t g, int32_t b) { return r >= 180 && g >= 140 && r - b >= 60; });
        // The plain fill it was: one green all over.
        g_seen.titleFlat = Count(x0, y0, x1, y1, &g_seen.titleRead,
            [](int32_t r, int32_t g, int32_t b) { return r == 0x2E && g == 0x6B && b == 0x3A; });
        Keep("startup");
        g_step++;
        break;
    }
    case 1:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_Options")) g_step++, g_rest = 10;
        break;
    case 2:
        if (menuclick_ClickOn(&g_wait, "Options", "bOP_Controls")) g_step++, g_rest = 10;
        break;
    case 3: {
        if (!menuclick_OnScreen("Controls")) break;
        // The first row's key name, centred at (30 + 410, 100 + 9) on its
        // plate (330..550 wide, 100..136 high).
        str_Copy(g_seen.plateText, sizeof g_seen.plateText, TextOf("CTL_10"));
        const int32_t cx = menu_ToScreenX(440);
        g_seen.plateWhite = Count(cx - 40, menu_ToScreenY(102), cx + 40, menu_ToScreenY(134), &g_seen.plateRead,
            // Near white: the body text's khaki (200, 190, 140) never is.
            [](int32_t r, int32_t g, int32_t b) { return r >= 200 && g >= 200 && b >= 200; });
        Keep("controls");
        frontend_RequestQuit();
        g_step = 99;
        break;
    }
    default:
        break;
    }
}

void LockedFrame()
{
    if (StateStack.current == &PreMenuState || StateStack.current == &GameLoopState) g_seen.missionStarted = 1;
    if (!menuclick_WalkFrame(&g_seen.frames, &g_seen.fallback, &g_rest, kLastFrame)) return;
    switch (g_step) {
    case 0:
        if (!menuclick_OnScreen("Startup")) break;
        g_step++;
        g_rest = 20; // the offer runs on the screen's first frames
        break;
    case 1:
        g_seen.noticeShown = Visible("wPOSTGAME");
        g_seen.buttonsHidden = !Visible("MAIN_BUTTONS");
        str_Copy(g_seen.noticeTitle, sizeof g_seen.noticeTitle, TextOf("tPostTitle"));
        str_Copy(g_seen.noticeText, sizeof g_seen.noticeText, TextOf("tPostMsg"));
        g_step++;
        break;
    case 2:
        if (menuclick_ClickOn(&g_wait, "Startup", "bPostOK")) g_step++, g_rest = 10;
        break;
    case 3:
        g_seen.buttonsAfterOk = Visible("MAIN_BUTTONS");
        g_seen.noticeAfterOk = Visible("wPOSTGAME");
        frontend_RequestQuit();
        g_step = 99;
        break;
    default:
        break;
    }
}

class ReadingRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        g_step = g_wait = g_rest = 0;
    }
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(ReadingRun, TheTitleIsAPictureAndTheKeyPlatesReadInWhite)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "";
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, PicturesFrame, g_seen, &r, "pictures.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not reach the controls screen";
    ASSERT_EQ(r.titleRead, 1) << "the frame was not 1024 x 768";
    // 512 x 77 pixels: the letters and stars are about a fifth of them.
    EXPECT_GT(r.titleGold, 4000) << "no gold title on Startup";
    EXPECT_LT(r.titleFlat, 100) << "the title is the plain green rectangle";
    ASSERT_EQ(r.plateRead, 1);
    EXPECT_STREQ(r.plateText, "Q") << "the first row is lean left's Q";
    EXPECT_GT(r.plateWhite, 15) << "the key name on its plate is not white";
}

TEST_F(ReadingRun, ALockedMissionFromTheSettingIsRefusedWithANoticeOnStartup)
{
    // "The Wall" opens once "Range Day" is won; a fresh pilot has not.
    gamerun_Mission = "c1m2.bms";
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, LockedFrame, g_seen, &r, "locked.run"));
    EXPECT_EQ(r.fallback, 0);
    EXPECT_EQ(r.missionStarted, 0) << "the locked mission started";
    EXPECT_EQ(r.noticeShown, 1) << "no notice on Startup";
    EXPECT_EQ(r.buttonsHidden, 1);
    EXPECT_STREQ(r.noticeTitle, "MISSION LOCKED");
    EXPECT_NE(strstr(r.noticeText, "The Wall"), nullptr) << r.noticeText;
    EXPECT_NE(strstr(r.noticeText, "not open to this pilot"), nullptr) << r.noticeText;
    EXPECT_EQ(r.buttonsAfterOk, 1) << "OK brings the buttons back";
    EXPECT_EQ(r.noticeAfterOk, 0);
}

} // namespace
