// The game sound services of mission start, the game loop and teardown:
// voice banks, sound tables, delayed and positional sounds. Least form until
// the game sound layer is built: each call is written to the service log.
#pragma once
#include <cstdint>

void snd_LoadVoiceBanks(const char* first, const char* second);
void snd_ResetTables();
void snd_StopMissionSounds();
void snd_StopGameSounds();
void snd_FreeVoiceBanks();
void snd_TickDelayed();
void snd_TickCooldowns();
void snd_UpdatePositional(int32_t updateCounter);
