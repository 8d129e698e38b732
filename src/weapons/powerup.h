// Power-up definitions. Least form until the weapons are built: nothing is
// loaded, so there is nothing to free.
#pragma once
#include <cstdint>

// Releases the power-up definitions (shutdown and mission teardown).
void powerup_FreeDefs();

// "powerup.def"; 0 when read (the stand-in reads nothing and succeeds).
int powerup_LoadDefs(const char* fileName, uint32_t key);
void powerup_InitAll();

struct Dcb;
// A power-up object touched by a player's body. Least form until power-up
// records are built: logged.
void powerup_Touch(Dcb* toucher, Dcb* object);
