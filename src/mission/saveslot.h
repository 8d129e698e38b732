// Loading a saved game from a key of the quit prompt or the end-of-mission
// page. Least form until saved games are built: the request is remembered and
// no slot file exists yet.
#pragma once
#include <cstdint>

// Slot 1..10 of the running mission. 1 when the slot's file exists and the
// mission now ends to load it, else 0.
int saveslot_Load(int32_t slot);
// The last slot asked for (0 = none since the last clear).
extern int32_t SaveSlotRequested;
