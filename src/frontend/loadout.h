// The in-game load-out dialog: during a game the player picks a character
// type (network games), one primary, one secondary and one accessory weapon
// and a number of up to three kinds of grenade. Accepting in a network game
// sends CS_LOADOUT to the server, which rebuilds the weapons; in single
// player the player's weapons are rebuilt at once.
#pragma once
#include <cstdint>

#include "frontend/profile.h"

enum
{
    WD_WEAPONS = 60, // weapon ids 0..59
    WD_GRENADE_ROWS = 3,
    WD_NAME_TEXT = 32,
    WD_COUNT_TEXT = 8,
    WD_ARMOURY_FLAG = 0x1000000, // body flag: the player stands in the armoury
};

// Categories, as the weapon rows give them.
enum
{
    WD_ACCESSORY = 0,
    WD_PRIMARY = 1,
    WD_SECONDARY = 2,
    WD_GRENADE = 3,
};

struct LoadoutDialog
{
    int32_t characterType; // 5..8 when stepped
    int32_t lists[3][WD_WEAPONS]; // by category 0..2: weapon ids offered
    int32_t listCounts[3];
    int32_t choices[3]; // index into the category's list
    int32_t grenades[WD_GRENADE_ROWS]; // weapon ids, one per row
    int32_t grenadeCount; // 0..3
    int32_t counts[WD_GRENADE_ROWS];
    int32_t maxima[WD_GRENADE_ROWS];
    char grenadeLabels[WD_GRENADE_ROWS][WD_NAME_TEXT];
    char countTexts[WD_GRENADE_ROWS][WD_COUNT_TEXT];
    char weaponTexts[3][WD_NAME_TEXT]; // by category 0..2
    // 1 while the row is disabled: grenade rows 1..3, then the accessory row.
    int32_t rowDisabled[WD_GRENADE_ROWS + 1];
};
extern LoadoutDialog WeaponDialog;

// The set-up the in-game menu runs when it opens the dialog: the open flag
// (WeaponDialogOpen of the in-game menu), the body's character type, then
// wd_Build.
void wd_Setup();
// Fills the lists, choices and texts (also after a character-type step).
void wd_Build();
int32_t wd_IsOpen();
// Grenade rows 1..3 step their count by step within 0..the row's maximum;
// any other row changes nothing. Row 0 (a refresh) rewrites the count texts.
void wd_GrenadeStep(int32_t row, int32_t step);
// Categories 1 primary, 2 secondary, 3 accessory step their choice by step,
// wrapping within the list (an empty list keeps 0). Then every name text is
// written again.
void wd_WeaponStep(int32_t category, int32_t step);
// The next character type: + 1, and past 8 back to 5; then wd_Build.
void wd_CharacterTypeStep();
// Cancel (1) or accept (2); 0 does nothing. The dialog is closed either way
// and its open flag cleared.
void wd_Close(int32_t how);
// The dialog's frame: it closes when the player's body has left the
// armoury and the start delay is over.
void wd_Render();
// The character type's class bits: types 1..3 take every weapon, 5..8 one
// bit each (1, 2, 4, 8); others none.
uint32_t wd_ClassBits(int32_t characterType);
// The expanded weapon list the accepted choice makes: "WPN_KNIFE", for type
// 6 "WPN_MEDPACK", the chosen primary, secondary and accessory each with its
// variants, then each grenade row with a count. The entries used.
int32_t wd_BuildWeaponList(WeaponListEntry out[PROFILE_WEAPONS]);
// Collapses an expanded list into a weapon-name list of cap bytes that
// always ends with two zeros inside it (names that would not fit are left
// out). The bytes used, the end included.
int32_t wd_PackWeaponList(const WeaponListEntry list[PROFILE_WEAPONS], char* out, int32_t cap);

// Menu callbacks of the dialog's rows (button, parameter; 0 is a refresh):
// wd_cancel (1) and wd_accept (2); wd_frag_grenade (1), wd_flashbang_grenade
// (2), wd_smoke_grenade (3) and wd_cs_grenade (4) step by the number in the
// button's PARAM1; wd_primary_wep_change (1), wd_secondary_wep_change (2)
// and wd_accessory_wep_change (3) the same; wd_charactertypechange (1) shows
// the type as the button's list index and steps it when used; render_wep is
// the screen's frame.
int32_t wd_OnCloseButton(void* button, int32_t parameter);
int32_t wd_OnGrenadeButton(void* button, int32_t parameter);
int32_t wd_OnWeaponButton(void* button, int32_t parameter);
int32_t wd_OnCharacterTypeButton(void* button, int32_t parameter);
int32_t wd_OnRender(void* button, int32_t parameter);
