// A FARP pad in the running game, started headless from WinMain on the
// starter mission: a soldier with a carbine down to 5 rounds in the clip and
// 10 in reserve and 40 hit points walks east onto the pad by the range on the
// forward key and is served: his carbine holds its 120 starting rounds again
// (30 in the clip, 90 in reserve), his hit points are back to 100, and the
// mission's service flag is set while he stands there. Walking off clears
// the flag; the pad serves once an arrival.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/sound.h"
#include "core/gamestate.h"
#include "game/qendar.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "soldiers/cmdqueue.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/trnquery.h"
#include "weapons/farp.h"
#include "weapons/hlbn.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

const int32_t U = 65536;

struct Seen
{
    int32_t gameFrames, menuFrames;
    int32_t padFound, armed;
    int32_t startDistance; // relative, as the service sees it
    int32_t clipBefore, reserveBefore;
    int32_t servedAt; // walk frames before the flag came up
    int32_t clip, reserve, hp;
    int32_t flagOnPad, flagOff;
    int32_t reserveAfterSecondStop; // no second service without leaving
};

Seen g_seen;
WeaponSlot* g_slot;
Dcb* g_pad;
int32_t g_walkFrom, g_quitFrom, g_offFrom;

Dcb* FindPad()
{
    for (int32_t i = 0; i < DItemCount; i++)
        if (DItems[i].type_index && DItems[i].def && DItems[i].def->id == FARP_PAD_ITEM) return &DItems[i];
    return nullptr;
}

void SetClip(int32_t n)
{
    if (g_slot->type->clipslot)
        ammo_SetSharedClip(g_slot->type->clipslot, LocalPlayer.body, n);
    else
        g_slot->clipRounds = n;
}

void Rounds(int32_t* clip, int32_t* reserve)
{
    *clip = *reserve = -1;
    if (g_slot) wpn_GetRounds(g_slot, LocalPlayer.body, reserve, clip);
}

void Frame()
{
    if (!gamerun_InMission(g_seen.gameFrames, &g_seen.menuFrames)) return;
    const int32_t f = ++g_seen.gameFrames;
    Dcb* body = LocalPlayer.body;
    if (f == 3) {
        g_slot = gamerun_ArmWithCarbine();
        g_seen.armed = g_slot != nullptr;
        g_pad = FindPad();
        g_seen.padFound = g_pad != nullptr;
        if (!g_slot || !g_pad) {
            g_quitFrom = f;
        } else {
            // 14 units west of the pad's middle, facing east (yaw 0).
            const int32_t x = g_pad->place.x - 14 * U, y = g_pad->place.y;
            body->place = { x, y, polytrn_HeightAt(x, y) + ORG_ROOT_HEIGHT, 0, 0, 0 };
            body->prev_place = body->place;
            body->velocity = { 0, 0, 0 };
            body->hit_points = 40;
            world_RebuildNearLists();
            ammo_SetCount(10, g_slot->type->ammoclass, body);
            wpnslots_SetSlotAmmo(g_slot, body, 10);
            SetClip(5);
            Rounds(&g_seen.clipBefore, &g_seen.reserveBefore);
            g_seen.startDistance = farp_PadDistance(body);
            g_walkFrom = f + 1;
        }
    }
    if (f == g_walkFrom) gamerun_Key(PLAT_SC_UP, 1);
    if (g_walkFrom && !g_seen.servedAt && f > g_walkFrom && FarpServiceFlag) {
        gamerun_Key(PLAT_SC_UP, 0);
        g_seen.servedAt = f - g_walkFrom;
        Rounds(&g_seen.clip, &g_seen.reserve);
        g_seen.hp = body->hit_points;
        // Spend some of the reserve and stand on: no second service.
        ammo_SetCount(20, g_slot->type->ammoclass, body);
    }
    if (g_seen.servedAt && f == g_walkFrom + g_seen.servedAt + 30) {
        g_seen.flagOnPad = FarpServiceFlag;
        int32_t clip;
        Rounds(&clip, &g_seen.reserveAfterSecondStop);
        // Off the pad, west again.
        body->place.x = g_pad->place.x - 20 * U;
        body->place.z = polytrn_HeightAt(body->place.x, body->place.y) + ORG_ROOT_HEIGHT;
        body->prev_place = body->place;
        g_offFrom = f;
    }
    if (g_offFrom && f == g_offFrom + 5) {
        g_seen.flagOff = FarpServiceFlag;
        g_quitFrom = f;
    }
    if (g_walkFrom && f == g_walkFrom + 600 && !g_seen.servedAt) {
        gamerun_Key(PLAT_SC_UP, 0);
        g_quitFrom = f;
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 1200);
}

