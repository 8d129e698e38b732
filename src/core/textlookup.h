// Text lookups by section and key in the game, key-help and mission string
// tables, with their defaults and the string-marker debug mode; numbered
// triggered texts; small keyword tables; and the formatting of data texts
// that take arguments.
#pragma once
#include <cstddef>
#include <cstdint>

struct TextResource;

// The three tables; each may be missing (NULL). Start-up loads the game and
// key-help tables, mission start the mission's.
extern TextResource* GameTextTable;
extern TextResource* KeyHelpTable;
extern TextResource* MissionTextTable;

// Found text, else "" or the default; "&" for every lookup on a present
// table while DebugFlags has the string-marker bit. An empty text counts as
// absent. Results are never freed by callers.
const char* text_MissionString(const char* section, const char* key);
const char* text_MissionStringB(const char* section, const char* key);
const char* text_GameString(const char* section, const char* key);
const char* text_GameStringDef(const char* section, const char* key, const char* def);
const char* text_KeyHelpString(const char* section, const char* key, const char* def);

// Shows mission text "ID%03i" of section "Triggered Text" as a game message;
// the message call's result, or 0 for an empty text.
int text_ShowTriggeredText(int32_t id);

struct TableEntry
{
    int32_t id;
    const char* name;  // NULL ends the table
};
const TableEntry* table_FindById(const TableEntry* table, int32_t id);
const TableEntry* table_FindByName(const TableEntry* table, const char* name);

// Sum of the first length / 2 bytes, each unsigned (a check value of images).
uint32_t mission_ByteSum(const void* data, int32_t length);

// Formats a text from a data file that expects arguments. The caller names
// the arguments it passes (at most 24), in order, one letter each: 'd' int, 'u' unsigned,
// 'c' a character (int), 'f' double, 's' text. The text may use %d %i %u %x
// %X %o %c %s %f %e %g (with flags, a width and a precision below 1000) and
// %%, each matching the next argument. Any other conversion, one that does
// not match its argument, or more conversions than arguments: the text is
// shown as it stands. 0 formatted, 1 shown as it stands, -1 cut to cap.
int text_FormatData(char* dst, size_t cap, const char* text, const char* types, ...);
