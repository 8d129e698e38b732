// The host's administration of a running network game: removing and banning
// players by player number, the network delay, ending and resetting the game,
// the online listing, and the punt counters the host can show. Least form
// until the server's administration is built: the actions are logged; the
// check of a player number is real.
#pragma once
#include <cstdint>

enum
{
    PUNT_COUNTERS = 8
};
// Players removed per reason of the entry checks.
extern int32_t PuntCounters[PUNT_COUNTERS];
// The network delay the host set (0..100).
extern int32_t ServerNetDelay;

// 1 when the number names another player's slot in use on this host (never
// the host's own slot), else 0.
int32_t server_IsPlayerNumber(int32_t playerNumber);
void server_PuntPlayer(int32_t playerNumber);
void server_BanPlayer(int32_t playerNumber);
void server_SetNetDelay(int32_t delay);
void server_ResetGames();
void server_UpdateListing();
