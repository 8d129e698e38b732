/*
 * Keeps the client values that other code reads as plain globals. The three wait getters share
 * ClientWaits and answer from it only while NetGame is set, so stale waits read as 0 elsewhere.
 * The draw calls just log their names.
 */
#include "mp/clientview.h"

#include "core/svclog.h"
#include "core/netgame.h"

ClientWaits_t ClientWaits;
ClientPlayerList_t ClientPlayerList;
int32_t GameResultCode;
int32_t NetStatsUpdateCount;

void client_DrawMessageLog()
{
    svclog_Add("client_DrawMessageLog");
}

void client_DrawPacketCounters()
{
    svclog_Add("client_DrawPacketCounters");
}

void client_DrawNetIcon()
{
    svclog_Add("client_DrawNetIcon");
}

int32_t client_GetPenaltyDelay()
{
    return NetGame ? ClientWaits.penalty : 0;
}

int32_t client_GetRespawnDelay()
{
    return NetGame ? ClientWaits.respawn : 0;
}

int32_t client_GetMedicDelay()
{
    return NetGame ? ClientWaits.medic : 0;
}
