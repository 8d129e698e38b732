// The game-command switch: Escape closing one window a press, the windows'
// toggles, the stepped settings and their limits, the camera, saving, the
// chat gap, and the commands whose arguments name spawn points or players.
#include "soldiers/gamecmd.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "frontend/menus.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/overlay.h"
#include "input_fixture.h"
#include "mission/save.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "mp/serveradmin.h"
#include "platform/win32/win32.h"
#include "soldiers/trackcam.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "world/saverq.h"

namespace {

// Runs game commands by id and checks what they leave in the shared globals: windows, settings,
// camera, requests and sent messages. Most tests call gamecmd_Run directly through Run, where 1
// means the command was taken and 0 that it was refused. SetUp gives those globals a known start
// and lends the local player a body. Tests that need a network game or a host change the role with
// worldtest_SetRole, and TearDown puts it back.
class GameCommands : public PlayerInputTest
{
protected:
    // LocalPlayer.body points here during a test, so the pointer must be cleared before the
    // fixture is destroyed.
    Dcb body {};
    void SetUp() override
    {
        PlayerInputTest::SetUp();
        // Lets commands that come through the queue and cmd_InputPass reach the same switch as
        // direct calls, which the console test needs.
        CmdHook.gameCommand = gamecmd_Run;
        // The game's callbacks start empty; a test sets the ones it wants to watch.
        GameCmdHook = GameCmdHooks {};
        gamecmd_Reset();
        MapViewMode = 0;
        CinePlaying = 0;
        FollowCamState = FollowCam_t {};
        FollowCameraOn = 0;
        GameSettings.showgun = 0;
        SaveDisabled = 0;
        SavesAllowed = SavesLeft = 0;
        ClientDebugOn = 0;
        LocalPlayer.body = &body;
        svclog_Clear();
    }
    // The player table and the role are global. They are put back before the base class takes down
    // its own part, whether or not the test changed them.
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        server_FreePlayerTable();
        worldtest_SetRole(0, 1, 1);
        PlayerInputTest::TearDown();
    }
    // The second and third arguments are fixed at 0. A test of a reversed key passes 1 as the last
    // argument.
    static int Run(int32_t id, int32_t arg1 = 0, int32_t reverse = 0)
    {
        return gamecmd_Run(id, arg1, 0, 0, reverse);
    }
    // What the client sent since the test began, as "id:b0,b1,..".
    static std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < client_SentCount(); i++) {
            const ClientSentMessage* m = client_SentMessage(i);
            std::string s = std::to_string(m->id) + ":";
            // The bytes are written in decimal and in sending order, so message 12 with the bytes
            // 2 and 1 reads "12:2,1".
            for (int32_t b = 0; b < m->length; b++)
                s += (b ? "," : "") + std::to_string(m->data[b]);
            out.push_back(s);
        }
        return out;
    }
};

// ---- Escape -------------------------------------------------------------------

TEST_F(GameCommands, EscapeClosesOneWindowAPressInItsOrderThenOpensTheQuitPrompt)
{
    OverlayState_t& o = OverlayState;
    o.emoteList = o.recentMessages = o.quitPrompt = o.helpScreen = o.commandMap = 1;
    // The briefing's open value is 2, the same one its own command sets.
    o.briefing = 2;
    o.serverScreen = 1;
    // Each press closes the next window of the order and leaves the rest.
    struct Step
    {
        const char* name;
        int32_t* window;
    } steps[] = { { "emote list", &o.emoteList }, { "recent messages", &o.recentMessages },
        { "quit prompt", &o.quitPrompt }, { "help", &o.helpScreen }, { "briefing", &o.briefing },
        { "command map", &o.commandMap } };
    for (size_t i = 0; i < std::size(steps); i++) {
        ASSERT_EQ(Run(GCMD_ESCAPE), 1);
        EXPECT_EQ(*steps[i].window, 0) << steps[i].name;
        // After the first press the emote list is shut and the five windows behind it must still
        // be open. This catches a press that closes too much.
        for (size_t j = i + 1; j < std::size(steps); j++)
            EXPECT_NE(*steps[j].window, 0) << steps[j].name << " stays open after " << steps[i].name;
    }
    // The prompt was closed by the third press, and the presses after it must not have opened it
    // again while other windows were open.
    EXPECT_EQ(o.quitPrompt, 0);
    Run(GCMD_ESCAPE);
    EXPECT_EQ(o.quitPrompt, 1) << "nothing open: the quit prompt";
    EXPECT_EQ(o.serverScreen, 1) << "the server screen is no window Escape closes";
    Run(GCMD_ESCAPE);
    EXPECT_EQ(o.quitPrompt, 0) << "and the next press closes it";
}

