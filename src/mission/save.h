// The save-game steps of mission start and teardown. Least form until save
// games are built: each call is written to the service log; the save slot and
// the pending load are plain values the save code (or a test) sets.
#pragma once
#include <cstdint>

// The saved game chosen to start from: slot 1.. while one is chosen, -1
// once mission start has taken its mission name.
extern int16_t SaveSlotSelected;
// A save-game load waits for the next mission start.
extern int32_t SaveLoadPending;
// The mission file name the slot's description gives; -1 when it cannot
// be read (the stand-in reads none).
int save_ReadSlotHeader(int32_t slot, char* missionName, int32_t cap);

// Set by the mission while it forbids saving.
extern int32_t SaveDisabled;
// The mission's two save counters; while they are equal a save first deletes
// the mission's older save files.
extern int32_t SaveCounters[2];
// Deletes every save file of the running mission (slots 0..9, the game and
// its picture).
void save_DeleteMissionSaves();
