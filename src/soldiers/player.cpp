#include "soldiers/player.h"

#include <cstring>

LocalPlayer_t LocalPlayer;

void player_Reset()
{
    memset(&LocalPlayer, 0, sizeof LocalPlayer);
}

int player_IsAlive()
{
    return LocalPlayer.hasBody && LocalPlayer.bodyAlive;
}
