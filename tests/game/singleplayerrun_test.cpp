// The single-player screens walked as a player walks them: the whole game
// starts headless from WinMain on the OpenGL device at 1024 x 768 with a
// fresh pilot, and the script sends the mouse as the window system's events
// at menu points scaled to the display:
//   "Startup": a click on Single Player opens "SinglePlayer". Its campaign
//   list shows the starter campaign with mission 1 ("Range Day") enabled and
//   mission 2 disabled; Start is disabled while no mission is chosen.
//   A click on row 0 chooses c1m1; its briefing (the mission's own text)
//   fills the briefing text. A click on Start runs the mission through
//   "PreMenu": the game loop runs c1m1 and the HUD's health bar is on the
//   screen. The mission is then won (as its end would win it); back on the
//   menus the single-player screen opens again, mission 1 has moved to
//   instant action and mission 2 now heads the campaign list, enabled, and
//   the pilot's file records the win.
// And the pilot's load-out as the screens show it: the single-player
// screen's load-out lines and the load-out screen (its Load-out button) name
// a fresh pilot's weapons by their display names.
// And the load-out screen changing the weapons the player takes into the
// mission: the script clicks Single Player, Range Day, Load-out, then the primary's next
// arrow twice and the secondary's previous arrow once. A fresh pilot's
// CAR-15 (row 14 of "weapon.def") steps over the rows no one may choose to
// the sniper rifle (row 22), then the machine gun (row 25); the Colt .45
// (row 16) steps back over the knife (row 12, not chosen from the screen) to
// the pistol (row 5). Start from the load-out screen runs the mission: the
// player holds the machine gun and the pistol, not the CAR-15 nor the Colt,
// and the pilot's file keeps the new list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "mp/server.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    BAR_ROW = 724 + 7, // the starter "hudpos.def" health bar's middle row
    BAR_X0 = 24,
    BAR_X1 = 24 + 200,
    kHudFrame = 30, // mission frame the HUD is read on
    kWinFrame = 34,
    kLastMenuFrame = 1200, // a walk that goes wrong still ends
};

struct Seen
{
    int32_t menuFrames, gameFrames, afterFrames;
    char afterClick[32];
    int32_t row0, row1, start; // button states before a choice
    char label0[64], label1[64];
    char brief0[96]; // the briefing text before a choice
    char selected[32];
    int32_t confirmed, startChosen;
    char brief[160];
    char mission[32];
    int32_t hudRead, bar;
    char reopened[32];
    int32_t row0After, row1After;
    char label0After[64];
    uint32_t c1m1After, c1m2After;
    int32_t plays, failures, best;
};

Seen g_seen;

int32_t Bits(const char* name)
{
    const int32_t i = missionlist_Find(name);
    return i < 0 ? -1 : (int32_t)MissionList.entries[i].flags;
}

int32_t StateOf(const char* button)
{
    const MenuButton* b = menu_FindButton(button);
    return b ? b->state : -1;
}

void LabelOf(const char* button, char* out, size_t cap)
{
    const MenuButton* b = menu_FindButton(button);
    str_Copy(out, cap, b ? b->label : "");
}

void TextOf(const char* name, char* out, size_t cap)
{
    const MenuText* t = menu_FindText(name);
    str_Copy(out, cap, t && t->registered && t->text ? t->text : "");
}

