// The debug flag words that debug commands set (least stand-in until the
// soldiers and player-control subsystem lands).
#pragma once
#include <cstdint>

enum : int32_t { DEBUG_STRING_MARKERS = 0x10000 };  // every text lookup answers "&"

extern int32_t DebugFlags;
extern int32_t DebugFlags2;
