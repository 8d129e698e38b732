// The map views the HUD draws: the mini map with its compass ring and grid
// text. Least form until the map views are built: each call is written to
// the service log, and the compass ring is the HUD's ring picture laid
// unturned over the mini map's rectangle.
#pragma once
#include <cstdint>

// Rectangles and points on the virtual 1024 x 768 screen.
void hud_DrawMiniMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mask);
void hud_DrawCompassRing(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void hud_DrawMapCoords(int32_t x, int32_t y, uint32_t colour);
