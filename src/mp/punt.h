// The removed-player log "_PUNT.TXT" that the "/PUNT.TXT" switch turns on.
// Least form until the multiplayer game is built: the log can be started and
// written, but no server removes anybody yet.
#pragma once
#include <cstdint>

// 1 once the command line turned the log on.
extern int32_t PuntLogEnabled;

// Turns the log on, deletes the old "_PUNT.TXT" and writes its first line with
// the reason "START" and an empty detail.
void punt_Start();
// Appends "<time> : <reason> : <detail>" and CR LF while the log is on; the
// time is the 24-character local date text cut after its last digit.
// 0 written, -1 when off or the file cannot be written.
int punt_WriteLine(const char* reason, const char* detail);
// Appends "<time> : <player number, two digits> : "<name>" : <what> : <detail>"
// and CR LF while the log is on (the server's ADD and REM lines). 0 written,
// -1 when off or the file cannot be written. Both writers put each control
// character of their texts as "?" (str_Printable): one line each.
int punt_WritePlayerLine(int32_t playerNumber, const char* name, const char* what, const char* detail);
