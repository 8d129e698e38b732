// The client's parts the game frame reads: its message log, counters and
// net icon, the local player's waits, the player list, the game's result
// code and the statistics' update count. Least form until the client session
// runs games: plain values set by the client (and tests), drawing logged.
#pragma once
#include <cstdint>

struct Dcb;

void client_DrawMessageLog();
void client_DrawPacketCounters();
void client_DrawNetIcon();

// The local player's remaining penalty, respawn and medic waits; 0 outside a
// network game.
struct ClientWaits_t
{
    int32_t penalty, respawn, medic;
};
extern ClientWaits_t ClientWaits;
int32_t client_GetPenaltyDelay();
int32_t client_GetRespawnDelay();
int32_t client_GetMedicDelay();

enum
{
    CLIENT_PLAYER_LIST = 32
};
struct ClientPlayerRecord
{
    uint8_t inUse;
    Dcb* person;
};
struct ClientPlayerList_t
{
    int32_t count; // entries in use, 0..CLIENT_PLAYER_LIST
    struct
    {
        Dcb* person;
        ClientPlayerRecord* record;
    } entries[CLIENT_PLAYER_LIST];
};
extern ClientPlayerList_t ClientPlayerList;

// The game's result code (first word of the end-of-game record; 0 while the
// game runs) and the network statistics' update count (client_CountUpdate
// counts it).
extern int32_t GameResultCode;
extern int32_t NetStatsUpdateCount;
