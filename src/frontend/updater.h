// The updater of the online service, started from the main screen. Least
// form until it is built: there is no updater program for this platform, so
// a start is written to the service log and fails.
#pragma once
#include <cstdint>

// Starts the updater and waits for it to end: 0 when it ran, -1 when it could
// not be started.
int32_t updater_Run();
