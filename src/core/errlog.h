// The error log "_errlog.txt": start-up, the loaders and the subsystems hand
// it their notices at any time; it writes only while error logging is on.
#pragma once
#include <cstdint>

// Error logging switch, off at start; the "/l" switch turns it on.
extern int32_t ErrLogEnabled;

// Appends the text and a line " - month/day/year, h:mm:ss": its control
// characters and malformed bytes as "?" (str_Printable), the line ends it
// ends with dropped, at most 2,047 bytes of it. Returns
// the close result; 0 when logging is off or the file cannot be opened.
int sys_ErrLog(const char* text);
// The same for a message the program formats (the format is never data).
int sys_ErrLogF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line for the person running the game, where the program would otherwise
// fail without saying why: always on standard error, and in the error log
// when it is on. Returns what sys_ErrLog returned.
int sys_WarnF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// At shutdown, with logging on, has the game server write its punt log.
void sys_ErrLogShutdown();
