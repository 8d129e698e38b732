// The front end's side of the main loop: the "MainMenu" state with its menu
// bring-up and shutdown, the text fields bound to the settings, the
// navigation callbacks that walk the state history, the main screen and its
// post-game notice, the saved-game list and the settings handed to a game
// that starts. "PreMenu" and "Post Menu" are in premenu.h, the in-game menu
// in menus.h, the music, sounds, pump and frame in menumusic.h.
#pragma once
#include <cstdint>

#include "core/gameloop.h"
#include "frontend/menumusic.h"
#include "frontend/menuscreen.h"
#include "frontend/premenu.h"

struct MenuButton;
struct TextResource;

extern const AppState MainMenuState; // "MainMenu", menu screen "startup"

// The front end's menu file and its first screen.
#define FRONTEND_MENU_FILE "kvqmenus.mnu"
// The intro movie, played before the first screen of a start.
#define FRONTEND_INTRO_MOVIE "kvlroi.BIK"
#define FRONTEND_START_SCREEN "Startup"
// The front end's own strings, loaded once and kept.
#define FRONTEND_STRING_FILE "game.bin"

// The front end's flags and handles (one instance).
struct FrontendState_t
{
    int32_t menusUp; // the front-end menu system is loaded
    int32_t profilesLoaded; // "kvqplr.sav" read since start
    // Set when a game, a movie or the connection state returns to the menus:
    // the next MainMenu enter reopens the screen at the history mark.
    int32_t reopenScreen;
    int32_t historyMark;
    int32_t leaveRequest; // the MainMenu update leaves
    int32_t updaterRunning;
    int32_t mutex; // stands for the unnamed mutex of the bring-up
    int32_t framesDrawn; // menu frames drawn since the program started
    TextResource* strings; // "game.bin" (null when missing)
};
extern FrontendState_t Frontend;

// Upward links that start-up fills: the "Game Loop" state the front end
// pushes to start a game, and the error string table "gameerr.bin". Null
// until then (no game can start; status texts show as "??KEY??").
extern const AppState* FrontendGameLoopState;
extern TextResource* FrontendErrTable;

// KVQ_MISSION: start-up points this at the game's mission choice, which sets
// up the chosen mission's single-player game and returns 1, or returns 0 when
// none is chosen. The first MainMenu update offers it once per run and, on a
// choice, starts the game through "PreMenu" as the menus' own start does.
typedef int32_t (*FrontendStartHook)();
extern FrontendStartHook frontend_StartMissionHook;
extern int32_t FrontendMissionOffered;
// Start-up points this at the game's single-player set-up: the mission the
// front end selected (MissionFileName) as a game on this machine's own
// server; 1 when set up. Null: no game can start.
extern FrontendStartHook frontend_SinglePlayerHook;
// Leaves the menus for the game that is set up: "PreMenu" takes it over (a
// single-player game passes on to "Game Loop"), and the menus reopen on the
// current screen when it ends.
void frontend_StartGame();

// The mission behind the menus ("initbms"): start-up points these at the
// game's. While it runs, "MainMenu" runs its update after the menus' and
// draws its frame (the menus drawn into it) in place of the menus' own; the
// menus' exit ends it. Unset: no background mission.
struct FrontendBackgroundHooks
{
    int32_t (*running)();
    int32_t (*update)();
    void (*render)();
    void (*stop)();
};
extern FrontendBackgroundHooks FrontendBackground;
// The menus' device-reset hooks (the light table's release and rebuild):
// set as the menus come up, and again when a background mission's teardown
// took the device's hooks away under the running menus.
void frontend_TakeDeviceLossHooks();
// Ends the background mission, if one runs. Every start of a game calls it
// before it sets the game up: the background's teardown would otherwise
// undo the new game's flags and server.
void frontend_StopBackground();

// The render of "MainMenu": the display sets it to frontend_Render once the
// device exists; while it is NULL the frame draws nothing.
extern FrontendHook frontend_ClearScreenHook;

// The window's close: the next pump ends the program.
void frontend_RequestQuit();

// ---- bring-up ----------------------------------------------------------------------
void frontend_BringUp();
// The menu part alone; 1.
int32_t frontend_BringUpMenus();
void frontend_Shutdown();
// The entry's text, or "??KEY??" when the table or the entry is missing (a
// buffer of 256 bytes reused by the next miss).
const char* frontend_GetText(const TextResource* table, const char* section, const char* key);

// ---- "MainMenu" -----------------------------------------------------------------------
void mainmenu_Enter();
int32_t mainmenu_Update();
void mainmenu_Render();
void mainmenu_Exit();

// ---- callbacks of the menu files (button, value) -----------------------------------------
// Opens `screen` over the current one; an empty name is refused with a trace
// line.
void frontend_PushScreen(const char* screen);
int32_t frontend_ChangeScreen(void* button, int32_t value); // change_screen
int32_t frontend_MpChangeScreen(void* button, int32_t value); // mp_change_screen
int32_t frontend_Back(void* button, int32_t value); // menus_Back
int32_t frontend_BackNR(void* button, int32_t value); // menus_BackNR
int32_t frontend_Accept(void* button, int32_t value); // menus_BackAccept, menus_accept
int32_t frontend_Exit(void* button, int32_t value); // menus_exit
int32_t frontend_UseStatServer(void* button, int32_t value); // hostgame_use_stat_srvr
int32_t frontend_InitLoadGame(void* item, int32_t value); // initloadgame
int32_t frontend_PostAccept(void* button, int32_t value); // PostAccept
int32_t frontend_TextEntry(void* button, int32_t value); // textentry
// Enter and Escape of the front end's text fields: input unblocked.
int32_t frontend_TextEntryDone(void* text, int32_t value); // menus_TextEntryDone

// The reason a network game was refused, by MissionEndCode (9, 10, 11), from
// "MP Errors" of the error table; null for any other code or a missing entry.
const char* frontend_RefusalText(int32_t missionEndCode);
// The post-game notice as the main screen shows it (tPostMsg's buffer).
enum
{
    FRONTEND_POSTMSG_SIZE = 256
};
extern char FrontendPostMessage[FRONTEND_POSTMSG_SIZE];
extern char FrontendPostTitle[64];
// A notice on "Startup" in place of its buttons (the panel wPOSTGAME, which
// OK or Enter takes down): a title (the menu string named by titleKey, "GAME
// OVER" without one) over the text. Shown when the screen next opens or, while
// it is open, at once.
void frontend_ShowNotice(const char* titleKey, const char* text);
// The current-pilot line (tCOMP_Pilot): room for the caption and a
// 15-character pilot name (16 bytes would not even hold the caption).
enum
{
    FRONTEND_PILOT_LINE = 128
};
extern char FrontendPilotLine[FRONTEND_PILOT_LINE];

// ---- saved games ------------------------------------------------------------------------
enum
{
    SAVED_GAME_SLOTS = 128,
    SAVED_GAME_FILE = 260,
    SAVED_GAME_DESCRIPTION = 255,
};
struct SavedGameSlot
{
    char file[SAVED_GAME_FILE];
    char description[SAVED_GAME_DESCRIPTION];
    int32_t marked;
    int32_t present;
    uint32_t timeHigh, timeLow; // last write
};
extern SavedGameSlot SavedGames[SAVED_GAME_SLOTS];
// Lists "*.bmx" of the working folder into the slots, newest first; the
// count. Files beyond the 128th are left out.
int32_t savegame_Scan();

// Copies the settings into the game before it starts.
void frontend_ApplyGameOptions();
