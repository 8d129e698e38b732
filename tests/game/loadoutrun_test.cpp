// The in-game load-out dialog in the running game, started headless from
// WinMain on the starter mission: during the start delay the load-out key
// (0) opens "kvqovrly.mnu" through the dialog's set-up, whose
// texts then show the weapons offered by their display names; Escape
// cancels it and clears its open flag; opened again, Enter accepts it, which
// in single player gives the player the chosen weapons at once and closes it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/str.h"
#include "frontend/gamestart.h"
#include "frontend/loadout.h"
#include "frontend/menus.h"
#include "frontend/menuscreen.h"
#include "mp/clientmsg.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

namespace {

const int PLAT_SC_0 = PLAT_SC_1 + 9;

enum
{
    kText = 32,
};

struct Seen
{
    int32_t gameFrames, menuFrames;
    int32_t armed;
    int32_t menuOpen, dialogOpen; // after the key
    int32_t characterType, primaries, grenades;
    char primaryText[kText];
    char shown[7][kText]; // every name text of the dialog
    int32_t offeredById; // weapons offered with no display name of their own
    char chosen[kText]; // the primary's internal name
    int32_t menuAfterEscape, dialogAfterEscape;
    int32_t reopened;
    int32_t menuAfterAccept, dialogAfterAccept;
    int32_t carries; // the player's weapon list holds the chosen primary
    int32_t listed; // the game's load-out text names it
};

Seen g_seen;

void Press(int scancode, int32_t f, int32_t at)
{
    if (f == at) gamerun_Key(scancode, 1);
    if (f == at + 1) gamerun_Key(scancode, 0);
}

void Frame()
{
    if (!gamerun_InMission(g_seen.gameFrames, &g_seen.menuFrames)) return;
    const int32_t f = ++g_seen.gameFrames;
    if (f == 3) {
        g_seen.armed = gamerun_ArmWithCarbine() != nullptr;
        // The start delay of a game's start, when the key opens the dialog
        // (as it does in the armoury) and the dialog stays open.
        ClientStartDelay = 10000;
    }
    Press(PLAT_SC_0, f, 10);
    if (f == 16) {
        g_seen.menuOpen = menus_IngameMenuIsOpen();
        g_seen.dialogOpen = wd_IsOpen();
        g_seen.characterType = WeaponDialog.characterType;
        g_seen.primaries = WeaponDialog.listCounts[WD_PRIMARY];
        g_seen.grenades = WeaponDialog.grenadeCount;
        const MenuText* t = menu_FindText("TXTWD_PRIMARY");
        if (t && t->registered && t->text) str_Copy(g_seen.primaryText, kText, t->text);
        static const char* const kTexts[7] = { "TXTWD_PRIMARY", "TXTWD_SECONDARY", "TXTWD_ACCESSORY",
            "TXTWD_GRENADE1LABEL", "TXTWD_GRENADE2LABEL", "TXTWD_GRENADE3LABEL", "TXTWD_GRENADE1COUNT" };
        for (int32_t i = 0; i < 7; i++)
            if (const MenuText* x = menu_FindText(kTexts[i]); x && x->registered && x->text)
                str_Copy(g_seen.shown[i], kText, x->text);
        for (int32_t c = 0; c < 3; c++)
            for (int32_t i = 0; i < WeaponDialog.listCounts[c]; i++) {
                const WeaponType* w = wpn_GetType(WeaponDialog.lists[c][i]);
                g_seen.offeredById += !w || w->loadout_menu_textid == w->name;
            }
        if (g_seen.primaries > 0) {
            const WeaponType* w
                = wpn_GetType(WeaponDialog.lists[WD_PRIMARY][WeaponDialog.choices[WD_PRIMARY]]);
            if (w) str_Copy(g_seen.chosen, kText, w->name);
        }
    }
    Press(PLAT_SC_ESCAPE, f, 18);
    if (f == 24) {
        g_seen.menuAfterEscape = menus_IngameMenuIsOpen();
        g_seen.dialogAfterEscape = wd_IsOpen();
    }
    Press(PLAT_SC_0, f, 26);
    if (f == 32) g_seen.reopened = wd_IsOpen();
    Press(PLAT_SC_RETURN, f, 34);
    if (f == 40) {
        g_seen.menuAfterAccept = menus_IngameMenuIsOpen();
        g_seen.dialogAfterAccept = wd_IsOpen();
        g_seen.carries = g_seen.chosen[0] ? gamerun_HoldsWeapon(g_seen.chosen) : 0;
        // The load-out text: names one after another, each ended by a zero.
        const char* at = RunSettings.loadout;
        const char* end = at + sizeof RunSettings.loadout;
        for (; at < end && *at; at += strnlen(at, (size_t)(end - at)) + 1)
            if (g_seen.chosen[0] && strncmp(at, g_seen.chosen, (size_t)(end - at)) == 0) g_seen.listed = 1;
        ClientStartDelay = 0;
    }
    gamerun_QuitMission(f, 45);
    gamerun_QuitMission(f, 3000);
}

class LoadoutRun : public GameRunTest
{
};

TEST_F(LoadoutRun, TheLoadoutKeyOpensTheDialogEscapeCancelsAndEnterArms)
{
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "loadout.run"));
    ASSERT_GT(r.gameFrames, 40) << "the mission did not run";
    ASSERT_EQ(r.armed, 1);
    EXPECT_EQ(r.menuOpen, 1) << "0 in the armoury opens the in-game menu";
    EXPECT_EQ(r.dialogOpen, 1) << "through the dialog's set-up";
    RecordProperty("character_type", r.characterType);
    ASSERT_GT(r.primaries, 0) << "the starter offers primaries (type " << r.characterType << ")";
    EXPECT_NE(r.primaryText[0], 0) << "the primary's name is shown";
    // Names from the game texts, never weapon ids: the choices start from
    // the pilot's list (rifle, pistol, rocket tube), and the grenade rows
    // hold the grenades a close-quarters soldier may carry, in table order
    // (the launcher is the gunner's), the frag's count its start rounds.
    EXPECT_STREQ(r.primaryText, "CAR-15");
    EXPECT_STREQ(r.shown[1], "Colt .45");
    EXPECT_STREQ(r.shown[2], "Rocket Launcher");
    EXPECT_STREQ(r.shown[3], "Hand Grenade");
    EXPECT_STREQ(r.shown[4], "Flashbang");
    EXPECT_STREQ(r.shown[5], "Smoke Grenade");
    EXPECT_STREQ(r.shown[6], "2");
    EXPECT_EQ(r.offeredById, 0);
    EXPECT_EQ(r.menuAfterEscape, 0) << "Escape cancels";
    EXPECT_EQ(r.dialogAfterEscape, 0);
    EXPECT_EQ(r.reopened, 1);
    EXPECT_EQ(r.menuAfterAccept, 0) << "Enter accepts and closes";
    EXPECT_EQ(r.dialogAfterAccept, 0);
    EXPECT_EQ(r.carries, 1) << r.chosen << " is in the player's weapon list";
    EXPECT_EQ(r.listed, 1) << "the game's load-out names it";
}

} // namespace
