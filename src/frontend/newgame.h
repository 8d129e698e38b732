// The single-player screens around the mission list (mislist.h): the
// campaign and instant-action rows with their scroll bars, hovering and
// choosing a mission, its briefing, the load-out and load-game screens and
// the start of the chosen mission.
//
// Menu callbacks (button, value; 0 is a refresh). Row buttons take their
// offset from PARAM1 and name the briefing text in PARAM2; the screen's
// INIT_DATA holds the campaign rows' prefix and the instant-action rows'
// prefix separated by ",". The chosen mission's briefing picture is the
// menu image NEWGAME_PICTURE_IMAGE, given the file its text names.
#pragma once
#include <cstdint>

#include "frontend/mislist.h"

enum
{
    NEWGAME_ROWS = 10, // rows a list shows
    NEWGAME_LOAD_SLOTS = 9, // save slots 1..9 of a mission
    NEWGAME_LINE = 128, // a load-out or slot line
};
#define NEWGAME_PICTURE_IMAGE "SPMisPic"

// The texts the screens fill (the registered buffers of their TEXTs).
struct NewgameScreen_t
{
    char campaignPrefix[32], instantPrefix[32]; // row buttons: prefix + 0..9
    char campaignBar[32], instantBar[32], plainBar[32], briefingBar[32];
    char briefing[MISSION_ENTRY_BRIEFING]; // "tSP_MisBrief"
    int32_t briefingLine; // the briefing's first shown line
    char loadout[3][NEWGAME_LINE]; // primary, secondary, accessory
    char banner[MISSION_ENTRY_TITLE]; // "tSP_LoadGameBanner"
    // The load-game slots 1..9 (index 0 unused).
    int32_t slotPresent[NEWGAME_LOAD_SLOTS + 1];
    char slotFile[NEWGAME_LOAD_SLOTS + 1][64];
    char slotLabel[NEWGAME_LOAD_SLOTS + 1][NEWGAME_LINE];
};
extern NewgameScreen_t NewgameScreen;

// The single-player screen's text of a menu key: the menu file's STRING
// record of that name, else the front end's table ("??KEY??" when missing).
const char* newgame_Text(const char* key);
// The label of list row entry index: the folder prefix for a folder mission,
// then its title (its file name when the title is empty).
void newgame_RowLabel(int32_t index, char* out, size_t cap);
// Refills the ten rows of a list kind (MIS_CAMPAIGN, MIS_INSTANT_ACTION or
// both) from its first visible row: labels, and states as the rows' refresh
// gives them.
void newgame_FillRows(const char* prefix, uint32_t kind, int32_t first);

// Starts the mission MissionFileName names as a single-player game, with the
// save file loadPath loaded into it when given (null: none): the game's
// set-up through frontend_SinglePlayerHook, then the menus give way to
// "PreMenu". 1 when started; 0 without a mission or a set-up.
int32_t newgame_StartMission(const char* loadPath);

int32_t newgame_InitSP(void* item, int32_t value); // "initSP"
int32_t newgame_SetMissionCamp(void* target, int32_t value); // "SetMission_camp"
int32_t newgame_SetMissionIa(void* target, int32_t value); // "SetMission_ia"
int32_t newgame_BackLoadout(void* target, int32_t value); // "menus_backloadout"
int32_t newgame_LoadGame(void* target, int32_t value); // "newgame_LoadGame"
int32_t newgame_BriefingScroll(void* target, int32_t value); // "briefing_scroll"
int32_t newgame_BriefingAdjust(void* target, int32_t value); // "briefing_adjust"
int32_t newgame_StepIa(void* target, int32_t value); // "misScrollUp_ia", "misScrollDown_ia"
int32_t newgame_StepCamp(void* target, int32_t value); // "misScrollUp_camp", "misScrollDown_camp"
int32_t newgame_StepAll(void* target, int32_t value); // "misScrollUp", "misScrollDown"
int32_t newgame_ScrollIa(void* target, int32_t value); // "misScroll_ia"
int32_t newgame_ScrollCamp(void* target, int32_t value); // "misScroll_camp"
int32_t newgame_ScrollAll(void* target, int32_t value); // "misScroll"
int32_t newgame_HoverInIa(void* target, int32_t value); // "MissionHoverIn_ia"
int32_t newgame_HoverInCamp(void* target, int32_t value); // "MissionHoverIn_camp"
int32_t newgame_HoverOut(void* target, int32_t value); // "newgame_HoverOut"
int32_t newgame_Start(void* target, int32_t value); // "newgame_Start"
int32_t newgame_LoadSavedGame(void* target, int32_t value); // "loadsavedgame"
int32_t newgame_PreStartJump(void* target, int32_t value); // "newgame_PreStartJump"
int32_t newgame_ChangeLoadout(void* target, int32_t value); // "SP_changeloadout"
int32_t newgame_InitLoadGame(void* target, int32_t value); // "initLoadGameSP"
int32_t newgame_ExitLoadGame(void* target, int32_t value); // "exitLoadGameSP"
int32_t newgame_SetLoadGame(void* target, int32_t value); // "SetLoadGame"
int32_t newgame_LoadGameStart(void* target, int32_t value); // "loadgame_Start"
int32_t newgame_LoadGameImage(void* target, int32_t value); // "loadgame_image"
