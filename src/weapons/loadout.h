// Load-out rows: the fields of "weapon.def" that the load-out menu needs,
// read once at program start. The menu itself comes with the front end.
#pragma once
#include <cstdint>

enum { LOADOUT_ROWS = 60 };

// weapon_class values
enum : int32_t { LOADOUT_ACCESSORY = 0, LOADOUT_PRIMARY = 1, LOADOUT_SECONDARY = 2, LOADOUT_GRENADE = 3 };

// charfilter bits: 1 << character type (5 cqb, 6 medic, 7 sniper, 8 gunner).
enum : uint32_t { LOADOUT_CQB = 0x20, LOADOUT_MEDIC = 0x40, LOADOUT_SNIPER = 0x80, LOADOUT_GUNNER = 0x100 };

struct LoadoutWeapon
{
    char name[32];
    int32_t loadout_selectable;
    int32_t loadout_subclasses; // number of following rows that are variants of this one
    const char* loadout_menu_textid; // display name, text of section "WepDes"; "" when none
    char loadout_menu_ttdesc[64]; // key of the menu string describing the weapon
    int32_t weapon_class;
    uint32_t charfilter;
};

// Row 0 is "null"; rows 1.. follow the file; the count includes row 0.
extern LoadoutWeapon LoadoutRows[LOADOUT_ROWS];
extern int32_t LoadoutRowCount;

// Clears the table, names row 0 "null" and reads the rows of "weapon.def"
// through the keyed definition reader. Weapons past the 60th row are not
// kept. Nothing is reported; the result is the reader's.
int loadout_ReadWeaponRows();
// Row of that name (case ignored), -1 when none.
int32_t loadout_FindRow(const char* name);

// The chosen rows: primary, secondary and accessory, in that order (0 is
// "null": nothing chosen).
enum { LOADOUT_SEL_PRIMARY = 0, LOADOUT_SEL_SECONDARY = 1, LOADOUT_SEL_ACCESSORY = 2, LOADOUT_SELECTIONS = 3 };
extern int32_t LoadoutSelection[LOADOUT_SELECTIONS];
// Every character's charfilter bit: the mask while a mission's load-out is
// chosen.
enum : uint32_t { LOADOUT_ANY_CHARACTER = LOADOUT_CQB | LOADOUT_MEDIC | LOADOUT_SNIPER | LOADOUT_GUNNER };

// Reads a selection text (NUL-separated weapon names ended by an empty name,
// at most `bytes` long) into LoadoutSelection: in order, the first
// selectable primary whose charfilter meets `mask`, then from the names after
// it the first such secondary, then the first accessory. A selection still
// empty is stepped to from row 0. `allowed` holds the 60 allow values that
// stepping must find 1 in (null: every row is allowed).
void loadout_ParseSelection(const char* text, int32_t bytes, uint32_t mask, const int32_t* allowed);
// From the selection's row, step by step (wrapping over the rows) to the
// next selectable row of the selection's class that meets `mask` and
// `allowed`; the selection stays when none does.
void loadout_Step(int32_t selection, int32_t step, uint32_t mask, const int32_t* allowed);
// A row's display name (its "WepDes" text); null for row 0, a row out of the
// table or a row without one.
const char* loadout_DisplayName(int32_t row);

// The allow values (0 never, 1 always, 2 in the armoury) of the 60 load-out
// rows: with a mission's weapon list (pairs of a NUL-terminated weapon name
// and one allow byte, missionBytes long) each named row takes its byte and
// the others 1; else with source values each row takes its own; with neither
// every row is 1. A weapon's variant rows take its value.
void loadout_BuildAllowedList(
    int32_t out[LOADOUT_ROWS], const int32_t* source, const uint8_t* missionList, int32_t missionBytes);

// The load-out screens. While a mission's load-out is chosen (the flag set
// by the single-player screen's opening, cleared by the main screen's)
// every character's weapons can be chosen, within the rows the selected
// mission allows; otherwise the profile's character type filters them.
extern int32_t LoadoutMissionFlag;
// Set, the single-player load-out screen starts the mission at once.
extern int32_t LoadoutSkipFlag;
enum { LOADOUT_TEXT = 64, LOADOUT_DESC = 256 };
// What the screens show: "Saves: n", and each selection's display name and
// description (menu texts "tSPL_Saves", "tSPL_PrimaryName" ...,
// "tSPL_PrimaryDesc" ...).
extern char LoadoutSavesText[LOADOUT_TEXT];
extern char LoadoutNameTexts[LOADOUT_SELECTIONS][LOADOUT_TEXT];
extern char LoadoutDescTexts[LOADOUT_SELECTIONS][LOADOUT_DESC];

// Each selection's display name ("NONE" for none) and description into
// its menu texts.
void loadout_UpdateMenuTexts();
// The selection text of the three selections: each row's name followed by
// its variants' names, then the grenades and the knife, then the empty
// name. The bytes written (at most cap).
int32_t loadout_BuildText(char* out, int32_t cap);
// A row's texts into the selection of its class, and the profile's
// selection text in use rebuilt.
void loadout_ShowRow(void* item, int32_t row);

// Menu callbacks (item, event; event 0 refreshes, non-zero acts).
int32_t loadout_InitScreenSP(void* target, int32_t value); // "initLoadoutSP"
int32_t loadout_InitScreenMP(void* target, int32_t value); // "initLoadoutMP"
int32_t loadout_StepPrimary(void* target, int32_t value); // "Primary_UP", "Primary_DN"
int32_t loadout_StepSecondary(void* target, int32_t value); // "Secondary_UP", "Secondary_DN"
int32_t loadout_StepAccessory(void* target, int32_t value); // "Accessory_UP", "Accessory_DN"
int32_t loadout_ShowIcon(void* target, int32_t value); // "ShowIcon"
int32_t loadout_UseDefault(void* target, int32_t value); // "UseDefaultLoadout"
int32_t loadout_ChangeCharacter(void* target, int32_t value); // "LOchangecharacter"