TEST_F(GameCommands, EscapeEndsThePauseFirstAndLeavesAnEndedSinglePlayerMission)
{
    GamePaused = 1;
    OverlayState.emoteList = 1;
    Run(GCMD_ESCAPE);
    EXPECT_EQ(GamePaused, 0);
    EXPECT_EQ(OverlayState.emoteList, 1) << "the pause alone ends";

    // The emote list is still open from above and would take the next press, so the quit prompt
    // would not appear.
    OverlayState = OverlayState_t {};
    MissionOver = 1;
    EXPECT_EQ(Run(GCMD_ESCAPE), 1);
    EXPECT_EQ(OverlayState.quitPrompt, 1) << "single player after the end: the quit prompt, as in play";
}

TEST_F(GameCommands, EscapeLeavesTheCommandMapOpenWhileTheStartDelayRuns)
{
    int toggles = 0;
    // A lambda without captures can reach static variables but not the test's locals, so the
    // counter is reached through a static pointer.
    static int* s_toggles;
    s_toggles = &toggles;
    // Takes the place of the game's own map toggle: it counts the call and flips the flag, so the
    // test can tell this way of closing from a plain clearing of the flag.
    GameCmdHook.toggleCommandMap = [] {
        ++*s_toggles;
        OverlayState.commandMap = !OverlayState.commandMap;
    };
    OverlayState.commandMap = 1;
    // During the delay the map does not use up the press. Escape goes on to open the quit prompt,
    // and opening that shuts the map along with the other windows.
    ClientStartDelay = 50;
    Run(GCMD_ESCAPE);
    EXPECT_EQ(OverlayState.quitPrompt, 1);
    EXPECT_EQ(OverlayState.commandMap, 0) << "closed with every window";
    EXPECT_EQ(toggles, 0) << "without the map's own close";
    OverlayState = OverlayState_t {};
    OverlayState.commandMap = 1;
    // With the delay over the map counts as a window again: one press closes it through the hook
    // and the quit prompt stays shut.
    ClientStartDelay = 0;
    Run(GCMD_ESCAPE);
    EXPECT_EQ(toggles, 1) << "the map closes with its sound";
    EXPECT_EQ(OverlayState.quitPrompt, 0);
}

// ---- windows ------------------------------------------------------------------

TEST_F(GameCommands, WindowCommandsCloseTheOthersAndToggleTheirOwn)
{
    OverlayState_t& o = OverlayState;
    // The open values differ, 255 for the objectives and 2 for the briefing, and are checked
    // exactly. Code that tests for 1 would miss those two.
    struct Case
    {
        int32_t id;
        int32_t* window;
        int32_t open;
    } cases[] = { { GCMD_HELP, &o.helpScreen, 1 }, { GCMD_OBJECTIVES, &o.objectives, 255 },
        { GCMD_AUDIOEMOTE, &o.emoteList, 1 }, { GCMD_HELPMAP, &o.helpMap, 1 },
        { GCMD_SHOWSCORE, &o.scorePage, 1 }, { GCMD_BRIEFING, &o.briefing, 2 } };
    for (const Case& c : cases) {
        o = OverlayState_t {};
        o.quitPrompt = o.recentMessages = o.commandMap = 1;
        // A host showing its server screen has no help map.
        o.serverScreen = c.id != GCMD_HELPMAP;
        // The map view is not part of OverlayState, so the reset above does not touch it and it
        // has to be set for each case.
        MapViewMode = 2;
        Run(c.id);
        EXPECT_EQ(*c.window, c.open) << c.id;
        EXPECT_EQ(o.quitPrompt + o.recentMessages + o.commandMap + MapViewMode, 0)
            << c.id << " closes the others";
        EXPECT_EQ(o.serverScreen, c.id != GCMD_HELPMAP) << c.id << " keeps the server screen";
        Run(c.id);
        EXPECT_EQ(*c.window, 0) << c.id << " closes again";
    }
}

TEST_F(GameCommands, AHostShowingItsServerScreenOpensNoHelpMap)
{
    // No role is set here: the server screen's flag is enough for the refusal.
    OverlayState.serverScreen = 1;
    EXPECT_EQ(Run(GCMD_HELPMAP), 0);
    EXPECT_EQ(OverlayState.helpMap, 0);
}

