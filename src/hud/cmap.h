// The command map's page as the view commands choose it when the map opens.
// No screen of the game shows a separate command map (the map command cycles
// the HUD's map mode, and the open map frees the pointer for the waypoints):
// the page is kept for what reads the map's state, and nothing draws by it.
#pragma once
#include <cstdint>

// The page the command map shows: 0 the normal page, 4 the one shown while
// the start delay runs or the player is in the armoury.
extern int32_t CmapPage;
void cmap_SelectPage(int32_t page);
