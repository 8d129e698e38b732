// Settings of the network game that mission placement reads. Least form until
// the multiplayer game's settings are built: plain globals the game set-up
// (or a test) fills; 0 outside a network game.
#pragma once
#include <cstdint>

extern int32_t NetPlayerLimit; // the game's player limit
extern int32_t NetTeamCount; // number of teams (2 or 4)
extern int32_t NetGameType; // game type number
