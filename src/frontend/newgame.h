// The single-player screens beyond the mission list's own rows (mislist.h):
// scrolling and hovering the lists, the briefing, the load-out and
// load-game screens and the start of a mission. Least form until the
// screens are built: the menu callbacks write their calls to the service
// log.
#pragma once
#include <cstdint>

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
