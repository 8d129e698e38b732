// The saved-game list's buttons: a slot button (its index is the slot of
// SavedGames, frontend.h), deleting the marked saves and playing one.
#pragma once
#include <cstddef>
#include <cstdint>

// The mission a save file belongs to (its header's name), read from the
// working folder; 0, or -1 when the file is missing or not a save.
int savegame_MissionOf(const char* file, char* mission, size_t cap);
// The same with the game time the save was made at (world updates, 62 a
// second); gameTime may be null. 0, or -1 (mission empty, game time 0).
int savegame_ReadHeader(const char* file, char* mission, size_t cap, uint32_t* gameTime);

// Refresh (0): 1 when the slot's file exists. 3: this slot alone is marked,
// when its file exists.
int32_t savegame_SelectSlot(void* target, int32_t value); // "loadgame_slct"
// Deletes every marked slot's save (with its picture and object list), lists
// the folder again and selects the button group's default.
int32_t savegame_DeleteMarked(void* target, int32_t value); // "loadgame_del"
// Plays the last marked save whose file exists: its mission starts as a
// single-player game with the save loaded into it.
int32_t savegame_PlayMarked(void* target, int32_t value); // "loadgame_play"
