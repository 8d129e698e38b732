// The squad command menu in the running game: the whole game starts headless
// from WinMain on "Squad Drill" (iasquad.bms: the player and two riflemen of
// his team), drawing on the OpenGL device (D3DBACKEND_GL) at 1024 x 768, and
// is played by keys as the window system delivers them:
//   O opens the menu: its box is drawn over the game (compared with the kept
//     reference picture) and the HUD's green entries show in it;
//   2 orders hold fire: both riflemen's AI records take the hold-fire bit, the
//     menu closes and the rifle stays in hand (the digit went to the menu);
//   O, 6 and 1 order 2 metres of spacing from the spacing page (the radio
//     calls it);
//   O then Escape closes the menu without the quit prompt.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/squad.h"
#include "core/svclog.h"
#include "mission/script/teammsg.h"
#include "hud/overlay.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "world/dcb.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    PLAT_SC_O = PLAT_SC_A + ('O' - 'A'),
    PLAT_SC_2 = PLAT_SC_1 + 1,
    PLAT_SC_6 = PLAT_SC_1 + 5,
};
// The menu's box: "wingpos.def" puts its corner at (24, 200).
const RefShotRect kMenu = { 16, 192, 300, 380 };

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t members; // of the player's team
    int32_t openAfterO, menuX, menuY;
    PureColours greenOpen;
    RefShot shot;
    int32_t openAfterOrder, fireAtWillAfter, fireLogged, slotKept;
    int32_t pageAfter6, openAfterSpacing, spacingAfter, spacingLogged;
    int32_t openAfterEscape, quitPromptAfterEscape;
    PureColours greenClosed;
};

RunResult g_run;
const void *g_slotBefore, *g_pendingBefore;

void Press(int32_t f, int32_t at, int scancode)
{
    if (f == at) gamerun_Key(scancode, 1);
    if (f == at + 1) gamerun_Key(scancode, 0);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    if (f == 20) {
        r.members = aiteam_PlayerMemberCount();
        g_slotBefore = player_CurrentSlot();
        g_pendingBefore = LocalPlayer.pendingSlot;
    }
    Press(f, 30, PLAT_SC_O);
    if (f == 40) {
        r.openAfterO = WingmanMenu.open;
        r.menuX = WingmanMenu.x;
        r.menuY = WingmanMenu.y;
        r.greenOpen = gamerun_CountPureColours(W, H, kMenu.x0, kMenu.y0, kMenu.x1, kMenu.y1);
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> frame = gamerun_ReadBackBuffer(&w, &h);
        r.shot = refshot_Check(frame, w, h, kMenu, "squadmenu");
        svclog_Clear();
    }
    Press(f, 45, PLAT_SC_2);
    if (f == 55) {
        r.openAfterOrder = WingmanMenu.open;
        r.fireAtWillAfter = aiteam_PlayerFireAtWill();
        // The riflemen hold their fire: the order reached their AI records.
        r.fireLogged = 0;
        if (const AITeam* t = aiteam_Find(aiteam_PlayerTeamNumber()))
            for (int32_t i = 0; i < t->memberCount; i++) {
                const Dcb* o = t->members[i]->owner;
                r.fireLogged += o && !(o->flags & DCB_PLAYER_BODY) && o->ai_data && (o->ai_data->options & 1);
            }
        r.slotKept = player_CurrentSlot() == g_slotBefore && LocalPlayer.pendingSlot == g_pendingBefore
            && g_slotBefore != nullptr;
    }
    Press(f, 60, PLAT_SC_O);
    Press(f, 70, PLAT_SC_6);
    if (f == 78) {
        r.pageAfter6 = WingmanMenu.open ? WingmanMenu.page : -1;
        svclog_Clear();
    }
    Press(f, 80, PLAT_SC_1);
    if (f == 90) {
        r.openAfterSpacing = WingmanMenu.open;
        r.spacingAfter = aiteam_PlayerSpacing();
        // The radio calls the spacing: "2 metres" is code 11.
        r.spacingLogged = 0;
        for (int32_t i = 0; i < SCRIPT_TEAM_MESSAGES; i++)
            r.spacingLogged += script_TeamMessage(i)->lifetime && script_TeamMessage(i)->code == 11;
    }
    Press(f, 100, PLAT_SC_O);
    Press(f, 110, PLAT_SC_ESCAPE);
    if (f == 120) {
        r.openAfterEscape = WingmanMenu.open;
        r.quitPromptAfterEscape = OverlayState.quitPrompt;
        r.greenClosed = gamerun_CountPureColours(W, H, kMenu.x0, kMenu.y0, kMenu.x1, kMenu.y1);
    }
    gamerun_QuitMission(f, 130);
    gamerun_QuitMission(f, 3000);
}

class SquadRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(SquadRun, OOpensTheMenuAndItsOrdersReachTheSquad)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iasquad.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "squad.run"));
    ASSERT_GT(r.gameFrames, 120) << "the mission did not run";
    ASSERT_EQ(r.members, 3) << "the player and his two riflemen";

    EXPECT_EQ(r.openAfterO, 1);
    EXPECT_EQ(r.menuX, 24) << "placed by wingpos.def";
    EXPECT_EQ(r.menuY, 200);
    ASSERT_EQ(r.greenOpen.read, 1) << "the frame was not read back at 1024 x 768";
    EXPECT_GT(r.greenOpen.green, 300) << "the menu's entries in the HUD's green";
    EXPECT_EQ(r.shot.found, 1) << "no reference squadmenu.png of that size";
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50) << "see squadmenu.seen.png";

    EXPECT_EQ(r.openAfterOrder, 0) << "an order closes the menu";
    EXPECT_EQ(r.fireAtWillAfter, 0) << "2 on a squad that fires at will: hold fire";
    EXPECT_EQ(r.fireLogged, 2) << "both riflemen hold their fire";
    EXPECT_EQ(r.slotKept, 1) << "the 2 went to the menu, not to the sidearm";

    EXPECT_EQ(r.pageAfter6, WINGMAN_PAGE_SPACING) << "6 turns to the spacing page, open";
    EXPECT_EQ(r.openAfterSpacing, 0);
    EXPECT_EQ(r.spacingAfter, 0x34000) << "2 metres: 3.25 units";
    EXPECT_EQ(r.spacingLogged, 1) << "the radio calls 2 metres";

    EXPECT_EQ(r.openAfterEscape, 0);
    EXPECT_EQ(r.quitPromptAfterEscape, 0) << "Escape went to the menu";
    EXPECT_EQ(r.greenClosed.green, 0) << "nothing of the menu is left";
}

} // namespace
