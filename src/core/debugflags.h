// The debug flag words that the console's debug commands set and any floor
// reads (text lookups answer a marker while DEBUG_STRING_MARKERS is on).
#pragma once
#include <cstdint>

enum : int32_t { DEBUG_STRING_MARKERS = 0x10000 };  // every text lookup answers "&"

extern int32_t DebugFlags;
extern int32_t DebugFlags2;
// The command-line debug options; no switch sets them yet. The terrain asks
// only whether any bit is set (high detail, the cube map drawn every frame).
extern int32_t DebugOptions;
