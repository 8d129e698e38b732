// The in-game menu: the menu system run over a running game from its own
// menu file ("kvqovrly.mnu"), opened by the in-game menu key and the
// load-out command, pumped every game update and drawn into the game's frame.
#pragma once
#include <cstdint>

#define INGAME_MENU_FILE "kvqovrly.mnu"

// Set while the in-game menu is loaded: the game then gives the mouse no
// movement and runs no player commands.
extern int32_t IngameMenuOpen;
int menus_IngameMenuIsOpen();
// Set while the load-out (weapon) dialog of the in-game menu is open.
extern int32_t WeaponDialogOpen;

// Brings the menu system up over the game from `menuFile`, runs `setup`
// (may be null) and opens its "Startup" screen. A file that cannot be read
// leaves the menu shut. Either way the mouse is confined to the window.
void menus_IngameMenuOpen(const char* menuFile, void (*setup)());
// Closes it: the screen, the menu system; the mouse confined to 640 x 480.
void menus_IngameMenuClose();
// Every game update while it is open: one frame of menu input. A window
// closed meanwhile ends the game (MissionEndCode 2), which ends the program.
void menus_IngameMenuStep();
// Inside the game's frame, after the overlays: the menus drawn over it.
void menus_DrawIngameMenu();
