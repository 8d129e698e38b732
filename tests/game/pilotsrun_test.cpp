// The pilot screen through the game's own menus, with real mouse and key
// events: a new pilot is named in the second slot and accepted, wins Range
// Day (its enemies are dealt a lethal blow credited to the player), and back
// on the pilot screen its career shows the mission and its kills; it is renamed, and deleting it asks first: No
// keeps it, Yes empties the slot. The pilot file holds what was accepted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/pilots.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "game/screenshot.h"
#include "mp/deaths.h"
#include "mp/server.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

namespace {

struct RunResult
{
    int32_t gameFrames, menuFrames, postFrames;
    int32_t outcome;
    int32_t indexBefore; // the current pilot as the mission started
    char nameBefore[PROFILE_NAME];
    char statWon[PILOTS_STAT_TEXT]; // "Missions won" on the pilot screen after the mission
    char statKills[PILOTS_STAT_TEXT]; // the enemies of other unit types the pilot killed
    int32_t kills; // those the player was credited with in the mission
    int32_t bestScore; // the mission record's best score
    char renamed[PROFILE_NAME];
    char askScreen[32]; // the screen Delete opened
    char afterNo[PROFILE_NAME], afterYes[PROFILE_NAME];
    char noName[PROFILE_NAME + 16];
    int32_t screenshot; // the pilot screen kept as a picture
    char lastScreen[32];
};
RunResult g_run;

void Keep(char* out, size_t cap, const char* what)
{
    str_Copy(out, cap, what);
}

void Step(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

// Before the mission: the pilot screen, the second slot named "Hawk" and
// accepted, then Single Player, the first campaign row and Start.
void BeforeMission(int32_t f)
{
    gamerun_ClickButton(f, 5, "bMM_Pilots");
    gamerun_ClickButton(f, 15, "bCP_Pilot1");
    gamerun_Type(f, 25, "Hawk");
    gamerun_Press(f, 31, PLAT_SC_RETURN);
    gamerun_ClickButton(f, 36, "bBACPMP_Accept");
    gamerun_ClickButton(f, 46, "bMM_SinglePlayer");
    gamerun_ClickButton(f, 56, "bSP_Camp0");
    gamerun_ClickButton(f, 66, "bSP_Start");
    if (f >= 1500) frontend_RequestQuit();
}

// After it: back to "Startup", the pilot screen, the career read; renamed
// "Falcon" and accepted; then Delete, No, Delete, Yes.
void AfterMission(int32_t f)
{
    gamerun_ClickButton(f, 5, "bSP_Back");
    gamerun_ClickButton(f, 15, "bMM_Pilots");
    if (f == 25) {
        Keep(g_run.statWon, sizeof g_run.statWon, PilotsStatText[0]);
        Keep(g_run.statKills, sizeof g_run.statKills, PilotsStatText[2]);
        g_run.bestScore = CurrentProfile ? (int32_t)le_U32(CurrentProfile->missions[0].bytes + 4) : -1;
        g_run.screenshot = game_SaveScreenshot() == 0; // SS00000.pcx.png, to look at
    }
    gamerun_ClickButton(f, 30, "bCP_Pilot1"); // the current pilot: its name is typed again
    gamerun_Type(f, 40, "Falcon");
    gamerun_Press(f, 48, PLAT_SC_RETURN);
    gamerun_ClickButton(f, 52, "bBACPMP_Accept");
    gamerun_ClickButton(f, 62, "bMM_Pilots");
    if (f == 70) Keep(g_run.renamed, sizeof g_run.renamed, Pilots[1].name);
    gamerun_ClickButton(f, 72, "bCP_Delete");
    if (f == 80) Keep(g_run.askScreen, sizeof g_run.askScreen, MenuScreenState.openScreen);
    gamerun_ClickButton(f, 82, "bPD_No");
    if (f == 90) Keep(g_run.afterNo, sizeof g_run.afterNo, Pilots[1].name);
    gamerun_ClickButton(f, 92, "bCP_Delete");
    gamerun_ClickButton(f, 102, "bPD_Yes");
    if (f == 110) {
        Keep(g_run.afterYes, sizeof g_run.afterYes, Pilots[1].name);
        mislist_MenuText(g_run.noName, sizeof g_run.noName, "CS_NONAME");
    }
    // An unnamed current pilot cannot be accepted: the first pilot is picked
    // (its name comes up for typing, kept with Return), then Accept.
    gamerun_ClickButton(f, 112, "bCP_Pilot0");
    gamerun_Press(f, 120, PLAT_SC_RETURN);
    gamerun_ClickButton(f, 124, "bBACPMP_Accept");
    if (f == 134) Keep(g_run.lastScreen, sizeof g_run.lastScreen, MenuScreenState.openScreen);
    if (f >= 136) frontend_RequestQuit();
}

void ChildFrame()
{
    if (StateStack.current == &MainMenuState) {
        if (g_run.gameFrames == 0) BeforeMission(++g_run.menuFrames);
        else AfterMission(++g_run.postFrames);
        return;
    }
    if (StateStack.current != &GameLoopState) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 2) {
        g_run.indexBefore = GameSettings.player_index;
        Keep(g_run.nameBefore, sizeof g_run.nameBefore, CurrentProfile ? CurrentProfile->name : "");
    }
    // Range Day is won when its targets (group 3) go down; its patrol falls
    // with them. Each is credited to the player as a killing round of his
    // would credit it, then falls.
    if (f == 40)
        for (int32_t i = 0; OItems && i < OItemCount; i++) {
            Dcb* o = &OItems[i];
            if (!o->type_index || !o->def || o->team == 0 || o->team == 1 || o == LocalPlayer.body) continue;
            const uint8_t u = o->def->unit_type;
            if (o->def->score && !(o->def->attrib & ITEMA_GOAL) && u != 3 && u != 4 && u != 9) g_run.kills++;
            server_CreditKill(world_PlayerObject(), o, 1.0f);
            o->hit_points = 0;
        }
    if (MissionOver && !g_run.outcome) g_run.outcome = MissionOutcome;
    if (g_run.outcome && MissionOver) {
        static int32_t leaveAt = 0;
        if (!leaveAt) leaveAt = f + 2;
        gamerun_Press(f, leaveAt, PLAT_SC_RETURN);
    }
    if (f > 3000) gamerun_QuitMission(f, 3001);
}

using PilotsRun = GameRunTest;

TEST_F(PilotsRun, ANewPilotIsNamedWinsAMissionShowsItAndIsDeletedAfterAQuestion)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    gamerun_StepHook = Step;
    gamerun_WritePilot(1);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "pilots.run"));
    EXPECT_EQ(r.indexBefore, 1) << "the pilot named on the pilot screen plays";
    EXPECT_STREQ(r.nameBefore, "Hawk");
    EXPECT_EQ(r.outcome, 1) << "Range Day was not won";
    EXPECT_STREQ(r.statWon, "1") << "the career shows the won mission";
    EXPECT_GT(r.kills, 0);
    EXPECT_STREQ(r.statKills, std::to_string(r.kills).c_str()) << "the career shows the mission's kills";
    EXPECT_GE(r.bestScore, r.kills * 10) << "each rifleman is worth 10 points";
    EXPECT_STREQ(r.renamed, "Falcon");
    EXPECT_STREQ(r.askScreen, "PilotDelete") << "Delete asks first";
    EXPECT_STREQ(r.afterNo, "Falcon") << "No keeps the pilot";
    EXPECT_STREQ(r.afterYes, r.noName) << "Yes empties the slot";
    EXPECT_EQ(r.screenshot, 1);
    EXPECT_STREQ(r.lastScreen, "startup") << "Accept went back";

    // The pilot file as the game left it: the emptied slot accepted, the
    // first pilot untouched, the second still the current one.
    ASSERT_EQ(profile_LoadFrom("kvqplr.sav"), 0);
    EXPECT_STREQ(Pilots[1].name, r.noName);
    EXPECT_EQ(Pilots[1].spMissionsWon, 0) << "a deleted pilot keeps no career";
}

} // namespace
