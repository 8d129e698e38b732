// The pre-game screen of a network game start and the "PreMenu" state
// behind it. Least form until they are built: the screen's callbacks write
// their calls to the service log.
#pragma once
#include <cstdint>

int32_t premenu_InitPreGame(void* item, int32_t value); // initPreGame
int32_t premenu_PumpPreGame(void*, int32_t tick); // pumpPreGame
int32_t premenu_PreAccept(void* button, int32_t value); // preAccept
