#include "core/gamestate.h"

int32_t MissionEndCode;