TEST_F(GameCommands, InANetworkGameTheBriefingTogglesAloneAndSinglePlayerWindowsStayShut)
{
    worldtest_SetRole(1, 0, 1);
    // An open window that the single-player briefing would have closed. In a network game it has
    // to stay.
    OverlayState.helpScreen = 1;
    Run(GCMD_BRIEFING);
    EXPECT_EQ(OverlayState.briefing, 2);
    EXPECT_EQ(OverlayState.helpScreen, 1) << "nothing else closes";
    Run(GCMD_BRIEFING);
    EXPECT_EQ(OverlayState.briefing, 0);
    EXPECT_EQ(Run(GCMD_OBJECTIVES), 0);
    EXPECT_EQ(Run(GCMD_SHOWSCORE), 0);
    EXPECT_EQ(Run(GCMD_PAUSE), 0);
    // One sum covers the three: had a refused command still changed its flag, the sum would not be
    // 0.
    EXPECT_EQ(OverlayState.objectives + OverlayState.scorePage + GamePaused, 0);
}

TEST_F(GameCommands, TagsStartFullWithoutEnemiesAndTheirKeysStepAndToggleThem)
{
    // Both values are moved away from their starting ones first, or the reset would have nothing
    // to show.
    hud_SetEnemyTags(1);
    OverlayState.friendlyTagMode = 2;
    ovr_Reset();
    EXPECT_EQ(OverlayState.friendlyTagMode, 1) << "a mission starts with the full tags";
    EXPECT_EQ(hud_GetEnemyTags(), 0) << "and without the enemies'";
    // Single player has no tags to step.
    EXPECT_EQ(Run(GCMD_SHOWFRIENDLY), 0);
    EXPECT_EQ(Run(GCMD_SHOWFRIENDLY, 0, 1), 0);
    EXPECT_EQ(OverlayState.friendlyTagMode, 1);
    EXPECT_EQ(hud_GetEnemyTags(), 0);
    worldtest_SetRole(1, 0, 1);
    // From mode 1 the key goes to 2, wraps to 0 and comes back to 1.
    const int32_t steps[] = { 2, 0, 1 };
    for (int32_t want : steps) {
        EXPECT_EQ(Run(GCMD_SHOWFRIENDLY), 1);
        EXPECT_EQ(OverlayState.friendlyTagMode, want);
    }
    EXPECT_EQ(hud_GetEnemyTags(), 0) << "the tags key leaves the enemies alone";
    // Reversed (Shift with the key) the enemies' tags go on and off; the
    // team's mode stays.
    EXPECT_EQ(Run(GCMD_SHOWFRIENDLY, 0, 1), 1);
    EXPECT_EQ(hud_GetEnemyTags(), 1);
    EXPECT_EQ(Run(GCMD_SHOWFRIENDLY, 0, 1), 1);
    EXPECT_EQ(hud_GetEnemyTags(), 0);
    EXPECT_EQ(OverlayState.friendlyTagMode, 1);
}

TEST_F(GameCommands, PauseStopsTheGameAndTheQuitPrompt)
{
    OverlayState.quitPrompt = 1;
    // Puts a key event in the queue, so that finding the queue empty after the pause means
    // something.
    input_KeyDown('W', 0);
    Run(GCMD_PAUSE);
    EXPECT_EQ(GamePaused, 1);
    EXPECT_EQ(OverlayState.quitPrompt, 0);
    EXPECT_EQ(input_PopKeyEvent(), 0u) << "the key events are dropped";
    Run(GCMD_PAUSE);
    EXPECT_EQ(GamePaused, 0);
}

// ---- settings -----------------------------------------------------------------

TEST_F(GameCommands, MouseSensitivityStepsBy16Within1To511)
{
    // An argument of 0 asks for a step of 16, so 0 cannot be typed as a value; another number is
    // taken as the new setting. Both ways end within the limits: 500 + 16 = 516 becomes 511, and
    // 10 - 16 = -6 becomes 1.
    struct Case
    {
        int32_t start, arg1, reverse, expected;
    } cases[] = {
        { 128, 0, 0, 144 },
        { 128, 0, 1, 112 },
        { 500, 0, 0, 511 },
        { 511, 0, 0, 511 },
        { 10, 0, 1, 1 },
        { 128, 300, 0, 300 }, // a typed value
        { 128, 9999, 0, 511 },
        { 128, -5, 0, 1 },
        { 128, INT_MIN, 0, 1 },
    };
    for (const Case& c : cases) {
        ProfileSettings.mouseSensitivity = c.start;
        Run(GCMD_MOUSESCALE, c.arg1, c.reverse);
        EXPECT_EQ(ProfileSettings.mouseSensitivity, c.expected)
            << c.start << " " << c.arg1 << " " << c.reverse;
    }
}

