// The game's per-tick extras that the world update runs after the debris: the
// AI vehicle decoys, a countdown list, the cinematic editor's step and the
// eased display values of hit points and reserve. The mission code owns them;
// until it builds them this stand-in only logs the call.
#pragma once

void game_TickExtras();
