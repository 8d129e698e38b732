// Stand-ins: see mp_stub.h.
#include "mp/mp_stub.h"

#include "core/svclog.h"
#include "mp/clientview.h"
#include "mp/server.h"

// Plain globals that start at zero. The functions below neither read nor change these three, so
// each keeps whatever value other code stores in it.
int32_t ServerHold;
int32_t ServerStatusShown;
int32_t ClientMissionFileOk;

void server_SetTimeCategory(int32_t category)
{
    svclog_Add("server_SetTimeCategory %d", category);
}

void server_ClearSlotCounters()
{
    svclog_Add("server_ClearSlotCounters");
}

void server_ClearMissionRecord()
{
    // This clear changes real state before it logs: a game-over result left from the last mission
    // would otherwise still be readable in the next one.
    MissionOutcome = 0;
    svclog_Add("server_ClearMissionRecord");
}

void server_ClearCounters()
{
    svclog_Add("server_ClearCounters");
}

void server_StartMission()
{
    svclog_Add("server_StartMission");
}

void server_ResetScores()
{
    svclog_Add("server_ResetScores");
}

void server_SendMissionStart()
{
    svclog_Add("server_SendMissionStart");
}

void server_SetReady()
{
    svclog_Add("server_SetReady");
}

void server_ResetTeams()
{
    svclog_Add("server_ResetTeams");
}

void server_PostStart()
{
    svclog_Add("server_PostStart");
}

void server_DrawStatus()
{
    svclog_Add("server_DrawStatus");
}

void client_FreeMissionTables()
{
    svclog_Add("client_FreeMissionTables");
}

void client_SizePlayerList(int32_t players)
{
    svclog_Add("client_SizePlayerList %d", players);
}

int32_t client_JoinMission()
{
    svclog_Add("client_JoinMission");
    // The fixed 1 means joined, so a caller's branches for 0 (start over) and 2..4 (refused or
    // broken) are not entered through this call.
    return 1;
}

int32_t client_JoinObjects()
{
    svclog_Add("client_JoinObjects");
    return 1;
}

void client_ServiceNetwork()
{
    svclog_Add("client_ServiceNetwork");
}

void client_ResetChat()
{
    svclog_Add("client_ResetChat");
}

void client_SetWeaponList()
{
    svclog_Add("client_SetWeaponList");
}

void client_LoadNetIcon()
{
    svclog_Add("client_LoadNetIcon");
}

void client_FreeNetIcon()
{
    svclog_Add("client_FreeNetIcon");
}

void client_ClearJoinCounters()
{
    svclog_Add("client_ClearJoinCounters");
}

void client_SendJoinData()
{
    svclog_Add("client_SendJoinData");
}

void client_ClearStats()
{
    svclog_Add("client_ClearStats");
}

void client_SendReady()
{
    svclog_Add("client_SendReady");
}

void client_NetPoll()
{
    svclog_Add("client_NetPoll");
}

void client_CountUpdate()
{
    // Counts up once per call; nothing in this file sets it back to zero.
    NetStatsUpdateCount++;
    svclog_Add("client_CountUpdate");
}

int32_t client_PositionReportDue()
{
    // A constant 1 makes the full position report due on every call, so a caller that goes by it
    // does not choose the step form. This call writes no log line.
    return 1;
}