TEST_F(GameCommands, RadarZoomStepsTwoPercentWithinItsLimits)
{
    // The ranges are fixed point with 65536 as 1.0. A step in multiplies by 0.98: 65536 gives
    // 64225.28, kept as 64225. The limits apply after the step, so 4150 goes to 4067 and is raised
    // to 4096.
    struct Case
    {
        int32_t start, id, expected;
    } cases[] = {
        { 65536, GCMD_RADAR_IN, 64225 }, // 0.98, truncated
        { 65536, GCMD_RADAR_OUT, 66846 }, // 1.02, truncated
        { 4096, GCMD_RADAR_IN, 4096 }, // 0.0625 stays
        { 4150, GCMD_RADAR_IN, 4096 },
        { 261488, GCMD_RADAR_OUT, 262144 }, // 3.99 stops at 4.0
        { 262144, GCMD_RADAR_OUT, 262144 },
    };
    for (const Case& c : cases) {
        LocalPlayer.radarRange = c.start;
        // 77 is a mark that no zoom step would produce from the radar's values. If it changes, the
        // command moved the wrong range.
        LocalPlayer.mapRange = 77;
        Run(c.id);
        EXPECT_EQ(LocalPlayer.radarRange, c.expected) << c.start;
        EXPECT_EQ(LocalPlayer.mapRange, 77) << "the map's range waits for a map";
    }
    MapViewMode = 1;
    LocalPlayer.mapRange = 65536;
    Run(GCMD_RADAR_OUT);
    EXPECT_EQ(LocalPlayer.mapRange, 66846) << "with a map shown the map's range zooms";
    MapViewMode = 0;
    OverlayState.commandMap = 1;
    Run(GCMD_RADAR_IN);
    // 66846 * 0.98 is 65509.08. Because of the truncation and the uneven factors, one step out and
    // one step in do not lead back to 65536. The command map alone, without a map view, is enough
    // to pick the map's range.
    EXPECT_EQ(LocalPlayer.mapRange, 65509);
}

TEST_F(GameCommands, SettingTogglesFlipAndSay)
{
    Run(GCMD_FLIPMOUSE);
    EXPECT_EQ(ProfileSettings.mouseInvert, 1);
    Run(GCMD_SAVESCORES);
    EXPECT_EQ(ProfileSettings.saveScores, 1);
    EXPECT_STREQ(console_LastMessage(), "Save Scores: On");
    Run(GCMD_SAVESCORES);
    EXPECT_STREQ(console_LastMessage(), "Save Scores: Off");
    // The toggle needs a known starting state, since the HUD's flags lie outside this fixture.
    hud_SetShowFlags(HUD_SHOW_ALL);
    Run(GCMD_HUDONOFF);
    EXPECT_EQ(hud_GetShowFlags(), HUD_SHOW_NONE);
    Run(GCMD_HUDONOFF);
    EXPECT_EQ(hud_GetShowFlags(), HUD_SHOW_ALL);
    Run(GCMD_GPS);
    EXPECT_EQ(GpsShown, 1);
    Run(GCMD_EXIT);
    // Each way out leaves its own code, and a later one replaces the earlier: 1 for exit, 2 for
    // quit, 5 when the server ended.
    EXPECT_EQ(MissionEndCode, 1);
    Run(GCMD_QUIT);
    EXPECT_EQ(MissionEndCode, 2);
    Run(GCMD_SERVER_ENDED);
    EXPECT_EQ(MissionEndCode, 5);
    PuntCounters[0] = 3;
    PuntCounters[7] = 9;
    Run(GCMD_PUNTCRC);
    // The message numbers the counters from 1, so PuntCounters[0] shows as 1:3 and PuntCounters[7]
    // as 8:9.
    EXPECT_STREQ(console_LastMessage(), "1:3 2:0 3:0 4:0 5:0 6:0 7:0 8:9");
    // SetUp does not clear these counters, so the test does it for those that follow.
    PuntCounters[0] = PuntCounters[7] = 0;
}

// ---- views and camera -------------------------------------------------------

