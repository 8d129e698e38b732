// The roles of this machine in a game. The front end's start functions set
// them; every floor reads them, so they live with the runtime.
#pragma once
#include <cstdint>

extern int32_t NetGame; // a network game runs
extern int32_t LocalServer; // this machine runs the game server (single player, network host)
extern int32_t ServerHasPlayer;
// Set on a host, it keeps the terrain's fog limit from being raised to 1024
// units for the network game; nothing sets it yet.
extern int32_t NetKeepFogLimit; // the server machine has a local player (clear on a dedicated host)

// 1 when a network game runs and this machine hosts it (listen or dedicated).
int32_t netgame_IsHosting();

// The "lanmode" setting (1, 2 or 4): how often a hosting machine on a LAN
// connection sends to each player. 4 until the settings set it.
extern int32_t NetLanMode;

// 1 when this machine has a player of its own: every machine that does not
// host, and a host that plays (not a dedicated server).
int32_t netgame_HasLocalPlayer();
