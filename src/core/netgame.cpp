/*
 * Holds this machine's role flags as plain globals and derives two yes-or-no answers from them.
 */
#include "core/netgame.h"

int32_t NetGame;
int32_t LocalServer;
int32_t ServerHasPlayer;
int32_t NetKeepFogLimit;
int32_t NetLanMode = 4;

int32_t netgame_IsHosting()
{
    return NetGame != 0 && LocalServer != 0;
}

int32_t netgame_HasLocalPlayer()
{
    return !LocalServer || ServerHasPlayer ? 1 : 0;
}
