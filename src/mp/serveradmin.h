// The host's administration of a running network game: removing and banning
// players by player number, the network delay, ending and resetting the game,
// the online listing, and the punt counters the host can show. Removing and
// banning act, resetting the games ends the game; the listing is still only
// logged.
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
// The kick: the player is told to leave at once (SC_END_ORDER {1}). Nothing
// unless server_IsPlayerNumber.
void server_PuntPlayer(int32_t playerNumber);
// The ban by address ("!Ban" and the console's BAN): the player's address
// and name go into "banned.txt" (written at once), the player is told to
// leave, and the game message "Server banned <name>" is shown. 0, or -1
// when not hosting an internet or LAN game, not a player, or the player has
// no address.
int32_t server_BanPlayer(int32_t playerNumber);
// The host's delay command (0..100, in a network game on the host): the
// value is kept and goes to the players (SC_HOST_VALUE), with the text
// "Delay set to <ms>ms".
void server_SetNetDelay(int32_t delay);
// "!Reset Game" and the console's RESTART: in a network game on the host,
// game over now with no winner, the win tallies and games count cleared.
void server_ResetGames();
// The listing posted again at once (after the game was locked or opened).
void server_UpdateListing();
