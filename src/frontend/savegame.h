// The saved-game list of the load-game screen and its slot, delete and play
// buttons. Least form until saved games are listed: the buttons write their
// calls to the service log.
#pragma once
#include <cstdint>

int32_t savegame_SelectSlot(void* target, int32_t value); // "loadgame_slct"
int32_t savegame_DeleteMarked(void* target, int32_t value); // "loadgame_del"
int32_t savegame_PlayMarked(void* target, int32_t value); // "loadgame_play"
