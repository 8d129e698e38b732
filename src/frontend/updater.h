// The updater of the online service, started from the main screen: the
// program "update.exe" beside the game, run with the main window's number,
// "/force" and "/log", its output going to "$$TMPEXE.$$" in the current
// folder. The front end waits for it, handling the window's messages, and
// tells the player on the main screen when there is no updater or it would
// not start.
#pragma once
#include <cstdint>

#define UPDATER_PROGRAM "update.exe"
#define UPDATER_OUTPUT "$$TMPEXE.$$"

// Starts the updater and waits for it to end: 0 when it ran (or the game was
// asked to quit while it ran), -1 when there is none or it could not start
// (the player is told which).
int32_t updater_Run();
