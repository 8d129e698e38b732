// The table that binds the callback names of menu files to functions: 223
// rows in their fixed order, then a row with an empty name. Both menu systems
// (the front end's and the in-game menu's) are handed this one table, and the
// menu checker (tools/menutool) knows the names in it, so a name used by
// either menu file lives here.
//
// Most rows reach the function of the screen they serve (single player,
// multiplayer, options, pilots, credits, the load-out dialog ...), declared in
// that screen's module. The rows that only move through the menus, and the
// general ones, are this module's own functions, below.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

enum
{
    MENUCB_ROWS = 223, // 222 and the window switch of the video options
};

extern const MenuCallbackEntry MenuCallbackTable[MENUCB_ROWS + 1];
// 1 when the table has a row of that name (any letter case).
int32_t menucb_IsKnown(const char* name);
// The last row of that name in any letter case (binding lets a later row
// win), or nullptr.
const MenuCallbackEntry* menucb_Find(const char* name);

// ---- general rows ---------------------------------------------------------------
// Every function has the menu callback form (target, value); for buttons the
// value is the row's parameter on activation and 0 to refresh.

// "disable": the button disabled (state 3); answers 0.
int32_t menucb_Disable(void* target, int32_t value);
// The rows that do nothing ("initcine", "browser", "credits_pump" ...).
int32_t menucb_DoNothing(void* target, int32_t value);
// "exitOptions": answers 1.
int32_t menucb_ReturnOne(void* target, int32_t value);
// "update_game": runs the updater once at a time.
int32_t menucb_UpdateGame(void* target, int32_t value);
// "initbms" (BMS_CALLBACK, target the mission name): starts the background
// mission behind the menus through menucb_BackgroundMissionHook.
int32_t menucb_InitBms(void* target, int32_t value);
// "splash_init" (screen init): reads the INIT_DATA file of picture names.
int32_t menucb_SplashInit(void* target, int32_t value);
// "initEULA", "eula_accept", "scroll_EULA": the multiplayer agreement
// screen.
int32_t menucb_InitEula(void* target, int32_t value);
int32_t menucb_EulaAccept(void* target, int32_t value);
int32_t menucb_EulaScroll(void* target, int32_t value);
// "EULA_UP"/"EULA_DN", "Key_listUP"/"Key_listDOWN", "ScrollListUp"/
// "ScrollListDown", "hostgame_WeapUp"/"hostgame_WeapDn": the button's scroll bar
// moves by the parameter.
int32_t menucb_ScrollStep(void* target, int32_t value);

// The controls screens' rows, handed to the key maps: "initkeyremap",
// "select_control", the six "Input_remap" rows (parameter: the input waited
// for), "keylist_scroll", "Key_default",
// "pumpctrlremap", the key-map list "Maplist_scroll" and "Map_listUP"/
// "Map_listDOWN", and the sliders "MSense_slider", "MSense_up"/"MSense_dn",
// "SMSense_slider", "SMSense_up"/"SMSense_dn".
int32_t menucb_KeyInitRemapScreen(void* target, int32_t value);
int32_t menucb_KeySelectControl(void* target, int32_t value);
int32_t menucb_KeyStartRemap(void* target, int32_t value);
int32_t menucb_KeyKeyListScroll(void* target, int32_t value);
int32_t menucb_KeyRestoreDefaults(void* target, int32_t value);
int32_t menucb_KeyRemapPump(void* target, int32_t value);
int32_t menucb_KeyMapListScroll(void* target, int32_t value);
int32_t menucb_KeyMapListStep(void* target, int32_t value);
int32_t menucb_KeyMouseSenseSlider(void* target, int32_t value);
int32_t menucb_KeyMouseSenseStep(void* target, int32_t value);
int32_t menucb_KeyScopeSenseSlider(void* target, int32_t value);
int32_t menucb_KeyScopeSenseStep(void* target, int32_t value);

// The background mission of "initbms" belongs to the game's loop: start-up
// points this hook at it. Unset, the call is written to the service log.
typedef void (*MenuCbMissionHook)(const char* missionFile);
extern MenuCbMissionHook menucb_BackgroundMissionHook;

// The splash screen's picture names read by "splash_init": at most
// MENUCB_SPLASH_PICTURES of at most 255 characters.
enum
{
    MENUCB_SPLASH_PICTURES = 10,
    MENUCB_SPLASH_NAME = 256,
};
int32_t menucb_SplashCount();
// Picture n, "" when out of range.
const char* menucb_SplashPicture(int32_t n);
