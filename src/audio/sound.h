// Sound triggers and looping sounds. Least form until the audio subsystem is
// built: only the start-up reset of the looping-sound state.
#pragma once
#include <cstdint>

// Resets the looping-sound state; the name ("loop.def" at start-up) is not
// used.
void snd_ResetLoops(const char* name);