void Step(const char* step)
{
    if (strcmp(step, "init: display mode") == 0) GameSettings.gamma = 1.0f;
    // The menus, not the setting, choose the mission.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void MenuFrame()
{
    Seen& s = g_seen;
    const int32_t f = ++s.menuFrames;
    gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
    if (f == 15) {
        str_Copy(s.afterClick, sizeof s.afterClick, MenuScreenState.openScreen);
        s.row0 = StateOf("bSP_Camp0");
        s.row1 = StateOf("bSP_Camp1");
        s.start = StateOf("bSP_Start");
        LabelOf("bSP_Camp0", s.label0, sizeof s.label0);
        LabelOf("bSP_Camp1", s.label1, sizeof s.label1);
        TextOf("tSP_MisBrief", s.brief0, sizeof s.brief0);
    }
    gamerun_ClickButton(f, 16, "bSP_Camp0");
    if (f == 24) {
        if (const MissionListEntry* e = missionlist_Selected())
            str_Copy(s.selected, sizeof s.selected, e->fileName);
        s.confirmed = MissionList.confirmed;
        s.startChosen = StateOf("bSP_Start");
        TextOf("tSP_MisBrief", s.brief, sizeof s.brief);
    }
    gamerun_ClickButton(f, 26, "bSP_Start");
    if (f >= kLastMenuFrame) frontend_RequestQuit();
}

void AfterFrame()
{
    Seen& s = g_seen;
    const int32_t f = ++s.afterFrames;
    if (f == 4) {
        str_Copy(s.reopened, sizeof s.reopened, MenuScreenState.openScreen);
        s.row0After = StateOf("bSP_Camp0");
        s.row1After = StateOf("bSP_Camp1");
        LabelOf("bSP_Camp0", s.label0After, sizeof s.label0After);
        s.c1m1After = (uint32_t)Bits("c1m1.bms");
        s.c1m2After = (uint32_t)Bits("c1m2.bms");
        // The pilot as the profile file now holds it.
        if (profile_Load() && CurrentProfile) {
            for (const MissionRecord& m : CurrentProfile->missions)
                if (m.bytes[0] == 1 && m.bytes[1] == 1) {
                    s.plays = m.bytes[2];
                    s.failures = m.bytes[3];
                }
            s.best = CurrentProfile->campaignBest[0];
        }
    }
    if (f >= 4) frontend_RequestQuit();
}

void Frame()
{
    Seen& s = g_seen;
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++s.gameFrames;
        if (f == kHudFrame) {
            str_Copy(s.mission, sizeof s.mission, MissionFileName);
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
            s.hudRead = w == W && h == H && px.size() == (size_t)W * H;
            for (int32_t x = BAR_X0; s.hudRead && x <= BAR_X1; x++) {
                const uint32_t p = px[(size_t)BAR_ROW * W + x];
                s.bar += ((p >> 8) & 0xFF) >= 240 && ((p >> 16) & 0xFF) <= 16 && (p & 0xFF) <= 16;
            }
        }
        if (f == kWinFrame) {
            // Won, as the mission's own end reports it.
            server_EndMissionWithResult(1);
            MissionEndCode = 1;
        }
        gamerun_QuitMission(f, 3000);
        return;
    }
    if (s.gameFrames > 0) {
        if (StateStack.current == &MainMenuState) AfterFrame();
        return;
    }
    MenuFrame();
}

// ---- the load-out lines -----------------------------------------------------------

struct LoadoutSeen
{
    int32_t menuFrames;
    char screen[32];
    char lines[3][32]; // the single-player screen's primary, secondary, accessory
    char loadoutScreen[32];
    char names[3][32]; // the load-out screen's
};

LoadoutSeen g_loadout;

void LoadoutFrame()
{
    LoadoutSeen& s = g_loadout;
    if (StateStack.current != &MainMenuState) return;
    const int32_t f = ++s.menuFrames;
    gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
    if (f == 15) {
        str_Copy(s.screen, sizeof s.screen, MenuScreenState.openScreen);
        const char* const texts[3]
            = { "tCOMP_SPLoadoutPrimary", "tCOMP_SPLoadoutSecondary", "tCOMP_SPLoadoutAccessory" };
        for (int32_t i = 0; i < 3; i++)
            TextOf(texts[i], s.lines[i], sizeof s.lines[i]);
    }
    gamerun_ClickButton(f, 16, "bSP_Camp0");
    gamerun_ClickButton(f, 26, "bSP_Loadout");
    if (f == 36) {
        str_Copy(s.loadoutScreen, sizeof s.loadoutScreen, MenuScreenState.openScreen);
        const char* const texts[3] = { "tSPL_PrimaryName", "tSPL_SecondaryName", "tSPL_AccessoryName" };
        for (int32_t i = 0; i < 3; i++)
            TextOf(texts[i], s.names[i], sizeof s.names[i]);
    }
    if (f >= 40) frontend_RequestQuit();
}