class FarpRun : public GameRunTest
{
};

TEST_F(FarpRun, ASoldierWhoWalksOntoThePadHasHisAmmunitionAndHealthBackInFull)
{
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "farp.run"));
    ASSERT_EQ(r.armed, 1);
    ASSERT_EQ(r.padFound, 1) << "no pad on the starter range";
    EXPECT_GT(r.startDistance, FARP_ON_PAD) << "started on the pad";
    EXPECT_EQ(r.clipBefore, 5);
    EXPECT_EQ(r.reserveBefore, 10);
    ASSERT_GT(r.servedAt, 0) << "the walk never reached the pad";
    EXPECT_EQ(r.clip, 30);
    EXPECT_EQ(r.reserve, 90);
    EXPECT_EQ(r.hp, 100);
    EXPECT_EQ(r.flagOnPad, 1);
    EXPECT_EQ(r.reserveAfterSecondStop, 20) << "served twice without leaving";
    EXPECT_EQ(r.flagOff, 0);
}

// The FARP menu on screen (1024 x 768, OpenGL): opened for the player as a
// landing helicopter opens it, it shows its framed box, its panel, the seven
// options and the accept button; two "next" commands through the command
// queue (one a frame) move the selection to Stinger (option 2), and the menu swallows them;
// Escape-from-the-top (command 337 twice) leaves it.
struct MenuSeen
{
    int32_t gameFrames, menuFrames;
    int32_t opened, filter, selection, swallowed;
    RefShot shot;
    int32_t closed, filterAfter;
};
MenuSeen g_menu;

void MenuFrame()
{
    if (!gamerun_InMission(g_menu.gameFrames, &g_menu.menuFrames)) return;
    const int32_t f = ++g_menu.gameFrames;
    static int32_t quitFrom;
    if (f == 5) {
        g_menu.opened = farp_OpenMenu(LocalPlayer.body);
        g_menu.filter = CmdInput.categoryFilter;
        cmd_Inject(335, 0, 0, 0, 0);
    }
    // One a frame: the menu empties the queues after each command it takes.
    if (f == 7) cmd_Inject(335, 0, 0, 0, 0);
    if (f == 12) {
        g_menu.selection = FarpMenu.selection;
        g_menu.swallowed = cmd_Dispatch(100, 0, 0, 0, 0);
        const std::vector<uint32_t> frame = gamerun_ReadFrame(1024, 768);
        if (!frame.empty()) g_menu.shot = refshot_Check(frame, 1024, 768, { 200, 110, 840, 620 }, "farpmenu");
        cmd_Inject(337, 0, 0, 0, 0);
    }
    if (f == 16) cmd_Inject(337, 0, 0, 0, 0);
    if (f == 20) {
        g_menu.closed = !FarpMenu.open;
        g_menu.filterAfter = CmdInput.categoryFilter;
        quitFrom = f;
    }
    gamerun_QuitMission(f, quitFrom);
    gamerun_QuitMission(f, 600);
}

TEST_F(FarpRun, TheMenuShowsItsOptionsAndTakesTheCommandsWhileOpen)
{
    gamerun_UseOpenGl(6);
    MenuSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, MenuFrame, g_menu, &r, "farpmenu.run"));
    gamerun_UseOpenGl(0);
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.filter, FARP_COMMAND_FILTER);
    EXPECT_EQ(r.selection, 2);
    EXPECT_EQ(r.swallowed, 1);
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
    EXPECT_EQ(r.closed, 1);
    EXPECT_EQ(r.filterAfter, 0);
}

