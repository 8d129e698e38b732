// The weapon state machine in the starter mission, as a player runs it: the
// whole game starts headless from WinMain; in the "Game Loop" state the
// player's body stands on flat ground with the carbine (automatic, 30 a
// clip) in hand and the pistol beside it. A tap of the fire key fires one
// round; holding it keeps the carbine firing; the sidearm key (2) lowers the
// carbine, hands over at the bottom and raises the pistol.
//
// Bodies are not yet put at spawn points and the profile's weapon list is
// not yet handed to the body, so the run stands the body up and fills its
// slots as a spawn would.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "weapons/objwords.h"
#include "mp/csaction.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wpnstate.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

// The frame the player began to leave the mission on (0: not yet).
int32_t g_quitFrom;

const int32_t SETUP_FRAME = 3;
const int32_t TAP_FRAME = SETUP_FRAME + 62; // after a second standing
const int32_t HOLD_FRAME = TAP_FRAME + 30;
const int32_t HOLD_FRAMES = 40;
const int32_t SWITCH_FRAME = HOLD_FRAME + HOLD_FRAMES + 30;
const int32_t END_FRAME = SWITCH_FRAME + 150;

struct RunResult
{
    int32_t gameFrames;
    int32_t flatFound, bodyFound, weaponsFound;
    int32_t clipBefore; // the carbine's clip before the tap
    int32_t tapReports, tapClip; // after the tap
    int32_t reportShooterIsBody, reportWeapon, reportFlags;
    int32_t holdClip; // after the hold
    int32_t afterHoldClip; // a while after the release: no more shots
    // The switch: the carbine's lowest raise while it was current, its
    // raise on the frame the pistol took over, the pistol's lowest and last
    // raise, and whether the current weapon changed before the carbine was
    // down.
    int32_t carbineLowest, pistolLowest, pistolLast;
    int32_t changedEarly, handedOver, handOverWeapon;
    int32_t menuFrames;
};

RunResult g_run;
WeaponSlot* g_carbine;
WeaponSlot* g_pistol;

