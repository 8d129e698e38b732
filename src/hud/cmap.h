// The command map as the view commands and the game frame ask for it. Least
// form until the command map is built: the page is kept, drawing calls are
// logged.
#pragma once
#include <cstdint>

// The page the command map shows: 0 the normal page, 4 the one shown while
// the start delay runs or the player is in the armoury.
extern int32_t CmapPage;
void cmap_SelectPage(int32_t page);
// The map of the current map view mode.
void cmap_DrawMapView();
// The map of a world rectangle (16.16) in the death overlay's box.
void cmap_DrawRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
