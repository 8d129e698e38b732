#include "audio/music.h"

// No music bank can be opened yet: nothing ever plays.

void music_Update() { }

int32_t music_IsMenuMusicPlaying()
{
    return 0;
}

void music_Close() { }