void SetUpPlayer()
{
    Dcb* body = LocalPlayer.body;
    g_run.bodyFound = body != nullptr && LocalPlayer.slots != nullptr;
    int32_t cx = 0, cy = 0, h = 0;
    g_run.flatFound = gamerun_FindFlat(&cx, &cy, &h);
    WeaponType* carbine = wpn_FindByName("WPN_CARBINE");
    WeaponType* pistol = wpn_FindByName("WPN_PISTOL");
    g_run.weaponsFound = carbine && pistol && (carbine->flags & WF_AUTO);
    if (!g_run.bodyFound || !g_run.flatFound || !g_run.weaponsFound) return;
    body->place = { cx, cy, h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
    body->flags &= ~DCB_INACTIVE;
    world_RebuildNearLists();
    WeaponSlotSet* set = LocalPlayer.slots;
    wpnslots_ClearAll(set, body);
    g_carbine = wpnslots_AddType(set, carbine, body);
    g_pistol = wpnslots_AddType(set, pistol, body);
    ammo_SetCount(120, carbine->ammoclass, body);
    ammo_SetCount(48, pistol->ammoclass, body);
    wpnslots_FillClips(set, body);
    LocalPlayer.currentIndex = wpnslots_IndexOf(carbine);
    player_SelectSlot(LocalPlayer.currentIndex);
}

int32_t CarbineClip()
{
    return wpn_ClipCount(g_carbine, LocalPlayer.body);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == SETUP_FRAME) SetUpPlayer();
    if (!g_carbine || !g_pistol) {
        if (!g_quitFrom && f == SETUP_FRAME + 1) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (f == TAP_FRAME) {
        g_run.clipBefore = CarbineClip();
        roundrep_Clear();
        gamerun_Key(PLAT_SC_RETURN, 1);
    }
    if (f == TAP_FRAME + 1) gamerun_Key(PLAT_SC_RETURN, 0);
    if (f == TAP_FRAME + 20) {
        g_run.tapReports = roundrep_Count();
        g_run.tapClip = CarbineClip();
        if (const RoundReport* r = roundrep_At(0)) {
            g_run.reportShooterIsBody = r->shooter == LocalPlayer.body;
            g_run.reportWeapon = r->value;
            g_run.reportFlags = (int32_t)r->flags;
        }
    }
    if (f == HOLD_FRAME) gamerun_Key(PLAT_SC_RETURN, 1);
    if (f == HOLD_FRAME + HOLD_FRAMES) {
        gamerun_Key(PLAT_SC_RETURN, 0);
        g_run.holdClip = CarbineClip();
    }
    if (f == SWITCH_FRAME - 5) g_run.afterHoldClip = CarbineClip();
    if (f == SWITCH_FRAME) {
        g_run.carbineLowest = g_run.pistolLowest = 0;
        gamerun_Key(PLAT_SC_1 + 1, 1); // the sidearm key, 2
    }
    if (f == SWITCH_FRAME + 1) gamerun_Key(PLAT_SC_1 + 1, 0);
    if (f > SWITCH_FRAME) {
        WeaponSlot* cur = player_CurrentSlot();
        if (cur == g_carbine) {
            if (g_carbine->raise < g_run.carbineLowest && g_carbine->raise != -901)
                g_run.carbineLowest = g_carbine->raise;
        } else if (cur == g_pistol) {
            if (!g_run.handedOver) {
                g_run.handedOver = f;
                g_run.handOverWeapon = objw_Of(LocalPlayer.body)->weaponIndex;
                // The pistol took over before the carbine was down.
                if (g_run.carbineLowest >= -900) g_run.changedEarly = 1;
            }
            if (g_pistol->raise < g_run.pistolLowest) g_run.pistolLowest = g_pistol->raise;
            g_run.pistolLast = g_pistol->raise;
        }
    }
    if (!g_quitFrom && f == END_FRAME) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class WpnStateRun : public GameRunTest
{
};

TEST_F(WpnStateRun, FiringHoldingTheTriggerAndSwitchingWeapons)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "wpnstate.run"));
    ASSERT_EQ(r.bodyFound, 1) << "the player has a body";
    ASSERT_EQ(r.flatFound, 1) << "the starter terrain has flat ground";
    ASSERT_EQ(r.weaponsFound, 1) << "the starter weapons have an automatic carbine and a pistol";
    ASSERT_GE(r.gameFrames, END_FRAME);

    EXPECT_EQ(r.clipBefore, 30);
    EXPECT_EQ(r.tapReports, 1) << "one round for a tap";
    EXPECT_EQ(r.tapClip, 29);
    EXPECT_EQ(r.reportShooterIsBody, 1);
    EXPECT_EQ(r.reportFlags, 2) << "the value is a weapon id";
    EXPECT_GT(r.reportWeapon, 0);

    // Held for 40 updates the automatic carbine fires again and again (a
    // shot and its recoil take two updates with no delays in the data), and
    // stops when the key comes up.
    EXPECT_LT(r.holdClip, 29 - 5) << "the held trigger kept firing";
    EXPECT_GE(r.holdClip, 0);
    EXPECT_GE(r.afterHoldClip, r.holdClip - 1) << "at most the shot under way after the release";

    EXPECT_NE(r.handedOver, 0) << "the pistol took over";
    EXPECT_EQ(r.changedEarly, 0) << "the current weapon changes only at the hand-over";
    EXPECT_LT(r.carbineLowest, -900) << "the carbine went below -900 first";
    EXPECT_EQ(r.pistolLowest, -900) << "the pistol comes up from -900";
    EXPECT_EQ(r.pistolLast, 0) << "and ends raised";
    EXPECT_GT(r.handOverWeapon, 0);
}

} // namespace
