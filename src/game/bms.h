// The menu background mission: a screen's BMS item ("initbms") runs a real
// mission behind the menus, as a local single-player game without HUD,
// particles or first-person weapon, through the "Game Loop" state's own
// update and frame while "MainMenu" stays the state.
#pragma once
#include <cstdint>

// 1 while the background mission runs.
extern int32_t BmsActive;
// Set when the background mission starts: the menus' exit then shuts the
// menu system down.
extern int32_t BmsMenuShutdownPending;

// "initbms": starts the mission file behind the menus unless one runs; the
// start comes at the menus' next update (game_BmsUpdate).
void game_BmsStart(const char* missionFile);
// Ends the background mission when one runs.
void game_BmsStop();
// The "Game Loop" update while it runs (its answer: non-zero leaves the
// menus as the mission's end code directs); 0 otherwise. A requested
// mission starts here.
int32_t game_BmsUpdate();
// The "Game Loop" frame; the menus are drawn into it.
void game_BmsRender();
int32_t game_BmsRunning();
