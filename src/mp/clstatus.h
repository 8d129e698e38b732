// The client's side of the server's per-player status, the course of the game
// (mission end, game over, orders to leave), the player list, score list and
// team roster the HUD pages show, the ping exchange and the check requests.
// Everything from the wire is checked against the payload and against the
// client's tables before it is stored: player numbers against the slot count,
// person indices against the people pool, counts against the table sizes.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;

enum
{
    PLAYER_STATUS_BYTES = 27,
    CLIENT_PLAYERS = 51, // one entry per player number the server can have
    CLIENT_NAME = 16,
    SCORE_ROWS = 64,
    CLIENT_TEAM_ROWS = 8, // team rows kept; more are read and dropped
    SCORE_RECORDS_MAX = 255,
    GAME_OVER_VALUES = 30,
    GAME_OVER_NAME = 16,
    INFO_PERSON_NONE = 255,
    INFO_ABSENT = 0x80,
    INFO_ALL_FIELDS = 55, // name, second name, team and identity (and unit)
    CLIENT_RECORDS = 256, // SC_RECORD_LIST records kept
    RECORD_BYTES = 12,
    CHUNK_DATA_MAX = 200,
};

// SC_PLAYER_STATUS (5).
struct PlayerStatusMsg
{
    int32_t refX, refY, refZ; // 16.16
    uint8_t flags; // the body's flags' low byte
    uint16_t carried, mounted; // object links, index + 1
    uint8_t wait; // countdown seconds, or the respawn wait of a dead body
    uint8_t revive; // bit 7 medic called, bits 0-6 revive countdown
    uint8_t block; // respawn block countdown
    uint8_t activity; // activity / 64
    int16_t hitPoints, health2;
    int16_t seconds; // -1 none
};
int32_t clstatus_WritePlayerStatus(const PlayerStatusMsg* m, uint8_t* out, int32_t cap);
int32_t clstatus_ReadPlayerStatus(const uint8_t* p, int32_t n, PlayerStatusMsg* m);

// SC_GAME_OVER (24).
struct GameOverMsg
{
    uint8_t winner;
    int16_t valueA, valueB;
    uint8_t playerTeam;
    uint8_t position; // in the game-over unit list, 255 none
    char name[GAME_OVER_NAME];
    char statsName[GAME_OVER_NAME];
    uint8_t team;
    int16_t values[GAME_OVER_VALUES]; // rank value, 28 counters, a ratio x 65536 (-1: none)
};
int32_t clstatus_WriteGameOver(const GameOverMsg* m, uint8_t* out, int32_t cap);
int32_t clstatus_ReadGameOver(const uint8_t* p, int32_t n, GameOverMsg* m);

// SC_SCORE_LIST (17).
struct ScoreRecord
{
    uint8_t player;
    int16_t person;
    int16_t score, score2;
};
struct TeamRow
{
    int16_t valueA, valueB;
    uint8_t valueC, valueD;
};
struct ScoreListMsg
{
    uint8_t kind;
    int32_t count; // records read (all of them, up to 255)
    ScoreRecord records[SCORE_RECORDS_MAX];
    uint8_t teamCount; // bit 7: no team rows
    int32_t teamRows; // rows read; at most CLIENT_TEAM_ROWS kept in team[]
    TeamRow team[CLIENT_TEAM_ROWS];
};
int32_t clstatus_WriteScoreList(const ScoreListMsg* m, uint8_t* out, int32_t cap);
int32_t clstatus_ReadScoreList(const uint8_t* p, int32_t n, ScoreListMsg* m);

// SC_TEAM_ROSTER (73): {u8 n, n x {u8 player number, i16 person (-1 none)}}.
struct RosterRecord
{
    uint8_t player;
    int16_t person;
};
struct RosterMsg
{
    int32_t count; // at most CLIENT_PLAYERS kept
    RosterRecord records[CLIENT_PLAYERS];
};
int32_t clstatus_WriteRoster(const RosterMsg* m, uint8_t* out, int32_t cap);
int32_t clstatus_ReadRoster(const uint8_t* p, int32_t n, RosterMsg* m);

// SC_PLAYER_INFO (67).
struct PlayerInfoMsg
{
    uint8_t player;
    uint8_t mask;
    uint8_t person;
    char name[CLIENT_NAME], second[CLIENT_NAME], identity[CLIENT_NAME];
    uint8_t team, mark, unit;
};
int32_t clstatus_WritePlayerInfo(const PlayerInfoMsg* m, uint8_t* out, int32_t cap);
int32_t clstatus_ReadPlayerInfo(const uint8_t* p, int32_t n, PlayerInfoMsg* m);