TEST_F(GameCommands, CameraPitchMovesBy1Over512TurnWithinItsLimits)
{
    // A full turn is 2 to the power 32, so 0x800000 is 1/512 of it. Up is negative and stops at
    // -0x30000000 (67.5 degrees), down stops at 0x40000000 (90 degrees). From -0x2FC00000 a whole
    // step would reach -0x30400000 and is held at the limit.
    struct Case
    {
        int32_t start, id, expected, request;
    } cases[] = {
        { 0, GCMD_CAMERA_UP, -0x800000, VIEWREQ_UP },
        { 0, GCMD_CAMERA_DOWN, 0x800000, VIEWREQ_DOWN },
        { -0x2FC00000, GCMD_CAMERA_UP, -0x30000000, VIEWREQ_UP },
        { -0x30000000, GCMD_CAMERA_UP, -0x30000000, VIEWREQ_UP },
        { 0x3FC00000, GCMD_CAMERA_DOWN, 0x40000000, VIEWREQ_DOWN },
        { 0x40000000, GCMD_CAMERA_DOWN, 0x40000000, VIEWREQ_DOWN },
    };
    for (const Case& c : cases) {
        FollowCamState.pitchOffset = c.start;
        // Requests add up as bits until something clears them. Without this the second case would
        // also show the first one's bit.
        LocalPlayer.viewRequest = 0;
        Run(c.id);
        EXPECT_EQ(FollowCamState.pitchOffset, c.expected) << c.start;
        // The request is made even when the pitch is already at its limit and does not move.
        EXPECT_EQ(LocalPlayer.viewRequest, c.request);
    }
}

TEST_F(GameCommands, CameraDistanceZoomsWithinHalfAUnitAnd512)
{
    // Distances are fixed point with 0x10000 as one unit. A step is 1/64 of the distance but at
    // least 2048, and the two meet at 0x20000, two units. At 0x1FFFF the 64th part would be 2047,
    // so 2048 is used. From 0x8400 a step in would reach 0x7C00 and is held at 0x8000.
    struct Case
    {
        int32_t start, id, expected;
    } cases[] = {
        { 0x30000, GCMD_ZOOM_IN, 0x30000 - 0x30000 / 64 },
        { 0x30000, GCMD_ZOOM_OUT, 0x30000 + 0x30000 / 64 },
        { 0x10000, GCMD_ZOOM_IN, 0x10000 - 2048 }, // close in: 1/32 unit
        { 0x1FFFF, GCMD_ZOOM_OUT, 0x1FFFF + 2048 },
        { 0x8400, GCMD_ZOOM_IN, 0x8000 },
        { 0x8000, GCMD_ZOOM_IN, 0x8000 },
        { 0x1FF0000, GCMD_ZOOM_OUT, 0x2000000 },
        { 0x2000000, GCMD_ZOOM_OUT, 0x2000000 },
    };
    for (const Case& c : cases) {
        FollowCamState.distance = c.start;
        Run(c.id);
        EXPECT_EQ(FollowCamState.distance, c.expected) << std::hex << c.start;
    }
    FollowCamState.yawOffset = 5;
    FollowCamState.pitchOffset = 7;
    Run(GCMD_CAMERA_RESTORE);
    EXPECT_EQ(FollowCamState.distance, 0x10000);
    EXPECT_EQ(FollowCamState.yawOffset + (uint32_t)FollowCamState.pitchOffset, 0u);
}

TEST_F(GameCommands, ViewCommandsPickTheCameraAndTheGunDisplay)
{
    GameSettings.showgun = 1;
    Run(GCMD_VIEW_FIRST);
    EXPECT_EQ(GameSettings.showgun, 0);
    EXPECT_EQ(LocalPlayer.viewRequest, VIEWREQ_FIRST_PERSON);
    Run(GCMD_VIEW_COCKPIT);
    EXPECT_EQ(GameSettings.showgun, 1);
    Run(GCMD_VIEW_COCKPIT);
    // The first press gave 1; the second keeps that bit and adds 4.
    EXPECT_EQ(GameSettings.showgun, 5) << "the second press flips bit 2";
    Run(GCMD_VIEW_CHASE);
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_CIRCLE);
    EXPECT_EQ(FollowCamState.target, &body);
    // Nothing cleared the request since the test began, so it holds the bits of the three views
    // asked for so far.
    EXPECT_EQ(LocalPlayer.viewRequest, VIEWREQ_FIRST_PERSON | VIEWREQ_COCKPIT | VIEWREQ_CHASE);
    FollowCameraOn = 1;
    Run(GCMD_VIEW_FIRST);
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_OWN_VIEW);
    // The refusal must come before the camera is touched, so the mode set by the first-person
    // command is still there afterwards.
    body.flags = DCB_INDOORS;
    EXPECT_EQ(Run(GCMD_VIEW_CHASE), 0);
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_OWN_VIEW) << "indoors there is no chase view";
}

