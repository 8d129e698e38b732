// The statistics file: the end-game statistics of a network game saved as a
// text table for people to read, "StatsNNN.txt" in the working folder (one
// file a save, numbers 000..998). Written whole through a temporary file and
// a rename, so a full disk or a crash leaves the previous file as it was.
//
//     MP Game Stats - 12/17/2026, 1:05:09
//
//     Deathmatch
//
//     ---------+------+ ...         separator: width - 1 dashes and a '+'
//     Name     | header line 1 ...  (cells centred in their width)
//              | header line 2 ...
//     ---------+------+ ...
//     Alpha       3   ...           one line a player
//
// Team games write three sections: every player, the local player's team
// and the other team, the last two under their team's name.
#pragma once
#include <cstddef>
#include <cstdint>

struct EndGameStats;

enum
{
    STATSFILE_NAME = 16,
    STATSFILE_LAST = 999, // numbers below this one are used
    STATSFILE_CELL = 32, // a header line or cell, with its terminator
    STATSFILE_COLUMNS = 1 + 24, // the name and one a field
    STATSFILE_SECTIONS = 3,
    STATSFILE_ROWS = 64,
    STATSFILE_LINE = 2048, // longest line the reader takes
    STATSFILE_MAX_BYTES = 1 << 20,
};

struct StatsDate
{
    int32_t month, day, year, hour, minute, second;
};

// The file's text for a record: the game type names the type's line and
// the sections, localTeam (the local player's team byte) the team sections.
// Returns the full length (the text is cut to cap - 1 and terminated).
int32_t statsfile_Format(
    const EndGameStats* s, int32_t gameType, int32_t localTeam, const StatsDate* date, char* out, size_t cap);

// Writes the next free "StatsNNN.txt" from ClientEndGame (the local player's
// team from his body, the game type the server's): 0, or -1 when no number
// is free or the file could not be written (the previous files stay).
int ovr_WriteStatsFile();
// Files written since start (and the name of the last).
int32_t ovr_StatsFileWrites();
const char* ovr_LastStatsFile();
// The number the next name search starts from (program start: 0); tests.
extern int32_t StatsFileCounter;

// ---- reading back ----
struct StatsFileSection
{
    char heading[STATSFILE_CELL]; // "" for the section without one
    int32_t columnCount;
    char header1[STATSFILE_COLUMNS][STATSFILE_CELL];
    char header2[STATSFILE_COLUMNS][STATSFILE_CELL];
    int32_t rowCount;
    char cells[STATSFILE_ROWS][STATSFILE_COLUMNS][STATSFILE_CELL]; // [row][0] the name
};
struct StatsFileInfo
{
    char title[96];
    char gameType[64];
    int32_t sectionCount;
    StatsFileSection sections[STATSFILE_SECTIONS];
};
// Reads a statistics file's text (at most STATSFILE_MAX_BYTES): 0, or -1 with
// the reason in error (cap bytes) for anything that is not one: a missing
// title, a line too long, a table whose lines do not follow its separator,
// more sections, columns or rows than a file holds. Cells are trimmed.
int statsfile_Read(const char* text, size_t size, StatsFileInfo* out, char* error, size_t errorCap);
// The same from a file on disk.
int statsfile_ReadFile(const char* path, StatsFileInfo* out, char* error, size_t errorCap);
