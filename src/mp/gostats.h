// The game-over statistics: the table of every player's statistic fields
// that the server builds when a game ends, that each client downloads in
// pieces of at most 200 bytes (SC_STATS_CHUNK, asked for with
// CS_STATS_REQUEST {u16 offset}), and that the end-game pages and the
// statistics file show.
//
// Wire layout (little-endian, values the low 16 bits of the server's counts,
// read back signed):
//   u8 winner, i16 team value A, i16 team value B,
//   u8 field count n (at most 24), n x {u8 field id, u8 shown flag},
//   u8 player count m (at most 64), m x {u8 player number, text name,
//     text second name, u8 team, u8 class, 7 x i16, n x i16},
//   u8 team-row count t, t x n x i16 (row k: team k).
// The reader checks every count against the payload and the record's sizes.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    ENDGAME_FIELDS = 24,
    ENDGAME_PLAYERS = 64,
    ENDGAME_NAME = 16, // display name with its terminator
    ENDGAME_VALUES = 7,
    ENDGAME_TEAM_ROWS = 5, // teams 0..4; more rows are read and dropped
    // The server's record and the client's download: room for the largest
    // record, 64 players of 15-byte names and 24 fields (5,544 bytes). A
    // record of 1,024 bytes held only 9 to 15 players; the pieces' u16
    // sizes and offsets reach far beyond it.
    GOSTATS_BUFFER = 6 + 2 * ENDGAME_FIELDS + 1
        + ENDGAME_PLAYERS * (1 + ENDGAME_NAME + 1 + 2 + 2 * ENDGAME_VALUES + 2 * ENDGAME_FIELDS) + 1
        + ENDGAME_TEAM_ROWS * 2 * ENDGAME_FIELDS,
    GOSTATS_CHUNK = 200,
};
static_assert(GOSTATS_BUFFER == 5544 && GOSTATS_BUFFER <= 0xFFFF, "piece offsets and totals are u16");

struct EndGameField
{
    int32_t id; // 1..30 a statistic; other ids show "??"
    uint8_t shown; // in the plain table
};

struct EndGamePlayerRow
{
    int32_t player;
    char name[ENDGAME_NAME];
    uint8_t team; // 1 blue, 2 red, 3, 4; 0 none
    uint8_t character;
    int32_t values[ENDGAME_VALUES]; // rank value, points, item points, kills, deaths, saves, shots per kill
    int32_t fields[ENDGAME_FIELDS]; // -1: no value
};

struct EndGameStats
{
    int32_t winner; // 1..4 a team, else none
    int32_t blueScore, redScore;
    int32_t fieldCount;
    EndGameField fields[ENDGAME_FIELDS];
    int32_t playerCount;
    EndGamePlayerRow rows[ENDGAME_PLAYERS];
    int32_t teamRowCount;
    int32_t teamTotals[ENDGAME_TEAM_ROWS][ENDGAME_FIELDS];
    int32_t ready; // the download was parsed
    uint32_t gameOverTime; // tick counter (ms) when the game-over message came
    int32_t ownRow; // the local player's row, -1 none
};

// The client's copy; cleared at mission start and by a new game over.
extern EndGameStats ClientEndGame;

// The wire form of a record: the bytes written (at most cap), or -1 when it
// does not fit. Counts above the record's sizes are written as the sizes.
int32_t gostats_Write(const EndGameStats* s, uint8_t* out, int32_t cap);
// Reads a wire form into *s (cleared first): 0, or -1 for a short or
// malformed payload (a count beyond the record, a text without its end).
// The display name is "<second> <name>" when the second name is not empty,
// cut to 15 characters on a character boundary. ready, gameOverTime and
// ownRow are left 0 / 0 / -1.
int32_t gostats_Read(const uint8_t* p, int32_t n, EndGameStats* s);
// Copies a name into cap bytes; a cut never ends inside a UTF-8 sequence.
void gostats_CopyName(char* dst, size_t cap, const char* src);

// ---- server ----
struct PlayerSlot;
// Fills the server's record for the game that just ended (winner code as
// the game-over message's): every in-game player with a body, best rank
// first, at most 64. Called before the slots leave the game.
void server_BuildGameOverStats(int32_t winner);
// Clears the record (an empty buffer: requests get a header without data).
void server_ClearGameOverStats();
// The record's bytes (null size 0 when empty).
const uint8_t* server_GameOverStatsBytes(int32_t* size);
// CS_STATS_REQUEST {u16 offset}: SC_STATS_CHUNK {u16 total, u16 offset, up
// to 200 bytes}; nothing for an offset beyond the record.
void server_OnStatsRequest(void* user, const uint8_t* p, int32_t n);

// ---- client ----
// SC_GAME_OVER's share: the record cleared, the time kept, the page layout
// chosen for the players known.
void client_StartGameOverStats();
// SC_STATS_CHUNK: offset 0 empties the buffer; each piece is written at its
// offset; a piece that leaves the total short asks for the next offset; the
// piece that completes it has the buffer parsed: the record filled, marked
// ready, the pages laid out again and, once a game, the statistics file
// written when ClientStatsFileOption is on. Pieces that do not fit the
// buffer or the total are dropped and logged.
void client_OnStatsChunk(void* user, const uint8_t* p, int32_t n);
// The statistics-file option (on unless a test clears it).
extern int32_t ClientStatsFileOption;
// Parses of the downloaded statistics and files written from them since start.
extern int32_t ClientStatsParses;