// The menu from the pilot's seat, with the game's own keys: in "Helicopter
// Run" the player boards the helicopter with Use, which is then set down on
// the FARP's pad and, once at rest, worn (150 hit points of 400, 10 gun
// rounds, no stores). Home turns the engine off there, and the menu opens on
// screen and serves it at once (repaired, the gun filled). Then, all by keys: 6 picks load-out B and
// 6 again loads it, Down moves to the accept button, Enter takes it: the menu
// closes, the engine runs again, and the helicopter carries load-out B with
// every rack full.
constexpr int SC_6 = PLAT_SC_1 + 5, SC_HOME = 74, SC_W = 26; // SDL scancodes
constexpr int32_t HELI_ID = 2070;

struct PadSeen
{
    int32_t gameFrames, menuFrames;
    int32_t mounted, settled; // frames
    int32_t hpBefore, roundsBefore, storesBefore;
    int32_t opened, openHp, openRounds, openFilter;
    int32_t startVoice; // the FARP's greeting heard by the pilot while the menu was open
    int32_t selB, kindsB[FARP_HARDPOINTS], fittedB;
    int32_t selAccept;
    RefShot shot;
    int32_t closed, closedFilter, engineOn, endRounds, endHp;
    int32_t endKinds[FARP_HARDPOINTS], endBytes[FARP_HARDPOINTS];
    int32_t heliMovedWhileOpen; // the cyclic keys did nothing while it was open
};
PadSeen g_padSeen;

Dcb* Heli()
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == HELI_ID) return &MItems[i];
    return nullptr;
}

int32_t Stores(Dcb* heli, int32_t kinds[FARP_HARDPOINTS])
{
    int32_t scratch[FARP_HARDPOINTS];
    return FarpHeli.readStores ? FarpHeli.readStores(heli, kinds ? kinds : scratch) : -1;
}

void PadFrame()
{
    PadSeen& r = g_padSeen;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    static int32_t quitFrom, opened;
    Dcb* heli = Heli();
    HeloState* s = hlbn_State(heli);
    Dcb* body = LocalPlayer.body;
    if (!heli || !s || !body) {
        gamerun_QuitMission(f, 900);
        return;
    }
    // Use at the left door, each half second until seated.
    if (f >= 30 && f < 400 && !body->mounted_on && f % 31 == 0) cmd_Queue(176, CommandTick + 1, 0, 3, 0);
    if (!r.mounted && body->mounted_on == heli) {
        r.mounted = f;
        // Onto the FARP's pad (its top at 30 units), as worn as a long flight leaves it.
        const Dcb* pad = FindPad();
        if (pad) {
            heli->place.x = pad->place.x;
            heli->place.y = pad->place.y;
            heli->place.z = pad->place.z + heli->place.z - (int32_t)(47.5 * U);
            heli->prev_place = heli->place;
            hlbn_StopMotion(heli);
            world_RebuildNearLists();
        }
    }
    const bool down = (s->flags & HLBN_LANDED) && (s->flags & HLBN_GEAR_DOWN);
    if (r.mounted && !r.settled && f > r.mounted + 60 && down) {
        r.settled = f;
        // Worn by the flight (the landing on the pad has just served it).
        heli->hit_points = 150;
        s->gunRounds = 10;
        for (uint8_t& h : s->hardpoints) h = 0;
        r.hpBefore = heli->hit_points;
        r.roundsBefore = s->gunRounds;
        int32_t kinds[FARP_HARDPOINTS];
        Stores(heli, kinds);
        for (int32_t k : kinds) r.storesBefore += k != FARP_NONE;
    }
    if (r.settled) gamerun_Press(f, r.settled + 2, SC_HOME);
    if (r.settled && !opened && FarpMenu.open) {
        opened = f;
        r.opened = 1;
        r.openHp = heli->hit_points;
        r.openRounds = s->gunRounds;
        r.openFilter = CmdInput.categoryFilter;
    }
    if (opened) {
        gamerun_Press(f, opened + 10, SC_6);
        if (f == opened + 14) r.selB = FarpMenu.selection;
        gamerun_Press(f, opened + 16, SC_6);
        if (f == opened + 20) r.fittedB = Stores(heli, r.kindsB);
        // W and S, the cyclic's keys, are swallowed: the helicopter stays put.
        if (f == opened + 22) gamerun_Key(SC_W, 1);
        if (f == opened + 30) gamerun_Key(PLAT_SC_Z - 3, 0);
        gamerun_Press(f, opened + 32, PLAT_SC_DOWN);
        if (f == opened + 36) {
            r.selAccept = FarpMenu.selection;
            const std::vector<uint32_t> frame = gamerun_ReadFrame(1024, 768);
            if (!frame.empty()) r.shot = refshot_Check(frame, 1024, 768, { 200, 110, 840, 620 }, "farpmenukeys");
        }
        gamerun_Press(f, opened + 40, PLAT_SC_RETURN);
        if (f == opened + 46) {
            r.closed = !FarpMenu.open;
            r.startVoice = snd_RecordCountName("FARP_START");
            r.closedFilter = CmdInput.categoryFilter;
            r.engineOn = (s->flags & HLBN_ENGINE_ON) != 0;
            r.endRounds = s->gunRounds;
            r.endHp = heli->hit_points;
            Stores(heli, r.endKinds);
            for (int32_t p = 0; p < FARP_HARDPOINTS; p++) r.endBytes[p] = s->hardpoints[p];
            quitFrom = f + 2;
        }
    }
    if (opened && f > opened && f < opened + 40) {
        const int32_t dx = std::abs(heli->velocity.x), dy = std::abs(heli->velocity.y);
        if (dx > U / 64 || dy > U / 64) r.heliMovedWhileOpen = 1;
    }
    gamerun_QuitMission(f, quitFrom);
    gamerun_QuitMission(f, 1500);
}

