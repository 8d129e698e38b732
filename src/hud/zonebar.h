// The zone status window of the king-of-the-hill games: how far inside the
// hill the player stands, as a percentage in a framed box.
#pragma once
#include <cstdint>

struct Dcb;
struct Screen2D;

// The percentage of the hill marker (item 6006, team 0, radius not 0) the
// person stands deepest in: 100 at its middle, 0 at its edge; -1 when he
// stands in none (or there is no person).
int32_t ovr_ZonePercent(const Dcb* person);
// In game types 3 and 4 while the player's body lives: the box (x, y) to
// (x + 300, y + 80) with the percentage, when he stands on a hill.
void ovr_DrawZoneStatus(Screen2D* screen, int32_t x, int32_t y);
