// The game's sounds in the world and unpositioned: the looping sounds, the
// mission's voice banks and sound tables, delayed and positional sounds and
// the 2-D plays of menus, the map and switches. Least form until they are
// built: the start-up reset of the looping-sound state does nothing, and every
// other call is written to the service log (a 2-D play with the trigger's
// name).
#pragma once
#include <cstdint>

// Resets the looping-sound state; the name ("loop.def" at start-up) is not
// used.
void snd_ResetLoops(const char* name);

struct SoundTrigger;

void snd_LoadVoiceBanks(const char* first, const char* second);
void snd_ResetTables();
void snd_StopMissionSounds();
void snd_StopGameSounds();
void snd_FreeVoiceBanks();
void snd_TickDelayed();
void snd_TickCooldowns();
void snd_UpdatePositional(int32_t updateCounter);
void snd_Play2D(const SoundTrigger* trigger);