TEST_F(FarpRun, APilotOnThePadTurnsTheEngineOffAndLoadsTheStoresWithTheMenusKeys)
{
    gamerun_Mission = "iaheli.bms";
    gamerun_UseOpenGl(6);
    PadSeen r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, PadFrame, g_padSeen, &r, "farppad.run");
    gamerun_UseOpenGl(0);
    gamerun_Mission = "starter.bms";
    ASSERT_TRUE(ran);
    ASSERT_GT(r.mounted, 0) << "Use did not seat the player";
    ASSERT_GT(r.settled, 0) << "the helicopter never rested on the pad";
    EXPECT_EQ(r.hpBefore, 150);
    EXPECT_EQ(r.roundsBefore, 10);
    EXPECT_EQ(r.storesBefore, 0);
    ASSERT_EQ(r.opened, 1) << "the engine switched off on the pad opens the menu";
    EXPECT_EQ(r.openHp, 400) << "repaired as the menu opens";
    EXPECT_EQ(r.openRounds, 500) << "the gun filled";
    EXPECT_EQ(r.openFilter, FARP_COMMAND_FILTER);
    EXPECT_GE(r.startVoice, 1) << "the FARP greets the pilot";
    EXPECT_EQ(r.selB, 6) << "6 picks load-out B";
    EXPECT_EQ(r.fittedB, 1) << "load-out B fits the external stores";
    for (int32_t p = 0; p < FARP_HARDPOINTS; p++) EXPECT_EQ(r.kindsB[p], FarpPresetB.kind[p]) << "hardpoint " << p;
    EXPECT_EQ(r.heliMovedWhileOpen, 0);
    EXPECT_EQ(r.selAccept, FARP_ACCEPT) << "Down from load-out B is the accept button";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
    EXPECT_EQ(r.closed, 1) << "Enter on accept leaves the menu";
    EXPECT_EQ(r.closedFilter, 0);
    EXPECT_EQ(r.engineOn, 1) << "and starts the engine";
    EXPECT_EQ(r.endHp, 400);
    EXPECT_EQ(r.endRounds, 500);
    // Every rack full: a count in the high four bits over the kind, four
    // Hydras, two Stingers or one Hellfire a rack.
    for (int32_t p = 0; p < FARP_HARDPOINTS; p++) {
        const int32_t kind = FarpPresetB.kind[p];
        const int32_t full = kind == FARP_HYDRA ? 0x43 : kind == FARP_STINGER ? 0x21 : kind == FARP_HELLFIRE ? 0x15 : 0;
        EXPECT_EQ(r.endKinds[p], kind) << "hardpoint " << p;
        EXPECT_EQ(r.endBytes[p], full) << "hardpoint " << p;
    }
}

} // namespace
