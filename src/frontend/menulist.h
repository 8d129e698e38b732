// Menu lists and scroll bars. Least form until they are built: scrolling by
// a step is written to the service log and moves nothing.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

void menu_ScrollBy(MenuScrollBar* bar, int32_t step);
