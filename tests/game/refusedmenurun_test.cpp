// The menus after a refused start, as a new player gets them: a fresh pilot
// (only the first mission open) and the mission setting naming "The Wall"
// (c1m2.bms) with a recording to play back, the game's own entry on the
// OpenGL device at 1024 x 768. The mission is refused as locked: no game
// starts, the notice says why, and Startup then runs its background mission
// (menubg.bms) as on any start. The menus are then walked screen by screen
// for a while (Single Player with a campaign row, its load-out and Load Game;
// Multiplayer and its host screen; Pilots; Options with its four screens;
// Credits), their 3-D item and the background mission drawn all along; under
// the sanitizers any fault in those ends the run (scripts/menusoak.sh is the
// long form of this walk, with real X input).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/gamestate.h"
#include "core/settings.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "game/bms.h"
#include "game/qendar.h"
#include "platform/testing.h"
#include "render/menu3di.h"
#include "support/gamerun.h"

namespace {

const int32_t kRounds = 2; // walks of every screen
const int32_t kRound = 400; // menu frames a walk takes

struct RunResult
{
    int32_t menuFrames, gameFrames;
    char notice[32]; // the screen up as the notice shows
    int32_t noticeShown;
    int32_t backgroundFrame; // the first menu frame with the background mission, 0 never
    char backgroundMission[32];
    int32_t screensSeen; // bits of kScreens seen open
    int32_t heliDrawn; // frames the 3-D item had its model
    int32_t backgroundLost; // frames at Startup without the background after it came
};

// Load Game opens only with saves of the mission: clicked, not required.
const char* const kScreens[] = { "SinglePlayer", "Loadout_SP", "MultiPlayer", "HostGame", "Pilots", "Options",
    "Controls", "Audio", "Flight", "Video", "Credits" };

RunResult g_run;

bool g_escapeDown;

// One walk from Startup, frame t of the round. Escape on Startup leaves the
// program: a step's Escape is pressed only away from Startup (a button that
// did not open its screen leaves the walk a screen short).
void Walk(int32_t t, const char* open)
{
    struct Step
    {
        int32_t at;
        const char* button; // null: Escape
    };
    static const Step kSteps[] = {
        { 10, "bMM_SinglePlayer" }, { 25, "bSP_Camp0" }, { 40, "bSP_Loadout" }, { 60, nullptr },
        { 75, "bSP_LoadGame" }, { 95, nullptr }, { 110, nullptr },
        { 125, "bMM_MultiPlayer" }, { 140, "bMP_Conn" }, { 155, "bMP_Host" }, { 175, nullptr }, { 190, nullptr },
        { 205, "bMM_Pilots" }, { 225, nullptr },
        { 240, "bMM_Options" }, { 255, "bOP_Controls" }, { 270, nullptr }, { 280, "bOP_Audio" }, { 295, nullptr },
        { 305, "bOP_Flight" }, { 320, nullptr }, { 330, "bOP_Video" }, { 345, nullptr }, { 355, nullptr },
        { 365, "bMM_Credits" }, { 390, nullptr },
    };
    for (const Step& s : kSteps) {
        if (s.button) {
            gamerun_ClickButton(t, s.at, s.button);
        } else if (t == s.at && str_ICmp(open, "Startup") != 0) {
            gamerun_Key(PLAT_SC_ESCAPE, 1);
            g_escapeDown = true;
        } else if (t == s.at + 1 && g_escapeDown) {
            gamerun_Key(PLAT_SC_ESCAPE, 0);
            g_escapeDown = false;
        }
    }
}

void ChildFrame()
{
    RunResult& r = g_run;
    if (StateStack.current != &MainMenuState) {
        if (StateStack.current == &GameLoopState) r.gameFrames++;
        return;
    }
    const int32_t f = ++r.menuFrames;
    const char* open = MenuScreenState.openScreen;
    if (f == 20) {
        snprintf(r.notice, sizeof r.notice, "%s", open);
        r.noticeShown = FrontendPostMessage[0] != 0;
    }
    // The notice's OK (Return takes it down).
    gamerun_Press(f, 30, PLAT_SC_RETURN);
    if (BmsActive && !r.backgroundFrame) {
        r.backgroundFrame = f;
        snprintf(r.backgroundMission, sizeof r.backgroundMission, "%s", MissionFileName);
    }
    if (r.backgroundFrame && !BmsActive && str_ICmp(open, "Startup") == 0) r.backgroundLost++;
    for (int32_t i = 0; i < (int32_t)(sizeof kScreens / sizeof kScreens[0]); i++)
        if (str_ICmp(open, kScreens[i]) == 0) r.screensSeen |= 1 << i;
    const MenuItem3D* heli = model_Menu3diFind("MainHeli");
    if (heli && heli->model) r.heliDrawn++;
    const int32_t start = 60;
    if (f >= start && f < start + kRounds * kRound) Walk((f - start) % kRound, open);
    if (f == start + kRounds * kRound + 20) frontend_RequestQuit();
}

// The multiplayer agreement, accepted before (its screen is another walk).
void AgreementAccepted(const char* step)
{
    if (std::strcmp(step, "main: main loop") == 0) GameSettings.mp_eula_accepted = 1;
}

class RefusedMenuRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(RefusedMenuRun, ALockedMissionIsRefusedAndTheMenusRunTheirBackgroundThroughEveryScreen)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m2.bms";
    gamerun_StepHook = AgreementAccepted;
    gamerun_WritePilot(1);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l", "/p", "recordings/c1m2_lost.rcf" }, ChildFrame, g_run, &r,
        "refusedmenu.run"));
    EXPECT_EQ(r.gameFrames, 0) << "the locked mission was played";
    EXPECT_STRCASEEQ(r.notice, "Startup");
    EXPECT_EQ(r.noticeShown, 1) << "no notice of the refusal";
    ASSERT_GT(r.backgroundFrame, 0) << "no background mission behind the menus after the refusal";
    EXPECT_LT(r.backgroundFrame, 60);
    EXPECT_STREQ(r.backgroundMission, "menubg.bms");
    EXPECT_EQ(r.backgroundLost, 0);
    ASSERT_GE(r.menuFrames, 60 + kRounds * kRound) << "the menus were left early";
    EXPECT_EQ(r.screensSeen, (1 << (int32_t)(sizeof kScreens / sizeof kScreens[0])) - 1)
        << "screens seen: " << std::hex << r.screensSeen;
    EXPECT_GT(r.heliDrawn, kRounds * kRound / 4) << "the 3-D item was not drawn";
}

} // namespace
