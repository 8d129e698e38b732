// The in-game menu as the game frame and the view commands read it: its
// drawing and the load-out dialog's open flag. Least form until the in-game
// menus are built: the flag is plain and the menu's drawing is logged.
#pragma once
#include <cstdint>

// Set while the load-out (weapon) dialog of the in-game menu is open.
extern int32_t WeaponDialogOpen;
void menus_DrawIngameMenu();
// Opens the in-game menu from a menu file over the running game, and closes
// it. Least form: the calls are logged and the menu stays shut.
void menus_OpenIngameMenu(const char* menuFile);
void menus_CloseIngameMenu();
