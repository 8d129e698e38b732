// Interactive music. For now only what the main loop asks of it: nothing plays
// yet, so the menu music is never playing and there is no stream to refresh.
#pragma once
#include <cstdint>

// Refreshes the music stream (once per frame while music plays).
void music_Update();
// 1 while the front end's music plays, else 0.
int32_t music_IsMenuMusicPlaying();
// Closes the music bank (nothing is open yet).
void music_Close();
