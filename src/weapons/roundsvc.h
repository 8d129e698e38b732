// Rounds in flight and their impacts, as the world tick steps them. Least
// form until the round ring is built: each call is logged.
#pragma once

// Moves every live round one tick.
void round_UpdateAll();
// Applies the impacts the rounds of this tick made.
void round_ApplyImpacts();
