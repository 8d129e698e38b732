// The call log of the stand-ins: services of subsystems that are not built
// yet do the least their callers need and write one line per call here
// ("dcb_KillTeam 5"), so tests can see what the game asked of them.
#pragma once
#include <cstdint>

enum
{
    SVCLOG_LINES = 256,
    SVCLOG_TEXT = 96
};

// Appends a line formatted by the program (never by data); once the log holds
// SVCLOG_LINES lines further ones are counted but not kept.
void svclog_Add(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void svclog_Clear();
// The stand-ins of menu callbacks: a use (value not 0) writes "NAME VALUE",
// a refresh (0) nothing, and the answer is 1 so that a radio group may
// select the button; an opened screen writes "NAME" and answers 0.
int32_t svclog_Used(const char* name, int32_t value);
int32_t svclog_Opened(const char* name);
// Lines kept, and lines added since the last clear.
int32_t svclog_Count();
int32_t svclog_Added();
// Line n, or "" when n is out of range.
const char* svclog_Line(int32_t n);
// How many kept lines begin with prefix.
int32_t svclog_CountPrefix(const char* prefix);
// The whole log, one line after another, each ended by "\n".
const char* svclog_Text();
