// The game server's services that the core calls. Least form until the
// multiplayer game is built: no server runs, so it holds no punt records and
// no players; start-up reads the team names.
#pragma once
#include <cstdint>

// Rewrites "punt.log" from the server's punt records (two lines a record).
// 0 when the file cannot be created, else the close result.
int server_WritePuntLog();

// Program start: the server's state is made ready (no game is hosted yet).
void server_Init();

// The names of the 70 teams, from the game text table, section "Team Names",
// keys "TEAM000" to "TEAM069" ("" for a missing key).
enum { SERVER_TEAMS = 70, SERVER_TEAM_NAME = 64 };
extern char ServerTeamNames[SERVER_TEAMS][SERVER_TEAM_NAME];
void server_LoadTeamNames();

// ---- mission end and dialog lines ----
// Least form until the server runs games: the calls are logged and the
// mission-over flag (core/gamestate.h MissionOver) is kept.
// Ignored when the mission has already ended; otherwise records the result
// (1 won, 2 lost, 0 other) in MissionOutcome and sets MissionOver.
void server_EndMissionWithResult(int32_t result);
extern int32_t MissionOutcome;
// On the host, sends a started dialog line to the clients.
void server_SendDialogLine(const char* dialogName, int32_t lineIndex);
// The host's game option flags; bit 5 (32) is read by mission triggers.
extern int32_t GameOptionFlags;
