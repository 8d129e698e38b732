// The server's statistics record of one player (SC_PLAYER_STATS), kept by
// the client for its debug page: the player's counters and, for a team
// game, his team's. The page lists them at the left and the client's
// player list at the right.
#pragma once
#include <cstdint>

struct Screen2D;

enum
{
    PLAYER_STATS_TEXT = 32,
    PLAYER_STATS_VALUES = 15,
    PLAYER_STATS_TEAM_VALUES = 17,
};

struct PlayerStatsRecord
{
    int32_t present; // a record is kept
    int32_t player;
    char name[PLAYER_STATS_TEXT], rank[PLAYER_STATS_TEXT];
    uint32_t values[PLAYER_STATS_VALUES];
    int32_t hasTeam;
    int32_t team;
    uint32_t teamValues[PLAYER_STATS_TEAM_VALUES];
};
extern PlayerStatsRecord ClientPlayerStats;

// {u8 player number}: 0 clears; else {text name, text rank (each up to 31
// characters kept), 15 u32, u8 team flag, when set {u8 team, 17 u32}}.
// 0, or -1 for a short or malformed payload (the record is then cleared).
int32_t playerstats_Read(const uint8_t* p, int32_t n, PlayerStatsRecord* out);
// The page's lines in order (at most `max`, each `cap` bytes); their count.
int32_t playerstats_Lines(const PlayerStatsRecord* r, char (*lines)[80], int32_t max);
void client_OnPlayerStats(void* user, const uint8_t* p, int32_t n);
// Each frame: the record's page while one is kept.
void client_DrawDebugOverlays(Screen2D* screen);
