// Stand-ins of the host's administration: see serveradmin.h.
#include "mp/serveradmin.h"

#include "core/svclog.h"
#include "mp/server.h"

int32_t PuntCounters[PUNT_COUNTERS];
int32_t ServerNetDelay;

int32_t server_IsPlayerNumber(int32_t playerNumber)
{
    const PlayerTable* t = ServerPlayerTable;
    if (!t || !t->slots || playerNumber < 0 || playerNumber >= t->count || playerNumber >= PLAYER_SLOTS)
        return 0;
    const PlayerSlot& s = t->slots[playerNumber];
    return s.inUse && !s.hostOwn ? 1 : 0;
}

void server_PuntPlayer(int32_t playerNumber)
{
    svclog_Add("server_PuntPlayer %d", playerNumber);
}

void server_BanPlayer(int32_t playerNumber)
{
    svclog_Add("server_BanPlayer %d", playerNumber);
}

void server_SetNetDelay(int32_t delay)
{
    ServerNetDelay = delay;
    svclog_Add("server_SetNetDelay %d", delay);
}

void server_ResetGames()
{
    svclog_Add("server_ResetGames");
}

void server_UpdateListing()
{
    svclog_Add("server_UpdateListing");
}