TEST_F(GameCommands, ViewLevelAndCommandMapGoToTheGame)
{
    // Static so that the lambdas can reach it without a capture. Statics keep their values between
    // runs, hence the reset below.
    static int s_calls[3];
    s_calls[0] = s_calls[1] = s_calls[2] = 0;
    GameCmdHook.cycleViewLevel = [] { s_calls[0]++; };
    GameCmdHook.toggleCommandMap = [] { s_calls[1]++; };
    GameCmdHook.screenshot = [] {
        s_calls[2]++;
        return 0;
    };
    Run(GCMD_VIEWLEVEL);
    Run(GCMD_COMMANDMAP);
    Run(GCMD_PRINTSCREEN);
    EXPECT_EQ(s_calls[0], 1);
    EXPECT_EQ(s_calls[1], 1);
    EXPECT_EQ(s_calls[2], 1);
}

// ---- saving and chat ----------------------------------------------------------

TEST_F(GameCommands, SaveGameRunsAtMostOncePer186Ticks)
{
    filestest_Setup();
    str_Copy(MissionFileName, sizeof MissionFileName, "starter.bms");
    // An earlier run's saves of this mission and one of another mission.
    const char* const kOld[]
        = { "0starter0.bmx", "0starter5.bmx", "0starter5.pcx", "0starter5.nfo", "0starter5~.pcx" };
    // An ASSERT inside the lambda ends the lambda and not the test. The files are written twice
    // because the first save removes them.
    auto writeOld = [&] {
        for (const char* f : kOld)
            ASSERT_TRUE(test_WriteFile(f, "old"));
        ASSERT_TRUE(test_WriteFile("0other5.bmx", "other"));
    };
    writeOld();
    // Equal numbers mean that no save was taken yet in this run, which makes the next one the
    // first and sets off the deletion.
    SavesAllowed = SavesLeft = 2;
    CommandTick = 1000;
    ASSERT_EQ(Run(GCMD_SAVEGAME), 1);
    EXPECT_STREQ(svclog_Text(), "save_RequestSave -1 \n");
    for (const char* f : kOld)
        EXPECT_FALSE(test_FileExists(f))
            << f << ": the first save of a run deletes the mission's older saves";
    EXPECT_TRUE(test_FileExists("0other5.bmx")) << "another mission's save stays";
    svclog_Clear();
    writeOld();
    SavesLeft = 1; // a save was taken this run
    // The last save was at 1000, so 185 ticks have passed and one more is needed.
    CommandTick = 1000 + 185;
    EXPECT_EQ(Run(GCMD_SAVEGAME), 0);
    CommandTick = 1000 + 186;
    EXPECT_EQ(Run(GCMD_SAVEGAME), 1);
    EXPECT_STREQ(svclog_Text(), "save_RequestSave -1 \n");
    for (const char* f : kOld)
        EXPECT_TRUE(test_FileExists(f)) << f << ": a later save of the run keeps the older ones";
    svclog_Clear();
    // The clock now stands before the last save at 1186. A plain difference would be negative and
    // block saving for a long time, so a clock that ran backwards has to count as a fresh start.
    CommandTick = 5; // a new mission's clock
    EXPECT_EQ(Run(GCMD_SAVEGAME), 1);
    SaveDisabled = 1;
    // Far past the gap, so the refusal comes from SaveDisabled and not from the timer.
    CommandTick = 5000;
    EXPECT_EQ(Run(GCMD_SAVEGAME), 0);
    SaveDisabled = 0;
    // Saving is enabled again and the clock is unchanged, which leaves the network role as the
    // reason for the refusal.
    worldtest_SetRole(1, 1, 1);
    EXPECT_EQ(Run(GCMD_SAVEGAME), 0) << "single player only";
}

