// The object information file "debug.nfo" (console word "SAVENFO"): the
// object list of world_DumpObjects (world/objutil.h).
#pragma once
#include <cstdint>

// Writes "debug.nfo"; 1, or 0 when it cannot be written.
int world_WriteDebugNfo();
// Writes asked for since start (tests).
int32_t world_DebugNfoWrites();
