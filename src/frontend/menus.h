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

// The "back" of a front-end screen (callback form; activation only): reads
// the configuration file and the pilots again and goes back in the history
// below the screen named by the button's PARAM1 (one screen back when it
// names none). Least form until the front-end states are built: the video
// detail and gamma are not applied again. 1.
int32_t menus_Back(void* button, int32_t value);
// change_screen (activation only): opens the screen named by the button's
// PARAM1 (value 1) or PARAM2 (any other non-zero value) on top of the
// history. Least form until the front-end states are built. 1.
int32_t menus_ChangeScreen(void* button, int32_t value);
// menus_BackNR (activation only): goes back below the screen named by the
// button's PARAM1 without reading the settings again. 1.
int32_t menus_BackNR(void* button, int32_t value);