TEST_F(GameCommands, ChatIsRefusedWithinNineUpdatesOfTheLastLine)
{
    UpdateCount = 100;
    // 100 - 92 is 8, still too soon; 100 - 91 is 9 and goes through.
    ChatFloodTime = 92;
    EXPECT_EQ(Run(GCMD_TALK), 0);
    EXPECT_FALSE(console_IsPromptOpen()) << "8 updates after the last line";
    ChatFloodTime = 91;
    EXPECT_EQ(Run(GCMD_TALK), 1);
    EXPECT_TRUE(console_IsPromptOpen());
    // The callback decides who gets the line, so this is where public chat and team chat differ.
    EXPECT_EQ(Prompt.callback, chat_SendAll);
    // Closes the open prompt, so that the next check starts without one.
    console_Init();
    EXPECT_EQ(Run(GCMD_TEAMTALK), 0) << "team chat in a network game only";
    worldtest_SetRole(1, 0, 1);
    ChatFloodTime = 95;
    EXPECT_EQ(Run(GCMD_TEAMTALK), 0);
    ChatFloodTime = 91;
    EXPECT_EQ(Run(GCMD_TEAMTALK), 1);
    EXPECT_EQ(Prompt.callback, chat_SendTeam);
    console_Init();
    EXPECT_EQ(Run(GCMD_TALKRED), 0) << "side chat is the host's";
}

TEST_F(GameCommands, TheConsoleKeyOpensThePromptAndRepeatRunsTheLastLineAgain)
{
    Run(GCMD_COMMAND);
    ASSERT_TRUE(console_IsPromptOpen());
    for (char ch : std::string("mousescale 200"))
        console_KeyInput(ch, 0);
    console_KeyInput(13, VK_RETURN);
    // The typed line is queued as a command and takes effect in the input pass, so the setting is
    // read after it.
    cmd_InputPass(CommandTick);
    EXPECT_EQ(ProfileSettings.mouseSensitivity, 200);
    // A value other than 200, so that the repeated line has a visible effect.
    ProfileSettings.mouseSensitivity = 5;
    Run(GCMD_REPEAT);
    cmd_InputPass(CommandTick);
    EXPECT_EQ(ProfileSettings.mouseSensitivity, 200);
}

// ---- spawn points and player numbers ------------------------------------------

TEST_F(GameCommands, RestartNamesOnlyAnAnnouncedSpawnPoint)
{
    ClientSpawnPointCount = 3;
    // The argument counts from 1 and picks an entry of this list. Argument 1 reads entry 0, and
    // 0x0102 goes out low byte first as 2,1. Argument 3 reads entry 2 and sends 4,3.
    ClientSpawnPointIndex[0] = 0x0102;
    ClientSpawnPointIndex[2] = 0x0304;
    struct Case
    {
        int32_t arg1;
        int taken;
        std::string sent;
    } cases[] = {
        { 0, 1, "12:0,0" }, // the server's choice
        { 1, 1, "12:2,1" },
        { 3, 1, "12:4,3" },
        { 4, 0, "" },
        { -1, 0, "" },
        { 27, 0, "" },
        { INT_MIN, 0, "" },
        { INT_MAX, 0, "" },
    };
    for (const Case& c : cases) {
        // Messages pile up over the cases, so the list is emptied before each one.
        client_ClearSent();
        EXPECT_EQ(Run(GCMD_RESTART, c.arg1), c.taken) << c.arg1;
        EXPECT_EQ(Sent(), c.sent.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.sent })
            << c.arg1;
    }
    ClientSpawnPointCount = 400; // more than the list holds
    client_ClearSent();
    // 27 is below the count of 400, so a check against the count alone would let it through. The
    // list's own size has to limit it too.
    EXPECT_EQ(Run(GCMD_RESTART, 27), 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GameCommands, ToggleItemRestartsOnlyADeadPlayer)
{
    EXPECT_EQ(Run(GCMD_TOGGLE_ITEM), 0);
    EXPECT_TRUE(Sent().empty());
    LocalPlayer.bodyAlive = 0;
    EXPECT_EQ(Run(GCMD_TOGGLE_ITEM), 1);
    // The same message as a restart with argument 0, which leaves the spawn point to the server.
    EXPECT_EQ(Sent(), std::vector<std::string> { "12:0,0" });
}

