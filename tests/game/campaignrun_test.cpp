// The starter campaign's three missions in the running game: each starts
// headless from WinMain as a pilot starts it, from the single-player screen
// (Single Player, the first campaign row, Start), with its own objects,
// groups, marker path and navigation graph, and ends as its events say:
// won when its enemies or its objective go down (they are dealt a lethal
// blow, and the game's own person and structure ticks take them from there),
// lost when the player's body dies. An ended mission is left with Return,
// as its end prompt asks, or, untouched, by itself once its ending has held
// for five minutes of game time; either way the game leaves the "Game Loop"
// and the single-player screen is up again.
//
// The whole game runs once a process: each run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ai/ainode.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "mission/cine.h"
#include "game/qendar.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "mp/server.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/dcb.h"

namespace {

enum Blow
{
    KILL_GROUPS, // every person and structure of the groups in g_groups
    KILL_PLAYER,
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    char mission[64];
    int32_t people[8]; // living people of groups 0..7 on the first frames
    int32_t structures[8]; // placed decorations of groups 0..7
    int32_t pathWalkers; // people with a marker path to walk
    int32_t graphNodes;
    int32_t events;
    int32_t outcome; // MissionOutcome once the mission is over
    int32_t overFrame; // the game frame the mission ended on, 0 when it never did
    int32_t playerHealthAtBlow;
    int32_t scriptIfs, scriptFaulty; // the mission's script as loaded
    int32_t dialogs, voiceBank; // its dialog file and voice bank
    int32_t briefingPlayed; // "dlg001" started by the time the mission ended
    int32_t leftFrame; // the last game frame before the game left the "Game Loop"
    char screen[32]; // the menu screen up after the mission
};

RunResult g_run;
Blow g_blow;
uint32_t g_groups; // bit n: group n takes the blow
int32_t g_quitFrom;
bool g_leaveByReturn; // false: the ended mission is left alone until it ends itself

constexpr int32_t kBlowFrame = 40;
// A script pass and an event pass are 64 updates apart: an end comes within
// a few seconds of game time; 15 seconds without one is a mission that goes on.
constexpr int32_t kWaitFrames = 62 * 15;
// The longest an ended mission holds: its ending's screen, a tick or two
// after the end.
constexpr int32_t kEndingFrames = CINE_ENDING_HOLD_TICKS + 2;

void Look()
{
    str_Copy(g_run.mission, sizeof g_run.mission, MissionFileName);
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        const Dcb& o = OItems[i];
        if (!o.type_index || (o.flags & DCB_NOT_ALIVE) || o.hit_points <= 0 || &o == LocalPlayer.body)
            continue;
        if (o.team >= 0 && o.team < 8) g_run.people[o.team]++;
        if (o.ai_data && o.ai_data->path_group != 0 && o.ai_data->order_pending) g_run.pathWalkers++;
    }
    for (int32_t i = 0; DItems && i < DItemCount; i++) {
        const Dcb& o = DItems[i];
        if (o.type_index && o.team >= 0 && o.team < 8) g_run.structures[o.team]++;
    }
    g_run.graphNodes = ainode_Count();
    g_run.events = EventCount;
    g_run.scriptIfs = WacIfCount;
    g_run.scriptFaulty = WacErrorText[0] != 0;
    g_run.dialogs = DlgMgr.dialogCount;
    g_run.voiceBank = DlgMgr.bank.loaded;
}

void Strike()
{
    if (g_blow == KILL_PLAYER) {
        Dcb* body = LocalPlayer.body;
        if (!body) return;
        g_run.playerHealthAtBlow = body->hit_points;
        body->hit_points = 0;
        return;
    }
    Dcb* pools[2] = { OItems, DItems };
    const int32_t counts[2] = { OItemCount, DItemCount };
    for (int p = 0; p < 2; p++)
        for (int32_t i = 0; pools[p] && i < counts[p]; i++) {
            Dcb& o = pools[p][i];
            if (o.type_index && o.team > 0 && o.team < 32 && (g_groups & (1u << o.team))
                && &o != LocalPlayer.body)
                o.hit_points = 0;
        }
}

