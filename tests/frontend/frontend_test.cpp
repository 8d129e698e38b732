// "MainMenu" in the main loop: it draws each frame through the display's
// hook and ends the program on Escape (without a menu file) or when the
// window goes; "PreMenu" without a game to start and "Post Menu" lead back
// to it.
#include "frontend/frontend.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <cstring>

#include "core/gameloop.h"
#include "core/input.h"
#include "core/sys.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// The frame hook stands in for the graphics device; each test says what the
// user does at which frame.
struct Frames
{
    int clears = 0;
    int loadedWhileRunning = 1; // MenuSystemLoaded held on every frame
    int screenWhileRunning = 1; // the "startup" screen was open on every frame
    void (*action)(int frame) = nullptr;
};
Frames* F;

void CountingClear()
{
    F->clears++;
    if (!MenuSystemLoaded) F->loadedWhileRunning = 0;
    if (strcasecmp(MenuScreenState.openScreen, "startup") != 0) F->screenWhileRunning = 0;
    if (F->action) F->action(F->clears);
    // A failing stand-in must not spin the test forever.
    if (F->clears > 5000) frontend_RequestQuit();
}

class FrontendTest : public ::testing::Test
{
protected:
    Frames frames;

    void SetUp() override
    {
        plat_UseTestClock(1);
        plat_SetTestClock(5000);
        StateStack = {};
        GameLoop = {};
        MenuScreenState = {};
        SysSettings.windowDestroyed = 0;
        input_ClearKeyboard();
        F = &frames;
        frontend_ClearScreenHook = CountingClear;
    }
    void TearDown() override
    {
        frontend_ClearScreenHook = nullptr;
        SysSettings.windowDestroyed = 0;
        F = nullptr;
        // The menu pumped the thread's message queue; leave the platform as a
        // fresh process has it (this also stops the test clock).
        plat_TestReset();
    }
};

TEST_F(FrontendTest, StatesCarryTheirNamesAndMenuScreens)
{
    struct Case
    {
        const AppState* state;
        const char* name;
        const char* screen;
    };
    const Case cases[] = {
        { &MainMenuState, "MainMenu", "startup" },
        { &PreMenuState, "PreMenu", "" },
        { &PostMenuState, "Post Menu", "no menu" },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.state->name, c.name);
        EXPECT_STREQ(c.state->menuScreen, c.screen);
        EXPECT_NE(c.state->update, nullptr) << c.name;
    }
}

TEST_F(FrontendTest, MainMenuLeavesOnEscapeAndNotOnOtherKeys)
{
    frames.action = [](int frame) {
        if (frame == 2) input_KeyDown(VK_RETURN, 0);
        if (frame == 6) input_KeyDown(VK_ESCAPE, 0);
    };
    game_RunStates(&MainMenuState);

    // Escape came with frame 6 (Return before it did nothing); the update of
    // one of the next few passes leaves.
    EXPECT_GE(frames.clears, 6);
    EXPECT_LE(frames.clears, 6 + 8);
    EXPECT_EQ(frames.loadedWhileRunning, 1);
    EXPECT_EQ(frames.screenWhileRunning, 1);
    EXPECT_EQ(StateStack.current, nullptr);
    EXPECT_EQ(MenuSystemLoaded, 0);
    EXPECT_STREQ(MenuScreenState.openScreen, "");
}

TEST_F(FrontendTest, MainMenuLeavesWhenTheWindowGoes)
{
    // Through the close hook, or through the window-destroyed flag alone.
    void (*ways[])(int) = {
        [](int frame) {
            if (frame == 3) frontend_RequestQuit();
        },
        [](int frame) {
            if (frame == 3) SysSettings.windowDestroyed = 1;
        },
    };
    for (auto way : ways) {
        Frames run;
        F = &run;
        run.action = way;
        game_RunStates(&MainMenuState);
        EXPECT_GE(run.clears, 3);
        EXPECT_LE(run.clears, 3 + 8);
        EXPECT_EQ(StateStack.current, nullptr);
        SysSettings.windowDestroyed = 0;
    }
}

TEST_F(FrontendTest, MainMenuSleepsBetweenFrames)
{
    frames.action = [](int frame) {
        if (frame == 10) input_KeyDown(VK_ESCAPE, 0);
    };
    uint32_t start = GetTickCount();
    game_RunStates(&MainMenuState);
    // Nothing but the loop's own sleeps moved the test clock.
    EXPECT_GT(GetTickCount() - start, 100u);
    EXPECT_EQ(GameLoop.sleepMode, 1);
}

TEST_F(FrontendTest, PostGameAndPreGameReturnToTheMainMenu)
{
    for (const AppState* first : { &PostMenuState, &PreMenuState }) {
        Frames run;
        F = &run;
        run.action = [](int frame) {
            if (frame == 2) input_KeyDown(VK_ESCAPE, 0);
        };
        StateStack = {};
        // Their frames draw nothing and take no test time; the loop's sleeps
        // (the menu system is up around a game) are what move the clock.
        MenuSystemLoaded = 1;
        game_RunStates(first);
        EXPECT_GE(run.clears, 2) << first->name;
        // Back at the history's mark (the first entry): the history does not
        // grow game after game.
        EXPECT_EQ(StateStack.depth, 0);
        EXPECT_STREQ(StateStack.history[1].name, "MainMenu");
    }
}

} // namespace

namespace {

// The saved-game list: newest first, and no slot past the 128th however
// many files there are.
TEST(SavedGames, TheScanKeepsTheNewest128FilesInOrder)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("kvq_saves_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    plat_ForgetFileIndex();
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 130; i++) {
        const std::string name = "save" + std::to_string(i) + ".bmx";
        std::ofstream(name) << "x";
        fs::last_write_time(name, now - std::chrono::hours(200 - i));
    }
    std::ofstream("notes.txt") << "x";
    const int32_t count = savegame_Scan();
    EXPECT_EQ(count, SAVED_GAME_SLOTS);
    for (int32_t i = 0; i + 1 < count; i++) {
        const uint64_t a = ((uint64_t)SavedGames[i].timeHigh << 32) | SavedGames[i].timeLow;
        const uint64_t b = ((uint64_t)SavedGames[i + 1].timeHigh << 32) | SavedGames[i + 1].timeLow;
        EXPECT_GE(a, b) << i;
        EXPECT_EQ(SavedGames[i].present, 1);
    }
    EXPECT_NE(strstr(SavedGames[0].file, ".bmx"), nullptr);
    fs::current_path(home);
    plat_ForgetFileIndex();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
