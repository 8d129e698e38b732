// The command map's page as the view commands choose it. Least form until
// the command map is built: the page is kept and the call logged.
#pragma once
#include <cstdint>

// The page the command map shows: 0 the normal page, 4 the one shown while
// the start delay runs or the player is in the armoury.
extern int32_t CmapPage;
void cmap_SelectPage(int32_t page);
