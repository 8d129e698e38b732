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

// The allow values (0 never, 1 always, 2 in the armoury) of the 60 load-out
// rows: with a mission's weapon list (pairs of a NUL-terminated weapon name
// and one allow byte, missionBytes long) each named row takes its byte and
// the others 1; else with source values each row takes its own; with neither
// every row is 1. A weapon's variant rows take its value.
void loadout_BuildAllowedList(
    int32_t out[LOADOUT_ROWS], const int32_t* source, const uint8_t* missionList, int32_t missionBytes);

// The front end's load-out screens: their menu callbacks (target, value).
// Least form until the screens are built: a used button or an opened screen
// is written to the service log.
int32_t loadout_InitScreenSP(void* target, int32_t value); // "initLoadoutSP"
int32_t loadout_InitScreenMP(void* target, int32_t value); // "initLoadoutMP"
int32_t loadout_StepPrimary(void* target, int32_t value); // "Primary_UP", "Primary_DN"
int32_t loadout_StepSecondary(void* target, int32_t value); // "Secondary_UP", "Secondary_DN"
int32_t loadout_StepAccessory(void* target, int32_t value); // "Accessory_UP", "Accessory_DN"
int32_t loadout_ShowIcon(void* target, int32_t value); // "ShowIcon"
int32_t loadout_UseDefault(void* target, int32_t value); // "UseDefaultLoadout"
int32_t loadout_ChangeCharacter(void* target, int32_t value); // "LOchangecharacter"
