#include "game/vidtest.h"

int game_VideoTest()
{
    return 1;
}
