// Manning the starter mission's emplaced gun, as a player runs it: the whole
// game starts headless from WinMain; in the "Game Loop" state the gun is
// stood on flat ground, the player's body is stood behind it and mans it
// (as the mounting service will once the player uses it); the turn-left key
// held for two seconds turns him only as far as the gun's traverse allows,
// and leaving the gun gives him his own weapon back.
//
// Bodies are not yet put at spawn points (the body waits inactive at the
// origin), so the run stands the body up as a spawn would. The whole game
// runs once a process: the run is a forked child (a death test that exits 0)
// that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "mission/save.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/saverq.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
const int PLAT_SC_L = 15; // the default turn-left key

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t gunFound, gunWeapon, gunUseNode, bodyFound, hadSlot;
    int32_t mountedSlotIsGun, mountedOn, equippedGun;
    int32_t turnedYaw; // the body's yaw after a tick of the key, relative to the start
    int32_t heldYawOffBy; // gunner's yaw minus the gun's after two seconds (signed BinAngle)
    int32_t gunYawOffset; // the gun's yaw offset then (high 16 bits)
    int32_t limit; // the weapon's yaw limit
    int32_t dismounted, ownSlotBack, gunLink;
};

RunResult g_run;
Dcb* g_gun;
WeaponSlot* g_own;
int32_t g_quitFrom, g_mountFrame, g_startYaw;

Dcb* FindGun()
{
    const int32_t type = item_IndexById(7010);
    for (int32_t i = 0; type > 0 && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index == type && MItems[i].def) return &MItems[i];
    return nullptr;
}

