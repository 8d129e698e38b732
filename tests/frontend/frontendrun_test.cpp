// The front-end states around a game, as the whole program runs them: the
// main menu starts the KVQ_MISSION game through "PreMenu", a mission left
// with the quit prompt comes back to the main menu's first screen through
// "Post Menu", a game the server refused (end code 10) comes back with the
// PING_TOO_HIGH notice, and the in-game menu opens over the running mission,
// takes the input from the player's commands and is drawn into its frames.
//
// Each run is a forked child (see support/gamerun.h).
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/file.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menus.h"
#include "game/qendar.h"
#include "soldiers/gamecmd.h"
#include "soldiers/player.h"
#include "support/gamerun.h"

namespace {

struct Seen
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t passedPreMenu; // "PreMenu" was in the history before the game
    int32_t passedPostMenu; // "Post Menu" ran after it
    int32_t backOnFirstScreen; // the main menu reopened "startup" after the game
    int32_t historyDepth; // the history's depth back on the main menu
    int32_t endCode;
    char notice[128]; // the post-game notice the main screen bound
    // In-game menu.
    int32_t menuOpened, menuFramesWhileOpen, menuRendersWhileOpen, menuClosed;
};
Seen g_seen;
int32_t g_endWith; // 0: the quit prompt; else the end code set on frame 5
int32_t g_ingameMenu;
uint32_t g_framesAtOpen, g_rendersAtOpen;

// A small in-game menu file, read from the working folder.
const char kOverlay[] = "VERSION { VERSION 1; }\n"
                        "WND Panel { X 100; Y 100; ZORDER 1; }\n"
                        "SCREEN Startup { WND Panel; }\n";

bool g_leftGame;

void Frame()
{
    Seen& s = g_seen;
    for (int32_t i = 0; i <= StateStack.depth; i++) {
        if (strcmp(StateStack.history[i].name, "PreMenu") == 0 && s.gameFrames == 0) s.passedPreMenu = 1;
        if (strcmp(StateStack.history[i].name, "Post Menu") == 0) s.passedPostMenu = 1;
    }
    if (StateStack.current != &GameLoopState) {
        // The end code as the mission left it: the menus' background mission
        // starts with one of its own.
        if (s.gameFrames > 0 && !g_leftGame) {
            g_leftGame = 1;
            s.endCode = MissionEndCode;
        }
        if (s.gameFrames > 0 && StateStack.current == &MainMenuState && ++s.menuFrames == 3) {
            s.backOnFirstScreen = strcasecmp(MenuScreenState.openScreen, "startup") == 0;
            s.historyDepth = StateStack.depth;
            str_Copy(s.notice, sizeof s.notice, FrontendPostMessage);
            frontend_RequestQuit();
        }
        return;
    }
    const int32_t f = ++s.gameFrames;
    if (g_ingameMenu && LocalPlayer.body) {
        if (f == 5) {
            // The menu file is a loose one of the working folder.
            const int old = file_SetDirectoryMode(1);
            player_ToggleIngameMenu();
            file_SetDirectoryMode(old);
            s.menuOpened = menus_IngameMenuIsOpen();
            g_framesAtOpen = MenuSystem.frames;
            g_rendersAtOpen = MenuSystem.renders;
        }
        if (f == 25 && s.menuOpened) {
            s.menuFramesWhileOpen = (int32_t)(MenuSystem.frames - g_framesAtOpen);
            s.menuRendersWhileOpen = (int32_t)(MenuSystem.renders - g_rendersAtOpen);
            player_ToggleIngameMenu();
            s.menuClosed = !menus_IngameMenuIsOpen();
        }
    }
    if (g_endWith && f == 30) MissionEndCode = g_endWith;
    if (!g_endWith) gamerun_QuitMission(f, 30);
}

class FrontendRunTest : public GameRunTest
{
};

TEST_F(FrontendRunTest, LeavingAMissionComesBackToTheFirstScreen)
{
    g_endWith = 0;
    g_ingameMenu = 0;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "leave.run"));
    EXPECT_GT(r.gameFrames, 30);
    EXPECT_EQ(r.passedPreMenu, 1) << "the KVQ_MISSION game starts as the menus start one";
    EXPECT_EQ(r.passedPostMenu, 1);
    EXPECT_EQ(r.endCode, 1); // the quit prompt's yes
    EXPECT_EQ(r.backOnFirstScreen, 1);
    EXPECT_EQ(r.historyDepth, 0) << "the history goes back to the mark, it does not grow game after game";
    EXPECT_STREQ(r.notice, "") << "no notice after a mission the player left";
}

TEST_F(FrontendRunTest, AGameTheServerRefusedShowsWhy)
{
    g_endWith = 10;
    g_ingameMenu = 0;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "refused.run"));
    EXPECT_EQ(r.endCode, 10);
    EXPECT_EQ(r.passedPostMenu, 1);
    EXPECT_EQ(r.backOnFirstScreen, 1);
    // The starter error table's PING_TOO_HIGH.
    EXPECT_STREQ(r.notice, "Your connection to the host is too slow for this game.");
}

TEST_F(FrontendRunTest, TheInGameMenuOpensOverTheMission)
{
    {
        std::ofstream f("kvqovrly.mnu", std::ios::binary);
        f << kOverlay;
    }
    g_endWith = 0;
    g_ingameMenu = 1;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "ingame.run"));
    EXPECT_EQ(r.menuOpened, 1);
    // Twenty game frames with the menu open: it was pumped by the game's
    // updates and drawn into its frames.
    EXPECT_GE(r.menuFramesWhileOpen, 10);
    EXPECT_GE(r.menuRendersWhileOpen, 10);
    EXPECT_EQ(r.menuClosed, 1);
    // The mission then goes on and is left as usual.
    EXPECT_EQ(r.endCode, 1);
    EXPECT_EQ(r.backOnFirstScreen, 1);
    std::remove("kvqovrly.mnu");
}

} // namespace
