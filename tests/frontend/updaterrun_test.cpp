// The main screen's "Update" button through the game's own entry, clicked
// with the mouse as the window system delivers it: without an updater beside
// the game the screen says so in its notice panel, which OK takes down; with
// one, the updater runs with the main window's number, "/force" and "/log",
// its output lands in "$$TMPEXE.$$" and the main screen comes back as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "platform/process.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"

namespace {

enum
{
    kLastFrame = 3000, // a walk that goes wrong still ends
};

struct Seen
{
    int32_t noticeShown, buttonsHidden; // after the click on "Update"
    char notice[FRONTEND_POSTMSG_SIZE];
    char title[64];
    int32_t buttonsAfterOk, noticeAfterOk;
    unsigned long window; // the main window's number as the updater was given it
    char screen[32]; // the screen open after the updater
    int32_t frames, fallback;
};

Seen g_seen;
int32_t g_step, g_wait, g_rest;
bool g_withUpdater;

int32_t Visible(const char* name)
{
    const MenuWindow* w = menu_FindWindow(name);
    return w ? w->visible : -1;
}

void Frame()
{
    if (!menuclick_WalkFrame(&g_seen.frames, &g_seen.fallback, &g_rest, kLastFrame)) return;
    switch (g_step) {
    case 0:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_Update")) g_step++, g_rest = 10;
        break;
    case 1:
        g_seen.noticeShown = Visible("wPOSTGAME");
        g_seen.buttonsHidden = Visible("MAIN_BUTTONS") == 0;
        str_Copy(g_seen.notice, sizeof g_seen.notice, FrontendPostMessage);
        str_Copy(g_seen.title, sizeof g_seen.title, FrontendPostTitle);
        g_seen.window = (unsigned long)(uintptr_t)SysSettings.mainWindow;
        str_Copy(g_seen.screen, sizeof g_seen.screen, MenuScreenState.openScreen);
        if (!g_withUpdater) {
            g_step++;
            break;
        }
        frontend_RequestQuit();
        g_step = 99;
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

class UpdaterRun : public GameRunTest
{
protected:
    std::string beside;
    void SetUp() override
    {
        GameRunTest::SetUp();
        beside = test_MakeTempDir("beside");
        plat_TestSetProgramFolder(beside.c_str());
        gamerun_Mission = "";
        g_step = g_wait = g_rest = 0;
        g_seen = {};
    }
    void TearDown() override
    {
        plat_TestSetProgramFolder(nullptr);
        GameRunTest::TearDown();
    }
};

TEST_F(UpdaterRun, WithoutAnUpdaterTheMainScreenSaysThereIsNoneAndOkTakesItDown)
{
    g_withUpdater = false;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "updater1.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.noticeShown, 1);
    EXPECT_TRUE(r.buttonsHidden);
    EXPECT_STREQ(r.title, "UPDATE");
    EXPECT_STREQ(r.notice, "No updater is installed: \"update.exe\" is not beside the game.");
    EXPECT_EQ(r.buttonsAfterOk, 1);
    EXPECT_EQ(r.noticeAfterOk, 0);
    EXPECT_FALSE(test_FileExists("$$TMPEXE.$$"));
}

TEST_F(UpdaterRun, AnUpdaterBesideTheGameRunsWithItsArgumentsAndTheScreenComesBack)
{
    g_withUpdater = true;
    const std::string program = beside + "/update.exe";
    ASSERT_TRUE(test_WriteFile(program, "#!/bin/sh\necho \"$#:$1|$2|$3\"\n"));
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "updater2.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.noticeShown, 0) << r.notice;
    EXPECT_STRCASEEQ(r.screen, "Startup");
    EXPECT_NE(r.window, 0ul);
    EXPECT_EQ(test_ReadFile("$$TMPEXE.$$"), "3:" + std::to_string(r.window) + "|/force|/log\n");
}

} // namespace
