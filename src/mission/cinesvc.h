// The mission's per-tick extras and the cinematic player's tick. Least form
// until cinematics are built: each call is logged.
#pragma once

// The mission's per-tick extras (timed mission effects).
void game_TickExtras();
// One tick of the playing cinematic.
void cine_Tick();