void SetUpWorld()
{
    g_gun = FindGun();
    Dcb* body = LocalPlayer.body;
    g_run.gunFound = g_gun != nullptr;
    g_run.bodyFound = body != nullptr;
    if (!g_gun || !body) return;
    g_run.gunWeapon = gun_Weapon(g_gun) != nullptr;
    g_run.gunUseNode = gun_State(g_gun)->useNode;
    int32_t cx, cy, h;
    if (!gamerun_FindFlat(&cx, &cy, &h)) return;
    g_gun->place = { cx, cy, h, 0, 0, 0 };
    g_gun->prev_place = g_gun->place;
    move_BuildTransform(g_gun);
    // A unit behind the gun (the use node), on his feet.
    body->place = { cx - U, cy, h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
    body->flags &= ~DCB_INACTIVE;
    world_RebuildNearLists();
    // A body that came without a load-out is handed the carbine and holds
    // it, as a load-out would give it.
    if (!player_CurrentSlot() && LocalPlayer.slots) {
        WeaponSlot* carbine = wpnslots_AddType(LocalPlayer.slots, wpn_FindByName("WPN_CARBINE"), body);
        if (ObjWeaponWords* w = objw_Of(body)) w->currentSlot = carbine;
    }
    // The mission start may still be handing over to the load-out's first
    // weapon: that one is his own.
    g_own = LocalPlayer.pendingSlot ? LocalPlayer.pendingSlot : player_CurrentSlot();
    g_run.hadSlot = g_own && g_own->type;
    g_mountFrame = g_run.gameFrames + 2;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 3) SetUpWorld();
    Dcb* body = LocalPlayer.body;
    if (!g_mountFrame || !body || !g_gun) {
        if (!g_quitFrom && f == 600) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (f == g_mountFrame) {
        WeaponSlot* s = objclass_MountNearestGun(body);
        g_run.mountedSlotIsGun = s != nullptr && s == objclass_GunState(g_gun);
        // The mounting service's grant on this machine (the server).
        objclass_MountGun(body, g_gun, 0, 0);
        g_run.mountedOn = body->mounted_on == g_gun;
        g_startYaw = (int32_t)body->place.yaw;
        gamerun_Key(PLAT_SC_L, 1);
    }
    // The weapon in hand changes through the weapon's lowering and raising:
    // the gun's is in hand well within a second.
    if (f == g_mountFrame + 62) g_run.equippedGun = player_CurrentSlot() == objclass_GunState(g_gun);
    if (f == g_mountFrame + 10) g_run.turnedYaw = (int32_t)body->place.yaw - g_startYaw;
    if (f == g_mountFrame + 124) {
        gamerun_Key(PLAT_SC_L, 0);
        g_run.heldYawOffBy = (int32_t)(body->place.yaw - g_gun->place.yaw);
        g_run.gunYawOffset = gun_State(g_gun)->yawOffset;
        const WeaponType* t = gun_Weapon(g_gun);
        g_run.limit = t ? t->targetyawrange[0] : 0;
    }
    if (f == g_mountFrame + 130) {
        g_run.dismounted = objclass_DismountGun(body, g_gun);
        g_run.gunLink = g_gun->link != nullptr;
    }
    if (f == g_mountFrame + 192) {
        g_run.ownSlotBack = g_own != nullptr && player_CurrentSlot() == g_own;
        if (!g_quitFrom) g_quitFrom = f + 2;
    }
    if (!g_quitFrom && f == 1000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class GunRun : public GameRunTest
{
};

TEST_F(GunRun, TheGunnerTurnsOnlyWithinTheTraverseAndGetsHisWeaponBack)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "gun.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    ASSERT_EQ(r.gunFound, 1) << "the starter mission has an emplaced gun (body " << r.bodyFound << ")";
    EXPECT_EQ(r.gunWeapon, 1) << "the gun took its weapon";
    EXPECT_NE(r.gunUseNode, 0) << "the gun's model has its USEGUN node";
    EXPECT_EQ(r.mountedSlotIsGun, 1) << "standing at the use node the player reaches the gun";
    EXPECT_EQ(r.mountedOn, 1);
    EXPECT_EQ(r.hadSlot, 1) << "the player carries a weapon";
    EXPECT_EQ(r.equippedGun, 1) << "manning it, he holds the gun's weapon";

    // 60 degrees: the starter weapon's traverse.
    EXPECT_EQ(r.limit, 60 * WPN_DEGREE);
    EXPECT_GT(r.turnedYaw, 0) << "the turn-left key turns him";
    // Two seconds of 2.8125 degrees a tick would be about 350 degrees; the
    // gun holds him at 60 (at most one tick's turn past it before the
    // gun's next move turns him back).
    EXPECT_GE(r.heldYawOffBy, 60 * WPN_DEGREE - U);
    EXPECT_LE(r.heldYawOffBy, 60 * WPN_DEGREE + 0x1FFFFFE);
    // The offset the last tick's aim left: the limit, or one tick's turn past it.
    EXPECT_LE(r.gunYawOffset, (-60 * WPN_DEGREE) >> 16);
    EXPECT_GE(r.gunYawOffset, (-60 * WPN_DEGREE - 0x1FFFFFE) >> 16);

    EXPECT_EQ(r.dismounted, 1);
    EXPECT_EQ(r.ownSlotBack, 1) << "leaving the gun gives him his own weapon back";
    EXPECT_EQ(r.gunLink, 0);
}

// A save taken while manning the gun loads back with the player at the gun:
// he mans it, saves into slot 1, leaves it and walks off; key 1's load puts
// him back on it, holding its weapon.
struct SaveResult
{
    int32_t gameFrames, menuFrames;
    int32_t mounted, saved, leftBeforeLoad, loadAsked;
    int32_t afterLoadFrames;
    int32_t mountedAfter, linkAfter, holdsGunAfter;
};
SaveResult g_save;
int32_t g_saveMount, g_saveLoadFrame;

void SaveFrame()
{
    if (!gamerun_InMission(g_save.gameFrames, &g_save.menuFrames)) return;
    const int32_t f = ++g_save.gameFrames;
    SaveResult& r = g_save;
    if (f == 3) {
        SetUpWorld();
        g_saveMount = g_mountFrame ? f + 2 : 0;
    }
    Dcb* body = LocalPlayer.body;
    if (!g_saveMount || !body) {
        if (!g_quitFrom && f == 600) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (f == g_saveMount) {
        Dcb* gun = FindGun();
        objclass_MountGun(body, gun, 0, 0);
        r.mounted = gun && body->mounted_on == gun;
    }
    if (f == g_saveMount + 62) r.saved = save_RequestSave(1, "At the gun");
    if (f == g_saveMount + 70) {
        objclass_DismountGun(body, FindGun());
        body->place.x += 10 * U;
        r.leftBeforeLoad = body->mounted_on == nullptr;
    }
    if (f == g_saveMount + 80) {
        r.loadAsked = save_ApplyPending(1);
        g_saveLoadFrame = f;
    }
    // The round in place restarts the mission with the load: look a second
    // after it.
    if (g_saveLoadFrame && f > g_saveLoadFrame && SaveLoadPending == 0 && body) {
        if (++r.afterLoadFrames == 62) {
            Dcb* gun = FindGun();
            r.mountedAfter = gun && body->mounted_on == gun;
            r.linkAfter = gun && gun->link == body;
            r.holdsGunAfter = gun && player_CurrentSlot() == objclass_GunState(gun);
            g_quitFrom = f + 2;
        }
    }
    if (!g_quitFrom && f == 1500) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

TEST_F(GunRun, ASaveTakenAtTheGunLoadsBackWithThePlayerAtTheGun)
{
    SaveResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, SaveFrame, g_save, &r, "gunsave.run"));
    ASSERT_EQ(r.mounted, 1) << "he manned the gun";
    ASSERT_EQ(r.saved, 1) << "the save was taken";
    EXPECT_EQ(r.leftBeforeLoad, 1);
    ASSERT_EQ(r.loadAsked, 1) << "key 1's load was taken";
    ASSERT_GE(r.afterLoadFrames, 62) << "the mission did not come back after the load";
    EXPECT_EQ(r.mountedAfter, 1) << "the player is at the gun again";
    EXPECT_EQ(r.linkAfter, 1) << "the gun knows its gunner";
    EXPECT_EQ(r.holdsGunAfter, 1) << "holding its weapon";
}

} // namespace
