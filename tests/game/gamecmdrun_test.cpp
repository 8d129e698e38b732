// The game commands as a player reaches them: the whole game starts headless
// from WinMain on the starter mission, and the default keys of the command
// table, pressed as the window system delivers them, run the commands: the
// view level, the command map, the map view, help, the quit prompt and its
// answers, mouse sensitivity, radar zoom, the chase view, pause, saving, and
// at last Escape and the yes letter end the mission.
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "core/svclog.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "hud/overlay.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"

namespace {

constexpr int Letter(char c)
{
    return PLAT_SC_A + (c - 'A');
}
constexpr int Fkey(int n)
{
    return PLAT_SC_F1 + n - 1;
}
enum : int
{
    SC_EQUALS = 46, // "=": radar zoom in
    SC_PAUSE = 72,
    SC_KP_PLUS = 87, // keypad "+": mouse sensitivity up
};

// What each step saw: the value before its key went down and three frames
// after.
struct Seen
{
    int32_t before, after;
};
enum Step
{
    VIEW_LEVEL, // F7
    COMMAND_MAP, // F6
    COMMAND_MAP_ESCAPE, // Escape closes the map
    MAP_VIEW, // M
    HELP, // F1
    HELP_ESCAPE,
    QUIT_PROMPT, // Escape with nothing open
    QUIT_PROMPT_NO, // N
    MOUSE_SCALE, // keypad +
    RADAR_IN, // =
    CHASE_VIEW, // F4
    PAUSE, // Pause
    UNPAUSE,
    SAVE, // F5, on release
    STEPS
};
struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t alive;
    Seen seen[STEPS];
    int32_t endCode; // the mission end code once the mission ended
};

struct Script
{
    Step step;
    int scancode;
};
const Script kScript[] = {
    { VIEW_LEVEL, Fkey(7) },
    { COMMAND_MAP, Fkey(6) },
    { COMMAND_MAP_ESCAPE, PLAT_SC_ESCAPE },
    { MAP_VIEW, Letter('M') },
    { HELP, Fkey(1) },
    { HELP_ESCAPE, PLAT_SC_ESCAPE },
    { QUIT_PROMPT, PLAT_SC_ESCAPE },
    { QUIT_PROMPT_NO, Letter('N') },
    { MOUSE_SCALE, SC_KP_PLUS },
    { RADAR_IN, SC_EQUALS },
    { CHASE_VIEW, Fkey(4) },
    { PAUSE, SC_PAUSE },
    { UNPAUSE, SC_PAUSE },
    { SAVE, Fkey(5) },
};
const int32_t kFirst = 10, kGap = 5;
const int32_t kQuit = kFirst + kGap * STEPS + kGap;

RunResult g_run;

int32_t Value(Step s)
{
    switch (s) {
    case VIEW_LEVEL:
        return ViewSettings.level + 100 * ViewSettings.flag;
    case COMMAND_MAP:
    case COMMAND_MAP_ESCAPE:
        return OverlayState.commandMap;
    case MAP_VIEW:
        return MapViewMode;
    case HELP:
    case HELP_ESCAPE:
        return OverlayState.helpScreen;
    case QUIT_PROMPT:
    case QUIT_PROMPT_NO:
        return OverlayState.quitPrompt;
    case MOUSE_SCALE:
        return ProfileSettings.mouseSensitivity;
    case RADAR_IN:
        return LocalPlayer.radarRange;
    case CHASE_VIEW:
        return FollowCamState.mode;
    case PAUSE:
    case UNPAUSE:
        return GamePaused;
    case SAVE:
        return svclog_CountPrefix("save_RequestSave");
    default:
        return -1;
    }
}

void ChildFrame()
{
    if (MissionEndCode && !g_run.endCode) g_run.endCode = MissionEndCode;
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kFirst - 1) g_run.alive = player_IsAlive();
    for (int32_t i = 0; i < STEPS; i++) {
        const int32_t at = kFirst + kGap * i;
        const Script& s = kScript[i];
        if (f == at) {
            // The save's line is the only one of its kind once the log is clear.
            if (s.step == SAVE) svclog_Clear();
            g_run.seen[s.step].before = Value(s.step);
            gamerun_Key(s.scancode, 1);
        }
        if (f == at + 1) gamerun_Key(s.scancode, 0);
        if (f == at + 3) g_run.seen[s.step].after = Value(s.step);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class GameCommandRun : public GameRunTest
{
};

TEST_F(GameCommandRun, TheDefaultKeysRunTheGameCommandsInTheRunningGame)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "gamecmd.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_LT(r.gameFrames, kQuit + 20) << "Escape and yes did not end the mission";
    EXPECT_EQ(r.endCode, 1) << "the quit prompt's yes exits the mission";
    ASSERT_EQ(r.alive, 1);
    const Seen* s = r.seen;

    EXPECT_EQ(s[VIEW_LEVEL].after, s[VIEW_LEVEL].before + 1) << "F7 steps the view level";
    EXPECT_EQ(s[COMMAND_MAP].before, 0);
    EXPECT_EQ(s[COMMAND_MAP].after, 1) << "F6 opens the command map";
    EXPECT_EQ(s[COMMAND_MAP_ESCAPE].after, 0) << "Escape closes it";
    EXPECT_EQ(s[MAP_VIEW].after, s[MAP_VIEW].before + 1) << "M steps the map view";
    EXPECT_EQ(s[HELP].after, 1) << "F1 opens help";
    EXPECT_EQ(s[HELP_ESCAPE].after, 0);
    EXPECT_EQ(s[QUIT_PROMPT].before, 0);
    EXPECT_EQ(s[QUIT_PROMPT].after, 1) << "Escape with nothing open opens the quit prompt";
    EXPECT_EQ(s[QUIT_PROMPT_NO].after, 0) << "and its no letter closes it";
    EXPECT_EQ(s[MOUSE_SCALE].after, s[MOUSE_SCALE].before + 16);
    // Held for about a frame: one or two steps of 2 percent.
    EXPECT_LT(s[RADAR_IN].after, s[RADAR_IN].before);
    EXPECT_GE(s[RADAR_IN].after, s[RADAR_IN].before * 96 / 100 - 1);
    EXPECT_EQ(s[CHASE_VIEW].after, TRACKCAM_CIRCLE) << "F4 picks the chase view";
    EXPECT_EQ(s[PAUSE].after, 1);
    EXPECT_EQ(s[UNPAUSE].after, 0) << "Pause toggles";
    EXPECT_EQ(s[SAVE].before, 0);
    EXPECT_EQ(s[SAVE].after, 1) << "F5 asks for a save as it is let go";
}

} // namespace
