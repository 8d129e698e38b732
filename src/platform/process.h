// Other programs started by the game (the updater): by a fixed path with an
// argument vector, never through a shell, so no text the game passes can be
// read as a command.
#pragma once
#include <cstddef>
#include <cstdint>

// The folder of the running program with a trailing '/', or "" when it cannot
// be told (the tests may set another, below).
int plat_ProgramFolder(char* out, size_t cap);
// Tests: the folder plat_ProgramFolder answers from now on; NULL returns to
// the program's own.
void plat_TestSetProgramFolder(const char* folder);

// 1 when `path` is a regular file this process may run.
int plat_IsRunnableProgram(const char* path);

// Starts `path` with argv (argv[0] first, NULL at the end). Its standard
// output goes to `outputPath` (created, or emptied when it is a regular file;
// any other kind of file, a link included, is refused); its standard input
// and error are the game's; no other descriptor of the game reaches it.
// The process id, or -1 when the file could not be made or the program did
// not start.
int32_t plat_StartProgram(const char* path, const char* const* argv, const char* outputPath);
// Waits at most waitMs for the program to end. 1 when it has ended (its exit
// code in *code, 128 + the signal when a signal ended it), 0 while it runs,
// -1 for an id that is not a running child of ours.
int plat_ProgramEnded(int32_t id, uint32_t waitMs, int* code);