// The menus, not the setting, choose the mission.
void Step(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

// Before the mission: Single Player, the first campaign row (the first
// mission the pilot has not won) and Start. After it: the screen that is up.
void MenuFrame()
{
    int32_t f = ++g_run.menuFrames;
    if (g_run.gameFrames == 0) {
        gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
        gamerun_ClickButton(f, 16, "bSP_Camp0");
        gamerun_ClickButton(f, 26, "bSP_Start");
        if (f >= 1200) frontend_RequestQuit(); // a walk that goes wrong still ends
        return;
    }
    if (!g_run.leftFrame) {
        g_run.leftFrame = g_run.gameFrames;
        g_run.menuFrames = f = 1;
    }
    if (f == 4) str_Copy(g_run.screen, sizeof g_run.screen, MenuScreenState.openScreen);
    if (f >= 4) frontend_RequestQuit();
}

void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (StateStack.current == &MainMenuState) MenuFrame();
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    if (f == 5) Look();
    if (f == kBlowFrame) Strike();
    if (f > kBlowFrame && !g_run.overFrame && MissionOver) {
        g_run.overFrame = f;
        g_run.outcome = MissionOutcome;
        g_run.briefingPlayed = DlgMgr.playedCount > 0 && strcmp(DlgMgr.played[0], "dlg001") == 0;
    }
    // An ended mission is left with Return, as its end prompt asks, or left
    // alone; one that goes on through the quit prompt, as does one that
    // holds past its ending's time.
    if (g_leaveByReturn && g_run.overFrame && f == g_run.overFrame + 2) gamerun_Key(PLAT_SC_RETURN, 1);
    if (g_leaveByReturn && g_run.overFrame && f == g_run.overFrame + 3) gamerun_Key(PLAT_SC_RETURN, 0);
    if (f == kBlowFrame + kWaitFrames && !g_run.overFrame) g_quitFrom = f;
    if (g_run.overFrame && f == g_run.overFrame + kEndingFrames + 62) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class CampaignRun : public GameRunTest
{
protected:
    RunResult Play(const char* mission, int32_t number, Blow blow, uint32_t groups, bool leaveByReturn = true)
    {
        gamerun_Mission = mission;
        gamerun_StepHook = Step;
        g_blow = blow;
        g_groups = groups;
        g_quitFrom = 0;
        g_leaveByReturn = leaveByReturn;
        gamerun_WritePilot(number);
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "campaign.run"));
        // Out of the "Game Loop", on the single-player screen.
        EXPECT_GT(r.leftFrame, 0) << "the game never left the mission";
        EXPECT_STREQ(r.screen, "SinglePlayer");
        return r;
    }
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(CampaignRun, RangeDayIsWonWhenTheTargetsGoDownAndLostWhenThePlayerDies)
{
    RunResult r = Play("c1m1.bms", 1, KILL_GROUPS, 1u << 3);
    ASSERT_GE(r.gameFrames, kBlowFrame) << "the mission did not run";
    EXPECT_STREQ(r.mission, "c1m1.bms");
    EXPECT_EQ(r.people[3], 2); // the two targets
    EXPECT_EQ(r.people[2], 2); // the patrol
    EXPECT_EQ(r.pathWalkers, 2);
    EXPECT_EQ(r.structures[0], 5); // the house, the wall, the window, the hedge, the office
    EXPECT_GT(r.graphNodes, 0);
    EXPECT_EQ(r.events, 6); // won twice, lost, the briefing, and each objective reached
    EXPECT_EQ(r.scriptIfs, 5);
    EXPECT_EQ(r.scriptFaulty, 0);
    EXPECT_EQ(r.dialogs, 1);
    EXPECT_NE(r.voiceBank, 0);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 1); // won, with the patrol still up: the objective is enough
    EXPECT_EQ(r.briefingPlayed, 1);

    EXPECT_LE(r.leftFrame, r.overFrame + 6) << "Return leaves at once";

    // Lost, and no key pressed: the ending holds its five minutes, then the
    // game leaves the mission by itself.
    r = Play("c1m1.bms", 1, KILL_PLAYER, 0, false);
    ASSERT_GE(r.gameFrames, kBlowFrame);
    EXPECT_GT(r.playerHealthAtBlow, 0);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 2); // lost
    EXPECT_GE(r.leftFrame, r.overFrame + CINE_ENDING_HOLD_TICKS) << "the ending holds";
    EXPECT_LE(r.leftFrame, r.overFrame + kEndingFrames + 4) << "and no longer than its time";
}

TEST_F(CampaignRun, TheWallIsWonWhenTheSquadIsDownAndLostWhenThePlayerDies)
{
    RunResult r = Play("c1m2.bms", 2, KILL_GROUPS, 1u << 2 | 1u << 3);
    ASSERT_GE(r.gameFrames, kBlowFrame) << "the mission did not run (is it open for the pilot?)";
    EXPECT_STREQ(r.mission, "c1m2.bms");
    EXPECT_EQ(r.people[2], 3); // three on the path
    EXPECT_EQ(r.people[3], 1); // one in the room
    EXPECT_EQ(r.pathWalkers, 3);
    EXPECT_EQ(r.graphNodes, 21); // the wall's graph
    EXPECT_EQ(r.scriptIfs, 4);
    EXPECT_EQ(r.scriptFaulty, 0);
    EXPECT_EQ(r.dialogs, 1);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 1);

    r = Play("c1m2.bms", 2, KILL_PLAYER, 0);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 2);
}

TEST_F(CampaignRun, WatchTowerIsWonWhenTheTowerFallsNotWhenOnlyItsGuardsDo)
{
    // The guards alone are not the objective: the mission goes on.
    RunResult r = Play("c1m3.bms", 3, KILL_GROUPS, 1u << 2);
    ASSERT_GE(r.gameFrames, kBlowFrame) << "the mission did not run (is it open for the pilot?)";
    EXPECT_STREQ(r.mission, "c1m3.bms");
    EXPECT_EQ(r.people[2], 2);
    EXPECT_EQ(r.structures[4], 1); // the tower
    EXPECT_EQ(r.scriptIfs, 5);
    EXPECT_EQ(r.scriptFaulty, 0);
    EXPECT_EQ(r.dialogs, 1);
    EXPECT_EQ(r.pathWalkers, 2);
    EXPECT_GT(r.graphNodes, 0);
    EXPECT_EQ(r.overFrame, 0) << "ended with outcome " << r.outcome;

    r = Play("c1m3.bms", 3, KILL_GROUPS, 1u << 4);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 1);

    r = Play("c1m3.bms", 3, KILL_PLAYER, 0);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 2);
}

} // namespace
