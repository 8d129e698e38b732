#include "frontend/mpgame.h"

void mp_EnableGameTypes() { }