TEST_F(GameCommands, HostCommandsNameOnlyAnotherPlayersSlotInUse)
{
    worldtest_SetRole(1, 1, 1);
    // Eight slots, of which the test fills two: slot 0 for the host and slot 3 for another player.
    // That makes 3 the one number both commands may accept.
    ASSERT_NE(server_AllocPlayerTable(8), nullptr);
    PlayerSlots[0].inUse = 1;
    PlayerSlots[0].hostOwn = 1;
    PlayerSlots[3].inUse = 1;
    for (int32_t id : { GCMD_PUNT, GCMD_BAN }) {
        // A refused number must leave no entry in the service log, so the count is taken before
        // the loop and compared after it.
        const int32_t before = svclog_Count();
        // The host's own slot, a free slot, past the table, past every slot.
        for (int32_t n : { 0, 2, 8, 50, 51, -1, INT_MIN, INT_MAX })
            EXPECT_EQ(Run(id, n), 0) << id << " " << n;
        EXPECT_EQ(svclog_Count(), before) << id;
        EXPECT_EQ(Run(id, 3), 1);
    }
    EXPECT_STREQ(svclog_Text(), "server_PuntPlayer 3\nserver_BanPlayer 3\n");
    svclog_Clear();
    for (int32_t n : { -1, 51, INT_MIN })
        EXPECT_EQ(Run(GCMD_BOZO, n), 0) << n;
    // This command goes by a fixed range and not by the table: 50 is taken though the table has
    // eight slots, and 51 is refused.
    EXPECT_EQ(Run(GCMD_BOZO, 50), 1);
    for (int32_t n : { -1, 101, INT_MAX })
        EXPECT_EQ(Run(GCMD_NETDELAY, n), 0) << n;
    EXPECT_EQ(Run(GCMD_NETDELAY, 100), 1);
    // The block command names no block bit (0): nothing is toggled or sent.
    EXPECT_STREQ(svclog_Text(), "server_SetNetDelay 100\n");
    // Slot 3 is still in use and was accepted above, so the refusal comes from the role.
    worldtest_SetRole(1, 0, 1);
    EXPECT_EQ(Run(GCMD_PUNT, 3), 0) << "only a host removes players";
}

TEST_F(GameCommands, TheMedicRequestWaitsForItsTimer)
{
    // The message names the body by its index, so the player needs one from the pool in place of
    // the fixture's own. OItems[5] goes out as 5,0, low byte first.
    ASSERT_EQ(dcb_AllocPools(), 0);
    LocalPlayer.body = &OItems[5];
    OItems[5].flags = DCB_NOT_ALIVE;
    EXPECT_EQ(Run(GCMD_MEDIC), 0) << "network games only";
    worldtest_SetRole(1, 0, 1);
    EXPECT_EQ(Run(GCMD_MEDIC), 1);
    EXPECT_EQ(Sent(), std::vector<std::string> { "46:5,0" });
    EXPECT_EQ(LocalPlayer.medicWait, 310);
    // The accepted request set the wait to 310, and until that is back at 0 a further one is
    // refused.
    EXPECT_EQ(Run(GCMD_MEDIC), 0);
    // With the wait cleared, being alive is the one reason left for the next refusal.
    LocalPlayer.medicWait = 0;
    OItems[5].flags = 0;
    EXPECT_EQ(Run(GCMD_MEDIC), 0) << "a living body calls no medic";
    // The body lies in the pool, so the pointer has to go before the pool is freed.
    LocalPlayer.body = nullptr;
    dcb_FreePools();
}

TEST_F(GameCommands, TheLoadOutMenuOpensOnlyInTheArmouryOrDuringTheStartDelay)
{
    // The in-game menu's file, read from the working folder.
    filestest_Setup();
    // A menu file just large enough to open, with one panel and a Startup screen that shows it.
    ASSERT_TRUE(test_WriteFile(
        INGAME_MENU_FILE, "VERSION { VERSION 1; }\nWND Panel { X 10; }\nSCREEN Startup { WND Panel; }\n"));
    EXPECT_EQ(Run(GCMD_LOADOUT), 0);
    EXPECT_EQ(menus_IngameMenuIsOpen(), 0);
    // The body has no flags yet, so the start delay alone is what lets the menu open here.
    ClientStartDelay = 10;
    EXPECT_EQ(Run(GCMD_LOADOUT), 1);
    EXPECT_EQ(menus_IngameMenuIsOpen(), 1);
    ClientStartDelay = 0;
    body.flags = 0x1000000;
    EXPECT_EQ(Run(GCMD_LOADOUT), 1) << "the same key closes it";
    EXPECT_EQ(menus_IngameMenuIsOpen(), 0);
    // Removed so that a later test does not find this menu in the working folder.
    std::remove(INGAME_MENU_FILE);
}

TEST_F(GameCommands, UnknownIdsDoNothing)
{
    // The list mixes unused small ids with a negative one and the largest int, so the switch must
    // refuse an id and never use it unchecked. The arguments are not 0, so they give no reason for
    // the refusal.
    for (int32_t id : { 0, 5, 7, 19, 49, 200, 500, 767, -1, INT_MAX })
        EXPECT_EQ(gamecmd_Run(id, 1, 2, 3, 0), 0) << id;
}

} // namespace
