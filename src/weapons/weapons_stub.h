// The weapons' mission services that are not built yet: the table reload of
// a round in place, power-ups, rounds in flight, FARP positions and markers,
// the allowed load-out list and the per-update step. Least form: each call
// is written to the service log.
#pragma once
#include <cstdint>

void wpn_ReloadTable();
void wpn_UpdateAll();
// "powerup.def"; 0 when read (the stand-in reads nothing and succeeds).
int powerup_LoadDefs(const char* fileName, uint32_t key);
void powerup_InitAll();
void round_ResetTables();
void farp_LoadPositions(const char* fileName, uint32_t key);
void farp_CreateMarkers();
void loadout_BuildAllowedList();
