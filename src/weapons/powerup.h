// Power-up definitions. Least form until the weapons are built: nothing is
// loaded, so there is nothing to free.
#pragma once
#include <cstdint>

// Releases the power-up definitions (shutdown and mission teardown).
void powerup_FreeDefs();

// "powerup.def"; 0 when read (the stand-in reads nothing and succeeds).
int powerup_LoadDefs(const char* fileName, uint32_t key);
void powerup_InitAll();