// One line describing a server-to-client message of the texts, status, flow
// and lists as the client's readers see it, or "(malformed)"; 0 (nothing
// written) for an id of none of them, else the text's length.
int32_t clstatus_Describe(uint8_t id, const uint8_t* p, int32_t n, char* out, size_t cap);

// ---- what the client keeps ---------------------------------------------------------

// The players as the server reports them are the client's player list
// (hud/playerlist.h, client_GetPlayerList): one entry per player number.
struct PlayerListEntry;
// The SC_PLAYER_INFO download: the next player number asked for, 255 done.
extern int32_t ClientInfoCursor;

struct ScoreRow
{
    char name[CLIENT_NAME];
    int16_t score, score2;
    int16_t person;
    uint8_t player;
};
struct ClientScores_t
{
    uint8_t kind;
    int32_t count;
    ScoreRow rows[SCORE_ROWS];
    int32_t teamCount; // rows stored (0 when the message had none)
    TeamRow team[CLIENT_TEAM_ROWS];
};
extern ClientScores_t ClientScores;

struct ClientRosterEntry
{
    Dcb* person;
    int32_t player; // the player number: its entry of the client's list
};
struct ClientRoster_t
{
    int32_t count;
    ClientRosterEntry entries[CLIENT_PLAYERS];
};
extern ClientRoster_t ClientRoster;

// The values of the last SC_PLAYER_STATUS.
struct ClientStatus_t
{
    int32_t refX, refY, refZ;
    int32_t respawnWait, startDelay, revive, respawnBlock;
    int32_t hitPoints, health2, activity;
    int32_t reports; // statuses taken
};
extern ClientStatus_t ClientStatus;

// The game-over record as it came (the end-game pages read it).
struct ClientGameOver_t
{
    GameOverMsg msg;
    int32_t received;
    int32_t statsReady, statsReceived;
};
extern ClientGameOver_t ClientGameOverInfo;

extern uint32_t ClientHostValue; // SC_HOST_VALUE
extern uint8_t ClientPlayerFlag; // SC_PLAYER_FLAG
extern int32_t ClientRecordCount; // SC_RECORD_LIST
extern uint8_t ClientRecords[CLIENT_RECORDS][RECORD_BYTES];
// The match information of the score rules (SC_MATCH_INFO).
struct MatchInfo;
extern MatchInfo ClientMatchInfo;
// The game's time limit in updates (-1 none) as the server gives it; set by
// the game at start-up, null leaves it alone.
extern void (*ClientTimeLimitHook)(int32_t frames);

// Clears everything above (a new session).
void clstatus_Reset();
// Starts the player-list download from player number 0 (each answer asks
// for the next number) and asks for the team roster.
void clstatus_StartPlayerDownload();
// The client list's entry of a player number below the slot count, in use
// or not; null for another number or while there is no list.
PlayerListEntry* clstatus_Player(int32_t number);
// A person of the people pool by its index (255 and out-of-range: null).
Dcb* clstatus_Person(int32_t index);

// ---- handlers ----
void client_OnPlayerStatus(void* user, const uint8_t* p, int32_t n);
void client_OnGameOver(void* user, const uint8_t* p, int32_t n);
void client_OnLeave(void* user, const uint8_t* p, int32_t n);
void client_OnTimeLimit(void* user, const uint8_t* p, int32_t n);
void client_OnHostValue(void* user, const uint8_t* p, int32_t n);
void client_OnPlayerFlag(void* user, const uint8_t* p, int32_t n);
void client_OnPlayerInfo(void* user, const uint8_t* p, int32_t n);
void client_OnPlayerReset(void* user, const uint8_t* p, int32_t n);
void client_OnPlayerMark(void* user, const uint8_t* p, int32_t n);
void client_OnScoreList(void* user, const uint8_t* p, int32_t n);
void client_OnTeamRoster(void* user, const uint8_t* p, int32_t n);
void client_OnPingListStatus(void* user, const uint8_t* p, int32_t n);
void client_OnRecordList(void* user, const uint8_t* p, int32_t n);
void client_OnPing(void* user, const uint8_t* p, int32_t n);
void client_OnGcrcRequest(void* user, const uint8_t* p, int32_t n);
void client_OnAcrcRequest(void* user, const uint8_t* p, int32_t n);
void client_OnCrcRequest(void* user, const uint8_t* p, int32_t n);
void client_OnMatchInfo(void* user, const uint8_t* p, int32_t n);
// SC_MAP_MARKERS_CLEAR and SC_MAP_MARKER {u16 object, u8 frame, u8 colour
// code, u8 flags}: the HUD's map marker table (hud/mapmark.h).
void client_OnMapMarkersClear(void* user, const uint8_t* p, int32_t n);
void client_OnMapMarker(void* user, const uint8_t* p, int32_t n);

// The map markers the server sets go to the HUD's map marker table
// (hud/mapmark.h).
