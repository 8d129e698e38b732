// The world's alarm lists and spawn points as mission start asks for them.
// Least form until they are built: each call is written to the service
// log.
#pragma once
#include <cstdint>

void alarm_ClearAll();
void world_ClearAlarms();
void alarm_ResetCount();
void world_BuildSpawnPoints();
