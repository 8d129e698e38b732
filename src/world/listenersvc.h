// The sound listener's place, each world tick. Least form until the
// listener follows cinematic and spectator cameras: it takes the local
// player object's place, and the call is logged.
#pragma once

#include "core/math.h"

// Where the sound listener stands; zero until the first update with a
// local player.
extern Orient ListenerPlace;

void world_UpdateListener();
