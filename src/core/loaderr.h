// How start-up and loading report failure: the numbered lines of
// "earlyerr.txt" shown before the string tables exist, the "Program Error"
// exit, plain message boxes with the cursor made visible, and the list of a
// mission's load errors.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

// ---- early errors ----------------------------------------------------------------
// Lines of "earlyerr.txt" (counted from 0) by the failure they describe.
enum {
    EARLYERR_NO_MMX = 0, // start-up goes on
    EARLYERR_MAIN_HEAP = 2, // game_Init fails
    EARLYERR_ARCHIVES = 3, // sys_FatalExit
    EARLYERR_GAMEERR = 4, // start-up goes on
    EARLYERR_LINE_MAX = 1023, // characters of a line kept, line end included
};
#define EARLYERR_FILE "earlyerr.txt"

// What the box says after the folder it looked in when "earlyerr.txt" is not
// there: the game finds its data only in the working folder.
#define EARLYERR_RUN_FROM_DATA \
    "Korax Corps runs from its data folder (the one holding earlyerr.txt, localres.pff and resource.pff): start it there."

#define EARLYERR_DAMAGED "(The file of start-up messages, earlyerr.txt, is damaged: reinstall the game.)"

// Line n of "earlyerr.txt" in the working folder, without its line end, into
// out: "" when the file has fewer lines; -1 and "Error: Unable to open
// EARLYERR.TXT in <working folder>. " EARLYERR_RUN_FROM_DATA when it cannot
// be opened, else 0. Only as much of the file is read as it held at the open.
// A damaged file (empty, no line end, nothing printable, a zero byte) gives
// the game's own English text for that line followed by EARLYERR_DAMAGED,
// and -1.
int sys_EarlyErrorText(int32_t line, char* out, size_t cap);
// Shows that line in a box with an empty caption over the main window (MB_OK).
void sys_EarlyError(int32_t line);

// ---- fatal error ---------------------------------------------------------------------
// Ends any frame in progress and shuts the graphics device down, shows the
// text in a box captioned "Program Error" over the main window, then
// sys_FatalExit.
[[noreturn]] void sys_ProgramError(const char* text);

// ---- boxes ----------------------------------------------------------------------------
// MessageBoxA with the cursor shown while the box is up; the box's result.
int sys_MessageBox(HWND owner, const char* text, const char* caption, UINT style);
// A box over the main window with MB_OK; a missing caption or text reads "NULL".
void sys_ErrorBox(const char* caption, const char* text);

// ---- load errors ------------------------------------------------------------------------
enum {
    LOADERR_MEMORY = 1, // "Memory allocation failed"
    LOADERR_FILE = 2, // "Critical file not found"
    LOADERR_TOO_MUCH = 3, // "Too much memory allocated"
    LOADERR_MAX = 64,
    LOADERR_DETAIL = 64,
};

struct LoadErrorEntry
{
    int32_t type; // LOADERR_*
    const char* item; // the name of what failed; points at itemText
    char detail[LOADERR_DETAIL]; // may be empty
    char itemText[LOADERR_DETAIL]; // the entry's own copy of the item name (at most 63 characters)
};

// Appends an entry while fewer than 64 exist (texts copied, at most 63
// characters each; NULL gives ""); later entries are dropped.
void sys_AddLoadError(int32_t type, const char* item, const char* detail);
int32_t sys_LoadErrorCount();
// Entry n as "item: type text - 'detail'" (or "item: type text" without a
// detail) in one static buffer that the next call overwrites; NULL when n is
// out of range.
const char* sys_LoadErrorText(int32_t n);
// Empties the list. Whoever shows the list calls it once the user has seen
// it, so that one failed mission does not fail every later one.
void sys_ClearLoadErrors();
