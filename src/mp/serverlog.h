// The dedicated server's log: one line for each thing an operator follows
// (the game hosted, players and robots joining, every death with its killer,
// game over and the final scores). Lines go to the log file and to standard
// output; nothing is written while no log is open.
#pragma once
#include <cstdint>

// The log's file name when the start-up gives none.
#define SERVERLOG_DEFAULT_NAME "kvqserver.log"

// Opens (creates or empties) the log; 0 on success, -1 when the file cannot
// be made (the lines then go to standard output only).
int32_t serverlog_Open(const char* path);
void serverlog_Close();
// 1 while a log is open.
int32_t serverlog_IsOpen();
// The open log's path ("" when none).
const char* serverlog_Path();
// One line (a line end is added), its control characters shown as "?"
// (str_Printable).
void serverlog_Line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
