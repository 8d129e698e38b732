// The front end's side of the main loop: its application states, the menu
// screens that the state history opens and closes, and the flag that makes
// the loop sleep while menus are up.
//
// The front-end screens do not exist yet. "MainMenu" is a stand-in that
// brings up the menu system with the front end's menu file, clears the window
// every frame, draws the open screen's windows with the program's version in
// the middle, and leaves (ending the program) when the window is closed or
// Escape is pressed; "PreMenu" and "Post Menu" go straight back to it.
#pragma once
#include <cstdint>

#include "core/gameloop.h"

extern const AppState MainMenuState; // "MainMenu", menu screen "startup"
extern const AppState PreMenuState; // "PreMenu", menu screen ""
extern const AppState PostMenuState; // "Post Menu", menu screen "no menu"

// The stand-in raises MenuSystemLoaded (core/gameloop.h) while "MainMenu" is
// current.

// Until the menus exist, the stand-in main menu offers the mission that the
// setting KVQ_MISSION names once per run; set once offered.
extern int32_t FrontendMissionOffered;
// The mission's time of day from its environment file: 1 dawn, 2 day, 3 dusk,
// 4 night, 0 anything else; the online listing prints it.
extern int32_t TimeOfDayCode;
// The offer: start-up points it at the game's mission choice, which sets up
// the chosen mission's game, makes "Game Loop" pending and returns 1, or
// returns 0 when no mission is chosen. NULL offers nothing.
typedef int32_t (*FrontendStartHook)();
extern FrontendStartHook frontend_StartMissionHook;

// Clears the screen for the stand-in menu's frame. The graphics device sets it
// once it exists; while it is NULL the frame draws nothing.
typedef void (*FrontendHook)();
extern FrontendHook frontend_ClearScreenHook;
// Draws the stand-in menu's line of text (the program's version in the
// starter font FRONTEND_MENU_FONT) inside the cleared frame; set while
// "MainMenu" is current.
extern FrontendHook frontend_MenuTextHook;
#define FRONTEND_MENU_FONT "Arial16b.fnt"

// The window's close hook while the stand-in menu runs: the next update leaves
// "MainMenu" with nothing pending, which ends the main loop.
void frontend_RequestQuit();

// The menus' screens and their state (MenuScreenState, menu_OpenScreen,
// menu_CloseScreen, menu_PlayNewScreenSound) are the menu system's.
#include "frontend/menuscreen.h"

// The front end's menu file: "MainMenu" loads it when it comes up and shows
// its "startup" screen's windows under the version line.
#define FRONTEND_MENU_FILE "kvqmenus.mnu"

// ---- menu sounds and music ------------------------------------------------------
// The stand-in menus' sound set is "menusnd.sfx" (triggers "MenuStart",
// "NewScreen", "ButtonDown"); the menu music is "MENUMUS.SBF" with the script
// "kvqmusic" of "MENUMUS.BIN".
#define FRONTEND_SOUND_FILE "menusnd.sfx"

// Starts the menu music unless it runs (the script's variables survive).
void menumusic_Start();
// Closes the music.
void menumusic_Stop();
int32_t menumusic_Playing();
// Plays a named trigger of the menu sound set at the SFXLevel volume; the
// number of sounds chosen, 0 when the set or the trigger is missing.
int32_t menusound_Play(const char* name);
// Frees the menu sound set (front-end shutdown).
void menusound_Free();
