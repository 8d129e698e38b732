// The client's and the server's mission services that are not built yet:
// per-mission tables, joining, time accounting, readiness, scores, the
// network icon, the position report's choice and the status screen. Least form:
// each call is written to the service log; the joins succeed and the hold
// flag is a plain value the server (or a test) sets.
#pragma once
#include <cstdint>

// While set the server holds the game (time limit, accounting category 2).
extern int32_t ServerHold;
// 1 while the host's status display is toggled on.
extern int32_t ServerStatusShown;
// The mission-file check flag the client reports; a new mission clears it,
// and so does a failed check on a network server.
extern int32_t ClientMissionFileOk;
void server_SetTimeCategory(int32_t category);
void server_ClearSlotCounters();
// Clears the mission record's game-over result (MissionOutcome, mp/server.h).
void server_ClearMissionRecord();
void server_ClearCounters();
void server_StartMission();
void server_ResetScores();
void server_SendMissionStart();
void server_SetReady();
void server_ResetTeams();
void server_PostStart();
void server_DrawStatus();
void client_FreeMissionTables();
void client_SizePlayerList(int32_t players);
// The join steps of a client: 1 joined, 0 start over, 2..4 refused or
// broken.
int32_t client_JoinMission();
int32_t client_JoinObjects();
void client_ServiceNetwork();
void client_ResetChat();
void client_SetWeaponList();
void client_LoadNetIcon();
void client_FreeNetIcon();
void client_ClearJoinCounters();
// Packs the join data and queues it for the server (message 9).
void client_SendJoinData();
void client_ClearStats();
void client_SendReady();
void client_NetPoll();
// Counts the update in the network statistics (NetStatsUpdateCount).
void client_CountUpdate();
// 1 while the full position report is due (its two counters are equal),
// else the step form (client_SendPositionStep) goes.
int32_t client_PositionReportDue();