// ---- the load-out screen -----------------------------------------------------------

struct PickSeen
{
    int32_t menuFrames, gameFrames, afterFrames;
    char screen[32];
    char before[3][32]; // the load-out screen's names as it opens
    char after[3][32]; // after the arrows
    char desc[96]; // the primary's description after them
    RefShot shot;
    char mission[32];
    int32_t holdsM60, holdsPistol, holdsCar15, holdsColt; // the player's weapon list
    int32_t slotM60; // the machine gun is in the player's slots
    char kept[32]; // the first name of the pilot's list 0 in the file afterwards
};

PickSeen g_pick;
const int32_t kLastPickFrame = 600;
const char* const kNames[3] = { "tSPL_PrimaryName", "tSPL_SecondaryName", "tSPL_AccessoryName" };

void PickMenuFrame()
{
    PickSeen& s = g_pick;
    const int32_t f = ++s.menuFrames;
    gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
    gamerun_ClickButton(f, 16, "bSP_Camp0");
    gamerun_ClickButton(f, 26, "bSP_Loadout");
    if (f == 36) {
        str_Copy(s.screen, sizeof s.screen, MenuScreenState.openScreen);
        for (int32_t i = 0; i < 3; i++) TextOf(kNames[i], s.before[i], sizeof s.before[i]);
    }
    gamerun_ClickButton(f, 38, "bSPL_PrimaryUp");
    // Apart by more than a double click's time.
    gamerun_ClickButton(f, 78, "bSPL_PrimaryUp");
    gamerun_ClickButton(f, 118, "bSPL_SecondaryDn");
    if (f == 130) {
        for (int32_t i = 0; i < 3; i++) TextOf(kNames[i], s.after[i], sizeof s.after[i]);
        TextOf("tSPL_PrimaryDesc", s.desc, sizeof s.desc);
        const std::vector<uint32_t> frame = gamerun_ReadFrame(W, H);
        if (!frame.empty()) s.shot = refshot_Check(frame, W, H, { 240, 200, 784, 560 }, "loadoutscreen");
    }
    gamerun_ClickButton(f, 132, "bSPL_Start");
    if (f >= kLastPickFrame) frontend_RequestQuit();
}

void PickFrame()
{
    PickSeen& s = g_pick;
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++s.gameFrames;
        if (f == 5) {
            str_Copy(s.mission, sizeof s.mission, MissionFileName);
            s.holdsM60 = gamerun_HoldsWeapon("WPN_M60");
            s.holdsPistol = gamerun_HoldsWeapon("WPN_PISTOL");
            s.holdsCar15 = gamerun_HoldsWeapon("WPN_CAR15AUTO");
            s.holdsColt = gamerun_HoldsWeapon("WPN_colt45");
            s.slotM60 = LocalPlayer.slots && wpnslots_FindByType(wpn_FindByName("WPN_M60"), LocalPlayer.slots);
        }
        gamerun_QuitMission(f, 6);
        return;
    }
    if (s.gameFrames > 0) {
        if (StateStack.current == &MainMenuState && ++s.afterFrames == 3) {
            if (profile_Load() && CurrentProfile) str_Copy(s.kept, sizeof s.kept, CurrentProfile->loadouts[0]);
            frontend_RequestQuit();
        }
        return;
    }
    PickMenuFrame();
}

class SinglePlayerRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(SinglePlayerRun, AFreshPilotPlaysCampaignMissionOneFromTheScreensAndOpensMissionTwo)
{
    gamerun_UseOpenGl(6);
    gamerun_StepHook = Step;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "singleplayer.run"));

    // The screen and its lists for a fresh pilot.
    EXPECT_STREQ(r.afterClick, "SinglePlayer");
    EXPECT_STREQ(r.label0, "Range Day");
    EXPECT_STREQ(r.label1, "The Wall");
    EXPECT_EQ(r.row0, MENU_STATE_NORMAL);
    EXPECT_EQ(r.row1, MENU_STATE_DISABLED);
    EXPECT_EQ(r.start, MENU_STATE_DISABLED) << "no mission chosen yet";
    EXPECT_STREQ(r.brief0, "Select a mission from the campaign or the instant-action list.");

    // Row 0 chosen: its mission and its own briefing.
    EXPECT_STREQ(r.selected, "c1m1.bms");
    EXPECT_EQ(r.confirmed, 1);
    EXPECT_NE(r.startChosen, MENU_STATE_DISABLED);
    EXPECT_STREQ(r.brief,
        "Report to the range west of the start. Two targets stand behind the range wall and a "
        "two-man patrol walks it: bring both targets down. Stay alive.");

    // Start ran the mission with its HUD.
    ASSERT_GE(r.gameFrames, kWinFrame) << "the mission did not run";
    EXPECT_STREQ(r.mission, "c1m1.bms");
    ASSERT_EQ(r.hudRead, 1);
    EXPECT_GT(r.bar, 150) << "the health bar along its row";

    // Won: back on the single-player screen with mission 2 open.
    EXPECT_STREQ(r.reopened, "SinglePlayer");
    EXPECT_EQ(r.c1m1After, MIS_INSTANT_ACTION);
    EXPECT_EQ(r.c1m2After, MIS_CAMPAIGN);
    EXPECT_STREQ(r.label0After, "The Wall");
    EXPECT_NE(r.row0After, MENU_STATE_DISABLED);
    EXPECT_EQ(r.row1After, MENU_STATE_DISABLED); // mission 3 still locked
    EXPECT_EQ(r.plays, 1);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(r.best, 1);
}

TEST_F(SinglePlayerRun, AFreshPilotsLoadoutIsShownByTheWeaponsDisplayNames)
{
    gamerun_UseOpenGl(6);
    gamerun_StepHook = Step;
    LoadoutSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, LoadoutFrame, g_loadout, &r, "loadout.run"));
    ASSERT_STREQ(r.screen, "SinglePlayer");
    // A fresh pilot's list names the automatic rifle and its single-shot
    // variant, the pistol, the rocket tube, then grenades and the knife: the
    // three choices show as the game texts name them.
    const char* const want[3] = { "CAR-15", "Colt .45", "Rocket Launcher" };
    for (int32_t i = 0; i < 3; i++)
        EXPECT_STREQ(r.lines[i], want[i]) << "single-player screen, line " << i;
    ASSERT_STREQ(r.loadoutScreen, "Loadout_SP");
    for (int32_t i = 0; i < 3; i++)
        EXPECT_STREQ(r.names[i], want[i]) << "load-out screen, line " << i;
}

TEST_F(SinglePlayerRun, TheWeaponsChosenOnTheLoadoutScreenAreThePlayersInTheMission)
{
    gamerun_UseOpenGl(6);
    gamerun_StepHook = Step;
    PickSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, PickFrame, g_pick, &r, "loadoutpick.run"));
    ASSERT_STREQ(r.screen, "Loadout_SP");
    EXPECT_STREQ(r.before[0], "CAR-15");
    EXPECT_STREQ(r.before[1], "Colt .45");
    EXPECT_STREQ(r.before[2], "Rocket Launcher");
    EXPECT_STREQ(r.after[0], "Machine Gun, belt-fed");
    EXPECT_STREQ(r.after[1], "Pistol");
    EXPECT_STREQ(r.after[2], "Rocket Launcher");
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);

    ASSERT_STREQ(r.mission, "c1m1.bms") << "Start did not run the mission";
    EXPECT_EQ(r.holdsM60, 1);
    EXPECT_EQ(r.holdsPistol, 1);
    EXPECT_EQ(r.holdsCar15, 0);
    EXPECT_EQ(r.holdsColt, 0);
    EXPECT_EQ(r.slotM60, 1);
    EXPECT_STREQ(r.kept, "WPN_M60");
}

} // namespace
