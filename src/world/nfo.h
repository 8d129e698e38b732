// The object information file "debug.nfo" (console word "SAVENFO"). Least
// form until the world's debug writers are built: the calls are counted.
#pragma once
#include <cstdint>

int world_WriteDebugNfo();
int32_t world_DebugNfoWrites();
